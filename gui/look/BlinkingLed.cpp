#include "gui/look/BlinkingLed.h"

#include "gui/look/LedPictures.h"

BlinkingLed::BlinkingLed()
    : juce::ImageComponent ("BlinkingLed"),
      onImages (ledPictures::on()),
      midImages (ledPictures::dim()),
      offImages (ledPictures::off())
{
    greyImage = ledPictures::grey();
    setLedColor (ledColor);
}

BlinkingLed::~BlinkingLed() = default;

void BlinkingLed::show (const juce::Image& picture)
{
    // setImage repaints; a picture that is already shown must cost nothing, as owners call this on every tick.
    if (getImage() != picture)
        setImage (picture);
}

void BlinkingLed::setLedColor (LedColors c)
{
    // A colour outside the enumeration gets empty pictures, so the LED shows nothing.
    ledColor = c;
    onImage = ledPictures::pick (onImages, c);
    midImage = ledPictures::pick (midImages, c);
    offImage = ledPictures::pick (offImages, c);

    switch (ledState)
    {
        case ledOff:  show (offImage); break;
        case ledOn:   show (onImage); break;
        case ledGrey: show (greyImage); break;
        case ledDim:  show (midImage); break;
        case ledBlinking:
        default:      break; // a blinking LED takes the new colour at its next tick
    }
}

void BlinkingLed::setLedState (LedStates s)
{
    if (s == ledState)
        return;

    ledState = s;

    switch (s)
    {
        case ledOff:      show (offImage); break;
        case ledOn:       show (onImage); break;
        case ledGrey:     show (greyImage); break;
        case ledDim:      show (midImage); break;
        case ledBlinking: startTimer (blinkPeriodMs); break;
        default:          show (onImage); break;
    }
}

void BlinkingLed::timerCallback()
{
    if (ledState != ledBlinking)
    {
        stopTimer();
        return;
    }

    if (blinkPhase <= 0)
    {
        show (onImage);
        blinkPhase = 1;
    }
    else
    {
        show (offImage);
        blinkPhase = 0;
    }
}
