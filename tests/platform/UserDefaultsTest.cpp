#include "platform/UserDefaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <list>
#include <thread>

namespace UserDefaults = sorrelin::UserDefaults;

namespace
{
    /** Child mode: sets `count` integer keys named `prefix` + i (args: prefix, count). */
    int setKeys (const std::vector<std::string>& args)
    {
        if (args.size() != 2)
            return 2;
        for (int i = 0; i < std::stoi (args[1]); ++i)
            UserDefaults::setInteger (args[0] + std::to_string (i), i);
        return 0;
    }

    const testchild::Mode setKeysMode ("user-defaults-set-keys", &setKeys);

    juce::PropertiesFile openDirectly (const juce::File& f)
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.millisecondsBeforeSaving = -1;
        return juce::PropertiesFile (f, o);
    }
}

/** A home of its own per test, with XDG_CONFIG_HOME unset; both are put back afterwards. */
class UserDefaultsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        home = juce::File::createTempFile ("user-defaults-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    void TearDown() override
    {
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        home.deleteRecursively();
    }

    juce::String oldHome;
    juce::File home;
};

TEST_F (UserDefaultsTest, LiveInTheConfigFolderAndLeaveTheHomeFolderAlone)
{
    struct Case { const char* xdgConfigHome; const char* expectedUnderHome; };
    const Case cases[] = {
        { nullptr, ".config/Sorrelin/Sorrelin.settings" },
        { "relative/config", ".config/Sorrelin/Sorrelin.settings" }, // the XDG rule ignores a relative path
        { "", ".config/Sorrelin/Sorrelin.settings" },
        { "ABSOLUTE", "xdg/Sorrelin/Sorrelin.settings" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xdgConfigHome == nullptr ? "unset" : c.xdgConfigHome);
        home.deleteRecursively();
        home.createDirectory();

        if (c.xdgConfigHome == nullptr)
            unsetenv ("XDG_CONFIG_HOME");
        else if (juce::String (c.xdgConfigHome) == "ABSOLUTE")
            setenv ("XDG_CONFIG_HOME", home.getChildFile ("xdg").getFullPathName().toRawUTF8(), 1);
        else
            setenv ("XDG_CONFIG_HOME", c.xdgConfigHome, 1);

        const auto expected = home.getChildFile (c.expectedUnderHome);
        EXPECT_EQ (UserDefaults::settingsFile().getFullPathName(), expected.getFullPathName());

        UserDefaults::setInteger ("kAppPrefMidiChannel", 4);
        EXPECT_TRUE (expected.existsAsFile());
        EXPECT_EQ (UserDefaults::getInteger ("kAppPrefMidiChannel", 0), 4);
        EXPECT_FALSE (home.getChildFile ("Sorrelin").exists()) << "a visible folder in the home folder";
    }
}

TEST_F (UserDefaultsTest, KeysThatOthersWroteMeanwhileAreReadAndKept)
{
    UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", 1);
    EXPECT_EQ (UserDefaults::getString ("SyncedFolderRoot"), "");

    // Another instance, or the user in an editor, adds a key and changes one.
    {
        auto other = openDirectly (UserDefaults::settingsFile());
        other.setValue ("SyncedFolderRoot", "/srv/sync");
        other.setValue ("kAppPrefMidiChannel", 6);
        ASSERT_TRUE (other.save());
    }

    EXPECT_EQ (UserDefaults::getString ("SyncedFolderRoot"), "/srv/sync");
    EXPECT_EQ (UserDefaults::getInteger ("kAppPrefMidiChannel", 0), 6);

    UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", 2);

    const auto after = openDirectly (UserDefaults::settingsFile());
    EXPECT_EQ (after.getValue ("SyncedFolderRoot"), "/srv/sync");
    EXPECT_EQ (after.getIntValue ("kAppPrefMidiChannel"), 6);
    EXPECT_EQ (after.getIntValue ("kAppPrefMidiProgChangeMode"), 2);
}

TEST_F (UserDefaultsTest, AnOlderVersionsSettingsAreTakenOverOnceAndLeftAsTheyWere)
{
    const auto legacy = home.getChildFile ("Sorrelin/Sorrelin.settings");
    ASSERT_EQ (UserDefaults::legacySettingsFile().getFullPathName(), legacy.getFullPathName());
    {
        ASSERT_TRUE (legacy.getParentDirectory().createDirectory());
        auto old = openDirectly (legacy);
        old.setValue ("kAppPrefMidiChannel", 5);
        old.setValue ("SyncedFolderRoot", "/srv/old-sync");
        ASSERT_TRUE (old.save());
    }
    const auto legacyText = legacy.loadFileAsString();

    // Read before anything is written: nothing is created.
    EXPECT_EQ (UserDefaults::getInteger ("kAppPrefMidiChannel", 0), 5);
    EXPECT_FALSE (UserDefaults::settingsFile().exists());

    UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", 2);

    const auto now = openDirectly (UserDefaults::settingsFile());
    EXPECT_EQ (now.getIntValue ("kAppPrefMidiChannel"), 5);
    EXPECT_EQ (now.getValue ("SyncedFolderRoot"), "/srv/old-sync");
    EXPECT_EQ (now.getIntValue ("kAppPrefMidiProgChangeMode"), 2);
    EXPECT_EQ (legacy.loadFileAsString(), legacyText);

    // From now on the old file is not read.
    {
        auto old = openDirectly (legacy);
        old.setValue ("kAppPrefMidiChannel", 9);
        ASSERT_TRUE (old.save());
    }
    EXPECT_EQ (UserDefaults::getInteger ("kAppPrefMidiChannel", 0), 5);
    UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", 3);
    EXPECT_EQ (openDirectly (UserDefaults::settingsFile()).getIntValue ("kAppPrefMidiChannel"), 5);
}

TEST_F (UserDefaultsTest, AnUnreadableFileIsReportedAndLeftAsItIs)
{
    const auto file = UserDefaults::settingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"SyncedFolderRoot\" val=\"/srv/s"));

    LogCapture log;
    EXPECT_EQ (UserDefaults::getInteger ("kAppPrefMidiChannel", 7), 7);
    UserDefaults::setInteger ("kAppPrefMidiChannel", 3);

    EXPECT_EQ (file.loadFileAsString(), "<PROPERTIES><VALUE name=\"SyncedFolderRoot\" val=\"/srv/s");
    EXPECT_EQ (log.count ("cannot be read"), 1) << log.all().joinIntoString ("\n");
}

TEST_F (UserDefaultsTest, ProcessesAndThreadsChangingKeysAtOnceLoseNone)
{
    Watchdog watchdog ("processes and threads changing the settings", std::chrono::seconds (120));
    constexpr int keysEach = 150;

    std::list<testchild::Process> processes;
    for (const char* prefix : { "processA", "processB" })
    {
        processes.emplace_back ("user-defaults-set-keys", std::vector<std::string> { prefix, std::to_string (keysEach) },
                                std::chrono::seconds (100));
        ASSERT_TRUE (processes.back().started());
    }

    std::vector<std::thread> threads;
    for (const char* prefix : { "threadA", "threadB" })
        threads.emplace_back ([prefix] { setKeys ({ prefix, std::to_string (keysEach) }); });
    for (auto& t : threads)
        t.join();

    for (auto& p : processes)
        EXPECT_TRUE (p.waitForSuccess()) << p.outcome();

    const auto all = openDirectly (UserDefaults::settingsFile());
    int missing = 0;
    for (const char* prefix : { "processA", "processB", "threadA", "threadB" })
        for (int i = 0; i < keysEach; ++i)
            missing += all.getValue (prefix + juce::String (i)) == juce::String (i) ? 0 : 1;

    EXPECT_EQ (missing, 0) << "of " << 4 * keysEach << " keys";
}
