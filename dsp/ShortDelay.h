#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

/** A delay of 0 to capacity - 1 whole samples, for lining a signal up with a path that lags it. No allocation.

    It hears its input at every delay, 0 included, so a change of delay reads the input from that far back:
    the signal runs on, repeating or skipping a few samples, where a delay started from silence would drop
    out. */
template <int capacity>
class FixedDelay
{
    static_assert (capacity > 1 && (capacity & (capacity - 1)) == 0, "the ring wraps by masking");

public:
    static constexpr int maxDelay = capacity - 1;

    void clear() noexcept { line.fill (0.0f); }

    /** Delays the n samples of data in place by `delay` samples (clamped to 0..maxDelay). */
    void process (float* data, int n, int delay) noexcept
    {
        delay = delay < 0 ? 0 : (delay > maxDelay ? maxDelay : delay);

        if (delay == 0)
        {
            record (data, n);
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            line[(size_t) writePos] = data[i];
            data[i] = line[(size_t) ((writePos - delay) & mask)];
            writePos = (writePos + 1) & mask;
        }
    }

    /** Hears n samples without delaying them: what process() does with a delay of 0. */
    void record (const float* data, int n) noexcept
    {
        // Only the newest `capacity` samples can ever be read back; they go in as at most two copies.
        const int count = n < capacity ? n : capacity;
        const float* from = data + (n - count);
        const int first = count < capacity - writePos ? count : capacity - writePos;

        std::copy (from, from + first, line.begin() + writePos);
        std::copy (from + first, from + count, line.begin());
        writePos = (writePos + count) & mask;
    }

private:
    static constexpr int mask = capacity - 1;
    std::array<float, (size_t) capacity> line {};
    int writePos = 0;
};

/** Enough for the oversampled path's lag. */
using ShortDelay = FixedDelay<64>;

/** Enough for the plug-in's whole latency: the oversampled path's lag and the limiter's look-ahead. */
using LatencyDelay = FixedDelay<256>;
