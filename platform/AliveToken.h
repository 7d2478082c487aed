#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace sorrelin
{
/** The gate through which the message thread works for an owner that another thread may destroy.

    The owner holds the token as a member; tasks posted through it, and callbacks wrapped by guard(), run only
    while the token lives. invalidate() (or the destructor) waits for one that is running on the message thread,
    so none ever runs on a destroyed owner, whichever thread destroys it. A task may destroy its own owner; it
    must then not touch the owner again once that returns.

    post() may be called from any thread (a MIDI thread, a file-scan callback), but not from the audio thread:
    posting allocates. It never waits for a running task: a task may in turn wait for the posting thread (a
    preset load that reconnects the MIDI input waits for the delivery that is posting). Only invalidate()
    waits, so it must not be called from a thread a task waits for, nor while holding a lock a task takes. The
    owner must make sure nothing posts once its destruction has begun, e.g. by destroying its MIDI input
    before the token. */
class AliveToken
{
public:
    AliveToken();
    ~AliveToken();

    /** From now on no posted task or guarded callback runs; returns once one that is running has finished,
        at once when it runs on this very thread. */
    void invalidate();

    bool isAlive() const;

    /** Runs task on the message thread unless the token is invalidated first. Returns false when it could not
        be posted (no message manager, or already invalidated). */
    bool post (std::function<void()> task) const;

    /** fn wrapped to run only while the token lives, with invalidate() waiting for it while it runs: for
        callbacks handed to layers that call them later (a descriptor watch, a timer, a folder scanner). The
        wrapper refers to the token's shared state, not to the token or the owner, so it may outlive both. */
    template <typename Fn>
    auto guard (Fn fn) const
    {
        return [shared = state, fn = std::move (fn)] (auto&&... args)
        {
            const std::lock_guard<std::recursive_mutex> lock (shared->running);

            if (shared->alive)
                fn (std::forward<decltype (args)> (args)...);
        };
    }

private:
    struct State
    {
        std::atomic<bool> alive { true };
        std::recursive_mutex running; // held while a task runs; recursive: a task may destroy its owner
    };

    std::shared_ptr<State> state;

    AliveToken (const AliveToken&) = delete;
    AliveToken& operator= (const AliveToken&) = delete;
};
}
