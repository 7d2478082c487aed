#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The user's preferences: one settings file per user, $XDG_CONFIG_HOME/Sorrelin/Sorrelin.settings (or under
    ~/.config), shared by every instance, thread and process. Nothing is cached: a read takes the file as it is
    now, and a change re-reads it and writes it back under a lock held against other processes, so a key that
    another instance or the user wrote meanwhile stays. A value that does not change is not written. Settings
    that an older version kept in ~/Sorrelin/Sorrelin.settings are taken over once, when the new file does not
    exist yet; the old file is left as it is.

    A change waits at most a second for another process's lock, then writes without it. A settings file that
    reads but does not parse (cut short by a crash or a full disk) is renamed to "Sorrelin.settings.damaged-"
    and the time, and a fresh file is started; one that cannot be read at all (its permissions, say) is left as
    it is and the change is not saved. Both are logged. */
namespace sorrelin::UserDefaults
{
    int getInteger (const juce::String& key, int defaultValue);
    void setInteger (const juce::String& key, int value);

    juce::String getString (const juce::String& key, const juce::String& defaultValue = {});
    void setString (const juce::String& key, const juce::String& value);

    /** Where the settings live (for tests and the README). */
    juce::File settingsFile();

    /** Where an older version kept them. */
    juce::File legacySettingsFile();
}
