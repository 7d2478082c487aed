/*
 * Draws the editor's controls from pre-rendered artwork and the embedded typeface. The constructor
 * fetches the toggle pictures, two film strips of knob frames and three ring-dot pictures, sets
 * the text colours and builds the main and slider-text fonts. The panels change only the two
 * fonts' heights. textScale compares the main font with its design height, and the combo box font,
 * text margins and chevron all scale by it, so a look's fonts must be resized before its combo
 * boxes are laid out. Rotary sliders pick a knob frame from the slider position and light a ring
 * of dots whose lit span depends on the slider's name.
 */
#include "gui/look/FerroLNF.h"

#include "gui/look/Artwork.h"
#include "SorrelinData.h"

namespace
{
    // Builds an artwork name from the strip and the frame number padded to two digits: strip
    // "knob_large" and frame 7 give "knob_large_07_png".
    juce::Image knobFrame (const char* strip, int frame)
    {
        return artwork::get (juce::String (strip) + "_" + juce::String (frame).paddedLeft ('0', 2) + "_png");
    }

    // True only when the component and every ancestor are enabled, so a knob inside a disabled
    // panel is drawn dimmed even though its own flag is set.
    bool isShownEnabled (const juce::Component& c)
    {
        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
            if (! p->isEnabled())
                return false;

        return true;
    }
}

FerroLNF::FerroLNF()
{
    toggleOnImage = artwork::get ("toggle_on_png");
    toggleOffImage = artwork::get ("toggle_off_png");

    // Each strip holds numKnobFrames frames, 0 to 54, in order; drawRotarySlider indexes them by
    // slider position.
    knobFramesLarge.reserve (numKnobFrames);
    for (int k = 0; k < numKnobFrames; ++k)
        knobFramesLarge.push_back (knobFrame ("knob_large", k));

    knobFramesSmall.reserve (numKnobFrames);
    for (int k = 0; k < numKnobFrames; ++k)
        knobFramesSmall.push_back (knobFrame ("knob_small", k));

    ringDotOn = artwork::get ("ring_dot_on_png");
    ringDotCentre = artwork::get ("ring_dot_centre_png");
    ringDotOff = artwork::get ("ring_dot_off_png");

    // Alpha 0xBF is about 75 % white. Buttons are fainter off (0x99, about 60 %) than on (0xF2,
    // about 95 %), and the combo box background is fully transparent.
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xBF));
    setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xBF));
    setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    setColour (juce::TextButton::textColourOnId, juce::Colours::white.withAlpha ((juce::uint8) 0xF2));
    setColour (juce::ComboBox::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xBF));
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x00));
    setColour (juce::ComboBox::outlineColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xBF));

    // Both fonts use the shared typeface, starting at the design heights of 17 and 14.
    mainFont = juce::Font (getRobotoMediumTypeface());
    mainFont.setHeight (designMainFontHeight);
    sliderTextFont = mainFont.withHeight (designSliderTextFontHeight);
}

FerroLNF::~FerroLNF() = default;

juce::Typeface::Ptr FerroLNF::getRobotoMediumTypeface()
{
    // The loader copies the bytes; it is given the array's real size, whatever font release is embedded.
    static juce::Typeface::Ptr sRobotoTF = juce::Typeface::createSystemTypefaceFor (
        SorrelinData::RobotoMedium_ttf, (size_t) SorrelinData::RobotoMedium_ttfSize);
    // The static is built on the first call and shared afterwards; C++ runs that initialisation
    // once, even when several threads call at the same time.
    return sRobotoTF;
}

juce::Font FerroLNF::getTextButtonFont (juce::TextButton&, int)
{
    return mainFont;
}

juce::Font FerroLNF::getLabelFont (juce::Label& label)
{
    // Keeps each label's own height and swaps only the typeface, so heights set by the panels
    // survive.
    return mainFont.withHeight (label.getFont().getHeight());
}

juce::Label* FerroLNF::createSliderTextBox (juce::Slider& slider)
{
    auto* box = new juce::Label();
    box->setFont (sliderTextFont);
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    // JUCE's 5 px side margins, shrunk with the value text.
    const float scale = juce::jmin (1.0f, sliderTextFont.getHeight() / designSliderTextFontHeight);
    const int margin = juce::roundToInt (5.0f * scale);
    // Top and bottom stay at 1 px. At a slider font of 10.5 the scale is 0.75 and the side margins
    // become 4 px.
    box->setBorderSize ({ 1, margin, 1, margin });

    // The label and its editor both take the slider's text colour, so a slider given its own
    // colour shows it in the box and while editing.
    const auto textColour = slider.findColour (juce::Slider::textBoxTextColourId);
    box->setColour (juce::Label::textColourId, textColour);
    box->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::textColourId, textColour);
    return box;
}

float FerroLNF::textScale() const noexcept
{
    // Never above 1, so a larger font never widens margins; a main font of 10.2 gives 0.6.
    return juce::jmin (1.0f, mainFont.getHeight() / designMainFontHeight);
}

int FerroLNF::scaledTextMargin() const noexcept
{
    // At scale 0.6 this gives 3 px.
    return juce::roundToInt (5.0f * textScale());
}

juce::Font FerroLNF::getComboBoxFont (juce::ComboBox& box)
{
    // LookAndFeel_V4's 16 px at most, shrunk with the panel's text.
    return mainFont.withHeight (juce::jmin (16.0f * textScale(), (float) box.getHeight() * 0.85f));
}

void FerroLNF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label stops short of the box's right end by the arrow zone, 30 px at full scale. A 100
    // px box at scale 1 gets a label 70 px wide starting at x 1. A box narrower than the zone gets
    // a zero-width label rather than a negative one.
    const int arrowZone = juce::roundToInt (30.0f * textScale());
    const int margin = scaledTextMargin();
    label.setBounds (1, 1, juce::jmax (0, box.getWidth() - arrowZone), juce::jmax (0, box.getHeight() - 2));
    label.setBorderSize ({ 1, margin, 1, 0 }); // the chevron keeps its own distance from the text zone
    // Setting the font here makes the label follow getComboBoxFont each time the box is laid out:
    // at scale 1 a 20 px box uses 16, and a 16 px box uses 13.6.
    label.setFont (getComboBoxFont (box));
}

void FerroLNF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                             juce::ComboBox& box)
{
    const float s = textScale();
    const juce::Rectangle<float> boxBounds (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (boxBounds, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The outline is inset half a pixel so its 1 px stroke stays inside the bounds.
    g.drawRoundedRectangle (boxBounds.reduced (0.5f), 3.0f, 1.0f);

    // A 20 px chevron zone 7 px from the right edge at the design size: 6 px clear of the text's 30 px zone
    // (positionComboBoxText), which a long name squeezed to fit fills to its end.
    const juce::Rectangle<int> arrowZone (width - juce::roundToInt (27.0f * s), 0, juce::roundToInt (20.0f * s), height);
    const auto left = (float) arrowZone.getX(), right = (float) arrowZone.getRight();
    const auto centreX = (float) arrowZone.getCentreX(), centreY = (float) arrowZone.getCentreY();
    juce::Path path;
    // The V spans the zone less 3 px on each side, running from 2 px above the centre down to a
    // point 3 px below it, all scaled.
    path.startNewSubPath (left + 3.0f * s, centreY - 2.0f * s);
    path.lineTo (centreX, centreY + 3.0f * s);
    path.lineTo (right - 3.0f * s, centreY - 2.0f * s);

    // The chevron fades to 0.2 alpha when the box is disabled, and its stroke never thins below 1
    // px however small the scale.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (path, juce::PathStrokeType (juce::jmax (1.0f, 2.0f * s)));
}

void FerroLNF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool shouldDrawButtonAsDown)
{
    // The pressed look shows while the mouse is down, even before the toggle state flips.
    const auto& image = (button.getToggleState() || shouldDrawButtonAsDown) ? toggleOnImage : toggleOffImage;
    const int w = button.getWidth();
    const int h = button.getHeight();

    // A square picture is drawn as the largest centred square, keeping its shape: a 30 x 20 button
    // gets a 20 x 20 picture at x 5. Any other picture is stretched over the whole button.
    if (image.getWidth() == image.getHeight())
    {
        const int s = juce::jmin (w, h);
        g.drawImage (image, (w - s) / 2, (h - s) / 2, s, s, 0, 0, image.getWidth(), image.getHeight());
    }
    else
    {
        g.drawImage (image, 0, 0, w, h, 0, 0, image.getWidth(), image.getHeight());
    }
}

void FerroLNF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                 float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                 juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                            slider);
}

void FerroLNF::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                                const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    juce::LookAndFeel_V2::drawImageButton (g, image, imageX, imageY, imageW, imageH, overlayColour, imageOpacity,
                                           button);
}

void FerroLNF::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos, float, float,
                                 juce::Slider& slider)
{
    if (! isShownEnabled (slider))
        g.setOpacity (0.6f);

    const float W = (float) width;
    // Knobs 81 px wide or less are scaled against a 108 px design, and widths below 90 px use the
    // small strip, so widths 82 to 89 take small frames at full scale. A 54 px knob gets scale 0.5
    // and a 6 px top margin.
    const float scale = width <= 81 ? W / 108.0f : 1.0f;
    const auto& strip = width < 90 ? knobFramesSmall : knobFramesLarge;

    const int margin = (int) (12.0f * scale + 0.5f);
    // The frame is square: its side is the lesser of the width and the height left under the
    // margin.
    const int side = juce::jmin (height - margin, width);

    if (! strip.empty())
    {
        // The index is the position times the last index, truncated and clamped: with 55 frames,
        // position 0.5 picks frame 27 and 1.0 picks frame 54.
        const auto frame = juce::jlimit (0, (int) strip.size() - 1, (int) ((float) (strip.size() - 1) * sliderPos));
        const auto& knob = strip[(size_t) frame];
        g.drawImage (knob, (width - side) / 2, margin, side, side, 0, 0, knob.getWidth(), knob.getHeight());
    }

    // Without the lit dot picture, no ring is drawn at all.
    if (! ringDotOn.isValid())
        return;

    const float cx = W * 0.5f;
    const float cy = (float) margin + (float) side * 0.5f;
    const float dotW = (float) (int) (11.0f * scale + 0.5f);
    const float dotH = (float) (int) (18.0f * scale + 0.5f);
    // Each dot is scaled to 11 x 18 px at full scale and centred horizontally at the top edge; the
    // loop then rotates it about the knob's centre to its place on the ring.
    const auto placement = juce::AffineTransform::scale (dotW / (float) ringDotOn.getWidth(),
                                                         dotH / (float) ringDotOn.getHeight())
                               .translated (cx - dotW * 0.5f, 0.0f);

    // Which dots are lit, and in which colour, depends on where the slider's zero lies.
    const auto& name = slider.getName();
    int firstLit = 0, lastLit = -1;
    const juce::Image* lit = &ringDotOn;
    constexpr int top = numRingDots / 2;

    // With 27 dots the top dot is 13. For a mid-zero slider, position 0.75 lights dots 13 to 19
    // with the on picture, and 0.25 lights 7 to 13 with the centre picture.
    if (name == "mid_is_zero_slider")
    {
        if (sliderPos >= 0.5f)
        {
            firstLit = top;
            lastLit = top + (int) ((float) numRingDots * (sliderPos - 0.5f));
        }
        else
        {
            firstLit = top - juce::jmin ((int) ((float) numRingDots * (0.5f - sliderPos)), top);
            lastLit = top;
            lit = &ringDotCentre;
        }
    }
    else if (name == "right_is_zero_slider")
    {
        // Lit from the position's dot to the last: position 0.5 lights dots 13 to 26.
        firstLit = (int) ((float) numRingDots * sliderPos);
        lastLit = numRingDots - 1;
    }
    else
    {
        // Lit from the first dot up: position 0.5 lights 0 to 12, 0 lights none, and 1 lights all
        // 27.
        lastLit = (int) ((float) numRingDots * sliderPos) - 1;
    }

    // The dots are spread evenly over 288 degrees, from 144 degrees left of the top to 144 degrees
    // right of it.
    const float step = 1.6f * juce::MathConstants<float>::pi / (float) (numRingDots - 1);
    float angle = -0.8f * juce::MathConstants<float>::pi;

    for (int k = 0; k < numRingDots; ++k, angle += step)
    {
        const auto& dot = (k >= firstLit && k <= lastLit) ? *lit : ringDotOff;
        // A dot is skipped when its picture is missing or nothing is left to paint into.
        if (dot.isValid() && ! g.isClipEmpty())
            g.drawImageTransformed (dot, placement.rotated (angle, cx, cy));
    }
}
