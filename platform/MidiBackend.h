#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace sorrelin
{
/** A MIDI source of the computer as the system lists it. */
struct MidiSourceInfo
{
    juce::String name;       // display name; empty when the system could not tell it
    juce::String identifier; // stable while the source exists; empty when it cannot be connected
};

/** Takes the MIDI that arrives at a port.

    handleMidi is called on the backend's own thread (not the message thread, not the audio thread), one
    complete message per call as far as the system delivers whole messages; the bytes are only valid during
    the call. Several ports may share one receiver. */
class MidiReceiver
{
public:
    virtual ~MidiReceiver() = default;
    virtual void handleMidi (const juce::uint8* data, int numBytes) = 0;
};

/** An open port: a connection from one source, or a virtual destination that other programs send to.

    Destroying it disconnects. The destructor waits for a delivery that is running on this port, and once it
    has returned the receiver is never called through this port again, so a receiver may be destroyed right
    after its ports. */
class MidiPort
{
public:
    virtual ~MidiPort() = default;

    /** For a connection the source's identifier; for a virtual destination the identifier under which the
        system lists it (empty when it is not listed), so that its owner can recognise its own port. */
    virtual juce::String identifier() const = 0;
};

/** The computer's MIDI system, reduced to what the plug-in's MIDI input needs. Implementations serialise
    their calls, so any thread may call them; none may be called from a receiver's callback. */
class MidiBackend
{
public:
    virtual ~MidiBackend() = default;

    /** Whether there is a MIDI system to talk to at all. When false, sources() is empty and nothing opens. */
    virtual bool available() = 0;

    /** A short explanation for the log when available() is false. */
    virtual juce::String unavailableReason() = 0;

    virtual std::vector<MidiSourceInfo> sources() = 0;

    /** Connects a listed source to the receiver; nullptr when it cannot be opened (e.g. it has gone). */
    virtual std::unique_ptr<MidiPort> openSource (const juce::String& identifier, MidiReceiver& receiver) = 0;

    /** Publishes a port under the given name that other programs can send to; nullptr on failure. */
    virtual std::unique_ptr<MidiPort> createVirtualDestination (const juce::String& name, MidiReceiver& receiver) = 0;
};

/** The backend of this platform: ALSA's sequencer through JUCE. */
std::unique_ptr<MidiBackend> createSystemMidiBackend();
}
