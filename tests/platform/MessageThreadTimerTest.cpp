#include "platform/MessageThreadTimer.h"
#include "tests/support/HeldInside.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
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

TEST (MessageThreadTimer, AFrameworkTimerStoppedOnAnotherThreadIsWaitedFor)
{
    const Watchdog watchdog ("stopping a framework timer while it calls back", std::chrono::seconds (10));

    struct Foreign : juce::Timer
    {
        HeldCallback& held;
        explicit Foreign (HeldCallback& h) : held (h) {}
        void timerCallback() override { held.run(); }
    };

    HeldCallback held;
    auto timer = std::make_unique<Foreign> (held);
    timer->startTimer (1);
    bool passed = false;

    auto other = held.endWith ([&]
    {
        passed = MessageThreadTimer::stopTimerOf (*timer, 5000);
        timer.reset();
    });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return held.ended.load(); }));
    other.join();

    EXPECT_TRUE (passed);
    EXPECT_FALSE (held.endedWhileInside);
}
