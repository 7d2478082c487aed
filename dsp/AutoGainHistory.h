#pragma once

#include <array>
#include <cmath>

/** The mean squares of a channel's recent blocks, newest last, and the RMS level over the newest W of them.

    Blocks whose mean square is 1e-6 or less do not count, so quiet passages do not pull the level down. The sum
    and count of the window are kept running, so a block costs O(1) whatever the window length; they are
    recomputed from the stored values whenever the window length changes and every `capacity` blocks, so rounding
    never accumulates. */
class AutoGainHistory
{
public:
    static constexpr int capacity = 30000;

    AutoGainHistory() { clear(); }

    void clear() noexcept
    {
        values.fill (0.0f);
        newest = capacity - 1;
        window = 0;
        sum = 0.0;
        count = 0;
        sinceRecount = 0;
    }

    /** Appends one block's mean square (non-finite values count as silence) and drops the oldest. */
    void push (float meanSquare) noexcept
    {
        if (! std::isfinite (meanSquare))
            meanSquare = 0.0f;

        if (window > 0)
            remove (values[(size_t) index (window - 1)]); // leaves the window now

        newest = (newest + 1) % capacity;
        values[(size_t) newest] = meanSquare;

        if (window > 0)
            add (meanSquare);

        if (++sinceRecount >= capacity)
            recount();
    }

    /** The level in dB over the newest `windowBlocks` entries (at most the whole history); -144 for none. */
    float levelDb (int windowBlocks) noexcept
    {
        windowBlocks = windowBlocks < 0 ? 0 : (windowBlocks > capacity ? capacity : windowBlocks);

        if (windowBlocks != window)
        {
            window = windowBlocks;
            recount();
        }

        if (window == 0 || count == 0)
            return -144.0f;

        const double rms = std::sqrt (sum / (double) count);
        return rms > 6.4e-8 ? (float) (20.0 * std::log10 (rms)) : -144.0f;
    }

    /** The i-th newest entry (0 = newest). */
    float fromNewest (int i) const noexcept { return values[(size_t) index (i)]; }

private:
    static bool counts (float v) noexcept { return (double) v > 1e-6; }

    int index (int fromNewestIndex) const noexcept { return (newest - fromNewestIndex + capacity) % capacity; }

    void add (float v) noexcept
    {
        if (counts (v)) { sum += v; ++count; }
    }

    void remove (float v) noexcept
    {
        if (counts (v)) { sum -= v; --count; }
    }

    void recount() noexcept
    {
        sum = 0.0;
        count = 0;
        for (int i = 0; i < window; ++i)
            add (values[(size_t) index (i)]);
        sinceRecount = 0;
    }

    std::array<float, capacity> values;
    int newest = capacity - 1;
    int window = 0;
    double sum = 0.0;
    int count = 0;
    int sinceRecount = 0;
};
