#include "platform/SafeFileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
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
}

juce::Result replaceFileContent (const juce::File& target, const void* data, size_t numBytes)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed())
            return created;
    }

    if (target.isDirectory())
        return juce::Result::fail (target.getFullPathName() + " is a folder");

    juce::File temporary;
    const int fd = createTemporary (folder, temporary);

    if (fd < 0)
        return juce::Result::fail ("cannot create " + temporary.getFullPathName() + ": " + lastError());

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

    if (failure.isEmpty() && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        failure = "cannot replace " + target.getFullPathName() + ": " + lastError();

    if (failure.isNotEmpty())
    {
        unlink (temporary.getFullPathName().toRawUTF8());
        return juce::Result::fail (failure);
    }

    return juce::Result::ok();
}
}
