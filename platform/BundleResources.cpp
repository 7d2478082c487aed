#include "platform/BundleResources.h"

namespace sorrelin
{
    juce::File bundleResourcesFolder()
    {
        // In a plug-in this is the shared object itself, not the host's executable.
        const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const auto beside = module.getParentDirectory().getChildFile ("Resources");
        const auto above = module.getParentDirectory().getParentDirectory().getChildFile ("Resources");

        if (! beside.isDirectory() && above.isDirectory())
            return above;
        return beside;
    }
}
