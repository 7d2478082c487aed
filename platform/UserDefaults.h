#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The user's preferences, one settings file per user shared by every instance and thread of the process
    (and locked against other processes while it is written). A value that does not change is not written. */
namespace sorrelin::UserDefaults
{
    int getInteger (const juce::String& key, int defaultValue);
    void setInteger (const juce::String& key, int value);

    juce::String getString (const juce::String& key, const juce::String& defaultValue = {});
    void setString (const juce::String& key, const juce::String& value);

    /** Where the settings live (for tests and the README). */
    juce::File settingsFile();

    /** Re-reads the file, e.g. after a test changed HOME. */
    void reloadForTests();
}
