#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

/** MIDI events found on the audio thread, carried to the message thread in order.

    One producer (the audio thread) and one consumer (the message thread): push never allocates, locks or
    waits, so it is safe in processBlock. Of several program changes the last one decides, so when the queue is
    full the newest event is kept in a slot of its own that each newer event overwrites; the events in between
    are dropped and counted. Events carry 8-bit status and data bytes, a 4-bit channel and a 31-bit stamp that
    the producer gives (what had happened when the event arrived) for the consumer to compare. */
class MidiEventQueue
{
public:
    struct Event
    {
        int status = 0, channel = 0, data1 = 0, data2 = 0;
        unsigned stamp = 0;
    };

    static constexpr int capacity = 256; // holds capacity - 1 events in order, plus the newest after those

    /** Audio thread. False when the queue was full: the event is kept as the newest, and the one it replaced
        (if any) is dropped. */
    bool push (const Event& event) noexcept
    {
        // While an overflow is pending, newer events go to its slot too: none may overtake it through the fifo.
        if (newest.load (std::memory_order_acquire) == none)
        {
            const auto scope = fifo.write (1);

            if (scope.blockSize1 + scope.blockSize2 > 0)
            {
                events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = event;
                return true;
            }
        }

        if (newest.exchange (pack (event), std::memory_order_acq_rel) != none)
            droppedEvents.fetch_add (1, std::memory_order_relaxed);

        return false;
    }

    /** Message thread: hands every queued event to handler, oldest first; returns how many. */
    template <typename Handler>
    int drain (Handler&& handler)
    {
        // Looked at first: once the newest slot is taken, the producer writes nothing more to the fifo until
        // the slot is emptied below, so the fifo drained next holds only older events. An event kept after
        // this look waits for the next drain, behind the fifo's events.
        const bool overflowed = newest.load (std::memory_order_acquire) != none;
        int handled = 0;

        for (;;)
        {
            Event event;

            {
                const auto scope = fifo.read (1);

                if (scope.blockSize1 + scope.blockSize2 == 0)
                    break;

                event = events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            }

            // The slot is free again before the handler runs, which may take long (a preset load).
            handler (event);
            ++handled;
        }

        if (overflowed)
        {
            handler (unpack (newest.exchange (none, std::memory_order_acq_rel)));
            ++handled;
        }

        return handled;
    }

    /** Message thread: empties the queue and gives its newest event in `newestEvent`; returns how many events
        there were (0 leaves `newestEvent` as it was). */
    int drainToNewest (Event& newestEvent)
    {
        return drain ([&newestEvent] (const Event& e) { newestEvent = e; });
    }

    int dropped() const noexcept { return droppedEvents.load (std::memory_order_relaxed); }

private:
    static constexpr uint64_t none = 0;
    static constexpr uint64_t present = 1u << 31;

    static uint64_t pack (const Event& e) noexcept
    {
        return present | ((uint64_t) (e.stamp & 0x7fffffffu) << 32) | ((uint64_t) (e.status & 0xff) << 20)
             | ((uint64_t) (e.channel & 0x0f) << 16) | ((uint64_t) (e.data2 & 0xff) << 8) | (uint64_t) (e.data1 & 0xff);
    }

    static Event unpack (uint64_t v) noexcept
    {
        return { (int) ((v >> 20) & 0xff), (int) ((v >> 16) & 0x0f), (int) (v & 0xff), (int) ((v >> 8) & 0xff),
                 (unsigned) (v >> 32) & 0x7fffffffu };
    }

    juce::AbstractFifo fifo { capacity };
    std::array<Event, (size_t) capacity> events {};
    std::atomic<uint64_t> newest { none };
    std::atomic<int> droppedEvents { 0 };

    static_assert (std::atomic<uint64_t>::is_always_lock_free);
};
