/*
 * Tests the oversampler's free functions. computeOversamplingTaps fills up to seven phases of nine
 * windowed-sinc taps. upsample writes F outputs per input sample using a 16-sample history, and
 * updateHistory carries that history to the next block. decimate keeps every F-th sample. The
 * expected values are recomputed here in double: idealTap restates the taps, and Biquad restates
 * the Butterworth sections, so the reported latency can be checked against a measured impulse
 * centroid and the phase of a slow tone. Block tests call updateHistory after each upsample.
 */
#include "tests/support/Signals.h"
#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;

    std::vector<float> randomSignal (size_t n, unsigned seed) { return signals::noise (n, seed); }

    // Windowed sinc at distance t from the interpolated point, all in double: an
    // independent statement of the tap formula.
    double idealTap (double t)
    {
        // The cosine window falls to zero at |t| = 8.75. The taps used lie below |t| = 5, where
        // the window weights from 1 down to about 0.62. Since t is never an integer here, πt is
        // never 0.
        return std::cos (pi / 2.0 * std::abs (t) / 8.75) * std::sin (pi * t) / (pi * t);
    }

    // Second-order Butterworth low-pass, bilinear with prewarping, in double: the design
    // the anti-alias sections use.
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;

        static Biquad butterworthLowPass (double fc)
        {
            // fc is the cutoff in cycles per sample. With n = 1 / (1 + √2 · k + k²), the numerator
            // sums to 4n and 1 + a1 + a2 also sums to 4n, so the DC gain is exactly 1.
            const double k = 1.0 / std::tan (pi * fc);
            const double n = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
            return { n, 2 * n, n, 2 * n * (1 - k * k), n * (1 - std::sqrt (2.0) * k + k * k) };
        }

        double process (double x)
        {
            // In transposed direct form II, z1 and z2 hold the two delayed partial sums, and a1,
            // a2 enter with a minus sign.
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
}

TEST (OversamplerTaps, MatchTheWindowedSincAtEachPhase)
{
    for (int F : { 2, 3, 4, 8 })
    {
        SCOPED_TRACE ("F = " + std::to_string (F));
        // Rows are phases j = 1..F-1 and columns are taps m = 0..8. Row j-1 holds the taps at
        // distance j/F + 4 - m, from four samples before the point to four after.
        float h[7][9] {};
        computeOversamplingTaps (F, h);

        for (int j = 1; j < F; ++j)
            for (int m = 0; m < 9; ++m)
                EXPECT_NEAR (h[j - 1][m], idealTap ((double) j / F + (4 - m)), 2e-7) << "j " << j << " m " << m;
    }
}

TEST (OversamplerTaps, LeaveUnusedRowsAlone)
{
    float h[7][9];

    for (auto& row : h)
        for (auto& v : row)
            v = 123.0f;

    // F = 2 has a single phase, so only row 0 may be written.
    computeOversamplingTaps (2, h);

    for (int j = 1; j < 7; ++j)
        for (int m = 0; m < 9; ++m)
            EXPECT_EQ (h[j][m], 123.0f);
}

TEST (OversamplerUpsample, HalfSamplePhaseIsTheNineTapSumAroundIt)
{
    const int n = 40;
    const auto x = randomSignal (n, 1);
    const auto historyValues = randomSignal (16, 2);
    float history[16];
    std::copy (historyValues.begin(), historyValues.end(), history);

    std::vector<float> os (2 * n);
    upsample (x.data(), n, 2, history, os.data());

    // at(-k) reads history[16 - k], the sample k places before the block.
    auto at = [&] (int i) { return i < 0 ? (double) history[16 + i] : (double) x[(size_t) i]; };

    for (int g = 0; g < n; ++g)
    {
        // Group g is centred on input g - 5, which is the five-sample lag.
        const int i = g - 5;
        double expected = 0.0;

        // The half-sample point between i and i+1 uses inputs i-4..i+4, which are g-9..g-1. So
        // group 0 reaches nine samples into history, and no group needs x[g].
        for (int m = 0; m < 9; ++m)
            expected += idealTap (0.5 + (4 - m)) * at (i - 4 + m);

        EXPECT_EQ (os[(size_t) (2 * g)], (float) at (i)) << "group " << g;
        EXPECT_NEAR (os[(size_t) (2 * g + 1)], expected, 2e-6) << "group " << g;
    }
}

TEST (OversamplerUpsample, ConstantInputGivesConstantTimesTapSum)
{
    const float c0 = 0.7f;

    for (int F : { 2, 4, 8 })
    {
        SCOPED_TRACE ("F = " + std::to_string (F));
        float h[7][9] {};
        computeOversamplingTaps (F, h);

        float history[16] {};
        const int n = 32;
        const std::vector<float> x ((size_t) n, c0);
        std::vector<float> os ((size_t) (F * n));

        // The first block brings the history to c0; the second is constant throughout.
        for (int block = 0; block < 2; ++block)
        {
            // upsample comes before updateHistory because the history passed to a block must be
            // the 16 samples just before it.
            upsample (x.data(), n, F, history, os.data());
            updateHistory (history, x.data(), n);
        }

        for (int g = 0; g < n; ++g)
        {
            // Kept samples are copies of the input, so they equal c0 exactly.
            EXPECT_EQ (os[(size_t) (g * F)], c0);

            for (int j = 1; j < F; ++j)
            {
                float tapSum = 0.0f;

                for (float tap : h[j - 1])
                    tapSum += tap;

                EXPECT_NEAR (os[(size_t) (g * F + j)], c0 * tapSum, 1e-6f) << "group " << g << " phase " << j;
            }
        }

        // Close to, but not exactly, the constant: the truncated sinc does not sum to 1.
        float tapSum = 0.0f;

        for (float tap : h[0])
            tapSum += tap;

        EXPECT_NEAR (tapSum, 1.0f, 0.05f);
    }
}

TEST (OversamplerUpsample, KeptSamplesAreTheInputFiveSamplesEarlier)
{
    const auto stream = randomSignal (300, 3);

    for (int F = 2; F <= 8; ++F)
    {
        SCOPED_TRACE ("F = " + std::to_string (F));
        float history[16] {};
        std::vector<float> os, out;
        size_t start = 0;

        // The block sizes add up to 300, the stream length.
        for (int n : { 37, 64, 5, 100, 94 })
        {
            os.assign ((size_t) (F * n), 0.0f);
            out.assign ((size_t) n, 0.0f);
            upsample (stream.data() + start, n, F, history, os.data());
            decimate (os.data(), n, F, out.data());
            updateHistory (history, stream.data() + start, n);

            for (int i = 0; i < n; ++i)
            {
                // Decimating without a filter returns the kept samples, which are the input
                // delayed by oversamplingLagSamples.
                const long src = (long) (start + (size_t) i) - oversamplingLagSamples;
                EXPECT_EQ (out[(size_t) i], src < 0 ? 0.0f : stream[(size_t) src]) << "sample " << start + (size_t) i;
            }

            start += (size_t) n;
        }
    }
}

TEST (OversamplerUpsample, BlockSizeDoesNotChangeTheStream)
{
    const auto stream = randomSignal (400, 4);

    // Includes empty blocks and blocks shorter than the history and than the group layout.
    const std::vector<int> blockSizes { 0, 1, 3, 0, 9, 10, 15, 16, 17, 2, 64, 1, 5, 11, 0, 7 };

    for (int F : { 2, 3, 4, 8 })
    {
        SCOPED_TRACE ("F = " + std::to_string (F));

        float history[16] {};
        std::vector<float> whole (stream.size() * (size_t) F);
        upsample (stream.data(), (int) stream.size(), F, history, whole.data());

        float chunkHistory[16] {};
        std::vector<float> chunked;
        size_t start = 0;

        for (size_t b = 0; start < stream.size(); ++b)
        {
            // Zero-sized blocks add nothing and only move on to the next size.
            const int n = (int) std::min ((size_t) blockSizes[b % blockSizes.size()], stream.size() - start);
            std::vector<float> os ((size_t) (F * n));
            upsample (stream.data() + start, n, F, chunkHistory, os.data());
            updateHistory (chunkHistory, stream.data() + start, n);
            chunked.insert (chunked.end(), os.begin(), os.end());
            start += (size_t) n;
        }

        // Equal sizes and exact equality mean the history carries every sample the interpolator
        // needs across any split.
        ASSERT_EQ (chunked.size(), whole.size());

        for (size_t k = 0; k < whole.size(); ++k)
            ASSERT_EQ (chunked[k], whole[k]) << "oversampled sample " << k;
    }
}

TEST (OversamplerUpsample, ReadsAndWritesStayInsideTheirBuffers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float guard = -77.0f;

    for (int n : { 0, 1, 2, 5, 9, 10, 15, 16, 17, 40 })
    {
        for (int F : { 2, 8 })
        {
            SCOPED_TRACE ("n = " + std::to_string (n) + ", F = " + std::to_string (F));

            // NaN around the block and in its last sample, which the interpolator never needs:
            // any read of them shows in the output.
            std::vector<float> padded ((size_t) n + 32, nan);
            const auto values = randomSignal ((size_t) n, 5);
            std::copy (values.begin(), values.end(), padded.begin() + 16);

            // The last sample can be NaN because the interpolator's reach ends one sample before
            // the current group, as traced in the half-sample test.
            if (n > 0)
                padded[(size_t) (16 + n - 1)] = nan;

            float history[16];
            // A finite history means that reads before the block stay finite and only reads of the
            // NaN padding would show.
            std::fill (std::begin (history), std::end (history), 0.25f);

            // Eight guard values after the F · n samples catch writes beyond the output.
            std::vector<float> os ((size_t) (F * n) + 8, guard);
            upsample (padded.data() + 16, n, F, history, os.data());

            for (int k = 0; k < F * n; ++k)
                EXPECT_TRUE (std::isfinite (os[(size_t) k])) << "oversampled sample " << k;

            for (size_t k = (size_t) (F * n); k < os.size(); ++k)
                EXPECT_EQ (os[k], guard) << "past the end at " << k;
        }
    }
}

TEST (OversamplerHistory, HoldsTheLastSixteenSamplesOfTheStream)
{
    struct Case { const char* name; int n; };

    for (const Case& c : { Case { "empty", 0 }, Case { "one", 1 }, Case { "short", 7 },
                           Case { "fifteen", 15 }, Case { "exact", 16 }, Case { "long", 50 } })
    {
        SCOPED_TRACE (c.name);

        // Earlier stream: 100 .. 115; the block continues it with 116, 117, ...
        float history[16];

        for (int k = 0; k < 16; ++k)
            history[k] = (float) (100 + k);

        std::vector<float> block ((size_t) c.n);

        for (int k = 0; k < c.n; ++k)
            block[(size_t) k] = (float) (116 + k);

        // With n below 16, the history keeps its newest 16 - n entries and appends the whole
        // block; from 16 on, it holds only the block's last 16. For example, n = 7 gives 107..122.
        updateHistory (history, block.data(), c.n);

        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (history[k], (float) (100 + c.n + k)) << "entry " << k;
    }
}

TEST (OversamplerFactor, IsClampedToTwoToEight)
{
    EXPECT_EQ (clampOversamplingFactor (1), 2);
    EXPECT_EQ (clampOversamplingFactor (-3), 2);
    EXPECT_EQ (clampOversamplingFactor (5), 5);
    EXPECT_EQ (clampOversamplingFactor (12), 8);

    const int n = 24;
    const auto x = randomSignal ((size_t) n, 6);
    float history[16] {};
    std::vector<float> asTwelve ((size_t) (8 * n)), asEight ((size_t) (8 * n));
    // A factor of 12 is clamped to 8, so it fills 8 · n samples identical to F = 8.
    upsample (x.data(), n, 12, history, asTwelve.data());
    upsample (x.data(), n, 8, history, asEight.data());
    EXPECT_EQ (asTwelve, asEight);
}

TEST (OversamplerLatency, GroupDelayMatchesTheCascadedSections)
{
    for (int F = 2; F <= 8; ++F)
    {
        SCOPED_TRACE ("F = " + std::to_string (F));

        // Centroid of the impulse response of the three sections = group delay at DC.
        Biquad sections[3] = { Biquad::butterworthLowPass (0.45 / F), Biquad::butterworthLowPass (0.45 / F),
                               Biquad::butterworthLowPass (0.45 / F) };
        // Each section cuts at 0.45 of the input rate, expressed as 0.45 / F of the oversampled
        // rate. The response is summed over 20000 oversampled samples.
        double moment = 0.0, area = 0.0;

        for (int k = 0; k < 20000; ++k)
        {
            double v = k == 0 ? 1.0 : 0.0;

            for (auto& s : sections)
                v = s.process (v);

            // moment / area is the delay in oversampled samples; dividing by F converts it to
            // input samples.
            moment += k * v;
            area += v;
        }

        EXPECT_NEAR (decimationLowPassGroupDelay (F), moment / area / F, 1e-6);
        // For every F from 2 to 8, the whole-sample part of the low-pass delay is reported as 1.
        EXPECT_EQ (decimationLowPassDelaySamples (F), 1);
    }
}

TEST (OversamplerLatency, ReportedLatencyMatchesTheMeasuredDelayOfALowTone)
{
    // Up-sample a slow sine, low-pass at the oversampled rate, keep every F-th sample and
    // read the delay from the phase: it must be the whole-sample lag plus the low-pass delay.
    const double freq = 0.002; // cycles per input sample
    const int n = 8192;

    for (int F : { 2, 4, 8 })
    {
        SCOPED_TRACE ("F = " + std::to_string (F));
        std::vector<float> x ((size_t) n);

        // A period of 500 input samples lies far below the 0.45 cutoff, where the sections' delay
        // is close to their DC group delay.
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) std::sin (2 * pi * freq * i);

        float history[16] {};
        std::vector<float> os ((size_t) (F * n));
        upsample (x.data(), n, F, history, os.data());

        Biquad sections[3] = { Biquad::butterworthLowPass (0.45 / F), Biquad::butterworthLowPass (0.45 / F),
                               Biquad::butterworthLowPass (0.45 / F) };

        for (auto& v : os)
            for (auto& s : sections)
                v = (float) s.process (v);

        std::vector<float> out ((size_t) n);
        // Keeping every F-th filtered sample gives one output per input sample, whose phase is
        // read below.
        decimate (os.data(), n, F, out.data());

        // Quadrature demodulation over whole periods after the transients.
        const int first = 2000, count = 5000; // 10 periods
        double re = 0, im = 0;

        for (int i = first; i < first + count; ++i)
        {
            re += out[(size_t) i] * std::cos (2 * pi * freq * i);
            im += out[(size_t) i] * std::sin (2 * pi * freq * i);
        }

        // out = A sin (w (i - d)) gives re = -A/2 sin (w d) N, im = A/2 cos (w d) N.
        const double delay = std::atan2 (-re, im) / (2 * pi * freq);
        // 0.01 samples is the bound on how far the reported fractional delay may sit from the
        // measured one.
        EXPECT_NEAR (delay, oversampledPathDelay (F), 0.01);
        EXPECT_NEAR (delay, oversampledPathLatencySamples (F), 0.5);
        // The rounded latency is 6 for F = 2 and 7 for 4 and 8. The 0.5 tolerance above shows it
        // is the measured delay rounded to a whole sample.
        EXPECT_EQ (oversampledPathLatencySamples (F), F == 2 ? 6 : 7);
    }
}
