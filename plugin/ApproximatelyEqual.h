#pragma once

#include <cmath>
#include <limits>

namespace sorrelin
{
    /** Equal within the smallest normal float absolutely, or within one float epsilon relative to the larger
        magnitude; infinities only when exactly equal. JUCE 7.0.5's own helper compares differently. */
    inline bool approximatelyEqual (float a, float b) noexcept
    {
        if (a == b)
            return true;

        if (! std::isfinite (a) || ! std::isfinite (b))
            return false;

        const float diff = std::abs (a - b);
        return diff < std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }
}
