#include "gui/look/ComboBox_IgnoreKeys.h"

ComboBox_IgnoreKeys::ComboBox_IgnoreKeys (const juce::String& name)
    : juce::ComboBox (name)
{
}

ComboBox_IgnoreKeys::~ComboBox_IgnoreKeys() = default;

bool ComboBox_IgnoreKeys::keyPressed (const juce::KeyPress&)
{
    return false;
}

void ComboBox_IgnoreKeys::showPopup()
{
    if (onListOpening != nullptr)
        onListOpening();

    auto* const before = juce::Component::getCurrentlyModalComponent();
    juce::ComboBox::showPopup();

    // The list is the modal component the framework's call has just opened; its answer reaches every callback
    // attached to it in one go, this one and the box's own, before the box's listeners are told.
    auto* const list = juce::Component::getCurrentlyModalComponent();
    if (list == nullptr || list == before)
        return;

    juce::ModalComponentManager::getInstance()->attachCallback (list, juce::ModalCallbackFunction::create (
        [box = juce::Component::SafePointer<ComboBox_IgnoreKeys> (this)] (int result)
        {
            if (box != nullptr && result != 0 && box->onListChoice != nullptr)
                box->onListChoice (result);
        }));
}
