#pragma once

#include <array>

/** A delay of 0 to 63 whole samples, for lining a signal up with a path that lags it. No allocation. */
class ShortDelay
{
public:
    static constexpr int maxDelay = 63;

    void clear() noexcept { line.fill (0.0f); }

    /** Delays the n samples of data in place by `delay` samples (clamped to 0..maxDelay). */
    void process (float* data, int n, int delay) noexcept
    {
        delay = delay < 0 ? 0 : (delay > maxDelay ? maxDelay : delay);
        if (delay != current)
        {
            clear(); // a new delay starts from silence rather than from stale samples at the wrong distance
            current = delay;
        }
        if (delay == 0)
            return;

        for (int i = 0; i < n; ++i)
        {
            line[(size_t) writePos] = data[i];
            data[i] = line[(size_t) ((writePos - delay) & mask)];
            writePos = (writePos + 1) & mask;
        }
    }

private:
    static constexpr int size = 64;
    static constexpr int mask = size - 1;
    std::array<float, size> line {};
    int writePos = 0;
    int current = 0;
};
