#pragma once

#include <juce_core/juce_core.h>

namespace sorrelin
{
    /** Replaces a file's content so that a failure never loses the old content: the data goes to a hidden
        temporary file beside the target, is flushed and checked, and only then renamed over the target
        (rename(2) replaces atomically), and the folder is flushed after the rename. Every call, in any process,
        writes a temporary file of its own, so of writers racing on one target each either lands whole or
        fails; the last rename wins. A symbolic link at the target is followed, through any chain of links: the
        file it leads to gets the content and the links stay. A file replaced keeps its permissions and, where
        the writer may set it, its group; a new one gets the usual ones. Missing parent folders are created. On failure
        the temporary file is removed, the target is untouched and the result says why. */
    juce::Result replaceFileContent (const juce::File& target, const void* data, size_t numBytes);

    /** How old a temporary file of replaceFileContent must be to count as left behind by a writer that died:
        a save takes milliseconds, and a synced folder's files may carry another computer's clock. */
    inline const juce::RelativeTime staleTemporaryAge = juce::RelativeTime::minutes (10);

    /** True for a temporary file of replaceFileContent (by its name) last modified more than staleTemporaryAge
        before `now`. */
    bool isStaleTemporary (const juce::File& file, juce::Time now = juce::Time::getCurrentTime());

    /** Deletes the stale temporary files directly in `folder`; returns how many went. */
    int removeStaleTemporaries (const juce::File& folder);
}
