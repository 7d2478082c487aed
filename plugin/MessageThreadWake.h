#pragma once

#include "platform/AliveToken.h"
#include "platform/MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Wakes the message thread from any thread, the audio thread among them: no lock, no allocation, one
    non-blocking write to an eventfd that the message loop polls (Linux: the plug-in message thread, a VST3
    host's run loop, the Standalone's loop). A timer calls too: once a second as a backstop, or where no loop
    polls descriptors (isActive() false) often enough to stand in for the wakes. */
class MessageThreadWake
{
public:
    static constexpr int backstopIntervalMs = 1000;
    static constexpr int fallbackIntervalMs = 50;

    /** Any thread. onWake runs on the message thread, once for any number of wake() calls since the last run. */
    explicit MessageThreadWake (std::function<void()> onWake);

    /** Any thread: after it returns onWake is not running and never runs again. It waits for a running onWake,
        unless onWake itself destroys the wake. */
    ~MessageThreadWake();

    bool isActive() const noexcept { return mDescriptor != nullptr; }

    /** Any thread; real-time safe. */
    void wake() noexcept;

private:
    struct Descriptor;

    sorrelin::AliveToken mAlive;
    const std::function<void()> mOnWake;     // runs only through mAlive
    std::shared_ptr<Descriptor> mDescriptor; // shared with the loop's copies of the callback
    sorrelin::MessageThreadTimer mTimer;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWake)
};
