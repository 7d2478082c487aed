#include "platform/MessageThreadTimer.h"
#include "tests/support/HeldInside.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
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

namespace
{
    /** A framework timer as JUCE's value-tree state runs its own: it starts itself again from its callback. */
    struct RestartingTimer : juce::Timer
    {
        std::function<void()> onCall;
        std::atomic<int> calls { 0 };

        void timerCallback() override
        {
            calls.fetch_add (1);
            if (onCall)
                onCall();
            startTimer (1);
        }
    };
}

TEST (MessageThreadTimer, AFrameworkTimerStoppedOnAnotherThreadStaysStoppedAfterACallbackUnderWay)
{
    const Watchdog watchdog ("stopping a framework timer while it calls back", std::chrono::seconds (10));
    HeldCallback held;
    RestartingTimer timer;
    timer.onCall = [&] { held.run(); };
    timer.startTimer (1);
    const int ranOut = MessageThreadTimer::countStopsThatRanOut();

    auto other = held.endWith ([&] { MessageThreadTimer::stopTimerOf (timer, 5000); });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return held.ended.load(); }));
    other.join();

    EXPECT_FALSE (held.endedWhileInside);
    EXPECT_FALSE (timer.isTimerRunning()) << "the callback under way started it again";
    const int calls = timer.calls;
    pumpMessagesFor (30);
    EXPECT_EQ (timer.calls, calls);
    EXPECT_EQ (MessageThreadTimer::countStopsThatRanOut(), ranOut);
}

TEST (MessageThreadTimer, AFrameworkTimerStopsAtOnceWhereTheMessageThreadCannotRun)
{
    // There no callback can be under way, and a wait for the message thread could only run out.
    struct Case { const char* name; std::function<void (const std::function<void()>&)> stopFrom; };
    const Case cases[] = {
        { "the message thread", [] (const auto& stop) { stop(); } },
        { "a thread that holds the MessageManagerLock", [] (const auto& stop)
          {
              std::atomic<bool> done { false };
              std::thread host ([&]
              {
                  const juce::MessageManagerLock lock;
                  stop();
                  done = true;
              });
              EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));
              host.join();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Watchdog watchdog (c.name, std::chrono::seconds (10));
        RestartingTimer timer;
        timer.startTimer (1);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return timer.calls > 0; }));
        const int ranOut = MessageThreadTimer::countStopsThatRanOut();

        c.stopFrom ([&] { MessageThreadTimer::stopTimerOf (timer, 200); });

        EXPECT_EQ (MessageThreadTimer::countStopsThatRanOut(), ranOut) << "waited for a message thread that could not come";
        EXPECT_FALSE (timer.isTimerRunning());
        const int calls = timer.calls;
        pumpMessagesFor (30);
        EXPECT_EQ (timer.calls, calls);
    }
}

TEST (MessageThreadTimer, AFrameworkTimerStopThatTheMessageThreadDoesNotAnswerEndsAndLeavesNothingBehind)
{
    // The message thread waits for the stopping thread here, as a host's may: the stop gives up, stops the timer
    // itself, and the stop it posted, handled after the timer has gone, must not reach it.
    const Watchdog watchdog ("a stop the message thread cannot answer", std::chrono::seconds (10));
    auto timer = std::make_unique<RestartingTimer>();
    timer->startTimer (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return timer->calls > 0; }));
    const int ranOut = MessageThreadTimer::countStopsThatRanOut();

    std::thread host ([&]
    {
        MessageThreadTimer::stopTimerOf (*timer, 50);
        EXPECT_FALSE (timer->isTimerRunning());
        timer.reset();
    });
    host.join();

    EXPECT_EQ (MessageThreadTimer::countStopsThatRanOut(), ranOut + 1);
    pumpMessagesFor (30); // the sanitizer build sees any use of the timer
}
