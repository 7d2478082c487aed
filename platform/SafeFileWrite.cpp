#include "platform/SafeFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sorrelin
{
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

    // Hidden and without the target's extension, so that folder scans and watches never take it for a file of
    // the target's kind while it is being written.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName(), ".saving", false);

    {
        juce::FileOutputStream out (temporary);

        if (out.failedToOpen())
            return juce::Result::fail ("cannot create " + temporary.getFullPathName() + ": "
                                       + out.getStatus().getErrorMessage());

        const bool written = (numBytes == 0 || out.write (data, numBytes));
        out.flush();

        if (! written || out.getStatus().failed())
        {
            const auto message = out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String ("write failed");
            temporary.deleteFile();
            return juce::Result::fail ("cannot write " + temporary.getFullPathName() + ": " + message);
        }
    }

    if (temporary.getSize() != (juce::int64) numBytes)
    {
        temporary.deleteFile();
        return juce::Result::fail ("short write to " + temporary.getFullPathName());
    }

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const juce::String reason (std::strerror (errno));
        temporary.deleteFile();
        return juce::Result::fail ("cannot replace " + target.getFullPathName() + ": " + reason);
    }

    return juce::Result::ok();
}
}
