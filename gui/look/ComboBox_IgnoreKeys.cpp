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
