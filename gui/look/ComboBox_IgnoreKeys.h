#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box that leaves every key to its parents and the host; the mouse works as usual. */
class ComboBox_IgnoreKeys : public juce::ComboBox
{
public:
    explicit ComboBox_IgnoreKeys (const juce::String& name);
    ~ComboBox_IgnoreKeys() override;

    bool keyPressed (const juce::KeyPress&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBox_IgnoreKeys)
};
