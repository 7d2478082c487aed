/*
 * Pretend MIDI layer for tests. FakeMidiSystem holds the shared state behind one mutex: the switch
 * flags, the listed sources and every open port. Each FakeMidiBackend is a MidiBackend view onto a
 * shared_ptr to that system. Opening a source or creating a virtual destination yields a Port that
 * joins the system's list on construction and leaves it on destruction. Tests push bytes with send
 * and read back counts and names to see what the code under test opened or closed.
 */
#pragma once

#include "platform/MidiBackend.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace sorrelin::test
{
/** A pretend MIDI system for tests: sources come and go, any thread can send to a source or a virtual
    destination, and ports keep the real backend's promise that closing one waits for a delivery on it.
    Several fake backends can share one system, as several plug-in instances share the computer's. */
class FakeMidiSystem
{
public:
    void setAvailable (bool isAvailable)
    {
        const std::lock_guard<std::mutex> l (lock);
        available = isAvailable;
    }

    void setVirtualDestinationsFail (bool fail)
    {
        const std::lock_guard<std::mutex> l (lock);
        destinationsFail = fail;
    }

    /** Some systems list virtual destinations among the sources; this one does unless told otherwise. */
    void setListDestinationsAsSources (bool list)
    {
        const std::lock_guard<std::mutex> l (lock);
        listDestinations = list;
    }

    void addSource (const juce::String& name, const juce::String& identifier)
    {
        const std::lock_guard<std::mutex> l (lock);
        sourceList.push_back ({ name, identifier });
    }

    void removeSource (const juce::String& identifier)
    {
        const std::lock_guard<std::mutex> l (lock);
        sourceList.erase (std::remove_if (sourceList.begin(), sourceList.end(),
                                          [&] (const MidiSourceInfo& s) { return s.identifier == identifier; }),
                          sourceList.end());
    }

    /** Delivers the bytes, synchronously on the calling thread, to every port open on the identifier (a
        source's connections or a virtual destination). Returns how many ports got them. */
    int send (const juce::String& identifier, const std::vector<juce::uint8>& bytes)
    {
        // Ports are picked and marked in flight under the lock, but handlers run after it is
        // released. A receiver can then call back into the system without deadlocking on the
        // non-recursive mutex, and a Port destructor can take the lock meanwhile.
        std::vector<Port*> targets;

        {
            const std::lock_guard<std::mutex> l (lock);

            for (auto* port : ports)
            {
                if (port->id == identifier)
                {
                    ++port->inFlight;
                    targets.push_back (port);
                }
            }
        }

        for (auto* port : targets)
        {
            port->receiver.handleMidi (bytes.data(), (int) bytes.size());

            {
                const std::lock_guard<std::mutex> l (lock);
                // Each decrement wakes any Port destructor waiting for the port to go idle; the
                // pointer stays valid because that destructor cannot finish while inFlight is
                // above 0.
                --port->inFlight;
            }

            idle.notify_all();
        }

        // 0 when no port is open on the identifier.
        return (int) targets.size();
    }

    /** Open connections from a source (virtual destinations not counted). */
    int connectionsTo (const juce::String& identifier) const
    {
        const std::lock_guard<std::mutex> l (lock);
        return (int) std::count_if (ports.begin(), ports.end(),
                                    [&] (const Port* p) { return ! p->isDestination && p->id == identifier; });
    }

    int openConnectionCount() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return (int) std::count_if (ports.begin(), ports.end(), [] (const Port* p) { return ! p->isDestination; });
    }

    std::vector<juce::String> destinationNames() const
    {
        const std::lock_guard<std::mutex> l (lock);
        std::vector<juce::String> names;

        for (auto* port : ports)
            if (port->isDestination)
                names.push_back (port->name);

        return names;
    }

    juce::String destinationIdentifier (const juce::String& name) const
    {
        const std::lock_guard<std::mutex> l (lock);

        for (auto* port : ports)
            if (port->isDestination && port->name == name)
                return port->id;

        // Empty string when no destination has that name.
        return {};
    }

    int sourceOpenCount() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return sourcesOpened;
    }

private:
    friend class FakeMidiBackend;

    struct Port final : MidiPort
    {
        Port (FakeMidiSystem& s, juce::String portId, juce::String portName, bool destination, MidiReceiver& r)
            : system (s), id (std::move (portId)), name (std::move (portName)), isDestination (destination), receiver (r)
        {
            // Once constructed, the port is visible to send and to the counting queries.
            const std::lock_guard<std::mutex> l (system.lock);
            system.ports.push_back (this);
        }

        ~Port() override
        {
            std::unique_lock<std::mutex> l (system.lock);
            // Unlisting first stops new sends from picking this port, so the wait covers only
            // deliveries already under way and the receiver reference stays valid for them. The
            // port holds a plain reference to the system, so the system must outlive every port.
            system.ports.erase (std::find (system.ports.begin(), system.ports.end(), this));
            system.idle.wait (l, [this] { return inFlight == 0; });
        }

        juce::String identifier() const override { return id; }

        FakeMidiSystem& system;
        const juce::String id, name;
        const bool isDestination;
        MidiReceiver& receiver;
        int inFlight = 0; // guarded by system.lock
    };

    mutable std::mutex lock;
    std::condition_variable idle;
    bool available = true, destinationsFail = false, listDestinations = true;
    std::vector<MidiSourceInfo> sourceList;
    std::vector<Port*> ports;
    // destinationsMade only grows, so each virtual destination gets a fresh identifier (dest-1,
    // dest-2 and so on), even after earlier ones close; sourcesOpened counts only successful
    // openSource calls.
    int destinationsMade = 0, sourcesOpened = 0;
};

class FakeMidiBackend final : public MidiBackend
{
public:
    explicit FakeMidiBackend (std::shared_ptr<FakeMidiSystem> s) : system (std::move (s)) {}

    bool available() override
    {
        const std::lock_guard<std::mutex> l (system->lock);
        return system->available;
    }

    juce::String unavailableReason() override { return "the fake MIDI system is switched off"; }

    std::vector<MidiSourceInfo> sources() override
    {
        const std::lock_guard<std::mutex> l (system->lock);

        // A switched-off system lists nothing, not even destinations.
        if (! system->available)
            return {};

        auto list = system->sourceList;

        // Destinations are appended under their own name and generated identifier, so code under
        // test can pick them as sources.
        if (system->listDestinations)
            for (auto* port : system->ports)
                if (port->isDestination)
                    list.push_back ({ port->name, port->id });

        return list;
    }

    std::unique_ptr<MidiPort> openSource (const juce::String& identifier, MidiReceiver& receiver) override
    {
        {
            const std::lock_guard<std::mutex> l (system->lock);
            const bool listed = std::any_of (system->sourceList.begin(), system->sourceList.end(),
                                             [&] (const MidiSourceInfo& s) { return s.identifier == identifier; });
            const bool isDestination = std::any_of (system->ports.begin(), system->ports.end(), [&] (const FakeMidiSystem::Port* p)
                                                    { return p->isDestination && p->id == identifier; });

            // An identifier opens when it is listed or belongs to a live virtual destination,
            // whatever listDestinations says; a refused open leaves sourcesOpened unchanged.
            if (! system->available || identifier.isEmpty() || ! (listed || isDestination))
                return {};

            ++system->sourcesOpened;
        }

        // The port gets an empty name and is not a destination, so connectionsTo and
        // openConnectionCount count it.
        return std::make_unique<FakeMidiSystem::Port> (*system, identifier, juce::String(), false, receiver);
    }

    std::unique_ptr<MidiPort> createVirtualDestination (const juce::String& name, MidiReceiver& receiver) override
    {
        juce::String id;

        {
            const std::lock_guard<std::mutex> l (system->lock);

            if (! system->available || system->destinationsFail)
                return {};

            id = "dest-" + juce::String (++system->destinationsMade);
        }

        return std::make_unique<FakeMidiSystem::Port> (*system, id, name, true, receiver);
    }

private:
    std::shared_ptr<FakeMidiSystem> system;
};
}
