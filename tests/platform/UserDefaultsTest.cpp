#include "platform/UserDefaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <list>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

    /** Child mode: says it is ready, waits for the start, sets one key and succeeds when the change held the
        settings lock (args: ready file, start file, key). The parent's limit ends a child that never starts. */
    int setOneKeyLocked (const std::vector<std::string>& args)
    {
        if (args.size() != 3)
            return 2;
        if (! juce::File (args[0]).create().wasOk())
            return 3;
        while (! juce::File (args[1]).exists())
            std::this_thread::yield();
        LogCapture log;
        UserDefaults::setInteger (args[2], 1);
        return log.count ("cannot lock") == 0 ? 0 : 4;
    }

    const testchild::Mode setOneKeyLockedMode ("user-defaults-set-one-key-locked", &setOneKeyLocked);

    /** Child mode: a peer that holds the settings lock and hangs (args: lock file, a file it creates once it
        holds the lock, seconds to hold it). */
    int holdLock (const std::vector<std::string>& args)
    {
        if (args.size() != 3)
            return 2;
        const int fd = open (args[0].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || flock (fd, LOCK_EX) != 0 || ! juce::File (args[1]).create().wasOk())
            return 3;
        std::this_thread::sleep_for (std::chrono::seconds (std::stoi (args[2])));
        return 0;
    }

    const testchild::Mode holdLockMode ("user-defaults-hold-lock", &holdLock);

    /** Child mode: sets a key as a user who may not read the settings file (root gives itself up for that);
        succeeds when the change was reported as unreadable and not as damage. */
    int setAsOtherUser (const std::vector<std::string>&)
    {
        if (getuid() == 0 && (setgid (65534) != 0 || setuid (65534) != 0))
            return 2;
        LogCapture log;
        UserDefaults::setInteger ("kAppPrefMidiChannel", 3);
        return log.count ("cannot be read") == 1 && log.count ("damaged") == 0 ? 0 : 3;
    }

    const testchild::Mode setAsOtherUserMode ("user-defaults-set-as-other-user", &setAsOtherUser);

    /** The bytes of a block, comparable and printable also when there are none. */
    std::string bytesOf (const juce::MemoryBlock& block)
    {
        return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    juce::Array<juce::File> damagedCopiesBeside (const juce::File& file)
    {
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".damaged-*");
    }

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

TEST_F (UserDefaultsTest, ADamagedFileIsKeptBesideUnderAVisibleNameAndAFreshOneTakesTheChange)
{
    struct Case { const char* what; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "cut short", juce::MemoryBlock ("<PROPERTIES><VALUE name=\"SyncedFolderRoot\" val=\"/srv/s", 52) },
        { "empty", juce::MemoryBlock() },
        { "zeros from a crash", juce::MemoryBlock (512, true) },
        { "another document", juce::MemoryBlock ("<html><body/></html>", 20) },
    };

    const auto file = UserDefaults::settingsFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        home.deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.create().wasOk()); // replaceWithData deletes a file rather than make it empty
        ASSERT_TRUE (c.bytes.isEmpty() || file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        LogCapture log;
        EXPECT_EQ (UserDefaults::getInteger ("kAppPrefMidiChannel", 7), 7);
        UserDefaults::setInteger ("kAppPrefMidiChannel", 3);
        UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", 2);

        // Every choice lands, in a file that reads, and stays for the next start.
        const auto now = openDirectly (file);
        EXPECT_TRUE (now.isValidFile());
        EXPECT_EQ (now.getIntValue ("kAppPrefMidiChannel"), 3);
        EXPECT_EQ (now.getIntValue ("kAppPrefMidiProgChangeMode"), 2);
        EXPECT_EQ (UserDefaults::getInteger ("kAppPrefMidiChannel", 7), 3);

        // The old bytes are kept once, beside it, under a name that says what they are.
        const auto copies = damagedCopiesBeside (file);
        ASSERT_EQ (copies.size(), 1);
        juce::MemoryBlock kept;
        EXPECT_TRUE (copies[0].loadFileAsData (kept));
        EXPECT_EQ (bytesOf (kept), bytesOf (c.bytes));
        EXPECT_FALSE (copies[0].getFileName().startsWithChar ('.'));

        EXPECT_EQ (log.count ("is damaged"), 1) << log.all().joinIntoString ("\n");
        EXPECT_EQ (log.count (copies[0].getFullPathName()), 1);
        EXPECT_EQ (log.count ("starting a fresh settings file"), 1);
    }
}

TEST_F (UserDefaultsTest, AFileThatCannotBeReadIsNoDamageAndIsLeftAsItIs)
{
    const auto file = UserDefaults::settingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // A folder where the file should be.
    {
        ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
        LogCapture log;
        UserDefaults::setInteger ("kAppPrefMidiChannel", 3);
        EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
        EXPECT_EQ (log.count ("cannot be read"), 1) << log.all().joinIntoString ("\n");
        EXPECT_EQ (log.count ("damaged"), 0);
        ASSERT_TRUE (file.deleteRecursively());
    }

    // A file this user may not read.
    const juce::String text ("<PROPERTIES><VALUE name=\"kAppPrefMidiChannel\" val=\"9\"/></PROPERTIES>");
    ASSERT_TRUE (file.replaceWithText (text));
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    testchild::Process other ("user-defaults-set-as-other-user", {}, std::chrono::seconds (30));
    ASSERT_TRUE (other.started());
    EXPECT_TRUE (other.waitForSuccess()) << other.outcome();

    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (file.loadFileAsString(), text);
    EXPECT_TRUE (damagedCopiesBeside (file).isEmpty());
}

TEST_F (UserDefaultsTest, AStuckPeerDelaysAChangeBrieflyAndItsFileIsNeverJudged)
{
    Watchdog watchdog ("changes while a peer holds the settings lock", std::chrono::seconds (90));
    const auto file = UserDefaults::settingsFile();
    const auto lockFile = file.getSiblingFile ("." + file.getFileName() + ".lock");
    const auto held = home.getChildFile ("peer-holds-the-lock");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    auto peer = std::make_unique<testchild::Process> (
        "user-defaults-hold-lock",
        std::vector<std::string> { lockFile.getFullPathName().toStdString(), held.getFullPathName().toStdString(), "40" },
        std::chrono::seconds (45));
    ASSERT_TRUE (peer->started());
    for (int i = 0; i < 2000 && ! held.exists() && peer->isRunning(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_TRUE (held.exists()) << peer->outcome();

    // A sound file: the change waits a little, then is written without the lock, and says so.
    {
        LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        UserDefaults::setInteger ("kAppPrefMidiChannel", 3);
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (15)) << "waited for the peer";
        EXPECT_EQ (openDirectly (file).getIntValue ("kAppPrefMidiChannel"), 3);
        EXPECT_EQ (log.count ("writing it unlocked"), 1) << log.all().joinIntoString ("\n");
    }

    // A file that does not parse while someone else holds the lock is left to its owner. The peer is known
    // to be stuck by now: this change does not wait for it again.
    const juce::String cut ("<PROPERTIES><VALUE name=\"kAppPrefMidiChannel\" va");
    ASSERT_TRUE (file.replaceWithText (cut));
    {
        LogCapture log;
        UserDefaults::setInteger ("kAppPrefMidiChannel", 4);
        EXPECT_EQ (file.loadFileAsString(), cut);
        EXPECT_TRUE (damagedCopiesBeside (file).isEmpty());
        EXPECT_EQ (log.count ("is not locked"), 1) << log.all().joinIntoString ("\n");
        EXPECT_EQ (log.count ("still holds"), 1);
    }

    // Once the peer has gone, the next change sets it aside.
    peer.reset();
    UserDefaults::setInteger ("kAppPrefMidiChannel", 5);
    EXPECT_EQ (openDirectly (file).getIntValue ("kAppPrefMidiChannel"), 5);
    EXPECT_EQ (damagedCopiesBeside (file).size(), 1);
}

TEST_F (UserDefaultsTest, ProcessesMakingTheSettingsFolderAtOnceEachTakeTheLock)
{
    // No settings folder yet: every process creates it, and one that meets a folder on the way that another has
    // just made must still make the rest and lock, not write unlocked.
    Watchdog watchdog ("processes making the settings folder", std::chrono::seconds (100));
    constexpr int processesEach = 6;

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        home.deleteRecursively();
        home.createDirectory();
        const auto signals = juce::File::createTempFile ("user-defaults-signals");
        signals.createDirectory();
        const auto start = signals.getChildFile ("start");

        std::list<testchild::Process> processes;
        for (int i = 0; i < processesEach; ++i)
        {
            const auto ready = signals.getChildFile ("ready" + juce::String (i));
            processes.emplace_back ("user-defaults-set-one-key-locked",
                                    std::vector<std::string> { ready.getFullPathName().toStdString(),
                                                               start.getFullPathName().toStdString(),
                                                               "key" + std::to_string (i) },
                                    std::chrono::seconds (20));
            ASSERT_TRUE (processes.back().started());
        }

        EXPECT_TRUE (waitUntil ([&] { return signals.findChildFiles (juce::File::findFiles, false, "ready*").size()
                                             == processesEach; }, 15000));
        start.create();

        for (auto& p : processes)
            EXPECT_TRUE (p.waitForSuccess()) << p.outcome();

        signals.deleteRecursively();
    }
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
