#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <set>
#include <string>

/** The preset lists and the current preset of one plug-in instance; a plain base of the processor. */
class PresetHandler
{
public:
    explicit PresetHandler (juce::AudioProcessor& owner) : ownerProcessor (&owner) {}

    std::set<juce::String> userPresets;
    int currentPresetIndex = -1;
    std::atomic<int> presetModified { 0 };
    juce::String currentPresetName;
    juce::String presetComment;
    juce::String presetMadeBy;
    int mIs_iCloudEnabled = 1;
    std::string iCloudContainerPath;
    std::set<juce::String> factoryPresets;
    juce::AudioProcessor* ownerProcessor = nullptr;
};
