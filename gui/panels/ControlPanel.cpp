#include "gui/panels/ControlPanel.h"
#include "gui/look/Artwork.h"
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/LabelFonts.h"
#include "gui/panels/TextEditPanel.h"
#include "gui/panels/WeightPanel.h"
#include "platform/BundleResources.h"
#include "plugin/PluginProcessor.h"

const std::array<float, ControlPanel::numMeterSegments> ControlPanel::meterThresholdsDb {
    -60.0f, -50.0f, -40.0f, -30.0f, -22.0f, -18.0f, -15.0f, -12.0f, -11.0f, -10.0f,
    -9.0f,  -8.0f,  -7.0f,  -6.0f,  -5.0f,  -4.0f,  -3.0f,  -2.0f,  -1.0f,  0.0f
};

namespace
{
    enum PresetMenuId
    {
        addPresetId = 1,
        savePresetId = 2,
        saveAsDefaultId = 3,
        resetToDefaultId = 4,
        removePresetId = 5,
        presetIdOffset = 9 // a preset's item id is its preset index plus this
    };

    constexpr float silenceDb = -144.0f;

    std::unique_ptr<juce::Label> makeLabel (juce::Component& parent, const juce::String& name,
                                            const juce::String& text, float height, juce::Justification just)
    {
        auto label = std::make_unique<juce::Label> (name, text);
        parent.addAndMakeVisible (*label);
        label->setFont (juce::Font (height, juce::Font::plain).withTypefaceStyle ("Regular"));
        label->setJustificationType (just);
        label->setEditable (false, false, false);
        label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        return label;
    }

    std::unique_ptr<juce::Label> makeLabel (juce::Component& parent, const juce::String& text, float height,
                                            juce::Justification just)
    {
        return makeLabel (parent, "new label", text, height, just);
    }

    struct SliderSpec { const char* name; double min, max, step, skew; };

    std::unique_ptr<juce::Slider> makeSlider (ControlPanel& panel, const SliderSpec& spec)
    {
        auto slider = std::make_unique<juce::Slider> (spec.name);
        panel.addAndMakeVisible (*slider);
        slider->setRange (spec.min, spec.max, spec.step);
        slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 16);
        slider->addListener (&panel);
        slider->setSkewFactor (spec.skew);
        return slider;
    }

    std::unique_ptr<juce::ToggleButton> makeToggle (ControlPanel& panel, const juce::String& name)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (name);
        panel.addAndMakeVisible (*toggle);
        toggle->setButtonText ({});
        toggle->addListener (&panel);
        return toggle;
    }

    std::unique_ptr<juce::TextButton> makeTextButton (ControlPanel& panel, const juce::String& name,
                                                      const juce::String& text)
    {
        auto button = std::make_unique<juce::TextButton> (name);
        panel.addAndMakeVisible (*button);
        button->setButtonText (text);
        button->addListener (&panel);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x19000000));
        return button;
    }

    std::unique_ptr<juce::ImageButton> makeImageButton (ControlPanel& panel, const juce::String& name,
                                                        bool keepProportions)
    {
        auto button = std::make_unique<juce::ImageButton> (name);
        panel.addAndMakeVisible (*button);
        button->setButtonText (TRANS ("new button"));
        button->addListener (&panel);
        button->setImages (false, true, keepProportions, {}, 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {});
        return button;
    }

    std::unique_ptr<ComboBox_IgnoreKeys> makeCombo (ControlPanel& panel, const juce::String& name,
                                                    const juce::String& nothingSelected)
    {
        auto combo = std::make_unique<ComboBox_IgnoreKeys> (name);
        panel.addAndMakeVisible (*combo);
        combo->setEditableText (false);
        combo->setJustificationType (juce::Justification::centredLeft);
        combo->setTextWhenNothingSelected (nothingSelected);
        combo->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
        combo->addListener (&panel);
        return combo;
    }

    template <typename Widget>
    std::unique_ptr<Widget> makeWidget (juce::Component& parent)
    {
        auto widget = std::make_unique<Widget>();
        parent.addAndMakeVisible (*widget);
        widget->setName ("new component");
        return widget;
    }

    void makeLeds (juce::Component& parent, std::initializer_list<std::unique_ptr<BlinkingLed>*> slots)
    {
        for (auto* slot : slots)
            *slot = makeWidget<BlinkingLed> (parent);
    }

    /** The first item with this id, in any sub-menu. */
    juce::PopupMenu::Item* findItem (juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return &it.getItem();
        return nullptr;
    }

    /** The first entry named `text` that opens a sub-menu, searched depth first. */
    juce::PopupMenu::Item* findGroup (juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().subMenu != nullptr && it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    /** Why the save dialog cannot take this name, in words a user can act on. */
    juce::String refusalReason (const juce::String& name)
    {
        if (name.trim().isEmpty())
            return TRANS ("Please type a name for the preset.");

        const auto defaultName = juce::File (PresetHandler::defaultPresetFileName).getFileNameWithoutExtension();
        juce::StringArray parts;
        parts.addTokens (name, "/", {});
        for (const auto& part : parts)
            if (part.equalsIgnoreCase (defaultName))
                return TRANS ("That name belongs to the default preset.");

        return TRANS ("A name may not start with \"/\", have empty or dot-led parts, or hold control characters.");
    }

    juce::String lastNameComponent (juce::String name)
    {
        if (name.containsChar (':'))
            name = name.fromLastOccurrenceOf (":", false, false);
        if (name.containsChar ('/'))
            name = name.fromLastOccurrenceOf ("/", false, false);
        return name;
    }

    /** "Factory/" and the path below the factory folder ("Factory/" alone when the path is elsewhere). */
    juce::String factoryMenuPath (const juce::String& fullPath)
    {
        const auto folder = PresetHandler::get_factory_fldr().getFullPathName() + "/";
        return "Factory/" + fullPath.fromFirstOccurrenceOf (folder, false, true);
    }
}

//==============================================================================
ControlPanel::ControlPanel (SorrelinAudioProcessor& p)
    : processor (p),
      inputMeterLeds { &inLed0, &inLed1, &inLed2, &inLed3, &inLed4, &inLed5, &inLed6, &inLed7, &inLed8, &inLed9,
                       &inLed10, &inLed11, &inLed12, &inLed13, &inLed14, &inLed15, &inLed16, &inLed17, &inLed18,
                       &inLed19 },
      outputMeterLeds { &outLed0, &outLed1, &outLed2, &outLed3, &outLed4, &outLed5, &outLed6, &outLed7, &outLed8,
                        &outLed9, &outLed10, &outLed11, &outLed12, &outLed13, &outLed14, &outLed15, &outLed16,
                        &outLed17, &outLed18, &outLed19 }
{
    using J = juce::Justification;

    logoButton = makeImageButton (*this, "SorrelinBtn", true);
    tubesLowPassSlider = makeSlider (*this, { "lookahead slider", 100.0, 20000.0, 0.1, 0.2 });
    interModLabel = makeLabel (*this, TRANS ("INTER MOD"), 11.0f, J::centred);
    tubesLowPassLabel = makeLabel (*this, TRANS ("TUBES LOWP"), 11.0f, J::centred);
    biasLabel = makeLabel (*this, TRANS ("BIAS DRIVE 2"), 11.0f, J::centred);
    biasSlider = makeSlider (*this, { "lookahead slider", 0.0, 100.0, 0.01, 0.4 });
    drive1Label = makeLabel (*this, TRANS ("DRIVE 1 (A)"), 17.0f, J::centred);
    drive1Slider = makeSlider (*this, { "slider", 0.0, 11.0, 0.01, 1.0 });
    drive2Slider = makeSlider (*this, { "slider", 0.0, 11.0, 0.01, 1.0 });
    fullGrid1Toggle = makeToggle (*this, "autogain button");
    drive3Slider = makeSlider (*this, { " slider", 0.0, 11.0, 0.01, 1.0 });
    makeLeds (*this, { &inLed13, &inLed14, &inLed15, &inLed16, &inLed17, &inLed18, &inLed12, &inLed19, &inLed11,
                       &inLed10 });
    drive2Label = makeLabel (*this, TRANS ("DRIVE 2 (A)"), 17.0f, J::centred);
    drive3Label = makeLabel (*this, TRANS ("DRIVE 3 (AB)"), 17.0f, J::centred);
    makeLeds (*this, { &inLed9, &inLed8, &inLed7, &inLed6, &inLed5 });
    inGainSlider = makeSlider (*this, { "mid_is_zero_slider", -30.0, 30.0, 0.1, 1.0 });
    outGainSlider = makeSlider (*this, { "mid_is_zero_slider", -30.0, 30.0, 0.1, 1.0 });
    inGainLabel = makeLabel (*this, TRANS ("IN GAIN"), 17.0f, J::centred);
    outGainLabel = makeLabel (*this, TRANS ("OUT GAIN"), 17.0f, J::centred);
    parallelToggle = makeToggle (*this, "autogain button");
    makeLeds (*this, { &inLed4, &inLed3, &inLed2, &inLed1, &inLed0 });
    outScale12Label = makeLabel (*this, TRANS ("-12"), 14.0f, J::centredLeft);
    outScale60Label = makeLabel (*this, TRANS ("-60"), 14.0f, J::centredLeft);
    outScale6Label = makeLabel (*this, TRANS ("-6"), 14.0f, J::centredLeft);
    outScale30Label = makeLabel (*this, TRANS ("-30"), 14.0f, J::centredLeft);
    fullGrid3Toggle = makeToggle (*this, "sat button");
    inMeterLabel = makeLabel (*this, TRANS ("IN "), 16.0f, J::centredRight);
    mixSlider = makeSlider (*this, { "slider", 0.0, 100.0, 0.1, 1.0 });
    mixLabel = makeLabel (*this, TRANS ("MIX"), 17.0f, J::centred);
    constLevToggle = makeToggle (*this, "autogain button");
    advancedButton = makeTextButton (*this, "adv btn", TRANS ("ADVANCED"));
    bandFreqSlider = makeSlider (*this, { "lookahead slider", 50.0, 20000.0, 1.0, 0.2 });
    bandToggle = makeToggle (*this, "sat button");
    listenToggle = makeToggle (*this, "sat button");
    bandLabel = makeLabel (*this, TRANS ("BAND"), 12.0f, J::centred);
    listenLabel = makeLabel (*this, TRANS ("LISTEN"), 12.0f, J::centred);
    fullGrid3Label = makeLabel (*this, TRANS ("FULL GRID"), 12.0f, J::centred);
    parallelLabel = makeLabel (*this, TRANS ("PARALLEL"), 12.0f, J::centred);
    fullGrid1Label = makeLabel (*this, TRANS ("FULL GRID"), 12.0f, J::centred);
    constLevLabel = makeLabel (*this, TRANS ("CONST LEV"), 12.0f, J::centred);
    helpButton = makeTextButton (*this, "btn", TRANS ("?"));
    weightsButton = makeTextButton (*this, "btn", TRANS ("W"));
    presetsCombo = makeCombo (*this, "presets_combo", TRANS ("Presets"));
    brickLimitToggle = makeToggle (*this, "autogain button");
    brickLimitLabel = makeLabel (*this, TRANS ("BRICK LIMIT"), 12.0f, J::centred);
    limiterLed = makeWidget<BlinkingLed> (*this);
    clipLed = makeWidget<BlinkingLed> (*this);

    peakLabel = std::make_unique<juce::Label> ("new label4", TRANS ("0"));
    addAndMakeVisible (*peakLabel);
    peakLabel->setFont (juce::Font (14.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    peakLabel->setJustificationType (J::centred);
    peakLabel->setEditable (false, false, false);
    peakLabel->setColour (juce::Label::outlineColourId, juce::Colour (0x38ffffff));
    peakLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    peakLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));

    clipLabel = makeLabel (*this, TRANS ("CLIP"), 16.0f, J::centredLeft);
    clipResetButton = makeImageButton (*this, "clipresetbtn", false);
    tube1Combo = makeCombo (*this, "new combo box1", {});
    tube2Combo = makeCombo (*this, "new combo box1", {});
    tube3Combo = makeCombo (*this, "new combo box1", {});
    for (auto* combo : { tube1Combo.get(), tube2Combo.get(), tube3Combo.get() })
    {
        combo->addItem (TRANS ("ECC82"), 1);
        combo->addItem (TRANS ("Kinmarrow"), 2);
    }
    phaseToggle = makeToggle (*this, "autogain button");
    phaseLabel = makeLabel (*this, TRANS ("PHASE"), 12.0f, J::centred);
    makeLeds (*this, { &outLed13, &outLed14, &outLed15, &outLed16, &outLed17, &outLed18, &outLed12, &outLed19,
                       &outLed11, &outLed10, &outLed9, &outLed8, &outLed7, &outLed6, &outLed5, &outLed4, &outLed3,
                       &outLed2, &outLed1, &outLed0 });
    outMeterLabel = makeLabel (*this, TRANS ("OUT"), 16.0f, J::centredRight);
    outScale3Label = makeLabel (*this, TRANS ("-3"), 14.0f, J::centredLeft);
    outScale9Label = makeLabel (*this, TRANS ("-9"), 14.0f, J::centredLeft);
    outScale0Label = makeLabel (*this, TRANS ("0"), 14.0f, J::centredLeft);
    for (auto& led : harmonicLeds)
        led = makeWidget<SignalLed> (*this);
    for (size_t k = 0; k < harmonicLabels.size(); ++k)
        harmonicLabels[k] = makeLabel (*this, juce::String ((int) k + 2), 12.0f, J::centred);
    blockDcToggle = makeToggle (*this, "button");
    blockDcLabel = makeLabel (*this, TRANS ("BLOCK DC"), 12.0f, J::centred);
    blockDcLabel->setBorderSize ({ 1, 0, 1, 0 }); // its box is narrower than the caption with the usual margins
    prevPresetButton = makeTextButton (*this, "btn", TRANS ("PRV"));
    nextPresetButton = makeTextButton (*this, "btn", TRANS ("NXT"));
    madeByLabel = makeLabel (*this, TRANS ("made by : "), 12.0f, J::centredLeft);
    autoGainToggle = makeToggle (*this, "autogain button");
    autoGainLabel = makeLabel (*this, TRANS ("AUTO GAIN"), 12.0f, J::centred);
    for (auto& light : tubeLights)
        light = makeWidget<TubeLight> (*this);
    harmonicsLabel = makeLabel (*this, TRANS ("HARMONICS"), 16.0f, J::centredRight);
    inScale12Label = makeLabel (*this, TRANS ("-12"), 14.0f, J::centredLeft);
    inScale60Label = makeLabel (*this, TRANS ("-60"), 14.0f, J::centredLeft);
    inScale6Label = makeLabel (*this, TRANS ("-6"), 14.0f, J::centredLeft);
    inScale30Label = makeLabel (*this, TRANS ("-30"), 14.0f, J::centredLeft);
    inScale3Label = makeLabel (*this, TRANS ("-3"), 14.0f, J::centredLeft);
    inScale9Label = makeLabel (*this, TRANS ("-9"), 14.0f, J::centredLeft);
    inScale0Label = makeLabel (*this, TRANS ("0"), 14.0f, J::centredLeft);
    savePresetPanel = makeWidget<TextEditPanel> (*this);
    interModSlider = makeSlider (*this, { "mid_is_zero_slider", -100.0, 100.0, 0.01, 1.0 });

    for (const auto& binding : sliderBindings())
        if (binding.slider != drive1Slider.get())
            binding.slider->setExplicitFocusOrder (1);

    setLookAndFeel (&blueLookAndFeel);

    weightsButton->setClickingTogglesState (true);
    advancedButton->setClickingTogglesState (true);

    const auto alt = juce::ModifierKeys::altModifier;
    tubesLowPassSlider->setDoubleClickReturnValue (true, 100.0, alt);
    biasSlider->setDoubleClickReturnValue (true, 50.0, alt);
    drive1Slider->setDoubleClickReturnValue (true, 0.0, alt);
    drive2Slider->setDoubleClickReturnValue (true, 0.0, alt);
    drive3Slider->setDoubleClickReturnValue (true, 0.0, alt);
    inGainSlider->setDoubleClickReturnValue (true, 0.0, alt);
    outGainSlider->setDoubleClickReturnValue (true, 0.0, alt);
    mixSlider->setDoubleClickReturnValue (true, 100.0, alt);
    bandFreqSlider->setDoubleClickReturnValue (true, 1000.0, alt);
    interModSlider->setDoubleClickReturnValue (true, 0.0, alt);

    advancedPanel = std::make_unique<AdvancedPanel1> (processor);
    addChildComponent (*advancedPanel);
    advancedPanel->setBounds (45, 120, advancedPanel->getWidth(), advancedPanel->getHeight() + 5);

    weightPanel = std::make_unique<WeightPanel> (processor);
    addChildComponent (*weightPanel);
    weightPanel->setBounds (35, 100, weightPanel->getWidth(), weightPanel->getHeight() + 5);

    logoButton->setImages (false, true, true,
                           artwork::get ("logo_png"), 1.0f,
                           {}, {}, 1.0f, {}, {}, 1.0f, {});

    backgroundImage = artwork::get ("background_png");

    savePresetPanel->setVisible (false);
    savePresetPanel->resultCallback = [this] (TextEditPanel* dialog, int result, juce::String name,
                                              juce::String author, juce::String comment)
    {
        savePresetResult (dialog, result, name, author, comment);
    };
    savePresetPanel->nameEditor->setText ("my best preset ever", true);

    setSize (designWidth, designHeight);

    LabelFonts::registerHeights (*this, labelFontHeights);

    inLed19->setLedColor (BlinkingLed::ledRed);
    for (auto* led : { inLed18.get(), inLed17.get(), inLed16.get() })
        led->setLedColor (BlinkingLed::ledAmber);
    outLed19->setLedColor (BlinkingLed::ledRed);
    for (auto* led : { outLed18.get(), outLed17.get(), outLed16.get() })
        led->setLedColor (BlinkingLed::ledAmber);
    limiterLed->setLedColor (BlinkingLed::ledAmber);
    clipLed->setLedColor (BlinkingLed::ledRed);
    for (auto& led : harmonicLeds)
        led->setLedColor (SignalLed::ledAmber);

    // The item id is the tube model number plus one; the third stage offers its own models under known names.
    for (auto* combo : { tube1Combo.get(), tube2Combo.get() })
    {
        combo->clear (juce::dontSendNotification);
        combo->addItem ("ECC82", 1);
        combo->addItem ("12AX7", 2);
        combo->addItem ("EL34", 3);
        combo->addItem ("Kinmarrow", 6);
        combo->addItem ("12AX7 (AB)", 7);
    }
    tube3Combo->clear (juce::dontSendNotification);
    tube3Combo->addItem ("EL34", 8);
    tube3Combo->addItem ("Kinmarrow", 6);
    tube3Combo->addItem ("ECC82", 1);
    tube3Combo->addItem ("12AX7", 7);

    update_UI();
    startTimer (20);
}

ControlPanel::~ControlPanel()
{
    stopTimer();
    setLookAndFeel (nullptr);

    // Children go in the order they were made; the secondary panels and the look-and-feel outlive them all.
    logoButton = nullptr;
    tubesLowPassSlider = nullptr;
    interModLabel = nullptr;
    tubesLowPassLabel = nullptr;
    biasLabel = nullptr;
    biasSlider = nullptr;
    drive1Label = nullptr;
    drive1Slider = nullptr;
    drive2Slider = nullptr;
    fullGrid1Toggle = nullptr;
    drive3Slider = nullptr;
    for (auto* slot : { &inLed13, &inLed14, &inLed15, &inLed16, &inLed17, &inLed18, &inLed12, &inLed19, &inLed11,
                        &inLed10 })
        *slot = nullptr;
    drive2Label = nullptr;
    drive3Label = nullptr;
    for (auto* slot : { &inLed9, &inLed8, &inLed7, &inLed6, &inLed5 })
        *slot = nullptr;
    inGainSlider = nullptr;
    outGainSlider = nullptr;
    inGainLabel = nullptr;
    outGainLabel = nullptr;
    parallelToggle = nullptr;
    for (auto* slot : { &inLed4, &inLed3, &inLed2, &inLed1, &inLed0 })
        *slot = nullptr;
    outScale12Label = nullptr;
    outScale60Label = nullptr;
    outScale6Label = nullptr;
    outScale30Label = nullptr;
    fullGrid3Toggle = nullptr;
    inMeterLabel = nullptr;
    mixSlider = nullptr;
    mixLabel = nullptr;
    constLevToggle = nullptr;
    advancedButton = nullptr;
    bandFreqSlider = nullptr;
    bandToggle = nullptr;
    listenToggle = nullptr;
    bandLabel = nullptr;
    listenLabel = nullptr;
    fullGrid3Label = nullptr;
    parallelLabel = nullptr;
    fullGrid1Label = nullptr;
    constLevLabel = nullptr;
    helpButton = nullptr;
    weightsButton = nullptr;
    presetsCombo = nullptr;
    brickLimitToggle = nullptr;
    brickLimitLabel = nullptr;
    limiterLed = nullptr;
    clipLed = nullptr;
    peakLabel = nullptr;
    clipLabel = nullptr;
    clipResetButton = nullptr;
    tube1Combo = nullptr;
    tube2Combo = nullptr;
    tube3Combo = nullptr;
    phaseToggle = nullptr;
    phaseLabel = nullptr;
    for (auto* slot : { &outLed13, &outLed14, &outLed15, &outLed16, &outLed17, &outLed18, &outLed12, &outLed19,
                        &outLed11, &outLed10, &outLed9, &outLed8, &outLed7, &outLed6, &outLed5, &outLed4, &outLed3,
                        &outLed2, &outLed1, &outLed0 })
        *slot = nullptr;
    outMeterLabel = nullptr;
    outScale3Label = nullptr;
    outScale9Label = nullptr;
    outScale0Label = nullptr;
    for (auto& led : harmonicLeds)
        led = nullptr;
    for (auto& label : harmonicLabels)
        label = nullptr;
    blockDcToggle = nullptr;
    blockDcLabel = nullptr;
    prevPresetButton = nullptr;
    nextPresetButton = nullptr;
    madeByLabel = nullptr;
    autoGainToggle = nullptr;
    autoGainLabel = nullptr;
    for (auto& light : tubeLights)
        light = nullptr;
    harmonicsLabel = nullptr;
    inScale12Label = nullptr;
    inScale60Label = nullptr;
    inScale6Label = nullptr;
    inScale30Label = nullptr;
    inScale3Label = nullptr;
    inScale9Label = nullptr;
    inScale0Label = nullptr;
    savePresetPanel = nullptr;
    interModSlider = nullptr;
}

//==============================================================================
void ControlPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1c30));

    const float sx = (float) getWidth() / (float) designWidth;
    const float sy = (float) getHeight() / (float) designHeight;

    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, 0, 0, (int) (sx * designWidth), (int) (sy * designHeight), 0, 0,
                     backgroundImage.getWidth(), backgroundImage.getHeight());

    g.setColour (juce::Colour (0xff2b307d));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), 80.0f * sy));
}

bool ControlPanel::keyPressed (const juce::KeyPress&)
{
    return false;
}

void ControlPanel::modifierKeysChanged (const juce::ModifierKeys&) {}

void ControlPanel::resized()
{
    struct Row { juce::Component* child; float x, y, w, h; };

    const Row rows[] = {
        { logoButton.get(), 0.0223f, 0.0099f, 0.3249f, 0.0905f },
        { tubesLowPassSlider.get(), 0.8501f, 0.165f, 0.068f, 0.1113f },
        { interModLabel.get(), 0.7803f, 0.2833f, 0.0624f, 0.0239f },
        { tubesLowPassLabel.get(), 0.8482f, 0.2833f, 0.0736f, 0.0239f },
        { biasLabel.get(), 0.9246f, 0.2833f, 0.068f, 0.0239f },
        { biasSlider.get(), 0.9246f, 0.165f, 0.068f, 0.1113f },
        { drive1Label.get(), 0.2402f, 0.164f, 0.1117f, 0.0388f },
        { drive1Slider.get(), 0.23f, 0.497f, 0.1285f, 0.1879f },
        { drive2Slider.get(), 0.4302f, 0.497f, 0.1285f, 0.1879f },
        { fullGrid1Toggle.get(), 0.1741f, 0.5537f, 0.0503f, 0.0676f },
        { drive3Slider.get(), 0.6322f, 0.497f, 0.1285f, 0.1879f },
        { inLed13.get(), 0.4786f, 0.7336f, 0.0214f, 0.0298f },
        { inLed14.get(), 0.5037f, 0.7336f, 0.0214f, 0.0298f },
        { inLed15.get(), 0.5289f, 0.7336f, 0.0214f, 0.0298f },
        { inLed16.get(), 0.5549f, 0.7336f, 0.0214f, 0.0298f },
        { inLed17.get(), 0.5791f, 0.7336f, 0.0214f, 0.0298f },
        { inLed18.get(), 0.6043f, 0.7336f, 0.0214f, 0.0298f },
        { inLed12.get(), 0.4525f, 0.7336f, 0.0214f, 0.0298f },
        { inLed19.get(), 0.6294f, 0.7336f, 0.0214f, 0.0298f },
        { inLed11.get(), 0.4292f, 0.7336f, 0.0214f, 0.0298f },
        { inLed10.get(), 0.4032f, 0.7336f, 0.0214f, 0.0298f },
        { drive2Label.get(), 0.4395f, 0.164f, 0.1071f, 0.0388f },
        { drive3Label.get(), 0.6387f, 0.164f, 0.1071f, 0.0388f },
        { inLed9.get(), 0.379f, 0.7336f, 0.0214f, 0.0298f },
        { inLed8.get(), 0.3548f, 0.7336f, 0.0214f, 0.0298f },
        { inLed7.get(), 0.3296f, 0.7336f, 0.0214f, 0.0298f },
        { inLed6.get(), 0.3035f, 0.7336f, 0.0214f, 0.0298f },
        { inLed5.get(), 0.2793f, 0.7336f, 0.0214f, 0.0298f },
        { inGainSlider.get(), 0.0335f, 0.497f, 0.1285f, 0.1879f },
        { outGainSlider.get(), 0.8501f, 0.497f, 0.1285f, 0.1879f },
        { inGainLabel.get(), 0.0438f, 0.4503f, 0.1071f, 0.0388f },
        { outGainLabel.get(), 0.8687f, 0.4523f, 0.094f, 0.0388f },
        { parallelToggle.get(), 0.5698f, 0.6014f, 0.0503f, 0.0676f },
        { inLed4.get(), 0.2542f, 0.7336f, 0.0214f, 0.0298f },
        { inLed3.get(), 0.23f, 0.7336f, 0.0214f, 0.0298f },
        { inLed2.get(), 0.2058f, 0.7336f, 0.0214f, 0.0298f },
        { inLed1.get(), 0.1797f, 0.7336f, 0.0214f, 0.0298f },
        { inLed0.get(), 0.1555f, 0.7336f, 0.0214f, 0.0298f },
        { outScale12Label.get(), 0.3259f, 0.9384f, 0.0391f, 0.0268f },
        { outScale60Label.get(), 0.1527f, 0.9384f, 0.0391f, 0.0268f },
        { outScale6Label.get(), 0.4739f, 0.9384f, 0.0391f, 0.0268f },
        { outScale30Label.get(), 0.2253f, 0.9384f, 0.0391f, 0.0268f },
        { fullGrid3Toggle.get(), 0.5717f, 0.497f, 0.0503f, 0.0676f },
        { inMeterLabel.get(), 0.0829f, 0.7296f, 0.0447f, 0.0358f },
        { mixSlider.get(), 0.8501f, 0.7853f, 0.1285f, 0.1879f },
        { mixLabel.get(), 0.8855f, 0.7247f, 0.0587f, 0.0388f },
        { constLevToggle.get(), 0.8883f, 0.333f, 0.0503f, 0.0676f },
        { advancedButton.get(), 0.8166f, 0.0358f, 0.1499f, 0.0676f },
        { bandFreqSlider.get(), 0.0289f, 0.1581f, 0.1071f, 0.1521f },
        { bandToggle.get(), 0.1369f, 0.1402f, 0.0466f, 0.0676f },
        { listenToggle.get(), 0.135f, 0.2306f, 0.0466f, 0.0676f },
        { bandLabel.get(), 0.1285f, 0.2048f, 0.0624f, 0.0268f },
        { listenLabel.get(), 0.1285f, 0.2962f, 0.0624f, 0.0268f },
        { fullGrid3Label.get(), 0.5577f, 0.5656f, 0.0773f, 0.0268f },
        { parallelLabel.get(), 0.5605f, 0.667f, 0.0736f, 0.0268f },
        { fullGrid1Label.get(), 0.1629f, 0.6143f, 0.0661f, 0.0268f },
        { constLevLabel.get(), 0.878f, 0.3986f, 0.0717f, 0.0268f },
        { helpButton.get(), 0.7505f, 0.0358f, 0.0466f, 0.0676f },
        { weightsButton.get(), 0.6704f, 0.0358f, 0.0466f, 0.0676f },
        { presetsCombo.get(), 0.4348f, 0.0358f, 0.217f, 0.0676f },
        { brickLimitToggle.get(), 0.7291f, 0.7575f, 0.0503f, 0.0676f },
        { brickLimitLabel.get(), 0.7188f, 0.8231f, 0.0736f, 0.0268f },
        { limiterLed.get(), 0.7747f, 0.7495f, 0.0158f, 0.0298f },
        { clipLed.get(), 0.7747f, 0.8857f, 0.0158f, 0.0298f },
        { peakLabel.get(), 0.7207f, 0.9244f, 0.0717f, 0.0388f },
        { clipLabel.get(), 0.7207f, 0.8797f, 0.0512f, 0.0388f },
        { clipResetButton.get(), 0.6974f, 0.8648f, 0.1229f, 0.1203f },
        { tube1Combo.get(), 0.2374f, 0.2247f, 0.1145f, 0.0388f },
        { tube2Combo.get(), 0.4348f, 0.2247f, 0.1145f, 0.0388f },
        { tube3Combo.get(), 0.635f, 0.2247f, 0.1145f, 0.0388f },
        { phaseToggle.get(), 0.784f, 0.497f, 0.0503f, 0.0676f },
        { phaseLabel.get(), 0.7831f, 0.5656f, 0.054f, 0.0268f },
        { outLed13.get(), 0.4786f, 0.9016f, 0.0214f, 0.0298f },
        { outLed14.get(), 0.5037f, 0.9016f, 0.0214f, 0.0298f },
        { outLed15.get(), 0.5289f, 0.9016f, 0.0214f, 0.0298f },
        { outLed16.get(), 0.5549f, 0.9016f, 0.0214f, 0.0298f },
        { outLed17.get(), 0.5791f, 0.9016f, 0.0214f, 0.0298f },
        { outLed18.get(), 0.6043f, 0.9016f, 0.0214f, 0.0298f },
        { outLed12.get(), 0.4525f, 0.9016f, 0.0214f, 0.0298f },
        { outLed19.get(), 0.6294f, 0.9016f, 0.0214f, 0.0298f },
        { outLed11.get(), 0.4292f, 0.9016f, 0.0214f, 0.0298f },
        { outLed10.get(), 0.4032f, 0.9016f, 0.0214f, 0.0298f },
        { outLed9.get(), 0.379f, 0.9016f, 0.0214f, 0.0298f },
        { outLed8.get(), 0.3548f, 0.9016f, 0.0214f, 0.0298f },
        { outLed7.get(), 0.3296f, 0.9016f, 0.0214f, 0.0298f },
        { outLed6.get(), 0.3035f, 0.9016f, 0.0214f, 0.0298f },
        { outLed5.get(), 0.2793f, 0.9016f, 0.0214f, 0.0298f },
        { outLed4.get(), 0.2542f, 0.9016f, 0.0214f, 0.0298f },
        { outLed3.get(), 0.23f, 0.9016f, 0.0214f, 0.0298f },
        { outLed2.get(), 0.2058f, 0.9016f, 0.0214f, 0.0298f },
        { outLed1.get(), 0.1797f, 0.9016f, 0.0214f, 0.0298f },
        { outLed0.get(), 0.1555f, 0.9016f, 0.0214f, 0.0298f },
        { outMeterLabel.get(), 0.0829f, 0.8986f, 0.0456f, 0.0388f },
        { outScale3Label.get(), 0.5512f, 0.9384f, 0.0391f, 0.0268f },
        { outScale9Label.get(), 0.4032f, 0.9384f, 0.0391f, 0.0268f },
        { outScale0Label.get(), 0.6304f, 0.9384f, 0.0391f, 0.0268f },
        { harmonicLeds[0].get(), 0.148f, 0.8141f, 0.0372f, 0.0358f },
        { harmonicLeds[1].get(), 0.2263f, 0.8141f, 0.0372f, 0.0358f },
        { harmonicLeds[2].get(), 0.3035f, 0.8141f, 0.0372f, 0.0358f },
        { harmonicLeds[3].get(), 0.3808f, 0.8141f, 0.0372f, 0.0358f },
        { harmonicLeds[4].get(), 0.46f, 0.8141f, 0.0372f, 0.0358f },
        { harmonicLeds[5].get(), 0.54f, 0.8141f, 0.0372f, 0.0358f },
        { harmonicLeds[6].get(), 0.6192f, 0.8141f, 0.0372f, 0.0358f },
        { harmonicLabels[0].get(), 0.1434f, 0.8509f, 0.04f, 0.0308f },
        { harmonicLabels[1].get(), 0.2235f, 0.8509f, 0.04f, 0.0308f },
        { harmonicLabels[2].get(), 0.3017f, 0.8509f, 0.04f, 0.0308f },
        { harmonicLabels[3].get(), 0.379f, 0.8509f, 0.04f, 0.0308f },
        { harmonicLabels[4].get(), 0.459f, 0.8509f, 0.04f, 0.0308f },
        { harmonicLabels[5].get(), 0.5382f, 0.8509f, 0.04f, 0.0308f },
        { harmonicLabels[6].get(), 0.6155f, 0.8509f, 0.04f, 0.0308f },
        { blockDcToggle.get(), 0.7831f, 0.6014f, 0.0503f, 0.0676f },
        { blockDcLabel.get(), 0.7831f, 0.667f, 0.054f, 0.0239f },
        { prevPresetButton.get(), 0.3706f, 0.0099f, 0.0568f, 0.0547f },
        { nextPresetButton.get(), 0.3706f, 0.0716f, 0.0568f, 0.0547f },
        { madeByLabel.get(), 0.4376f, 0.1034f, 0.2142f, 0.0268f },
        { autoGainToggle.get(), 0.0754f, 0.333f, 0.0494f, 0.0676f },
        { autoGainLabel.get(), 0.068f, 0.3986f, 0.068f, 0.0268f },
        { tubeLights[0].get(), 0.2523f, 0.2932f, 0.0913f, 0.1909f },
        { tubeLights[1].get(), 0.4469f, 0.2932f, 0.0913f, 0.1909f },
        { tubeLights[2].get(), 0.6518f, 0.2932f, 0.0913f, 0.1909f },
        { harmonicsLabel.get(), 0.0261f, 0.8171f, 0.1024f, 0.0358f },
        { inScale12Label.get(), 0.3259f, 0.7674f, 0.0391f, 0.0268f },
        { inScale60Label.get(), 0.1527f, 0.7694f, 0.0391f, 0.0268f },
        { inScale6Label.get(), 0.4739f, 0.7674f, 0.0391f, 0.0268f },
        { inScale30Label.get(), 0.2253f, 0.7674f, 0.0391f, 0.0268f },
        { inScale3Label.get(), 0.5512f, 0.7674f, 0.0391f, 0.0268f },
        { inScale9Label.get(), 0.4032f, 0.7674f, 0.0391f, 0.0268f },
        { inScale0Label.get(), 0.6322f, 0.7674f, 0.0391f, 0.0268f },
        { savePresetPanel.get(), 0.2626f, 0.1402f, 0.5065f, 0.4831f },
        { interModSlider.get(), 0.7775f, 0.165f, 0.068f, 0.1113f },
    };

    for (const auto& row : rows)
        if (row.child != nullptr)
            row.child->setBounds (proportionOfWidth (row.x), proportionOfHeight (row.y),
                                  proportionOfWidth (row.w), proportionOfHeight (row.h));

    const float scale = LabelFonts::scaleFor (getWidth(), getHeight(), (float) designWidth, (float) designHeight);
    const float extra = scale < 1.0f ? 0.5f : 0.0f;
    blueLookAndFeel.mainFont.setHeight (17.0f * scale + extra);
    blueLookAndFeel.sliderTextFont.setHeight (14.0f * scale + extra);

    // Every descendant rebuilds its text parts (slider boxes among them) from the rescaled fonts.
    setLookAndFeel (nullptr);
    setLookAndFeel (&blueLookAndFeel);

    LabelFonts::apply (*this, labelFontHeights, scale);

    if (advancedPanel != nullptr)
    {
        const float sx = (float) getWidth() / (float) designWidth;
        const float sy = (float) getHeight() / (float) designHeight;
        advancedPanel->setBounds ((int) (45.0f * sx), (int) (120.0f * sy), (int) (700.0f * sx), (int) (385.0f * sy));
    }
}

//==============================================================================
std::array<ControlPanel::SliderBinding, 10> ControlPanel::sliderBindings() const
{
    return { { { tubesLowPassSlider.get(), ParamIndex::tubesLowPass },
               { biasSlider.get(), ParamIndex::biasClassA },
               { drive1Slider.get(), ParamIndex::stage1Drive },
               { drive2Slider.get(), ParamIndex::stage2Drive },
               { drive3Slider.get(), ParamIndex::stage3Drive },
               { inGainSlider.get(), ParamIndex::inGain },
               { outGainSlider.get(), ParamIndex::outGain },
               { mixSlider.get(), ParamIndex::mix },
               { bandFreqSlider.get(), ParamIndex::bpFilterFreq },
               { interModSlider.get(), ParamIndex::interMod } } };
}

std::array<ControlPanel::ToggleBinding, 10> ControlPanel::toggleBindings() const
{
    return { { { fullGrid1Toggle.get(), ParamIndex::fullGridStage1, false },
               { parallelToggle.get(), ParamIndex::parallel23, true },
               { fullGrid3Toggle.get(), ParamIndex::fullGridStage3, true },
               { constLevToggle.get(), ParamIndex::constLevOut, true },
               { bandToggle.get(), ParamIndex::bpFilterOn, true },
               { listenToggle.get(), ParamIndex::bpFilterListenOn, false },
               { brickLimitToggle.get(), ParamIndex::limiterOn, false },
               { phaseToggle.get(), ParamIndex::phase, false },
               { blockDcToggle.get(), ParamIndex::dcBlocker, false },
               { autoGainToggle.get(), ParamIndex::autoGainOn, false } } };
}

int ControlPanel::tubeParameterOf (const juce::ComboBox* combo) const noexcept
{
    if (combo == tube1Combo.get())
        return ParamIndex::stage1Tube;
    if (combo == tube2Combo.get())
        return ParamIndex::stage2Tube;
    if (combo == tube3Combo.get())
        return ParamIndex::stage3Tube;
    return -1;
}

namespace
{
    // The mix knob's double-click jumps to the far end of its range from either end.
    void flipMixReturnValue (juce::Slider& mix, float value)
    {
        if (value == 0.0f)
            mix.setDoubleClickReturnValue (true, 100.0, juce::ModifierKeys::altModifier);
        else if (value == 100.0f)
            mix.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    }
}

void ControlPanel::sliderValueChanged (juce::Slider* slider)
{
    for (const auto& binding : sliderBindings())
    {
        if (binding.slider != slider)
            continue;

        const float value = (float) slider->getValue();
        if (slider == mixSlider.get())
            flipMixReturnValue (*mixSlider, value);

        processor.setParameterValue (binding.index, value, 1);
        return;
    }
}

void ControlPanel::sliderDragStarted (juce::Slider* slider)
{
    for (const auto& binding : sliderBindings())
        if (binding.slider == slider)
            if (auto* parameter = processor.paramsById[(size_t) binding.index])
                parameter->beginChangeGesture();
}

void ControlPanel::sliderDragEnded (juce::Slider* slider)
{
    for (const auto& binding : sliderBindings())
        if (binding.slider == slider)
            if (auto* parameter = processor.paramsById[(size_t) binding.index])
                parameter->endChangeGesture();
}

void ControlPanel::comboBoxChanged (juce::ComboBox* combo)
{
    const int id = combo->getSelectedId();

    if (combo == presetsCombo.get())
    {
        handlePresetMenu (id);
        return;
    }

    const int index = tubeParameterOf (combo);
    if (index >= 0 && id > 0)
        processor.setParameterValue (index, (float) (id - 1), 1);
}

void ControlPanel::buttonClicked (juce::Button* button)
{
    const bool on = button->getToggleState();

    for (const auto& binding : toggleBindings())
    {
        if (binding.toggle != button)
            continue;

        processor.setParameterValue (binding.index, on ? 1.0f : 0.0f, 1);
        if (binding.refreshesDependants)
            update_dependant_UI();
        return;
    }

    if (button == advancedButton.get())
    {
        advancedPanel->setVisible (on);
        if (on)
        {
            weightPanel->setVisible (false);
            weightsButton->setToggleState (false, juce::dontSendNotification);
        }
        update_UI();
    }
    else if (button == weightsButton.get())
    {
        weightPanel->setVisible (on);
        if (on)
        {
            advancedPanel->setVisible (false);
            advancedButton->setToggleState (false, juce::dontSendNotification);
        }
    }
    else if (button == helpButton.get())
    {
        openHelp();
    }
    else if (button == logoButton.get())
    {
        juce::URL (JucePlugin_ManufacturerWebsite).launchInDefaultBrowser();
    }
    else if (button == clipResetButton.get())
    {
        processor.mClipCount = 0;
        processor.mPeakHoldDb = silenceDb;
    }
    else if (button == prevPresetButton.get())
    {
        processor.loadPrevUserPreset();
        update_UI();
    }
    else if (button == nextPresetButton.get())
    {
        processor.loadNextUserPreset();
        update_UI();
    }
}

void ControlPanel::openHelp()
{
    const auto manual = sorrelin::bundleResourcesFolder().getChildFile ("SorrelinHelp.pdf");
    if (manual.existsAsFile())
        juce::Process::openDocument (manual.getFullPathName(), {});
}

//==============================================================================
void ControlPanel::update_UI()
{
    ++updateCount;

    const auto valueOf = [this] (int index)
    {
        auto* parameter = processor.floatParameter (index);
        return parameter != nullptr ? parameter->get() : 0.0f;
    };

    for (auto* slider : { drive1Slider.get(), drive2Slider.get(), drive3Slider.get(), inGainSlider.get(),
                          outGainSlider.get(), mixSlider.get(), biasSlider.get(), bandFreqSlider.get(),
                          tubesLowPassSlider.get(), interModSlider.get() })
    {
        for (const auto& binding : sliderBindings())
            if (binding.slider == slider)
                slider->setValue (valueOf (binding.index), juce::dontSendNotification);

        if (slider == mixSlider.get())
            flipMixReturnValue (*mixSlider, valueOf (ParamIndex::mix));
    }

    for (auto* toggle : { fullGrid1Toggle.get(), phaseToggle.get(), parallelToggle.get(), fullGrid3Toggle.get(),
                          blockDcToggle.get(), constLevToggle.get(), bandToggle.get(), listenToggle.get(),
                          brickLimitToggle.get(), autoGainToggle.get() })
    {
        for (const auto& binding : toggleBindings())
        {
            if (binding.toggle != toggle)
                continue;

            const float value = valueOf (binding.index);
            const bool on = binding.index == ParamIndex::limiterOn ? (int) value != 0 : value > 0.5f;
            toggle->setToggleState (on, juce::dontSendNotification);
        }
    }

    for (auto* combo : { tube1Combo.get(), tube2Combo.get(), tube3Combo.get() })
    {
        const int index = tubeParameterOf (combo);
        auto* parameter = processor.floatParameter (index);
        const int id = parameter != nullptr ? (int) parameter->get() + 1 : 1;
        combo->setSelectedId (id, juce::dontSendNotification);
    }

    if (advancedPanel->isShowing())
        advancedPanel->update_UI();
    if (weightPanel->isShowing())
        weightPanel->update_UI();

    weightsButton->setVisible (processor.getBusCount (true) > 0 && processor.getChannelCountOfBus (true, 0) > 2);

    updateUserPresets();
    update_dependant_UI();
}

void ControlPanel::update_dependant_UI()
{
    auto* typeParameter = processor.floatParameter (ParamIndex::bpFilterType);
    auto* onParameter = processor.floatParameter (ParamIndex::bpFilterOn);
    const int type = typeParameter != nullptr ? (int) (typeParameter->get() + 0.5f) : 0;
    const bool on = onParameter != nullptr && onParameter->get() > 0.5f;

    juce::String caption = "BAND";
    if (type == 2 || type == 5)
        caption = "LOW BAND";
    else if (type == 3 || type == 6)
        caption = "HIGH BAND";
    else if (type == 4)
        caption = "NOTCH";
    bandLabel->setText (TRANS (caption), juce::dontSendNotification);

    bandFreqSlider->setEnabled (on);
    listenToggle->setEnabled (on);
    listenLabel->setEnabled (on);

    if (advancedPanel->isShowing())
        advancedPanel->update_dependant_UI();
}

//==============================================================================
float ControlPanel::brightness (float db, float range) noexcept
{
    if (db <= -range)
        return 0.0f;

    const float m = juce::jmin (db, 0.0f);
    const float half = range * 0.5f;
    // The lamp steps from 0.1 to 0.2 at half the range, so anything in the upper half is plainly lit.
    const float level = m > -half ? 0.2f + 0.8f * (m + half) / half : 0.2f * (m + range) / range;
    return juce::jlimit (0.0f, 1.0f, level);
}

void ControlPanel::timerCallback()
{
    const int blocks = processor.mBlockCounter.load (std::memory_order_relaxed);
    if (blocks == lastBlockCounter)
    {
        if (staleTicks++ >= 10)
            processor.mInputLevelDb.store (silenceDb, std::memory_order_relaxed);
    }
    else
    {
        lastBlockCounter = blocks;
        staleTicks = 0;
    }

    const float inputDb = processor.mInputLevelDb.load (std::memory_order_relaxed);
    const float outputDb = processor.mOutputLevelDb.load (std::memory_order_relaxed);

    updateMeters (inputDb, outputDb);
    updateHarmonicsAndTubes (inputDb);
    updateLimiterAndClip();
    updatePeakReadout();
}

void ControlPanel::updateMeters (float inputDb, float outputDb)
{
    const auto stateFor = [] (float level, float threshold)
    {
        if (level >= threshold)
            return BlinkingLed::ledOn;
        if (level >= threshold - 0.5f)
            return BlinkingLed::ledDim;
        return BlinkingLed::ledOff;
    };

    for (int i = 0; i < numMeterSegments; ++i)
    {
        const float threshold = meterThresholdsDb[(size_t) i];
        (*inputMeterLeds[(size_t) i])->setLedState (stateFor (inputDb, threshold));
        (*outputMeterLeds[(size_t) i])->setLedState (stateFor (outputDb, threshold));
    }
}

void ControlPanel::updateHarmonicsAndTubes (float inputDb)
{
    const float offset = inputDb > -40.0f ? 13.5f + 13.0f * (inputDb + 40.0f) / 40.0f : 20.0f;
    for (size_t k = 0; k < harmonicLeds.size(); ++k)
        harmonicLeds[k]->setLevel (brightness (processor.mHarmonicLevels[k + 2].load (std::memory_order_relaxed)
                                                   + offset,
                                               140.0f));

    for (size_t s = 0; s < tubeLights.size(); ++s)
    {
        float glow = processor.mTubeGlowLevels[s].load (std::memory_order_relaxed);
        if (glow < -140.0f)
            glow = silenceDb;
        tubeLights[s]->setFilamentLevel (brightness (glow, 280.0f));
    }

    const float glass = juce::jlimit (0.0f, 1.0f, (inputDb + 60.0f) / 50.0f);
    for (size_t s = 0; s < tubeLights.size(); ++s)
    {
        auto* drive = processor.floatParameter (ParamIndex::stage1Drive + (int) s);
        tubeLights[s]->setGlassLevel (drive != nullptr && drive->get() > 0.0f ? glass : 0.0f);
    }
}

void ControlPanel::updateLimiterAndClip()
{
    // Read and cleared in one step, so a report the audio thread adds meanwhile is not lost.
    if (processor.mLimiterActivity.exchange (0, std::memory_order_relaxed) != 0)
        limiterHoldTicks = 5;

    if (limiterHoldTicks > 0)
    {
        --limiterHoldTicks;
        limiterLed->setLedState (BlinkingLed::ledOn);
    }
    else
    {
        limiterLed->setLedState (BlinkingLed::ledOff);
    }

    clipLed->setLedState (processor.mClipCount.load (std::memory_order_relaxed) != 0 ? BlinkingLed::ledOn
                                                                                      : BlinkingLed::ledOff);
}

void ControlPanel::updatePeakReadout()
{
    const float peak = processor.mPeakHoldDb.load (std::memory_order_relaxed);
    if ((double) std::abs (shownPeakDb - peak) <= 0.01)
        return;

    shownPeakDb = peak;
    peakLabel->setText (peak < -100.0f ? juce::String ("---") : juce::String ((double) peak, 2),
                        juce::dontSendNotification);
}

//==============================================================================
void ControlPanel::updateUserPresets()
{
    const int idx = processor.currentPresetIndex;
    const int modified = processor.presetModified.load();
    const juce::String current = idx >= 0 ? processor.currentPresetName : juce::String();
    const auto userNames = processor.getUserPresetNames (0);

    presetsCombo->clear (juce::dontSendNotification);

    presetsCombo->addItem (TRANS ("Add preset"), addPresetId);
    if (modified != 0 && idx >= 0)
        presetsCombo->addItem (TRANS ("Save preset"), savePresetId);
    presetsCombo->addItem (TRANS ("Save as Default"), saveAsDefaultId);
    presetsCombo->addItem (TRANS ("Reset to Default"), resetToDefaultId);
    if (idx >= 0 && idx < (int) userNames.size())
        presetsCombo->addItem (TRANS ("Remove preset"), removePresetId);
    presetsCombo->addSeparator();

    auto* root = presetsCombo->getRootMenu();
    const juce::String currentInMenu = idx >= PresetHandler::factoryBase ? factoryMenuPath (current) : current;

    int j = 0;
    for (const auto& path : processor.factoryPresets)
    {
        if (path.containsChar ('/'))
        {
            root->setLookAndFeel (&blueLookAndFeel);
            add_groups_2_menu (PresetHandler::factoryBase + j, factoryMenuPath (path), root, currentInMenu, "/");
        }
        else if (path.isNotEmpty())
        {
            presetsCombo->addItem (path, PresetHandler::factoryBase + presetIdOffset + j);
        }
        ++j;
    }

    presetsCombo->addSeparator();

    int i = 0;
    for (const auto& name : userNames)
    {
        if (name.containsChar (':') || name.containsChar ('/'))
        {
            root->setLookAndFeel (&blueLookAndFeel);
            add_groups_2_menu (i, name, root, currentInMenu, name.containsChar (':') ? ":" : "/");
        }
        else if (name.isNotEmpty())
        {
            presetsCombo->addItem (name, i + presetIdOffset);
        }
        ++i;
    }

    if (idx >= 0)
    {
        if (modified != 0)
            if (auto* item = findItem (*root, idx + presetIdOffset))
                item->text = lastNameComponent (processor.getUserPresetName (idx, false, false)) + " *";

        presetsCombo->setSelectedId (idx + presetIdOffset, juce::dontSendNotification);
    }

    madeByLabel->setText (processor.presetMadeBy.isNotEmpty() ? "made by: " + processor.presetMadeBy
                                                              : juce::String(),
                          juce::dontSendNotification);
}

void ControlPanel::add_groups_2_menu (int id, juce::String path, juce::PopupMenu* menu, juce::String current,
                                      juce::String separator)
{
    const auto group = path.upToFirstOccurrenceOf (separator, false, false);
    const auto rest = path.fromFirstOccurrenceOf (separator, false, false);
    const auto currentGroup = current.upToFirstOccurrenceOf (separator, false, false);
    auto currentRest = current.fromFirstOccurrenceOf (separator, false, false);

    const bool currentIsHere = currentGroup == group && currentRest.isNotEmpty();
    if (! currentIsHere)
        currentRest = {};

    const auto fill = [&] (juce::PopupMenu& groupMenu)
    {
        if (rest.containsChar (separator[0]))
            add_groups_2_menu (id, rest, &groupMenu, currentRest, separator);
        else
            groupMenu.addItem (id + presetIdOffset, rest, true, false);
    };

    if (auto* existing = findGroup (*menu, group))
    {
        fill (*existing->subMenu);
        return;
    }

    juce::PopupMenu groupMenu;
    groupMenu.setLookAndFeel (&blueLookAndFeel);
    fill (groupMenu);
    menu->addSubMenu (group, groupMenu, true, nullptr, currentIsHere);
}

juce::String ControlPanel::presetItemText (int id) const
{
    if (auto* item = findItem (*presetsCombo->getRootMenu(), id))
        return item->text;
    return {};
}

void ControlPanel::handlePresetMenu (int id)
{
    switch (id)
    {
        case addPresetId:      openSaveDialog(); return;
        case saveAsDefaultId:  saveAsDefault(); return;
        case resetToDefaultId: resetToDefault(); return;
        case removePresetId:   removeCurrentPreset(); return;
        case savePresetId:
            if (processor.currentPresetName.isNotEmpty())
            {
                if (! processor.writeUserPreset (processor.currentPresetName, nullptr, nullptr))
                    showFailure (TRANS ("The preset could not be saved."));
                updateUserPresets();
            }
            return;
        default:
            loadPresetItem (id);
            return;
    }
}

void ControlPanel::openSaveDialog()
{
    const int idx = processor.currentPresetIndex;
    if (idx >= 0)
        savePresetPanel->nameEditor->setText (presetItemText (idx + presetIdOffset) + "+", true);

    savePresetPanel->iCloudLabel->setText (processor.mIs_iCloudEnabled != 0 ? "iCloud enabled" : "iCloud disabled",
                                           juce::dontSendNotification);
    savePresetPanel->showMessage ({});
    savePresetPanel->setVisible (true);
    // The secondary panels lie above the dialog in the stacking order; it must not open under them.
    savePresetPanel->toFront (false);
}

void ControlPanel::saveAsDefault()
{
    // The default file names no current preset; the name comes back if the file cannot be written.
    const auto previousName = processor.currentPresetName;
    processor.currentPresetName = {};

    if (processor.writeDefaultPreset())
    {
        processor.currentPresetIndex = -1;
        processor.publishCurrentProgram();
    }
    else
    {
        processor.currentPresetName = previousName;
        showFailure (TRANS ("The default preset could not be saved in") + "\n"
                     + processor.getPresetDir (0).getFullPathName());
    }

    updateUserPresets();
}

void ControlPanel::resetToDefault()
{
    for (const auto& [index, def] : sParameterDefs)
        processor.setParameterValue (index, def.defaultValue, 1);

    processor.currentPresetIndex = -1;
    processor.presetComment = {};
    processor.presetMadeBy = {};
    processor.loadDefault();
    processor.calc_harmonics();
    processor.publishCurrentProgram();
    updateUserPresets();
}

void ControlPanel::removeCurrentPreset()
{
    const int idx = processor.currentPresetIndex;
    if (idx < 0)
        return;

    const auto name = processor.getUserPresetName (idx, false, false);
    if (name.isNotEmpty() && processor.removeUserPreset (name))
    {
        processor.currentPresetIndex = -1;
        processor.currentPresetName = {};
        processor.presetModified = 0;
        processor.publishCurrentProgram();
    }
    else
    {
        showFailure (TRANS ("The preset could not be removed:") + " " + name);
    }

    updateUserPresets();
}

void ControlPanel::loadPresetItem (int id)
{
    // The menu may be older than the lists (a folder change in between): an id without a preset only rebuilds.
    const auto name = id >= presetIdOffset ? processor.getUserPresetName (id - presetIdOffset, false, false)
                                           : juce::String();
    if (name.isEmpty() || processor.loadUserPreset (name, 0) != 0)
        updateUserPresets();
}

void ControlPanel::savePresetResult (TextEditPanel* dialog, int result, const juce::String& name,
                                     juce::String author, juce::String comment)
{
    if (result == 1)
    {
        if (! PresetHandler::isValidUserPresetName (name))
        {
            dialog->showMessage (refusalReason (name));
            return;
        }

        if (! processor.writeUserPreset (name, &author, &comment))
        {
            dialog->showMessage (TRANS ("The preset could not be saved in") + " "
                                 + processor.getPresetDir (0).getFullPathName());
            updateUserPresets();
            return;
        }
    }

    updateUserPresets();
    dialog->showMessage ({});
    dialog->setVisible (false);
}

void ControlPanel::showFailure (const juce::String& message)
{
    if (reportFailure != nullptr)
    {
        reportFailure (message);
        return;
    }

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Sorrelin")
                                      .withMessage (message)
                                      .withButton (TRANS ("OK"))
                                      .withAssociatedComponent (this),
                                  nullptr);
}
