#include "plugin/AudioThreadScope.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

class ProgramInterface : public testing::Test
{
protected:
    void SetUp() override
    {
        PresetFolders::write (folders.localUserFolder().getChildFile ("Live/Warm.json"), PresetFolders::presetText (-3.0f));
        PresetFolders::write (folders.localUserFolder().getChildFile ("Warm.json"), PresetFolders::presetText (3.0f));
        PresetFolders::write (folders.factory.getChildFile ("Bass/Deep.json"), PresetFolders::presetText (6.0f));
        PresetFolders::write (folders.factory.getChildFile ("Clean.json"), PresetFolders::presetText (-6.0f));
        processor = std::make_unique<SorrelinAudioProcessor>();
    }

    PresetFolders folders;
    std::unique_ptr<SorrelinAudioProcessor> processor;
};

TEST_F (ProgramInterface, ListsUserThenFactoryPresets)
{
    ASSERT_EQ (processor->getNumPrograms(), 4);
    const char* names[] = { "Live/Warm", "Warm", "/Bass/Deep", "/Clean" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (processor->getProgramName (i), names[i]) << i;

    EXPECT_EQ (processor->getProgramName (4), "");
    EXPECT_EQ (processor->getProgramName (-1), "");
    EXPECT_EQ (processor->getCurrentProgram(), 0); // no current preset reads as program 0

    processor->changeProgramName (1, "Renamed");
    EXPECT_EQ (processor->getProgramName (1), "Warm");
}

TEST_F (ProgramInterface, SwitchingOnTheMessageThreadLoadsAtOnce)
{
    processor->setCurrentProgram (2);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
    EXPECT_EQ (processor->currentPresetName(), folders.factory.getChildFile ("Bass/Deep").getFullPathName());
    EXPECT_EQ (processor->getParameterValue (ParamIndex::outGain), 6.0f);
}

TEST_F (ProgramInterface, AHostThreadSwitchesAtOnceAndOnlyTheAudioThreadLeavesItToTheMessageThread)
{
    // A host that picks a program and then reads or restores the state must meet the program's values in between,
    // in the order it called; the audio thread may neither wait for the lock nor read a preset file.
    struct Case { const char* name; bool audioThread; };
    for (const auto& c : { Case { "host thread", false }, Case { "audio thread", true } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (processor->loadUserPreset ("Warm", 0), 0);

        std::thread host ([&]
        {
            std::optional<AudioThreadScope> audio;
            if (c.audioThread)
                audio.emplace();
            processor->setCurrentProgram (2);
        });
        host.join();

        EXPECT_EQ (processor->getCurrentProgram(), c.audioThread ? 1 : 2) << "when the host's call returned";
        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getCurrentProgram() == 2; }));
        EXPECT_EQ (processor->currentPresetName(), folders.factory.getChildFile ("Bass/Deep").getFullPathName());
        EXPECT_EQ (processor->getParameterValue (ParamIndex::outGain), 6.0f);
    }
}

TEST_F (ProgramInterface, AStateRestoredAfterAProgramChangeWins)
{
    // A session load: the host picks a program, then restores the session's state. Whichever thread the host
    // uses, and when the program was asked for on the audio thread, the state is what remains.
    Watchdog watchdog ("a session load from a host thread", std::chrono::seconds (20));
    juce::MemoryBlock state;
    processor->setParameterValue (ParamIndex::outGain, 1.5f, 0);
    processor->changeCurrentPreset ([] (auto& current) { current.name = "Session"; });
    processor->getStateInformation (state);
    processor->changeCurrentPreset ([] (auto& current) { current.name = {}; });
    processor->setParameterValue (ParamIndex::outGain, 0.0f, 0);

    struct Case { const char* name; bool hostThread, programOnTheAudioThread; };
    for (const auto& c : { Case { "message thread", false, false }, Case { "host thread", true, false },
                           Case { "program from the audio thread", true, true } })
    {
        SCOPED_TRACE (c.name);
        auto session = [&]
        {
            {
                std::optional<AudioThreadScope> audio;
                if (c.programOnTheAudioThread)
                    audio.emplace();
                processor->setCurrentProgram (1);
            }
            processor->setStateInformation (state.getData(), (int) state.getSize());
        };

        if (c.hostThread)
            std::thread (session).join();
        else
            session();

        pumpMessagesFor (100);
        EXPECT_NEAR (processor->getParameterValue (ParamIndex::outGain), 1.5f, 1.0e-4f);
        EXPECT_EQ (processor->currentPresetName(), "Session");

        // A program asked for after the restore still loads.
        std::thread ([&] { processor->setCurrentProgram (1); }).join();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->currentPresetName() == "Warm"; }));
        EXPECT_FLOAT_EQ (processor->getParameterValue (ParamIndex::outGain), 3.0f);
    }
}

TEST_F (ProgramInterface, ARestoreArrivingWhileAProgramSwitchLoadsWins)
{
    // The host asks for a switch on its audio thread, then restores a session from another thread just as the
    // switch's load has begun on the message thread. Every run, the session must remain whole: its values and
    // its preset name.
    Watchdog watchdog ("restores overlapping program switches", std::chrono::seconds (90));

    const auto& mixDef = sParameterDefs.at (ParamIndex::mix);
    const float sessionMix = mixDef.minValue + 0.25f * (mixDef.maxValue - mixDef.minValue);
    ASSERT_NE (sessionMix, mixDef.defaultValue);

    juce::MemoryBlock session;
    processor->setParameterValue (ParamIndex::outGain, 1.5f, 0);
    processor->setParameterValue (ParamIndex::mix, sessionMix, 0);
    processor->changeCurrentPreset ([] (auto& current) { current.name = "Session"; });
    processor->getStateInformation (session);

    std::atomic<bool> armed { false }, switchLoading { false }, restoreCalled { false }, restoreDone { false };

    // Out Gain is the first value a load writes: the switch's load stops there, on the message thread, until
    // the restore has run or has had ample time to.
    struct PauseInLoad : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> onChange;
        void parameterValueChanged (int, float) override { onChange(); }
        void parameterGestureChanged (int, bool) override {}
    } pause;

    pause.onChange = [&]
    {
        if (! juce::MessageManager::existsAndIsCurrentThread() || ! armed.exchange (false))
            return;

        switchLoading = true;
        const auto waitFor = [] (const std::atomic<bool>& flag, std::chrono::milliseconds limit)
        {
            const auto end = std::chrono::steady_clock::now() + limit;
            while (! flag && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        };
        waitFor (restoreCalled, std::chrono::seconds (2));
        waitFor (restoreDone, std::chrono::milliseconds (20));
    };

    auto* outGain = processor->floatParameter (ParamIndex::outGain);
    outGain->addListener (&pause);

    constexpr int runs = 30;
    int overlaps = 0, lostWholly = 0, lostPartly = 0;

    for (int run = 0; run < runs; ++run)
    {
        // From the session each time: after a lost run "Warm" would be current, and the switch would do nothing.
        processor->setStateInformation (session.getData(), (int) session.getSize());
        switchLoading = restoreCalled = restoreDone = false;
        armed = true;

        std::thread host ([&]
        {
            {
                const AudioThreadScope audio;
                processor->setCurrentProgram (1); // "Warm"
            }
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
            while (! switchLoading && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            restoreCalled = true;
            processor->setStateInformation (session.getData(), (int) session.getSize());
            restoreDone = true;
        });

        const bool finished = pumpMessagesUntil ([&] { return restoreDone.load(); }, 10000);
        host.join();
        ASSERT_TRUE (finished) << "run " << run;

        overlaps += switchLoading ? 1 : 0;
        const bool nameKept = processor->currentPresetName() == "Session";
        const bool valuesKept = std::abs (processor->getParameterValue (ParamIndex::outGain) - 1.5f) < 1.0e-4f
                             && std::abs (processor->getParameterValue (ParamIndex::mix) - sessionMix) < 1.0e-4f;
        lostWholly += ! nameKept && ! valuesKept ? 1 : 0;
        lostPartly += nameKept != valuesKept ? 1 : 0;
    }

    outGain->removeListener (&pause);
    EXPECT_EQ (overlaps, runs) << "the switch had not begun loading when the restore came";
    EXPECT_EQ (lostWholly, 0);
    EXPECT_EQ (lostPartly, 0);
}

TEST_F (ProgramInterface, ChoosingTheCurrentProgramDoesNothing)
{
    ASSERT_EQ (processor->loadUserPreset ("Warm", 0), 0);
    processor->setParameterValue (ParamIndex::outGain, 1.0f, 0);

    LogCapture log;
    processor->setCurrentProgram (1);
    pumpMessagesFor (100);
    EXPECT_EQ (log.count ("setCurrentProgram"), 0);
    EXPECT_EQ (processor->getParameterValue (ParamIndex::outGain), 1.0f); // not reloaded
}

TEST_F (ProgramInterface, ProgramZeroLoadsWhenNothingIsCurrent)
{
    LogCapture log;
    processor->setCurrentProgram (0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->currentPresetName() == "Live/Warm"; }));
    EXPECT_EQ (log.count ("setCurrentProgram 0  cur -1"), 1);
}

TEST_F (ProgramInterface, AProgramPastTheListLoadsNothing)
{
    LogCapture log;
    processor->setCurrentProgram (9);
    processor->setCurrentProgram (-3);
    pumpMessagesFor (100);
    EXPECT_EQ (log.count ("does NOT exists"), 2);
    EXPECT_EQ (processor->currentPresetName(), "");
}

TEST_F (ProgramInterface, AQueuedSwitchNeverReachesADestroyedProcessor)
{
    std::thread host ([&]
    {
        const AudioThreadScope audio;
        processor->setCurrentProgram (1);
        processor->setCurrentProgram (3);
    });
    host.join();
    processor.reset();

    LogCapture log;
    pumpMessagesFor (100); // would crash or log if a task ran
    EXPECT_EQ (log.count ("setCurrentProgram"), 0);
}

TEST_F (ProgramInterface, HostGettersStayConsistentWhileTheListsAreRebuilt)
{
    std::atomic<bool> stop { false };
    std::atomic<int> emptyNames { 0 }, calls { 0 };

    // A host thread asks for names while the message thread rescans, saves and removes.
    std::thread host ([&]
    {
        while (! stop)
        {
            // Separate calls may see different lists; one published list is always whole.
            const auto programs = processor->getProgramList();
            for (const auto& name : programs->names)
                emptyNames += name.isEmpty() ? 1 : 0;

            for (int i = 0, n = processor->getNumPrograms(); i < n; ++i)
                processor->getProgramName (i);
            processor->getCurrentProgram();
            ++calls;
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        const auto name = "Round/" + juce::String (round);
        ASSERT_TRUE (processor->writeUserPreset (name, nullptr, nullptr));
        processor->getUserPresetNames (1);
        ASSERT_TRUE (processor->removeUserPreset (name));
    }

    while (calls < 100)
        std::this_thread::yield();

    stop = true;
    host.join();
    EXPECT_EQ (emptyNames.load(), 0);
}
