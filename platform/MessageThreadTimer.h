#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace sorrelin
{
/** A message-thread timer that any thread may stop or destroy.

    A juce::Timer stopped on another thread may still be called once (the timer thread calls it outside its
    lock) and is not waited for while its callback runs, so its owner cannot be destroyed off the message
    thread. Here the callback runs through a Lifetime of the timer's own (platform/Lifetime.h), and the
    juce::Timer itself is released on the message thread.

    After stop() returns the callback is not running and never runs again. stop() waits for a callback under way
    on the message thread, however long it takes, and for nothing else: where the message thread cannot run (the
    caller is that thread, or holds the MessageManagerLock, as JUCE's VST3 wrapper does while it releases a
    plug-in) no callback is under way and it returns at once. It must not be called while holding a lock the
    callback takes. The callback may stop or destroy its own timer, and may start it again to change its interval;
    while another thread stops the timer, such a start is overruled by the stop. */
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

private:
    struct Ticker;

    const std::function<void()> callback;
    mutable std::mutex lock; // the pointer only: never held while stopping or calling back
    std::shared_ptr<Ticker> ticker;

    MessageThreadTimer (const MessageThreadTimer&) = delete;
    MessageThreadTimer& operator= (const MessageThreadTimer&) = delete;
};
}
