/*
 * Tests the ALSA sequencer backend and the MIDI wrapper built on it, choosing by whether the
 * machine has a sequencer. Without one, nothing opens and the wrapper logs once and carries on.
 * With one, a program change sent by an ordinary JUCE MIDI output to the wrapper's virtual
 * destination reaches the receive callback. Tests that don't match the machine skip rather than
 * fail.
 */
#include "platform/AlsaMidiBackend.h"
#include "presets/midi_wrapper.h"
#include "tests/platform/MidiTestSupport.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

using sorrelin::AlsaMidiBackend;
using sorrelin::test::LogCapture;
using sorrelin::test::MidiCallRecorder;

namespace
{
// Discards every byte, since these tests only check that ports fail to open.
struct NullReceiver : sorrelin::MidiReceiver
{
    void handleMidi (const juce::uint8*, int) override {}
};
}

TEST (AlsaMidiBackend, ClientIsNamedAfterTheProduct)
{
    // Other programs see this name in their MIDI connection lists.
    EXPECT_EQ (AlsaMidiBackend::clientName(), "Sorrelinclient");
}

TEST (AlsaMidiBackend, WithoutASequencerNothingOpens)
{
    juce::String reason;

    if (AlsaMidiBackend::sequencerPresent (&reason))
        GTEST_SKIP() << "this machine has an ALSA sequencer";

    AlsaMidiBackend backend;
    NullReceiver receiver;

    EXPECT_FALSE (backend.available());
    EXPECT_TRUE (backend.unavailableReason().contains ("sequencer")) << backend.unavailableReason();
    EXPECT_TRUE (backend.sources().empty());
    // Even a well-formed source identifier yields no port without a sequencer, and no virtual
    // destination is created.
    EXPECT_EQ (backend.openSource ("20-0", receiver), nullptr);
    EXPECT_EQ (backend.createVirtualDestination ("SorrelinDest1", receiver), nullptr);
}

TEST (AlsaMidiBackend, WrapperWithoutASequencerLogsAndCarriesOn)
{
    if (AlsaMidiBackend::sequencerPresent())
        GTEST_SKIP() << "this machine has an ALSA sequencer";

    LogCapture log;
    MidiCallRecorder recorder;

    {
        MIDI_WRAPPER::midi_wrapper wrapper;
        wrapper.mName = "Sorrelin";
        wrapper.create_client();
        wrapper.create_input_port (1);
        wrapper.connect_source_endpoints();
        wrapper.set_receive_callback (&MidiCallRecorder::callback, &recorder);
        wrapper.check_for_new_sources();
        wrapper.disconnect_source_endpoints();

        // Every wrapper call above ran without a client; the log count of 1 shows the missing
        // sequencer is reported once, not per call.
        EXPECT_FALSE (wrapper.has_client());
        EXPECT_FALSE (wrapper.has_input_port());
    }

    EXPECT_EQ (log.count ("Sorrelin MIDI input is off: no ALSA sequencer"), 1) << log.all();
}

TEST (AlsaMidiBackend, ProgramChangeSentToTheDestinationArrives)
{
    if (! AlsaMidiBackend::sequencerPresent())
        GTEST_SKIP() << "no ALSA sequencer on this machine";

    MidiCallRecorder recorder;
    MIDI_WRAPPER::midi_wrapper wrapper;
    wrapper.mName = "Sorrelin";
    wrapper.create_client();
    wrapper.create_input_port (97);
    ASSERT_TRUE (wrapper.has_virtual_destination());
    wrapper.connect_source_endpoints();
    wrapper.set_receive_callback (&MidiCallRecorder::callback, &recorder);

    // Another program's view: our destination is among the outputs it can open.
    juce::String destinationId;

    // The name searched for carries the port number 97 passed to create_input_port.
    for (const auto& device : juce::MidiOutput::getAvailableDevices())
        if (device.name == "SorrelinDest97")
            destinationId = device.identifier;

    ASSERT_TRUE (destinationId.isNotEmpty());
    auto output = juce::MidiOutput::openDevice (destinationId);
    ASSERT_NE (output, nullptr);
    output->sendMessageNow (juce::MidiMessage::programChange (4, 9)); // MIDI channel 4 = channel 3

    std::vector<MidiCallRecorder::Call> calls;
    const auto end = juce::Time::getMillisecondCounter() + 2000;

    // Delivery through the sequencer is asynchronous, so the recorder is polled every 5 ms for up
    // to 2 s before the calls are judged.
    while (calls.empty() && juce::Time::getMillisecondCounter() < end)
    {
        juce::Thread::sleep (5);
        calls = recorder.take();
    }

    EXPECT_EQ (calls, std::vector<MidiCallRecorder::Call> ({ { 0xC0, 3, 9, 0 } }));
}
