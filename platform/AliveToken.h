#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace sorrelin
{
/** Work posted to the message thread on behalf of an owner that may be gone by the time it runs.

    The owner holds the token as a member; tasks posted through it run only while the token lives. The
    owner's destructor (or invalidate()) waits for a task that is running on the message thread, so a task
    never runs on a destroyed owner, whichever thread destroys it. A task may destroy its own owner.

    post() may be called from any thread (a MIDI thread, a file-scan callback), but not from the audio thread:
    posting allocates. It never waits for a running task: a task may in turn wait for the posting thread (a
    preset load that reconnects the MIDI input waits for the delivery that is posting). Only invalidate()
    waits, so it must not be called from a thread a task waits for. The owner must make sure nothing posts
    once its destruction has begun, e.g. by destroying its MIDI input before the token. */
class AliveToken
{
public:
    AliveToken();
    ~AliveToken();

    /** From now on no posted task runs; returns once a task that is running has finished. */
    void invalidate();

    bool isAlive() const;

    /** Runs task on the message thread unless the token is invalidated first. Returns false when it could not
        be posted (no message manager, or already invalidated). */
    bool post (std::function<void()> task) const;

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
