/*
 * Checks FolderWatch against a new empty temporary folder in each test. The static look must list
 * only files below the folder that match the wildcard, sorted by full path and with their sizes.
 * It must also finish despite a symbolic link that loops back, and it must be empty for a missing
 * folder. A started watch must call back on the message thread, flag one first look per start, see
 * a file written later, and go quiet after stop.
 */
#include "platform/FolderWatch.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    void write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }
}

class FolderWatchTest : public testing::Test
{
protected:
    // createTempFile only picks an unused path; createDirectory turns it into an empty folder,
    // which TearDown deletes with everything below it.
    void SetUp() override { dir = juce::File::createTempFile ("watch"); dir.createDirectory(); }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File dir;
};

TEST_F (FolderWatchTest, ALookListsMatchingFilesBelowTheFolderSortedByPath)
{
    write (dir.getChildFile ("b.json"), "1");
    write (dir.getChildFile ("a/z.json"), "22");
    write (dir.getChildFile ("notes.txt"), "x");
    dir.getChildFile ("a/loop").createSymbolicLink (dir, true); // a cycle must not make the look endless

    const auto look = sorrelin::FolderWatch::look (dir, "*.json");
    ASSERT_GE (look.size(), 2u);
    // Sorting by full path puts a/z.json before b.json, and its size is the 2 bytes written.
    EXPECT_EQ (look[0].path, dir.getChildFile ("a/z.json").getFullPathName());
    EXPECT_EQ (look[0].size, 2);
    EXPECT_EQ (look.back().path, dir.getChildFile ("b.json").getFullPathName());
    for (const auto& e : look)
        EXPECT_TRUE (e.path.endsWith (".json"));

    EXPECT_TRUE (sorrelin::FolderWatch::look (dir.getChildFile ("missing"), "*").empty());
}

TEST_F (FolderWatchTest, LooksArriveInOrderOnTheMessageThreadAndStopWithStop)
{
    int looks = 0, firsts = 0;
    bool allOnMessageThread = true;
    size_t lastSize = 0;

    sorrelin::FolderWatch watch ([&] (const auto& look, bool first)
    {
        ++looks;
        firsts += first ? 1 : 0;
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        lastSize = look.size();
    });

    watch.start (dir, "*.json", 10);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return looks >= 3; }));
    EXPECT_EQ (firsts, 1);

    write (dir.getChildFile ("new.json"), "{}");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lastSize == 1; }));

    watch.stop();
    const int stoppedAt = looks;
    // 100 ms is ten watch intervals, long enough for any look still pending after stop to show up.
    pumpMessagesFor (100);
    EXPECT_EQ (looks, stoppedAt);
    EXPECT_TRUE (allOnMessageThread);

    watch.start (dir, "*.json", 10); // a restart begins with a first look again
    ASSERT_TRUE (pumpMessagesUntil ([&] { return firsts == 2; }));
}
