#include "Oversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr double pi = 3.141592653589793;

    // Window half-width in input samples: the cosine window reaches zero at |t| = 8.75, just
    // outside the outermost tap (|t| < 5), so the outer taps are attenuated but not zero.
    constexpr double windowHalfWidth = 8.75;

    // x[i] for -16 <= i < 0 comes from the history, so that the first groups of a block see
    // the end of the previous one.
    inline float sampleAt (const float* x, const float (&osHistory)[16], int i) noexcept
    {
        return i < 0 ? osHistory[oversamplingHistorySize + i] : x[i];
    }

    // The nine products are summed in tap order in single precision, so that every build
    // (and the scalar reference in the tests) rounds the same way.
    inline float interpolate (const float (&taps)[9], const float* window) noexcept
    {
        float sum = taps[0] * window[0];

        for (int m = 1; m < oversamplingTapCount; ++m)
            sum += taps[m] * window[m];

        return sum;
    }

    // The taps depend on F alone, so they are worked out once, at load time, rather than
    // per block on the audio thread.
    struct TapTables
    {
        float h[maxOversamplingFactor + 1][7][9] {};

        TapTables() noexcept
        {
            for (int F = minOversamplingFactor; F <= maxOversamplingFactor; ++F)
                computeOversamplingTaps (F, h[F]);
        }
    };

    const TapTables tapTables;
}

int clampOversamplingFactor (int F) noexcept
{
    return std::clamp (F, minOversamplingFactor, maxOversamplingFactor);
}

void computeOversamplingTaps (int F, float (&h)[7][9]) noexcept
{
    F = clampOversamplingFactor (F);
    const float phaseStep = 1.0f / (float) F;

    for (int j = 1; j < F; ++j)
    {
        for (int m = 0; m < oversamplingTapCount; ++m)
        {
            const int k = 4 - m;
            const float t = (float) j * phaseStep + (float) k;

            const float w = std::cos ((float) ((pi / 2.0) * std::abs ((double) t) / windowHalfWidth));

            const double piT = pi * (double) t;
            const double s = (double) std::sin ((float) piT) / piT;

            h[j - 1][m] = (float) ((double) w * s);
        }
    }
}

void upsample (const float* x, int n, int F, const float (&osHistory)[16], float* osBuffer) noexcept
{
    if (n <= 0)
        return;

    F = clampOversamplingFactor (F);

    const float (&h)[7][9] = tapTables.h[F];

    // Group g holds input position i = g - 5: the sample itself, then the F - 1 values at
    // i + j/F interpolated from x[i - 4] .. x[i + 4].
    const int lastPosition = n - 6;

    // Positions whose window reaches back into the history are gathered into a small
    // contiguous window first; from position 4 on, the window lies inside the block.
    const int firstDirect = 4;

    for (int i = -oversamplingLagSamples; i <= std::min (lastPosition, firstDirect - 1); ++i)
    {
        float window[9];

        for (int m = 0; m < oversamplingTapCount; ++m)
            window[m] = sampleAt (x, osHistory, i - 4 + m);

        float* group = osBuffer + (size_t) (i + oversamplingLagSamples) * (size_t) F;
        group[0] = window[4];

        for (int j = 1; j < F; ++j)
            group[j] = interpolate (h[j - 1], window);
    }

    // Inside the block, each phase is a 9-tap FIR over contiguous input, computed for a
    // chunk of up to 32 groups at a time so that it vectorises; every output still sums its
    // nine products in tap order, exactly as interpolate() does.
    constexpr int chunkSize = 32;

    for (int first = firstDirect; first <= lastPosition; first += chunkSize)
    {
        const int count = std::min (chunkSize, lastPosition - first + 1);
        const float* window = x + (first - 4);
        float* groups = osBuffer + (size_t) (first + oversamplingLagSamples) * (size_t) F;

        for (int c = 0; c < count; ++c)
            groups[(size_t) c * (size_t) F] = x[first + c];

        for (int j = 1; j < F; ++j)
        {
            const float (&taps)[9] = h[j - 1];
            float sum[chunkSize];

            for (int c = 0; c < count; ++c)
                sum[c] = interpolate (taps, window + c);

            for (int c = 0; c < count; ++c)
                groups[(size_t) c * (size_t) F + (size_t) j] = sum[c];
        }
    }
}

void decimate (const float* osBuffer, int n, int F, float* out) noexcept
{
    F = clampOversamplingFactor (F);

    for (int i = 0; i < n; ++i)
        out[i] = osBuffer[(size_t) i * (size_t) F];
}

void updateHistory (float (&osHistory)[16], const float* x, int n) noexcept
{
    if (n <= 0)
        return;

    if (n >= oversamplingHistorySize)
    {
        std::memcpy (osHistory, x + (n - oversamplingHistorySize), sizeof (osHistory));
        return;
    }

    const int kept = oversamplingHistorySize - n;
    std::memmove (osHistory, osHistory + n, (size_t) kept * sizeof (float));
    std::memcpy (osHistory + kept, x, (size_t) n * sizeof (float));
}

double decimationLowPassGroupDelay (int F) noexcept
{
    F = clampOversamplingFactor (F);

    // Same clamp as the section design.
    const double fc = std::clamp (0.45 / (double) F, 0.00125, 0.45);

    // Bilinear Butterworth section H(z) = n (1 + z^-1)^2 / (1 + a1 z^-1 + a2 z^-2) with
    // k = 1 / tan (pi fc). At DC the group delay of sum b_m z^-m / sum a_m z^-m is
    // sum m b_m / sum b_m - sum m a_m / sum a_m = 1 - (a1 + 2 a2) / (1 + a1 + a2) = k / sqrt 2
    // samples of the oversampled rate: the analog prototype's sqrt 2 / wc at the prewarped
    // wc = 2 tan (pi fc), since the bilinear map has unit slope at DC.
    const double k = 1.0 / std::tan (pi * fc);
    const double perSection = k / std::sqrt (2.0);

    return 3.0 * perSection / (double) F;
}

int decimationLowPassDelaySamples (int F) noexcept
{
    return (int) std::lround (decimationLowPassGroupDelay (F));
}

double interpolatorGroupDelay (int F) noexcept
{
    F = clampOversamplingFactor (F);

    float h[7][9] {};
    computeOversamplingTaps (F, h);

    // Phase j sees x[i - 4 + m] at distance t = j/F + 4 - m behind its point; at DC its
    // delay is the tap-weighted mean distance. The low-pass keeps the baseband of the
    // interleaved phases, whose delay is the gain-weighted mean over all F phases.
    double moment = 0.0;
    double gain = 1.0; // the kept phase: gain 1, no delay

    for (int j = 1; j < F; ++j)
    {
        for (int m = 0; m < oversamplingTapCount; ++m)
        {
            const double t = (double) j / (double) F + (double) (4 - m);
            moment += (double) h[j - 1][m] * t;
            gain += (double) h[j - 1][m];
        }
    }

    return moment / gain;
}

double oversampledPathDelay (int F) noexcept
{
    return (double) oversamplingLagSamples + interpolatorGroupDelay (F) + decimationLowPassGroupDelay (F);
}

namespace
{
    // Worked out once, at load time: the block driver needs the latency every block.
    struct LatencyTable
    {
        int samples[maxOversamplingFactor + 1] {};

        LatencyTable() noexcept
        {
            for (int F = minOversamplingFactor; F <= maxOversamplingFactor; ++F)
                samples[F] = (int) std::lround (oversampledPathDelay (F));
        }
    };

    const LatencyTable latencyTable;
}

int oversampledPathLatencySamples (int F) noexcept
{
    return latencyTable.samples[clampOversamplingFactor (F)];
}
