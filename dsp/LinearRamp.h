#pragma once

#include <cmath>
#include <cstdint>

/** A gain that moves linearly to its target over `steps` samples and stops exactly on it.

    setTarget() restarts the ramp only when the target really changes, so calling it every
    block with an unchanged value keeps a ramp in progress at its pace.

    Non-finite values never get in: setTarget() ignores a NaN or infinite target (the ramp
    keeps going to the last finite one), and next() puts a state that is no longer finite
    back on the target. A step too small to move `current` at float resolution ends the
    ramp on the target, and so does a change too small for a non-zero step: every ramp
    finishes on its target.
*/
struct linear_ramp
{
    float target = 0.0f;
    float current = 0.0f;
    float step = 0.0f;
    std::int32_t steps = 1024;

    void setTarget (float v) noexcept
    {
        if (! std::isfinite (v) || v == target)
            return;

        target = v;
        step = steps > 0 ? (v - current) / (float) steps : 0.0f;

        if (step == 0.0f)
            jumpToTarget();
    }

    float next() noexcept
    {
        if (step != 0.0f)
        {
            const float moved = current + step;

            if ((step > 0.0f && moved >= target) || (step <= 0.0f && moved <= target) || moved == current)
                jumpToTarget();
            else
                current = moved;
        }

        if (! std::isfinite (current))
            jumpToTarget();

        return current;
    }

    /** Ends a ramp at once on its target. */
    void settle() noexcept { jumpToTarget(); }

private:
    void jumpToTarget() noexcept
    {
        if (! std::isfinite (target))
            target = 0.0f;

        current = target;
        step = 0.0f;
    }
};
