#include <juce_audio_devices/juce_audio_devices.h>
#include <gtest/gtest.h>

// The Standalone's device menu lists the types its AudioDeviceManager creates from this build's JUCE
// configuration: JACK (loaded at run time) beside ALSA, so it can join a JACK or PipeWire-JACK graph.
TEST (StandaloneDeviceTypes, OfferJackBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        names.add (type->getTypeName());
        // Without a running server the scan finds nothing; it must come back, not start a server or hang.
        type->scanForDevices();
    }

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ");
}
