#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/** A combo box that leaves every key to its parents and the host; the mouse works as usual. */
class ComboBox_IgnoreKeys : public juce::ComboBox
{
public:
    explicit ComboBox_IgnoreKeys (const juce::String& name);
    ~ComboBox_IgnoreKeys() override;

    bool keyPressed (const juce::KeyPress&) override;
    void showPopup() override;

    /** Called as the list opens, before it is made from the items. The items may change while it is open. */
    std::function<void()> onListOpening;

    /** Called with the id of the item chosen in the list, before the box selects it and tells its listeners:
        the listeners read the selection later, when the items may have changed. */
    std::function<void (int itemId)> onListChoice;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBox_IgnoreKeys)
};
