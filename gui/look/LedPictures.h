#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The LED pictures by colour index (green, red, amber, blue, cyan, purple, magenta, sky blue), shared by both LED
    widgets. Dim pictures exist for amber (its own) and the blue family (a shared cyan); off pictures are shared
    by the blue family (teal). */
namespace ledPictures
{
    constexpr int numColors = 8;

    std::array<juce::Image, numColors> on();
    std::array<juce::Image, numColors> dim();
    std::array<juce::Image, numColors> off();
    juce::Image grey();

    /** Entry `index` of `table`, or an invalid image when the index lies outside it. */
    inline juce::Image pick (const std::array<juce::Image, numColors>& table, int index)
    {
        return juce::isPositiveAndBelow (index, numColors) ? table[(size_t) index] : juce::Image();
    }
}
