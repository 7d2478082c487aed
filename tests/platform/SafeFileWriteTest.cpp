#include "platform/SafeFileWrite.h"

#include <gtest/gtest.h>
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
                folder.setReadOnly (false, false);
            }
        }

        juce::File folder;
        bool works = false, immutable = false;
    };
}

class SafeFileWrite : public testing::Test
{
protected:
    void SetUp() override { dir = juce::File::createTempFile ("safe-write"); dir.createDirectory(); }
    void TearDown() override { dir.deleteRecursively(); }

    int filesIn (const juce::File& f) const
    {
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

    ASSERT_TRUE (sorrelin::replaceFileContent (target, nullptr, 0).wasOk());
    EXPECT_EQ (target.getSize(), 0);
}

TEST_F (SafeFileWrite, AFailureKeepsTheOldFile)
{
    const auto target = dir.getChildFile ("Warm.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    {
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
    ASSERT_TRUE (target.getChildFile ("inside").create().wasOk());

    EXPECT_TRUE (sorrelin::replaceFileContent (target, "new", 3).failed());
    EXPECT_TRUE (target.getChildFile ("inside").existsAsFile());

    // A file where a parent folder should be: the folder cannot be made.
    ASSERT_TRUE (dir.getChildFile ("plain").replaceWithText ("x"));
    EXPECT_TRUE (sorrelin::replaceFileContent (dir.getChildFile ("plain/Warm.json"), "new", 3).failed());
    EXPECT_EQ (dir.getChildFile ("plain").loadFileAsString(), "x");
}
