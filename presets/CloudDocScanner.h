#pragma once

#include "platform/FolderWatch.h"
#include "platform/Lifetime.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

/** The process-wide document scanner over the synced preset folder: one object per process, shared by every
    plug-in instance. It watches the container's Documents folder, counts a preset file as downloaded once its
    size and modification time have held still between two looks, and calls every registered client, in
    ascending key order and on the message thread, with the set of downloaded paths whenever that set changes.

    Clients are called without the scanner's lock held, so a client may take locks of its own (the host's, when
    it refreshes the host's display) that a thread registering or unregistering another client holds. Each
    registration has a Lifetime (platform/Lifetime.h) that its unregistration ends: once remove_callback_client
    returns, that client is never called again, and a call to it under way on another thread has finished (a
    client may unregister itself from its callback). */
class iCloudDocScanner
{
public:
    using ClientCallback = std::function<void (void*, std::set<std::string>)>;

    /** sCloudScanner: the process's scanner, created when `create` is set and none exists yet. */
    static iCloudDocScanner* getShared (bool create);

    /** Registers a client under its key; a key already registered keeps its first callback. */
    void set_callback (ClientCallback callback, void* caller);

    /** Unregisters a client; stops watching once no client is left. Waits for a call to this client that is
        running on another thread, so it must not be called from a thread such a call waits for. */
    void remove_callback_client (void* caller);

    /** Starts watching `documentsFolder` from scratch (also after a stop). Message thread. */
    void startQuery (const juce::File& documentsFolder);
    void stopQuery();
    bool isQueryRunning() const;

    /** The set last handed to the clients. */
    std::set<std::string> getCloudDocs() const;

    /** True once the watch has looked twice since its start, so getCloudDocs is the folder's set. */
    bool hasGathered() const;
    int getNumClients() const;

    /** One look of the watch, on the message thread. */
    void processiCloudFiles (const std::vector<sorrelin::FolderWatch::Entry>& look, bool initialGathering);

    /** How often the folder is looked at; tests shorten it. Takes effect at the next start. */
    static void setPollIntervalMs (int ms);
    static int getPollIntervalMs();

    ~iCloudDocScanner();

private:
    iCloudDocScanner();

    struct Stamp
    {
        juce::int64 size = 0, modified = 0;
        bool operator== (const Stamp& o) const noexcept { return size == o.size && modified == o.modified; }
    };

    struct Client
    {
        std::shared_ptr<sorrelin::Lifetime> registration; // ended, outside the scanner's lock, by the removal
        ClientCallback callback;                          // bound to it
    };

    /** Takes one look into the sets; true when the downloaded set changed. Called with mLock held. */
    bool takeLook (const std::vector<sorrelin::FolderWatch::Entry>& look, bool initialGathering);

    sorrelin::FolderWatch query;
    std::map<juce::String, Stamp> iCloudURLs;           // seen, not yet held still for a whole interval
    std::map<juce::String, Stamp> iCloudURLsDownloaded; // downloaded
    std::map<void*, Client> mCloudClients;
    std::set<std::string> mCloudDocs;
    bool mGathered = false;
    mutable std::recursive_mutex mLock;

    JUCE_DECLARE_NON_COPYABLE (iCloudDocScanner)
};

/** Finds the synced container off the message thread and calls `callback` with `caller` and the path of its
    Documents folder on the message thread; never when there is no container. */
void get_iCloudContainerURL (std::function<void (void*, std::string)> callback, void* caller);
