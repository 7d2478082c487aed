#include "presets/PresetHandler.h"
#include "presets/CloudDocScanner.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

void PresetHandler::startContainerLookup()
{
    // The answer comes later on the message thread; an instance destroyed meanwhile (the host's short-lived
    // description instance, say) must neither store the path nor register.
    get_iCloudContainerURL (mLifetime->bind ([this] (void*, std::string path)
    {
        iCloudContainerPath = path;
        get_iCloudContainerCallback (path);
    }), this);
}

void PresetHandler::get_iCloudContainerCallback (std::string path)
{
    auto* scanner = iCloudDocScanner::getShared (true);
    const bool wasRunning = scanner->isQueryRunning();

    scanner->set_callback (mLifetime->bind ([this] (void*, std::set<std::string> documents) { iCloudCallback (documents); }),
                           this);

    // A scanner that nobody uses has stopped watching: start it again, and let its first looks call this
    // client as they would a new scanner's. A running scanner that has not finished its first looks knows no
    // set yet; handing over its empty one would wipe the list this instance has just scanned.
    if (! wasRunning)
        scanner->startQuery (juce::File (juce::String::fromUTF8 (path.c_str())));
    else if (scanner->hasGathered())
        iCloudCallback (scanner->getCloudDocs());
}

void PresetHandler::iCloudCallback (const std::set<std::string>& documents)
{
    for (auto it = userPresets.begin(); it != userPresets.end();)
        it = it->endsWith (".local") ? std::next (it) : userPresets.erase (it);

    const auto folder = getPresetDir (0);

    for (const auto& path : documents)
    {
        juce::File file (juce::String::fromUTF8 (path.c_str()));
        insertPresetOrSampleFile (file, folder);
    }

    publishPrograms();

    if (dynamic_cast<SorrelinAudioProcessorEditor*> (ownerProcessor->getActiveEditor()) != nullptr)
    {
        ownerProcessor->updateHostDisplay();
        processor().requestEditorRefresh();
    }
}
