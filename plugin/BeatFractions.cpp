/*
 * Turns a beat-fraction index into a tempo-synced LFO rate by looking up the index's length in
 * quarter notes; indices 0 and 18 have no entry and give no rate.
 */
#include "plugin/BeatFractions.h"

const std::map<int, float> sBeatFractions {
    { 1, 16.0f },         { 2, 12.0f },     { 3, 8.0f },           { 4, 4.0f },      { 5, 3.0f },
    { 6, 2.0f },          { 7, 1.5f },      { 8, 1.0f },           { 9, 2.0f / 3.0f }, { 10, 0.75f },
    { 11, 0.5f },         { 12, 1.0f / 3.0f }, { 13, 0.375f },     { 14, 0.25f },    { 15, 1.0f / 6.0f },
    { 16, 0.1875f },      { 17, 0.125f },   { 19, 4.0f / 3.0f },   { 20, 1.0f / 12.0f },
    { 21, 32.0f },        { 22, 48.0f },    { 23, 64.0f },         { 24, 128.0f },   { 25, 256.0f },
};

std::optional<double> syncedLfoRate (double bpm, int fraction) noexcept
{
    if (fraction == 0)
        return {};

    const auto entry = sBeatFractions.find (fraction);
    // A length of zero or less is refused here, before it could divide below.
    if (entry == sBeatFractions.end() || entry->second <= 0.0f)
        return {};

    // bpm / 60 is quarter notes per second: at 120 bpm, index 4 (4 quarter notes) gives 2 / 4 =
    // 0.5 Hz.
    return bpm / 60.0 / (double) entry->second;
}
