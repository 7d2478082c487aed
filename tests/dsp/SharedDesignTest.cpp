/*
 * Tests SharedDesign, a channel where publish stores a value and takeLatest or peekLatest copy out
 * the newest one. takeLatest returns true once for each newest value and false until the next
 * publish, while peekLatest reads without consuming. A false return leaves the destination
 * untouched. The single-threaded tests pin down that order across many publishes between takes.
 * The threaded tests race two publishers against one reader. Record's self-checking fields then
 * show whether any value read was mixed from two publishes, and whether a writer's values arrived
 * out of order.
 */
#include "dsp/SharedDesign.h"
#include "dsp/SmoothIIRFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Every field derives from `serial`, so a value mixed from two publishes shows.
struct Record
{
    // Id of the publishing thread: 0 in single-writer tests, 1 or 2 under the race.
    int writer;
    int serial;
    int fields[9];

    // Each field is serial·31 + index + writer·1000003, so writer 1, serial 2, field 3 holds 62 +
    // 3 + 1000003 = 1000068.
    static Record make (int writer, int serial)
    {
        Record r { writer, serial, {} };
        for (int i = 0; i < 9; ++i)
            r.fields[i] = serial * 31 + i + writer * 1000003;
        return r;
    }

    // Recomputes every field from the stored writer and serial, so any field copied from a
    // different publish fails the check.
    bool consistent() const
    {
        for (int i = 0; i < 9; ++i)
            if (fields[i] != serial * 31 + i + writer * 1000003)
                return false;
        return true;
    }
};
} // namespace

TEST (SharedDesign, TakesNewestOnceThenNothing)
{
    SharedDesign<BiquadCoeffs> shared;
    // Prefilled with 9s so the test can see whether a false return wrote anything.
    BiquadCoeffs out { 9, 9, 9, 9, 9 };

    EXPECT_FALSE (shared.takeLatest (out));
    EXPECT_FALSE (shared.peekLatest (out));
    EXPECT_EQ (out.b0, 9.0f);

    // Two publishes before any read: only the second is seen, because the first is overwritten
    // rather than queued.
    shared.publish ({ 1, 2, 3, 4, 5 });
    shared.publish ({ 6, 7, 8, 9, 10 });

    ASSERT_TRUE (shared.peekLatest (out));
    EXPECT_EQ (out.b0, 6.0f);

    ASSERT_TRUE (shared.takeLatest (out));
    EXPECT_EQ (out.b0, 6.0f);
    EXPECT_EQ (out.a2, 10.0f);
    // No publish since the last take, so nothing new is reported.
    EXPECT_FALSE (shared.takeLatest (out));

    // Peeking does not consume, and still sees the last value.
    ASSERT_TRUE (shared.peekLatest (out));
    EXPECT_EQ (out.b1, 7.0f);

    // A publish after a peek is still new to takeLatest.
    shared.publish ({ 11, 12, 13, 14, 15 });
    ASSERT_TRUE (shared.takeLatest (out));
    EXPECT_EQ (out.b0, 11.0f);
}

TEST (SharedDesign, ManyPublishesWrapTheRing)
{
    SharedDesign<Record> shared;
    Record out {};

    // Takes after every seventh publish, so up to seven values replace one another between takes.
    for (int i = 1; i <= 100; ++i)
    {
        shared.publish (Record::make (0, i));

        if (i % 7 == 0)
        {
            ASSERT_TRUE (shared.takeLatest (out));
            EXPECT_EQ (out.serial, i);
        }
    }

    // 98 was the last take, so 99 and 100 were never taken, and the final take must see only 100.
    ASSERT_TRUE (shared.takeLatest (out));
    EXPECT_EQ (out.serial, 100);
}

TEST (SharedDesign, TwoWritersOneReaderUnderStress)
{
    SharedDesign<Record> shared;
    constexpr int perWriter = 200000;
    constexpr int takesWanted = 100; // the writers go on until the reader has raced them this often
    std::atomic<int> writersDone { 0 };
    std::atomic<int> takesSoFar { 0 };
    // Indexed by writer id 1 or 2, so slot 0 stays unused.
    std::atomic<int> lastPublished[3] {};

    auto writer = [&] (int id)
    {
        // The loop runs past perWriter while the reader has fewer than takesWanted successful
        // takes, so the race cannot end before the reader has overlapped the writers.
        for (int i = 1; i <= perWriter || takesSoFar.load() < takesWanted; ++i)
        {
            shared.publish (Record::make (id, i));
            lastPublished[id] = i;
        }
        writersDone.fetch_add (1);
    };

    std::thread w1 (writer, 1);
    std::thread w2 (writer, 2);

    int lastSerial[3] = { 0, 0, 0 };
    bool allConsistent = true;
    bool inOrder = true;
    Record out {};

    // The reader spins until both writers have finished their loops.
    while (writersDone.load() < 2)
    {
        if (shared.takeLatest (out))
        {
            takesSoFar.fetch_add (1);
            allConsistent = allConsistent && out.consistent();
            // A writer's values are taken in the order it published them.
            inOrder = inOrder && out.serial > lastSerial[out.writer];
            lastSerial[out.writer] = out.serial;
        }
    }

    w1.join();
    w2.join();

    EXPECT_TRUE (allConsistent);
    EXPECT_TRUE (inOrder);
    EXPECT_GE (takesSoFar.load(), takesWanted);

    // The newest value is one writer's last: either already taken or taken now.
    if (shared.takeLatest (out))
    {
        EXPECT_TRUE (out.consistent());
        lastSerial[out.writer] = out.serial;
    }

    // The newest value is whichever writer finished last, so at least one writer's last serial
    // must have been taken.
    EXPECT_TRUE (lastSerial[1] == lastPublished[1].load() || lastSerial[2] == lastPublished[2].load());
    EXPECT_FALSE (shared.takeLatest (out));

    // After the race the channel works as before.
    const int next = std::max (lastPublished[1].load(), lastPublished[2].load()) + 1;
    shared.publish (Record::make (1, next));
    ASSERT_TRUE (shared.takeLatest (out));
    EXPECT_EQ (out.serial, next);
}

TEST (SharedDesign, ReaderThatPublishesToo)
{
    // The audio thread may publish (a tempo change) while another thread does.
    SharedDesign<Record> shared;
    std::atomic<bool> stop { false };

    std::thread other ([&]
    {
        // Publishes increasing serials until told to stop.
        for (int i = 1; ! stop.load(); ++i)
            shared.publish (Record::make (1, i));
    });

    Record out {};
    bool allConsistent = true;

    for (int i = 1; i <= 100000; ++i)
    {
        // This thread publishes and then takes, so the take may return its own value or the other
        // thread's.
        shared.publish (Record::make (2, i));

        if (shared.takeLatest (out))
            allConsistent = allConsistent && out.consistent();
    }

    stop.store (true);
    other.join();

    // Only this thread publishes after the join, so the take must return writer 2, serial 0.
    shared.publish (Record::make (2, 0));
    ASSERT_TRUE (shared.takeLatest (out));
    EXPECT_TRUE (allConsistent);
    EXPECT_EQ (out.writer, 2);
    EXPECT_EQ (out.serial, 0);
}
