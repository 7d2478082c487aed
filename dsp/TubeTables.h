#pragma once

#include <array>

/** Sampled tube transfer curves. Entry 0 is the most negative output (about −1), the
    middle entry L/2 is exactly 0 and the top entries the most positive; the curves are
    asymmetric, so a stage reading the whole table adds even harmonics.
*/
extern const std::array<float, 400> ECC83_trfer;
extern const std::array<float, 1400> EL34_trfer;
extern const std::array<float, 1600> triode_trfer;
extern const std::array<float, 520> ECC83_clip_trfer;
extern const std::array<float, 2000> EL34_AB_trfer;

struct TubeTable
{
    const float* values;
    int length;
    float lengthF;
};

/** The curve of a stage's tube index: 1 ECC83, 2 EL34, 3 to 5 triode, 6 ECC83 clipping,
    7 EL34 class AB; any other index reads the triode curve.
*/
const TubeTable& tubeTableFor (int tubeIndex) noexcept;
