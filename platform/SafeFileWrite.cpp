#include "platform/SafeFileWrite.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorrelin
{
namespace
{
    juce::String lastError() { return std::strerror (errno); }

    /** Creates a temporary file beside the target that no other writer, in this process or another, can be
        using: the name is unique per process and call, and O_EXCL makes the creation fail rather than share a
        file that exists. Hidden and without the target's extension, so that folder scans and watches never
        take it for a file of the target's kind, and short, so a target name at the file-name limit fits. */
    int createTemporary (const juce::File& folder, juce::File& temporary)
    {
        static std::atomic<juce::uint32> calls { 0 };
        juce::Random random;

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto name = juce::String::formatted (".%d-%u-%08x.saving", (int) getpid(), (unsigned) ++calls,
                                                       (unsigned) random.nextInt());
            temporary = folder.getChildFile (name);

            const int fd = open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

            if (fd >= 0 || errno != EEXIST)
                return fd;
        }

        errno = EEXIST;
        return -1;
    }

    bool writeAll (int fd, const void* data, size_t numBytes)
    {
        auto* p = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto n = ::write (fd, p, numBytes);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                return false;

            p += n;
            numBytes -= (size_t) n;
        }

        return true;
    }

    /** The file a symbolic link at `target` leads to, through any chain of links; `target` itself when it is
        no link. A link whose end is missing leads to where that file would be. */
    juce::Result followLinks (const juce::File& target, juce::File& file)
    {
        file = target;

        for (int hops = 0; hops < 40; ++hops)
        {
            const auto path = file.getFullPathName();
            struct stat info {};

            if (lstat (path.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
                return juce::Result::ok();

            if (char* resolved = realpath (path.toRawUTF8(), nullptr))
            {
                file = juce::File (juce::String::fromUTF8 (resolved));
                std::free (resolved);
                return juce::Result::ok();
            }

            char linked[PATH_MAX];
            const auto length = readlink (path.toRawUTF8(), linked, sizeof (linked) - 1);

            if (length < 0)
                return juce::Result::fail ("cannot read the link " + path + ": " + lastError());

            const auto text = juce::String::fromUTF8 (linked, (int) length);

            if (text.startsWithChar ('/'))
            {
                file = juce::File (text);
                continue;
            }

            // Relative to the folder that holds the link, as the kernel reads it.
            auto folder = file.getParentDirectory();

            if (char* real = realpath (folder.getFullPathName().toRawUTF8(), nullptr))
            {
                folder = juce::File (juce::String::fromUTF8 (real));
                std::free (real);
            }

            file = juce::File (folder.getFullPathName() + "/" + text);
        }

        return juce::Result::fail ("too many symbolic links at " + target.getFullPathName());
    }

    /** Parses the name createTemporary gives: "." pid "-" call "-" eight hex digits ".saving". */
    bool hasTemporaryName (const juce::String& name)
    {
        if (! name.startsWithChar ('.') || ! name.endsWith (".saving"))
            return false;

        juce::StringArray fields;
        fields.addTokens (name.substring (1, name.length() - 7), "-", {});

        return fields.size() == 3
            && fields[0].isNotEmpty() && fields[0].containsOnly ("0123456789")
            && fields[1].isNotEmpty() && fields[1].containsOnly ("0123456789")
            && fields[2].length() == 8 && fields[2].containsOnly ("0123456789abcdef");
    }
}

bool isStaleTemporary (const juce::File& file, juce::Time now)
{
    if (! hasTemporaryName (file.getFileName()))
        return false;

    struct stat info {};

    if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    const auto modified = juce::Time ((juce::int64) info.st_mtime * 1000);
    return now - modified > staleTemporaryAge;
}

int removeStaleTemporaries (const juce::File& folder)
{
    int removed = 0;
    const auto now = juce::Time::getCurrentTime();

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*.saving", juce::File::findFiles))
        if (isStaleTemporary (entry.getFile(), now) && entry.getFile().deleteFile())
            ++removed;

    return removed;
}

juce::Result replaceFileContent (const juce::File& target, const void* data, size_t numBytes)
{
    juce::File file;

    if (const auto followed = followLinks (target, file); followed.failed())
        return followed;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed())
            return created;
    }

    if (file.isDirectory())
        return juce::Result::fail (file.getFullPathName() + " is a folder");

    juce::File temporary;
    const int fd = createTemporary (folder, temporary);

    if (fd < 0)
        return juce::Result::fail ("cannot create " + temporary.getFullPathName() + ": " + lastError());

    // The new file takes the old one's place, so it takes its group and permissions too (a private preset stays
    // private, a group's stays the group's), before a byte is in it. Where the file system keeps neither (some
    // network and FAT file systems), the save goes on with what the folder gives.
    if (struct stat old {}; stat (file.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
    {
        [[maybe_unused]] const auto grouped = fchown (fd, (uid_t) -1, old.st_gid);
        fchmod (fd, old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
    }

    // Synced to disk before the rename, so that a crash leaves the old file or the new one, never an empty one.
    juce::String failure;

    if (! writeAll (fd, data, numBytes))
        failure = "cannot write " + temporary.getFullPathName() + ": " + lastError();
    else if (fsync (fd) != 0)
        failure = "cannot flush " + temporary.getFullPathName() + ": " + lastError();

    struct stat written {};
    if (failure.isEmpty() && (fstat (fd, &written) != 0 || written.st_size != (off_t) numBytes))
        failure = "short write to " + temporary.getFullPathName();

    if (close (fd) != 0 && failure.isEmpty())
        failure = "cannot close " + temporary.getFullPathName() + ": " + lastError();

    if (failure.isEmpty() && std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        failure = "cannot replace " + file.getFullPathName() + ": " + lastError();

    if (failure.isNotEmpty())
    {
        unlink (temporary.getFullPathName().toRawUTF8());
        return juce::Result::fail (failure);
    }

    // The new name lives in the folder: until the folder is flushed, a crash may bring the old file back.
    // The content is in place by now, so a folder that cannot be flushed (some network file systems refuse)
    // does not fail the save.
    if (const int folderFd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0)
    {
        fsync (folderFd);
        close (folderFd);
    }

    return juce::Result::ok();
}
}
