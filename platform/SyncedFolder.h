#pragma once

#include <juce_events/juce_events.h>

/** The synced preset folder: Linux's stand-in for a cloud-drive container.

    Any folder that a sync tool keeps in step across the user's computers (a Nextcloud, Syncthing or Dropbox
    folder, a network share) serves as the root. The root comes from the environment variable
    SORRELIN_CLOUD_ROOT, else from the user-defaults key "SyncedFolderRoot", else there is none. Each product
    keeps its documents in "<root>/<container identifier with every '.' replaced by '~'>/Documents", the layout
    the cloud drive uses on disk. */
namespace sorrelin::SyncedFolder
{
    constexpr const char* rootEnvironmentVariable = "SORRELIN_CLOUD_ROOT";
    constexpr const char* rootDefaultsKey = "SyncedFolderRoot";

    /** The configured root, or a default File when none is configured (it may not exist). */
    juce::File root();

    /** True when a root is configured and is a folder: the "signed in" test. */
    bool isSignedIn();

    /** "<root>/<identifier, '.' replaced by '~'>": a default File when no root is configured. */
    juce::File containerFolder (const juce::String& containerIdentifier);

    /** The container's "Documents" folder: a default File when no root is configured. */
    juce::File documentsFolder (const juce::String& containerIdentifier);

    /** Finds the container off the message thread, creates its Documents folder when missing, and calls
        `answer` with that folder on the message thread. Without a container (not signed in) `answer` is never
        called. Returns at once. */
    void lookupContainer (const juce::String& containerIdentifier, std::function<void (juce::File documents)> answer);
}
