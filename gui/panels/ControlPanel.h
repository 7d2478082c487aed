#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SorrelinAudioProcessor;

/** The main panel, drawn on an 800 x 600 design grid. */
class ControlPanel : public juce::Component
{
public:
    explicit ControlPanel (SorrelinAudioProcessor&);
    ~ControlPanel() override;

    /** Pulls every control's value from the processor. */
    void update_UI();

    void paint (juce::Graphics&) override;
    void resized() override;

    int getUpdateCount() const noexcept { return updateCount; }

private:
    SorrelinAudioProcessor& processor;
    int updateCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlPanel)
};
