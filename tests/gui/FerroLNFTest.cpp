/*
 * Checks the FerroLNF look-and-feel and its FerroLNF_Blue subclass: the pictures and fonts each
 * instance loads, the colours it sets, the fonts and slider text boxes it hands out, and how it
 * draws rotary sliders, toggles, linear sliders and image buttons. The drawing tests use
 * MarkedLook, which replaces every picture with a solid colour that encodes what it is.
 * renderRotary draws a slider with it and reads back which knob frame, which strip and which ring
 * dots appear. renderRotary works out the dot positions itself from the slider's size, so its
 * geometry has to agree with the drawing code's.
 */
#include "gui/look/FerroLNF_Blue.h"
#include "tests/gui/LookTestSupport.h"

#include <gtest/gtest.h>

TEST (FerroLNF, LoadsEveryPictureAtItsSizeAndSharesOneTypeface)
{
    FerroLNF first;
    FerroLNF_Blue second;

    // The base class and the subclass must load the same pictures at the same sizes, so each check
    // below runs over both.
    for (const FerroLNF* lnf : std::initializer_list<const FerroLNF*> { &first, &second })
    {
        // ASSERT rather than EXPECT, because the loops below and the later indexing at 7 and 54
        // need all 55 frames to exist.
        ASSERT_EQ (lnf->knobFramesLarge.size(), 55u);
        ASSERT_EQ (lnf->knobFramesSmall.size(), 55u);
        for (const auto& frame : lnf->knobFramesLarge)
            EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (168, 168));
        for (const auto& frame : lnf->knobFramesSmall)
            EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (136, 136));
        for (const auto* dot : { &lnf->ringDotOn, &lnf->ringDotCentre, &lnf->ringDotOff })
            EXPECT_EQ (dot->getBounds(), juce::Rectangle<int> (22, 36));
        EXPECT_EQ (lnf->toggleOnImage.getBounds(), juce::Rectangle<int> (108, 108));
        EXPECT_EQ (lnf->toggleOffImage.getBounds(), juce::Rectangle<int> (108, 108));

        EXPECT_EQ (lnf->mainFont.getHeight(), 17.0f);
        EXPECT_EQ (lnf->sliderTextFont.getHeight(), 14.0f);
        EXPECT_EQ (lnf->mainFont.getTypefaceName(), "Roboto");
        EXPECT_EQ (lnf->mainFont.getTypefaceStyle(), "Medium");
        EXPECT_FALSE (lnf->mainFont.isBold());
    }

    // One typeface for the process, one decoded copy of each picture.
    EXPECT_EQ (first.mainFont.getTypefacePtr().get(), second.mainFont.getTypefacePtr().get());
    // Fonts must point at the one typeface object returned by the static getRobotoMediumTypeface,
    // not just a typeface with the same name.
    EXPECT_EQ (first.sliderTextFont.getTypefacePtr().get(), FerroLNF::getRobotoMediumTypeface().get());
    // juce::Image's == tells whether two images share the same pixel data, not whether their
    // pixels are equal. So these pass only when both instances hold the one decoded copy.
    EXPECT_TRUE (first.knobFramesLarge[7] == second.knobFramesLarge[7]);
    EXPECT_TRUE (first.toggleOnImage == second.toggleOnImage);
    EXPECT_TRUE (first.ringDotOn == second.ringDotOn);

    // Distinct pictures really are distinct: a strip whose frames were all one picture would pass the checks above.
    EXPECT_FALSE (first.knobFramesLarge[0] == first.knobFramesLarge[54]);
    EXPECT_FALSE (first.ringDotOn == first.ringDotCentre);
    EXPECT_FALSE (first.toggleOnImage == first.toggleOffImage);
}

// Each case pairs a colour id with the exact ARGB the look-and-feel sets. The second loop checks
// that ids it leaves alone still give what a plain LookAndFeel_V4 gives.
TEST (FerroLNF, SetsTheTextColoursOverTheDarkScheme)
{
    FerroLNF lnf;
    const juce::LookAndFeel_V4 plain;

    struct Case { int id; juce::uint32 argb; };
    for (const Case& c : { Case { juce::Slider::textBoxTextColourId, 0xBFFFFFFF },
                           Case { juce::Label::textColourId, 0xBFFFFFFF },
                           Case { juce::TextButton::textColourOffId, 0x99FFFFFF },
                           Case { juce::TextButton::textColourOnId, 0xF2FFFFFF },
                           Case { juce::ComboBox::textColourId, 0xBFFFFFFF },
                           Case { juce::ComboBox::backgroundColourId, 0x00FFFFFF },
                           Case { juce::ComboBox::outlineColourId, 0xBFFFFFFF } })
    {
        // Prints the failing id in hex, because the ids are bare framework integers.
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.argb);
    }

    for (int id : { (int) juce::PopupMenu::backgroundColourId, (int) juce::TextEditor::backgroundColourId,
                    (int) juce::Slider::thumbColourId })
        EXPECT_EQ (lnf.findColour (id), plain.findColour (id));
}

// getTextButtonFont ignores the height it is asked for (12 and 40 give the same font) and returns
// mainFont as it currently is. Changing mainFont's height therefore changes every button font,
// while sliderTextFont keeps its own 14.
TEST (FerroLNF, DrawsTextInTheEmbeddedTypefaceAtTheHeightsItIsGiven)
{
    FerroLNF lnf;
    juce::TextButton button;

    EXPECT_EQ (lnf.getTextButtonFont (button, 12), lnf.getTextButtonFont (button, 40));
    EXPECT_EQ (lnf.getTextButtonFont (button, 12).getHeight(), 17.0f);

    lnf.mainFont.setHeight (12.0f);
    EXPECT_EQ (lnf.getTextButtonFont (button, 40).getHeight(), 12.0f);
    EXPECT_EQ (lnf.sliderTextFont.getHeight(), 14.0f);

    // The label's own font is 11-point bold. getLabelFont keeps its height but switches the
    // typeface to Roboto and drops the bold.
    juce::Label label;
    label.setFont (juce::Font (11.0f, juce::Font::bold));
    const auto labelFont = lnf.getLabelFont (label);
    EXPECT_EQ (labelFont.getHeight(), 11.0f);
    EXPECT_EQ (labelFont.getTypefaceName(), "Roboto");
    EXPECT_FALSE (labelFont.isBold());
}

// With no colour set on the slider, the box takes the look-and-feel's 0xBFFFFFFF. Once the slider
// has its own textBoxTextColourId, that colour is used for both the label text and the text of the
// editor it opens.
TEST (FerroLNF, MakesCentredTransparentDecimalSliderTextBoxes)
{
    FerroLNF lnf;
    const auto ownColour = juce::Colour (0xFF40C0A0);

    struct Case { const char* name; bool ownColourSet; juce::uint32 expectArgb; };
    for (const Case& c : { Case { "look-and-feel colour", false, 0xBFFFFFFF },
                           Case { "slider's own colour", true, ownColour.getARGB() } })
    {
        SCOPED_TRACE (c.name);
        juce::Slider slider;
        // Attached so that colour lookups through the slider fall back to lnf when the slider has
        // no colour of its own.
        slider.setLookAndFeel (&lnf);
        if (c.ownColourSet)
            slider.setColour (juce::Slider::textBoxTextColourId, ownColour);

        // The caller owns the returned label, hence the unique_ptr.
        std::unique_ptr<juce::Label> box (lnf.createSliderTextBox (slider));
        EXPECT_TRUE (box->getName().isEmpty());
        EXPECT_TRUE (box->getText().isEmpty());
        EXPECT_EQ (box->getFont().getHeight(), 14.0f);
        EXPECT_EQ (box->getFont().getTypefaceName(), "Roboto");
        EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), c.expectArgb);
        EXPECT_EQ (box->findColour (juce::TextEditor::textColourId).getARGB(), c.expectArgb);
        EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);

        // The keyboard type belongs to the editor, which exists only while editing. So the test
        // opens one, checks it, then closes it and discards its contents.
        box->showEditor();
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        EXPECT_EQ (box->getCurrentTextEditor()->getKeyboardType(), juce::TextInputTarget::decimalKeyboard);
        box->hideEditor (true);
        // Detached before the slider goes out of scope at the end of this iteration.
        slider.setLookAndFeel (nullptr);
    }
}

//======================================================================================================================
namespace
{
    // Stand-in pictures whose colours say what was drawn: a knob frame's red channel is four times its index and
    // its green tells the strip; the three ring dots are the only pixels with blue in them.
    constexpr juce::uint8 largeStripGreen = 0x80, smallStripGreen = 0x40;
    // Every knob frame has a blue channel of 0, so only these three colours can match a dot.
    // renderRotary tests them in the order on, centre, off.
    const juce::Colour dotOnColour (0xFFFF00FF), dotCentreColour (0xFF00FFFF), dotOffColour (0xFFFFFFFF);

    // Replaces the pictures in its constructor, after FerroLNF has loaded its own, keeping every
    // size, so the drawing code runs unchanged on them. A red channel of 4 * k fits in a byte up
    // to k = 54 (216), and dividing the centre pixel's red by 4 gives back the frame index.
    struct MarkedLook : FerroLNF
    {
        MarkedLook()
        {
            for (int k = 0; k < numKnobFrames; ++k)
            {
                knobFramesLarge[(size_t) k] = solidImage (168, 168, juce::Colour ((juce::uint8) (4 * k), largeStripGreen, (juce::uint8) 0));
                knobFramesSmall[(size_t) k] = solidImage (136, 136, juce::Colour ((juce::uint8) (4 * k), smallStripGreen, (juce::uint8) 0));
            }
            ringDotOn = solidImage (22, 36, dotOnColour);
            ringDotCentre = solidImage (22, 36, dotCentreColour);
            ringDotOff = solidImage (22, 36, dotOffColour);
            toggleOnImage = solidImage (108, 108, juce::Colours::red);
            toggleOffImage = solidImage (108, 108, juce::Colours::green);
        }
    };

    // The rendering plus what was read from it. frame and stripGreen hold -1 and 0 until
    // renderRotary fills them from the centre pixel.
    struct RotaryRender
    {
        juce::Image image;
        std::string ring; // one character per dot: '+' lit, 'c' centre colour, '.' unlit, '?' none of them
        int frame = -1;
        juce::uint8 stripGreen = 0;
    };

    // If a parent is given, the slider is added to it for this call only, so the parent's enabled
    // state affects the drawing. The slider is a local and leaves the parent when it is destroyed
    // at return.
    RotaryRender renderRotary (FerroLNF& lnf, const juce::String& name, double proportion, int w, int h,
                               juce::Component* parent = nullptr)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setName (name);
        slider.setRange (0.0, 1.0);
        slider.setValue (proportion, juce::dontSendNotification);
        slider.setLookAndFeel (&lnf);
        slider.setSize (w, h);
        if (parent != nullptr)
            parent->addAndMakeVisible (slider);

        RotaryRender r;
        r.image = renderOverBlack (slider);
        slider.setLookAndFeel (nullptr);

        // Where the geometry puts each dot: sampled a quarter of its length from its inner end, as the outer ends of
        // the dots beside the knob reach past the component's sides.
        const float scale = w <= 81 ? (float) w / 108.0f : 1.0f;
        // Worked for 103 x 113: scale 1, margin 12, side min(101, 103) = 101, centre (51.5, 62.5),
        // dot height 18, reach 62.5 - 13.5 = 49. At 81 x 81: scale 0.75, margin (int) 9.5 = 9, dot
        // height (int) 14.0 = 14. The + 0.5 rounds before the cast truncates.
        const int margin = (int) (12.0f * scale + 0.5f);
        const int side = juce::jmin (h - margin, w);
        const float cx = (float) w * 0.5f, cy = (float) margin + (float) side * 0.5f;
        const float dotH = (float) (int) (18.0f * scale + 0.5f);
        // Each dot runs along a radius from cy - dotH out to cy. Taking cy - 0.75 * dotH puts the
        // sample a quarter of the way out from the inner end.
        const float reach = cy - dotH * 0.75f;

        for (int k = 0; k < 27; ++k)
        {
            // Spreads the 27 dots over 1.6 pi, from -0.8 pi to +0.8 pi, measured clockwise from
            // straight up in steps of 1.6 pi / 26. Dot 13 sits at angle 0, directly above the
            // centre.
            const float angle = -0.8f * juce::MathConstants<float>::pi + (float) k * 1.6f * juce::MathConstants<float>::pi / 26.0f;
            // x uses sin and y uses minus cos, because screen y grows downward and angle 0 points
            // up.
            const auto pixel = r.image.getPixelAt (juce::roundToInt (cx + reach * std::sin (angle)),
                                                   juce::roundToInt (cy - reach * std::cos (angle)));
            // Resampling a rotated picture may move a channel by a step or two.
            auto near = [&pixel] (juce::Colour c)
            {
                return std::abs (pixel.getRed() - c.getRed()) < 8 && std::abs (pixel.getGreen() - c.getGreen()) < 8
                    && std::abs (pixel.getBlue() - c.getBlue()) < 8;
            };
            // The first colour within 8 on every channel wins; anything else reads as '?'.
            r.ring += near (dotOnColour) ? '+' : near (dotCentreColour) ? 'c' : near (dotOffColour) ? '.' : '?';
        }

        // No dot reaches the centre of the knob, so that pixel carries the frame's own solid
        // colour.
        const auto centre = juce::Colour (r.image.getPixelAt (juce::roundToInt (cx), juce::roundToInt (cy)).getARGB());
        r.frame = centre.getRed() / 4;
        r.stripGreen = centre.getGreen();
        return r;
    }
}

// The expected frame is the proportion times 54 with the fraction dropped: 0.75 gives 40.5, which
// reads as 40. A normal or empty name lights dots from the left, right_is_zero from the right.
// mid_is_zero starts at the centre dot 13 and lights towards the value: lit above 0.5, centre
// colour below it. At 0.49 only dot 13 shows, in the centre colour.
TEST (FerroLNF, RotarySliderShowsTheFrameAndLightsTheRingByItsName)
{
    MarkedLook lnf;

    struct Case { const char* name; double p; int frame; const char* ring; };
    const Case cases[] = {
        { "normal slider", 0.0, 0, "..........................." },
        { "normal slider", 0.5, 27, "+++++++++++++.............." },
        { "normal slider", 0.75, 40, "++++++++++++++++++++......." },
        { "normal slider", 1.0, 54, "+++++++++++++++++++++++++++" },
        { "", 0.25, 13, "++++++....................." },
        { "right_is_zero_slider", 0.0, 0, "+++++++++++++++++++++++++++" },
        { "right_is_zero_slider", 0.5, 27, ".............++++++++++++++" },
        { "right_is_zero_slider", 1.0, 54, "..........................." },
        { "mid_is_zero_slider", 0.5, 27, ".............+............." },
        { "mid_is_zero_slider", 0.49, 26, ".............c............." },
        { "mid_is_zero_slider", 0.25, 13, ".......ccccccc............." },
        { "mid_is_zero_slider", 0.0, 0, "cccccccccccccc............." },
        { "mid_is_zero_slider", 0.75, 40, ".............+++++++......." },
        { "mid_is_zero_slider", 1.0, 54, ".............++++++++++++++" },
        { "Mid_Is_Zero_Slider", 0.5, 27, "+++++++++++++.............." },  // names are compared exactly
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (c.p));
        const auto r = renderRotary (lnf, c.name, c.p, 103, 113);
        EXPECT_EQ (r.frame, c.frame);
        EXPECT_EQ (r.stripGreen, largeStripGreen);
        EXPECT_EQ (r.ring, c.ring);
    }
}

// Widths up to 89 use the small strip and 90 and up the large one, whatever the height: 100 x 80
// still uses the large strip.
TEST (FerroLNF, RotarySliderPicksTheStripAndScalesWithItsWidth)
{
    MarkedLook lnf;

    // The ring is checked at each size by renderRotary's geometry: a dot in the wrong place reads as '?'.
    struct Case { int w, h; juce::uint8 strip; };
    for (const Case& c : { Case { 81, 81, smallStripGreen }, Case { 82, 90, smallStripGreen },
                           Case { 89, 95, smallStripGreen }, Case { 90, 100, largeStripGreen },
                           Case { 100, 80, largeStripGreen }, Case { 160, 170, largeStripGreen } })
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h));
        const auto r = renderRotary (lnf, "normal slider", 1.0, c.w, c.h);
        EXPECT_EQ (r.stripGreen, c.strip);
        EXPECT_EQ (r.ring, std::string (27, '+'));
    }

    // 100 x 80: margin 12, side 68, the knob square at (16, 12). Unlit dots drawn as nothing leave it bare.
    lnf.ringDotOff = {};
    const auto r = renderRotary (lnf, "normal slider", 0.0, 100, 80);
    auto isKnob = [&] (int x, int y) { return r.image.getPixelAt (x, y).getGreen() == largeStripGreen; };
    // (16, 12) and (83, 79) are opposite corners of the 68-pixel square. One pixel past either
    // corner is background.
    EXPECT_TRUE (isKnob (16, 12));
    EXPECT_TRUE (isKnob (83, 79));
    EXPECT_FALSE (isKnob (15, 12));
    EXPECT_FALSE (isKnob (16, 11));
    EXPECT_FALSE (isKnob (84, 79));
}

// The slider takes its enabled state from the panel. The centre's green of 128 should drop to
// about 0.6 * 128 = 76.8.
TEST (FerroLNF, RotarySliderInADisabledParentIsDrawnDimmed)
{
    MarkedLook lnf;
    juce::Component panel;

    const auto enabled = renderRotary (lnf, "normal slider", 1.0, 103, 113, &panel);
    panel.setEnabled (false);
    const auto disabled = renderRotary (lnf, "normal slider", 1.0, 103, 113, &panel);

    const auto green = [] (const RotaryRender& r) { return r.image.getPixelAt (51, 62).getGreen(); };
    EXPECT_EQ (green (enabled), largeStripGreen);
    EXPECT_NEAR (green (disabled), 0.6 * largeStripGreen, 1.5);
}

// A 60 x 40 button's largest centred square is 40 x 40, from x 10 to 49. Two of its corners are
// sampled, and columns 9 and 50 must stay transparent in the cleared image. Holding the button
// down shows the on picture even while it is off; hovering alone does not.
TEST (FerroLNF, ToggleIsLitWhenOnOrHeldDownAndFillsTheLargestCentredSquare)
{
    MarkedLook lnf;
    juce::ToggleButton button ("caption");
    button.setSize (60, 40);

    struct Case { const char* name; bool on, highlighted, down; juce::Colour expect; };
    for (const Case& c : { Case { "off", false, false, false, juce::Colours::green },
                           Case { "off, hovered", false, true, false, juce::Colours::green },
                           Case { "off, held down", false, false, true, juce::Colours::red },
                           Case { "on", true, false, false, juce::Colours::red } })
    {
        SCOPED_TRACE (c.name);
        button.setToggleState (c.on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 60, 40, true, juce::SoftwareImageType());
        {
            // Scoped so the Graphics is gone before the pixels are read.
            juce::Graphics g (image);
            lnf.drawToggleButton (g, button, c.highlighted, c.down);
        }
        EXPECT_EQ (juce::Colour (image.getPixelAt (10, 0).getARGB()), c.expect);
        EXPECT_EQ (juce::Colour (image.getPixelAt (49, 39).getARGB()), c.expect);
        EXPECT_TRUE (image.getPixelAt (9, 20).getAlpha() == 0); // no caption, tick or frame beside it
        EXPECT_TRUE (image.getPixelAt (50, 20).getAlpha() == 0);
    }
}

// FerroLNF leaves these controls to the framework. Each rendering must match LookAndFeel_V4's with
// a tolerance of 0, for three linear styles and an image button.
TEST (FerroLNF, LinearSlidersAndImageButtonsLookAsTheFrameworkDrawsThem)
{
    FerroLNF lnf;
    juce::LookAndFeel_V4 plain;

    // Attaches the look, renders, then detaches, so the same component can be drawn again under
    // the other look.
    auto render = [] (juce::Component& c, juce::LookAndFeel& look)
    {
        c.setLookAndFeel (&look);
        auto image = renderOverBlack (c);
        c.setLookAndFeel (nullptr);
        return image;
    };

    for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::LinearVertical, juce::Slider::LinearBar })
    {
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.3);
        slider.setSize (120, 120);
        juce::String why;
        EXPECT_TRUE (imagesMatch (render (slider, lnf), render (slider, plain), 0, &why)) << why;
    }

    juce::ImageButton button;
    button.setImages (false, true, true, solidImage (20, 10, juce::Colours::orange), 0.8f, juce::Colours::transparentBlack,
                      {}, 1.0f, juce::Colours::white.withAlpha (0.3f), {}, 1.0f, juce::Colours::transparentBlack);
    button.setSize (50, 30);
    juce::String why;
    EXPECT_TRUE (imagesMatch (render (button, lnf), render (button, plain), 0, &why)) << why;
}
