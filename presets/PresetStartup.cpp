#include "presets/PresetHandler.h"
#include "presets/CloudDocScanner.h"
#include "presets/DescriptionRun.h"
#include "platform/Log.h"
#include "platform/SyncedFolder.h"

void PresetHandler::startPresetHandling()
{
    if (DescriptionRun::isDescriptionInstance (ownerProcessor->wrapperType))
    {
        // No presets at all, so JUCE's helper lists none: it names a program by its position, and positions shift
        // with every user preset. The bundle lists the factory presets as states instead (tools/lv2presets).
        publishPrograms();
        return;
    }

    scanFactoryPresets();

    mIs_iCloudEnabled = sorrelin::SyncedFolder::isSignedIn() ? 1 : 0;
    sorrelin::log::out (juce::String::formatted ("\nSorrelin iCloud : token = %d  \n", mIs_iCloudEnabled));

    getUserPresetNames (1);
    loadDefault();
    presetModified = 0;
    publishPrograms();

    // Last: the answer stores the container's path and rebuilds the user list on the message thread, while a host
    // may be constructing the instance on a thread of its own, which reads both in the steps above.
    if (mIs_iCloudEnabled == 1)
        startContainerLookup();
}

void PresetHandler::stopPresetHandling()
{
    mLifetime->end();

    if (auto* scanner = iCloudDocScanner::getShared (false))
        scanner->remove_callback_client (this);
}

void PresetHandler::postToMessageThread (std::function<void()> task) const
{
    mLifetime->post (std::move (task));
}
