#include "gui/panels/ControlPanel.h"
#include "plugin/PluginProcessor.h"

ControlPanel::ControlPanel (SorrelinAudioProcessor& p) : processor (p)
{
    setSize (800, 600);
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::update_UI()
{
    ++updateCount;
    repaint();
}

void ControlPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d2430));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (24.0f * juce::jmin (getWidth() / 800.0f, getHeight() / 600.0f, 1.0f)));
    g.drawText (processor.getName(), getLocalBounds(), juce::Justification::centred);
}

void ControlPanel::resized() {}
