#pragma once

#include <juce_core/juce_core.h>

namespace sorrelin
{
    /** Replaces a file's content so that a failure never loses the old content: the data goes to a hidden
        temporary file beside the target, is flushed and checked, and only then renamed over the target
        (rename(2) replaces atomically). Every call, in any process, writes a temporary file of its own, so of
        writers racing on one target each either lands whole or fails; the last rename wins. Missing parent
        folders are created. On failure the temporary file is removed, the target is untouched and the result
        says why. */
    juce::Result replaceFileContent (const juce::File& target, const void* data, size_t numBytes);
}
