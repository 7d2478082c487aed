/*
 * Polls the backend's MIDI source list and reports when an identifier shows up that the last
 * stored list did not have. The stored list and its hasBaseline flag sit under knownLock, shared
 * by start, setBaseline and poll, and the timer runs poll on the message thread. start lists the
 * sources itself only when no baseline exists yet.
 */
#include "platform/MidiDeviceWatcher.h"

namespace sorrelin
{
namespace
{
    juce::StringArray identifiersOf (const std::vector<MidiSourceInfo>& sources)
    {
        juce::StringArray ids;

        // Sources with an empty identifier are left out, so they never count as added.
        for (const auto& source : sources)
            if (source.identifier.isNotEmpty())
                ids.add (source.identifier);

        return ids;
    }
}

MidiDeviceWatcher::MidiDeviceWatcher (MidiBackend& b, std::function<void()> callback)
    : backend (b), onSourceAdded (std::move (callback))
{
}

MidiDeviceWatcher::~MidiDeviceWatcher()
{
    stop();
}

void MidiDeviceWatcher::start (int intervalMs)
{
    {
        const std::lock_guard<std::mutex> lock (knownLock);

        if (hasBaseline)
        {
            timer.start (intervalMs);
            return;
        }
    }

    setBaseline (backend.sources());
    timer.start (intervalMs);
}

void MidiDeviceWatcher::stop()
{
    timer.stop();
}

void MidiDeviceWatcher::setBaseline (const std::vector<MidiSourceInfo>& sources)
{
    auto ids = identifiersOf (sources);
    const std::lock_guard<std::mutex> lock (knownLock);
    known = std::move (ids);
    hasBaseline = true;
}

bool MidiDeviceWatcher::poll()
{
    const auto now = identifiersOf (backend.sources());
    bool added = false;

    {
        const std::lock_guard<std::mutex> lock (knownLock);

        // Example: known {a, b}, now {b, c}: c is missing from known, so added is true, and known
        // becomes {b, c}.
        for (const auto& id : now)
            added = added || ! known.contains (id);

        known = now;
        hasBaseline = true;
    }

    // Called after knownLock is released, so the callback may call setBaseline, which takes that
    // non-recursive mutex, without deadlocking.
    if (added && onSourceAdded)
        onSourceAdded();

    return added;
}
}
