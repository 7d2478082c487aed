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
        source = nullptr;
    }

    /** Becomes a second reader of `other`'s values, with a window of its own that starts as other's: for a
        second path over the same input, which needs the same history without a copy of it. From now on other
        must push each block's level before this one does; this one's push then only moves its window on. */
    void follow (const AutoGainHistory& other) noexcept
    {
        source = other.source != nullptr ? other.source : &other;
        newest = other.newest;
        window = other.window;
        sum = other.sum;
        count = other.count;
        sinceRecount = other.sinceRecount;
    }

    /** Appends one block's mean square (non-finite values count as silence) and drops the oldest. */
    void push (float meanSquare) noexcept
    {
        if (! std::isfinite (meanSquare))
            meanSquare = 0.0f;

        if (source != nullptr)
        {
            // The source has pushed the same level already: the entry that leaves this window is one further.
            if (window > 0 && window < capacity)
                remove (source->values[(size_t) source->index (window)]);
            newest = source->newest;
            if (window > 0 && window < capacity)
                add (source->values[(size_t) newest]);
            else if (window > 0)
                recount();
        }
        else
        {
            if (window > 0)
                remove (values[(size_t) index (window - 1)]); // leaves the window now

            newest = (newest + 1) % capacity;
            values[(size_t) newest] = meanSquare;

            if (window > 0)
                add (meanSquare);
        }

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
    float fromNewest (int i) const noexcept { return stored()[(size_t) index (i)]; }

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
        const auto& from = stored();
        for (int i = 0; i < window; ++i)
            add (from[(size_t) index (i)]);
        sinceRecount = 0;
    }

    const std::array<float, capacity>& stored() const noexcept { return source != nullptr ? source->values : values; }

    std::array<float, capacity> values;
    const AutoGainHistory* source = nullptr;    // whose values this one reads, when it follows another
    int newest = capacity - 1;
    int window = 0;
    double sum = 0.0;
    int count = 0;
    int sinceRecount = 0;
};
