/*
 * Places four 14 px LEDs side by side from x 0 and drives them from the level the owner writes.
 * update_UI lights every LED whose threshold the level reaches, may dim the next one, and turns
 * the rest off. resized only ever shrinks the fonts of any label children.
 */
#include "gui/look/Tiny_VU.h"

Tiny_VU::Tiny_VU()
{
    led1 = std::make_unique<BlinkingLed>();
    led2 = std::make_unique<BlinkingLed>();
    led3 = std::make_unique<BlinkingLed>();
    led4 = std::make_unique<BlinkingLed>();

    int x = 0;
    for (auto* led : { led1.get(), led2.get(), led3.get(), led4.get() })
    {
        addAndMakeVisible (led);
        led->setName ("new component");
        led->setBounds (x, 1, 14, 14);
        x += 14;
    }

    led1->setLedColor (BlinkingLed::ledCyan);
    led2->setLedColor (BlinkingLed::ledCyan);
    led3->setLedColor (BlinkingLed::ledAmber);
    led4->setLedColor (BlinkingLed::ledRed);

    setSize (56, 16);

    // Any label children's heights are recorded here, so resized can scale them from these sizes.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            labelFontHeights[label] = label->getFont().getHeight();

    update_UI();
}

Tiny_VU::~Tiny_VU()
{
    led1.reset();
    led2.reset();
    led3.reset();
    led4.reset();
}

void Tiny_VU::update_UI()
{
    BlinkingLed* leds[] = { led1.get(), led2.get(), led3.get(), led4.get() };
    constexpr int numLeds = 4;
    constexpr float dimZoneDb = 6.0f;
    const float L = level;

    // Lit from the left while the level reaches each threshold; the first one missed may glow dimly (not the
    // last LED, which has no dim zone) and everything after it is off.
    int k = 0;
    for (; k < numLeds; ++k)
    {
        const float threshold = thresholds[(size_t) k];
        if (! (threshold > L))
        {
            leds[k]->setLedState (BlinkingLed::ledOn);
            continue;
        }

        const bool dim = k < numLeds - 1 && L >= threshold - dimZoneDb;
        leds[k]->setLedState (dim ? BlinkingLed::ledDim : BlinkingLed::ledOff);
        break;
    }

    // k rests on the LED just set, so this loop starts after it; when all four are lit it starts
    // past the end and does nothing.
    for (++k; k < numLeds; ++k)
        leds[k]->setLedState (BlinkingLed::ledOff);
}

void Tiny_VU::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF2C2C30));
    g.fillAll (backgroundColour.withAlpha ((juce::uint8) 0x99));
}

void Tiny_VU::resized()
{
    if (labelFontHeights.empty())
        return;

    // s is the tighter of the two ratios to 56 x 16, and it is applied only below 1, so labels
    // shrink but never grow.
    const float s = juce::jmin ((float) getWidth() / 56.0f, (float) getHeight() / 16.0f);
    for (auto& [label, height] : labelFontHeights)
        label->setFont (label->getFont().withHeight (s < 1.0f ? height * s : height));
}

bool Tiny_VU::keyPressed (const juce::KeyPress&)
{
    // Returning false hands every key on to the parent.
    return false;
}

void Tiny_VU::modifierKeysChanged (const juce::ModifierKeys&)
{
}
