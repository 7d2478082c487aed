/*
 * Checks the harmonic analysis. The test sine must read as a pure fundamental, and harmonic h must
 * land in entry h. Entry i reads only bin 2i of the magnitude spectrum, with a floor of -144 dB.
 * measure chains RealFft::magnitudes into harmonicLevelsFromSpectrum, as the analysis does, so the
 * first two tests cover the whole path from samples to levels.
 */
#include "dsp/HarmonicsAnalysis.h"
#include "platform/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;

    // Takes a full analysis window of samples and fills ten dB levels. The spectrum holds half as
    // many bins as the window has samples.
    void measure (const std::vector<float>& x, float (&levels)[10])
    {
        RealFft fft (harmonicsAnalysisLog2Size);
        std::vector<float> result (harmonicsAnalysisSize / 2);
        fft.magnitudes (x.data(), result.data());
        harmonicLevelsFromSpectrum (result.data(), levels);
    }
}

TEST (HarmonicsAnalysis, PureTestSineShowsOnlyTheFundamental)
{
    std::vector<float> x (harmonicsAnalysisSize);
    makeTestSine (x.data());

    EXPECT_EQ (x[0], 0.0f);
    // The test sine peaks at sample 128, a quarter period, so one period is 512 samples.
    EXPECT_NEAR (x[128], 0.25f, 1e-7f); // a quarter of the first period

    float levels[10];
    measure (x, levels);

    // The level reads the amplitude directly in dB: 20·log10(0.25) = -12.04.
    EXPECT_NEAR (levels[1], 20.0 * std::log10 (0.25), 1e-4);
    EXPECT_NEAR (levels[1], -12.04, 0.005);

    // DC and harmonics: float rounding of the sine only.
    for (int i : { 0, 2, 3, 4, 5, 6, 7, 8, 9 })
        EXPECT_LT (levels[i], -110.0f) << "entry " << i;
}

TEST (HarmonicsAnalysis, HarmonicNLandsInEntryN)
{
    // Fundamental 0.25 plus harmonic h at 0.0025 (-40 dB below the fundamental).
    for (int h = 2; h <= 9; ++h)
    {
        SCOPED_TRACE ("harmonic " + std::to_string (h));
        std::vector<float> x (harmonicsAnalysisSize);

        for (int n = 0; n < harmonicsAnalysisSize; ++n)
            x[(size_t) n] = (float) (0.25 * std::sin (4.0 * pi * n / 1024.0) + 0.0025 * std::sin (4.0 * pi * h * n / 1024.0));

        float levels[10];
        measure (x, levels);
        // An amplitude of 0.0025 must read as 20·log10(0.0025) = -52.04 dB.
        EXPECT_NEAR (levels[h], 20.0 * std::log10 (0.0025), 1e-3);

        for (int i = 2; i <= 9; ++i)
        {
            if (i == h)
                continue;

            EXPECT_LT (levels[i], -110.0f) << "entry " << i;
        }
    }
}

TEST (HarmonicsAnalysis, LevelsReadEvenBinsWithTheFloor)
{
    struct Case { const char* name; float magnitude, expectDb; };

    for (const Case& c : { Case { "unity", 1.0f, 0.0f }, Case { "half", 0.5f, -6.0206f },
                           Case { "just above the floor", 6.5e-8f, -143.7417f },
                           Case { "just below the floor", 6.3e-8f, -144.0f }, Case { "zero", 0.0f, -144.0f },
                           Case { "NaN", std::numeric_limits<float>::quiet_NaN(), -144.0f } })
    {
        SCOPED_TRACE (c.name);

        // Odd bins carry garbage that must not be read.
        std::vector<float> result (19, 1234.0f);

        // Only even bins are set; the odd ones keep 1234. Any level that read an odd bin would
        // therefore come out near +62 dB and fail.
        for (int i = 0; i < 10; ++i)
            result[(size_t) (2 * i)] = c.magnitude;

        float levels[10];
        harmonicLevelsFromSpectrum (result.data(), levels);

        for (float level : levels)
            EXPECT_NEAR (level, c.expectDb, 1e-3f);
    }
}

TEST (HarmonicsAnalysis, GlowFollowsTheSquareRootOfTheDrive)
{
    struct Case { const char* name; float drive, expectDb; };

    // The expected values fit -144·(1 - √(drive/11)). For example, 2.75 gives √0.25 = 0.5, so -72
    // dB, and 0.0121 gives √0.0011 ≈ 0.0332, so -139.224 dB. At 0.011 the ratio is exactly 0.1 %
    // of full drive and drops to the floor.
    for (const Case& c : { Case { "full", 11.0f, 0.0f }, Case { "quarter", 2.75f, -72.0f }, Case { "off", 0.0f, -144.0f },
                           Case { "at 0.1 %", 0.011f, -144.0f }, Case { "just above 0.1 %", 0.0121f, -139.224f },
                           Case { "negative", -3.0f, -144.0f },
                           Case { "NaN", std::numeric_limits<float>::quiet_NaN(), -144.0f } })
    {
        SCOPED_TRACE (c.name);
        // Fixed drives in the other two slots show that each entry is computed on its own,
        // whatever the first one holds.
        const float drives[3] = { c.drive, 11.0f, 0.0f };
        float glow[3];
        tubeGlowLevels (drives, glow);

        EXPECT_NEAR (glow[0], c.expectDb, 1e-3f);
        EXPECT_EQ (glow[1], 0.0f);
        EXPECT_EQ (glow[2], -144.0f);
    }
}
