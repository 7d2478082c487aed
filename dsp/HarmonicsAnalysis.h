#pragma once

// The measurement side of the harmonics display: a test sine is run through the tube model
// (by the processor) and the magnitudes of a 1024-point FFT of the result are read here as
// levels of the fundamental and harmonics. The tube glow is a function of the drives alone.

constexpr int harmonicsAnalysisLog2Size = 10;
constexpr int harmonicsAnalysisSize = 1 << harmonicsAnalysisLog2Size;

/** Two whole periods of a sine at amplitude 0.25 (-12 dBFS) over 1024 samples, so that the
    fundamental lies exactly on bin 2 and harmonic h on bin 2h. x must hold 1024 floats. */
void makeTestSine (float* x) noexcept;

/** levels[i] = dB (result[2 i]) for i = 0 .. 9: entry 0 the DC bin, entry 1 the fundamental,
    entries 2 .. 9 the harmonics 2 .. 9. Magnitudes at or below 6.4e-8 read -144 dB.
    result holds the magnitudes of RealFft (at least 19 entries). */
void harmonicLevelsFromSpectrum (const float* result, float (&levels)[10]) noexcept;

/** Glow of the three tube stages in dB from their drives: 0 dB at the full drive of 11,
    falling with the square root of drive / 11 to -144 dB at 0.1 % of it and below. */
void tubeGlowLevels (const float (&drives)[3], float (&glow)[3]) noexcept;
