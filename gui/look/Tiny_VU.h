#pragma once

#include "gui/look/BlinkingLed.h"

#include <map>
#include <memory>
#include <vector>

/** A four-LED level meter, 56 x 16: two cyan, one amber, one red. The owner writes `level` (dB) and calls
    update_UI; the LED after the last lit one glows dimly within 6 dB of its threshold. */
class Tiny_VU : public juce::Component
{
public:
    Tiny_VU();
    ~Tiny_VU() override;

    void update_UI();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    std::vector<float> thresholds { -60.0f, -24.0f, -12.0f, -3.0f };
    std::map<juce::Label*, float> labelFontHeights;
    float level = -144.0f;
    juce::Colour backgroundColour { 0xFF1C1C1C };

    std::unique_ptr<BlinkingLed> led1;
    std::unique_ptr<BlinkingLed> led2;
    std::unique_ptr<BlinkingLed> led3;
    std::unique_ptr<BlinkingLed> led4;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tiny_VU)
};
