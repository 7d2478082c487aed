#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** An LED lamp with discrete states, drawn from pre-rendered pictures in one of eight colours. Its setters may be
    called on every timer tick: they repaint only when the picture shown changes. */
class BlinkingLed : public juce::ImageComponent,
                    public juce::Timer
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

    enum LedStates
    {
        ledOff = 0,
        ledOn = 1,
        ledBlinking = 2,
        ledGrey = 3,
        ledDim = 4
    };

    static constexpr int numColors = 8;

    BlinkingLed();
    ~BlinkingLed() override;

    void setLedColor (LedColors);
    void setLedState (LedStates);

    LedColors getLedColor() const noexcept { return ledColor; }
    LedStates getLedState() const noexcept { return ledState; }

    void timerCallback() override;

private:
    void show (const juce::Image&);

    LedStates ledState = ledOn;
    LedColors ledColor = ledBlue;
    juce::Image onImage;
    juce::Image midImage;
    juce::Image offImage;
    juce::Image greyImage;
    std::array<juce::Image, numColors> onImages;
    std::array<juce::Image, numColors> midImages;
    std::array<juce::Image, numColors> offImages;
    int blinkPhase = 0;
    int blinkPeriodMs = 500;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlinkingLed)
};
