/*
 * Builds the harmonics display's test sine and turns FFT magnitudes and tube drives into dB
 * levels.
 */
#include "HarmonicsAnalysis.h"
#include "Decibels.h"

#include <cmath>

namespace
{
    constexpr double pi = 3.141592653589793;

    constexpr float fullDrive = 11.0f;
}

void makeTestSine (float* x) noexcept
{
    for (int n = 0; n < harmonicsAnalysisSize; ++n)
        x[n] = 0.25f * std::sin ((float) (4.0 * pi * (double) n / (double) harmonicsAnalysisSize));
}

void harmonicLevelsFromSpectrum (const float* result, float (&levels)[10]) noexcept
{
    for (int i = 0; i < 10; ++i)
        levels[i] = levelToDb (result[2 * i]);
}

void tubeGlowLevels (const float (&drives)[3], float (&glow)[3]) noexcept
{
    for (int s = 0; s < 3; ++s)
    {
        const float relative = drives[s] / fullDrive;
        // Example: drive 2.75 gives relative 0.25, square root 0.5, so the glow is -72 dB; full
        // drive 11 gives 0 dB.
        glow[s] = relative > 0.001f ? std::sqrt (relative) * 144.0f - 144.0f : -144.0f;
    }
}
