#include "gui/panels/LabelFonts.h"

namespace LabelFonts
{
    void registerHeights (juce::Component& panel, std::map<juce::Label*, float>& heights)
    {
        for (auto* child : panel.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                heights[label] = label->getFont().getHeight();
    }

    float scaleFor (int width, int height, float designWidth, float designHeight) noexcept
    {
        const float w = (float) width;
        const float h = (float) height;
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
            if (it == heights.end())
                continue;

            // The half unit keeps shrunken text legible; at or above the design size the height is exact.
            const float height = scale < 1.0f ? it->second * scale + 0.5f : it->second;
            label->setFont (juce::Font (height, juce::Font::plain).withTypefaceStyle ("Regular"));
        }
    }
}
