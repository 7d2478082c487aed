/*
 * Checks loading, saving, stepping through and removing presets, and what the processor does with
 * files that are not presets. The fixture writes two user presets (Warm with Out Gain 3, Live/Warm
 * with -3) and two factory presets (Bass/Deep 6, Clean -6) before it constructs the processor, so
 * the constructor's scan lists them. Sorted, Live/Warm is user index 0 and Warm is index 1.
 * Results are observed through return codes, the current name and index, the presetModified mark,
 * program changes counted by HostDisplayCounter, and log lines caught by LogCapture.
 * UnwritableFolder makes a folder refuse writes so failed saves and removals can be tested.
 */
#include "plugin/PluginProcessor.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/Watchdog.h"
#include "platform/FolderWatch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Reads Out Gain in the values the preset files store, e.g. 3 after loading Warm.
    float outGain (SorrelinAudioProcessor& p) { return p.getParameterValue (ParamIndex::outGain); }

    /** Counts the host notifications the processor sends. */
    struct HostDisplayCounter : juce::AudioProcessorListener
    {
        // Registers in the constructor and unregisters in the destructor, so a counter must not
        // outlive its processor.
        explicit HostDisplayCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostDisplayCounter() override { processor.removeListener (this); }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Counts only changes flagged as program changes; other notifications add nothing.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { programChanges += d.programChanged ? 1 : 0; }
        juce::AudioProcessor& processor;
        int programChanges = 0;
    };

    /** An unwritable folder, also for root where the file system has the immutable flag. */
    struct UnwritableFolder
    {
        explicit UnwritableFolder (juce::File f) : folder (std::move (f))
        {
            // Root bypasses permission bits, so a read-only mode would not stop its writes; for
            // root, the immutable inode flag is used instead.
            if (geteuid() != 0)
            {
                // works stays false if the mode could not be changed, and the tests that need it
                // then skip.
                works = folder.setReadOnly (true, false);
                return;
            }
            works = immutable = setImmutable (true);
        }

        ~UnwritableFolder()
        {
            // Undoes whichever method the constructor used, so the folder is writable again after
            // the test.
            if (immutable)
                setImmutable (false);
            else
                folder.setReadOnly (false, false);
        }

        // Reads the directory's inode flags, sets or clears FS_IMMUTABLE_FL, and writes them back.
        // It returns false if the open or either ioctl fails, e.g. on a file system without that
        // flag, and closes the descriptor whenever it was opened.
        bool setImmutable (bool on)
        {
            const int fd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            bool ok = fd >= 0 && ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ok && ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            if (fd >= 0)
                close (fd);
            return ok;
        }

        juce::File folder;
        bool works = false, immutable = false;
    };
}

class PresetLoadSave : public testing::Test
{
protected:
    void SetUp() override
    {
        // The files must exist before the processor is made, because its constructor scans the
        // folders.
        PresetFolders::write (user ("Warm.json"), PresetFolders::presetText (3.0f, "Ana"));
        PresetFolders::write (user ("Live/Warm.json"), PresetFolders::presetText (-3.0f, "Bo"));
        PresetFolders::write (folders.factory.getChildFile ("Bass/Deep.json"), PresetFolders::presetText (6.0f, "Calderwick"));
        PresetFolders::write (folders.factory.getChildFile ("Clean.json"), PresetFolders::presetText (-6.0f, "Calderwick"));
        processor = std::make_unique<SorrelinAudioProcessor>();
    }

    juce::File user (const juce::String& relative) const { return folders.localUserFolder().getChildFile (relative); }
    juce::String factory (const char* relative) const { return folders.factory.getChildFile (relative).getFullPathName(); }

    PresetFolders folders;
    // Made in SetUp, after the preset files exist.
    std::unique_ptr<SorrelinAudioProcessor> processor;
};

TEST_F (PresetLoadSave, LoadsByNameByPathAndFromOutside)
{
    const auto outside = PresetFolders::write (folders.base.getChildFile ("shared/Gift.json"), PresetFolders::presetText (1.5f));

    struct Case { const char* name; juce::String request; int code; float gain; juce::String current; int index; };
    // A code of 0 means a listed preset was loaded and 1 means a file outside both folders. The
    // index is the position in the user list, 100000 for the first factory preset and -1 for an
    // outside file. An absolute path to a user file is reported under its relative name.
    const Case cases[] = {
        { "user name", "Warm", 0, 3.0f, "Warm", 1 },
        { "user name in a sub-folder", "Live/Warm", 0, -3.0f, "Live/Warm", 0 },
        { "user file by absolute path", user ("Warm.json").getFullPathName(), 0, 3.0f, "Warm", 1 },
        { "factory by full path without extension", factory ("Bass/Deep"), 0, 6.0f, factory ("Bass/Deep"), 100000 },
        { "a file outside both folders", outside.getFullPathName(), 1, 1.5f, outside.getFullPathName(), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset before each load so the checked gain comes from the preset.
        processor->setParameterValue (ParamIndex::outGain, 0.0f, 0);
        EXPECT_EQ (processor->loadUserPreset (c.request, 0), c.code);
        // The tolerance is 60 × 2^-23, about 7.2e-6.
        EXPECT_NEAR (outGain (*processor), c.gain, 60.0f * 0x1p-23f); // one step of the normalised value
        EXPECT_EQ (processor->currentPresetName(), c.current);
        EXPECT_EQ (processor->currentPresetIndex(), c.index);
        EXPECT_EQ (processor->presetModified.load(), 0);
    }
}

TEST_F (PresetLoadSave, WhatIsNotAPresetLoadsNothingAndChangesNothing)
{
    // Warm is loaded and then marked modified, so every failing request below can be shown to keep
    // both.
    ASSERT_EQ (processor->loadUserPreset ("Warm", 0), 0);
    processor->presetModified = 1;
    PresetFolders::write (user ("Broken.json"), "{\"Out Gain\": 9.0, ");
    PresetFolders::write (user ("Empty.json"), "");
    PresetFolders::write (user ("Array.json"), "[1, 2]");
    // Rescans so that Broken, Empty and Array are listed and fail for their content, not their
    // absence. The rescan also moves Warm: Array, Broken, Empty, Live/Warm, Warm puts it at index
    // 4, which is read back rather than assumed.
    processor->getUserPresetNames (1);
    const int warmIndex = processor->currentPresetIndex();

    const juce::String requests[] = {
        "Nope",                             // not in the list
        factory ("Bass/Deep") + ".json",    // the factory list holds paths without extension
        "Deep",                             // a factory name without its folder is looked up as a user name
        "Bass/Deep",
        folders.base.getChildFile ("missing.json").getFullPathName(),
        "Broken", "Empty", "Array",         // files that hold no state
        "",
    };

    for (const auto& r : requests)
    {
        SCOPED_TRACE (r);
        LogCapture log;
        HostDisplayCounter host (*processor);
        // Every failure returns -1, leaves gain, name, index and mark as they were, sends no host
        // notification, and logs exactly one line.
        EXPECT_EQ (processor->loadUserPreset (r, 0), -1);
        EXPECT_EQ (outGain (*processor), 3.0f);
        EXPECT_EQ (processor->currentPresetName(), "Warm");
        EXPECT_EQ (processor->currentPresetIndex(), warmIndex);
        EXPECT_EQ (processor->presetModified.load(), 1);
        EXPECT_EQ (host.programChanges, 0);
        EXPECT_EQ (log.all().size(), 1);
    }
}

TEST_F (PresetLoadSave, PipesDevicesAndHugeFilesAreNeitherListedNorLoaded)
{
    // Reading any of these whole would hang (a pipe without writer), never end (a device) or stall and
    // exhaust memory (gigabytes).
    Watchdog watchdog ("loading hostile preset files", std::chrono::seconds (30));
    // Pipe is a FIFO and Zero is a link to /dev/zero, so neither is a regular file.
    const auto pipe = user ("Pipe.json"), zero = user ("Zero.json"), huge = user ("Huge.json"), big = user ("Big.json");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
    ASSERT_TRUE (huge.create().wasOk());
    // (5 << 29) + 1 = 2,684,354,561 bytes, past 2^31 = 2,147,483,648, allocated sparsely.
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), ((off_t) 5 << 29) + 1), 0) << "past 2^31, as a sparse file";
    const auto outsidePipe = folders.base.getChildFile ("Pipe.json"), outsideZero = folders.base.getChildFile ("Zero.json");
    ASSERT_EQ (mkfifo (outsidePipe.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (outsideZero, true));
    // maxPresetFileBytes - 1 spaces plus {} is one byte over the limit.
    ASSERT_TRUE (big.replaceWithText (juce::String::repeatedString (" ", (int) PresetHandler::maxPresetFileBytes - 1) + "{}"));

    processor->getUserPresetNames (1);
    const std::vector<juce::String> listed (processor->userPresets.begin(), processor->userPresets.end());
    // Regular files are listed whatever their size, so Huge and Big appear while the pipe and the
    // link do not.
    EXPECT_EQ (listed, (std::vector<juce::String> { "Big", "Huge", "Live/Warm", "Warm" }));

    // The folder watch skips the non-regular files too.
    for (const auto& entry : sorrelin::FolderWatch::look (folders.localUserFolder(), "*.json"))
        EXPECT_FALSE (entry.path.contains ("Pipe") || entry.path.contains ("Zero")) << entry.path;

    ASSERT_EQ (processor->loadUserPreset ("Warm", 0), 0);

    struct Case { juce::String request; const char* logged; };
    // Inside the folder, a non-regular file is unlisted, so by name or by path it is reported as
    // not existing. Outside the folder, the file check itself reports it. Oversized files are
    // refused as too large.
    const Case cases[] = {
        { "Pipe", "does NOT exists" },
        { pipe.getFullPathName(), "does NOT exists" },
        { zero.getFullPathName(), "does NOT exists" },
        { outsidePipe.getFullPathName(), "is not a regular file" },
        { outsideZero.getFullPathName(), "is not a regular file" },
        { "Huge", "is too large" },
        { huge.getFullPathName(), "is too large" },
        { "Big", "is too large" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.request);
        LogCapture log;
        EXPECT_EQ (processor->loadUserPreset (c.request, 0), -1);
        EXPECT_EQ (log.count (c.logged), 1) << log.all().joinIntoString ("\n");
        EXPECT_EQ (outGain (*processor), 3.0f);
        EXPECT_EQ (processor->currentPresetName(), "Warm");
    }

    // A default preset that is a pipe: the instance still starts, with its defaults.
    big.deleteFile();
    ASSERT_EQ (mkfifo (user ("SorrelinDefault.json").getFullPathName().toRawUTF8(), 0644), 0);
    LogCapture log;
    // This instance's start-up load of the default preset meets the FIFO, logs it once, and keeps
    // the parameter defaults.
    SorrelinAudioProcessor starting;
    EXPECT_EQ (outGain (starting), 0.0f);
    EXPECT_EQ (log.count ("is not a regular file"), 1);
}

TEST_F (PresetLoadSave, NamesFromThePresetFolderGiveOneBoundedLogLine)
{
    // Files a sync tool brought in, named by someone else, none of them a preset that loads.
    const auto separator = juce::String::charToString (0x2028);
    // The file name carries a line break and a copy of a log message, and the file holds an array,
    // not a preset.
    PresetFolders::write (user ("Forged\nSorrelin : preset loaded.json"), "[1, 2]");
    PresetFolders::write (user ("Sep" + separator + "arated.json"), "{\"Out Gain\": ");
    PresetFolders::write (user (juce::String::repeatedString ("n", 200) + ".json"), "[]");
    const auto large = user ("Esc\x1b[31m.json");
    PresetFolders::write (large, "{}");
    // One byte over maxPresetFileBytes, so this file fails as too large.
    ASSERT_EQ (truncate (large.getFullPathName().toRawUTF8(), (off_t) PresetHandler::maxPresetFileBytes + 1), 0);
    // Rescans so the four names are listed, then loads Warm as the state each failure must keep.
    processor->getUserPresetNames (1);
    ASSERT_EQ (processor->loadUserPreset ("Warm", 0), 0);

    // Each name shows in quote marks, escaped, and cut when long.
    struct Case { const char* name; juce::String request; juce::StringArray shown; };
    const Case cases[] = {
        { "a listed name with a line break", "Forged\nSorrelin : preset loaded",
          { R"(Forged\nSorrelin : preset loaded.json" is not a preset file)" } },
        { "a listed name with a separator", "Sep" + separator + "arated", { R"(Sep\u2028arated.json" is not a preset file)" } },
        { "a listed long name", juce::String::repeatedString ("n", 200),
          { juce::String::fromUTF8 ("\xe2\x80\xa6") + juce::String::repeatedString ("n", 31) + ".json\" (",
            " characters) is not a preset file" } },
        { "a listed name with a terminal escape", "Esc\x1b[31m", { R"(Esc\u001B[31m.json" is too large)" } },
        { "an unlisted name with a line break", "Gone\nSorrelin : preset loaded",
          { R"(selected preset "Gone\nSorrelin : preset loaded" does NOT exists)" } },
        { "an unlisted 1 MiB name", juce::String::repeatedString ("m", 1 << 20),
          { "selected preset \"mmmm", "\" (1048576 characters) does NOT exists" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LogCapture log;
        EXPECT_EQ (processor->loadUserPreset (c.request, 0), -1);
        EXPECT_EQ (outGain (*processor), 3.0f);
        EXPECT_EQ (processor->currentPresetName(), "Warm");

        const auto lines = log.all();
        // One line per failure, at most 300 characters long and with no raw control character;
        // rawControlCharacterIn returns an empty string when there is none.
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("|").substring (0, 400);
        for (const auto& fragment : c.shown)
            EXPECT_TRUE (lines[0].contains (fragment)) << fragment << "\n" << lines[0].substring (0, 300);
        EXPECT_LE (lines[0].length(), 300) << lines[0].substring (0, 300);
        EXPECT_EQ (rawControlCharacterIn (lines[0]), juce::String()) << lines[0].substring (0, 300);
    }
}

TEST_F (PresetLoadSave, APresetNeverChangesTheMidiSettings)
{
    // MIDI settings differ from those in the file; the load must leave them alone while still
    // applying Mix.
    processor->mMidiProgChangeMode = 1;
    processor->mMidiProgChangeChannel = 4;
    processor->mMidiCCReceiveMode = 0;
    processor->mMidiReceiveFromDAW = 0;
    PresetFolders::write (user ("Midi.json"), "{\"version\": 66049, \"midi_progr_change_mode\": 2, \"midi_progr_change_channel\": 9,"
                                              " \"midi_CC_receive_mode\": 1, \"midi_receive_from_DAW\": 1, \"Mix\": 50.0}");
    processor->getUserPresetNames (1);

    ASSERT_EQ (processor->loadUserPreset ("Midi", 0), 0);
    EXPECT_EQ (processor->getParameterValue (ParamIndex::mix), 50.0f);
    EXPECT_EQ (processor->mMidiProgChangeMode.load(), 1);
    EXPECT_EQ (processor->mMidiProgChangeChannel.load(), 4);
    EXPECT_EQ (processor->mMidiCCReceiveMode.load(), 0);
    EXPECT_EQ (processor->mMidiReceiveFromDAW.load(), 0);
}

TEST_F (PresetLoadSave, OnlyLoadsTheHostAskedForSkipTheHostNotification)
{
    HostDisplayCounter host (*processor);
    // A second argument of 0 notifies the host of the program change; 1 loads without notifying.
    processor->loadUserPreset ("Warm", 0);
    EXPECT_EQ (host.programChanges, 1);
    processor->loadUserPreset ("Live/Warm", 1);
    EXPECT_EQ (host.programChanges, 1);
}

TEST_F (PresetLoadSave, NextAndPreviousStayInTheirListAndDoNotWrap)
{
    struct Step { const char* name; bool next; juce::String expected; };
    const juce::String deep = factory ("Bass/Deep"), clean = factory ("Clean");
    // The user list is Live/Warm then Warm; stepping stops at either end and never continues into
    // the factory list.
    const Step steps[] = {
        { "first user, previous: stays", false, "Live/Warm" },
        { "next user", true, "Warm" },
        { "last user, next: no crossing into factory", true, "Warm" },
        { "previous user", false, "Live/Warm" },
    };

    ASSERT_EQ (processor->loadUserPreset ("Live/Warm", 0), 0);
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        s.next ? processor->loadNextUserPreset() : processor->loadPrevUserPreset();
        EXPECT_EQ (processor->currentPresetName(), s.expected);
    }

    // By full path, Bass/Deep sorts before Clean. Previous from Deep therefore stays, and next
    // reaches Clean with its gain -6 and then stops.
    ASSERT_EQ (processor->loadUserPreset (deep, 0), 0);
    processor->loadPrevUserPreset();
    EXPECT_EQ (processor->currentPresetName(), deep);
    processor->loadNextUserPreset();
    EXPECT_EQ (processor->currentPresetName(), clean);
    EXPECT_EQ (outGain (*processor), -6.0f);
    processor->loadNextUserPreset();
    EXPECT_EQ (processor->currentPresetName(), clean);

    // An outside file or no preset: nothing to step from.
    const auto outside = PresetFolders::write (folders.base.getChildFile ("Out.json"), PresetFolders::presetText (1.0f));
    // An outside file has index -1, so next and previous leave it current.
    ASSERT_EQ (processor->loadUserPreset (outside.getFullPathName(), 0), 1);
    processor->loadNextUserPreset();
    processor->loadPrevUserPreset();
    EXPECT_EQ (processor->currentPresetName(), outside.getFullPathName());
}

TEST_F (PresetLoadSave, SavesWithAuthorAndCommentToASubFolder)
{
    processor->setParameterValue (ParamIndex::outGain, 4.5f, 0);
    juce::String author ("Cy"), comment ("for the chorus");
    // Author and comment are passed by pointer, and later tests pass null to leave them out. The
    // sub-folder Songs did not exist before this save.
    ASSERT_TRUE (processor->writeUserPreset ("Songs/Chorus", &author, &comment));

    const auto file = user ("Songs/Chorus.json");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor->currentPresetName(), "Songs/Chorus");
    EXPECT_EQ (processor->currentPresetIndex(), processor->getUserPresetIndx ("Songs/Chorus", false));
    EXPECT_EQ (processor->presetModified.load(), 0);
    EXPECT_EQ (processor->presetMadeBy(), "Cy");
    // Three user presets plus two factory ones.
    EXPECT_EQ (processor->getNumPrograms(), 5);

    juce::var saved;
    // The file is JSON, with author, comment, its own name and the parameter values as keys.
    ASSERT_TRUE (juce::JSON::parse (file.loadFileAsString(), saved).wasOk());
    EXPECT_EQ (saved["PresetMadeBy"].toString(), "Cy");
    EXPECT_EQ (saved["PresetComment"].toString(), "for the chorus");
    EXPECT_EQ (saved["currentUserPreset"].toString(), "Songs/Chorus");
    EXPECT_EQ ((double) saved["Out Gain"], 4.5);

    // Loading it elsewhere gives the same sound.
    processor->setParameterValue (ParamIndex::outGain, 0.0f, 0);
    ASSERT_EQ (processor->loadUserPreset ("Songs/Chorus", 0), 0);
    EXPECT_EQ (outGain (*processor), 4.5f);
}

TEST_F (PresetLoadSave, SavingOverAnExistingPresetKeepsTheCurrentOne)
{
    ASSERT_EQ (processor->loadUserPreset ("Live/Warm", 0), 0);
    processor->setParameterValue (ParamIndex::outGain, 7.0f, 0);
    // The overwrite must keep this file's 0600 mode, which is checked at the end.
    ASSERT_EQ (chmod (user ("Warm.json").getFullPathName().toRawUTF8(), 0600), 0); // a private one
    ASSERT_TRUE (processor->writeUserPreset ("Warm", nullptr, nullptr));

    // The loaded preset stays current. Warm already existed, so the list size and Live/Warm's
    // index 0 stay the same.
    EXPECT_EQ (processor->currentPresetName(), "Live/Warm");
    EXPECT_EQ (processor->currentPresetIndex(), 0);
    EXPECT_EQ (processor->presetModified.load(), 0);
    EXPECT_EQ (processor->presetMadeBy(), "Bo"); // no author given: unchanged
    EXPECT_EQ (processor->userPresets.size(), 2u);
    EXPECT_TRUE (user ("Warm.json").loadFileAsString().contains ("\"Out Gain\": 7.0"));

    struct stat info {};
    ASSERT_EQ (stat (user ("Warm.json").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "the save made a private preset readable by others";
}

TEST_F (PresetLoadSave, AFailedSaveKeepsTheOldFileTheListAndTheMarks)
{
    const auto oldText = user ("Warm.json").loadFileAsString();
    ASSERT_EQ (processor->loadUserPreset ("Live/Warm", 0), 0);
    processor->setParameterValue (ParamIndex::outGain, 9.0f, 0);
    ASSERT_EQ (processor->presetModified.load(), 1);

    // Checked after each failed save: file text, list, current name and index, modified mark,
    // author, and program count (2 user + 2 factory) are all unchanged.
    auto expectNothingChanged = [&]
    {
        EXPECT_EQ (user ("Warm.json").loadFileAsString(), oldText);
        EXPECT_EQ (processor->userPresets.size(), 2u);
        EXPECT_EQ (processor->currentPresetName(), "Live/Warm");
        EXPECT_EQ (processor->currentPresetIndex(), 0);
        EXPECT_EQ (processor->presetModified.load(), 1);
        EXPECT_EQ (processor->presetMadeBy(), "Bo");
        EXPECT_EQ (processor->getNumPrograms(), 4);
    };

    juce::String author ("Eve");

    // A folder where the new preset's file should go.
    user ("Blocked.json").createDirectory();
    {
        LogCapture log;
        // Blocked.json is a directory, so the preset file cannot be created at that path.
        EXPECT_FALSE (processor->writeUserPreset ("Blocked", &author, nullptr));
        EXPECT_EQ (log.count ("could NOT be created"), 1);
        expectNothingChanged();
    }

    UnwritableFolder readOnly (folders.localUserFolder());
    // If no folder can be made unwritable, the rest of the test is skipped rather than failed.
    if (! readOnly.works)
        GTEST_SKIP() << "cannot make a folder unwritable here";

    LogCapture log;
    // Both an overwrite and a new name fail in the unwritable folder, each is logged once, and no
    // file is left for New.
    EXPECT_FALSE (processor->writeUserPreset ("Warm", &author, nullptr));
    EXPECT_FALSE (processor->writeUserPreset ("New", &author, nullptr));
    EXPECT_EQ (log.count ("could NOT be created"), 2);
    expectNothingChanged();
    EXPECT_FALSE (user ("New.json").exists());
}

TEST_F (PresetLoadSave, NamesThatLeaveTheFolderOrHitTheDefaultAreRefused)
{
    struct Case { const char* name; bool valid; };
    // Refused: empty, absolute, dot, dot-dot, double-slash and trailing-slash paths, a hidden
    // leaf, tabs, line breaks, blank components, .Trash or .Trash- plus digits folders, and a leaf
    // named exactly SorrelinDefault. Accepted: dotted folders such as .sync or ..x, outer spaces,
    // .Trashy, and lower-case sorrelindefault.
    const Case cases[] = {
        { "Warm", true }, { "Live/Warm", true }, { "a.b", true }, { "Drums/Kit 2 (tight)", true },
        { "caf\xc3\xa9", true }, { "", false }, { "/abs", false }, { "../escape", false }, { "Live/../../x", false },
        { "./here", false }, { "Live/./x", false }, { "a//b", false }, { "trailing/", false }, { ".hidden", false },
        { "Live/.hidden", false }, { ".sync/Warm", true }, { "Live/..x/Warm", true },
        { "tab\there", false }, { "new\nline", false }, { "SorrelinDefault", false }, { "Live/SorrelinDefault", false },
        { "   ", false }, { "Live/ /Warm", false }, { ".Trash/Warm", false },
        { "Live/.Trash/Warm", false }, { " Warm ", true }, { "My.Trashy", true }, { "Live/.Trashy/Warm", true },
        { ".Trash-1000/Warm", false }, { "Live/.Trash-0/Warm", false }, { "Live/.Trash1000/Warm", true },
        { "sorrelindefault", true }, { "SorrelinDefault/Pad", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = juce::String::fromUTF8 (c.name);
        // Each refused name must also fail to save and leave the two-entry list unchanged.
        EXPECT_EQ (PresetHandler::isValidUserPresetName (name), c.valid);

        if (! c.valid)
        {
            EXPECT_FALSE (processor->writeUserPreset (name, nullptr, nullptr));
            EXPECT_EQ (processor->userPresets.size(), 2u);
        }
    }

    // No refused name wrote the default file or a file above the user folder.
    EXPECT_FALSE (folders.localUserFolder().getChildFile ("SorrelinDefault.json").exists());
    EXPECT_FALSE (folders.localUserFolder().getParentDirectory().getChildFile ("escape.json").exists());

    // A preset listed from a folder with a leading dot (a sync tool's, say) can be saved over.
    PresetFolders::write (user (".sync/Pad.json"), PresetFolders::presetText (1.0f));
    processor->getUserPresetNames (1);
    ASSERT_EQ (processor->userPresets.count (".sync/Pad"), 1u);
    processor->setParameterValue (ParamIndex::outGain, 2.0f, 0);
    // A leading dot on a folder is allowed, so the listed .sync/Pad saves over its file.
    EXPECT_TRUE (processor->writeUserPreset (".sync/Pad", nullptr, nullptr));
    EXPECT_TRUE (user (".sync/Pad.json").loadFileAsString().contains ("\"Out Gain\": 2.0"));
}

TEST_F (PresetLoadSave, EveryNameThatSavesIsListedByTheNextScanAndLoads)
{
    struct Case { const char* typed; const char* saved; };
    // typed is what is passed to writeUserPreset, and saved is the trimmed name it is stored,
    // listed and loaded under. Only outer whitespace goes, so Live /Warm keeps its inner space.
    const Case cases[] = {
        { "Warm ", "Warm" }, { "\t Pad\t", "Pad" }, { " Live/Warm", "Live/Warm" }, { "My.Trashy", "My.Trashy" },
        { "Bin/.Trashy/Lead", "Bin/.Trashy/Lead" }, { "sorrelindefault", "sorrelindefault" },
        { "SorrelinDefault/Pad", "SorrelinDefault/Pad" }, { "Live /Warm", "Live /Warm" },
    };

    // Each case saves a different gain (1, 2, 3 and so on), so a load that finds an earlier file
    // is caught.
    float gain = 1.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        processor->setParameterValue (ParamIndex::outGain, gain, 0);
        ASSERT_TRUE (processor->writeUserPreset (c.typed, nullptr, nullptr));
        EXPECT_EQ (PresetHandler::trimUserPresetName (c.typed), c.saved);
        EXPECT_TRUE (user ((juce::String (c.saved) + ".json").toRawUTF8()).existsAsFile());

        processor->getUserPresetNames (1);
        EXPECT_EQ (processor->userPresets.count (c.saved), 1u);
        processor->setParameterValue (ParamIndex::outGain, 0.0f, 0);
        EXPECT_EQ (processor->loadUserPreset (c.saved, 0), 0);
        EXPECT_EQ (outGain (*processor), gain);
        gain += 1.0f;
    }

    // Saved under their trimmed names: no second Warm beside the first, no blank menu item.
    for (const auto& name : processor->userPresets)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (name, name.trim());
    }

    // The count is 2 existing + 8 saved - 2 that overwrite Warm and Live/Warm = 8.
    EXPECT_EQ (processor->userPresets.size(), std::size (cases)); // Warm and Live/Warm were there
    EXPECT_FALSE (folders.localUserFolder().getChildFile ("   .json").exists());

    // A blank name is refused by the preset layer itself, whoever asks.
    LogCapture log;
    EXPECT_FALSE (processor->writeUserPreset ("   ", nullptr, nullptr));
    EXPECT_EQ (log.count ("refused"), 1);
}

TEST_F (PresetLoadSave, NamesUpToTheFileNameLimitSave)
{
    // 250 characters plus .json make 255, the longest file name accepted here; 251 characters make
    // 256.
    for (int length : { 243, 250 })
    {
        SCOPED_TRACE (length);
        const auto name = juce::String::repeatedString ("n", length);
        EXPECT_TRUE (processor->writeUserPreset (name, nullptr, nullptr));
        EXPECT_TRUE (user ((name + ".json").toRawUTF8()).existsAsFile());
        EXPECT_EQ (processor->loadUserPreset (name, 0), 0);
    }

    // One more and the file name is too long for the file system: refused whole.
    LogCapture log;
    EXPECT_FALSE (processor->writeUserPreset (juce::String::repeatedString ("n", 251), nullptr, nullptr));
    EXPECT_EQ (log.count ("could NOT be created"), 1);
    // Two fixture presets plus the two long names.
    EXPECT_EQ (processor->userPresets.size(), 4u);
}

TEST_F (PresetLoadSave, RemovingDeletesTheFileOrReportsAndKeepsTheList)
{
    ASSERT_EQ (processor->loadUserPreset ("Warm", 0), 0);
    // Marked so the failed removal at the end can be shown to keep the mark.
    processor->presetModified = 1;

    // An unlisted name returns false.
    EXPECT_FALSE (processor->removeUserPreset ("Nope"));
    EXPECT_TRUE (processor->removeUserPreset ("Live/Warm"));
    EXPECT_FALSE (user ("Live/Warm.json").exists());
    EXPECT_EQ (processor->userPresets.size(), 1u);
    EXPECT_EQ (processor->currentPresetIndex(), 0); // Warm moved up
    // One user preset plus two factory ones.
    EXPECT_EQ (processor->getNumPrograms(), 3);

    UnwritableFolder readOnly (folders.localUserFolder());
    if (! readOnly.works)
        GTEST_SKIP() << "cannot make a folder unwritable here";

    // In the unwritable folder the file cannot be deleted, so the call returns false and the file,
    // list and mark stay.
    EXPECT_FALSE (processor->removeUserPreset ("Warm"));
    EXPECT_TRUE (user ("Warm.json").exists());
    EXPECT_EQ (processor->userPresets.size(), 1u);
    EXPECT_EQ (processor->presetModified.load(), 1);
}

TEST_F (PresetLoadSave, TheDefaultPresetIsAppliedAtStartUpExceptItsWeights)
{
    // The default sets values that differ from the parameter defaults, plus a current-preset name,
    // a window width, a MIDI key and channel weights.
    PresetFolders::write (user ("SorrelinDefault.json"),
                          "{\"version\": 66049, \"Out Gain\": -12.0, \"currentUserPreset\": \"Warm\", \"pluginResizedW\": 500,"
                          " \"midi_progr_change_mode\": 2, \"channel_weights\": [0.5, 0.5]}");
    LogCapture log;
    SorrelinAudioProcessor p;

    EXPECT_EQ (outGain (p), -12.0f);
    EXPECT_EQ (p.mPluginResizedW.load(), 500);
    EXPECT_EQ (p.mMidiProgChangeMode.load(), 2); // the default preset's MIDI keys apply
    // channel_weights in the default file are not applied, so the first weight keeps 1.0.
    EXPECT_EQ (p.mChannelWeights[0].load(), 1.0f);
    // The default's currentUserPreset key does not make Warm current, and the default file is not
    // listed.
    EXPECT_EQ (p.currentPresetName(), "");
    EXPECT_EQ (p.currentPresetIndex(), -1);
    EXPECT_EQ (p.presetModified.load(), 0);
    EXPECT_EQ (p.userPresets.count ("SorrelinDefault"), 0u);
    EXPECT_EQ (log.count ("Load Default file path"), 1);
}

TEST_F (PresetLoadSave, ADamagedDefaultPresetIsIgnored)
{
    // Truncated JSON, so the instance starts with the plain defaults.
    PresetFolders::write (user ("SorrelinDefault.json"), "{\"Out Gain\": ");
    SorrelinAudioProcessor p;
    EXPECT_EQ (outGain (p), 0.0f);
}

TEST_F (PresetLoadSave, SaveAsDefaultWritesTheFileTheNextInstanceApplies)
{
    processor->setParameterValue (ParamIndex::outGain, -4.0f, 0);
    // writeDefaultPreset writes SorrelinDefault.json, which the list does not show, so the list
    // stays at two.
    ASSERT_TRUE (processor->writeDefaultPreset());
    EXPECT_EQ (processor->userPresets.size(), 2u);

    SorrelinAudioProcessor next;
    EXPECT_EQ (outGain (next), -4.0f);
}

TEST_F (PresetLoadSave, WithoutADefaultEveryParameterStartsAtItsDefault)
{
    // Every entry of sParameterDefs is checked against its declared default.
    for (const auto& [index, def] : sParameterDefs)
        EXPECT_EQ (processor->getParameterValue (index), def.defaultValue) << def.name;
    EXPECT_EQ (processor->currentPresetName(), "");
    EXPECT_EQ (processor->currentPresetIndex(), -1);
}

TEST (SyncedPresetSave, AMissingSyncedRootFailsTheSaveAndStaysMissing)
{
    // The share is not mounted: saving must neither make its folder on the local disk, where the preset would
    // hide once the share is back, nor report success.
    PresetFolders folders (true);
    // PresetFolders (true) provides a synced root, so this processor uses it as the user folder.
    SorrelinAudioProcessor p;
    ASSERT_EQ (p.mIs_iCloudEnabled, 1);
    // The container path is filled in later through the message loop, so messages are pumped until
    // it arrives, before the first save.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p.iCloudContainerPath.empty(); }));
    // Kept is saved while the share exists, so a listed preset with its file on the share is there
    // for the checks.
    ASSERT_TRUE (p.writeUserPreset ("Kept", nullptr, nullptr));
    const auto answeredPath = p.iCloudContainerPath;

    struct Case { const char* name; bool lookupAnswered; };
    for (const auto& c : { Case { "before the container lookup answered", false }, Case { "after it", true } })
    {
        SCOPED_TRACE (c.name);
        // Both rounds run with the share removed: once with the container path cleared, as before
        // the lookup answers, and once with the answered path restored.
        p.iCloudContainerPath = c.lookupAnswered ? answeredPath : std::string();
        ASSERT_TRUE (folders.cloudRoot.deleteRecursively());

        LogCapture log;
        EXPECT_FALSE (p.writeUserPreset ("New", nullptr, nullptr));
        EXPECT_FALSE (p.writeUserPreset ("Kept", nullptr, nullptr));
        EXPECT_FALSE (p.writeDefaultPreset());
        EXPECT_FALSE (p.removeUserPreset ("Kept")); // its file is on the share, not gone
        // The three writes and the removal each log "is missing" once; the removal also logs
        // "could NOT be removed".
        EXPECT_EQ (log.count ("is missing"), 4);
        EXPECT_EQ (log.count ("could NOT be removed"), 1);

        // None of the calls recreated the root, and the list, the program list and the current
        // preset are as before.
        EXPECT_FALSE (folders.cloudRoot.exists());
        EXPECT_EQ (p.userPresets.count ("New"), 0u);
        EXPECT_EQ (p.userPresets.count ("Kept"), 1u);
        EXPECT_EQ (p.getProgramList()->indexOf ("Kept"), 0);
        EXPECT_EQ (p.currentPresetName(), "Kept");

        ASSERT_TRUE (folders.cloudRoot.createDirectory()); // mounted again
    }
}
