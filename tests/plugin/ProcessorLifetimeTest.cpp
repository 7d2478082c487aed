#include "presets/CloudDocScanner.h"
#include "tests/platform/FakeMidiBackend.h"
#include "tests/support/HeldInside.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// Hosts (LV2, a VST3 host without a run loop) destroy an instance on their own thread while the plug-in's
// message thread may be working for it.

using namespace harness;

namespace
{
    /** Holds the message thread inside work it does for a processor until another thread has begun to destroy
        the processor, and long enough after that for a destructor that does not wait to return. It listens
        where such work reaches out: the host's notifications and the value-tree state. */
    struct Hold : juce::AudioProcessorListener, juce::ValueTree::Listener, HeldInside
    {
        std::atomic<bool> armed { false };

        void here()
        {
            if (juce::MessageManager::existsAndIsCurrentThread() && armed.exchange (false))
                hold();
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { here(); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { here(); }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { here(); }
    };

    void writeFromAnotherThread (SorrelinAudioProcessor& p, std::function<void (SorrelinAudioProcessor&)> write)
    {
        std::thread other ([&] { write (p); });
        other.join();
    }

    struct Path
    {
        const char* name;
        std::function<void (SorrelinAudioProcessor&, Hold&)> listen;
        std::function<void (SorrelinAudioProcessor&)> giveWork; // leaves the message thread work to do
    };

    std::vector<Path> paths()
    {
        const auto hostNotifications = [] (SorrelinAudioProcessor& p, Hold& h) { p.addListener (&h); };

        return {
            { "a latency change left by another thread (the wake)", hostNotifications,
              [] (SorrelinAudioProcessor& p)
              { writeFromAnotherThread (p, [] (auto& q) { set (q, ParamIndex::overSampleFactor, 2.0f); }); } },
            { "a latency change made on the message thread", hostNotifications,
              [] (SorrelinAudioProcessor& p) { set (p, ParamIndex::limiterOn, 1.0f); } },
            { "a program change in the host's MIDI (loaded on the message thread)", hostNotifications,
              [] (SorrelinAudioProcessor& p)
              {
                  p.mMidiReceiveFromDAW = 1;
                  p.mMidiProgChangeMode = 1; // program n loads user preset n
                  writeFromAnotherThread (p, [] (auto& q)
                  {
                      juce::AudioBuffer<float> buffer (q.getTotalNumInputChannels(), 256);
                      buffer.clear();
                      juce::MidiBuffer midi;
                      midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
                      q.processBlock (buffer, midi);
                  });
              } },
            { "the value-tree state's copy of a parameter change (its flush)",
              [] (SorrelinAudioProcessor& p, Hold& h) { p.valueTreeState->state.addListener (&h); },
              [] (SorrelinAudioProcessor& p) { set (p, ParamIndex::outGain, 3.0f); } },
        };
    }
}

TEST (ProcessorLifetime, ADestructionOnAnotherThreadWaitsForWorkTheMessageThreadDoesForTheInstance)
{
    PresetFolders folders;
    PresetFolders::write (folders.localUserFolder().getChildFile ("Warm.json"), PresetFolders::presetText (3.0f));

    for (const auto& path : paths())
    {
        SCOPED_TRACE (path.name);
        const Watchdog watchdog (path.name, std::chrono::seconds (20));
        Hold hold;

        // The destructor waits for the work however long it takes (a loaded machine, a slow listener): held for
        // most of a second, it is still waiting.
        hold.holdAfterEnding = std::chrono::milliseconds (800);
        auto p = std::make_unique<SorrelinAudioProcessor>();
        prepare (*p);
        pumpMessagesFor (50); // whatever the set-up left is done

        path.listen (*p, hold);
        path.giveWork (*p);
        hold.armed = true;

        std::thread host = hold.endWith ([&] { p.reset(); });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return hold.ended.load(); }, 10000));
        host.join();
        EXPECT_TRUE (hold.inside);
        EXPECT_FALSE (hold.endedWhileInside) << "the destructor returned while the message thread worked";
    }
}

TEST (ProcessorLifetime, ADestructionNeverWaitsForAMessageThreadThatCannotCome)
{
    // JUCE's VST3 wrapper releases a plug-in holding the MessageManagerLock, which parks the message thread; a
    // host may destroy it on the message thread itself, or on a thread that its message thread waits for. A
    // destructor that waited there for the message thread, rather than for work under way, would never return:
    // the watchdog ends the test. On a host thread of its own, with the message thread free, nothing is held up.
    using Destroy = std::function<void (std::unique_ptr<SorrelinAudioProcessor>&)>;
    enum class MessageThread { pumps, waitsForTheHost };
    const auto onAHostThread = [] (bool holdingTheLock, MessageThread messageThread) -> Destroy
    {
        return [=] (std::unique_ptr<SorrelinAudioProcessor>& p)
        {
            std::atomic<bool> done { false };
            std::thread host ([&]
            {
                std::optional<juce::MessageManagerLock> lock;
                if (holdingTheLock)
                    lock.emplace();
                p.reset();
                done = true;
            });
            if (messageThread == MessageThread::pumps)
                EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));
            host.join();
        };
    };

    struct Case { const char* name; Destroy destroy; };
    const Case cases[] = {
        { "a host thread that holds the MessageManagerLock", onAHostThread (true, MessageThread::pumps) },
        { "the message thread", [] (std::unique_ptr<SorrelinAudioProcessor>& p) { p.reset(); } },
        { "a host thread that the message thread waits for", onAHostThread (false, MessageThread::waitsForTheHost) },
        { "a host thread while the message thread runs", onAHostThread (false, MessageThread::pumps) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Watchdog watchdog (c.name, std::chrono::seconds (20));
        auto p = std::make_unique<SorrelinAudioProcessor>();
        prepare (*p);
        writeFromAnotherThread (*p, [] (auto& q) { set (q, ParamIndex::overSampleFactor, 2.0f); });
        set (*p, ParamIndex::outGain, 3.0f);
        pumpMessagesFor (150); // the value-tree state's flush runs at least once

        c.destroy (p);

        EXPECT_EQ (p, nullptr);
        pumpMessagesFor (30); // anything left to the message thread meets no freed memory (the sanitizer build)
    }
}

TEST (ProcessorLifetime, AnInstanceConstructedOnAHostThreadMeetsItsContainerLookupsAnswerOnlyOnceConstructed)
{
    // The lookup answers on the message thread, where it stores the container's path and rebuilds the user
    // preset list; the constructor reads both on the host's thread. Held inside its default preset's load, the
    // constructor must not meet the answer.
    const Watchdog watchdog ("constructing an instance on a host thread", std::chrono::seconds (20));
    PresetFolders folders (true);
    PresetFolders::write (folders.cloudDocuments().getChildFile (PresetHandler::defaultPresetFileName),
                          "{\"version\": 66049, \"midi_progr_change_mode\": 1, \"midi_receive_from_DAW\": 0}");
    auto& scanner = *iCloudDocScanner::getShared (true);
    const int clientsBefore = scanner.getNumClients();
    const auto registered = [&] { return scanner.getNumClients() > clientsBefore; };

    // That preset opens the MIDI input: the constructor makes it while it loads the preset.
    auto system = std::make_shared<sorrelin::test::FakeMidiSystem>();
    std::atomic<bool> heldInTheLoad { false }, answeredMeanwhile { false }, constructed { false };
    SorrelinAudioProcessor::midiBackendFactory() = [&, system]
    {
        if (! heldInTheLoad.exchange (true))
            answeredMeanwhile = waitUntil (registered, 1000);
        return std::make_unique<sorrelin::test::FakeMidiBackend> (system);
    };

    std::unique_ptr<SorrelinAudioProcessor> p;
    std::thread host ([&]
    {
        p = std::make_unique<SorrelinAudioProcessor>();
        constructed = true;
    });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return constructed.load(); }, 10000));
    host.join();
    SorrelinAudioProcessor::midiBackendFactory() = nullptr;

    EXPECT_TRUE (heldInTheLoad);
    EXPECT_FALSE (answeredMeanwhile) << "the lookup answered while the constructor read the preset lists";
    EXPECT_TRUE (pumpMessagesUntil (registered)) << "the lookup never answered";
    p.reset();
}

TEST (ProcessorLifetime, AnInstanceMayBeDestroyedOnTheMessageThreadFromInsideItsOwnWork)
{
    // A host may drop an instance from a notification that the instance's own work sends it.
    struct DestroyOnLatencyReport : juce::AudioProcessorListener
    {
        std::unique_ptr<SorrelinAudioProcessor>* owner = nullptr;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged && juce::MessageManager::existsAndIsCurrentThread())
                owner->reset();
        }
    } listener;

    const Watchdog watchdog ("destroying an instance from its own work", std::chrono::seconds (10));
    auto p = std::make_unique<SorrelinAudioProcessor>();
    prepare (*p);
    listener.owner = &p;
    p->addListener (&listener);

    // The latency report comes first; the analysis and the LFO rate would follow on a live instance.
    writeFromAnotherThread (*p, [] (auto& q)
    {
        q.setLFOBeatFracNr (8);
        set (q, ParamIndex::stage1Drive, 7.0f);
        set (q, ParamIndex::overSampleFactor, 2.0f);
    });

    EXPECT_TRUE (pumpMessagesUntil ([&] { return p == nullptr; }));
    pumpMessagesFor (100); // anything left over would reach freed memory (the sanitizer build sees it)
}

TEST (ProcessorLifetime, InstancesGivenWorkAndDestroyedAtOnceOnAHostThread)
{
    // Statistical by nature; the sanitizer build turns any overlap it finds into a failure. A synced preset
    // folder that keeps changing brings the document scanner's calls in too.
    PresetFolders folders (true);
    const auto documents = folders.cloudDocuments();
    PresetFolders::write (documents.getChildFile ("Synced.json"), PresetFolders::presetText (1.0f));
    const int interval = iCloudDocScanner::getPollIntervalMs();
    iCloudDocScanner::setPollIntervalMs (2);

    const Watchdog watchdog ("instances destroyed on a host thread", std::chrono::seconds (240));
    std::atomic<bool> done { false };
    std::atomic<int> overlapped { 0 };

    std::thread host ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            auto p = std::make_unique<SorrelinAudioProcessor>();
            prepare (*p);
            const int checks = p->countPendingWorkChecks();

            set (*p, ParamIndex::overSampleFactor, (float) (1 + i % 3));   // a latency change
            set (*p, ParamIndex::limiterOn, (float) (i % 2));
            set (*p, ParamIndex::stage1Drive, (float) (1 + i % 9));        // an analysis
            set (*p, ParamIndex::outGain, (float) (i % 5));                // the value-tree state's copy
            PresetFolders::write (documents.getChildFile ("Changing" + juce::String (i % 3) + ".json"),
                                  PresetFolders::presetText ((float) i));

            // Every other instance goes once the message thread has begun its work, the rest at once.
            if (i % 2 == 0)
            {
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
                while (p->countPendingWorkChecks() == checks && std::chrono::steady_clock::now() < end)
                    std::this_thread::yield();

                overlapped += p->countPendingWorkChecks() != checks ? 1 : 0;
            }

            p.reset();
        }

        done = true;
    });

    EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }, 230000));
    host.join();
    pumpMessagesFor (50);
    iCloudDocScanner::setPollIntervalMs (interval);
    EXPECT_GT (overlapped.load(), 50) << "the message thread hardly ever worked while an instance went";
}
