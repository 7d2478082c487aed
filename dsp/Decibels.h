#pragma once

#include <cmath>

/** The one level-to-decibel conversion of the audio engine.

    Anything at or below 6.4e-8 (about -144 dB) reads as -144, the engine's value for
    silence. The comparison is made on the widened value, and a NaN fails it, so a NaN
    level reads as silence instead of spreading into meters and gains.
*/
inline float levelToDb (float v) noexcept
{
    if ((double) v > 6.4e-8)
        return 20.0f * std::log10 (v);

    return -144.0f;
}
