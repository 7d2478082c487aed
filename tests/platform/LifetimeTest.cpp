/*
 * Checks Lifetime, which posts tasks to the message thread and binds callbacks that run only while
 * it lasts. Tasks posted from any thread must run on the message thread. Tasks still queued when
 * the lifetime is destroyed or ended must not run. A lifetime destroyed on another thread must
 * wait for a task or bound callback that is already running. Posting must never block on a running
 * task, so a task that waits for the posting thread cannot deadlock.
 */
#include "platform/Lifetime.h"
#include "tests/platform/MidiTestSupport.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using sorrelin::Lifetime;

TEST (Lifetime, ATaskRunsOnTheMessageThreadWhileTheLifetimeLasts)
{
    Lifetime lifetime;
    std::atomic<bool> ranOnMessageThread { false };

    std::thread poster ([&]
    {
        // post returns true while the lifetime lasts; after end, as checked below, it returns
        // false and queues nothing.
        EXPECT_TRUE (lifetime.post ([&] { ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread(); }));
    });
    poster.join();

    EXPECT_TRUE (sorrelin::test::pumpMessagesUntil ([&] { return ranOnMessageThread.load(); }));
}

TEST (Lifetime, ATaskPostedBeforeTheOwnerWentDoesNotRun)
{
    int runs = 0;

    {
        Lifetime lifetime;
        lifetime.post ([&] { ++runs; });
        lifetime.post ([&] { ++runs; });
    }

    // Both tasks were queued before the block closed, so 20 ms of dispatching gives them every
    // chance to run; the count must stay zero.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (runs, 0);

    Lifetime ended;
    ended.end();
    EXPECT_TRUE (ended.hasEnded());
    EXPECT_FALSE (ended.post ([&] { ++runs; }));
}

TEST (Lifetime, ATaskMayDestroyItsOwner)
{
    struct Owner
    {
        Lifetime lifetime;
    };

    auto* owner = new Owner();
    bool ran = false, secondRan = false;
    // The first task deletes the Lifetime that queued it, so the second task, already queued, must
    // be skipped rather than run against a freed owner.
    owner->lifetime.post ([&] { delete owner; ran = true; });
    owner->lifetime.post ([&] { secondRan = true; });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (ran);
    EXPECT_FALSE (secondRan);
}

TEST (Lifetime, AnOwnerDestroyedOnAnotherThreadWaitsForARunningTask)
{
    auto lifetime = std::make_unique<Lifetime>();
    std::atomic<bool> taskStarted { false }, taskFinished { false }, finishedBeforeDestroyReturned { false };

    lifetime->post ([&]
    {
        taskStarted = true;
        juce::Thread::sleep (50);
        taskFinished = true;
    });

    std::thread destroyer ([&]
    {
        while (! taskStarted)
            std::this_thread::yield();

        // This reset begins while the task sleeps on the message thread, so it must block until
        // the task returns; taskFinished is then already true.
        lifetime.reset();
        finishedBeforeDestroyReturned = taskFinished.load();
    });

    sorrelin::test::pumpMessagesUntil ([&] { return taskFinished.load(); });
    destroyer.join();
    EXPECT_TRUE (finishedBeforeDestroyReturned);
}

TEST (Lifetime, PostingNeverWaitsForARunningTask)
{
    // A MIDI thread posts while the message thread runs an earlier task that waits for that thread (closing
    // a port waits for the delivery that is posting).
    Watchdog watchdog ("posting while a task runs", std::chrono::seconds (10));
    Lifetime lifetime;
    std::atomic<bool> taskRunning { false }, posted { false }, secondRan { false };

    // The task spins on the message thread until the other thread has posted; if post waited for
    // the running task, neither thread could move on and the watchdog would end the test.
    lifetime.post ([&]
    {
        taskRunning = true;
        while (! posted)
            std::this_thread::yield();
    });

    std::thread midiThread ([&]
    {
        while (! taskRunning)
            std::this_thread::yield();

        lifetime.post ([&] { secondRan = true; });
        posted = true;
    });

    EXPECT_TRUE (sorrelin::test::pumpMessagesUntil ([&] { return secondRan.load(); }));
    midiThread.join();
}

TEST (Lifetime, ABoundCallbackRunsOnlyWhileTheLifetimeLastsAndIsWaitedFor)
{
    // What a descriptor watch or a scanner holds: a callback with arguments, called on the message thread for
    // as long as that layer likes, while the owner goes on another thread.
    Watchdog watchdog ("ending a lifetime while a bound callback runs", std::chrono::seconds (10));
    auto lifetime = std::make_unique<Lifetime>();
    std::atomic<int> sum { 0 };
    std::atomic<bool> inside { false }, ended { false }, endedWhileInside { false };

    // bind returns a plain std::function that outlives the lifetime; each call checks the lifetime
    // before running the wrapped lambda.
    const std::function<void (int)> callback = lifetime->bind ([&] (int value)
    {
        sum += value;
        inside = true;
        juce::Thread::sleep (50);
        endedWhileInside = ended.load();
    });

    std::thread owner ([&]
    {
        while (! inside)
            std::this_thread::yield();

        // This reset starts while the callback sleeps inside, so endedWhileInside stays false only
        // if reset waits for the callback to return.
        lifetime.reset();
        ended = true;
    });

    callback (2);
    owner.join();
    callback (3); // after the lifetime: nothing

    EXPECT_EQ (sum, 2);
    EXPECT_FALSE (endedWhileInside);
}
