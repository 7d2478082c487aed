#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A picture of one colour, standing in for artwork where a test must tell pictures apart by their pixels. */
inline juce::Image solidImage (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics (image).fillAll (colour);
    return image;
}

/** The component as it paints itself over black, at its own size. */
inline juce::Image renderOverBlack (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    c.paintEntireComponent (g, true);
    return image;
}

/** Counts the repaints a component asks for, without a window: the framework tells a component's cached image
    about every repaint of the component before anything else happens. */
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setVisible (true); // an invisible component asks for nothing
        component.setCachedComponentImage (new Counting (repaints)); // the component owns it
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    /** How many repaints `action` asked for. */
    template <typename Action>
    int during (Action&& action)
    {
        repaints = 0;
        action();
        return repaints;
    }

private:
    struct Counting : juce::CachedComponentImage
    {
        explicit Counting (int& c) : count (c) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
        int& count;
    };

    juce::Component& component;
    int repaints = 0;
};

/** True when two images have the same size and no channel of any pixel differs by more than `tolerance`. */
inline bool imagesMatch (const juce::Image& a, const juce::Image& b, int tolerance, juce::String* why = nullptr)
{
    if (a.getBounds() != b.getBounds())
    {
        if (why != nullptr)
            *why = "sizes differ";
        return false;
    }

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
            if (d > tolerance)
            {
                if (why != nullptr)
                    *why = "pixel (" + juce::String (x) + ", " + juce::String (y) + ") differs by " + juce::String (d);
                return false;
            }
        }

    return true;
}
