#pragma once

#include "platform/MidiBackend.h"
#include "platform/MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

namespace sorrelin
{
/** Tells when a MIDI source appears.

    JUCE has no device-list notification on Linux, so a message-thread timer lists the sources and compares
    their identifiers with the last list it saw. Its owner may be destroyed on any thread (a host's): the timer
    is one that any thread may stop. Only additions count: a source that goes away changes
    nothing but the list, so when it comes back it counts as new again. */
class MidiDeviceWatcher
{
public:
    static constexpr int defaultIntervalMs = 1000;

    /** onSourceAdded runs on the thread that polls (the message thread when the timer does it). */
    MidiDeviceWatcher (MidiBackend& backend, std::function<void()> onSourceAdded);
    ~MidiDeviceWatcher();

    /** Starts polling; the current list is the baseline unless one was given with setBaseline. */
    void start (int intervalMs = defaultIntervalMs);

    /** Stops polling and waits for a poll the timer is making, so the owner may be destroyed afterwards. */
    void stop();

    bool isRunning() const { return timer.isRunning(); }

    /** The list its owner has just acted on: a later poll compares with it. */
    void setBaseline (const std::vector<MidiSourceInfo>& sources);

    /** Lists the sources now; calls onSourceAdded and returns true when an identifier is new. The owner's own
        calls must have returned before it destroys the watcher. */
    bool poll();

private:
    MidiBackend& backend;
    std::function<void()> onSourceAdded;

    std::mutex knownLock;
    juce::StringArray known;
    bool hasBaseline = false;

    MessageThreadTimer timer { [this] { poll(); } };

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceWatcher)
};
}
