/*
 * Renders a miniature of the main panel through FerroLNF_Blue and compares it pixel by pixel with
 * PNG references in tests/gui/reference. It does this once at full size and once for a central
 * region at twice the scale. SamplePanel places every widget in its constructor and sets the
 * look-and-feel on itself last; the children set none of their own, so they draw through it.
 * expectMatchesReference rewrites the reference first when SORRELIN_UPDATE_SNAPSHOTS is 1, then
 * loads it and compares with a tolerance of 6. On a mismatch it saves the rendering to the
 * temporary folder.
 */
#include "gui/look/Artwork.h"
#include "gui/look/BlinkingLed.h"
#include "gui/look/ComboBox_IgnoreKeys.h"
#include "gui/look/FerroLNF_Blue.h"
#include "gui/look/SignalLed.h"
#include "gui/look/Tiny_VU.h"
#include "gui/look/TubeLight.h"
#include "tests/gui/LookTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** A main panel in miniature: the background, logo, knobs, toggles, tube lights, meters and labels placed as
        the editor places them, in fixed states, drawn through the panel's look-and-feel. */
    class SamplePanel : public juce::Component
    {
    public:
        SamplePanel()
        {
            // Only the normal image is given, at full opacity; the over and down states get no
            // image.
            logo.setImages (false, true, true, artwork::get ("logo_png"), 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {});
            add (logo, { 18, 6, 260, 54 });

            presets.addItem ("Analog Sheen", 1);
            presets.setSelectedId (1, juce::dontSendNotification);
            add (presets, { 348, 21, 174, 41 });

            const char* tubes[] = { "12AX7", "EL84", "6L6" };
            for (int i = 0; i < 3; ++i)
            {
                tubeCombos[i].addItem (tubes[i], 1);
                tubeCombos[i].setSelectedId (1, juce::dontSendNotification);
                add (tubeCombos[i], { 190 + 159 * i, 135, 92, 23 });
            }

            // The names choose how the ring lights. Widths 54 and 86 fall in the small strip
            // (under 90), and 103 in the large.
            addKnob (bandFreq, "normal slider", 0.3, { 23, 95, 86, 91 });
            addKnob (interMod, "normal slider", 0.0, { 622, 99, 54, 67 });
            addKnob (lowPass, "normal slider", 0.8, { 680, 99, 54, 67 });
            addKnob (bias, "mid_is_zero_slider", 0.3, { 740, 99, 54, 67 });
            addKnob (inGain, "mid_is_zero_slider", 0.7, { 27, 298, 103, 113 });
            addKnob (drive1, "normal slider", 0.62, { 184, 298, 103, 113 });
            addKnob (drive2, "normal slider", 0.25, { 344, 298, 103, 113 });
            addKnob (drive3, "normal slider", 1.0, { 506, 298, 103, 113 });
            addKnob (outGain, "mid_is_zero_slider", 0.5, { 680, 298, 103, 113 });
            addKnob (mix, "normal slider", 1.0, { 680, 471, 103, 113 });
            // Disabled so the snapshot also covers the dimmed drawing.
            drive3.setEnabled (false);

            const juce::Rectangle<int> toggleBounds[] = { { 110, 84, 37, 41 }, { 108, 138, 37, 41 }, { 60, 200, 40, 41 },
                                                          { 711, 200, 40, 41 }, { 457, 298, 40, 41 }, { 627, 298, 40, 41 },
                                                          { 626, 361, 40, 41 }, { 583, 454, 40, 41 } };
            for (int i = 0; i < 8; ++i)
            {
                // Toggles 1, 4 and 7 are off; the other five are on.
                toggles[i].setToggleState (i % 3 != 1, juce::dontSendNotification);
                add (toggles[i], toggleBounds[i]);
            }

            const float glass[] = { 0.2f, 0.7f, 1.0f }, filament[] = { 0.0f, 0.6f, 1.0f };
            for (int i = 0; i < 3; ++i)
            {
                tubeLights[i].setGlassLevel (glass[i]);
                tubeLights[i].setFilamentLevel (filament[i]);
                add (tubeLights[i], { 202 + 158 * i, 176, 73, 115 });
            }

            // Input meter at -9 dB with a dim leading segment; output meter lit to the top with the clip LED on.
            for (int i = 0; i < 20; ++i)
            {
                // Spacing of 19.05 rounded per LED: LED 1 is at 143 and LED 19 at 124 + 362 = 486.
                const int x = 124 + juce::roundToInt (19.05 * i);
                // LEDs 0 to 13 are blue, 14 to 17 amber, and 18 and 19 red.
                const auto colour = i < 14 ? BlinkingLed::ledBlue : i < 18 ? BlinkingLed::ledAmber : BlinkingLed::ledRed;
                for (auto* meter : { &inLeds, &outLeds })
                {
                    auto& led = (*meter)[(size_t) i];
                    led.setLedColor (colour);
                    const int lit = meter == &inLeds ? 14 : 20;
                    // In the input meter, LEDs 0 to 13 are on, 14 is dim (the amber dim picture)
                    // and the rest are off. In the output meter lit is 20, so all twenty are on
                    // and none is dim.
                    led.setLedState (i < lit ? BlinkingLed::ledOn : i == lit ? BlinkingLed::ledDim : BlinkingLed::ledOff);
                    add (led, { x, meter == &inLeds ? 440 : 541, 17, 18 });
                }
            }
            limiterLed.setLedColor (BlinkingLed::ledAmber);
            limiterLed.setLedState (BlinkingLed::ledOff);
            add (limiterLed, { 620, 450, 13, 18 });
            clipLed.setLedColor (BlinkingLed::ledRed);
            // The clip LED's state is never set, so it keeps the default, which the LED tests show
            // is on.
            add (clipLed, { 620, 531, 13, 18 });

            const float harmonics[] = { 1.0f, 0.8f, 0.55f, 0.35f, 0.2f, 0.08f, 0.0f };
            for (int i = 0; i < 7; ++i)
            {
                harmonicLeds[i].setLedColor (SignalLed::ledCyan);
                harmonicLeds[i].setLevel (harmonics[i]);
                // Each harmonic LED is cyan and steps 62.7 pixels to the right, rounded, starting
                // at 118.
                add (harmonicLeds[i], { 118 + juce::roundToInt (62.7 * i), 488, 30, 21 });
            }

            vu.level = -20.0f;
            vu.update_UI();
            add (vu, { 540, 560, 56, 16 });

            struct Caption { const char* text; juce::Rectangle<int> bounds; float height; };
            for (const auto& c : { Caption { "DRIVE 1 (A)", { 192, 98, 89, 23 }, 15.0f },
                                   Caption { "DRIVE 2 (A)", { 352, 98, 86, 23 }, 15.0f },
                                   Caption { "DRIVE 3 (AB)", { 511, 98, 86, 23 }, 15.0f },
                                   Caption { "IN GAIN", { 35, 270, 86, 23 }, 15.0f },
                                   Caption { "OUT GAIN", { 695, 271, 75, 23 }, 15.0f },
                                   Caption { "INTER MOD", { 624, 170, 50, 14 }, 10.0f },
                                   Caption { "TUBES LOWP", { 679, 170, 59, 14 }, 10.0f },
                                   Caption { "BIAS DRIVE 2", { 740, 170, 54, 14 }, 10.0f },
                                   Caption { "AUTO GAIN", { 54, 239, 54, 16 }, 11.0f },
                                   Caption { "HARMONICS", { 21, 490, 82, 21 }, 13.0f },
                                   Caption { "IN ", { 66, 438, 36, 21 }, 15.0f },
                                   Caption { "OUT", { 66, 539, 36, 23 }, 15.0f } })
            {
                // The OwnedArray owns the labels and deletes them with the panel. Each label has
                // an empty name.
                auto* label = labels.add (new juce::Label ({}, c.text));
                label->setFont (juce::Font (c.height));
                label->setJustificationType (juce::Justification::centred);
                add (*label, c.bounds);
            }

            // Set last on the panel itself; children without their own look-and-feel use their
            // parent's.
            setLookAndFeel (&look);
            setSize (800, 600);
        }

        // Cleared here because look is destroyed before the Component base. JUCE's LookAndFeel
        // asserts if it is destroyed while a component still refers to it.
        ~SamplePanel() override { setLookAndFeel (nullptr); }

        // Dark fill, then the background stretched over the whole panel, then an 80-pixel band
        // across the top. The logo, a child, is painted after the band and so sits on top of it.
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xFF1C1C30));
            g.drawImage (artwork::get ("background_png"), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
            g.setColour (juce::Colour (0xFF2B307D));
            g.fillRect (0.0f, 0.0f, (float) getWidth(), 80.0f);
        }

    private:
        void add (juce::Component& c, juce::Rectangle<int> bounds)
        {
            addAndMakeVisible (c);
            c.setBounds (bounds);
        }

        // NoTextBox, so the knob's drawing has the whole bounds and none goes to a text box.
        void addKnob (juce::Slider& s, const char* name, double value, juce::Rectangle<int> bounds)
        {
            s.setName (name);
            s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            s.setRange (0.0, 1.0);
            s.setValue (value, juce::dontSendNotification);
            add (s, bounds);
        }

        // Declared first, so it is destroyed after every widget that draws through it.
        FerroLNF_Blue look;
        juce::ImageButton logo;
        ComboBox_IgnoreKeys presets { "presets_combo" };
        ComboBox_IgnoreKeys tubeCombos[3] { ComboBox_IgnoreKeys ("tube"), ComboBox_IgnoreKeys ("tube"), ComboBox_IgnoreKeys ("tube") };
        juce::Slider bandFreq, interMod, lowPass, bias, inGain, drive1, drive2, drive3, outGain, mix;
        juce::ToggleButton toggles[8];
        TubeLight tubeLights[3];
        std::array<BlinkingLed, 20> inLeds, outLeds;
        BlinkingLed limiterLed, clipLed;
        SignalLed harmonicLeds[7];
        Tiny_VU vu;
        juce::OwnedArray<juce::Label> labels;
    };

    // Resolved from the SORRELIN_SOURCE_DIR macro, so updates land in the source tree, not the
    // build folder.
    juce::File referenceFolder()
    {
        return juce::File (SORRELIN_SOURCE_DIR).getChildFile ("tests/gui/reference");
    }

    // The old file is deleted first because juce::FileOutputStream appends to an existing file
    // rather than replacing it.
    void writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** Compares a rendering with its committed reference. SORRELIN_UPDATE_SNAPSHOTS=1 rewrites the reference; a
        mismatch leaves the rendering in the temporary folder for a look. */
    void expectMatchesReference (const juce::Image& actual, const juce::String& name)
    {
        const auto reference = referenceFolder().getChildFile (name + ".png");
        // The rewrite happens before loading, so an update run compares the rendering with itself
        // and passes.
        if (juce::SystemStats::getEnvironmentVariable ("SORRELIN_UPDATE_SNAPSHOTS", {}) == "1")
            writePng (actual, reference);

        const auto expected = juce::ImageFileFormat::loadFrom (reference);
        ASSERT_TRUE (expected.isValid()) << "no reference " << reference.getFullPathName();

        // Small tolerance: resampling and text may move a channel by a step or two on another build.
        juce::String why;
        // Both images are converted to ARGB first, because a loaded PNG may come back in another
        // pixel format and the comparison works pixel by pixel.
        const bool same = imagesMatch (actual.convertedToFormat (juce::Image::ARGB),
                                       expected.convertedToFormat (juce::Image::ARGB), 6, &why);
        if (! same)
        {
            const auto saved = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("sorrelin-snapshots").getChildFile (name + ".png");
            writePng (actual, saved);
            FAIL() << name << ": " << why << "; the rendering is in " << saved.getFullPathName();
        }
    }
}

// The whole panel with its children, at scale 1.
TEST (LookSnapshot, SamplePanelMatchesItsReference)
{
    SamplePanel panel;
    expectMatchesReference (panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f), "sample_panel");
}

TEST (LookSnapshot, WidgetsAtTwiceTheirSizeMatchTheirReference)
{
    // Enlarged, so a change in a picture's detail shows, not only in its average colour.
    SamplePanel panel;
    expectMatchesReference (panel.createComponentSnapshot ({ 170, 170, 460, 250 }, true, 2.0f), "widgets_2x");
}
