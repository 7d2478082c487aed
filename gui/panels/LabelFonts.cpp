/*
 * Keeps panel labels readable at any panel size. registerHeights runs once, after the labels are
 * built: it stores each direct child label's font height in the caller's map and its left and
 * right margins in the label's own properties. On each resize the panel gets a scale from scaleFor
 * and passes it to apply. apply rebuilds every registered label's font and margins from those
 * stored design values, not from the current ones, so repeated resizes never compound.
 */
#include "gui/panels/LabelFonts.h"

namespace LabelFonts
{
    namespace
    {
        // Property keys under which each label carries its design margins, so apply needs nothing
        // but the label itself.
        const juce::Identifier designLeftMargin ("designLeftMargin");
        const juce::Identifier designRightMargin ("designRightMargin");
    }

    void registerHeights (juce::Component& panel, std::map<juce::Label*, float>& heights)
    {
        for (auto* child : panel.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                heights[label] = label->getFont().getHeight();
                label->getProperties().set (designLeftMargin, label->getBorderSize().getLeft());
                label->getProperties().set (designRightMargin, label->getBorderSize().getRight());
            }
        }
    }

    juce::BorderSize<int> scaledBorder (juce::BorderSize<int> border, int designLeft, int designRight, float scale)
    {
        // Top and bottom are left as they are; for example, a 6 px left margin at scale 0.5
        // becomes 3 px.
        border.setLeft (juce::roundToInt ((float) designLeft * scale));
        border.setRight (juce::roundToInt ((float) designRight * scale));
        return border;
    }

    float scaleFor (int width, int height, float designWidth, float designHeight) noexcept
    {
        const float w = (float) width;
        const float h = (float) height;
        // One side below design is enough to shrink: 400 x 150 against 350 x 300 gives min (1.14,
        // 0.5) = 0.5.
        if (w < designWidth || h < designHeight)
            return juce::jmin (w / designWidth, h / designHeight);
        return 1.0f;
    }

    void apply (juce::Component& panel, const std::map<juce::Label*, float>& heights, float scale)
    {
        for (auto* child : panel.getChildren())
        {
            auto* label = dynamic_cast<juce::Label*> (child);
            if (label == nullptr)
                continue;

            const auto it = heights.find (label);
            // A label added after registration keeps whatever font it has.
            if (it == heights.end())
                continue;

            // The half unit keeps shrunken text legible; at or above the design size the height is exact.
            const float height = scale < 1.0f ? it->second * scale + 0.5f : it->second;
            // For example, a 16 px caption at scale 0.5 becomes 8.5 px.
            label->setFont (juce::Font (height, juce::Font::plain).withTypefaceStyle ("Regular"));

            // Fixed side margins would take an ever larger share of a shrinking box, so they shrink with the text.
            const auto& properties = label->getProperties();
            if (properties.contains (designLeftMargin))
                label->setBorderSize (scaledBorder (label->getBorderSize(), properties[designLeftMargin],
                                                    properties[designRightMargin], scale));
        }
    }
}
