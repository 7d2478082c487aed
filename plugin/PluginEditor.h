#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SorrelinAudioProcessor;
class ControlPanel;

/** The editor window: hosts the main panel at its design size or the size the user last gave it. */
class SorrelinAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::AsyncUpdater,
                                     private juce::Timer
{
public:
    explicit SorrelinAudioProcessorEditor (SorrelinAudioProcessor&);
    ~SorrelinAudioProcessorEditor() override;

    void resized() override;
    void handleAsyncUpdate() override;

    ControlPanel* getControlPanel() const noexcept { return controlPanel.get(); }

private:
    void timerCallback() override;

    SorrelinAudioProcessor& processor;
    std::unique_ptr<ControlPanel> controlPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorrelinAudioProcessorEditor)
};
