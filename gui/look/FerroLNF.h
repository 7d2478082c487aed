#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The editor's look: the embedded typeface for all text, knob film strips with an LED ring, round toggle pictures
    and the text colours. Everything else is drawn as LookAndFeel_V4 draws it. */
class FerroLNF : public juce::LookAndFeel_V4
{
public:
    FerroLNF();
    ~FerroLNF() override;

    /** The one typeface made from the embedded Roboto Medium data, shared by every instance in the process. */
    static juce::Typeface::Ptr getRobotoMediumTypeface();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    // Combo boxes as LookAndFeel_V4 draws them, with the text, its margins and the arrow scaled like the rest.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** How far the panels have shrunk the text: the main font's height over its design height, at most 1. */
    float textScale() const noexcept;

    /** A label's usual side margin (JUCE's 5 px) at the current text scale. */
    int scaledTextMargin() const noexcept;

    static constexpr float designMainFontHeight = 17.0f;
    static constexpr float designSliderTextFontHeight = 14.0f;
    static constexpr int numKnobFrames = 55;
    static constexpr int numRingDots = 27;

    // The panels rescale these two; only their heights ever change after construction.
    juce::Font mainFont;
    juce::Font sliderTextFont;

    juce::Image toggleOnImage;
    juce::Image toggleOffImage;
    std::vector<juce::Image> knobFramesLarge;
    std::vector<juce::Image> knobFramesSmall;
    juce::Image ringDotOn;
    juce::Image ringDotCentre;
    juce::Image ringDotOff;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerroLNF)
};
