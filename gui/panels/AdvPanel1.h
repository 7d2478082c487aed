#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

class SorrelinAudioProcessor;
class ForcePopupsInParentWindow;

/** The advanced settings: band filter details, LFO, side chain, limiter release, auto gain, oversampling,
    stereo spread and the MIDI program-change settings. Designed at 700 x 380, laid out at proportions of its
    size; the main panel owns it, shows it and keeps it refreshed while it shows. */
class AdvancedPanel1 : public juce::Component,
                       public juce::ComboBox::Listener,
                       public juce::Slider::Listener,
                       public juce::Button::Listener
{
public:
    explicit AdvancedPanel1 (SorrelinAudioProcessor& processor);
    ~AdvancedPanel1() override;

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void modifierKeysChanged (const juce::ModifierKeys&) override {}
    void resized() override;

    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    /** Pulls every bound value from the processor into the controls, without writing anything back
        (the two MIDI combos notify asynchronously, so their handlers store what they show). */
    void update_UI();

    /** Enables the Q slider for the shapes that have a Q, and shows the LFO waveform's picture. */
    void update_dependant_UI();

    /** The LFO waveform numbers the waveform button steps through, in order. */
    static constexpr int waveformCycle[] = { 0, 9, 1, 3, 4, 6, 11 };

    /** The waveform that follows `current` in the cycle; 0 for any value outside it (and after the last). */
    static int nextWaveform (int current) noexcept;

    /** The text of the version line: "version 1.2.1 - Mmm dd yyyy - hh:mm:ss" (the build's date and time). */
    static juce::String versionText();

private:
    SorrelinAudioProcessor& processor;
    std::map<juce::Label*, float> labelFontHeights;

    juce::Image lfoSineImage, lfoSquareImage, lfoSawDownImage, lfoSawUpImage, lfoTriangleImage, lfoNoiseImage,
        lfoPulseImage;

    // The part of the panel a drag keeps inside the parent: the title row, across the LFO block.
    static constexpr float titleRowHeight = 0.0974f;
    static constexpr float grabWidth = 0.35f;

    juce::Point<float> dragOrigin { -1.0f, -1.0f };
    juce::Point<float> lastDragPosition { -1.0f, -1.0f };

    // The filter-type combo's own look (it opens the list inside the plug-in window); declared before the
    // children so that it outlives them.
    std::unique_ptr<ForcePopupsInParentWindow> filterComboLookAndFeel;

    void loadWaveformImages();
    const juce::Image& waveformImage (int waveform) const noexcept;
    juce::AudioProcessorParameter* gestureParameter (juce::Slider* slider) const;
    int parameterIndexOf (juce::Slider* slider) const;

public:
    // The children, in creation order: each one lies above those before it.
    std::unique_ptr<juce::ComboBox> oversamplingCombo;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::Slider> lfoFreqSlider;
    std::unique_ptr<juce::ComboBox> filterTypeCombo;
    std::unique_ptr<juce::Label> filterLabel;
    std::unique_ptr<juce::Slider> filterQSlider;
    std::unique_ptr<juce::Label> filterQLabel;
    std::unique_ptr<juce::Label> madeWithLabel;
    std::unique_ptr<juce::ComboBox> midiProgChangeModeCombo;
    std::unique_ptr<juce::Label> midiProgChangeModeLabel;
    std::unique_ptr<juce::Label> midiChannelLabel;
    std::unique_ptr<juce::ComboBox> midiChannelCombo;
    std::unique_ptr<juce::Slider> limiterReleaseSlider;
    std::unique_ptr<juce::Label> limiterReleaseLabel;
    std::unique_ptr<juce::ToggleButton> midiFromDawToggle;
    std::unique_ptr<juce::Label> midiFromDawLabel;
    std::unique_ptr<juce::Label> lfoLabel;
    std::unique_ptr<juce::Slider> lfoDepthSlider;
    std::unique_ptr<juce::ComboBox> lfoDestinationCombo;
    std::unique_ptr<juce::Label> lfoDepthLabel;
    std::unique_ptr<juce::Label> lfoFreqLabel;
    std::unique_ptr<juce::Label> lfoDestinationLabel;
    std::unique_ptr<juce::ImageButton> lfoWaveformButton;
    std::unique_ptr<juce::Label> sideLabel;
    std::unique_ptr<juce::Label> sideDestinationLabel;
    std::unique_ptr<juce::ComboBox> sideDestinationCombo;
    std::unique_ptr<juce::Label> sideModeLabel;
    std::unique_ptr<juce::ComboBox> sideModeCombo;
    std::unique_ptr<juce::Slider> sideReleaseSlider;
    std::unique_ptr<juce::Label> sideReleaseLabel;
    std::unique_ptr<juce::Slider> sideDepthSlider;
    std::unique_ptr<juce::Label> sideDepthLabel;
    std::unique_ptr<juce::Slider> autoGainTimeSlider;
    std::unique_ptr<juce::Label> autoGainTimeLabel;
    std::unique_ptr<juce::Label> autoGainLabel;
    std::unique_ptr<juce::Slider> autoGainAmountSlider;
    std::unique_ptr<juce::Label> autoGainAmountLabel;
    std::unique_ptr<juce::Label> closeCaptionLabel;
    std::unique_ptr<juce::ImageButton> closeButton;
    std::unique_ptr<juce::ComboBox> lfoSyncCombo;
    std::unique_ptr<juce::Label> unitMsLabel1;
    std::unique_ptr<juce::Label> unitHzLabel;
    std::unique_ptr<juce::Label> unitMsLabel2;
    std::unique_ptr<juce::Label> unitMsLabel3;
    std::unique_ptr<juce::Label> oversamplingLabel;
    std::unique_ptr<juce::Slider> outOfBandGainSlider;
    std::unique_ptr<juce::Label> outOfBandGainLabel;
    std::unique_ptr<juce::ComboBox> filterSlopeCombo;
    std::unique_ptr<juce::Label> filterSlopeLabel;
    std::unique_ptr<juce::Slider> stereoSpreadSlider;
    std::unique_ptr<juce::Label> stereoSpreadLabel;

    const std::map<juce::Label*, float>& getLabelFontHeights() const noexcept { return labelFontHeights; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedPanel1)
};
