/*
 * Checks AliveToken across threads: a posted task runs later on the JUCE message thread only while
 * its token lives, and destroying or invalidating the token drops tasks still queued. Destroying
 * the token on another thread blocks until a running task or guarded callback returns. Posting
 * never blocks on a running task. Tests drive the message loop themselves, and the two that could
 * hang run under a Watchdog.
 */
#include "platform/AliveToken.h"
#include "tests/platform/MidiTestSupport.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using sorrelin::AliveToken;

TEST (AliveToken, TaskRunsOnTheMessageThreadWhileTheTokenLives)
{
    AliveToken token;
    std::atomic<bool> ranOnMessageThread { false };

    std::thread poster ([&]
    {
        // The post comes from a non-message thread and returns true while the token lives; the
        // task records which thread actually ran it.
        EXPECT_TRUE (token.post ([&] { ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread(); }));
    });
    poster.join();

    EXPECT_TRUE (sorrelin::test::pumpMessagesUntil ([&] { return ranOnMessageThread.load(); }));
}

TEST (AliveToken, TaskPostedBeforeTheOwnerWentDoesNotRun)
{
    int runs = 0;

    {
        AliveToken token;
        token.post ([&] { ++runs; });
        token.post ([&] { ++runs; });
    }

    // Both tasks were queued while the token lived; 20 ms of dispatching gives them every chance,
    // so a count of 0 shows destruction dropped them.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (runs, 0);

    AliveToken invalidated;
    invalidated.invalidate();
    EXPECT_FALSE (invalidated.isAlive());
    EXPECT_FALSE (invalidated.post ([&] { ++runs; }));
}

TEST (AliveToken, TaskMayDestroyItsOwner)
{
    struct Owner
    {
        AliveToken token;
    };

    auto* owner = new Owner();
    bool ran = false, secondRan = false;
    // This task deletes the token that dispatched it, so the token must survive that, and the
    // second queued task must then be skipped.
    owner->token.post ([&] { delete owner; ran = true; });
    owner->token.post ([&] { secondRan = true; });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (ran);
    EXPECT_FALSE (secondRan);
}

TEST (AliveToken, OwnerDestroyedOnAnotherThreadWaitsForARunningTask)
{
    auto token = std::make_unique<AliveToken>();
    std::atomic<bool> taskStarted { false }, taskFinished { false }, finishedBeforeDestroyReturned { false };

    token->post ([&]
    {
        taskStarted = true;
        juce::Thread::sleep (50);
        taskFinished = true;
    });

    std::thread destroyer ([&]
    {
        // Waiting for the task to start makes reset land inside its 50 ms sleep, so reading
        // taskFinished right after reset proves reset waited.
        while (! taskStarted)
            std::this_thread::yield();

        token.reset();
        finishedBeforeDestroyReturned = taskFinished.load();
    });

    sorrelin::test::pumpMessagesUntil ([&] { return taskFinished.load(); });
    destroyer.join();
    EXPECT_TRUE (finishedBeforeDestroyReturned);
}

TEST (AliveToken, PostingNeverWaitsForARunningTask)
{
    // A MIDI thread posts while the message thread runs an earlier task that waits for that thread (closing
    // a port waits for the delivery that is posting).
    Watchdog watchdog ("posting while a task runs", std::chrono::seconds (10));
    AliveToken token;
    std::atomic<bool> taskRunning { false }, posted { false }, secondRan { false };

    // If post waited for this running task, the two threads would block each other, since this
    // task spins until the MIDI thread's post returns.
    token.post ([&]
    {
        taskRunning = true;
        while (! posted)
            std::this_thread::yield();
    });

    std::thread midiThread ([&]
    {
        while (! taskRunning)
            std::this_thread::yield();

        token.post ([&] { secondRan = true; });
        posted = true;
    });

    EXPECT_TRUE (sorrelin::test::pumpMessagesUntil ([&] { return secondRan.load(); }));
    midiThread.join();
}

TEST (AliveToken, AGuardedCallbackRunsOnlyWhileTheTokenLivesAndIsWaitedFor)
{
    // What a descriptor watch or a scanner holds: a callback with arguments, called on the message thread for
    // as long as that layer likes, while the owner goes on another thread.
    Watchdog watchdog ("invalidating while a guarded callback runs", std::chrono::seconds (10));
    auto token = std::make_unique<AliveToken>();
    std::atomic<int> sum { 0 };
    std::atomic<bool> inside { false }, invalidated { false }, invalidatedWhileInside { false };

    const std::function<void (int)> callback = token->guard ([&] (int value)
    {
        sum += value;
        inside = true;
        juce::Thread::sleep (50);
        invalidatedWhileInside = invalidated.load();
    });

    std::thread owner ([&]
    {
        while (! inside)
            std::this_thread::yield();

        token.reset();
        invalidated = true;
    });

    // While this call sleeps, the owner thread resets the token; invalidatedWhileInside staying
    // false shows reset waited for the callback to return.
    callback (2);
    owner.join();
    callback (3); // after the token: nothing

    EXPECT_EQ (sum, 2);
    EXPECT_FALSE (invalidatedWhileInside);
}
