#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace sorrelin
{
/** How an object that another thread may destroy lets the message thread, and the layers that call it back later,
    work for it: every such call runs only while the object's Lifetime lasts, and the end of the Lifetime waits
    for a call under way. A plug-in instance has one (the processor's lifetime()), and so do the pieces that can
    be torn down on their own (a MessageThreadTimer, a client of the document scanner).

    The rules:
    - The owner holds its Lifetime and ends it (end(), or by destroying it) before it tears anything down, holding
      no lock that a bound call takes: end() waits for a call under way on another thread.
    - end() does not wait for a call on its own thread, so a call may end its own owner (a host destroys an
      instance from a notification of the instance's own work). After calling out, such a call asks a Lifetime it
      keeps hold of (the instance's is shared) whether it has ended, and touches nothing of the owner if so.
    - Bound calls are made on the message thread: posted tasks, timer and descriptor callbacks, the document
      scanner's and the container lookup's answers. While a thread holds the MessageManagerLock, or is the message
      thread, none of them can be under way elsewhere, so end() never waits where the message thread cannot run.
      A teardown waits for a call under way, however long it runs, and never for the message thread itself: the
      wait ends when the call returns, so the owner is never freed beneath it. A framework object that calls
      back on a timer of its own (a juce::Timer) cannot be stopped that way from another thread: its work runs
      on a MessageThreadTimer instead.
    - bind() wraps a callback for a layer that calls it later; the wrapper refers to the Lifetime's shared state,
      not to the Lifetime or the owner, so it may outlive both. post() runs a task on the message thread the same
      way. Neither waits for a call under way: a call may in turn wait for the thread that posts (a preset load
      that reconnects the MIDI input waits for the delivery that is posting). Posting allocates: never from the
      audio thread.
    - Posting through a Lifetime that has ended does nothing; posting through one that is gone is an error, so
      whatever may still post from a thread of its own (the MIDI input) goes before the Lifetime does. */
class Lifetime
{
public:
    Lifetime();

    /** Ends the lifetime. */
    ~Lifetime();

    /** From now on no bound call starts; returns once one under way on another thread has finished. */
    void end();

    bool hasEnded() const;

    /** Runs task on the message thread unless the lifetime ends first. False when it could not be posted (no
        message manager, or the lifetime has ended). */
    bool post (std::function<void()> task) const;

    /** fn, wrapped to run only while the lifetime lasts and to hold up end() while it runs. */
    template <typename Fn>
    auto bind (Fn fn) const
    {
        return [shared = state, fn = std::move (fn)] (auto&&... args)
        {
            const std::lock_guard<std::recursive_mutex> running (shared->running);

            if (! shared->ended)
                fn (std::forward<decltype (args)> (args)...);
        };
    }

private:
    struct State
    {
        std::atomic<bool> ended { false };
        std::recursive_mutex running; // held while a bound call runs; recursive: a call may end its own owner
    };

    std::shared_ptr<State> state;

    Lifetime (const Lifetime&) = delete;
    Lifetime& operator= (const Lifetime&) = delete;
};
}
