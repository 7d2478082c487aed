/*
 * Builds the main control panel: most children come from the small factory helpers below, each
 * added visible and registered with the panel as its listener, and then get their defaults, LED
 * colours and tube lists. The advanced and weights panels are added hidden, on top of the other
 * children. Layout is proportional: resized places each child from a table of fractions of the
 * panel's size, then rescales the look-and-feel fonts and the registered label fonts by one common
 * scale. The constructor ends by computing the harmonics, pulling every value from the processor
 * and starting a 20 ms timer; the destructor stops that timer and detaches the look-and-feel
 * before it releases the children one by one.
 */
#include "gui/panels/ControlPanel.h"
#include "gui/look/Artwork.h"
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/LabelFonts.h"
#include "gui/panels/TextEditPanel.h"
#include "gui/panels/WeightPanel.h"
#include "plugin/PluginProcessor.h"

// Construction, destruction, painting and layout. The controls' bindings, the display timer and the preset menu
// live in ControlPanelControls.cpp, ControlPanelMeters.cpp and ControlPanelPresets.cpp.

namespace
{
    // Adds a plain, read-only label to `parent` at the given font height. The editor colours only
    // matter for a label's inline editor, and this label can never open one, because all three
    // edit flags are false.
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

    // Same as above under the default component name "new label", which most labels here use.
    std::unique_ptr<juce::Label> makeLabel (juce::Component& parent, const juce::String& text, float height,
                                            juce::Justification just)
    {
        return makeLabel (parent, "new label", text, height, just);
    }

    // The range, step and skew of one rotary slider. A skew below 1 gives the low end of the range
    // more of the knob's travel.
    struct SliderSetup { const char* name; double min, max, step, skew; };

    // Rotary slider with an editable 50 x 16 text box below it, listened to by the panel. Example
    // with skew 0.2 on 100 to 20000: the knob's midpoint maps to 100 + 19900 * 0.5^(1/0.2) = 100 +
    // 19900 * 0.03125, about 722.
    std::unique_ptr<juce::Slider> makeSlider (ControlPanel& panel, const SliderSetup& setup)
    {
        auto slider = std::make_unique<juce::Slider> (setup.name);
        panel.addAndMakeVisible (*slider);
        slider->setRange (setup.min, setup.max, setup.step);
        slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 16);
        slider->addListener (&panel);
        slider->setSkewFactor (setup.skew);
        return slider;
    }

    // The toggle's own text is cleared because each switch gets its caption from a separate label
    // that resized places beside it.
    std::unique_ptr<juce::ToggleButton> makeToggle (ControlPanel& panel, const juce::String& name)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (name);
        panel.addAndMakeVisible (*toggle);
        toggle->setButtonText ({});
        toggle->addListener (&panel);
        return toggle;
    }

    // Text button with a transparent body when off and a faint translucent black when on, so the
    // painted background shows through it.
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

    // Image button with no images yet (they are set later, as for the logo). The images rescale
    // with the button, and `keepProportions` decides whether they keep their aspect ratio when
    // they do.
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

    // Non-editable combo, left-justified, listened to by the panel; `nothingSelected` is the text
    // it shows until an item is chosen.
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

    // For display widgets built with their default constructor; they get a generic name and no
    // listener.
    template <typename Widget>
    std::unique_ptr<Widget> makeWidget (juce::Component& parent)
    {
        auto widget = std::make_unique<Widget>();
        parent.addAndMakeVisible (*widget);
        widget->setName ("new component");
        return widget;
    }

    // Creates the LEDs in the order the slots are listed, so the list sets their creation and
    // stacking order, not their meter index.
    void makeLeds (juce::Component& parent, std::initializer_list<std::unique_ptr<BlinkingLed>*> slots)
    {
        for (auto* slot : slots)
            *slot = makeWidget<BlinkingLed> (parent);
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

    // The logo keeps its proportions; clipResetButton further down is the only image button that
    // stretches.
    logoButton = makeImageButton (*this, "SorrelinBtn", true);
    // Band frequencies run from 100 Hz to 20 kHz; the 0.2 skew keeps the low frequencies usable on
    // the knob.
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
    // The first ten input meter LEDs, made in a shuffled order that the destructor repeats.
    makeLeds (*this, { &inLed13, &inLed14, &inLed15, &inLed16, &inLed17, &inLed18, &inLed12, &inLed19, &inLed11,
                       &inLed10 });
    drive2Label = makeLabel (*this, TRANS ("DRIVE 2 (A)"), 17.0f, J::centred);
    drive3Label = makeLabel (*this, TRANS ("DRIVE 3 (AB)"), 17.0f, J::centred);
    makeLeds (*this, { &inLed9, &inLed8, &inLed7, &inLed6, &inLed5 });
    // Symmetric gain ranges (-30 to +30) centre the knob at 0, which is also their double-click
    // value below.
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
    // The user-preset state is captured when the list opens and paired with the chosen id when a
    // choice is made. The stored choice therefore describes the menu as it was when the user
    // opened it, even if menuUserPreset changes while the list is open.
    presetsCombo->onListOpening = [this] { listUserPreset = menuUserPreset; };
    presetsCombo->onListChoice = [this] (int id) { listChoice = PresetMenuChoice { id, listUserPreset }; };
    brickLimitToggle = makeToggle (*this, "autogain button");
    brickLimitLabel = makeLabel (*this, TRANS ("BRICK LIMIT"), 12.0f, J::centred);
    limiterLed = makeWidget<BlinkingLed> (*this);
    clipLed = makeWidget<BlinkingLed> (*this);

    // Built by hand rather than with makeLabel, because this readout also gets a faint outline
    // that the helper does not set.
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
    // One SignalLed per slot of harmonicLeds, each followed below by its numeric caption.
    for (auto& led : harmonicLeds)
        led = makeWidget<SignalLed> (*this);
    // Captions begin at 2, so harmonicLabels[0] reads "2" and each next one is one higher.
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

    // Every bound slider except drive1 gets focus order 1, which leaves drive1 outside that
    // explicit order.
    for (const auto& binding : sliderBindings())
        if (binding.slider != drive1Slider.get())
            binding.slider->setExplicitFocusOrder (1);

    // Set on the panel, so every child without its own look-and-feel draws with it.
    setLookAndFeel (&blueLookAndFeel);

    // These two buttons latch on each click rather than acting as momentary buttons.
    weightsButton->setClickingTogglesState (true);
    advancedButton->setClickingTogglesState (true);

    // With setDoubleClickReturnValue, a double-click, or a single click with the alt key held,
    // resets the slider to the value given here.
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

    // Added with addChildComponent rather than addAndMakeVisible, so it stays hidden until shown.
    // It is laid out at (45, 120) with five pixels added to its own height, which gives the same
    // 385 height that resized uses.
    advancedPanel = std::make_unique<AdvancedPanel1> (processor);
    addChildComponent (*advancedPanel);
    advancedPanel->setBounds (45, 120, advancedPanel->getWidth(), advancedPanel->getHeight() + 5);

    // Hidden like the advanced panel, placed at (35, 100) with five pixels added to its own
    // height; resized later gives it 720 x 405 design units.
    weightPanel = std::make_unique<WeightPanel> (processor);
    addChildComponent (*weightPanel);
    weightPanel->setBounds (35, 100, weightPanel->getWidth(), weightPanel->getHeight() + 5);

    // Only the normal image is given; it rescales with the button and keeps its proportions.
    logoButton->setImages (false, true, true,
                           artwork::get ("logo_png"), 1.0f,
                           {}, {}, 1.0f, {}, {}, 1.0f, {});

    // Drawn in paint only while the image is valid; otherwise paint shows the flat fill alone.
    backgroundImage = artwork::get ("background_png");

    // The save dialog starts hidden, and its result is routed to savePresetResult with the name,
    // author and comment entered.
    savePresetPanel->setVisible (false);
    savePresetPanel->resultCallback = [this] (TextEditPanel* dialog, int result, juce::String name,
                                              juce::String author, juce::String comment)
    {
        savePresetResult (dialog, result, name, author, comment);
    };
    // The default name is set with notification, so the editor's listeners see it like typed text.
    savePresetPanel->nameEditor->setText ("my best preset ever", true);

    // Every child already exists here, so the resized call this triggers can lay out all of them.
    setSize (designWidth, designHeight);

    // Runs after setSize and after every label exists, so the heights recorded here are the
    // design-size font heights that resized later scales.
    LabelFonts::registerHeights (*this, labelFontHeights);

    // The top LED of each meter, index 19, is red and indices 16 to 18 are amber. The rest keep
    // the LED's default colour.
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
        // Cleared without notification so the panel's combo listener is not called while the lists
        // are rebuilt. Example of the id rule: ECC82 has id 1 for model 0, and Kinmarrow has id 6
        // for model 5.
        combo->clear (juce::dontSendNotification);
        combo->addItem ("ECC82", 1);
        combo->addItem ("12AX7", 2);
        combo->addItem ("EL34", 3);
        combo->addItem ("Kinmarrow", 6);
        combo->addItem ("12AX7 (AB)", 7);
    }
    // The third stage lists its models in its own order. Its 12AX7 uses id 7, the id that stages 1
    // and 2 give to "12AX7 (AB)".
    tube3Combo->clear (juce::dontSendNotification);
    tube3Combo->addItem ("EL34", 8);
    tube3Combo->addItem ("Kinmarrow", 6);
    tube3Combo->addItem ("ECC82", 1);
    tube3Combo->addItem ("12AX7", 7);

    // The harmonics lamps and tube lights show what the settings do, even before any host has prepared the
    // processor (the Standalone without an audio device, a host that opens the editor first).
    processor.calc_harmonics();
    // Fills the controls from the processor before the first timer tick, so the first paint
    // already shows stored values.
    update_UI();
    // A 20 ms period gives 50 timer callbacks a second.
    startTimer (20);
}

ControlPanel::~ControlPanel()
{
    // Stopped first so that no timer callback can touch a child while the children are being
    // released.
    stopTimer();
    // Detached before the blueLookAndFeel member is destroyed, so no component is left pointing at
    // a deleted look-and-feel.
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
    // advancedPanel and weightPanel are not reset here; as members they are destroyed after this
    // body ends.
    savePresetPanel = nullptr;
    interModSlider = nullptr;
}

//==============================================================================
void ControlPanel::paint (juce::Graphics& g)
{
    // The flat fill shows wherever the background image does not cover, including the case where
    // the image failed to load.
    g.fillAll (juce::Colour (0xff1c1c30));

    // Horizontal and vertical scale of the current size against the design size; the two can
    // differ when the panel is stretched.
    const float sx = (float) getWidth() / (float) designWidth;
    const float sy = (float) getHeight() / (float) designHeight;

    // The whole image is stretched onto the scaled design area, which is the panel's own size up
    // to rounding.
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, 0, 0, (int) (sx * designWidth), (int) (sy * designHeight), 0, 0,
                     backgroundImage.getWidth(), backgroundImage.getHeight());

    // The header band is 80 design pixels high; at a vertical scale of 1.5 it covers 120 pixels.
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
    // x, y, w and h are fractions of the panel's width and height. proportionOfWidth and
    // proportionOfHeight round them to pixels; at a width of 1000, x = 0.0223 places a child at
    // 22.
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

    // Null entries are skipped, so a child that has already been released leaves its row unused.
    for (const auto& row : rows)
        if (row.child != nullptr)
            row.child->setBounds (proportionOfWidth (row.x), proportionOfHeight (row.y),
                                  proportionOfWidth (row.w), proportionOfHeight (row.h));

    // One scale for all fonts, from the current and design sizes. Below 1 half a point is added;
    // for example, at 0.8 the main font becomes 17 * 0.8 + 0.5 = 14.1 and the slider text 14 * 0.8
    // + 0.5 = 11.7.
    const float scale = LabelFonts::scaleFor (getWidth(), getHeight(), (float) designWidth, (float) designHeight);
    const float extra = scale < 1.0f ? 0.5f : 0.0f;
    blueLookAndFeel.mainFont.setHeight (17.0f * scale + extra);
    blueLookAndFeel.sliderTextFont.setHeight (14.0f * scale + extra);

    // Every descendant rebuilds its text parts (slider boxes among them) from the rescaled fonts.
    setLookAndFeel (nullptr);
    setLookAndFeel (&blueLookAndFeel);

    // The label fonts recorded at construction are rescaled by the same scale as the look-and-feel
    // fonts.
    LabelFonts::apply (*this, labelFontHeights, scale);

    // The advanced panel is placed from design coordinates (45, 120, 700 x 385) scaled per axis,
    // and each value is truncated by the int cast. At a scale of 1.5 on both axes this gives (67,
    // 180, 1050, 577).
    if (advancedPanel != nullptr)
    {
        const float sx = (float) getWidth() / (float) designWidth;
        const float sy = (float) getHeight() / (float) designHeight;
        advancedPanel->setBounds ((int) (45.0f * sx), (int) (120.0f * sy), (int) (700.0f * sx), (int) (385.0f * sy));
    }

    // The weights panel scales itself to whatever it is given, like the advanced panel.
    if (weightPanel != nullptr)
    {
        const float sx = (float) getWidth() / (float) designWidth;
        const float sy = (float) getHeight() / (float) designHeight;
        // At a scale of 1.5 on both axes the weights panel lands at (52, 150, 1080, 607), again
        // truncated per value.
        weightPanel->setBounds ((int) (35.0f * sx), (int) (100.0f * sy), (int) (720.0f * sx), (int) (405.0f * sy));
    }
}
