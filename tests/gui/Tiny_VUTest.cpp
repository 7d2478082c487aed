/*
 * Checks the four-LED level meter: its built size, and the colour and placement of each LED. It
 * then checks how update_UI maps the stored dB level to on, dim and off LEDs, what paint draws,
 * and that key presses are left to the parent. A helper turns the LED states into a four-character
 * string so one comparison covers all four.
 */
#include "gui/look/Tiny_VU.h"

#include <gtest/gtest.h>

namespace
{
    std::string states (const Tiny_VU& vu)
    {
        std::string s;
        // Each LED becomes '+' when on, 'd' when dim, '.' when off, and '?' for any other state,
        // so an unexpected state cannot pass as off.
        for (const auto* led : { vu.led1.get(), vu.led2.get(), vu.led3.get(), vu.led4.get() })
            s += led->getLedState() == BlinkingLed::ledOn ? '+' : led->getLedState() == BlinkingLed::ledDim ? 'd'
               : led->getLedState() == BlinkingLed::ledOff ? '.' : '?';
        return s;
    }
}

TEST (Tiny_VU, IsBuiltAsFourColouredLedsAllOff)
{
    Tiny_VU vu;
    EXPECT_EQ (vu.getBounds(), juce::Rectangle<int> (0, 0, 56, 16));
    EXPECT_EQ (vu.level, -144.0f);
    EXPECT_EQ (states (vu), "....");

    struct Case { const BlinkingLed* led; juce::Rectangle<int> bounds; BlinkingLed::LedColors colour; };
    // The LEDs tile the 56 px width in 14 px steps, one pixel below the top, from the lowest
    // threshold on the left to the highest on the right.
    for (const Case& c : { Case { vu.led1.get(), { 0, 1, 14, 14 }, BlinkingLed::ledCyan },
                           Case { vu.led2.get(), { 14, 1, 14, 14 }, BlinkingLed::ledCyan },
                           Case { vu.led3.get(), { 28, 1, 14, 14 }, BlinkingLed::ledAmber },
                           Case { vu.led4.get(), { 42, 1, 14, 14 }, BlinkingLed::ledRed } })
    {
        EXPECT_EQ (c.led->getParentComponent(), &vu);
        EXPECT_TRUE (c.led->isVisible());
        EXPECT_EQ (c.led->getName(), "new component");
        EXPECT_EQ (c.led->getBounds(), c.bounds);
        EXPECT_EQ (c.led->getLedColor(), c.colour);
    }
}

TEST (Tiny_VU, LightsALedPerThresholdReachedWithADimLeadingEdge)
{
    struct Case { float level; const char* leds; };
    // Levels sit on both sides of each step. The first LED is dim at -66 and on at -60, the second
    // dim at -27 and on at -24, the third dim at -18 and on at -12, and the fourth is on at -3
    // with no dim stage at -4.
    const Case cases[] = {
        { -144.0f, "...." }, { -66.5f, "...." }, { -66.0f, "d..." }, { -63.0f, "d..." },
        { -60.0f, "+..." }, { -30.5f, "+..." }, { -27.0f, "+d.." }, { -24.0f, "++.." },
        { -18.0f, "++d." }, { -12.0f, "+++." }, { -4.0f, "+++." }, { -3.0f, "++++" }, { 6.0f, "++++" },
    };

    Tiny_VU vu;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        vu.level = c.level;
        vu.update_UI();
        EXPECT_EQ (states (vu), c.leds);
    }

    // Falling back down turns the upper LEDs off again, and writing a level alone changes nothing.
    vu.level = -63.0f;
    vu.update_UI();
    EXPECT_EQ (states (vu), "d...");
    // The level is only read by update_UI, so the LEDs keep the -63 dB pattern until that call is
    // made again.
    vu.level = 0.0f;
    EXPECT_EQ (states (vu), "d...");
}

TEST (Tiny_VU, PaintsItsGroundAndLeavesKeysToItsParent)
{
    Tiny_VU vu;
    juce::Image image (juce::Image::ARGB, 56, 16, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        vu.paint (g);
    }
    // The expected colour is a translucent overlay composited onto the opaque ground. Only red and
    // blue are compared, within 1, to allow for blending rounding.
    const auto expected = juce::Colour (0xFF2C2C30).overlaidWith (juce::Colour (0xFF1C1C1C).withAlpha ((juce::uint8) 0x99));
    const auto pixel = image.getPixelAt (10, 0);
    EXPECT_NEAR (pixel.getRed(), expected.getRed(), 1);
    EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 1);

    EXPECT_FALSE (vu.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (vu.keyPressed (juce::KeyPress ('a')));
}
