#include "platform/FolderWatch.h"
#include "platform/RegularFile.h"

namespace sorrelin
{
class FolderWatch::Poller : public juce::Thread
{
public:
    Poller (FolderWatch& ownerIn, juce::File folderIn, juce::String wildcardIn, int intervalMsIn,
            std::shared_ptr<std::atomic<bool>> activeIn)
        : juce::Thread ("Sorrelin folder watch"), owner (ownerIn), folder (std::move (folderIn)),
          wildcard (std::move (wildcardIn)), intervalMs (juce::jmax (1, intervalMsIn)), active (std::move (activeIn))
    {
    }

    void run() override
    {
        bool first = true;

        while (! threadShouldExit())
        {
            auto entries = look (folder, wildcard);

            // The flag is checked on the message thread, where stop() clears it, so a look queued before
            // stop() is dropped there.
            juce::MessageManager::callAsync ([&o = owner, a = active, entries = std::move (entries), first]
            {
                if (a->load())
                    o.listener (entries, first);
            });

            first = false;
            wait (intervalMs);
        }
    }

private:
    FolderWatch& owner;
    const juce::File folder;
    const juce::String wildcard;
    const int intervalMs;
    std::shared_ptr<std::atomic<bool>> active;
};

FolderWatch::FolderWatch (Listener l) : listener (std::move (l)) {}

FolderWatch::~FolderWatch()
{
    stop();
}

void FolderWatch::start (const juce::File& folder, const juce::String& wildcard, int intervalMs)
{
    stop();
    active = std::make_shared<std::atomic<bool>> (true);
    thread = std::make_unique<Poller> (*this, folder, wildcard, intervalMs, active);
    thread->startThread();
}

void FolderWatch::stop()
{
    if (active != nullptr)
        active->store (false);

    if (thread != nullptr)
    {
        thread->stopThread (5000);
        thread.reset();
    }
}

std::vector<FolderWatch::Entry> FolderWatch::look (const juce::File& folder, const juce::String& wildcard)
{
    std::vector<Entry> entries;

    if (! folder.isDirectory())
        return entries;

    // noCycles: a symbolic link back up the tree must not make the look endless.
    // Regular files only: a named pipe or a device in a synced folder is no document.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, wildcard, juce::File::FollowSymlinks::noCycles))
        if (isRegularFile (f))
            entries.push_back ({ f.getFullPathName(), f.getSize(), f.getLastModificationTime().toMilliseconds() });

    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.path < b.path; });
    return entries;
}
}
