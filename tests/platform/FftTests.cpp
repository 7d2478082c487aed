/*
 * Tests RealFft::magnitudes against known signals and a brute-force DFT. The output has N/2
 * values: bin k holds 2|X_k|/N, the amplitude of a sinusoid on that bin. Bin 0 instead packs DC
 * and Nyquist as 2·sqrt(|X_0|² + |X_{N/2}|²)/N. Tolerances scale with size and amplitude because
 * the transform works in float.
 */
#include "platform/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;

    // Plain O(N^2) DFT in double, scaled as RealFft promises.
    std::vector<double> referenceMagnitudes (const std::vector<float>& x)
    {
        const size_t N = x.size();
        std::vector<double> result (N / 2);

        for (size_t k = 0; k <= N / 2; ++k)
        {
            std::complex<double> sum = 0.0;

            for (size_t n = 0; n < N; ++n)
                sum += (double) x[n] * std::polar (1.0, -2.0 * pi * (double) (k * n % N) / (double) N);

            // Bin 0 first stores |X_0|², and the Nyquist pass folds it in. Example: a constant 0.3
            // over 1024 samples gives X_0 = 307.2, so result[0] = 2·307.2/1024 = 0.6.
            if (k == 0)
                result[0] = std::norm (sum);
            else if (k == N / 2)
                result[0] = 2.0 * std::sqrt (result[0] + std::norm (sum)) / (double) N;
            else
                result[k] = 2.0 * std::abs (sum) / (double) N;
        }

        return result;
    }
}

TEST (RealFft, SinusoidOnABinReadsItsAmplitude)
{
    struct Case { const char* name; int log2Size, bin; double amplitude, phase; };

    for (const Case& c : { Case { "first bin", 10, 1, 0.5, 0.0 },
                           Case { "analysis fundamental", 10, 2, 0.25, 0.0 },
                           Case { "cosine", 10, 5, 1.0, pi / 2 },
                           Case { "odd phase", 10, 100, 0.125, 1.234 },
                           Case { "last bin below Nyquist", 10, 511, 0.75, 0.4 },
                           Case { "small size", 4, 3, 2.0, 0.1 },
                           Case { "large size", 14, 4000, 0.01, 2.0 } })
    {
        SCOPED_TRACE (c.name);
        RealFft fft (c.log2Size);
        const int N = fft.getSize();
        ASSERT_EQ (N, 1 << c.log2Size);

        std::vector<float> x ((size_t) N);

        // A sine of amplitude A on bin k has |X_k| = A·N/2, so bin k should read A and every other
        // bin 0.
        for (int n = 0; n < N; ++n)
            x[(size_t) n] = (float) (c.amplitude * std::sin (2.0 * pi * c.bin * n / N + c.phase));

        // Filled with -1 so that any bin the transform leaves unwritten fails the check.
        std::vector<float> result ((size_t) N / 2, -1.0f);
        fft.magnitudes (x.data(), result.data());

        // Float transform error grows like log2 N times the rounding of the samples.
        const double tolerance = 1e-6 * c.log2Size * std::max (1.0, c.amplitude);

        for (int k = 0; k < N / 2; ++k)
            EXPECT_NEAR (result[(size_t) k], k == c.bin ? c.amplitude : 0.0, tolerance) << "bin " << k;
    }
}

TEST (RealFft, BinZeroPacksDcAndNyquist)
{
    struct Case { const char* name; float dc, nyquist; };

    for (const Case& c : { Case { "DC", 0.3f, 0.0f }, Case { "negative DC", -0.3f, 0.0f },
                           Case { "Nyquist", 0.0f, 0.2f }, Case { "both", 0.3f, -0.4f } })
    {
        SCOPED_TRACE (c.name);
        RealFft fft (10);
        std::vector<float> x (1024);

        for (size_t n = 0; n < x.size(); ++n)
            x[n] = c.dc + ((n & 1) ? -c.nyquist : c.nyquist);

        std::vector<float> result (512);
        fft.magnitudes (x.data(), result.data());

        EXPECT_NEAR (result[0], 2.0 * std::hypot ((double) c.dc, (double) c.nyquist), 1e-5);

        for (size_t k = 1; k < result.size(); ++k)
            EXPECT_NEAR (result[k], 0.0, 1e-5) << "bin " << k;
    }
}

TEST (RealFft, MatchesAPlainDftOnNoiseAndRepeats)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (int log2Size : { 3, 6, 10 })
    {
        SCOPED_TRACE ("log2 size " + std::to_string (log2Size));
        RealFft fft (log2Size);
        std::vector<float> x ((size_t) fft.getSize());

        for (auto& v : x)
            v = dist (rng);

        const auto expected = referenceMagnitudes (x);
        std::vector<float> first (x.size() / 2), second (x.size() / 2);
        fft.magnitudes (x.data(), first.data());
        // A second run on the same input must match bit for bit, so magnitudes keeps no state
        // between calls that alters its output.
        fft.magnitudes (x.data(), second.data());

        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR (first[k], expected[k], 1e-5) << "bin " << k;

        EXPECT_EQ (first, second);
    }
}
