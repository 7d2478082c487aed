#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small vacuum tube whose glass and heater coil glow independently, each at an opacity from 0 to 1. */
class TubeLight : public juce::ImageComponent
{
public:
    TubeLight();
    ~TubeLight() override;

    /** Clamped to 0..1; repaints only when the stored level changes. */
    void setFilamentLevel (float);
    void setGlassLevel (float);

    float getFilamentLevel() const noexcept { return filamentLevel; }
    float getGlassLevel() const noexcept { return glassLevel; }

    void paint (juce::Graphics&) override;

private:
    float filamentLevel = 0.0f;
    float glassLevel = 0.0f;
    juce::Image baseImage;
    juce::Image glassImage;
    juce::Image filamentOffImage;
    juce::Image filamentOnImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TubeLight)
};
