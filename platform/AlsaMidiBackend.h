#pragma once

#include "platform/MidiBackend.h"

namespace sorrelin
{
/** MIDI input over ALSA's sequencer through juce::MidiInput.

    JUCE keeps one sequencer client per process (named by JUCE_ALSA_MIDI_NAME) and gives every connection a
    port of its own; its MIDI thread delivers to the receivers. On a machine without a sequencer (no
    /dev/snd/seq, e.g. a container or CI) available() is false and JUCE's MIDI code is never entered: there it
    would leave a dead client behind and print ALSA errors on every scan. */
class AlsaMidiBackend final : public MidiBackend
{
public:
    AlsaMidiBackend();
    ~AlsaMidiBackend() override;

    bool available() override;
    juce::String unavailableReason() override;
    std::vector<MidiSourceInfo> sources() override;
    std::unique_ptr<MidiPort> openSource (const juce::String& identifier, MidiReceiver& receiver) override;
    std::unique_ptr<MidiPort> createVirtualDestination (const juce::String& name, MidiReceiver& receiver) override;

    /** The name of the process's sequencer client, as JUCE gives it. */
    static juce::String clientName();

    /** True when the ALSA sequencer opens on this machine; result and reason are found once per process. */
    static bool sequencerPresent (juce::String* reason = nullptr);

private:
    JUCE_DECLARE_NON_COPYABLE (AlsaMidiBackend)
};
}
