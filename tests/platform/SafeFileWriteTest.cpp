/*
 * Tests replaceFileContent in a fresh temporary folder for each test: new files under missing
 * folders, replacement, empty content, long names, and failures that leave what was there. Two
 * child processes registered as "safe-file-write-saver" run saveRepeatedly on one file while the
 * parent reads it in a loop, counting every read that is not one whole version. filesIn also
 * counts hidden files, so a leftover temporary changes its count.
 */
#include "platform/SafeFileWrite.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <fstream>
#include <list>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
    /** Makes a folder unwritable, even for root where the file system allows it (the immutable flag);
        `works` says whether it managed. */
    struct UnwritableFolder
    {
        explicit UnwritableFolder (const juce::File& f) : folder (f)
        {
            // Without root, clearing write permission is enough; root ignores permission bits, so
            // the immutable flag is used instead, which fails on file systems without it and
            // leaves works false.
            if (geteuid() != 0)
            {
                works = folder.setReadOnly (true, false);
                return;
            }

            const int fd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
            if (fd < 0)
                return;

            int flags = 0;
            if (ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            {
                flags |= FS_IMMUTABLE_FL;
                // immutable is set only when setting the flag worked, so the destructor clears
                // only a flag that was set.
                immutable = works = ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            close (fd);
        }

        ~UnwritableFolder()
        {
            if (immutable)
            {
                const int fd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
                int flags = 0;
                if (fd >= 0 && ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
                {
                    flags &= ~FS_IMMUTABLE_FL;
                    ioctl (fd, FS_IOC_SETFLAGS, &flags);
                }
                if (fd >= 0)
                    close (fd);
            }
            else
            {
                // Write permission is given back on every other path, including a root attempt
                // that failed.
                folder.setReadOnly (false, false);
            }
        }

        juce::File folder;
        bool works = false, immutable = false;
    };

    /** Child mode: saves `content` (args: the file, the byte, the length, the number of saves) again and again. */
    int saveRepeatedly (const std::vector<std::string>& args)
    {
        if (args.size() != 4)
            return 2;

        const juce::File target (args[0]);
        // The content is the first byte of args[1] repeated args[2] times; for example, "a" and
        // "20000" give 20000 'a's.
        const std::string content ((size_t) std::stoul (args[2]), args[1].at (0));
        int failures = 0;
        // All the saves run even after a failure; any failure makes the exit code 1, and a wrong
        // argument count makes it 2.
        for (int i = std::stoi (args[3]); i > 0; --i)
            failures += sorrelin::replaceFileContent (target, content.data(), content.size()).failed() ? 1 : 0;
        return failures == 0 ? 0 : 1;
    }

    // Registered at static initialisation under the name the parent passes to testchild::Process.
    const testchild::Mode saveRepeatedlyMode ("safe-file-write-saver", &saveRepeatedly);
}

class SafeFileWrite : public testing::Test
{
protected:
    void SetUp() override { dir = juce::File::createTempFile ("safe-write"); dir.createDirectory(); }
    void TearDown() override { dir.deleteRecursively(); }

    int filesIn (const juce::File& f) const
    {
        // Visible files and folders, plus hidden files; hidden folders are not counted.
        return f.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
             + f.getNumberOfChildFiles (juce::File::findFiles, ".*");
    }

    juce::File dir;
};

TEST_F (SafeFileWrite, WritesNewFilesAndReplacesOldOnesLeavingNothingBehind)
{
    const auto target = dir.getChildFile ("sub/deeper/Warm.json");
    ASSERT_TRUE (sorrelin::replaceFileContent (target, "first", 5).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "first");

    ASSERT_TRUE (sorrelin::replaceFileContent (target, "second!", 7).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "second!");
    EXPECT_EQ (filesIn (target.getParentDirectory()), 1); // no temporary file left

    // A null pointer with length 0 must produce an empty file.
    ASSERT_TRUE (sorrelin::replaceFileContent (target, nullptr, 0).wasOk());
    EXPECT_EQ (target.getSize(), 0);
}

TEST_F (SafeFileWrite, AFailureKeepsTheOldFile)
{
    const auto target = dir.getChildFile ("Warm.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    {
        // Scoped, so the folder is writable again before the checks below and before TearDown.
        UnwritableFolder readOnly (dir);
        if (! readOnly.works)
            GTEST_SKIP() << "cannot make a folder unwritable here";

        const auto result = sorrelin::replaceFileContent (target, "new", 3);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    }

    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (filesIn (dir), 1);
}

TEST_F (SafeFileWrite, AFolderInTheWayIsReportedNotReplaced)
{
    const auto target = dir.getChildFile ("Warm.json");
    // Warm.json is made a folder by creating a file inside it.
    ASSERT_TRUE (target.getChildFile ("inside").create().wasOk());

    EXPECT_TRUE (sorrelin::replaceFileContent (target, "new", 3).failed());
    EXPECT_TRUE (target.getChildFile ("inside").existsAsFile());

    // A file where a parent folder should be: the folder cannot be made.
    ASSERT_TRUE (dir.getChildFile ("plain").replaceWithText ("x"));
    // "plain" is a file, so the parent folder of plain/Warm.json cannot be made.
    EXPECT_TRUE (sorrelin::replaceFileContent (dir.getChildFile ("plain/Warm.json"), "new", 3).failed());
    EXPECT_EQ (dir.getChildFile ("plain").loadFileAsString(), "x");
}

TEST_F (SafeFileWrite, TwoProcessesSavingOneFileLeaveOneWholeFile)
{
    // Each writer's content has its own length and byte, so a file holding bytes of both, or a part of one,
    // shows at once.
    Watchdog watchdog ("two processes saving", std::chrono::seconds (60));
    const auto target = dir.getChildFile ("Warm.json");
    const std::string old (100, 'o');
    // The versions are 100, 20000 and 30000 bytes of different letters, so no mix or part of them
    // equals a whole one.
    const std::string contents[] = { std::string (20000, 'a'), std::string (30000, 'b') };
    ASSERT_TRUE (target.replaceWithData (old.data(), old.size()));
    constexpr int savesPerWriter = 300;

    // A list, so a Process never moves once it is built.
    std::list<testchild::Process> writers;
    for (const auto& content : contents)
    {
        writers.emplace_back ("safe-file-write-saver",
                              std::vector<std::string> { target.getFullPathName().toStdString(), content.substr (0, 1),
                                                         std::to_string (content.size()),
                                                         std::to_string (savesPerWriter) },
                              std::chrono::seconds (50));
        ASSERT_TRUE (writers.back().started());
    }

    auto isWhole = [&] (const std::string& text) { return text == old || text == contents[0] || text == contents[1]; };

    // One open file read to its end (File::loadFileAsData takes the length from the path, which may by then
    // name the next file).
    auto read = [&]
    {
        std::ifstream in (target.getFullPathName().toStdString(), std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    };

    int mixed = 0, reads = 0;

    // running is worked out before the read, so one more read follows the pass in which the last
    // writer is seen to have ended.
    for (bool running = true; running;)
    {
        running = false;
        for (auto& writer : writers)
            running = writer.isRunning() || running;

        ++reads;
        // An empty read, from a moment with no file under the name, also counts as mixed.
        mixed += isWhole (read()) ? 0 : 1;
    }

    for (auto& writer : writers)
        EXPECT_TRUE (writer.succeeded()) << "a writer: " << writer.outcome();
    EXPECT_EQ (mixed, 0) << "of " << reads << " reads";
    EXPECT_TRUE (isWhole (read()));
    EXPECT_EQ (filesIn (dir), 1); // no temporary file left
}

TEST_F (SafeFileWrite, NamesUpToTheFileNameLimitCanBeSaved)
{
    // Lengths include ".json"; 255 is the usual Linux limit for one name.
    for (int length : { 200, 243, 250, 255 })
    {
        SCOPED_TRACE (length);
        const auto target = dir.getChildFile (juce::String::repeatedString ("n", length - 5) + ".json");
        EXPECT_TRUE (sorrelin::replaceFileContent (target, "state", 5).wasOk());
        EXPECT_EQ (target.loadFileAsString(), "state");
    }

    // One file per length, and no temporaries left beside them.
    EXPECT_EQ (filesIn (dir), 4);
}
