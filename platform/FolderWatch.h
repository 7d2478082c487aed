#pragma once

#include <juce_events/juce_events.h>

namespace sorrelin
{
/** Looks at a folder tree at a fixed interval on a thread of its own and hands every look to the message
    thread. A polling watch: it sees files that sync tools write behind inotify's back (network and FUSE
    folders) and it needs no platform API.

    Create, start and stop it on the message thread. Looks arrive in order; none arrives after stop() returns
    or after the watch is destroyed. */
class FolderWatch
{
public:
    struct Entry
    {
        juce::String path;
        juce::int64 size = 0;
        juce::int64 modified = 0; // milliseconds since the epoch

        bool operator== (const Entry& other) const noexcept
        {
            return path == other.path && size == other.size && modified == other.modified;
        }
    };

    /** One look: the files below the folder that match the wildcard, sorted by path; `first` for the first look
        after start(). */
    using Listener = std::function<void (const std::vector<Entry>& look, bool first)>;

    FolderWatch (Listener listener);
    ~FolderWatch();

    void start (const juce::File& folder, const juce::String& wildcard, int intervalMs);
    void stop();
    bool isRunning() const noexcept { return thread != nullptr; }

    /** One look, taken on the calling thread. */
    static std::vector<Entry> look (const juce::File& folder, const juce::String& wildcard);

private:
    class Poller;

    Listener listener;
    std::shared_ptr<std::atomic<bool>> active;
    std::unique_ptr<Poller> thread;

    JUCE_DECLARE_NON_COPYABLE (FolderWatch)
};
}
