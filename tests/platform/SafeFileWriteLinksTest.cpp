/*
 * Checks that sorrelin::replaceFileContent writes through symbolic links to the file they finally
 * reach and keeps the links, refuses links to folders and link loops, and keeps the rewritten
 * file's mode and group. It also checks that the folder is flushed after the rename. The program
 * defines its own fsync and rename, which find the C library's versions with dlsym(RTLD_NEXT) and
 * record each call under journalLock while a Listening object is alive. SetUp resolves the
 * temporary folder with realpath first, so that recorded paths match the kernel's.
 */
#include "platform/SafeFileWrite.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    /** What a listening test saw of fsync and rename, in call order: how a save makes its content and its new
        name last. The two functions below stand in for the C library's in this test program. */
    std::mutex journalLock;
    // Null except while a Listening exists, so calls made outside a listening test are dropped by
    // note.
    std::vector<std::string>* journal = nullptr;

    void note (const std::string& entry)
    {
        const std::lock_guard<std::mutex> lock (journalLock);
        if (journal != nullptr)
            journal->push_back (entry);
    }

    std::string pathOf (int fd)
    {
        char path[4096];
        // Names the file behind a descriptor through its /proc/self/fd link; readlink does not
        // terminate the text, so n gives the length, and a failed lookup gives "?".
        const auto n = readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), path, sizeof (path) - 1);
        return n < 0 ? std::string ("?") : std::string (path, (size_t) n);
    }

    struct Listening
    {
        // The destructor clears journal before entries is destroyed, so a later fsync or rename
        // never writes into a vector that is gone.
        Listening() { const std::lock_guard<std::mutex> lock (journalLock); journal = &entries; }
        ~Listening() { const std::lock_guard<std::mutex> lock (journalLock); journal = nullptr; }
        std::vector<std::string> entries;
    };

    bool isLink (const juce::File& f)
    {
        struct stat info {};
        // lstat, not stat, so the link itself is examined rather than the file it leads to.
        return lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    }

    juce::Result write (const juce::File& target, const char* text)
    {
        return sorrelin::replaceFileContent (target, text, std::strlen (text));
    }
}

extern "C" int fsync (int fd)
{
    using Fn = int (*) (int);
    // Looked up once, on the first call, through a function-local static.
    static const auto real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "fsync"));
    // Noted before the real call, so entries stay in the order the calls were made.
    note ("fsync " + pathOf (fd));
    return real (fd);
}

extern "C" int rename (const char* from, const char* to) __THROW
{
    using Fn = int (*) (const char*, const char*);
    static const auto real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "rename"));
    // The rename is done first and then noted with its destination only, whether it succeeded or
    // not; the test looks only for the new name.
    const int result = real (from, to);
    note (std::string ("rename ") + to);
    return result;
}

class SafeFileWriteLinks : public testing::Test
{
protected:
    void SetUp() override
    {
        // Resolved, so that paths compare with what the kernel reports.
        char* real = realpath (juce::File::createTempFile ("").getParentDirectory().getFullPathName().toRawUTF8(), nullptr);
        // A new folder for each test, so runs never meet each other's files.
        base = juce::File (real).getNonexistentChildFile ("sorrelin-links", "");
        std::free (real);
        presets = base.getChildFile ("presets");
        shared = base.getChildFile ("shared");
        ASSERT_TRUE (base.createDirectory());
        ASSERT_TRUE (presets.createDirectory());
        ASSERT_TRUE (shared.createDirectory());
    }

    void TearDown() override { base.deleteRecursively(); }

    bool noTemporariesIn (const juce::File& folder) const
    {
        // Only direct children ending in ".saving" are searched; true when there are none.
        return folder.findChildFiles (juce::File::findFiles, false, "*.saving").isEmpty();
    }

    juce::File base, presets, shared;
};

TEST_F (SafeFileWriteLinks, SavingOverALinkWritesToWhereItLeadsAndKeepsTheLink)
{
    struct Case { const char* name; const char* linkText; const char* endsAt; };
    // In the absolute case linkText is null, so the link holds end's full path. Relative links
    // resolve from presets, so "../shared/Warm.json" reaches base/shared/Warm.json. In the chain
    // case, Linked.json leads to Middle.json, which leads to the end. The dangling case starts
    // with no end file, so the save must create shared/New.json.
    const Case cases[] = {
        { "absolute", nullptr, "shared/Warm.json" },
        { "relative", "../shared/Warm.json", "shared/Warm.json" },
        { "chain", "Middle.json", "shared/Warm.json" },
        { "dangling", "../shared/New.json", "shared/New.json" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto end = base.getChildFile (c.endsAt);
        // The dangling case must find nothing at its end.
        if (juce::String (c.name) != "dangling")
        {
            ASSERT_TRUE (end.replaceWithText ("old"));
        }

        const auto link = presets.getChildFile ("Linked.json");
        const auto linkText = c.linkText != nullptr ? juce::String (c.linkText) : end.getFullPathName();
        if (juce::String (c.name) == "chain")
        {
            ASSERT_EQ (symlink (end.getFullPathName().toRawUTF8(), presets.getChildFile ("Middle.json").getFullPathName().toRawUTF8()), 0);
        }
        ASSERT_EQ (symlink (linkText.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        ASSERT_TRUE (write (link, "new").wasOk());

        EXPECT_TRUE (isLink (link));
        EXPECT_EQ (end.loadFileAsString(), "new");
        EXPECT_EQ (link.loadFileAsString(), "new");
        EXPECT_TRUE (noTemporariesIn (presets));
        EXPECT_TRUE (noTemporariesIn (shared));

        // Names are freed so that the next case's symlink calls can create them again; deleting an
        // absent Middle.json just fails.
        link.deleteFile();
        presets.getChildFile ("Middle.json").deleteFile();
        end.deleteFile();
    }

    // A link to a folder is refused like the folder itself; a loop of links is refused, and both stay.
    const auto toFolder = presets.getChildFile ("Folder.json");
    ASSERT_EQ (symlink (shared.getFullPathName().toRawUTF8(), toFolder.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (write (toFolder, "x").failed());
    EXPECT_TRUE (isLink (toFolder));

    const auto loop = presets.getChildFile ("Loop.json");
    // Loop.json points at itself, so it never resolves to a file; the save must fail and leave the
    // link in place.
    ASSERT_EQ (symlink ("Loop.json", loop.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (write (loop, "x").failed());
    EXPECT_TRUE (isLink (loop));
    EXPECT_TRUE (noTemporariesIn (presets));
}

TEST_F (SafeFileWriteLinks, ARewrittenFileKeepsItsPermissionsAndGroupAlsoAtTheEndOfALink)
{
    const auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        // stat follows links and 07777 also keeps the setuid, setgid and sticky bits; -1 means
        // stat failed.
        return stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    };
    const auto groupOf = [] (const juce::File& f)
    {
        struct stat info {};
        return stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (long) info.st_gid : -1L;
    };

    // Root may hand a file to any group; anyone else keeps the group they have.
    const auto otherGroup = geteuid() == 0 ? (gid_t) 4242 : getegid();
    const auto end = shared.getChildFile ("Warm.json");
    const auto link = presets.getChildFile ("Linked.json");
    ASSERT_EQ (symlink (end.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // 0444 leaves even the owner unable to write, yet the save is expected to succeed and keep
    // 0444.
    for (const int mode : { 0600, 0640, 0664, 0444, 0755 })
    {
        for (const bool throughLink : { false, true })
        {
            SCOPED_TRACE (juce::String::formatted ("%04o", mode) + (throughLink ? " through a link" : ""));
            ASSERT_TRUE (end.replaceWithText ("old"));
            ASSERT_EQ (chmod (end.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
            // A uid of (uid_t) -1 leaves the owner unchanged and sets only the group.
            ASSERT_EQ (chown (end.getFullPathName().toRawUTF8(), (uid_t) -1, otherGroup), 0);

            // Each mode is saved once by its own name and once through the link; both must change
            // only the end file.
            ASSERT_TRUE (write (throughLink ? link : end, "new").wasOk());

            EXPECT_EQ (end.loadFileAsString(), "new");
            EXPECT_EQ (modeOf (end), mode);
            EXPECT_EQ (groupOf (end), (long) otherGroup);
            EXPECT_TRUE (isLink (link));
        }
    }

    // A new file gets what the process's file mode mask leaves, as any other program's.
    std::ifstream status ("/proc/self/status");
    std::string line;
    int mask = -1;
    while (std::getline (status, line))
        if (line.rfind ("Umask:", 0) == 0)
            mask = std::stoi (line.substr (6), nullptr, 8);
    ASSERT_GE (mask, 0);

    const auto fresh = presets.getChildFile ("Fresh.json");
    ASSERT_TRUE (write (fresh, "new").wasOk());
    EXPECT_EQ (modeOf (fresh), 0666 & ~mask);
}

TEST_F (SafeFileWriteLinks, TheFolderIsFlushedAfterTheRename)
{
    // Until its folder is flushed, a crash may lose the rename and bring the old file back.
    const auto target = presets.getChildFile ("Warm.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    // Created after replaceWithText, so only the save's own calls are recorded.
    Listening listening;
    ASSERT_TRUE (write (target, "new").wasOk());

    const auto& e = listening.entries;
    // The rename that gives the target its new content, found by its destination.
    const auto renameAt = std::find (e.begin(), e.end(), "rename " + target.getFullPathName().toStdString());
    ASSERT_NE (renameAt, e.end());
    // A temporary is a dot-named file in presets; one of them must be flushed before the rename.
    const auto temporaryPrefix = "fsync " + presets.getFullPathName().toStdString() + "/.";
    EXPECT_NE (std::find_if (e.begin(), renameAt, [&] (const std::string& s) { return s.rfind (temporaryPrefix, 0) == 0; }), renameAt)
        << "the temporary file is flushed before the rename";
    // After the rename, the folder itself must be flushed.
    EXPECT_NE (std::find (renameAt, e.end(), "fsync " + presets.getFullPathName().toStdString()), e.end());
}
