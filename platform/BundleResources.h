#pragma once

#include <juce_core/juce_core.h>

namespace sorrelin
{
    /** The "Resources" folder of the bundle the running module was loaded from: beside the module (LV2
        bundle, Standalone) or one level up (a VST3's Contents folder). When neither exists, the one beside. */
    juce::File bundleResourcesFolder();
}
