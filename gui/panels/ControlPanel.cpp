#include "gui/panels/ControlPanel.h"
#include "gui/panels/TextEditPanel.h"
#include "plugin/PluginProcessor.h"

// The secondary panels arrive separately; until they do, the shell only needs their types to be complete.
#if __has_include("gui/panels/AdvPanel1.h")
 #include "gui/panels/AdvPanel1.h"
#else
class AdvancedPanel1 : public juce::Component {};
#endif
#if __has_include("gui/panels/WeightPanel.h")
 #include "gui/panels/WeightPanel.h"
#else
class WeightPanel : public juce::Component {};
#endif

ControlPanel::ControlPanel (SorrelinAudioProcessor& p) : processor (p)
{
    setSize (800, 600);
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::update_UI()
{
    ++updateCount;
    update_dependant_UI();
    repaint();
}

void ControlPanel::update_dependant_UI() {}

void ControlPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d2430));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (24.0f * juce::jmin (getWidth() / 800.0f, getHeight() / 600.0f, 1.0f)));
    g.drawText (processor.getName(), getLocalBounds(), juce::Justification::centred);
}

void ControlPanel::resized() {}
