#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A top-level component on a stand-in for a desktop window: it and its visible children count as showing,
    with nothing drawn and no display asked for (a bare X server lacks the atoms a real window needs). For the
    paths that run only while a component is on screen. */
class OffscreenWindow : public juce::Component
{
public:
    explicit OffscreenWindow (juce::Component& content)
    {
        setBounds (content.getLocalBounds());
        addAndMakeVisible (content);
        addToDesktop (0);
        setVisible (true);
    }

    ~OffscreenWindow() override
    {
        removeFromDesktop();
        removeAllChildren();
    }

private:
    struct Peer : juce::ComponentPeer
    {
        Peer (juce::Component& c, int flags) : ComponentPeer (c, flags), bounds (c.getBounds()) {}

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& r, bool) override { bounds = r; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return {}; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

        juce::Rectangle<int> bounds;
    };

    juce::ComponentPeer* createNewPeer (int flags, void*) override { return new Peer (*this, flags); }
};
