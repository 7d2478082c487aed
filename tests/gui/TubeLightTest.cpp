/*
 * Checks the tube picture component, which paints stacked artwork layers whose opacity follows two
 * levels: glass and filament. A helper rebuilds the expected picture by drawing the same layers by
 * hand, and the tests compare it with the component's render over black. Further tests check that
 * levels are clamped to 0 to 1, that only a real change repaints, and that the picture keeps its
 * proportions centred in wider or taller bounds.
 */
#include "gui/look/Artwork.h"
#include "gui/look/TubeLight.h"
#include "tests/gui/LookTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** The tube's layers stacked by hand at the picture's own size, over black. */
    juce::Image stacked (float glass, float filament)
    {
        juce::Image out (juce::Image::ARGB, 154, 258, true, juce::SoftwareImageType());
        juce::Graphics g (out);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (artwork::get ("tube_base_png"), 0, 0);
        // Layer order matters: base, glass at the glass level, the unlit filament fully opaque,
        // then the lit filament at the filament level on top. At filament 0 only the unlit coil
        // shows.
        g.setOpacity (glass);
        g.drawImageAt (artwork::get ("tube_glass_png"), 0, 0);
        // Opacity must be reset here, or the unlit filament would also be drawn at the glass
        // level.
        g.setOpacity (1.0f);
        g.drawImageAt (artwork::get ("tube_filament_off_png"), 0, 0);
        g.setOpacity (filament);
        g.drawImageAt (artwork::get ("tube_filament_on_png"), 0, 0);
        return out;
    }
}

TEST (TubeLight, StacksItsLayersByTheTwoLevels)
{
    TubeLight tube;
    tube.setSize (154, 258);
    EXPECT_EQ (tube.getName(), "TubeLight");

    struct Case { float glass, filament; };
    // The four corners of the two levels check each lit layer both absent and fully present, and
    // each level independently of the other.
    for (const Case& c : { Case { 0.0f, 0.0f }, Case { 1.0f, 1.0f }, Case { 1.0f, 0.0f }, Case { 0.0f, 1.0f } })
    {
        SCOPED_TRACE (std::to_string (c.glass) + " / " + std::to_string (c.filament));
        tube.setGlassLevel (c.glass);
        tube.setFilamentLevel (c.filament);
        juce::String why;
        // A tolerance of 1 per channel absorbs blending rounding, and the reason string carries
        // the first mismatch into the failure message.
        EXPECT_TRUE (imagesMatch (renderOverBlack (tube), stacked (c.glass, c.filament), 1, &why)) << why;
    }

    // The lit layers really change the picture: lit glass is brighter, a lit coil is orange.
    const auto cold = stacked (0.0f, 0.0f), lit = stacked (1.0f, 1.0f);
    EXPECT_GT (lit.getPixelAt (60, 100).getBrightness(), cold.getPixelAt (60, 100).getBrightness() + 0.3f);
    const auto coil = lit.getPixelAt (77, 70);
    EXPECT_GT (coil.getRed(), coil.getBlue() + 60);
}

TEST (TubeLight, ClampsLevelsAndRepaintsOnlyOnAChange)
{
    TubeLight tube;
    tube.setBounds (0, 0, 73, 115);
    EXPECT_EQ (tube.getFilamentLevel(), 0.0f);
    EXPECT_EQ (tube.getGlassLevel(), 0.0f);

    tube.setFilamentLevel (-0.5f);
    tube.setGlassLevel (3.0f);
    EXPECT_EQ (tube.getFilamentLevel(), 0.0f);
    EXPECT_EQ (tube.getGlassLevel(), 1.0f);
    // NaN fails every comparison, yet the expected result is the floor 0 rather than a stored NaN.
    tube.setFilamentLevel (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (tube.getFilamentLevel(), 0.0f);

    RepaintCounter repaints (tube);
    // 1.5 clamps to the glass level already stored, 1, and -1 clamps to the stored filament 0, so
    // neither is a change and neither may repaint.
    EXPECT_EQ (repaints.during ([&] { tube.setGlassLevel (1.5f); }), 0);
    EXPECT_EQ (repaints.during ([&] { tube.setFilamentLevel (-1.0f); }), 0);
    EXPECT_GT (repaints.during ([&] { tube.setFilamentLevel (0.3f); }), 0);
    EXPECT_GT (repaints.during ([&] { tube.setGlassLevel (0.2f); }), 0);
}

TEST (TubeLight, KeepsThePictureProportionsCentredInItsBounds)
{
    // 154:258 in a wider box fills its height, centred across; in a taller box it fills its width, centred down.
    struct Case { int w, h; juce::Rectangle<int> picture; };
    // The centring offsets are (300 - 154) / 2 = 73 across and (400 - 258) / 2 = 71 down.
    for (const Case& c : { Case { 300, 258, { 73, 0, 154, 258 } }, Case { 154, 400, { 0, 71, 154, 258 } } })
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h));
        TubeLight tube;
        tube.setSize (c.w, c.h);
        tube.setGlassLevel (1.0f);

        juce::Image image (juce::Image::ARGB, c.w, c.h, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            tube.paintEntireComponent (g, true);
        }
        const auto mid = c.picture.getCentre();
        // The centre must be opaque and one pixel past each edge transparent, so the drawn picture
        // spans exactly the expected rectangle.
        EXPECT_EQ (image.getPixelAt (mid.x, mid.y).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (c.picture.getX() - 1, mid.y).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (mid.x, c.picture.getY() - 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (c.picture.getRight(), mid.y).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (mid.x, c.picture.getBottom()).getAlpha(), 0);
    }
}
