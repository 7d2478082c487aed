/*
 * Copies the shared on and off tables once, then keeps the pair for the chosen colour. paint
 * cross-fades them by the level: at 0.25 the on picture is drawn at 25 % opacity and the off
 * picture at 75 %.
 */
#include "gui/look/SignalLed.h"

#include "gui/look/LedPictures.h"

SignalLed::SignalLed()
    : juce::ImageComponent ("SignalLed"),
      onImages (ledPictures::on()),
      offImages (ledPictures::off())
{
    setLedColor (ledColor);
}

SignalLed::~SignalLed() = default;

void SignalLed::setLedColor (LedColors c)
{
    ledColor = c;
    onImage = ledPictures::pick (onImages, c);
    offImage = ledPictures::pick (offImages, c);
    setLevel (level);
}

void SignalLed::paint (juce::Graphics& g)
{
    const auto fit = getImagePlacement();
    const auto bounds = getLocalBounds().toFloat();

    g.setOpacity (level);
    g.drawImage (onImage, bounds, fit);
    g.setOpacity (1.0f - level);
    g.drawImage (offImage, bounds, fit);
}
