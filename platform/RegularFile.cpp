/*
 * Reads a whole file only after checking twice that it is a regular file within a size limit: once
 * by path before opening, once on the open descriptor. Devices and pipes are refused, and so is a
 * path swapped in between. Every failure becomes a juce::Result that names the path through
 * log::quoted, plus the errno text or the reason.
 */
#include "platform/RegularFile.h"
#include "platform/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorrelin
{
namespace
{
    juce::Result failure (const juce::File& file, const juce::String& why)
    {
        return juce::Result::fail (log::quoted (file.getFullPathName()) + " " + why);
    }

    juce::Result unreadable (const juce::File& file)
    {
        // Reads errno, so it must be called right after the call that failed.
        return failure (file, "cannot be read: " + juce::String (std::strerror (errno)));
    }

    juce::Result checkKindAndSize (const juce::File& file, const struct stat& info, size_t maxBytes)
    {
        if (! S_ISREG (info.st_mode))
            return failure (file, "is not a regular file");

        // Example: st_size 2000 with maxBytes 1000 gives "is too large (2000 bytes, at most
        // 1000)".
        if ((unsigned long long) info.st_size > (unsigned long long) maxBytes)
            return failure (file, "is too large (" + juce::String ((juce::int64) info.st_size) + " bytes, at most "
                                      + juce::String ((juce::uint64) maxBytes) + ")");

        return juce::Result::ok();
    }
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    // stat follows symbolic links, and any stat failure gives false.
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::Result readRegularFile (const juce::File& file, juce::MemoryBlock& dest, size_t maxBytes)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    // Looked at before opening: opening some devices already does something.
    if (stat (path.toRawUTF8(), &info) != 0)
        return unreadable (file);

    if (auto checked = checkKindAndSize (file, info, maxBytes); checked.failed())
        return checked;

    // O_NONBLOCK: should the path have become a named pipe since, opening it must not wait for a writer.
    const int fd = open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return unreadable (file);

    // info now describes the file actually opened, so its size, not the earlier one, sizes the
    // buffer.
    auto result = fstat (fd, &info) == 0 ? checkKindAndSize (file, info, maxBytes)
                                         : unreadable (file);
    juce::MemoryBlock block;

    if (result.wasOk())
    {
        // One byte more than allowed, to see a file that grows while it is read.
        block.setSize ((size_t) info.st_size + 1);
        size_t total = 0;

        while (total < block.getSize())
        {
            const auto n = read (fd, static_cast<char*> (block.getData()) + total, block.getSize() - total);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
            {
                result = unreadable (file);
                break;
            }

            // End of file: a file that shrank since fstat stops here with less than expected.
            if (n == 0)
                break;

            total += (size_t) n;

            // A full buffer still within the limit doubles, capped at maxBytes + 1. Example:
            // maxBytes 100 and st_size 10 give an 11-byte buffer; if all 11 arrive, it grows to
            // 22.
            if (total == block.getSize() && total <= maxBytes)
                block.setSize (juce::jmin (maxBytes + 1, total * 2));
        }

        if (result.wasOk() && total > maxBytes)
            result = failure (file, "is too large (grew past " + juce::String ((juce::uint64) maxBytes) + " bytes)");

        // Trims the block to the bytes actually read.
        block.setSize (total);
    }

    close (fd);

    // dest is replaced only on success, as the header promises.
    if (result.wasOk())
        dest = std::move (block);

    return result;
}
}
