/*
 * Finds the user's data and settings folders from the XDG environment variables, using the
 * home-relative defaults when a variable is unset, empty or relative.
 */
#include "platform/DataFolders.h"

namespace sorrelin
{
namespace
{
    // The XDG rule ignores a relative path in the variable.
    juce::File xdgDirectory (const char* variable, const char* fallback)
    {
        const auto xdg = juce::SystemStats::getEnvironmentVariable (variable, {});

        // An empty or relative value fails here, so XDG_DATA_HOME=data gives the fallback, not a
        // folder below the working directory.
        if (juce::File::isAbsolutePath (xdg))
            return juce::File (xdg);

        return juce::File (fallback);
    }
}

juce::File userDataDirectory()
{
    return xdgDirectory ("XDG_DATA_HOME", "~/.local/share");
}

juce::File userConfigDirectory()
{
    return xdgDirectory ("XDG_CONFIG_HOME", "~/.config");
}
}
