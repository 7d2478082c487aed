#pragma once

#include "gui/look/BlinkingLed.h"
#include "gui/look/ComboBox_IgnoreKeys.h"
#include "gui/look/FerroLNF_Blue.h"
#include "gui/look/SignalLed.h"
#include "gui/look/TubeLight.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <map>
#include <optional>

class SorrelinAudioProcessor;
class AdvancedPanel1;
class WeightPanel;
class TextEditPanel;

/** The main panel, drawn on an 800 x 600 design grid: the tube stages, gains, band and output controls bound
    to parameters by index, the meters and lights, the preset menu, and the secondary panels. Message thread. */
class ControlPanel : public juce::Component,
                     public juce::Timer,
                     public juce::TextEditor::Listener,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::ComboBox::Listener
{
public:
    explicit ControlPanel (SorrelinAudioProcessor&);
    ~ControlPanel() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;

    void timerCallback() override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** Pulls every control's value from the processor, refreshes the showing secondary panel and the preset
        menu. Never writes back. */
    void update_UI();

    /** The band caption and the band controls' enablement, from the filter type and the band switch. */
    void update_dependant_UI();

    /** Rebuilds the preset menu, its selection and the author line from the preset lists in memory. */
    void updateUserPresets();

    /** Places preset `id` named `path` below one sub-menu per `separator`-delimited group; the groups on the
        way to `current` are ticked. */
    void add_groups_2_menu (int id, juce::String path, juce::PopupMenu* menu, juce::String current,
                            juce::String separator);

    /** The save dialog's answer: saves on OK (a refused name keeps the dialog open), then rebuilds the menu. */
    void savePresetResult (TextEditPanel* dialog, int result, const juce::String& name, juce::String author,
                           juce::String comment);

    /** A dB value as a 0..1 lamp level over a range of `range` dB. */
    static float brightness (float db, float range) noexcept;

    static constexpr int designWidth = 800;
    static constexpr int designHeight = 600;
    static constexpr int numMeterSegments = 20;
    static constexpr float silenceDb = -144.0f; // the level the processor reports for silence
    static const std::array<float, numMeterSegments> meterThresholdsDb;

    /** Where a failed file operation is told to the user; empty: an alert window. */
    std::function<void (const juce::String&)> reportFailure;

    /** Where "?" and the logo hand their document and web page over; empty: the system's viewer and browser. */
    std::function<void (const juce::File&)> openDocument;
    std::function<void (const juce::URL&)> openWebPage;

    /** The help document "?" opens when it exists: "SorrelinHelp.pdf" in the bundle's resources folder. */
    static juce::File defaultHelpDocument();
    juce::File helpDocument = defaultHelpDocument();

    /** Tests watch the refreshes the editor's asynchronous update runs. */
    int getUpdateCount() const noexcept { return updateCount; }

    SorrelinAudioProcessor& processor;

    // The 20 ms display timer's state.
    int limiterHoldTicks = 0;
    float shownPeakDb = -1000.0f;
    int staleTicks = 0;
    int lastBlockCounter = 0;

    FerroLNF_Blue blueLookAndFeel;

    // Segment k of each meter, reached through its owning member: the members are declared out of order.
    using LedSlot = std::unique_ptr<BlinkingLed>*;
    std::array<LedSlot, numMeterSegments> inputMeterLeds;
    std::array<LedSlot, numMeterSegments> outputMeterLeds;

    std::unique_ptr<AdvancedPanel1> advancedPanel;
    std::unique_ptr<WeightPanel> weightPanel;

    std::map<juce::Label*, float> labelFontHeights;

    // Decoded once with the panel: painting never decodes, and the image cache may drop its copy meanwhile.
    juce::Image backgroundImage;

    // The children, in the order they are created and stacked.
    std::unique_ptr<juce::ImageButton> logoButton;
    std::unique_ptr<juce::Slider> tubesLowPassSlider;
    std::unique_ptr<juce::Label> interModLabel;
    std::unique_ptr<juce::Label> tubesLowPassLabel;
    std::unique_ptr<juce::Label> biasLabel;
    std::unique_ptr<juce::Slider> biasSlider;
    std::unique_ptr<juce::Label> drive1Label;
    std::unique_ptr<juce::Slider> drive1Slider;
    std::unique_ptr<juce::Slider> drive2Slider;
    std::unique_ptr<juce::ToggleButton> fullGrid1Toggle;
    std::unique_ptr<juce::Slider> drive3Slider;
    std::unique_ptr<BlinkingLed> inLed13, inLed14, inLed15, inLed16, inLed17, inLed18;
    std::unique_ptr<BlinkingLed> inLed12;
    std::unique_ptr<BlinkingLed> inLed19;
    std::unique_ptr<BlinkingLed> inLed11, inLed10;
    std::unique_ptr<juce::Label> drive2Label;
    std::unique_ptr<juce::Label> drive3Label;
    std::unique_ptr<BlinkingLed> inLed9, inLed8, inLed7, inLed6, inLed5;
    std::unique_ptr<juce::Slider> inGainSlider;
    std::unique_ptr<juce::Slider> outGainSlider;
    std::unique_ptr<juce::Label> inGainLabel;
    std::unique_ptr<juce::Label> outGainLabel;
    std::unique_ptr<juce::ToggleButton> parallelToggle;
    std::unique_ptr<BlinkingLed> inLed4, inLed3, inLed2, inLed1, inLed0;
    std::unique_ptr<juce::Label> outScale12Label, outScale60Label, outScale6Label, outScale30Label;
    std::unique_ptr<juce::ToggleButton> fullGrid3Toggle;
    std::unique_ptr<juce::Label> inMeterLabel;
    std::unique_ptr<juce::Slider> mixSlider;
    std::unique_ptr<juce::Label> mixLabel;
    std::unique_ptr<juce::ToggleButton> constLevToggle;
    std::unique_ptr<juce::TextButton> advancedButton;
    std::unique_ptr<juce::Slider> bandFreqSlider;
    std::unique_ptr<juce::ToggleButton> bandToggle;
    std::unique_ptr<juce::ToggleButton> listenToggle;
    std::unique_ptr<juce::Label> bandLabel;
    std::unique_ptr<juce::Label> listenLabel;
    std::unique_ptr<juce::Label> fullGrid3Label;
    std::unique_ptr<juce::Label> parallelLabel;
    std::unique_ptr<juce::Label> fullGrid1Label;
    std::unique_ptr<juce::Label> constLevLabel;
    std::unique_ptr<juce::TextButton> helpButton;
    std::unique_ptr<juce::TextButton> weightsButton;
    std::unique_ptr<ComboBox_IgnoreKeys> presetsCombo;
    std::unique_ptr<juce::ToggleButton> brickLimitToggle;
    std::unique_ptr<juce::Label> brickLimitLabel;
    std::unique_ptr<BlinkingLed> limiterLed;
    std::unique_ptr<BlinkingLed> clipLed;
    std::unique_ptr<juce::Label> peakLabel;
    std::unique_ptr<juce::Label> clipLabel;
    std::unique_ptr<juce::ImageButton> clipResetButton;
    std::unique_ptr<ComboBox_IgnoreKeys> tube1Combo, tube2Combo, tube3Combo;
    std::unique_ptr<juce::ToggleButton> phaseToggle;
    std::unique_ptr<juce::Label> phaseLabel;
    std::unique_ptr<BlinkingLed> outLed13, outLed14, outLed15, outLed16, outLed17, outLed18, outLed12, outLed19,
                                 outLed11, outLed10, outLed9, outLed8, outLed7, outLed6, outLed5, outLed4, outLed3,
                                 outLed2, outLed1, outLed0;
    std::unique_ptr<juce::Label> outMeterLabel;
    std::unique_ptr<juce::Label> outScale3Label, outScale9Label, outScale0Label;
    std::array<std::unique_ptr<SignalLed>, 7> harmonicLeds;
    std::array<std::unique_ptr<juce::Label>, 7> harmonicLabels;
    std::unique_ptr<juce::ToggleButton> blockDcToggle;
    std::unique_ptr<juce::Label> blockDcLabel;
    std::unique_ptr<juce::TextButton> prevPresetButton;
    std::unique_ptr<juce::TextButton> nextPresetButton;
    std::unique_ptr<juce::Label> madeByLabel;
    std::unique_ptr<juce::ToggleButton> autoGainToggle;
    std::unique_ptr<juce::Label> autoGainLabel;
    std::array<std::unique_ptr<TubeLight>, 3> tubeLights;
    std::unique_ptr<juce::Label> harmonicsLabel;
    std::unique_ptr<juce::Label> inScale12Label, inScale60Label, inScale6Label, inScale30Label, inScale3Label,
                                 inScale9Label, inScale0Label;
    std::unique_ptr<TextEditPanel> savePresetPanel;
    std::unique_ptr<juce::Slider> interModSlider;

private:
    struct SliderBinding { juce::Slider* slider; int index; };
    struct ToggleBinding { juce::ToggleButton* toggle; int index; bool refreshesDependants; };

    std::array<SliderBinding, 10> sliderBindings() const;
    std::array<ToggleBinding, 10> toggleBindings() const;
    int tubeParameterOf (const juce::ComboBox*) const noexcept;

    /** What a choice in the preset menu acts on: the item's id, and the user preset that "Save preset" and
        "Remove preset" named in the menu the choice was made in (empty when they were not offered). */
    struct PresetMenuChoice
    {
        int id = 0;
        juce::String shownPreset;
    };

    void handlePresetMenu (const PresetMenuChoice&);
    void saveShownPreset (const juce::String& shownPreset);
    void openSaveDialog();
    void saveAsDefault();
    void resetToDefault();
    void removeShownPreset (const juce::String& shownPreset);
    void loadPresetItem (int id);
    void showFailure (const juce::String& message);
    juce::String presetItemText (int id) const;

    void openHelp();
    void updateMeters (float inputDb, float outputDb);
    void updateHarmonicsAndTubes (float inputDb);
    void updateLimiterAndClip();
    void updatePeakReadout();

    int updateCount = 0;

    // A program change (the host's, or MIDI) may make another preset current, and rebuild the menu, while its
    // list is open: a choice in the list acts on what the list showed.
    juce::String menuUserPreset;   // the user preset current when the menu was last built
    juce::String listUserPreset;   // the one the list showed when it opened
    std::optional<PresetMenuChoice> listChoice; // chosen in the list, until the box tells its listeners

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlPanel)
};
