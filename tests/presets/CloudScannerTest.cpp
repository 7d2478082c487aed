/*
 * Exercises the shared cloud document scanner and the processor instances that register with it.
 * The CloudScanner fixture speeds polling to 15 ms, registers clients under the addresses of its
 * two key bytes, and records each callback's key, document set and thread in calls. Its tear-down
 * unregisters both keys and restores a 1000 ms interval, so later tests start from the usual pace.
 * Tests drive the scanner either through a real folder and startQuery, or by handing looks to
 * processiCloudFiles on the message thread. CloudInstances instead checks, through whole
 * processors, registration counts, preset lists and when the host is told of program changes.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/PluginEditor.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Watchdog.h"

#include <thread>

#include <gtest/gtest.h>

namespace
{
    // One client callback as recorded: the key it was registered under, the document paths it was
    // handed, and whether it ran on the message thread, which the first test requires of every
    // call.
    struct Call
    {
        void* key;
        std::set<std::string> documents;
        bool onMessageThread;
    };

    // Builds the set of full-path strings, the form the scanner reports, so a callback's documents
    // can be compared with the files a test wrote; a file given twice collapses into one entry.
    std::set<std::string> paths (std::initializer_list<juce::File> files)
    {
        std::set<std::string> s;
        for (const auto& f : files)
            s.insert (f.getFullPathName().toStdString());
        return s;
    }

    // Stands in for a host: it listens to the processor from its construction to its destruction
    // and counts only notifications that flag a program change, ignoring parameter changes.
    struct ProgramChangeCounter : juce::AudioProcessorListener
    {
        explicit ProgramChangeCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~ProgramChangeCounter() override { processor.removeListener (this); }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { count += d.programChanged ? 1 : 0; }
        juce::AudioProcessor& processor;
        int count = 0;
    };
}

class CloudScanner : public testing::Test
{
protected:
    void SetUp() override { iCloudDocScanner::setPollIntervalMs (15); }

    void TearDown() override
    {
        // getShared (false) keeps tear-down from creating a scanner that a test never touched;
        // removing both keys also cleans up after a test that failed before unregistering its
        // clients.
        if (auto* scanner = iCloudDocScanner::getShared (false))
            for (auto& key : keys)
                scanner->remove_callback_client (&key);
        iCloudDocScanner::setPollIntervalMs (1000);
    }

    // getShared (true) creates the shared scanner on first use, and the dereference relies on that
    // call returning a scanner.
    static iCloudDocScanner& scanner() { return *iCloudDocScanner::getShared (true); }

    // Every client gets its own copy of this lambda, so the order of entries in calls is the order
    // in which the scanner invoked its clients.
    iCloudDocScanner::ClientCallback recorder()
    {
        return [this] (void* key, std::set<std::string> documents)
        {
            calls.push_back ({ key, std::move (documents), juce::MessageManager::getInstance()->isThisTheMessageThread() });
        };
    }

    /** Waits until the clients have been called `n` more times. */
    bool waitForCalls (size_t n)
    {
        // The target counts from the calls already made: with 2 recorded, waitForCalls (2) returns
        // true once calls holds 4, or false if the pump gives up first.
        const auto target = calls.size() + n;
        return pumpMessagesUntil ([&] { return calls.size() >= target; });
    }

    /** Hands the scanner two looks of a file it has not seen, here on the message thread, so it calls its
        clients before this returns. */
    void announceNewDocument()
    {
        // ++looks gives each call a fresh name (Doc1.json, Doc2.json, ...), so every announcement
        // brings a file the scanner has not seen and triggers one round of client calls.
        const std::vector<sorrelin::FolderWatch::Entry> look { { "/nowhere/Doc" + juce::String (++looks) + ".json", 2, 1 } };
        scanner().processiCloudFiles (look, true);
        scanner().processiCloudFiles (look, false);
    }

    PresetFolders folders { true };
    // Only the addresses of these bytes matter: they are the client keys, and keys[0] is expected
    // to be called before keys[1] whatever the order of registration.
    std::array<char, 2> keys {};
    std::vector<Call> calls;
    int looks = 0;
};

TEST_F (CloudScanner, ReportsAFileOnceItHoldsStillAndCallsClientsInKeyOrder)
{
    const auto docs = folders.cloudDocuments();
    docs.createDirectory();
    const auto a = PresetFolders::write (docs.getChildFile ("A.json"), "{}");
    // The two trash folders hold presets that must stay unreported: the first callback's set holds
    // A.json alone.
    PresetFolders::write (docs.getChildFile (".Trash-1000/files/Thrown.json"), "{}"); // what the user threw away
    PresetFolders::write (docs.getChildFile ("Live/.Trash/Thrown.json"), "{}");

    LogCapture log;
    // Registering keys[1] first shows that call order follows the keys, not registration; a second
    // set_callback on keys[0] must keep the first callback, so only two additions are logged.
    scanner().set_callback (recorder(), &keys[1]);
    scanner().set_callback (recorder(), &keys[0]);
    scanner().set_callback ([] (void*, std::set<std::string>) { ADD_FAILURE() << "replaced"; }, &keys[0]);
    EXPECT_EQ (log.count ("added CloudClient"), 2);
    scanner().startQuery (docs);

    // One scan reaches both clients, so one round is two calls.
    ASSERT_TRUE (waitForCalls (2));
    EXPECT_EQ (calls[0].key, &keys[0]);
    EXPECT_EQ (calls[1].key, &keys[1]);
    EXPECT_EQ (calls[0].documents, paths ({ a }));
    EXPECT_TRUE (calls[0].onMessageThread && calls[1].onMessageThread);
    EXPECT_EQ (scanner().getCloudDocs(), paths ({ a }));

    // Added (in a sub-folder, and a file that is not a preset), then changed, then removed.
    const auto b = PresetFolders::write (docs.getChildFile ("Live/B.json"), "{}");
    // notes.txt is not a .json file and stays out of the set, while B.json in the sub-folder joins
    // it.
    PresetFolders::write (docs.getChildFile ("notes.txt"), "x");
    ASSERT_TRUE (waitForCalls (2));
    EXPECT_EQ (calls.back().documents, paths ({ a, b }));

    const auto before = calls.size();
    PresetFolders::write (b, "{\"Out Gain\": 1.0}");
    // Rewriting B keeps the set of paths as it was; 150 ms spans about ten 15 ms polls, enough for
    // a needless call to show up.
    pumpMessagesFor (150);
    EXPECT_EQ (calls.size(), before); // a change keeps the set: nobody is called

    a.deleteFile();
    ASSERT_TRUE (waitForCalls (2));
    // The second-to-last call opens the last round, so keys[0] still leads after a removal.
    EXPECT_EQ (calls[calls.size() - 2].key, &keys[0]);
    EXPECT_EQ (calls.back().documents, paths ({ b }));
    // One line each for A and B; the rewrite and the deletion add none.
    EXPECT_EQ (log.count ("preset downloaded"), 2);
}

TEST_F (CloudScanner, AFileNameFromTheSyncedFolderGivesOneBoundedLogLine)
{
    // Names that someone else gave files in the synced folder: each shows in quote marks, escaped, cut when long.
    const auto separator = juce::String::charToString (0x2028);
    struct Case { juce::String name, shown; };
    const Case cases[] = {
        { "Forged\nSorrelin removed CloudClient : 0x1", R"(preset downloaded "Forged\nSorrelin removed CloudClient : 0x1.json")" },
        { "Esc\x1b[2J" + separator + "end", R"(preset downloaded "Esc\u001B[2J\u2028end.json")" },
        { juce::String::repeatedString ("n", 1000), "nnnn.json\" (1005 characters)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.substring (0, 40));
        LogCapture log;
        // Two looks of the same entry, as in announceNewDocument, make the scanner report the
        // file, so each case gives exactly one download line.
        const std::vector<sorrelin::FolderWatch::Entry> look { { "/nowhere/" + c.name + ".json", 2, 1 } };
        scanner().processiCloudFiles (look, true);
        scanner().processiCloudFiles (look, false);

        ASSERT_EQ (log.count ("preset downloaded"), 1) << log.all().joinIntoString ("|").substring (0, 400);
        EXPECT_EQ (log.count (c.shown), 1) << log.all().joinIntoString ("|").substring (0, 400);

        for (const auto& line : log.all())
        {
            // The bound covers the long case too: 1000 characters of name plus ".json" is 1005,
            // which the line states instead of printing them all.
            EXPECT_LE (line.length(), 300) << line.substring (0, 300);
            EXPECT_EQ (rawControlCharacterIn (line), juce::String()) << line.substring (0, 300);
        }
    }
}

TEST_F (CloudScanner, StopsWithTheLastClientAndStartsAgainForANewOne)
{
    const auto docs = folders.cloudDocuments();
    docs.createDirectory();

    scanner().set_callback (recorder(), &keys[0]);
    scanner().startQuery (docs);
    ASSERT_TRUE (scanner().isQueryRunning());

    LogCapture log;
    // keys[1] was never registered, so removing it changes nothing and logs nothing.
    scanner().remove_callback_client (&keys[1]); // not registered: not logged
    EXPECT_EQ (log.count ("removed CloudClient"), 0);
    // Removing the last client also stops the query; a repeated removal of the same key afterwards
    // logs no second stop.
    scanner().remove_callback_client (&keys[0]);
    EXPECT_EQ (log.count ("removed CloudClient"), 1);
    EXPECT_EQ (log.count ("No longer watching"), 1);
    EXPECT_FALSE (scanner().isQueryRunning());
    scanner().remove_callback_client (&keys[0]);
    EXPECT_EQ (log.count ("No longer watching"), 1);
}

TEST_F (CloudScanner, WhileAClientIsCalledAnotherThreadRegistersAndUnregistersOthers)
{
    // An instance created or destroyed on the host's thread while the message thread calls a client that is
    // itself waiting on that host thread (the host's lock, in updateHostDisplay).
    enum class Other { registers, unregisters };

    for (const auto other : { Other::registers, Other::unregisters })
    {
        SCOPED_TRACE (other == Other::registers ? "registers" : "unregisters");
        Watchdog watchdog ("a client waiting for another thread", std::chrono::seconds (20));

        std::atomic<bool> inCall { false }, done { false };
        bool doneDuringCall = false;
        int secondCalls = 0;

        // The first client blocks inside its call until the host thread has finished, so
        // doneDuringCall is true only if the other thread's registration or removal went through
        // while this call was still running.
        scanner().set_callback ([&] (void*, std::set<std::string>)
        {
            inCall = true;
            doneDuringCall = waitUntil ([&] { return done.load(); });
        }, &keys[0]);

        // In the unregisters case keys[1] comes after keys[0] in the round, so removing it
        // mid-round must keep the scanner from calling it afterwards.
        if (other == Other::unregisters)
            scanner().set_callback ([&] (void*, std::set<std::string>) { ++secondCalls; }, &keys[1]);

        std::thread host ([&]
        {
            // The host thread acts only once the first client is inside its callback, waiting at
            // most 10 s.
            waitUntil ([&] { return inCall.load(); }, 10000);

            if (other == Other::registers)
                scanner().set_callback ([] (void*, std::set<std::string>) {}, &keys[1]);
            else
                scanner().remove_callback_client (&keys[1]);

            done = true;
        });

        announceNewDocument();
        host.join();

        EXPECT_TRUE (doneDuringCall);
        EXPECT_EQ (secondCalls, 0) << "called after its unregistration returned";
        // Registering leaves two clients, unregistering leaves one.
        EXPECT_EQ (scanner().getNumClients(), other == Other::registers ? 2 : 1);

        for (auto& key : keys)
            scanner().remove_callback_client (&key);
    }
}

TEST_F (CloudScanner, UnregisteringWaitsForTheClientsRunningCallAndEndsItsCalls)
{
    Watchdog watchdog ("unregistering a client that is being called", std::chrono::seconds (20));

    std::atomic<bool> inCall { false }, removed { false };
    bool removedBeforeCallEnded = true;
    int calls = 0;

    scanner().set_callback ([&] (void*, std::set<std::string>)
    {
        ++calls;
        inCall = true;

        // The other thread's unregistration goes ahead and leaves the scanner usable, but does not return
        // while this call runs.
        EXPECT_TRUE (waitUntil ([] { return scanner().getNumClients() == 0; }));
        // The pause gives an unregistration that did not wait for this call the time to return and
        // set removed before it is read.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        removedBeforeCallEnded = removed.load();
    }, &keys[0]);

    std::thread host ([&]
    {
        waitUntil ([&] { return inCall.load(); }, 10000);
        // Expected to block until the running callback returns, so removed is set only after the
        // call ends.
        scanner().remove_callback_client (&keys[0]);
        removed = true;
    });

    announceNewDocument();
    host.join();
    EXPECT_FALSE (removedBeforeCallEnded);

    // With its only client gone, this round calls nobody, so calls stays at 1.
    announceNewDocument();
    EXPECT_EQ (calls, 1);
}

TEST_F (CloudScanner, AClientMayUnregisterItselfAndTheNextOneFromItsCallback)
{
    Watchdog watchdog ("a client unregistering from its callback", std::chrono::seconds (20));
    int firstCalls = 0, secondCalls = 0;

    scanner().set_callback ([&] (void*, std::set<std::string>)
    {
        ++firstCalls;
        // Removing itself and the next client from inside its own call must not hang, which the
        // watchdog would catch, and must keep keys[1] from being called in the same round.
        scanner().remove_callback_client (&keys[0]);
        scanner().remove_callback_client (&keys[1]);
    }, &keys[0]);
    scanner().set_callback ([&] (void*, std::set<std::string>) { ++secondCalls; }, &keys[1]);

    announceNewDocument();
    // The second round finds no clients, so neither counter moves.
    announceNewDocument();

    EXPECT_EQ (firstCalls, 1);
    EXPECT_EQ (secondCalls, 0);
    EXPECT_EQ (scanner().getNumClients(), 0);
}

class CloudInstances : public testing::Test
{
protected:
    void SetUp() override { iCloudDocScanner::setPollIntervalMs (15); }
    void TearDown() override { iCloudDocScanner::setPollIntervalMs (1000); }

    // Waits until the shared scanner exists, holds exactly this many clients and runs its query,
    // since processors register only once their lookup answers.
    static bool registered (int clients)
    {
        return pumpMessagesUntil ([clients]
        {
            auto* s = iCloudDocScanner::getShared (false);
            return s != nullptr && s->getNumClients() == clients && s->isQueryRunning();
        });
    }

    PresetFolders folders { true };
};

TEST_F (CloudInstances, EveryInstanceFollowsTheSyncedFolder)
{
    const auto docs = folders.cloudDocuments();
    PresetFolders::write (docs.getChildFile ("Warm.json"), PresetFolders::presetText (2.0f));
    PresetFolders::write (docs.getChildFile ("Stage.local.json"), "{}");

    auto first = std::make_unique<SorrelinAudioProcessor>();
    auto second = std::make_unique<SorrelinAudioProcessor>();
    ASSERT_TRUE (registered (2));
    // Each instance takes the synced folder as its container path and as preset directory 0.
    EXPECT_EQ (first->iCloudContainerPath, docs.getFullPathName().toStdString());
    EXPECT_EQ (first->getPresetDir (0), docs);

    // The test expects 0 from a successful load; Warm sorts after Stage.local, giving index 1.
    ASSERT_EQ (second->loadUserPreset ("Warm", 0), 0);
    EXPECT_EQ (second->currentPresetIndex(), 1);

    PresetFolders::write (docs.getChildFile ("Band/Add.json"), "{}");
    auto bothHave = [&] (const char* name, bool has)
    {
        return pumpMessagesUntil ([&] { return (first->userPresets.count (name) != 0) == has
                                            && (second->userPresets.count (name) != 0) == has; });
    };
    ASSERT_TRUE (bothHave ("Band/Add", true));
    EXPECT_EQ (second->currentPresetIndex(), 2); // Band/Add, Stage.local, Warm
    EXPECT_EQ (first->getNumPrograms(), 3);
    EXPECT_EQ (first->getProgramName (0), "Band/Add");

    // A ".local" preset whose file leaves the set survives a rebuild; anything else goes.
    docs.getChildFile ("Stage.local.json").deleteFile();
    docs.getChildFile ("Warm.json").deleteFile();
    ASSERT_TRUE (bothHave ("Warm", false));
    EXPECT_EQ (first->userPresets.count ("Stage.local"), 1u);
    // Warm has left the list, so the index reads -1 while the loaded preset's name remains.
    EXPECT_EQ (second->currentPresetIndex(), -1);
    EXPECT_EQ (second->currentPresetName(), "Warm");

    // The last instance stops the watch; a new one starts it again and sees what changed meanwhile.
    first.reset();
    second.reset();
    ASSERT_EQ (iCloudDocScanner::getShared (false)->getNumClients(), 0);
    EXPECT_FALSE (iCloudDocScanner::getShared (false)->isQueryRunning());

    // A new instance registers again and restarts the query, so a file written afterwards still
    // reaches it.
    auto third = std::make_unique<SorrelinAudioProcessor>();
    ASSERT_TRUE (registered (1));
    PresetFolders::write (docs.getChildFile ("Later.json"), "{}");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return third->userPresets.count ("Later") != 0; }));
}

TEST_F (CloudInstances, WithoutAnEditorTheHostIsNotToldWithOneItIs)
{
    const auto docs = folders.cloudDocuments();
    SorrelinAudioProcessor p;
    ASSERT_TRUE (registered (1));
    ProgramChangeCounter host (p);

    PresetFolders::write (docs.getChildFile ("One.json"), "{}");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.userPresets.count ("One") != 0; }));
    // Without an editor the preset list changes without any program-change notification to the
    // host.
    EXPECT_EQ (host.count, 0);

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display for the editor";

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    PresetFolders::write (docs.getChildFile ("Two.json"), "{}");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.userPresets.count ("Two") != 0; }));
    EXPECT_GE (host.count, 1);
}

TEST_F (CloudInstances, AnInstanceGoneBeforeTheLookupAnswersIsNeverRegistered)
{
    auto shortLived = std::make_unique<SorrelinAudioProcessor>();
    shortLived.reset();
    // 200 ms of messages lets a pending lookup answer arrive; the scanner, if it exists, must hold
    // no client for the destroyed instance.
    pumpMessagesFor (200);

    auto* scanner = iCloudDocScanner::getShared (false);
    EXPECT_TRUE (scanner == nullptr || scanner->getNumClients() == 0);
}
