#include "presets/DescriptionRun.h"

namespace DescriptionRun
{
bool isDescriptionInstance (juce::AudioProcessor::WrapperType wrapper, const juce::String& hostExecutableName)
{
    return wrapper == juce::AudioProcessor::wrapperType_LV2 && hostExecutableName == lv2ManifestHelperName;
}

bool isDescriptionInstance (juce::AudioProcessor::WrapperType wrapper)
{
    if (wrapper != juce::AudioProcessor::wrapperType_LV2)
        return false;

    // On Linux this is the target of /proc/self/exe: the helper program, not the module it loaded.
    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    return isDescriptionInstance (wrapper, host.getFileName());
}
}
