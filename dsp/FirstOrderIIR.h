#pragma once

#include <cmath>

/** States at or below this magnitude are set to exactly 0, so that a decaying filter never
    reaches denormal values; a state that is no longer finite is set to 0 as well, so that
    one bad sample cannot silence the filter for good.
*/
inline float flushFilterState (float z) noexcept
{
    const float magnitude = std::abs (z);
    return (magnitude <= 1.0e-8f || ! (magnitude <= 3.402823466e+38f)) ? 0.0f : z;
}

/** One-state first-order section: y = b0·x + z1, then z1 = b1·x − a1·y.

    With b0 = 1, b1 = −1, a1 = −0.995 it is the channel's DC blocker.
*/
struct first_order_IIR
{
    float b0 = 0.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    float z1 = 0.0f;

    /** One step without flushing; call flushState() when the caller's flush point comes. */
    float processSample (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y;
        return y;
    }

    /** In place over n samples; the state is flushed once after the block. */
    void process (float* data, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            data[i] = processSample (data[i]);

        flushState();
    }

    void flushState() noexcept { z1 = flushFilterState (z1); }
};
