#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Paints every picture the editor embeds. Everything is drawn from code with fixed numbers and fixed noise
    seeds, so the same build paints the same pixels and the PNG encoder writes the same bytes. */
namespace artwork_painter
{
    struct Picture
    {
        juce::String fileName; // as stored under resources/embedded
        juce::Image image;
    };

    /** The logo's letters come from `logoTypeface`; everything else is geometry. */
    std::vector<Picture> paintAll (juce::Typeface::Ptr logoTypeface);

    /** The PNG bytes a picture is stored as. */
    juce::MemoryBlock encode (const juce::Image&);

    /** Every picture on a dark ground with its name under it, for looking the set over at a glance. */
    juce::Image contactSheet (const std::vector<Picture>&, juce::Typeface::Ptr labelTypeface);
}
