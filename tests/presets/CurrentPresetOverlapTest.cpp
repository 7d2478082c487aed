#include "gui/panels/ControlPanel.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <atomic>
#include <set>
#include <thread>

// A host switches programs and restores states on a thread of its own, while the message thread reads the current
// preset: the editor, stepping to the next preset, the program list it publishes, a synced-folder change.

namespace
{
    /** A state or preset text: its own name (or none), comment and author, and an Out Gain. */
    juce::String stateText (const juce::String& name, const juce::String& comment, const juce::String& author)
    {
        auto* state = new juce::DynamicObject();
        const juce::var holder (state);
        state->setProperty ("version", 66049);
        if (name.isNotEmpty())
            state->setProperty ("currentUserPreset", name);
        state->setProperty ("PresetComment", comment);
        state->setProperty ("PresetMadeBy", author);
        state->setProperty ("Out Gain", 1.0);
        return juce::JSON::toString (holder);
    }

    juce::String look (const juce::String& name, const juce::String& comment, const juce::String& author)
    {
        return name + " | " + comment + " | " + author;
    }

    constexpr int resetToDefaultId = 4; // the preset menu's "Reset to Default"
}

class CurrentPresetOverlap : public testing::Test
{
protected:
    void SetUp() override
    {
        iCloudDocScanner::setPollIntervalMs (15);

        // Each preset file carries texts of its own, so a name shown with another preset's texts stands out.
        for (const char* name : { "Amber", "Birch", "Cedar" })
            addPreset (docs().getChildFile (juce::String (name) + ".json"), name);

        for (const char* name : { "Deep", "Elm" })
            addPreset (folders.factory.getChildFile (juce::String (name) + ".json"),
                       folders.factory.getChildFile (name).getFullPathName());

        for (const char* name : { "Amber", "Birch" })
        {
            const auto text = stateText (name, juce::String (name) + " as the session left it", "the session's author");
            sessions.emplace_back (text.toRawUTF8(), text.getNumBytesAsUTF8());
            looks.insert (look (name, juce::String (name) + " as the session left it", "the session's author"));
        }

        looks.insert (look ({}, {}, {}));                                           // no preset, no default file
        looks.insert (look ({}, "what the user saved as default", "the user"));   // the default file
        looks.insert (look ("Extra", "comment on Extra", "author of Extra"));     // comes and goes with the folder

        processor = std::make_unique<SorrelinAudioProcessor>();
        ASSERT_TRUE (pumpMessagesUntil ([]
        {
            auto* s = iCloudDocScanner::getShared (false);
            return s != nullptr && s->getNumClients() == 1 && s->isQueryRunning();
        }));
        ASSERT_TRUE (pumpMessagesUntil ([this] { return processor->userPresets.size() == 3; }));
        panel = std::make_unique<ControlPanel> (*processor);
    }

    void TearDown() override
    {
        panel.reset();
        processor.reset();
        iCloudDocScanner::setPollIntervalMs (1000);
    }

    juce::File docs() const { return folders.cloudDocuments(); }

    void addPreset (const juce::File& file, const juce::String& currentName)
    {
        const auto stem = file.getFileNameWithoutExtension();
        PresetFolders::write (file, stateText ({}, "comment on " + stem, "author of " + stem));
        looks.insert (look (currentName, "comment on " + stem, "author of " + stem));
    }

    bool isKnown (const PresetHandler::CurrentPreset& p) const
    {
        return looks.count (look (p.name, p.comment, p.author)) != 0;
    }

    PresetFolders folders { true };
    std::vector<juce::MemoryBlock> sessions;
    std::set<juce::String> looks;
    std::unique_ptr<SorrelinAudioProcessor> processor;
    std::unique_ptr<ControlPanel> panel;
};

TEST_F (CurrentPresetOverlap, TheMessageThreadSeesOneWholePresetWhileAHostThreadSwitchesAndRestores)
{
    Watchdog watchdog ("the current preset read while a host thread changes it", std::chrono::seconds (240));

    std::atomic<bool> messageThreadDone { false };
    std::atomic<int> hostRounds { 0 };

    std::thread host ([&]
    {
        for (int i = 0; ! messageThreadDone || hostRounds < 200; ++i, ++hostRounds)
        {
            processor->setCurrentProgram (i % juce::jmax (1, processor->getNumPrograms()));
            const auto& session = sessions[(size_t) (i % 2)];
            processor->setStateInformation (session.getData(), (int) session.getSize());
            processor->getCurrentProgram();
            processor->getProgramName (0);
        }
    });

    int rounds = 0, mixtures = 0, folderChanges = 0;
    bool extraListed = false;
    const auto extra = docs().getChildFile ("Extra.json");
    const auto defaultFile = docs().getChildFile (PresetHandler::defaultPresetFileName);

    for (; rounds < 200 || folderChanges < 6 || hostRounds < 200; ++rounds)
    {
        processor->loadNextUserPreset();
        processor->loadPrevUserPreset();
        processor->publishPrograms();

        if (rounds % 4 == 0)
        {
            // Reset to Default with and without a default file: a state that names no preset, or every default.
            if (rounds % 8 == 0)
                PresetFolders::write (defaultFile, stateText ({}, "what the user saved as default", "the user"));
            else
                defaultFile.deleteFile();

            panel->presetsCombo->setSelectedId (resetToDefaultId, juce::sendNotificationSync);
        }

        // The synced folder gains and loses a preset; the scanner's answer renumbers the user presets.
        if (rounds % 10 == 0)
        {
            if (extra.existsAsFile())
                extra.deleteFile();
            else
                addPreset (extra, "Extra");
        }

        panel->updateUserPresets();
        mixtures += isKnown (processor->getCurrentPreset()) ? 0 : 1;

        pumpMessagesFor (1); // the scanner's looks, and through them the synced-folder callback

        if (const bool listed = processor->userPresets.count ("Extra") != 0; listed != extraListed)
        {
            extraListed = listed;
            ++folderChanges;
        }
    }

    messageThreadDone = true;
    host.join();
    pumpMessagesFor (50);

    EXPECT_EQ (mixtures, 0) << "a name shown with another preset's texts, in " << rounds << " rounds";
    EXPECT_GE (folderChanges, 6);

    // Whatever came last, the name, its texts, its number and the host's program agree.
    const auto current = processor->getCurrentPreset();
    EXPECT_TRUE (isKnown (current)) << look (current.name, current.comment, current.author);
    EXPECT_EQ (current.index, processor->getUserPresetIndx (current.name, false)) << current.name;
    EXPECT_EQ (processor->getCurrentProgramNumber(), processor->getProgramList()->indexOf (current.name));
}

TEST_F (CurrentPresetOverlap, AHostsSwitchTakesItsPlaceInTheListsAsTheyAreWhenItLoads)
{
    // The host picks a program from the published list; before its load gets the state, the message thread adds
    // a preset that comes first, so every user preset moves down one. The switched-to preset must be current at
    // its new place, for the editor's menu and the host's program alike.
    Watchdog watchdog ("a program switch meeting a renumbered list", std::chrono::seconds (60));
    ASSERT_EQ (processor->loadUserPreset ("Cedar", 0), 0);

    LogCapture log;
    bool switchBegan = false;
    std::thread host;
    {
        const auto lock = processor->lockState();
        host = std::thread ([&] { processor->setCurrentProgram (1); }); // Birch
        switchBegan = waitUntil ([&] { return log.count ("setCurrentProgram 1") > 0; });

        if (switchBegan)
        {
            EXPECT_TRUE (processor->writeUserPreset ("Acacia", nullptr, nullptr));
        }
    }
    host.join();
    ASSERT_TRUE (switchBegan) << "the switch waited before it had chosen its preset";

    const auto current = processor->getCurrentPreset();
    EXPECT_EQ (current.name, "Birch");
    EXPECT_EQ (current.index, 2); // Acacia, Amber, Birch, Cedar
    EXPECT_EQ (processor->getCurrentProgram(), 2);
}
