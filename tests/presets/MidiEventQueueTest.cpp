/*
 * Tests a fixed-capacity MIDI event queue: push adds events, and drain hands them to a callback
 * oldest first. Each event carries its count in its channel and data fields, so order and loss can
 * be read back, and a stamp shows that each event keeps its own. The tests cover allocation-free
 * pushes, overflow that keeps the newest event, and order across two threads.
 */
#include "presets/MidiEventQueue.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // A count carried in the 20 bits an event holds (channel, data1, data2), so order can be checked, and a stamp
    // that uses its top bits.
    unsigned stampOf (int i) { return 0x7fff0000u + (unsigned) i; }
    // The count is split into data1 (low 8 bits), data2 (next 8) and channel (next 4); for
    // example, 300 gives data1 44, data2 1 and channel 0.
    MidiEventQueue::Event numbered (int i) { return { 0xC0, (i >> 16) & 0x0f, i & 0xff, (i >> 8) & 0xff, stampOf (i) }; }
    int numberOf (const MidiEventQueue::Event& e) { return e.data1 | (e.data2 << 8) | (e.channel << 16); }
}

TEST (MidiEventQueue, EventsComeOutInOrderAndAFullQueueKeepsTheNewest)
{
    // Of several program changes the last one decides: an overflow may lose the ones in between, never the
    // newest.
    struct Case { const char* name; int pushed; };
    // With room as capacity - 1, a drain yields up to room + 1 events: the first room in order,
    // then the newest.
    const int room = MidiEventQueue::capacity - 1;

    for (const auto& c : { Case { "fits", room }, Case { "one over", room + 1 }, Case { "burst", 299 + 1 },
                           Case { "far over", 10 * room } })
    {
        SCOPED_TRACE (c.name);
        MidiEventQueue queue;

        {
            allocations::Scope audioThread;

            for (int i = 0; i < c.pushed; ++i)
                queue.push (numbered (i));

            EXPECT_EQ (audioThread.count(), 0u);
        }

        std::vector<int> seen;
        queue.drain ([&] (const MidiEventQueue::Event& e)
        {
            seen.push_back (numberOf (e));
            EXPECT_EQ (e.stamp, stampOf (numberOf (e))) << "the stamp stays with its event, the newest's too";
        });

        ASSERT_FALSE (seen.empty());
        EXPECT_EQ (seen.back(), c.pushed - 1) << "the newest is handled last";
        EXPECT_EQ ((int) seen.size(), juce::jmin (c.pushed, room + 1));
        // Every event not seen counts as dropped; for example, pushing 10 × room and seeing room +
        // 1 leaves 9 × room - 1 dropped.
        EXPECT_EQ (queue.dropped(), c.pushed - (int) seen.size());

        for (int i = 0; i < juce::jmin (c.pushed, room); ++i)
            ASSERT_EQ (seen[(size_t) i], i) << "the oldest come first, in order";

        EXPECT_EQ (queue.drain ([] (const MidiEventQueue::Event&) {}), 0);
        EXPECT_TRUE (queue.push ({ 0xC0, 0, 1, 0 })); // room again once drained
    }
}

TEST (MidiEventQueue, ProducerAndConsumerOnTwoThreadsKeepTheOrderAndTheNewest)
{
    Watchdog watchdog ("a producer and a consumer", std::chrono::seconds (20));
    MidiEventQueue queue;
    constexpr int total = 200000;
    std::vector<int> seen;
    seen.reserve (total);
    std::atomic<bool> finished { false };

    std::thread producer ([&]
    {
        for (int i = 0; i < total; ++i)
        {
            queue.push (numbered (i));
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        finished = true;
    });

    auto handle = [&] (const MidiEventQueue::Event& e) { seen.push_back (numberOf (e)); };

    // A final drain after the join catches events pushed after the consumer's last pass.
    while (! finished)
        queue.drain (handle);

    producer.join();
    queue.drain (handle);

    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (seen.back(), total - 1);

    // Strictly rising numbers mean no event was repeated or reordered, though some may have been
    // dropped.
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LT (seen[i - 1], seen[i]) << "at " << i;

    EXPECT_EQ (queue.dropped(), total - (int) seen.size());
}
