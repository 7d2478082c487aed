#include "presets/CloudDocScanner.h"
#include "presets/PresetHandler.h"
#include "platform/Log.h"
#include "platform/SyncedFolder.h"

#include <algorithm>

namespace
{
    std::atomic<int> pollIntervalMs { 1000 };

    std::unique_ptr<iCloudDocScanner>& sCloudScanner()
    {
        static std::unique_ptr<iCloudDocScanner> scanner;
        return scanner;
    }

    juce::String keyText (void* key)
    {
        return juce::String::toHexString ((int) (uint32_t) reinterpret_cast<uintptr_t> (key));
    }
}

iCloudDocScanner* iCloudDocScanner::getShared (bool create)
{
    auto& scanner = sCloudScanner();

    if (scanner == nullptr && create)
        scanner.reset (new iCloudDocScanner());

    return scanner.get();
}

iCloudDocScanner::iCloudDocScanner()
    : query ([this] (const auto& look, bool first) { processiCloudFiles (look, first); })
{
}

iCloudDocScanner::~iCloudDocScanner()
{
    query.stop();
}

void iCloudDocScanner::setPollIntervalMs (int ms) { pollIntervalMs = juce::jmax (1, ms); }
int iCloudDocScanner::getPollIntervalMs() { return pollIntervalMs; }

void iCloudDocScanner::set_callback (ClientCallback callback, void* caller)
{
    const std::lock_guard<std::recursive_mutex> lock (mLock);

    if (mCloudClients.count (caller) != 0)
        return;

    auto registration = std::make_shared<sorrelin::Lifetime>();
    auto bound = registration->bind (std::move (callback));
    mCloudClients.emplace (caller, Client { std::move (registration), std::move (bound) });
    sorrelin::log::system (sorrelin::log::Priority::notice, "Sorrelin added CloudClient : " + keyText (caller));
}

void iCloudDocScanner::remove_callback_client (void* caller)
{
    std::shared_ptr<sorrelin::Lifetime> registration;

    {
        const std::lock_guard<std::recursive_mutex> lock (mLock);

        if (const auto it = mCloudClients.find (caller); it != mCloudClients.end())
        {
            registration = it->second.registration;
            mCloudClients.erase (it);
            sorrelin::log::system (sorrelin::log::Priority::notice, "Sorrelin removed CloudClient : " + keyText (caller));
        }

        if (mCloudClients.empty())
            stopQuery();
    }

    // Outside the scanner's lock: the call it waits for may need that lock, or one that a thread waiting for the
    // scanner holds.
    if (registration != nullptr)
        registration->end();
}

void iCloudDocScanner::startQuery (const juce::File& documentsFolder)
{
    const std::lock_guard<std::recursive_mutex> lock (mLock);

    // A restart forgets what the last run saw: its set may be stale by now, and every client that knew it
    // has gone.
    iCloudURLs.clear();
    iCloudURLsDownloaded.clear();
    mCloudDocs.clear();
    mGathered = false;
    query.start (documentsFolder, "*.json", pollIntervalMs);
}

void iCloudDocScanner::stopQuery()
{
    const std::lock_guard<std::recursive_mutex> lock (mLock);

    if (! query.isRunning())
        return;

    sorrelin::log::notice ("No longer watching iCloud dir...");
    query.stop();
}

bool iCloudDocScanner::isQueryRunning() const
{
    const std::lock_guard<std::recursive_mutex> lock (mLock);
    return query.isRunning();
}

std::set<std::string> iCloudDocScanner::getCloudDocs() const
{
    const std::lock_guard<std::recursive_mutex> lock (mLock);
    return mCloudDocs;
}

bool iCloudDocScanner::hasGathered() const
{
    const std::lock_guard<std::recursive_mutex> lock (mLock);
    return mGathered;
}

int iCloudDocScanner::getNumClients() const
{
    const std::lock_guard<std::recursive_mutex> lock (mLock);
    return (int) mCloudClients.size();
}

void iCloudDocScanner::processiCloudFiles (const std::vector<sorrelin::FolderWatch::Entry>& look, bool initialGathering)
{
    std::vector<std::pair<void*, ClientCallback>> clients;
    std::set<std::string> documents;

    {
        const std::lock_guard<std::recursive_mutex> lock (mLock);

        // A trash folder inside the synced folder holds what the user threw away, not documents.
        auto documentsSeen = look;
        documentsSeen.erase (std::remove_if (documentsSeen.begin(), documentsSeen.end(),
                                             [] (const auto& e) { return PresetHandler::isInTrash (e.path); }),
                             documentsSeen.end());

        if (! takeLook (documentsSeen, initialGathering))
            return;

        documents = mCloudDocs;

        for (const auto& [key, client] : mCloudClients)
            clients.emplace_back (key, client.callback);
    }

    // A client may unregister itself or another while it is being called: an unregistered one is not called.
    for (const auto& [key, callback] : clients)
        callback (key, documents);
}

bool iCloudDocScanner::takeLook (const std::vector<sorrelin::FolderWatch::Entry>& look, bool initialGathering)
{
    if (initialGathering)
    {
        // One look cannot tell a finished file from one a sync tool is still writing: everything waits for
        // the next look.
        sorrelin::log::system (sorrelin::log::Priority::notice,
                               juce::String::formatted ("Sorrelin Found %d iCloud files\n", (int) look.size()));
        iCloudURLs.clear();
        iCloudURLsDownloaded.clear();

        for (const auto& e : look)
            iCloudURLs[e.path] = { e.size, e.modified };

        return false;
    }

    std::set<juce::String> seen;

    for (const auto& e : look)
    {
        const Stamp stamp { e.size, e.modified };
        seen.insert (e.path);

        // A downloaded file that changes stays downloaded: it is an update of a document the clients know, and
        // dropping it while it settles would make the preset vanish from the lists for a moment.
        if (auto d = iCloudURLsDownloaded.find (e.path); d != iCloudURLsDownloaded.end())
        {
            d->second = stamp;
            continue;
        }

        if (auto p = iCloudURLs.find (e.path); p != iCloudURLs.end() && p->second == stamp)
        {
            iCloudURLs.erase (p);
            iCloudURLsDownloaded[e.path] = stamp;
            sorrelin::log::notice ("preset downloaded " + sorrelin::log::quoted (juce::File (e.path).getFileName()));
            continue;
        }

        iCloudURLs[e.path] = stamp;
    }

    for (auto* urls : { &iCloudURLs, &iCloudURLsDownloaded })
        for (auto it = urls->begin(); it != urls->end();)
            it = seen.count (it->first) != 0 ? std::next (it) : urls->erase (it);

    mGathered = true;
    std::set<std::string> documents;

    for (const auto& [path, stamp] : iCloudURLsDownloaded)
        documents.insert (path.toStdString());

    if (documents == mCloudDocs)
        return false;

    mCloudDocs = std::move (documents);
    return true;
}

void get_iCloudContainerURL (std::function<void (void*, std::string)> callback, void* caller)
{
    sorrelin::SyncedFolder::lookupContainer (PresetHandler::containerIdentifier, [callback, caller] (juce::File documents)
    {
        const auto path = documents.getFullPathName();
        sorrelin::log::notice ("Sorrelin ubiURL = " + path + " \n");
        callback (caller, path.toStdString());
    });
}
