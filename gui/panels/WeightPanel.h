#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>

class SorrelinAudioProcessor;
class Tiny_VU;

/** The speaker name of a channel role ("L", "C", "R", "Ls" ...), or "??" for a role without one. */
juce::String getSpeakerNameForSpkrRole (int role);

/** A weight knob, a speaker caption and a level meter for each input channel of a bus wider than stereo.
    Designed at 720 x 400 and scaled as a whole with its size; the main panel owns it and shows it. */
class WeightPanel : public juce::Component,
                    private juce::Timer,
                    public juce::Slider::Listener,
                    public juce::ComboBox::Listener,
                    public juce::Button::Listener
{
public:
    explicit WeightPanel (SorrelinAudioProcessor& processor);
    ~WeightPanel() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void modifierKeysChanged (const juce::ModifierKeys&) override {}
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void buttonClicked (juce::Button* button) override;

    /** Names the channels and shows the stored weights; selects the input format (notifying asynchronously). */
    void update_UI();

    /** The caption of input channel `channel` of a main input bus laid out as `layout`, with `inputFormat`
        choosing between the two orders of an 8- or 10-channel bus without named channels. */
    static juce::String channelCaption (const juce::AudioChannelSet& layout, int inputFormat, int channel);

    /** A knob's dB to its weight: -144 dB (and below, or NaN) is silence, weight 0. */
    static float dbToLinear (float db) noexcept;

    static constexpr int numRows = 16;

private:
    SorrelinAudioProcessor& processor;
    std::map<juce::Component*, juce::Rectangle<int>> designBounds;
    std::map<juce::Label*, float> labelFontHeights;

public:
    // The children, in creation order.
    std::array<std::unique_ptr<juce::Slider>, numRows> weightSliders;
    std::unique_ptr<juce::Label> titleLabel;
    std::array<std::unique_ptr<juce::Label>, numRows> channelLabels;
    std::unique_ptr<juce::ComboBox> formatCombo;
    std::unique_ptr<juce::TextButton> allOffButton;
    std::unique_ptr<juce::TextButton> allOnButton;
    std::array<std::unique_ptr<Tiny_VU>, numRows> channelMeters;
    std::unique_ptr<juce::Label> formatLabel;

    /** Whether Shift was held at the last knob change (then the change went to every channel). */
    int shiftHeld = 0;

private:
    void timerCallback() override;
    juce::AudioChannelSet mainInputLayout() const;
    /** Design coordinates to the panel's: scaled uniformly to fit, centred horizontally. */
    juce::AffineTransform designToPanel() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WeightPanel)
};
