/*
 * Checks how the processor builds its preset lists: which files in the user and factory folders
 * are listed, under which names and in which order, and how preset numbers map onto names in the
 * host and internal numberings. It also checks how a rescan keeps the current preset, and which
 * folder becomes the user folder when a synced root is set through SORRELIN_CLOUD_ROOT. Most tests
 * write their files through the PresetFolders member before they construct SorrelinAudioProcessor,
 * because the constructor runs the first scan. Later scans are forced with getUserPresetNames (1).
 */
#include "plugin/PluginProcessor.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
    // Copies the set into a vector so a whole list can be compared with EXPECT_EQ; the set's
    // iteration order is the list order the tests check.
    std::vector<juce::String> asVector (const std::set<juce::String>& s) { return { s.begin(), s.end() }; }
}

class PresetLists : public testing::Test
{
protected:
    // Test folders shared by every test in this fixture; the processor scans the user and factory
    // folders it sets up.
    PresetFolders folders;

    // Path of a file below the local user folder, e.g. user ("Live/Warm.json").
    juce::File user (const char* relative) const { return folders.localUserFolder().getChildFile (relative); }
    // The factory list holds absolute paths cut at the last dot, so this builds an expected entry,
    // e.g. <factory>/Bass/Warm.json gives <factory>/Bass/Warm.
    juce::String factoryName (const char* relative) const
    {
        return folders.factory.getChildFile (relative).getFullPathName().upToLastOccurrenceOf (".", false, false);
    }
};

TEST_F (PresetLists, TheUserScanListsJsonPresetsByRelativeName)
{
    struct Case { const char* file; const char* listedAs; };
    // listedAs is the name expected in the list, nullptr for a file the scan must skip. Only
    // lower-case .json counts, and hidden files and the default preset are skipped in any folder.
    // Folders named .Trash or .Trash-1000 are skipped at any depth, while .Trash1000, .Trashy,
    // My.Trash-1000 and the lower-case default name are listed.
    const Case cases[] = {
        { "Warm.json", "Warm" },
        { "Live/Warm.json", "Live/Warm" },
        { "a.b.json", "a.b" },
        { "Deep/Deeper/Pad.json", "Deep/Deeper/Pad" },
        { "Live/.hidden.json", nullptr },
        { ".json", nullptr },
        { "SorrelinDefault.json", nullptr },
        { "Live/SorrelinDefault.json", nullptr },
        { "notes.txt", nullptr },
        { "Bass.JSON", nullptr },
        { "icon.icns", nullptr },
        { ".Trash/Old.json", nullptr },
        { "Live/.Trash/Old.json", nullptr },
        { ".Trash-1000/Old.json", nullptr },
        { "Live/.Trash-1000/Deep/Old.json", nullptr },
        { "Live/.Trash1000/Lead.json", "Live/.Trash1000/Lead" },
        { "Live/My.Trash-1000/Lead.json", "Live/My.Trash-1000/Lead" },
        { "My.Trashy.json", "My.Trashy" },
        { "Live/.Trashy/Lead.json", "Live/.Trashy/Lead" },
        { "sorrelindefault.json", "sorrelindefault" },
        { "Old.json.saving", nullptr },
        { "noextension", nullptr },
    };

    std::vector<juce::String> expected;
    for (const auto& c : cases)
    {
        PresetFolders::write (user (c.file), "{}");
        if (c.listedAs != nullptr)
            expected.push_back (c.listedAs);
    }
    // The processor's set iterates in sorted order, so the expected names are sorted the same way
    // before the comparison.
    std::sort (expected.begin(), expected.end());

    SorrelinAudioProcessor p;
    EXPECT_EQ (asVector (p.userPresets), expected);
    // With no synced root configured, the local folder is preset directory 0.
    EXPECT_EQ (p.mIs_iCloudEnabled, 0);
    EXPECT_EQ (p.getPresetDir (0), folders.localUserFolder());

    // Ordered code point by code point: upper case first, "Live/..." before "Warm".
    EXPECT_EQ (expected.front(), "Deep/Deeper/Pad");
}

TEST_F (PresetLists, AScanOrASaveRemovesTheTemporariesOfSavesThatDied)
{
    // A save killed mid-write leaves its hidden temporary file; in a synced folder it reaches every computer.
    const auto hourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    // Writes truncated JSON, as a save killed mid-write would leave, and backdates the file; only
    // leftovers old enough count as abandoned.
    const auto leftOver = [&] (const char* relative, juce::Time modified)
    {
        const auto file = PresetFolders::write (user (relative), "{\"Out Gain\": 1");
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    };

    struct Case { const char* file; bool old, removed; };
    // A temporary is removed only if it is hidden, has the form number-number-eight lower-case hex
    // digits before .saving, and is old. The fresh one stands for a save still running.
    const Case cases[] = {
        { ".4711-3-0badc0de.saving", true, true },
        { "Live/.4711-4-12345678.saving", true, true },
        { ".4711-5-0badc0de.saving", false, false },   // a save in progress
        { ".other.saving", true, false },              // not ours
        { ".4711-6-0BADC0DE.saving", true, false },    // ours are lower-case hex
        { "4711-7-0badc0de.saving", true, false },
    };

    // One real preset, so the list check below shows that no temporary is ever listed.
    PresetFolders::write (user ("Warm.json"), "{}");
    std::vector<juce::File> files;
    for (const auto& c : cases)
        files.push_back (leftOver (c.file, c.old ? hourAgo : juce::Time::getCurrentTime()));

    SorrelinAudioProcessor p; // scans

    for (size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE (cases[i].file);
        EXPECT_EQ (files[i].exists(), ! cases[i].removed);
    }
    EXPECT_EQ (asVector (p.userPresets), std::vector<juce::String> { "Warm" });

    // The next save into a folder clears it as well.
    const auto again = leftOver ("Live/.4711-8-0badc0de.saving", hourAgo);
    const auto elsewhere = leftOver ("Bass/.4711-9-0badc0de.saving", hourAgo);
    // writeUserPreset cleans the folder it writes into, so the leftover in Live goes and the one
    // in Bass stays.
    ASSERT_TRUE (p.writeUserPreset ("Live/New", nullptr, nullptr));
    EXPECT_FALSE (again.exists());
    EXPECT_TRUE (elsewhere.exists()); // left for the next scan
}

TEST_F (PresetLists, TheFactoryScanListsFullPathsWithoutExtension)
{
    // Hidden files, the default preset, anything below a .bundle folder, and non-JSON files stay
    // out of the factory list.
    for (const char* f : { "Bass/Warm.json", "Clean.json", "Bass/.hidden.json", "SorrelinDefault.json", "x.bundle/In.json",
                           "readme.txt" })
        PresetFolders::write (folders.factory.getChildFile (f), "{}");

    SorrelinAudioProcessor p;
    EXPECT_EQ (asVector (p.factoryPresets), (std::vector<juce::String> { factoryName ("Bass/Warm.json"), factoryName ("Clean.json") }));
    // factoryBase is the internal number of the first factory preset. A third argument of true
    // gives the path relative to the factory folder with a leading slash; false gives the full
    // path.
    EXPECT_EQ (p.getUserPresetName (PresetHandler::factoryBase, false, true), "/Bass/Warm");
    EXPECT_EQ (p.getUserPresetName (PresetHandler::factoryBase, false, false), factoryName ("Bass/Warm.json"));
}

TEST_F (PresetLists, TheStandaloneListsItsFactoryPresetsWhateverFolderItIsInstalledIn)
{
    // Installed below a folder named Plugins; nested plug-in bundles below the factory folder stay out.
    const auto factory = folders.base.getChildFile ("Plugins/Sorrelin.appex/Resources/factory");
    // Set before the standalone is made so that its constructor scans this folder.
    PresetHandler::useFactoryFolder (factory);
    for (const char* f : { "Bass/Warm.json", "Clean.json", "Plugins/In.json", "Inner.appex/In.json" })
        PresetFolders::write (factory.getChildFile (f), "{}");

    const auto standalone = harness::makeStandalone();

    const auto name = [&] (const char* f) { return factory.getChildFile (f).getFullPathName().upToLastOccurrenceOf (".", false, false); };
    EXPECT_EQ (asVector (standalone->factoryPresets), (std::vector<juce::String> { name ("Bass/Warm.json"), name ("Clean.json") }));
}

TEST_F (PresetLists, NumbersAndNamesInBothNumberings)
{
    // The three user presets take host numbers 0 to 2, so the host numbering continues with the
    // factory presets at 3; internally, the factory presets start at 100000.
    for (const char* f : { "A.json", "B.json", "C.json" })
        PresetFolders::write (user (f), "{}");
    for (const char* f : { "F1.json", "F2.json" })
        PresetFolders::write (folders.factory.getChildFile (f), "{}");

    SorrelinAudioProcessor p;
    const auto f1 = factoryName ("F1.json");

    struct Case { const char* name; int number; bool host; juce::String expected; };
    // Host 5 is 3 + 2, one past the two factory presets, and internal 100002 is likewise one past.
    // Internal 3 falls in the gap between the last user preset (2) and 100000, so it names
    // nothing. Each named case also checks that the reverse lookup gives the number back.
    const Case cases[] = {
        { "first user", 0, false, "A" },
        { "last user", 2, true, "C" },
        { "first factory, internal", 100000, false, f1 },
        { "first factory, host", 3, true, f1 },
        { "past the factory list, host", 5, true, {} },
        { "past the factory list, internal", 100002, false, {} },
        { "between the lists, internal", 3, false, {} },
        { "negative, internal", -1, false, {} },
        { "negative, host", -1, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (p.getUserPresetName (c.number, c.host, false), c.expected);
        if (c.expected.isNotEmpty())
            EXPECT_EQ (p.getUserPresetIndx (c.expected, c.host), c.number);
    }

    EXPECT_EQ (p.getUserPresetIndx ("F1", false), -1); // a factory preset only by its full path
    EXPECT_EQ (p.getUserPresetIndx ("Nope", true), -1);
    EXPECT_EQ (p.getUserPresetIndx ("", true), -1);
}

TEST_F (PresetLists, WithoutUserPresetsHostProgramZeroIsTheFirstFactoryPreset)
{
    PresetFolders::write (folders.factory.getChildFile ("Only.json"), "{}");
    SorrelinAudioProcessor p;
    // With no user presets, the host numbering starts directly with the factory list.
    EXPECT_EQ (p.getUserPresetName (0, true, true), "/Only");
}

TEST_F (PresetLists, AFileOutsideTheFolderIsNotListed)
{
    SorrelinAudioProcessor p;
    folders.localUserFolder().createDirectory();
    auto outside = PresetFolders::write (folders.base.getChildFile ("elsewhere/Out.json"), "{}");
    // A file that is not below the given folder is not inserted.
    p.insertPresetOrSampleFile (outside, folders.localUserFolder());
    EXPECT_TRUE (p.userPresets.empty());

    // A folder that is no directory names the file by its file name.
    p.insertPresetOrSampleFile (outside, folders.base.getChildFile ("no-such-folder"));
    EXPECT_EQ (asVector (p.userPresets), (std::vector<juce::String> { "Out" }));
}

TEST_F (PresetLists, ARescanKeepsTheCurrentPresetByName)
{
    PresetFolders::write (user ("B.json"), "{}");
    SorrelinAudioProcessor p;
    // Marks B, at index 0, as the current preset by name.
    p.setCurrentPreset ({ 0, "B", {}, {} });

    PresetFolders::write (user ("A.json"), "{}");
    // After A is added, the rescan sorts A first, so the current preset follows its name B to
    // index 1 and the host program moves with it.
    p.getUserPresetNames (1);
    EXPECT_EQ (p.currentPresetIndex(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 1);

    user ("B.json").deleteFile();
    p.getUserPresetNames (0); // no rescan
    EXPECT_EQ (p.userPresets.size(), 2u);
    // Once B's file is gone, the rescan finds no entry with the current name, so the index becomes
    // -1.
    p.getUserPresetNames (1);
    EXPECT_EQ (p.currentPresetIndex(), -1);
}

TEST_F (PresetLists, ALocalFolderThatDoesNotExistIsNotCreatedByTheScan)
{
    SorrelinAudioProcessor p;
    EXPECT_TRUE (p.userPresets.empty());
    // Scanning a missing folder must not create it.
    EXPECT_FALSE (folders.localUserFolder().exists());
}

TEST_F (PresetLists, AnExistingSyncedRootMakesTheContainerTheUserFolder)
{
    folders.cloudRoot = folders.base.getChildFile ("cloud");
    folders.cloudRoot.createDirectory();
    // The synced root is read from this environment variable when the processor is constructed.
    setenv ("SORRELIN_CLOUD_ROOT", folders.cloudRoot.getFullPathName().toRawUTF8(), 1);
    PresetFolders::write (folders.cloudDocuments().getChildFile ("Synced.json"), "{}");
    PresetFolders::write (user ("Local.json"), "{}");

    SorrelinAudioProcessor p;
    EXPECT_EQ (p.mIs_iCloudEnabled, 1);
    // With the synced folder in use, it is directory 0 and the local folder is directory 1; only
    // the synced folder is listed, so Local.json stays out.
    EXPECT_EQ (p.getPresetDir (0), folders.cloudDocuments());
    EXPECT_EQ (p.getPresetDir (1), folders.localUserFolder());
    EXPECT_EQ (asVector (p.userPresets), (std::vector<juce::String> { "Synced" }));

    // A path of one character is no container path.
    p.iCloudContainerPath = "/";
    // getPresetDir (0) still answers the synced documents folder.
    EXPECT_EQ (p.getPresetDir (0), folders.cloudDocuments());
}

TEST_F (PresetLists, ARootThatIsMissingFallsBackToTheLocalFolderAndIsNotCreated)
{
    const auto missing = folders.base.getChildFile ("unmounted");
    // The root names a folder that does not exist, as when a share is not mounted.
    setenv ("SORRELIN_CLOUD_ROOT", missing.getFullPathName().toRawUTF8(), 1);
    PresetFolders::write (user ("Local.json"), "{}");

    SorrelinAudioProcessor p;
    EXPECT_EQ (p.mIs_iCloudEnabled, 0);
    EXPECT_EQ (asVector (p.userPresets), (std::vector<juce::String> { "Local" }));
    EXPECT_FALSE (missing.exists());
}
