/*
 * Tests how program changes reach the processor and which user preset they load. Before each test
 * the fixture installs a factory that gives the processor a fake MIDI system as its backend, and
 * it empties the local preset folder. Each test then writes user presets that differ only in Out
 * Gain and feeds program changes in one of two ways: in host blocks, or through sources of the
 * fake system. `loadedAfterwards` then runs the message loop so that queued loads can happen, and
 * reads the current preset name. Other tests cover races with a session restore, with closing
 * sources and with destruction, and the standalone's stored settings.
 */
#include "tests/platform/FakeMidiBackend.h"
#include "tests/platform/MidiTestSupport.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Watchdog.h"
#include "platform/UserDefaults.h"

#include <functional>
#include <random>
#include <vector>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorrelin;
using namespace sorrelin::test;

namespace
{
    /** A processor whose MIDI input is a fake system, with user presets whose Out Gain tells them apart. */
    class MidiReception : public testing::Test
    {
    protected:
        // The factory is set before the processor is made, so any backend the processor creates
        // wraps this test's fake system. The lambda holds its own copy of the shared pointer, so
        // the system lives as long as any backend made from it. The preset folder is emptied
        // first, so the user preset list holds only what this test writes.
        void SetUp() override
        {
            system = std::make_shared<FakeMidiSystem>();
            SorrelinAudioProcessor::midiBackendFactory() = [s = system] { return std::make_unique<FakeMidiBackend> (s); };
            PresetHandler::getLocalPresetDir().deleteRecursively();
            processor = std::make_unique<SorrelinAudioProcessor>();
            harness::prepare (*processor);
        }

        // The processor goes first, while the factory that made its backend is still set; only
        // then are the factory and the test's presets cleared.
        void TearDown() override
        {
            processor.reset();
            SorrelinAudioProcessor::midiBackendFactory() = nullptr;
            PresetHandler::getLocalPresetDir().deleteRecursively();
        }

        // Presets get Out Gain 1, 2, 3 … in the order named; for "A", "B", "C", A holds 1 and C
        // holds 3. Afterwards Out Gain goes back to 0 and the current name is emptied, so a later
        // non-empty name or a gain of 1 or more can only come from a load.
        void makePresets (std::initializer_list<const char*> names)
        {
            float gain = 1.0f;
            for (auto* name : names)
            {
                processor->setParameterValue (ParamIndex::outGain, gain++, 0);
                ASSERT_TRUE (processor->writeUserPreset (name, nullptr, nullptr)) << name;
            }
            processor->setParameterValue (ParamIndex::outGain, 0.0f, 0);
            processor->changeCurrentPreset ([] (auto& current) { current.name = {}; });
        }

        // `channel` counts from 0 while `programChange` counts from 1, so channel 3 here is MIDI
        // channel 4. Events sit at samples 50, 100, … of a 512-sample block. A bypassed call goes
        // through `processBlockBypassed` instead.
        void hostProgramChanges (std::initializer_list<int> programs, int channel = 0, bool bypassed = false)
        {
            juce::MidiBuffer midi;
            int position = 0;
            for (int program : programs)
                midi.addEvent (juce::MidiMessage::programChange (channel + 1, program), position += 50);

            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            if (bypassed)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
        }

        /** The preset that is current once the queued program changes have run (empty: none loaded). */
        juce::String loadedAfterwards()
        {
            // The condition is never true, so this pumps until its limit runs out, which leaves
            // queued program changes time to load before the name is read.
            pumpMessagesUntil ([] { return false; }, 150);
            return processor->currentPresetName();
        }

        std::shared_ptr<FakeMidiSystem> system;
        std::unique_ptr<SorrelinAudioProcessor> processor;
    };
}

// Index mode: program n picks the n-th user preset in the order they were written. With five
// presets, programs 5 and 127 name none, so nothing loads.
TEST_F (MidiReception, IndexModePicksTheUserPresetAtThatPosition)
{
    makePresets ({ "A", "B", "C", "D", "E" });
    processor->mMidiReceiveFromDAW = 1;
    processor->mMidiProgChangeMode = 1;

    struct Case { int program; const char* expected; };
    for (const auto& c : { Case { 0, "A" }, Case { 4, "E" }, Case { 5, "" }, Case { 127, "" } })
    {
        SCOPED_TRACE (c.program);
        // The name is emptied each round, so a preset loaded by the previous case does not count
        // as this case's load.
        processor->changeCurrentPreset ([] (auto& current) { current.name = {}; });
        hostProgramChanges ({ c.program });
        EXPECT_EQ (loadedAfterwards(), juce::String (c.expected));
    }
}

// Tag mode: 12 loads Crunch.midi12, not Clean.midi1, so the whole number after the tag must match,
// not just its start. The tag is read case-insensitively and only the last one counts:
// a.midi3.MIDI5 answers 5 and not 3. "Keys.midi 7" answers 7, and the cases expect Bass.midiX,
// with no digits, to answer 0. If Big's and Huge's tags wrapped modulo 2^32 instead of saturating,
// they would read as 5 and 0 and compete with those two presets.
TEST_F (MidiReception, TagModeMatchesTheNumberAfterTheLastMidiTag)
{
    // Big's tag overflows an int: read saturating, it is no small number.
    makePresets ({ "Clean.midi1", "Crunch.midi12", "Lead.midi2", "Pad.MIDI4", "a.midi3.MIDI5", "Keys.midi 7",
                   "Bass.midiX", "Plain.midi", "Big.midi4294967301", "Huge.midi-4294967296" });
    processor->mMidiReceiveFromDAW = 1;
    processor->mMidiProgChangeMode = 2;

    struct Case { int program; const char* expected; };
    const Case cases[] = { { 12, "Crunch.midi12" }, { 2, "Lead.midi2" }, { 3, "" }, { 4, "" }, { 5, "a.midi3.MIDI5" },
                           { 7, "Keys.midi 7" }, { 0, "Bass.midiX" }, { 1, "Clean.midi1" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program);
        processor->changeCurrentPreset ([] (auto& current) { current.name = {}; });
        hostProgramChanges ({ c.program });
        EXPECT_EQ (loadedAfterwards(), juce::String (c.expected));
    }
}

// A chosen channel of -1 accepts any channel, 0 to 15 picks one, and 16 matches no channel. In
// mode 0 nothing loads whatever the channel. Program 1 is the second preset, B.
TEST_F (MidiReception, OnlyProgramChangesOnTheChosenChannelInAChosenModeCount)
{
    makePresets ({ "A", "B" });
    processor->mMidiReceiveFromDAW = 1;

    struct Case { const char* name; int mode, chosenChannel, channel; bool loads; };
    const Case cases[] = {
        { "mode 0", 0, -1, 0, false },
        { "chosen channel", 1, 3, 3, true },
        { "another channel", 1, 3, 4, false },
        { "all channels", 1, -1, 15, true },
        { "channel out of range", 1, 16, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->mMidiProgChangeMode = c.mode;
        processor->mMidiProgChangeChannel = c.chosenChannel;
        processor->changeCurrentPreset ([] (auto& current) { current.name = {}; });
        hostProgramChanges ({ 1 }, c.channel);
        EXPECT_EQ (loadedAfterwards(), c.loads ? juce::String ("B") : juce::String());
    }
}

// Each case must end on the last program named, with at most one preset load reported to
// listeners. It must also write exactly one "received Program Change" log line, however many
// changes came in.
TEST_F (MidiReception, OfTheHostProgramChangesBetweenTwoTicksOnlyTheLastIsLoaded)
{
    // Every load is heard and holds the message thread: a burst must not load each preset it names.
    makePresets ({ "A", "B", "C" });
    processor->mMidiReceiveFromDAW = 1;
    processor->mMidiProgChangeMode = 1;

    struct LoadCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { loads += d.programChanged ? 1 : 0; }
        int loads = 0;
    };

    // Builds size - 1 program changes to preset 0 followed by `last`, so only the final entry
    // decides; burst (300, 1) is 299 zeros and then a 1.
    const auto burst = [] (int size, int last)
    {
        std::vector<int> programs ((size_t) size - 1, 0);
        programs.push_back (last);
        return programs;
    };

    struct Case { const char* name; std::vector<std::vector<int>> blocks; const char* expected; int maxLoads; };
    const Case cases[] = {
        { "three in one block", { { 2, 0, 1 } }, "B", 1 },
        { "300 in one block", { burst (300, 1) }, "B", 1 },
        { "300 over three blocks", { burst (100, 2), burst (100, 0), burst (100, 1) }, "B", 1 },
        { "the last names no preset", { { 1, 2, 9 } }, "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->changeCurrentPreset ([] (auto& current) { current.name = {}; });
        LoadCounter counter;
        processor->addListener (&counter);
        LogCapture log;

        // All blocks run before the next tick: the message thread is this one.
        for (const auto& programs : c.blocks)
        {
            juce::MidiBuffer midi;
            int position = 0;
            for (int program : programs)
                midi.addEvent (juce::MidiMessage::programChange (1, program), position++ % 512);

            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            processor->processBlock (buffer, midi);
        }

        EXPECT_EQ (loadedAfterwards(), juce::String (c.expected));
        processor->removeListener (&counter);
        EXPECT_LE (counter.loads, c.maxLoads);
        EXPECT_EQ (log.count ("Sorrelin received Program Change"), 1);

        if (juce::String (c.expected).isNotEmpty())
        {
            // Checks the preset's content as well as its name: a preset written at index i carries
            // Out Gain i + 1, so B must restore 2.
            EXPECT_FLOAT_EQ (processor->getParameterValue (ParamIndex::outGain),
                             (float) processor->getUserPresetIndx (c.expected, false) + 1.0f);
        }
    }
}

// Neither a bypassed block nor an ordinary block with host MIDI switched off may load A, even
// though program 0 names it.
TEST_F (MidiReception, TheHostsMidiIsIgnoredWhileBypassedOrNotChosen)
{
    makePresets ({ "A" });
    processor->mMidiProgChangeMode = 1;

    processor->mMidiReceiveFromDAW = 1;
    hostProgramChanges ({ 0 }, 0, true);
    EXPECT_EQ (loadedAfterwards(), "");

    processor->mMidiReceiveFromDAW = 0;
    hostProgramChanges ({ 0 });
    EXPECT_EQ (loadedAfterwards(), "");
}

// A second enable must not open another port. The one destination is named after the instance
// count, each outside source gets exactly one connection, and the processor's own port gets none.
// Disconnecting closes every connection but leaves the virtual port in place.
TEST_F (MidiReception, EnablingTwiceOpensOneVirtualPortAndConnectsEverySourceButOurs)
{
    system->addSource ("Keyboard", "kbd");
    system->addSource ("Pads", "pads");

    processor->enableMidiReceive();
    processor->enableMidiReceive();

    const auto name = "SorrelinDest" + juce::String (SorrelinAudioProcessor::getNewInstancesCount());
    EXPECT_EQ (system->destinationNames(), std::vector<juce::String> { name });
    EXPECT_EQ (system->connectionsTo ("kbd"), 1);
    EXPECT_EQ (system->connectionsTo ("pads"), 1);
    EXPECT_EQ (system->connectionsTo (system->destinationIdentifier (name)), 0);

    processor->disconnectMidiSources();
    EXPECT_EQ (system->openConnectionCount(), 0);
    EXPECT_EQ (system->destinationNames().size(), 1u) << "the virtual port stays";
}

// When the host's MIDI is chosen, enabling reception creates no MIDI wrapper and no destination on
// the system.
TEST_F (MidiReception, WithTheHostsMidiChosenNothingIsOpened)
{
    processor->mMidiReceiveFromDAW = 1;
    processor->enableMidiReceive();
    EXPECT_EQ (processor->getMidiWrapper(), nullptr);
    EXPECT_TRUE (system->destinationNames().empty());
}

// 0xC0 is a program change on MIDI channel 1, and program 1 is B. A change sent straight to the
// processor's own virtual port loads as well, here A. A note-on (0x90) then leaves the preset as
// it was.
TEST_F (MidiReception, AProgramChangeFromAComputerSourceLoadsThePreset)
{
    makePresets ({ "A", "B" });
    system->addSource ("Keyboard", "kbd");
    processor->mMidiProgChangeMode = 1;
    processor->enableMidiReceive();

    EXPECT_EQ (system->send ("kbd", { 0xC0, 1 }), 1);
    EXPECT_EQ (loadedAfterwards(), "B");

    const auto port = system->destinationIdentifier ("SorrelinDest" + juce::String (SorrelinAudioProcessor::getNewInstancesCount()));
    EXPECT_EQ (system->send (port, { 0xC0, 0 }), 1);
    EXPECT_EQ (loadedAfterwards(), "A");

    system->send ("kbd", { 0x90, 60, 100 }); // a note does nothing
    EXPECT_EQ (loadedAfterwards(), "A");
}

TEST_F (MidiReception, AProgramChangeThatCameBeforeAHostRestoreIsDroppedAndOneAfterItLoads)
{
    // A session load while a program change is still on its way to the message thread: the session must be what
    // remains, whichever way the program change came.
    makePresets ({ "A", "B" });
    system->addSource ("Keyboard", "kbd");

    // `fromDaw` picks which path the program change takes; `send` delivers program 1 through that
    // path.
    struct Case { const char* name; int fromDaw; std::function<void (int)> send; };
    const Case cases[] = {
        { "the host's MIDI", 1, [&] (int program) { hostProgramChanges ({ program }); } },
        { "a computer source", 0, [&] (int program) { EXPECT_EQ (system->send ("kbd", { 0xC0, (juce::uint8) program }), 1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->mMidiReceiveFromDAW = c.fromDaw;
        processor->mMidiProgChangeMode = 1;
        processor->mMidiProgChangeChannel = -1;
        processor->enableMidiReceive();

        // The session holds Out Gain 7 under the name "Session"; the name is then cleared so that
        // only a restore can bring it back.
        juce::MemoryBlock session;
        processor->setParameterValue (ParamIndex::outGain, 7.0f, 0);
        processor->changeCurrentPreset ([] (auto& current) { current.name = "Session"; });
        processor->getStateInformation (session);
        processor->changeCurrentPreset ([] (auto& current) { current.name = {}; });

        // The change is sent before the restore, which runs on another thread while the change may
        // still be queued. The restored session must win, both its name and its Out Gain. The next
        // change, sent after the restore, must load B as usual.
        c.send (1);
        std::thread ([&] { processor->setStateInformation (session.getData(), (int) session.getSize()); }).join();
        EXPECT_EQ (loadedAfterwards(), "Session");
        EXPECT_FLOAT_EQ (processor->getParameterValue (ParamIndex::outGain), 7.0f);

        c.send (1);
        EXPECT_EQ (loadedAfterwards(), "B");
    }
}

TEST_F (MidiReception, ProgramChangesFromTheComputerWhilePresetsReconnectTheInputNeverDeadlock)
{
    // Presets saved with program changes on carry mode 1, so loading one reconnects the MIDI input, and
    // reconnecting waits for a message that is being delivered.
    processor->mMidiProgChangeMode = 1;
    makePresets ({ "A", "B" });
    system->addSource ("Keyboard", "kbd");
    processor->enableMidiReceive();

    Watchdog watchdog ("program changes from a MIDI thread", std::chrono::seconds (20));
    std::atomic<bool> sent { false };
    constexpr int changes = 300;

    // A fixed seed makes the gaps repeatable. Each of the 300 changes alternates between presets A
    // and B and is followed by a pause under 2 ms, so some changes arrive while a load is
    // reconnecting the input.
    std::thread midiThread ([&]
    {
        std::mt19937 random (7);
        for (int i = 0; i < changes; ++i)
        {
            system->send ("kbd", { 0xC0, (juce::uint8) (i % 2) });
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 2000));
        }
        sent = true;
    });

    // Loads happen only while this thread pumps messages, so it keeps pumping until the MIDI
    // thread has sent everything, with a 15-second limit under the watchdog's 20.
    pumpMessagesUntil ([&] { return sent.load(); }, 15000);
    midiThread.join();

    // A change that arrives while a load has the sources closed for its reconnect is gone with them, so which
    // of the burst's changes came last is open. Sent from here, where loads run, none is lost, and each is
    // queued behind the burst's.
    system->send ("kbd", { 0xC0, 1 });
    EXPECT_EQ (loadedAfterwards(), "B") << "the last change picks B";

    system->send ("kbd", { 0xC0, 0 });
    EXPECT_EQ (loadedAfterwards(), "A") << "the input still works";
}

TEST_F (MidiReception, ADeliveryMayReachTheProcessorWhileItsSourcesAreClosed)
{
    // Closing a source waits for the delivery on it. A delivery that touches the processor's MIDI input (here
    // through getMidiWrapper) must not be stuck behind the processor's own lock while that lock waits for it.
    system->addSource ("Keyboard", "kbd");
    processor->mMidiProgChangeMode = 1;

    // Each case closes the sources in its own way; `connectionsAfter` is how many connections to
    // the keyboard must remain: none after a disconnect, one after a reconnect.
    struct Case { const char* name; std::function<void (SorrelinAudioProcessor&)> close; int connectionsAfter; };
    const Case cases[] = {
        { "disconnect", [] (SorrelinAudioProcessor& p) { p.disconnectMidiSources(); }, 0 },
        { "reconnect", [] (SorrelinAudioProcessor& p) { p.enableMidiReceive(); }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Watchdog watchdog (std::string ("a delivery during ") + c.name, std::chrono::seconds (20));

        processor->enableMidiReceive();
        auto* wrapper = processor->getMidiWrapper();
        ASSERT_NE (wrapper, nullptr);

        std::atomic<bool> inDelivery { false }, closing { false };
        bool reachedTheProcessor = false;

        // The callback stalls the delivery: it signals that it has started, waits until the close
        // has begun, then calls into the processor while the close is waiting for this delivery to
        // finish.
        wrapper->set_receive_callback ([&] (void*, int, int, int, int)
        {
            inDelivery = true;
            waitUntil ([&] { return closing.load(); }, 10000);
            std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the close is waiting for us by now
            reachedTheProcessor = processor->getMidiWrapper() == wrapper;
        }, nullptr);

        // The send runs on its own thread, because the callback blocks until this thread starts
        // closing.
        std::thread midiThread ([&] { system->send ("kbd", { 0xC0, 0 }); });
        EXPECT_TRUE (waitUntil ([&] { return inDelivery.load(); }));
        closing = true;
        c.close (*processor);
        midiThread.join();

        // If the delivery's call into the processor were blocked while the close waited for that
        // delivery, the two would wait on each other and the watchdog would fire; here the call
        // must complete.
        EXPECT_TRUE (reachedTheProcessor);
        EXPECT_EQ (system->connectionsTo ("kbd"), c.connectionsAfter);
    }
}

TEST_F (MidiReception, DestroyingTheProcessorWithQueuedChangesIsSafe)
{
    makePresets ({ "A" });
    system->addSource ("Keyboard", "kbd");
    processor->mMidiProgChangeMode = 1;
    processor->enableMidiReceive();
    processor->mMidiReceiveFromDAW = 1;
    // One host change and one change from a computer source are queued, and neither has been
    // delivered before the processor is destroyed.
    hostProgramChanges ({ 0 });
    system->send ("kbd", { 0xC0, 0 });

    processor.reset(); // both a posted task and a queued host change are pending
    pumpMessagesUntil ([] { return false; }, 150);
    SUCCEED();
}

TEST (MidiReceptionWithoutSequencer, ALineInTheLogAndAWorkingPlugin)
{
    // This test is only for machines without an ALSA sequencer device, so it is skipped where
    // /dev/snd/seq exists.
    if (access ("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer";

    LogCapture log;
    SorrelinAudioProcessor processor;
    processor.mMidiProgChangeMode = 1;
    processor.enableMidiReceive();
    processor.enableMidiReceive();
    // The two enables together must log "MIDI input is off" exactly once. The audio that follows
    // must still come through, with its last sample not zero.
    EXPECT_EQ (log.count ("MIDI input is off"), 1);

    harness::prepare (processor);
    const auto out = harness::run (processor, harness::sine (440.0, 48000.0, 2048), 512);
    EXPECT_NE (out.back(), 0.0f);
}

TEST_F (MidiReception, TheStandaloneReadsItsSettingsBackAndOpensTheInput)
{
    // The standalone must start with these stored settings and open its MIDI input because the
    // stored mode is not 0.
    UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", 2);
    UserDefaults::setInteger ("kAppPrefMidiChannel", 5);

    const auto standalone = harness::makeStandalone();
    EXPECT_EQ (standalone->mMidiProgChangeMode.load(), 2);
    EXPECT_EQ (standalone->mMidiProgChangeChannel.load(), 5);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return standalone->getMidiWrapper() != nullptr; }));

    // Sets both stored settings back to 0 at the end.
    UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", 0);
    UserDefaults::setInteger ("kAppPrefMidiChannel", 0);
}

TEST_F (MidiReception, TheStandaloneTakesOverAnOlderVersionsMidiSettingsWhole)
{
    // A home of its own: an older version's settings file and no current one.
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // HOME points at a temporary directory, so the settings files that `UserDefaults` reads and
    // writes are in a place of the test's own.
    const auto home = juce::File::createTempFile ("legacy-midi-home");
    ASSERT_TRUE (home.createDirectory());
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay leaves saving to the explicit `save()` below.
        o.millisecondsBeforeSaving = -1;
        ASSERT_TRUE (UserDefaults::legacySettingsFile().getParentDirectory().createDirectory());
        juce::PropertiesFile old (UserDefaults::legacySettingsFile(), o);
        old.setValue ("kAppPrefMidiProgChangeMode", 2);
        old.setValue ("kAppPrefMidiChannel", 5);
        ASSERT_TRUE (old.save());
    }
    // No current settings file exists, so any values the standalone reads can only come from the
    // older file.
    ASSERT_FALSE (UserDefaults::settingsFile().exists());

    {
        const auto standalone = harness::makeStandalone();
        EXPECT_EQ (standalone->mMidiProgChangeMode.load(), 2);
        EXPECT_EQ (standalone->mMidiProgChangeChannel.load(), 5);

        // The start writes the mode back, the first change: it takes the old file over.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return standalone->getMidiWrapper() != nullptr; }));
        // The channel was never written in this step, yet it reads 5, so the whole older file was
        // taken over, not just the mode.
        EXPECT_EQ (UserDefaults::getInteger ("kAppPrefMidiChannel", 99), 5);

        // Opening the editor writes both back as they are.
        std::unique_ptr<juce::AudioProcessorEditor> editor (standalone->createEditor());
        pumpMessagesUntil ([] { return false; }, 150);
        editor.reset();
    }

    // Reads the current file from disk after the standalone is gone, to check that both values
    // were saved.
    juce::PropertiesFile::Options o;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    const juce::PropertiesFile now (UserDefaults::settingsFile(), o);
    EXPECT_EQ (now.getIntValue ("kAppPrefMidiProgChangeMode", 99), 2);
    EXPECT_EQ (now.getIntValue ("kAppPrefMidiChannel", 99), 5);

    // Restores HOME and removes the temporary home with everything written into it.
    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
