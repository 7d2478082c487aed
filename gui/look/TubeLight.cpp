/*
 * Draws a tube in four layers from artwork: the base, the glass at the glass level's opacity, the
 * unlit filament, then the lit filament at the filament level's opacity. Both setters share one
 * clamp-and-compare step and repaint only when it reports a change.
 */
#include "gui/look/TubeLight.h"

#include "gui/look/Artwork.h"

namespace
{
    bool storeClamped (float& stored, float value)
    {
        // Clamps to 0..1 and stores, returning true only if the stored value changed: 1.5 over a
        // stored 1 changes nothing.
        const auto clamped = value > 0.0f ? juce::jmin (value, 1.0f) : 0.0f; // a NaN level shows unlit
        if (clamped == stored)
            return false;

        stored = clamped;
        return true;
    }
}

TubeLight::TubeLight()
    : juce::ImageComponent ("TubeLight"),
      baseImage (artwork::get ("tube_base_png")),
      glassImage (artwork::get ("tube_glass_png")),
      filamentOffImage (artwork::get ("tube_filament_off_png")),
      filamentOnImage (artwork::get ("tube_filament_on_png"))
{
}

TubeLight::~TubeLight() = default;

void TubeLight::setFilamentLevel (float newLevel)
{
    if (storeClamped (filamentLevel, newLevel))
        repaint();
}

void TubeLight::setGlassLevel (float newLevel)
{
    if (storeClamped (glassLevel, newLevel))
        repaint();
}

void TubeLight::paint (juce::Graphics& g)
{
    const auto fit = getImagePlacement();
    const auto bounds = getLocalBounds().toFloat();

    g.setOpacity (1.0f);
    g.drawImage (baseImage, bounds, fit);
    g.setOpacity (glassLevel);
    g.drawImage (glassImage, bounds, fit);
    g.setOpacity (1.0f);
    g.drawImage (filamentOffImage, bounds, fit);

    // At level 0 the lit filament is skipped, leaving the unlit one fully shown.
    if (filamentLevel > 0.0f)
    {
        g.setOpacity (filamentLevel);
        g.drawImage (filamentOnImage, bounds, fit);
    }
}
