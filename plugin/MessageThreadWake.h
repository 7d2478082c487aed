#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Wakes the message thread from any thread, the audio thread among them: no lock, no allocation, one
    non-blocking write to an eventfd that the message loop polls (Linux: the plug-in message thread, a VST3
    host's run loop, the Standalone's loop). Where no loop polls descriptors, isActive() is false and the owner
    has to look for work on a timer as before. */
class MessageThreadWake
{
public:
    /** Message thread. onWake runs there, once for any number of wake() calls since the last run. */
    explicit MessageThreadWake (std::function<void()> onWake);

    /** Message thread: after it returns, onWake no longer runs. */
    ~MessageThreadWake();

    bool isActive() const noexcept { return mState != nullptr; }

    /** Any thread; real-time safe. */
    void wake() noexcept;

private:
    struct State;
    std::shared_ptr<State> mState;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWake)
};
