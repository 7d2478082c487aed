#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SorrelinAudioProcessor;
class ControlPanel;
namespace EditorPreload { class Hold; }

/** The editor window: a frame around the main panel that keeps the panel between 4:3 and 1.6:1 with black
    bars, remembers its size in the processor and refreshes the panel when the processor asks. */
class SorrelinAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::AsyncUpdater,
                                     private juce::Timer
{
public:
    explicit SorrelinAudioProcessorEditor (SorrelinAudioProcessor&);
    ~SorrelinAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    int getControlParameterIndex (juce::Component&) override;
    void handleAsyncUpdate() override;

    ControlPanel* getControlPanel() const noexcept { return controlPanel.get(); }

    /** Where the panel goes in an editor of this size: the largest rectangle of aspect 4:3 to 1.6:1, centred. */
    static juce::Rectangle<int> panelBoundsFor (int width, int height) noexcept;

private:
    void timerCallback() override;

    SorrelinAudioProcessor& pluginProcessor;
    std::unique_ptr<EditorPreload::Hold> preload; // before the panel, which draws the pictures it keeps
    std::unique_ptr<ControlPanel> controlPanel;
    int naturalHeight = 0;
    int naturalWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorrelinAudioProcessorEditor)
};
