#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "gui/panels/ControlPanel.h"

SorrelinAudioProcessorEditor::SorrelinAudioProcessorEditor (SorrelinAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    controlPanel = std::make_unique<ControlPanel> (p);
    addAndMakeVisible (*controlPanel);

    const int naturalW = controlPanel->getWidth();
    const int naturalH = controlPanel->getHeight();
    const int savedW = processor.mPluginResizedW;
    const int savedH = processor.mPluginResizedH;

    if (savedW >= 41 && savedW <= naturalW && savedH >= 41 && savedH <= naturalH)
        setSize (savedW, savedH);
    else
        setSize (naturalW, naturalH);

    setResizable (true, true);
    setResizeLimits (40, 40, 1600, 2 * naturalH);

    // Requests from other threads arrive as a flag; the editor picks them up here, on the message thread.
    startTimerHz (30);
}

SorrelinAudioProcessorEditor::~SorrelinAudioProcessorEditor()
{
    stopTimer();
    cancelPendingUpdate();
}

void SorrelinAudioProcessorEditor::resized()
{
    if (controlPanel == nullptr)
        return;

    controlPanel->setBounds (getLocalBounds());
    processor.mPluginResizedW = controlPanel->getWidth();
    processor.mPluginResizedH = controlPanel->getHeight();
}

void SorrelinAudioProcessorEditor::handleAsyncUpdate()
{
    if (controlPanel != nullptr)
        controlPanel->update_UI();
}

void SorrelinAudioProcessorEditor::timerCallback()
{
    if (processor.takeEditorRefreshRequest())
        triggerAsyncUpdate();
}
