/*
 * Checks the two LED widgets. BlinkingLed shows one picture chosen by its colour and state, and
 * swaps between on and off on a timer while blinking. SignalLed blends its on and off pictures by
 * a level clamped to 0..1. describe turns a shown image back into words by comparing it with the
 * pictures from artwork::get. Since juce::Image's == compares shared pixel data, a match means the
 * LED holds the very picture artwork::get returns. The repaint tests use RepaintCounter to check
 * that setters which leave the picture or level unchanged cause no repaint.
 */
#include "gui/look/Artwork.h"
#include "gui/look/BlinkingLed.h"
#include "gui/look/SignalLed.h"
#include "tests/gui/LookTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // The tests index this with LedColors values, so its order must match that enum's.
    const char* const colourNames[] = { "green", "red", "amber", "blue", "cyan", "purple", "magenta", "skyblue" };

    juce::Image onPicture (int colour) { return artwork::get (juce::String ("led_") + colourNames[colour] + "_on_png"); }

    juce::Image offPicture (int colour)
    {
        // Green, red and amber have their own off pictures; every colour after amber shares one
        // teal off picture.
        const char* name = colour <= BlinkingLed::ledAmber ? colourNames[colour] : "teal";
        return artwork::get (juce::String ("led_") + name + "_off_png");
    }

    // Green and red have no dim picture, so in the dim state they show nothing. Amber has its own,
    // and every other colour shows the cyan dim picture.
    juce::Image dimPicture (int colour)
    {
        if (colour == BlinkingLed::ledGreen || colour == BlinkingLed::ledRed)
            return {};
        return artwork::get (colour == BlinkingLed::ledAmber ? "led_amber_dim_png" : "led_cyan_dim_png");
    }

    // The invalid-image check comes first, so green's and red's empty dim pictures can never match
    // a shown image.
    std::string describe (const juce::Image& shown)
    {
        if (! shown.isValid())
            return "nothing";
        if (shown == artwork::get ("led_grey_png"))
            return "grey";
        for (int c = 0; c < BlinkingLed::numColors; ++c)
        {
            if (shown == onPicture (c))
                return std::string (colourNames[c]) + " on";
            if (shown == dimPicture (c))
                return std::string (c == BlinkingLed::ledAmber ? "amber" : "cyan") + " dim";
            if (shown == offPicture (c))
                return std::string (c <= BlinkingLed::ledAmber ? colourNames[c] : "teal") + " off";
        }
        return "unknown";
    }
}

TEST (BlinkingLed, ShowsThePictureOfItsStateAndColour)
{
    // A fresh LED is blue and on, which RepaintsOnlyWhenThePictureChanges also relies on.
    BlinkingLed fresh;
    EXPECT_EQ (fresh.getName(), "BlinkingLed");
    EXPECT_EQ (describe (fresh.getImage()), "blue on");
    EXPECT_EQ (fresh.getImagePlacement(), juce::RectanglePlacement (juce::RectanglePlacement::centred));

    struct Case { BlinkingLed::LedColors colour; BlinkingLed::LedStates state; const char* shows; };
    const Case cases[] = {
        { BlinkingLed::ledGreen, BlinkingLed::ledOn, "green on" },
        { BlinkingLed::ledGreen, BlinkingLed::ledOff, "green off" },
        { BlinkingLed::ledGreen, BlinkingLed::ledDim, "nothing" },
        { BlinkingLed::ledRed, BlinkingLed::ledOn, "red on" },
        { BlinkingLed::ledRed, BlinkingLed::ledOff, "red off" },
        { BlinkingLed::ledRed, BlinkingLed::ledDim, "nothing" },
        { BlinkingLed::ledAmber, BlinkingLed::ledDim, "amber dim" },
        { BlinkingLed::ledAmber, BlinkingLed::ledOff, "amber off" },
        { BlinkingLed::ledBlue, BlinkingLed::ledDim, "cyan dim" },
        { BlinkingLed::ledCyan, BlinkingLed::ledDim, "cyan dim" },
        { BlinkingLed::ledCyan, BlinkingLed::ledOff, "teal off" },
        { BlinkingLed::ledPurple, BlinkingLed::ledOn, "purple on" },
        { BlinkingLed::ledMagenta, BlinkingLed::ledDim, "cyan dim" },
        { BlinkingLed::ledSkyBlue, BlinkingLed::ledOn, "skyblue on" },
        { BlinkingLed::ledSkyBlue, BlinkingLed::ledOff, "teal off" },
        { BlinkingLed::ledMagenta, BlinkingLed::ledGrey, "grey" },
        { BlinkingLed::ledAmber, (BlinkingLed::LedStates) 7, "amber on" }, // an unknown state shows the on picture
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (colourNames[c.colour]) + " state " + std::to_string (c.state));
        // Both orders: the colour set on an LED in the state, and the state set on an LED of the colour.
        BlinkingLed colourFirst, stateFirst;
        colourFirst.setLedColor (c.colour);
        colourFirst.setLedState (c.state);
        // A fresh LED is already on, so for the on cases it is switched off first. That way the
        // later set to on is a real change of state.
        stateFirst.setLedState (c.state == BlinkingLed::ledOn ? BlinkingLed::ledOff : c.state);
        stateFirst.setLedState (c.state);
        stateFirst.setLedColor (c.colour);
        EXPECT_EQ (describe (colourFirst.getImage()), c.shows);
        if (c.state <= BlinkingLed::ledDim)
            EXPECT_EQ (describe (stateFirst.getImage()), c.shows);
    }
}

// Out-of-range values. State 7 is stored as given, but the picture stays as it was, even across a
// colour change. Colours 8 and -1 show nothing, in either order of setting.
TEST (BlinkingLed, UnknownStateOrColourReadsNoTable)
{
    BlinkingLed led;
    led.setLedState ((BlinkingLed::LedStates) 7);
    EXPECT_EQ (led.getLedState(), (BlinkingLed::LedStates) 7);
    EXPECT_EQ (describe (led.getImage()), "blue on");
    led.setLedColor (BlinkingLed::ledAmber); // the unknown state keeps the picture shown
    EXPECT_EQ (describe (led.getImage()), "blue on");

    led.setLedState (BlinkingLed::ledOn);
    led.setLedColor ((BlinkingLed::LedColors) 8);
    EXPECT_EQ (describe (led.getImage()), "nothing");
    led.setLedColor ((BlinkingLed::LedColors) -1);
    led.setLedState (BlinkingLed::ledOff);
    EXPECT_EQ (describe (led.getImage()), "nothing");
}

// Entering ledBlinking starts a 500 ms timer. Each tick flips the picture between on and off,
// starting with on, using the colour current at that tick. Leaving the state shows its picture at
// once, and the timer stops at the next tick.
TEST (BlinkingLed, BlinksEveryHalfSecondAndStopsAtTheTickAfterItsStateChanges)
{
    BlinkingLed led;
    led.setLedState (BlinkingLed::ledOff);
    EXPECT_FALSE (led.isTimerRunning());

    led.setLedState (BlinkingLed::ledBlinking);
    EXPECT_TRUE (led.isTimerRunning());
    EXPECT_EQ (led.getTimerInterval(), 500);
    EXPECT_EQ (describe (led.getImage()), "teal off"); // unchanged until the first tick

    for (const char* expect : { "blue on", "teal off", "blue on" })
    {
        led.timerCallback();
        EXPECT_EQ (describe (led.getImage()), expect);
    }

    // A colour change while blinking shows at the next tick.
    led.setLedColor (BlinkingLed::ledAmber);
    EXPECT_EQ (describe (led.getImage()), "blue on");
    led.timerCallback();
    EXPECT_EQ (describe (led.getImage()), "amber off");

    led.setLedState (BlinkingLed::ledOn);
    EXPECT_EQ (describe (led.getImage()), "amber on");
    led.timerCallback();
    EXPECT_FALSE (led.isTimerRunning());
    EXPECT_EQ (describe (led.getImage()), "amber on");
}

// Starts blue and on. Setting on again, or blue again, changes nothing. Off shows teal off, and
// cyan's off picture is the same one. Red dim clears the picture, which counts as a change.
TEST (BlinkingLed, RepaintsOnlyWhenThePictureChanges)
{
    BlinkingLed led;
    led.setBounds (0, 0, 24, 24);
    RepaintCounter repaints (led);

    EXPECT_EQ (repaints.during ([&] { led.setLedState (BlinkingLed::ledOn); }), 0);
    EXPECT_EQ (repaints.during ([&] { led.setLedColor (BlinkingLed::ledBlue); }), 0);
    EXPECT_GT (repaints.during ([&] { led.setLedState (BlinkingLed::ledOff); }), 0);
    EXPECT_EQ (repaints.during ([&] { led.setLedState (BlinkingLed::ledOff); }), 0);
    // Blue and cyan share their off picture, so this colour change shows nothing new.
    EXPECT_EQ (repaints.during ([&] { led.setLedColor (BlinkingLed::ledCyan); }), 0);
    led.setLedColor (BlinkingLed::ledRed);
    EXPECT_GT (repaints.during ([&] { led.setLedState (BlinkingLed::ledDim); }), 0); // emptied
}

// Levels are stored clamped to 0..1: NaN is stored as 0 and infinity as 1. A fresh LED shows no
// image.
TEST (SignalLed, StartsDarkAndClampsItsLevel)
{
    SignalLed led;
    EXPECT_EQ (led.getName(), "SignalLed");
    EXPECT_EQ (led.getLevel(), 0.0f);
    EXPECT_EQ (led.getLedColor(), SignalLed::ledBlue);
    EXPECT_FALSE (led.getImage().isValid());

    struct Case { float given, stored; };
    for (const Case& c : { Case { 0.25f, 0.25f }, Case { 1.5f, 1.0f }, Case { -0.2f, 0.0f },
                           Case { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                           Case { std::numeric_limits<float>::infinity(), 1.0f } })
    {
        led.setLevel (c.given);
        EXPECT_EQ (led.getLevel(), c.stored) << c.given;
    }
}

// The expected image is built independently on black, and renderOverBlack's result must match it
// within 1 per channel.
TEST (SignalLed, BlendsOnOverOffByItsLevel)
{
    SignalLed led;
    led.setLedColor (SignalLed::ledAmber);
    led.setSize (48, 48);

    // The on picture at the level's opacity, then the off picture at the rest over it.
    auto expected = [] (float level)
    {
        juce::Image out (juce::Image::ARGB, 48, 48, true, juce::SoftwareImageType());
        juce::Graphics g (out);
        g.fillAll (juce::Colours::black);
        g.setOpacity (level);
        g.drawImageAt (onPicture (BlinkingLed::ledAmber), 0, 0);
        g.setOpacity (1.0f - level);
        g.drawImageAt (offPicture (BlinkingLed::ledAmber), 0, 0);
        return out;
    };

    for (float level : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (level);
        led.setLevel (level);
        juce::String why;
        EXPECT_TRUE (imagesMatch (renderOverBlack (led), expected (level), 1, &why)) << why;
    }

    // At the ends only one picture shows.
    EXPECT_FALSE (imagesMatch (expected (0.0f), expected (1.0f), 40));
}

// -3 clamps to 0, the level already stored, so nothing repaints. The test also expects a colour
// change alone to cause no repaint.
TEST (SignalLed, RepaintsOnlyWhenTheLevelChanges)
{
    SignalLed led;
    led.setBounds (0, 0, 30, 21);
    RepaintCounter repaints (led);

    EXPECT_EQ (repaints.during ([&] { led.setLevel (0.0f); }), 0);
    EXPECT_EQ (repaints.during ([&] { led.setLevel (-3.0f); }), 0);
    EXPECT_GT (repaints.during ([&] { led.setLevel (0.4f); }), 0);
    EXPECT_EQ (repaints.during ([&] { led.setLevel (0.4f); }), 0);
    EXPECT_EQ (repaints.during ([&] { led.setLedColor (SignalLed::ledRed); }), 0);
}
