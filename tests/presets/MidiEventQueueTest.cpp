#include "presets/MidiEventQueue.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (MidiEventQueue, EventsComeOutInOrderAndAFullQueueDropsTheNewest)
{
    MidiEventQueue queue;
    const int room = MidiEventQueue::capacity - 1;

    {
        allocations::Scope audioThread;

        for (int i = 0; i < room + 3; ++i)
            queue.push ({ 0xC0, i % 16, i % 128, 0 });

        EXPECT_EQ (audioThread.count(), 0u);
    }

    EXPECT_EQ (queue.dropped(), 3);

    std::vector<int> seen;
    EXPECT_EQ (queue.drain ([&] (const MidiEventQueue::Event& e) { seen.push_back (e.data1); }), room);

    ASSERT_EQ ((int) seen.size(), room);

    for (int i = 0; i < room; ++i)
        EXPECT_EQ (seen[(size_t) i], i % 128);

    EXPECT_EQ (queue.drain ([] (const MidiEventQueue::Event&) {}), 0);
    EXPECT_TRUE (queue.push ({ 0xC0, 0, 1, 0 })); // room again once drained
}

TEST (MidiEventQueue, ProducerAndConsumerOnTwoThreadsKeepTheOrder)
{
    MidiEventQueue queue;
    constexpr int total = 200000;
    std::vector<int> seen;
    seen.reserve (total);

    std::thread producer ([&]
    {
        for (int i = 0; i < total; ++i)
            while (! queue.push ({ 0xC0, 0, i, 0 }))
                std::this_thread::yield();
    });

    while ((int) seen.size() < total)
        queue.drain ([&] (const MidiEventQueue::Event& e) { seen.push_back (e.data1); });

    producer.join();

    for (int i = 0; i < total; ++i)
        ASSERT_EQ (seen[(size_t) i], i);
}
