/*
 * Tests how the processor exposes presets to a host as programs: user presets first, then factory
 * presets named with a leading slash. The tests cover switching from the message thread and from
 * other threads, and a state restore that follows a program change. They also cover ignored or
 * out-of-range choices and getters read while the lists are rebuilt. Each test starts from the
 * same four preset files, each with its own Out Gain, so the gain shows which program loaded.
 */
#include "plugin/PluginProcessor.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

class ProgramInterface : public testing::Test
{
protected:
    void SetUp() override
    {
        // Gains -3, 3, 6 and -6 go to programs 0 to 3 in the listed order, so a loaded program can
        // be told by its gain alone.
        PresetFolders::write (folders.localUserFolder().getChildFile ("Live/Warm.json"), PresetFolders::presetText (-3.0f));
        PresetFolders::write (folders.localUserFolder().getChildFile ("Warm.json"), PresetFolders::presetText (3.0f));
        PresetFolders::write (folders.factory.getChildFile ("Bass/Deep.json"), PresetFolders::presetText (6.0f));
        PresetFolders::write (folders.factory.getChildFile ("Clean.json"), PresetFolders::presetText (-6.0f));
        // The processor is built only after the files exist, so its first scan already lists all
        // four.
        processor = std::make_unique<SorrelinAudioProcessor>();
    }

    PresetFolders folders;
    std::unique_ptr<SorrelinAudioProcessor> processor;
};

TEST_F (ProgramInterface, ListsUserThenFactoryPresets)
{
    ASSERT_EQ (processor->getNumPrograms(), 4);
    // User names are relative to the user folder, and factory names are relative to the factory
    // folder with a leading slash; the nested "Live/Warm" comes before the top-level "Warm".
    const char* names[] = { "Live/Warm", "Warm", "/Bass/Deep", "/Clean" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (processor->getProgramName (i), names[i]) << i;

    EXPECT_EQ (processor->getProgramName (4), "");
    EXPECT_EQ (processor->getProgramName (-1), "");
    EXPECT_EQ (processor->getCurrentProgram(), 0); // no current preset reads as program 0

    // Renaming is ignored: the name still comes from the file.
    processor->changeProgramName (1, "Renamed");
    EXPECT_EQ (processor->getProgramName (1), "Warm");
}

TEST_F (ProgramInterface, SwitchingOnTheMessageThreadLoadsAtOnce)
{
    processor->setCurrentProgram (2);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
    // The current preset name of a factory program is the full path of its file, without ".json".
    EXPECT_EQ (processor->currentPresetName(), folders.factory.getChildFile ("Bass/Deep").getFullPathName());
    EXPECT_EQ (processor->getParameterValue (ParamIndex::outGain), 6.0f);
}

TEST_F (ProgramInterface, AHostThreadSwitchesBeforeItsCallReturns)
{
    // A host that picks a program and then reads or restores the state must meet the program's values in between,
    // in the order it called.
    ASSERT_EQ (processor->loadUserPreset ("Warm", 0), 0);

    // Nothing pumps messages before the checks below, so the switch must be complete once this
    // call returns.
    std::thread host ([&] { processor->setCurrentProgram (2); });
    host.join();

    EXPECT_EQ (processor->getCurrentProgram(), 2) << "when the host's call returned";
    EXPECT_EQ (processor->currentPresetName(), folders.factory.getChildFile ("Bass/Deep").getFullPathName());
    EXPECT_EQ (processor->getParameterValue (ParamIndex::outGain), 6.0f);
}

TEST_F (ProgramInterface, AStateRestoredAfterAProgramChangeWins)
{
    // A session load: the host picks a program, then restores the session's state. Whichever thread the host
    // uses, the state is what remains.
    Watchdog watchdog ("a session load from a host thread", std::chrono::seconds (20));
    juce::MemoryBlock state;
    // Gain 1.5 and the name "Session" are saved, then cleared to 0 and empty, so only a real
    // restore brings them back.
    processor->setParameterValue (ParamIndex::outGain, 1.5f, 0);
    processor->changeCurrentPreset ([] (auto& current) { current.name = "Session"; });
    processor->getStateInformation (state);
    processor->changeCurrentPreset ([] (auto& current) { current.name = {}; });
    processor->setParameterValue (ParamIndex::outGain, 0.0f, 0);

    struct Case { const char* name; bool hostThread; };
    for (const auto& c : { Case { "message thread", false }, Case { "host thread", true } })
    {
        SCOPED_TRACE (c.name);
        auto session = [&]
        {
            processor->setCurrentProgram (1);
            processor->setStateInformation (state.getData(), (int) state.getSize());
        };

        if (c.hostThread)
            std::thread (session).join();
        else
            session();

        // Gives any deferred work from the program change time to run; it must not overwrite the
        // restored state.
        pumpMessagesFor (100);
        EXPECT_NEAR (processor->getParameterValue (ParamIndex::outGain), 1.5f, 1.0e-4f);
        EXPECT_EQ (processor->currentPresetName(), "Session");

        // A program asked for after the restore still loads.
        std::thread ([&] { processor->setCurrentProgram (1); }).join();
        // Program 1 is "Warm", gain 3.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->currentPresetName() == "Warm"; }));
        EXPECT_FLOAT_EQ (processor->getParameterValue (ParamIndex::outGain), 3.0f);
    }
}

TEST_F (ProgramInterface, ChoosingTheCurrentProgramDoesNothing)
{
    ASSERT_EQ (processor->loadUserPreset ("Warm", 0), 0);
    processor->setParameterValue (ParamIndex::outGain, 1.0f, 0);

    LogCapture log;
    // Program 1 is already current after loading "Warm", so nothing logs and the changed gain of
    // 1.0 stays.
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
    // With nothing current, getCurrentProgram reads 0, yet choosing 0 still loads; the log shows
    // the current index as -1.
    EXPECT_EQ (log.count ("setCurrentProgram 0  cur -1"), 1);
}

TEST_F (ProgramInterface, AProgramPastTheListLoadsNothing)
{
    LogCapture log;
    processor->setCurrentProgram (9);
    processor->setCurrentProgram (-3);
    pumpMessagesFor (100);
    // Each of the two out-of-range indices logs one such line and loads nothing.
    EXPECT_EQ (log.count ("does NOT exists"), 2);
    EXPECT_EQ (processor->currentPresetName(), "");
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
        // The rescan between the save and the removal.
        processor->getUserPresetNames (1);
        ASSERT_TRUE (processor->removeUserPreset (name));
    }

    // Ensures the host loop ran at least 100 times before it is stopped.
    while (calls < 100)
        std::this_thread::yield();

    stop = true;
    host.join();
    EXPECT_EQ (emptyNames.load(), 0);
}
