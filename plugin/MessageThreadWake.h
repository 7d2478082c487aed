#pragma once

#include "platform/Lifetime.h"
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

    /** Any thread. onWake runs on the message thread, once for any number of wake() calls since the last run,
        and only while the owner's lifetime lasts. */
    MessageThreadWake (const sorrelin::Lifetime& owner, std::function<void()> onWake);

    /** Any thread, once the owner's lifetime has ended: that end waits for an onWake under way and keeps any
        later call away, the one that the event loop may still make with a copy it took before this returns. */
    ~MessageThreadWake();

    bool isActive() const noexcept { return mDescriptor != nullptr; }

    /** Any thread; real-time safe. */
    void wake() noexcept;

private:
    struct Descriptor;

    const std::function<void()> mOnWake;     // bound to the owner's lifetime
    std::shared_ptr<Descriptor> mDescriptor; // shared with the loop's copies of the callback
    sorrelin::MessageThreadTimer mTimer;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWake)
};
