#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** MIDI events found on the audio thread, carried to the message thread in order.

    One producer (the audio thread) and one consumer (the message thread): push never allocates, locks or
    waits, so it is safe in processBlock. A full queue drops the event and counts it. */
class MidiEventQueue
{
public:
    struct Event
    {
        int status = 0, channel = 0, data1 = 0, data2 = 0;
    };

    static constexpr int capacity = 256; // holds capacity - 1 events

    /** Audio thread. False when the queue is full and the event was dropped. */
    bool push (const Event& event) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            droppedEvents.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = event;
        return true;
    }

    /** Message thread: hands every queued event to handler, oldest first; returns how many. */
    template <typename Handler>
    int drain (Handler&& handler)
    {
        int handled = 0;

        for (;;)
        {
            Event event;

            {
                const auto scope = fifo.read (1);

                if (scope.blockSize1 + scope.blockSize2 == 0)
                    return handled;

                event = events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            }

            // The slot is free again before the handler runs, which may take long (a preset load).
            handler (event);
            ++handled;
        }
    }

    int dropped() const noexcept { return droppedEvents.load (std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo { capacity };
    std::array<Event, (size_t) capacity> events {};
    std::atomic<int> droppedEvents { 0 };
};
