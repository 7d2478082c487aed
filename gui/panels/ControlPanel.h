#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SorrelinAudioProcessor;
class AdvancedPanel1;
class WeightPanel;
class TextEditPanel;

/** The main panel, drawn on an 800 x 600 design grid. */
class ControlPanel : public juce::Component
{
public:
    explicit ControlPanel (SorrelinAudioProcessor&);
    ~ControlPanel() override;

    /** Pulls every control's value from the processor. */
    void update_UI();

    /** Enables, disables or relabels the controls that depend on others. */
    void update_dependant_UI();

    void paint (juce::Graphics&) override;
    void resized() override;

    int getUpdateCount() const noexcept { return updateCount; }

    SorrelinAudioProcessor& processor;

    std::unique_ptr<AdvancedPanel1> advancedPanel;
    std::unique_ptr<WeightPanel> weightPanel;

    std::unique_ptr<juce::TextButton> advancedButton;
    std::unique_ptr<juce::TextButton> weightsButton;
    std::unique_ptr<juce::ComboBox> presetsCombo;
    std::unique_ptr<TextEditPanel> savePresetPanel;

private:
    int updateCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlPanel)
};
