#include "platform/MessageThreadTimer.h"
#include "tests/support/HeldInside.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using sorrelin::MessageThreadTimer;

namespace
{
    /** Keeps the message thread inside the timer's first callback until another thread has begun to stop the
        timer, and long enough after that for a stop that does not wait to return. */
    struct HeldCallback : HeldInside
    {
        std::atomic<int> calls { 0 };

        void run()
        {
            if (calls.fetch_add (1) == 0)
                hold();
        }
    };
}

TEST (MessageThreadTimer, StoppingOnAnotherThreadWaitsForARunningCallbackAndNoneRunsAfter)
{
    const Watchdog watchdog ("stopping a timer while it calls back", std::chrono::seconds (20));

    for (const bool destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "destroyed" : "stopped");
        HeldCallback held;
        auto timer = std::make_unique<MessageThreadTimer> ([&] { held.run(); });
        timer->start (1);

        auto other = held.endWith ([&] { destroy ? timer.reset() : timer->stop(); });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return held.ended.load(); }));
        other.join();

        EXPECT_FALSE (held.endedWhileInside);
        const int calls = held.calls;
        pumpMessagesFor (30);
        EXPECT_EQ (held.calls, calls);
        EXPECT_TRUE (timer == nullptr || ! timer->isRunning());
    }
}

TEST (MessageThreadTimer, ACallbackThatRestartsItsTimerWhileAnotherThreadStopsItLeavesItStopped)
{
    // A callback that sets its own next interval (the log's drain, the value-tree flush) may do so while another
    // thread stops or destroys its timer: the stop must win.
    const Watchdog watchdog ("a timer restarted by its callback while it is stopped", std::chrono::seconds (20));

    for (const bool destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "destroyed" : "stopped");
        HeldCallback held;
        std::unique_ptr<MessageThreadTimer> timer;
        MessageThreadTimer* self = nullptr;
        timer = std::make_unique<MessageThreadTimer> ([&]
        {
            held.run();
            self->start (2);
        });
        self = timer.get();
        timer->start (1);

        auto other = held.endWith ([&] { destroy ? timer.reset() : timer->stop(); });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return held.ended.load(); }));
        other.join();

        EXPECT_FALSE (held.endedWhileInside);
        EXPECT_TRUE (timer == nullptr || ! timer->isRunning()) << "the callback started it again";
        const int calls = held.calls;
        pumpMessagesFor (30);
        EXPECT_EQ (held.calls, calls);
    }
}

TEST (MessageThreadTimer, ACallbackMayStopOrDestroyItsOwnTimer)
{
    const Watchdog watchdog ("a timer stopping itself", std::chrono::seconds (10));

    for (const bool destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "destroyed" : "stopped");
        int calls = 0;
        std::unique_ptr<MessageThreadTimer> timer;
        timer = std::make_unique<MessageThreadTimer> ([&]
        {
            ++calls;
            destroy ? timer.reset() : timer->stop();
        });
        timer->start (1);

        EXPECT_TRUE (pumpMessagesUntil ([&] { return calls > 0; }));
        pumpMessagesFor (30);
        EXPECT_EQ (calls, 1);
    }
}

TEST (MessageThreadTimer, TimersMadeAndDestroyedOnAnotherThreadWhileTheyFire)
{
    // Run under the sanitizer build: a juce::Timer destroyed here while the message thread calls it is used
    // after it was freed.
    const Watchdog watchdog ("timers destroyed while they fire", std::chrono::seconds (60));
    std::atomic<int> fired { 0 };
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            auto timer = std::make_unique<MessageThreadTimer> ([&] { fired.fetch_add (1); });
            timer->start (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500 + 10 * (i % 100)));
            timer.reset();
        }

        done = true;
    });

    EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }, 50000));
    host.join();
    EXPECT_GT (fired.load(), 0);
}

TEST (MessageThreadTimer, AStopWhereTheMessageThreadCannotRunEndsAtOnceAndLeavesNothingBehind)
{
    // No callback can be under way there, and a wait for the message thread would never end: the watchdog ends
    // the test. The juce::Timer released on the message thread afterwards must not be reached by a timer pass
    // (the sanitizer build sees it).
    using StopFrom = std::function<void (const std::function<void()>&)>;
    const auto onAThread = [] (bool holdingTheLock, bool pumping) -> StopFrom
    {
        return [=] (const std::function<void()>& stop)
        {
            std::atomic<bool> done { false };
            std::thread host ([&]
            {
                std::optional<juce::MessageManagerLock> lock;
                if (holdingTheLock)
                    lock.emplace();
                stop();
                done = true;
            });
            if (pumping)
                EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));
            host.join();
        };
    };

    struct Case { const char* name; StopFrom stopFrom; };
    const Case cases[] = {
        { "the message thread", [] (const auto& stop) { stop(); } },
        { "a thread that holds the MessageManagerLock", onAThread (true, true) },
        { "a thread that the message thread waits for", onAThread (false, false) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Watchdog watchdog (c.name, std::chrono::seconds (10));

        for (const bool destroy : { false, true })
        {
            SCOPED_TRACE (destroy ? "destroyed" : "stopped");
            std::atomic<int> calls { 0 };
            auto timer = std::make_unique<MessageThreadTimer> ([&] { calls.fetch_add (1); });
            timer->start (1);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return calls > 0; }));

            c.stopFrom ([&] { destroy ? timer.reset() : timer->stop(); });

            EXPECT_TRUE (timer == nullptr || ! timer->isRunning());
            const int callsAfterStop = calls;
            pumpMessagesFor (30);
            EXPECT_EQ (calls, callsAfterStop);
        }
    }
}
