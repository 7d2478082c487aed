/*
 * Checks midi_wrapper over a fake MIDI backend. Each test makes a client, then enables reception
 * as the processor does: create the input port with its virtual destination named after the
 * instance number, connect every listed source, and install the receive callback. The tests cover
 * repeated enabling, never connecting the wrapper's own destination to itself, and picking up new
 * sources only while sources are wanted. They also cover splitting packets into status, channel
 * and data calls, failures of the MIDI system, and callback swaps and owner destruction while
 * other threads deliver messages.
 */
#include "presets/midi_wrapper.h"
#include "platform/Lifetime.h"
#include "tests/platform/FakeMidiBackend.h"
#include "tests/platform/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using MIDI_WRAPPER::midi_wrapper;
using sorrelin::test::FakeMidiBackend;
using sorrelin::test::FakeMidiSystem;
using sorrelin::test::LogCapture;
using sorrelin::test::MidiCallRecorder;
using Call = MidiCallRecorder::Call;
using Bytes = std::vector<juce::uint8>;

namespace
{
class MidiWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system->addSource ("Keyboard", "20-0");
        system->addSource ("Pads", "24-0");
    }

    std::unique_ptr<midi_wrapper> makeWrapper()
    {
        auto wrapper = std::make_unique<midi_wrapper> (std::make_unique<FakeMidiBackend> (system));
        // The destination is named mName, then Dest, then the instance number.
        wrapper->mName = "Sorrelin";
        wrapper->create_client();
        return wrapper;
    }

    // What the processor does each time reception is enabled.
    static void enable (midi_wrapper& wrapper, int instanceNumber, MidiCallRecorder& recorder)
    {
        // The port is created only when none exists, so a later enable keeps the first instance
        // number; without a MIDI system the port stays missing and enable stops here.
        if (! wrapper.has_input_port())
            wrapper.create_input_port (instanceNumber);

        if (! wrapper.has_input_port())
            return;

        // Connecting and installing the callback run on every enable; the tests expect a repeat to
        // add no connections.
        wrapper.connect_source_endpoints();
        wrapper.set_receive_callback (&MidiCallRecorder::callback, &recorder);
    }

    static juce::StringArray identifiersOf (const std::vector<sorrelin::MidiSourceInfo>& sources)
    {
        juce::StringArray ids;

        for (const auto& s : sources)
            ids.add (s.identifier);

        return ids;
    }

    std::shared_ptr<FakeMidiSystem> system = std::make_shared<FakeMidiSystem>();
    MidiCallRecorder recorder;
};

// Status 0xC0 on the first channel with program 5; the recorder sees it as { 0xC0, 0, 5, 0 }.
const Bytes programChange5 { 0xC0, 5 };
}

TEST_F (MidiWrapperTest, EnablingTwiceKeepsOneDestinationAndOneConnectionPerSource)
{
    auto wrapper = makeWrapper();
    enable (*wrapper, 3, recorder);
    // Instance 4 is ignored because the port from instance 3 already exists, so only the one
    // destination is made.
    enable (*wrapper, 4, recorder);

    EXPECT_EQ (system->destinationNames(), std::vector<juce::String> { "SorrelinDest3" });
    EXPECT_EQ (system->connectionsTo ("20-0"), 1);
    EXPECT_EQ (system->connectionsTo ("24-0"), 1);
    EXPECT_EQ (wrapper->sources().size(), 2u);

    // send returns the number of deliveries, here one through the single connection.
    EXPECT_EQ (system->send ("20-0", programChange5), 1);
    EXPECT_EQ (recorder.take(), std::vector<Call> ({ { 0xC0, 0, 5, 0 } }));
}

TEST_F (MidiWrapperTest, DestinationIsNamedAfterTheInstanceNumber)
{
    for (const auto& [number, name] : { std::pair { 1, "SorrelinDest1" }, std::pair { 3, "SorrelinDest3" },
                                        std::pair { 12, "SorrelinDest12" } })
    {
        SCOPED_TRACE (name);
        auto wrapper = makeWrapper();
        enable (*wrapper, number, recorder);
        EXPECT_EQ (system->destinationNames(), std::vector<juce::String> { name });
    }
}

TEST_F (MidiWrapperTest, ConnectListsEverySourceButItsOwnDestination)
{
    system->addSource ({}, "28-0");     // no readable name: listed, not connected
    system->addSource ("Ghost", {});    // no identifier: listed, not connected
    LogCapture log;

    auto wrapper = makeWrapper();
    enable (*wrapper, 3, recorder);
    const auto ownId = system->destinationIdentifier ("SorrelinDest3");
    ASSERT_TRUE (ownId.isNotEmpty());

    // The list keeps the backend's order and includes the unnamed source and the empty identifier,
    // but never the wrapper's own destination.
    EXPECT_EQ (identifiersOf (wrapper->sources()), juce::StringArray ({ "20-0", "24-0", "28-0", "" }));
    EXPECT_EQ (system->connectionsTo ("20-0"), 1);
    EXPECT_EQ (system->connectionsTo ("24-0"), 1);
    EXPECT_EQ (system->connectionsTo ("28-0"), 0);
    EXPECT_EQ (system->connectionsTo (ownId), 0);
    // Only Keyboard and Pads have both a name and an identifier, so two connections.
    EXPECT_EQ (wrapper->connected_source_count(), 2);
    EXPECT_EQ (log.count ("midi source : Keyboard"), 1);
    EXPECT_EQ (log.count ("midi source : Ghost"), 1);

    // Our own port reaches us once, not a second time through a loop-back connection.
    EXPECT_EQ (system->send (ownId, programChange5), 1);
    // One call, not two: the destination feeds the input port directly and is not also connected
    // as a source.
    EXPECT_EQ (recorder.take().size(), 1u);
}

TEST_F (MidiWrapperTest, AnotherInstancesDestinationIsAnOrdinarySource)
{
    MidiCallRecorder otherRecorder;
    auto other = makeWrapper();
    // The other instance is enabled first, so its destination already exists when this wrapper
    // lists sources.
    enable (*other, 1, otherRecorder);

    auto wrapper = makeWrapper();
    enable (*wrapper, 2, recorder);

    const auto otherId = system->destinationIdentifier ("SorrelinDest1");
    EXPECT_TRUE (identifiersOf (wrapper->sources()).contains (otherId));
    EXPECT_EQ (system->connectionsTo (otherId), 1);
    EXPECT_FALSE (identifiersOf (wrapper->sources()).contains (system->destinationIdentifier ("SorrelinDest2")));
}

TEST_F (MidiWrapperTest, DisconnectKeepsTheInputAndTheDestination)
{
    auto wrapper = makeWrapper();
    enable (*wrapper, 3, recorder);
    const auto ownId = system->destinationIdentifier ("SorrelinDest3");

    // Clears the source list and every connection but keeps the port and destination, so direct
    // sends to the destination still arrive.
    wrapper->disconnect_source_endpoints();

    EXPECT_TRUE (wrapper->sources().empty());
    EXPECT_EQ (system->openConnectionCount(), 0);
    EXPECT_TRUE (wrapper->has_input_port());
    EXPECT_TRUE (wrapper->has_virtual_destination());
    EXPECT_EQ (system->send ("20-0", programChange5), 0);
    EXPECT_EQ (system->send (ownId, programChange5), 1);
    EXPECT_EQ (recorder.take(), std::vector<Call> ({ { 0xC0, 0, 5, 0 } }));

    wrapper->disconnect_source_endpoints(); // a second time does nothing
    EXPECT_TRUE (wrapper->has_virtual_destination());

    // Enabling again reuses the existing port, so no second destination, and connects the sources
    // afresh.
    enable (*wrapper, 3, recorder);
    EXPECT_EQ (system->connectionsTo ("20-0"), 1);
    EXPECT_EQ (system->destinationNames().size(), 1u);
}

TEST_F (MidiWrapperTest, NewSourceReconnectsOnlyWhileSourcesAreWanted)
{
    auto wrapper = makeWrapper();
    enable (*wrapper, 3, recorder);
    // The count of source opens shows reconnects: an unchanged count means check_for_new_sources
    // opened nothing.
    const int opensAfterEnable = system->sourceOpenCount();

    wrapper->check_for_new_sources(); // nothing new: nothing reopened
    EXPECT_EQ (system->sourceOpenCount(), opensAfterEnable);

    system->addSource ("Drums", "32-0");
    wrapper->check_for_new_sources();
    EXPECT_EQ (system->connectionsTo ("32-0"), 1);
    // Keyboard still has exactly one connection after the reconnect, so earlier connections are
    // replaced rather than doubled.
    EXPECT_EQ (system->connectionsTo ("20-0"), 1);
    EXPECT_EQ (wrapper->sources().size(), 3u);

    // A source that goes away is no reason to reconnect.
    const int opensBeforeRemoval = system->sourceOpenCount();
    system->removeSource ("24-0");
    wrapper->check_for_new_sources();
    EXPECT_EQ (system->sourceOpenCount(), opensBeforeRemoval);

    // Program changes now come from the host: a device plugged in meanwhile stays off, so nothing arrives twice.
    wrapper->disconnect_source_endpoints();
    system->addSource ("Pedal", "36-0");
    wrapper->check_for_new_sources();
    EXPECT_EQ (system->openConnectionCount(), 0);
    EXPECT_TRUE (wrapper->sources().empty());

    // Enabling again picks up the source that arrived while disconnected.
    enable (*wrapper, 3, recorder);
    EXPECT_EQ (system->connectionsTo ("36-0"), 1);
}

TEST_F (MidiWrapperTest, TheTimerFindsANewSource)
{
    auto wrapper = makeWrapper();
    // With a 10 ms device poll, pumping the message loop finds Drums without any direct call to
    // check_for_new_sources.
    wrapper->set_device_poll_interval_ms (10);
    enable (*wrapper, 3, recorder);

    system->addSource ("Drums", "32-0");
    EXPECT_TRUE (sorrelin::test::pumpMessagesUntil ([&] { return system->connectionsTo ("32-0") == 1; }));
}

TEST_F (MidiWrapperTest, PacketsAreSplitIntoMessages)
{
    struct Case
    {
        const char* name;
        Bytes packet;
        std::vector<Call> expected;
    };

    // Each status byte's high nibble becomes the status and its low nibble the channel. Data bytes
    // after a complete message without a new status are dropped, and missing data bytes read as 0.
    // 0xF8 is reported as 0xF0 with channel 8 and takes the next two bytes as data, even the 0xC0.
    // Channel pressure takes one data byte, so 0x41 is dropped.
    const Case cases[] = {
        { "program change", { 0xC5, 0x07 }, { { 0xC0, 5, 7, 0 } } },
        { "note on then off", { 0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00 }, { { 0x90, 0, 60, 100 }, { 0x80, 0, 60, 0 } } },
        { "running status is dropped", { 0x90, 0x3C, 0x64, 0x3E, 0x64 }, { { 0x90, 0, 60, 100 } } },
        { "lone status byte", { 0xC3 }, { { 0xC0, 3, 0, 0 } } },
        { "note on cut short", { 0x92, 0x3C }, { { 0x90, 2, 60, 0 } } },
        { "clock takes the next bytes as data", { 0xF8, 0xC0, 0x05 }, { { 0xF0, 8, 0xC0, 5 } } },
        { "channel pressure has one data byte", { 0xD1, 0x40, 0x41 }, { { 0xD0, 1, 0x40, 0 } } },
        { "controller", { 0xBF, 0x07, 0x7F }, { { 0xB0, 15, 7, 127 } } },
        { "data without status", { 0x3C, 0x64 }, {} },
        { "empty", {}, {} },
    };

    auto wrapper = makeWrapper();
    enable (*wrapper, 3, recorder);
    const auto ownId = system->destinationIdentifier ("SorrelinDest3");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each packet goes both through a connected source and straight to the wrapper's own
        // destination; both paths must split it the same way.
        for (const auto& port : { juce::String ("20-0"), ownId })
        {
            SCOPED_TRACE (port);
            system->send (port, c.packet);
            EXPECT_EQ (recorder.take(), c.expected);
        }
    }
}

TEST_F (MidiWrapperTest, MessagesBeforeTheCallbackIsInstalledAreDropped)
{
    auto wrapper = makeWrapper();
    // Port and connections exist but no callback is installed, so this program change reaches the
    // port (send returns 1) and is dropped.
    wrapper->create_input_port (3);
    wrapper->connect_source_endpoints();

    EXPECT_EQ (system->send ("20-0", programChange5), 1);
    wrapper->set_receive_callback (&MidiCallRecorder::callback, &recorder);
    system->send ("20-0", { 0xC0, 6 });

    EXPECT_EQ (recorder.take(), std::vector<Call> ({ { 0xC0, 0, 6, 0 } }));
}

TEST_F (MidiWrapperTest, CallbackAndContextAreSwappedTogether)
{
    // Two owners, each callback checks that it is handed its own context: a swap in the middle of a delivery
    // would pair one owner's function with the other's context.
    struct Owner
    {
        std::atomic<int> calls { 0 }, wrongContext { 0 };
    } a, b;

    auto callbackFor = [] (Owner& owner)
    {
        return [&owner] (void* context, int, int, int, int)
        {
            owner.calls++;

            if (context != &owner)
                owner.wrongContext++;
        };
    };

    auto wrapper = makeWrapper();
    enable (*wrapper, 3, recorder);
    wrapper->set_receive_callback (callbackFor (a), &a);

    std::atomic<bool> stop { false };
    std::thread sender ([&]
    {
        while (! stop)
            system->send ("20-0", { 0xC0, 1, 0xC0, 2, 0xC0, 3 });
    });

    const auto end = juce::Time::getMillisecondCounter() + 2000;

    // Runs until each owner has at least 1000 calls or 2 seconds pass, flipping the callback on
    // every turn while the sender delivers.
    for (int i = 0; (a.calls < 1000 || b.calls < 1000) && juce::Time::getMillisecondCounter() < end; ++i)
    {
        if (i % 2 == 0)
            wrapper->set_receive_callback (callbackFor (b), &b);
        else
            wrapper->set_receive_callback (callbackFor (a), &a);
    }

    stop = true;
    sender.join();

    // A delivery that paired one owner's function with the other's context would show as a
    // wrongContext count.
    EXPECT_EQ (a.wrongContext.load(), 0);
    EXPECT_EQ (b.wrongContext.load(), 0);
    EXPECT_GT (a.calls, 0);
    EXPECT_GT (b.calls, 0);
}

TEST_F (MidiWrapperTest, DestroyingTheOwnerWhileMessagesArriveIsSafe)
{
    // Shaped like the processor: it posts every message to the message thread through its lifetime, and its MIDI
    // input is declared last so that it goes first.
    struct Owner
    {
        int handled = 0; // message thread only
        sorrelin::Lifetime lifetime;
        std::unique_ptr<midi_wrapper> wrapper;
    };

    std::atomic<bool> ownerGone { false };
    std::atomic<int> callsAfterDeath { 0 }, tasksAfterDeath { 0 };

    auto* owner = new Owner();
    owner->wrapper = makeWrapper();
    owner->wrapper->create_input_port (3);
    owner->wrapper->connect_source_endpoints();
    // Runs on the delivery thread and only posts to the owner's lifetime; handled is touched only
    // by the posted task on the message thread.
    owner->wrapper->set_receive_callback ([&] (void* context, int, int, int, int)
    {
        // ownerGone is set once delete returns, so any call counted here would be a delivery after
        // the port closed.
        if (ownerGone)
        {
            callsAfterDeath++;
            return;
        }

        auto* self = static_cast<Owner*> (context);
        self->lifetime.post ([&, self]
        {
            if (ownerGone)
                tasksAfterDeath++;
            else
                self->handled++;
        });
    }, owner);
    const auto ownId = system->destinationIdentifier ("SorrelinDest3");

    std::atomic<bool> stop { false };
    std::atomic<int> delivered { 0 };
    std::vector<std::thread> senders;

    for (const auto& id : { juce::String ("20-0"), ownId })
        senders.emplace_back ([&, id]
        {
            // A dense stream, but one a real device could send: flooding without pause would grow the message
            // queue faster than the message thread drains it, and the test would measure the queue, not the close.
            while (! stop)
            {
                delivered += system->send (id, programChange5);
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

    // Waits for 200 deliveries so that many tasks are queued when the owner goes.
    while (delivered < 200)
        std::this_thread::yield();

    // Tasks of the first messages run while the owner lives; many more are still queued when it goes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Deleting the owner destroys the wrapper first, closing the port, its connections and the
    // destination, and then ends the lifetime that the queued tasks check.
    delete owner;
    ownerGone = true;

    std::this_thread::sleep_for (std::chrono::milliseconds (5)); // a send that began before the close ends
    // This count is taken after the 5 ms pause; the next 20 ms must add no deliveries.
    const int deliveredAfterClose = delivered;
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    stop = true;

    for (auto& t : senders)
        t.join();

    EXPECT_EQ (delivered.load(), deliveredAfterClose); // nothing reaches a closed port
    EXPECT_EQ (callsAfterDeath.load(), 0);
    EXPECT_EQ (system->openConnectionCount(), 0);
    EXPECT_TRUE (system->destinationNames().empty());

    // The queued tasks find the lifetime ended and do nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (tasksAfterDeath.load(), 0);
}

TEST_F (MidiWrapperTest, WithoutAMidiSystemItLogsOnceAndOpensNothing)
{
    // With the system off, create_client fails; it runs twice (in makeWrapper and here) and enable
    // runs twice, yet the off message must be logged only once.
    system->setAvailable (false);
    LogCapture log;

    auto wrapper = makeWrapper();
    wrapper->create_client();
    enable (*wrapper, 3, recorder);
    enable (*wrapper, 3, recorder);
    wrapper->check_for_new_sources();

    EXPECT_FALSE (wrapper->has_client());
    EXPECT_FALSE (wrapper->has_input_port());
    EXPECT_TRUE (system->destinationNames().empty());
    EXPECT_EQ (system->openConnectionCount(), 0);
    // The line ends with the reason given by the fake backend.
    EXPECT_EQ (log.count ("Sorrelin MIDI input is off: the fake MIDI system is switched off"), 1) << log.all();
}

TEST_F (MidiWrapperTest, ADestinationThatCannotBeCreatedIsLoggedAndTheSourcesStillWork)
{
    // Only the virtual destination fails; the input port and the source connections are expected
    // to work.
    system->setVirtualDestinationsFail (true);
    LogCapture log;

    auto wrapper = makeWrapper();
    enable (*wrapper, 3, recorder);

    EXPECT_EQ (log.count ("Could not create SorrelinDest3"), 1) << log.all();
    EXPECT_TRUE (wrapper->has_input_port());
    EXPECT_FALSE (wrapper->has_virtual_destination());
    EXPECT_EQ (system->connectionsTo ("20-0"), 1);
    // Pads still delivers to the callback without the destination.
    system->send ("24-0", programChange5);
    EXPECT_EQ (recorder.take().size(), 1u);
}
