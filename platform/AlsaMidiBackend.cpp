#include "platform/AlsaMidiBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>

#if JUCE_ALSA
 #include <alsa/asoundlib.h>
#endif

namespace sorrelin
{
namespace
{
    // JUCE's ALSA client is a process-wide singleton that it creates and destroys without a lock, so every
    // instance's calls into juce::MidiInput go through this one lock.
    std::mutex& juceMidiLock()
    {
        static std::mutex lock;
        return lock;
    }

    // Client 0 is the sequencer itself ("System": its timer and announcement ports), not a MIDI source.
    bool isSystemPort (const juce::String& identifier)
    {
        return identifier.startsWith ("0-");
    }

    class JuceMidiPort final : public MidiPort, private juce::MidiInputCallback
    {
    public:
        explicit JuceMidiPort (MidiReceiver& r) : receiver (r) {}

        ~JuceMidiPort() override
        {
            // juce::MidiInput's destructor deletes its sequencer port under the lock its MIDI thread holds while
            // delivering, so once this returns no delivery to our receiver is running or will start.
            const std::lock_guard<std::mutex> lock (juceMidiLock());
            input.reset();
        }

        // Called with juceMidiLock held.
        bool open (const juce::String& sourceIdentifier)
        {
            input = juce::MidiInput::openDevice (sourceIdentifier, this);
            id = sourceIdentifier;
            return start();
        }

        // Called with juceMidiLock held.
        bool createVirtual (const juce::String& name)
        {
            input = juce::MidiInput::createNewDevice (name, this);

            if (input != nullptr)
                id = input->getIdentifier();

            return start();
        }

        juce::String identifier() const override { return id; }

    private:
        bool start()
        {
            if (input == nullptr)
                return false;

            input->start();
            return true;
        }

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            receiver.handleMidi (message.getRawData(), message.getRawDataSize());
        }

        MidiReceiver& receiver;
        std::unique_ptr<juce::MidiInput> input;
        juce::String id;
    };

    struct Probe
    {
        bool present = false;
        juce::String reason;
    };

    Probe probeSequencer()
    {
       #if JUCE_ALSA
        // Without the device node alsa-lib would print its own error for every attempt; answer from the node.
        if (::access ("/dev/snd/seq", R_OK | W_OK) != 0)
            return { false, "no ALSA sequencer (/dev/snd/seq: " + juce::String (std::strerror (errno)) + ")" };

        snd_seq_t* seq = nullptr;
        const int result = snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);

        if (result < 0 || seq == nullptr)
            return { false, "the ALSA sequencer does not open (" + juce::String (snd_strerror (result)) + ")" };

        snd_seq_close (seq);
        return { true, {} };
       #else
        return { false, "built without ALSA" };
       #endif
    }
}

AlsaMidiBackend::AlsaMidiBackend() = default;
AlsaMidiBackend::~AlsaMidiBackend() = default;

bool AlsaMidiBackend::sequencerPresent (juce::String* reason)
{
    static const Probe probe = probeSequencer();

    if (reason != nullptr)
        *reason = probe.reason;

    return probe.present;
}

bool AlsaMidiBackend::available()
{
    return sequencerPresent();
}

juce::String AlsaMidiBackend::unavailableReason()
{
    juce::String reason;
    sequencerPresent (&reason);
    return reason;
}

juce::String AlsaMidiBackend::clientName()
{
   #ifdef JUCE_ALSA_MIDI_NAME
    return JUCE_ALSA_MIDI_NAME;
   #else
    // JUCE's own fallback, for a build that forgot to name the client.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationName();

    return "JUCE";
   #endif
}

std::vector<MidiSourceInfo> AlsaMidiBackend::sources()
{
    std::vector<MidiSourceInfo> result;

    if (! available())
        return result;

    juce::Array<juce::MidiDeviceInfo> devices;

    {
        const std::lock_guard<std::mutex> lock (juceMidiLock());
        devices = juce::MidiInput::getAvailableDevices();
    }

    for (const auto& device : devices)
        if (! isSystemPort (device.identifier))
            result.push_back ({ device.name, device.identifier });

    return result;
}

std::unique_ptr<MidiPort> AlsaMidiBackend::openSource (const juce::String& identifier, MidiReceiver& receiver)
{
    if (! available() || identifier.isEmpty())
        return {};

    auto port = std::make_unique<JuceMidiPort> (receiver);
    bool opened = false;

    {
        const std::lock_guard<std::mutex> lock (juceMidiLock());
        opened = port->open (identifier);
    }

    if (! opened)
        return {};

    return port;
}

std::unique_ptr<MidiPort> AlsaMidiBackend::createVirtualDestination (const juce::String& name, MidiReceiver& receiver)
{
    if (! available())
        return {};

    auto port = std::make_unique<JuceMidiPort> (receiver);
    bool created = false;

    {
        const std::lock_guard<std::mutex> lock (juceMidiLock());
        created = port->createVirtual (name);
    }

    if (! created)
        return {};

    return port;
}

std::unique_ptr<MidiBackend> createSystemMidiBackend()
{
    return std::make_unique<AlsaMidiBackend>();
}
}
