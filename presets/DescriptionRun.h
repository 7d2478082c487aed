#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** JUCE's LV2 build runs a helper program (juce_lv2_helper) at build time that loads the freshly linked
    module, builds one processor and writes the bundle's manifest from it, its program list included. That
    instance must not read the building user's folders or write their settings, or the shipped manifest would
    depend on the machine that built it. */
namespace DescriptionRun
{
    constexpr const char* lv2ManifestHelperName = "juce_lv2_helper";

    /** True for a processor built by the LV2 manifest helper, given the wrapper type and the file name of the
        program the module runs in. */
    bool isDescriptionInstance (juce::AudioProcessor::WrapperType wrapper, const juce::String& hostExecutableName);

    /** The same for the running process. */
    bool isDescriptionInstance (juce::AudioProcessor::WrapperType wrapper);
}
