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
    thread. Here the callback runs through an AliveToken, and the juce::Timer itself is released on the
    message thread. After stop() returns the callback is not running and never runs again; stop() waits for a
    running callback unless it is called from that callback (which may stop or destroy its own timer). It must
    not be called while holding a lock the callback takes. */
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

    /** Stops a juce::Timer that belongs to someone else (a framework object that runs one of its own) from any
        thread, and returns once a call of it that the message thread may have under way has finished: the
        object may then go. Off the message thread it waits for the message thread to pass, at most timeoutMs;
        false when it did not pass in time (busy elsewhere, so not in that call either, unless it is stuck in it). */
    static bool stopTimerOf (juce::Timer& timer, int timeoutMs);

private:
    struct Ticker;

    const std::function<void()> callback;
    mutable std::mutex lock; // the pointer only: never held while stopping or calling back
    std::shared_ptr<Ticker> ticker;

    MessageThreadTimer (const MessageThreadTimer&) = delete;
    MessageThreadTimer& operator= (const MessageThreadTimer&) = delete;
};
}
