#pragma once

// Up- and down-sampling around the oversampled tube stages.
//
// The block is raised to F times its rate by a 9-tap windowed-sinc interpolator, the
// caller runs the tube model over the F * n samples in place, low-passes them with its
// anti-alias sections and keeps every F-th sample. The interpolator is centred on
// x[i + j/F] and needs four samples ahead of it, so the oversampled block covers the input
// positions -5 .. n-6 and never needs x[n-1]: the path lags the block by
// oversamplingLagSamples input samples (plus the delay of the decimation low-pass).
//
// All functions take F as given and clamp it to 2..8. None of them allocates.

constexpr int minOversamplingFactor = 2;
constexpr int maxOversamplingFactor = 8;
constexpr int oversamplingHistorySize = 16;
constexpr int oversamplingTapCount = 9;

/** Whole input samples by which the kept (every F-th) samples trail the block before the
    decimation low-pass: the kept sample g is exactly x[g - 5]. */
constexpr int oversamplingLagSamples = 5;

int clampOversamplingFactor (int F) noexcept;

/** Interpolation taps: row j - 1 holds phase j = 1 .. F-1, and h[j - 1][m] weighs
    x[i - 4 + m] in the value at i + j/F. Rows F-1 .. 6 are left untouched. */
void computeOversamplingTaps (int F, float (&h)[7][9]) noexcept;

/** Writes the F * n oversampled samples of a block of n input samples into osBuffer, which
    must hold at least F * n floats. osHistory holds the 16 samples before x (oldest first);
    the reads stay within osHistory and x[0 .. n-2] for every n >= 0. */
void upsample (const float* x, int n, int F, const float (&osHistory)[16], float* osBuffer) noexcept;

/** out[i] = osBuffer[i * F] for i = 0 .. n-1. */
void decimate (const float* osBuffer, int n, int F, float* out) noexcept;

/** Moves the history on past a block of n samples, so that it holds the last 16 samples of
    the continuing stream; blocks shorter than 16 samples shift the older history along, and
    an empty block leaves it unchanged. */
void updateHistory (float (&osHistory)[16], const float* x, int n) noexcept;

/** Group delay at DC, in input samples, of the interpolator: the truncated sinc of each
    phase reaches 4 + j/F samples back but only 4 - j/F ahead, so its interpolated values
    lean towards the past. Averaged over the F phases (the kept phase has none), weighted
    by each phase's DC gain, which is what remains after the decimation low-pass. */
double interpolatorGroupDelay (int F) noexcept;

/** Group delay at DC, in input samples, of the decimation low-pass: three cascaded
    second-order Butterworth low-passes (bilinear, prewarped) at 0.45 / F of the
    oversampled rate. */
double decimationLowPassGroupDelay (int F) noexcept;

/** decimationLowPassGroupDelay rounded to whole input samples (1 for F = 2 .. 8). */
int decimationLowPassDelaySamples (int F) noexcept;

/** The whole delay of the oversampled path behind its input at low frequencies, in input
    samples: oversamplingLagSamples + interpolatorGroupDelay + decimationLowPassGroupDelay. */
double oversampledPathDelay (int F) noexcept;

/** oversampledPathDelay rounded to whole input samples (6 for F = 2, 7 for F = 3 .. 8):
    what a dry signal must be delayed by to line up with the oversampled path. */
int oversampledPathLatencySamples (int F) noexcept;
