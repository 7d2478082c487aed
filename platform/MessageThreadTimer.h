#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace juce { class Timer; }

namespace sorrelin
{
/** A message-thread timer that any thread may stop or destroy.

    A juce::Timer stopped on another thread may still be called once (the timer thread calls it outside its
    lock) and is not waited for while its callback runs, so its owner cannot be destroyed off the message
    thread. Here the callback runs through a Lifetime of the timer's own (platform/Lifetime.h), and the
    juce::Timer itself is released on the message thread. After stop() returns the callback is not running and
    never runs again; stop() waits for a running callback unless it is called from that callback (which may
    stop or destroy its own timer). It must not be called while holding a lock the callback takes. */
class MessageThreadTimer
{
public:
    explicit MessageThreadTimer (std::function<void()> callback);
    ~MessageThreadTimer();

    /** Any thread: calls back every intervalMs from now on (a running timer restarts its interval). */
    void start (int intervalMs);

    /** Any thread. */
    void stop();

    bool isRunning() const;

    /** The interval last started with, 0 while stopped. */
    int getIntervalMs() const;

    /** How long stopTimerOf waits at most for the message thread. */
    static constexpr int maxStopWaitMs = 500;

    /** Stops a juce::Timer that belongs to someone else (a framework object that runs one of its own and may
        start it again from its callback) from any thread. Once it returns the timer is stopped and its callback
        neither runs nor runs again, so the object may go.

        The stop runs on the message thread, after a callback under way: that callback cannot start the timer
        again behind the stop, nor read the timer's interval while another thread writes it. Where the message
        thread cannot run (the caller is that thread, or holds the MessageManagerLock, as JUCE's VST3 wrapper
        does while it releases a plug-in) no callback is under way either, and the timer stops at once, here.
        Otherwise the wait is bounded by timeoutMs; a message thread that does not answer in time is busy
        elsewhere, and the timer is then stopped here. */
    static void stopTimerOf (juce::Timer& timer, int timeoutMs = maxStopWaitMs);

    /** How often stopTimerOf has given up waiting for the message thread in this process: for tests. */
    static int countStopsThatRanOut();

private:
    struct Ticker;

    const std::function<void()> callback;
    mutable std::mutex lock; // the pointer only: never held while stopping or calling back
    std::shared_ptr<Ticker> ticker;

    MessageThreadTimer (const MessageThreadTimer&) = delete;
    MessageThreadTimer& operator= (const MessageThreadTimer&) = delete;
};
}
