#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** An LED whose brightness follows a level from 0 to 1, drawn by blending its on and off pictures. */
class SignalLed : public juce::ImageComponent
{
public:
    enum LedColors
    {
        ledGreen = 0,
        ledRed = 1,
        ledAmber = 2,
        ledBlue = 3,
        ledCyan = 4,
        ledPurple = 5,
        ledMagenta = 6,
        ledSkyBlue = 7
    };

    static constexpr int numColors = 8;

    SignalLed();
    ~SignalLed() override;

    void setLedColor (LedColors);

    /** Clamped to 0..1; repaints only when the stored level changes, so it may be called on every tick. */
    void setLevel (float newLevel)
    {
        const auto clamped = newLevel > 0.0f ? juce::jmin (newLevel, 1.0f) : 0.0f; // a NaN level shows dark
        if (clamped != level)
        {
            level = clamped;
            repaint();
        }
    }

    float getLevel() const noexcept { return level; }
    LedColors getLedColor() const noexcept { return ledColor; }

    void paint (juce::Graphics&) override;

private:
    float level = 0.0f;
    LedColors ledColor = ledBlue;
    juce::Image onImage;
    juce::Image offImage;
    std::array<juce::Image, numColors> onImages;
    std::array<juce::Image, numColors> offImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalLed)
};
