#include "platform/DataFolders.h"

namespace sorrelin
{
juce::File userDataDirectory()
{
    // The XDG rule ignores a relative XDG_DATA_HOME.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    return juce::File ("~/.local/share");
}
}
