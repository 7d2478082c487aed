#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <map>

/** The panels' label-font rule: every direct child label keeps the font height it was built with, and text
    shrinks with a panel that is smaller than its design size but never grows above it. */
namespace LabelFonts
{
    /** Records the current font height and side margins of every direct child label of `panel`. */
    void registerHeights (juce::Component& panel, std::map<juce::Label*, float>& heights);

    /** `border` with its left and right sides set to the design margins times `scale`, rounded. */
    juce::BorderSize<int> scaledBorder (juce::BorderSize<int> border, int designLeft, int designRight, float scale);

    /** The text scale of a panel of this size: min of the two ratios below the design size, else 1. */
    float scaleFor (int width, int height, float designWidth, float designHeight) noexcept;

    /** Gives every registered label a plain "Regular" font of its registered height, scaled by `scale` and
        raised by half a unit when the panel is smaller than its design (scale < 1), and its recorded side
        margins scaled by `scale`. */
    void apply (juce::Component& panel, const std::map<juce::Label*, float>& heights, float scale);
}
