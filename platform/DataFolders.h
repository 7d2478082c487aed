#pragma once

#include <juce_core/juce_core.h>

namespace sorrelin
{
    /** Where a Linux user's application data lives: $XDG_DATA_HOME, or ~/.local/share when that is not set
        (the XDG base-directory rule). Stands in for macOS's Application Support folder. */
    juce::File userDataDirectory();

    /** Where a Linux user's settings live: $XDG_CONFIG_HOME, or ~/.config when that is not set. Stands in for
        macOS's Preferences folder. */
    juce::File userConfigDirectory();
}
