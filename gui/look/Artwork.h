#pragma once

#include <juce_graphics/juce_graphics.h>

/** The embedded pictures, looked up by their resource name (the file name with '.' as '_', e.g. "led_red_on_png").
    Decoding goes through the image cache, so every user shares one decoded copy and a repeat costs no decode;
    an unknown name gives an invalid image, which draws as nothing. */
namespace artwork
{
    juce::Image get (const char* resourceName);
    juce::Image get (const juce::String& resourceName);
}
