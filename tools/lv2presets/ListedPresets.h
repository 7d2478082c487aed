#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** The factory presets as the LV2 bundle lists them for hosts' preset menus. A listed preset is the state itself,
    the one JUCE's LV2 restore takes as its state string, not a program number: the program numbers move with
    the user's own presets, which a list written at build time cannot know. */
namespace ListedPresets
{
    struct Preset
    {
        juce::String pathBelowFolder;  // "Mix Bus/Analog Sheen": its name below the factory folder
        juce::String state;            // the state text a host hands back to restore it
    };

    /** Loads each factory preset of `folder` into a fresh processor and takes the state that processor then
        saves, naming the preset by its path below the folder (the processor's own preset folders are the
        caller's to isolate). Empty, with `error` saying why, when a preset does not load. */
    std::vector<Preset> fromFactoryFolder (const juce::File& folder, juce::String& error);

    /** presets.ttl: each preset with its label, its folder as a bank, and its state. */
    juce::String presetsTurtle (const std::vector<Preset>& presets, const juce::String& pluginUri);

    /** The manifest with its preset entries (each a pset:Preset that points at presets.ttl) put in place of any
        it had, so a second run leaves the same text. */
    juce::String manifestWithPresets (const juce::String& manifest, const std::vector<Preset>& presets,
                                      const juce::String& pluginUri);

    /** The state text a listed preset's turtle holds, as JUCE's LV2 client stores a state. */
    juce::String stateString (const juce::String& stateText);
}
