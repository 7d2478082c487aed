#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <map>

/** The panels' label-font rule: every direct child label keeps the font height it was built with, and text
    shrinks with a panel that is smaller than its design size but never grows above it. */
namespace LabelFonts
{
    /** Records the current font height of every direct child label of `panel`. */
    void registerHeights (juce::Component& panel, std::map<juce::Label*, float>& heights);

    /** The text scale of a panel of this size: min of the two ratios below the design size, else 1. */
    float scaleFor (int width, int height, float designWidth, float designHeight) noexcept;

    /** Gives every registered label a plain "Regular" font of its registered height, scaled by `scale` and
        raised by half a unit when the panel is smaller than its design (scale < 1). */
    void apply (juce::Component& panel, const std::map<juce::Label*, float>& heights, float scale);
}
