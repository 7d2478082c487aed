/*
 * Builds the advanced settings panel of knobs, lists, a toggle and buttons that read and write the
 * processor's parameters and a few of its MIDI fields. The constructor creates the children in a
 * fixed order, fills the lists, registers the label heights and calls update_UI to show the
 * processor's state. User edits reach the processor through the listener callbacks, with slider
 * drags bracketed by change gestures; update_UI and update_dependant_UI bring values back without
 * notifying. resized places every child by proportions of the 700 x 380 design and rescales the
 * text. The panel can be dragged within its parent and hidden into its owning ControlPanel.
 */
#include "gui/panels/AdvPanel1.h"
#include "gui/look/Artwork.h"
#include "gui/look/ForcePopupsInParentWindow.h"
#include "gui/panels/ControlPanel.h"
#include "gui/panels/LabelFonts.h"
#include "platform/UserDefaults.h"
#include "plugin/PluginProcessor.h"

namespace
{
    // The design size in pixels; the layout table, the divider lines and the label scale are all
    // relative to it.
    constexpr float designWidth = 700.0f;
    constexpr float designHeight = 380.0f;

    // Integer readings of a parameter value; the refresh uses one or the other per control.
    int nearest (float v) noexcept { return (int) (v + 0.5f); }
    // Truncates toward zero, so 2.6 reads as 2 here but as 3 through nearest.
    int integerPart (float v) noexcept { return (int) v; }

    // One list entry: the text is passed through TRANS, and the id is what getSelectedId returns
    // later. The ids are never 0, which ComboBox keeps for "nothing selected".
    struct ComboItem
    {
        const char* text;
        int id;
    };

    // Items are added in the given order; the ids need not be consecutive, as the oversampling
    // list's 2, 3, 5, 9 show.
    void addItems (juce::ComboBox& combo, std::initializer_list<ComboItem> items)
    {
        for (const auto& item : items)
            combo.addItem (TRANS (item.text), item.id);
    }

    void configureLabel (juce::Label& label, float height, juce::Justification justification)
    {
        // The height given here is the label's size at the design scale; the labels are neither
        // editable nor opened by a double-click.
        label.setFont (juce::Font (height, juce::Font::plain).withTypefaceStyle ("Regular"));
        label.setJustificationType (justification);
        label.setEditable (false, false, false);
        label.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
        label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    }

    void setPictures (juce::ImageButton& button, const juce::Image& normal)
    {
        // One picture serves every state with no tint, and it is rescaled to the button's size
        // with its proportions kept.
        const juce::Colour none (0x00000000);
        button.setImages (false, true, true, normal, 1.0f, none, juce::Image(), 1.0f, none, juce::Image(), 1.0f,
                          none, 0.0f);
    }

    // Proportions of the design size, four decimals each, in creation order of the children.
    struct Placement
    {
        float x, y, w, h;
    };
}

AdvancedPanel1::AdvancedPanel1 (SorrelinAudioProcessor& p) : processor (p)
{
    // Each helper adds its child as visible before configuring it, so creation order is also the
    // children's front-to-back order.
    auto makeLabel = [this] (std::unique_ptr<juce::Label>& member, const char* text, float height,
                             juce::Justification justification)
    {
        member.reset (new juce::Label ("new label", TRANS (text)));
        addAndMakeVisible (member.get());
        configureLabel (*member, height, justification);
    };

    // The panel listens to every slider. The skew is applied only when positive, so noSkew keeps a
    // linear mapping, and every slider shares focus order 1.
    auto makeSlider = [this] (std::unique_ptr<juce::Slider>& member, const char* name, double min, double max,
                              double interval, double skew, const char* tooltip = nullptr)
    {
        member.reset (new juce::Slider (name));
        addAndMakeVisible (member.get());
        if (tooltip != nullptr)
            member->setTooltip (TRANS (tooltip));
        member->setExplicitFocusOrder (1);
        member->setRange (min, max, interval);
        member->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        member->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 14);
        member->addListener (this);
        if (skew > 0.0)
            member->setSkewFactor (skew);
    };

    // The caller adds the items and the listener; the placeholder text shows while no id is
    // selected.
    auto makeCombo = [this] (std::unique_ptr<juce::ComboBox>& member)
    {
        member.reset (new juce::ComboBox ("new combo box"));
        addAndMakeVisible (member.get());
        member->setEditableText (false);
        member->setJustificationType (juce::Justification::centredLeft);
        member->setTextWhenNothingSelected (TRANS ("Type"));
        member->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    };

    auto makeImageButton = [this] (std::unique_ptr<juce::ImageButton>& member, const juce::String& name)
    {
        member.reset (new juce::ImageButton (name));
        addAndMakeVisible (member.get());
    };

    const auto left = juce::Justification::centredLeft;
    const auto right = juce::Justification::centredRight;
    const auto centre = juce::Justification::centred;
    const double noSkew = 0.0;

    // The destructor and the layout table in resized list the children in this same order.
    makeCombo (oversamplingCombo);
    oversamplingCombo->addListener (this);
    makeLabel (versionLabel, "", 11.0f, right);
    makeSlider (lfoFreqSlider, "lookahead slider", 0.01, 400.0, 0.01, 0.2);
    makeCombo (filterTypeCombo);
    filterTypeCombo->addListener (this);
    makeLabel (filterLabel, "FILTER", 16.0f, left);
    makeSlider (filterQSlider, "lookahead slider", 0.1, 10.0, 0.1, 0.4,
                "relative amount of  compression in quiet parts");
    makeLabel (filterQLabel, "Q", 14.0f, left);
    makeLabel (madeWithLabel, "made with Juce", 11.0f, right);

    makeCombo (midiProgChangeModeCombo);
    // The mode is the id less 1: Off 0, Index 1, Name 2.
    addItems (*midiProgChangeModeCombo, { { "Off", 1 }, { "Index", 2 }, { "Name", 3 } });
    midiProgChangeModeCombo->addListener (this);
    makeLabel (midiProgChangeModeLabel, "Midi Program Change Mode", 14.0f, left);
    makeLabel (midiChannelLabel, "Midi Channel", 14.0f, left);
    makeCombo (midiChannelCombo);
    // "All" is id 1 and channel n is id n + 1; comboBoxChanged stores id - 2, so All becomes -1
    // and channel 1 becomes 0.
    midiChannelCombo->addItem (TRANS ("All"), 1);
    for (int channel = 1; channel <= 16; ++channel)
        midiChannelCombo->addItem (juce::String (channel), channel + 1);
    midiChannelCombo->addListener (this);

    makeSlider (limiterReleaseSlider, "normal slider", 0.0, 200.0, 0.1, 0.35);
    makeLabel (limiterReleaseLabel, "LIMITER\nRELEASE", 13.0f, centre);

    midiFromDawToggle.reset (new juce::ToggleButton ("new toggle button"));
    addAndMakeVisible (midiFromDawToggle.get());
    // The toggle has no text of its own; the label created next carries its caption.
    midiFromDawToggle->setButtonText ({});
    midiFromDawToggle->addListener (this);
    makeLabel (midiFromDawLabel, "MIDI Receive  : DAW", 14.0f, left);

    makeLabel (lfoLabel, "LFO", 16.0f, centre);
    makeSlider (lfoDepthSlider, "lookahead slider", 0.0, 100.0, 0.1, noSkew);
    makeCombo (lfoDestinationCombo);
    lfoDestinationCombo->addListener (this);
    makeLabel (lfoDepthLabel, "DEPTH", 14.0f, centre);
    makeLabel (lfoFreqLabel, "FREQ", 14.0f, centre);
    makeLabel (lfoDestinationLabel, "DESTINATION", 14.0f, centre);

    makeImageButton (lfoWaveformButton, {});
    lfoWaveformButton->setButtonText (TRANS ("new button"));
    lfoWaveformButton->addListener (this);
    // The waveform button starts with an empty picture; update_dependant_UI gives it the current
    // waveform's picture.
    setPictures (*lfoWaveformButton, {});

    makeLabel (sideLabel, "SIDE", 16.0f, centre);
    makeLabel (sideDestinationLabel, "DESTINATION", 14.0f, centre);
    makeCombo (sideDestinationCombo);
    sideDestinationCombo->addListener (this);
    makeLabel (sideModeLabel, "MODE", 14.0f, centre);
    makeCombo (sideModeCombo);
    sideModeCombo->addListener (this);
    makeSlider (sideReleaseSlider, "normal slider", 0.0, 4000.0, 0.1, 0.35);
    makeLabel (sideReleaseLabel, "RELEASE", 14.0f, centre);
    makeSlider (sideDepthSlider, "normal slider", 0.0, 100.0, 0.1, 0.35);
    makeLabel (sideDepthLabel, "DEPTH", 14.0f, centre);
    makeSlider (autoGainTimeSlider, "normal slider", 1.0, 10000.0, 0.1, 0.35);
    makeLabel (autoGainTimeLabel, "RMS TIME", 14.0f, centre);
    makeLabel (autoGainLabel, "AUTO GAIN", 16.0f, centre);
    makeSlider (autoGainAmountSlider, "normal slider", 1.0, 100.0, 0.1, noSkew);
    makeLabel (autoGainAmountLabel, "AMOUNT", 14.0f, centre);

    makeLabel (closeCaptionLabel, "X\n", 12.0f, left);
    closeCaptionLabel->setBorderSize ({ 1, 0, 1, 0 }); // its box is barely wider than the X with the usual margins
    // The close button is created after the "X" caption it overlaps, so it lies above it and
    // receives the clicks.
    makeImageButton (closeButton, "new button");
    closeButton->addListener (this);
    setPictures (*closeButton, {});

    makeCombo (lfoSyncCombo);
    lfoSyncCombo->addListener (this);
    makeLabel (unitMsLabel1, "ms", 13.0f, left);
    makeLabel (unitHzLabel, "Hz", 13.0f, left);
    makeLabel (unitMsLabel2, "ms", 13.0f, left);
    makeLabel (unitMsLabel3, "ms", 13.0f, left);
    makeLabel (oversamplingLabel, "OVERSAMPLING :", 14.0f, centre);
    makeSlider (outOfBandGainSlider, "mid_is_zero_slider", -30.0, 30.0, 0.1, noSkew);
    makeLabel (outOfBandGainLabel, "OUT BAND\nGAIN\n", 13.0f, centre);
    makeCombo (filterSlopeCombo);
    filterSlopeCombo->addListener (this);
    makeLabel (filterSlopeLabel, "dB / OCT", 13.0f, centre);
    makeSlider (stereoSpreadSlider, "slider", 0.0, 100.0, 0.1, noSkew);
    makeLabel (stereoSpreadLabel, "STEREO", 13.0f, centre);

    // The filter-type list gets a look of its own so its pop-up opens inside the plug-in window.
    // The panel owns that look, and the destructor frees it last.
    filterComboLookAndFeel = std::make_unique<ForcePopupsInParentWindow>();
    filterTypeCombo->setLookAndFeel (filterComboLookAndFeel.get());

    // The id less 1 is written as the parameter, so the oversampling parameter holds the factor
    // itself: choosing "4" (id 5) writes 4.
    addItems (*oversamplingCombo, { { "1 (Off)", 2 }, { "2", 3 }, { "4", 5 }, { "8", 9 } });
    // Less 1, these ids are bit flags: Drive 1, 2 and 3 are 1, 2 and 4, "Drive 1,2,3" is 7 (their
    // sum), then 8, 16 and 32. The side destination list uses the same values.
    addItems (*lfoDestinationCombo, { { "Off", 1 }, { "Drive 1", 2 }, { "Drive 2", 3 }, { "Drive 3", 5 },
                                      { "Drive 1,2,3", 8 }, { "Band Freq", 9 }, { "Tubes LP Freq", 17 },
                                      { "InterMod", 33 } });
    addItems (*sideDestinationCombo, { { "Off", 1 }, { "Drive 1", 2 }, { "Drive 2", 3 }, { "Drive 3", 5 },
                                       { "Drive 1,2,3", 8 } });
    addItems (*sideModeCombo, { { "Increase", 2 }, { "Duck", 3 } });
    // Written as id - 1: Bandpass 1, Notch 4, Lowpass 5, Highpass 6. update_dependant_UI enables Q
    // only for 1 and 4.
    addItems (*filterTypeCombo, { { "Bandpass", 2 }, { "Lowpass", 6 }, { "Highpass", 7 }, { "Notch", 5 } });
    // id - 1 goes to setLFOBeatFracNr, so Free is fraction 0; update_UI reselects nearest(lfoFrac)
    // + 1.
    addItems (*lfoSyncCombo, { { "Free", 1 }, { "4 bars", 2 }, { "3 bars", 3 }, { "2 bars", 4 }, { "1 bar", 5 },
                               { "1/2 d", 6 }, { "1/2", 7 }, { "1/4 d", 8 }, { "1/4", 9 }, { "1/4 tr", 10 },
                               { "1/8 d", 11 }, { "1/8", 12 }, { "1/8 tr", 13 }, { "1/16 d", 14 },
                               { "1/16", 15 }, { "1/16 tr", 16 }, { "1/32 d", 17 }, { "1/32", 18 } });
    // The third step is two second-order sections and a first-order one: 30 dB per octave, not 36.
    addItems (*filterSlopeCombo, { { "12", 2 }, { "24", 3 }, { "30", 4 }, { "48", 5 } });

    // The pictures must be loaded before update_dependant_UI can show one on the waveform button.
    loadWaveformImages();

    // Double-click returns each knob to a value inside its range.
    sideDepthSlider->setDoubleClickReturnValue (true, 0.0);
    lfoDepthSlider->setDoubleClickReturnValue (true, 0.0);
    sideReleaseSlider->setDoubleClickReturnValue (true, 1000.0);
    autoGainTimeSlider->setDoubleClickReturnValue (true, 1000.0);
    filterQSlider->setDoubleClickReturnValue (true, 2.0);
    lfoFreqSlider->setDoubleClickReturnValue (true, 0.5);
    outOfBandGainSlider->setDoubleClickReturnValue (true, 0.0);
    stereoSpreadSlider->setDoubleClickReturnValue (true, 0.0);

    // Changing the size runs resized once here, before the label heights are registered below.
    setSize ((int) designWidth, (int) designHeight);

    // Fills labelFontHeights, which resized later hands to LabelFonts::apply with the current
    // scale.
    LabelFonts::registerHeights (*this, labelFontHeights);

    versionLabel->setText (versionText(), juce::dontSendNotification);

    // The controls are filled from the processor without notification, so nothing is written back
    // during construction.
    update_UI();
}

AdvancedPanel1::~AdvancedPanel1()
{
    // The children go in creation order, and before the look that the filter-type combo borrows.
    oversamplingCombo = nullptr;
    versionLabel = nullptr;
    lfoFreqSlider = nullptr;
    filterTypeCombo = nullptr;
    filterLabel = nullptr;
    filterQSlider = nullptr;
    filterQLabel = nullptr;
    madeWithLabel = nullptr;
    midiProgChangeModeCombo = nullptr;
    midiProgChangeModeLabel = nullptr;
    midiChannelLabel = nullptr;
    midiChannelCombo = nullptr;
    limiterReleaseSlider = nullptr;
    limiterReleaseLabel = nullptr;
    midiFromDawToggle = nullptr;
    midiFromDawLabel = nullptr;
    lfoLabel = nullptr;
    lfoDepthSlider = nullptr;
    lfoDestinationCombo = nullptr;
    lfoDepthLabel = nullptr;
    lfoFreqLabel = nullptr;
    lfoDestinationLabel = nullptr;
    lfoWaveformButton = nullptr;
    sideLabel = nullptr;
    sideDestinationLabel = nullptr;
    sideDestinationCombo = nullptr;
    sideModeLabel = nullptr;
    sideModeCombo = nullptr;
    sideReleaseSlider = nullptr;
    sideReleaseLabel = nullptr;
    sideDepthSlider = nullptr;
    sideDepthLabel = nullptr;
    autoGainTimeSlider = nullptr;
    autoGainTimeLabel = nullptr;
    autoGainLabel = nullptr;
    autoGainAmountSlider = nullptr;
    autoGainAmountLabel = nullptr;
    closeCaptionLabel = nullptr;
    closeButton = nullptr;
    lfoSyncCombo = nullptr;
    unitMsLabel1 = nullptr;
    unitHzLabel = nullptr;
    unitMsLabel2 = nullptr;
    unitMsLabel3 = nullptr;
    oversamplingLabel = nullptr;
    outOfBandGainSlider = nullptr;
    outOfBandGainLabel = nullptr;
    filterSlopeCombo = nullptr;
    filterSlopeLabel = nullptr;
    stereoSpreadSlider = nullptr;
    stereoSpreadLabel = nullptr;

    filterComboLookAndFeel = nullptr;
}

//==============================================================================
juce::String AdvancedPanel1::versionText()
{
    // The version code packs major, minor and patch into bytes 2, 1 and 0: 0x010203 gives "version
    // 1.2.3", followed by the date and time this file was compiled.
    const int version = JucePlugin_VersionCode;
    return "version " + juce::String ((version >> 16) & 0xff) + "." + juce::String ((version >> 8) & 0xff) + "."
           + juce::String (version & 0xff) + " - " + __DATE__ + " - " + __TIME__;
}

void AdvancedPanel1::loadWaveformImages()
{
    // Seven pictures; waveformImage maps waveform numbers onto them.
    lfoSineImage = artwork::get ("lfo_sine_png");
    lfoSquareImage = artwork::get ("lfo_square_png");
    lfoSawDownImage = artwork::get ("lfo_saw_down_png");
    lfoSawUpImage = artwork::get ("lfo_saw_up_png");
    lfoTriangleImage = artwork::get ("lfo_triangle_png");
    lfoNoiseImage = artwork::get ("lfo_noise_png");
    lfoPulseImage = artwork::get ("lfo_pulse_png");
}

//==============================================================================
void AdvancedPanel1::resized()
{
    // Each entry gives proportions of the current size; at 700 x 380 the oversampling combo lands
    // at 378, 232 and measures 82 x 21, since proportionOfWidth and proportionOfHeight round.
    const std::pair<juce::Component*, Placement> placements[] = {
        { oversamplingCombo.get(), { 0.5400f, 0.6105f, 0.1171f, 0.0553f } },
        { versionLabel.get(), { 0.6971f, 0.9447f, 0.2743f, 0.0447f } },
        { lfoFreqSlider.get(), { 0.2229f, 0.3000f, 0.1143f, 0.2342f } },
        { filterTypeCombo.get(), { 0.0200f, 0.7158f, 0.1829f, 0.0553f } },
        { filterLabel.get(), { 0.0229f, 0.6105f, 0.0914f, 0.0658f } },
        { filterQSlider.get(), { 0.2286f, 0.6895f, 0.1143f, 0.2316f } },
        { filterQLabel.get(), { 0.2743f, 0.6211f, 0.0343f, 0.0447f } },
        { madeWithLabel.get(), { 0.0114f, 0.9447f, 0.1143f, 0.0447f } },
        { midiProgChangeModeCombo.get(), { 0.7829f, 0.6737f, 0.1829f, 0.0553f } },
        { midiProgChangeModeLabel.get(), { 0.7714f, 0.6158f, 0.2057f, 0.0447f } },
        { midiChannelLabel.get(), { 0.7729f, 0.7474f, 0.1029f, 0.0447f } },
        { midiChannelCombo.get(), { 0.8857f, 0.7447f, 0.0800f, 0.0553f } },
        { limiterReleaseSlider.get(), { 0.6229f, 0.7895f, 0.0771f, 0.1605f } },
        { limiterReleaseLabel.get(), { 0.6000f, 0.7263f, 0.1229f, 0.0579f } },
        { midiFromDawToggle.get(), { 0.9286f, 0.8421f, 0.0457f, 0.0658f } },
        { midiFromDawLabel.get(), { 0.7743f, 0.8526f, 0.1457f, 0.0447f } },
        { lfoLabel.get(), { 0.0829f, 0.0316f, 0.0914f, 0.0658f } },
        { lfoDepthSlider.get(), { 0.0514f, 0.3000f, 0.1143f, 0.2342f } },
        { lfoDestinationCombo.get(), { 0.0257f, 0.1632f, 0.1800f, 0.0553f } },
        { lfoDepthLabel.get(), { 0.0543f, 0.2421f, 0.1086f, 0.0447f } },
        { lfoFreqLabel.get(), { 0.2229f, 0.2421f, 0.1086f, 0.0447f } },
        { lfoDestinationLabel.get(), { 0.0457f, 0.1158f, 0.1400f, 0.0447f } },
        { lfoWaveformButton.get(), { 0.2286f, 0.0211f, 0.0857f, 0.0947f } },
        { sideLabel.get(), { 0.7771f, 0.0316f, 0.0914f, 0.0658f } },
        { sideDestinationLabel.get(), { 0.6800f, 0.1158f, 0.1400f, 0.0342f } },
        { sideDestinationCombo.get(), { 0.6657f, 0.1632f, 0.1686f, 0.0553f } },
        { sideModeLabel.get(), { 0.8486f, 0.1158f, 0.1171f, 0.0342f } },
        { sideModeCombo.get(), { 0.8371f, 0.1632f, 0.1543f, 0.0553f } },
        { sideReleaseSlider.get(), { 0.8571f, 0.3000f, 0.1143f, 0.2342f } },
        { sideReleaseLabel.get(), { 0.8543f, 0.2474f, 0.1171f, 0.0342f } },
        { sideDepthSlider.get(), { 0.6886f, 0.3000f, 0.1143f, 0.2342f } },
        { sideDepthLabel.get(), { 0.6886f, 0.2474f, 0.1171f, 0.0342f } },
        { autoGainTimeSlider.get(), { 0.3686f, 0.3000f, 0.1143f, 0.2342f } },
        { autoGainTimeLabel.get(), { 0.3657f, 0.2421f, 0.1186f, 0.0447f } },
        { autoGainLabel.get(), { 0.4200f, 0.0316f, 0.1343f, 0.0658f } },
        { autoGainAmountSlider.get(), { 0.4986f, 0.3000f, 0.1143f, 0.2342f } },
        { autoGainAmountLabel.get(), { 0.4971f, 0.2395f, 0.1186f, 0.0447f } },
        { closeCaptionLabel.get(), { 0.9714f, 0.0105f, 0.0229f, 0.0368f } },
        { closeButton.get(), { 0.9657f, 0.0105f, 0.0300f, 0.0526f } },
        { lfoSyncCombo.get(), { 0.2171f, 0.1632f, 0.1229f, 0.0553f } },
        { unitMsLabel1.get(), { 0.9371f, 0.4947f, 0.0429f, 0.0474f } },
        { unitHzLabel.get(), { 0.3057f, 0.4947f, 0.0371f, 0.0447f } },
        { unitMsLabel2.get(), { 0.4486f, 0.4947f, 0.0429f, 0.0447f } },
        { unitMsLabel3.get(), { 0.6800f, 0.9105f, 0.0429f, 0.0447f } },
        { oversamplingLabel.get(), { 0.3743f, 0.6158f, 0.1600f, 0.0447f } },
        { outOfBandGainSlider.get(), { 0.3971f, 0.7895f, 0.0771f, 0.1632f } },
        { outOfBandGainLabel.get(), { 0.3743f, 0.7263f, 0.1314f, 0.0579f } },
        { filterSlopeCombo.get(), { 0.0200f, 0.8368f, 0.1000f, 0.0553f } },
        { filterSlopeLabel.get(), { 0.1257f, 0.8421f, 0.0829f, 0.0447f } },
        { stereoSpreadSlider.get(), { 0.5100f, 0.7895f, 0.0771f, 0.1632f } },
        { stereoSpreadLabel.get(), { 0.5086f, 0.7105f, 0.0857f, 0.0579f } },
    };

    // Every pointer in the table is set by the constructor, so each child is placed.
    for (const auto& [child, at] : placements)
        child->setBounds (proportionOfWidth (at.x), proportionOfHeight (at.y), proportionOfWidth (at.w),
                          proportionOfHeight (at.h));

    // The filter-type list has a look of its own for its pop-up; its text follows the editor's scale like the
    // text of every other list.
    if (auto* shared = dynamic_cast<FerroLNF*> (&getLookAndFeel()); shared != nullptr && filterComboLookAndFeel != nullptr)
    {
        auto& own = *filterComboLookAndFeel;
        // The shared look's heights are copied only when they differ; the combo is then told its
        // look changed, so it fetches the font again and lays out its text. A shared look that is
        // not a FerroLNF leaves the own look unchanged.
        if (own.mainFont.getHeight() != shared->mainFont.getHeight()
            || own.sliderTextFont.getHeight() != shared->sliderTextFont.getHeight())
        {
            own.mainFont.setHeight (shared->mainFont.getHeight());
            own.sliderTextFont.setHeight (shared->sliderTextFont.getHeight());
            filterTypeCombo->sendLookAndFeelChange();
        }
    }

    // The label scale comes from the current size against the 700 x 380 design.
    LabelFonts::apply (*this, labelFontHeights, LabelFonts::scaleFor (getWidth(), getHeight(), designWidth, designHeight));
}

void AdvancedPanel1::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.fillAll (juce::Colour (0xff1c1c20));
    g.setColour (juce::Colour (0xff4b4b4b));
    // A 2 px border on the panel's edge over the flat background.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 2.0f);

    const float sx = w / designWidth;
    const float sy = h / designHeight;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

    // The dividers are in design pixels, and each end is scaled by sx and sy separately: at 1400 x
    // 760 the horizontal line runs from x 40 to 1360 at y 440.
    const juce::Line<float> dividers[] = {
        { 20.0f, 220.0f, 680.0f, 220.0f }, { 445.0f, 10.0f, 445.0f, 200.0f }, { 245.0f, 10.0f, 245.0f, 200.0f },
        { 250.0f, 240.0f, 250.0f, 330.0f }, { 525.0f, 240.0f, 525.0f, 330.0f },
    };

    for (const auto& d : dividers)
        g.drawLine (d.getStartX() * sx, d.getStartY() * sy, d.getEndX() * sx, d.getEndY() * sy, 2.0f);
}

void AdvancedPanel1::mouseDrag (const juce::MouseEvent& e)
{
    // A negative coordinate means no drag has happened yet, so the first drag starts from the
    // panel's current position.
    if (dragOrigin.x < 0.0f)
        dragOrigin.x = (float) getX();
    if (dragOrigin.y < 0.0f)
        dragOrigin.y = (float) getY();

    const auto offset = e.getOffsetFromDragStart().toFloat();
    juce::Point<float> position (dragOrigin.x + offset.x, dragOrigin.y + offset.y);

    // However far it is dragged, the title row stays inside the parent, with the LFO block's corner of it,
    // so the panel can always be grabbed again.
    if (auto* parent = getParentComponent())
    {
        // The right and bottom limits are applied first and the zero limits last, so in a parent
        // smaller than the grab area the panel sits at 0.
        position.x = juce::jmin (position.x, (float) (parent->getWidth() - proportionOfWidth (grabWidth)));
        position.y = juce::jmin (position.y, (float) (parent->getHeight() - proportionOfHeight (titleRowHeight)));
    }
    position = { juce::jmax (0.0f, position.x), juce::jmax (0.0f, position.y) };
    // Kept so that mouseUp can make it the origin of the next drag.
    lastDragPosition = position;
    setBounds ((int) position.x, (int) position.y, getWidth(), getHeight());
}

void AdvancedPanel1::mouseUp (const juce::MouseEvent&)
{
    // The next drag's offsets start from where this one left the panel.
    dragOrigin = lastDragPosition;
}

//==============================================================================
int AdvancedPanel1::parameterIndexOf (juce::Slider* slider) const
{
    // All ten knobs are listed; any other slider gets -1.
    const std::pair<const juce::Slider*, int> bindings[] = {
        { lfoFreqSlider.get(), ParamIndex::lfoFreq },
        { filterQSlider.get(), ParamIndex::bpFilterQ },
        { limiterReleaseSlider.get(), ParamIndex::limiterRelease },
        { lfoDepthSlider.get(), ParamIndex::lfoDepth },
        { sideReleaseSlider.get(), ParamIndex::sideRelease },
        { sideDepthSlider.get(), ParamIndex::sideDepth },
        { autoGainTimeSlider.get(), ParamIndex::autoGainRmsTime },
        { autoGainAmountSlider.get(), ParamIndex::autoGainAmount },
        { outOfBandGainSlider.get(), ParamIndex::outOfBandGain },
        { stereoSpreadSlider.get(), ParamIndex::stereoSpread },
    };

    for (const auto& [bound, index] : bindings)
        if (bound == slider)
            return index;

    return -1;
}

juce::AudioProcessorParameter* AdvancedPanel1::gestureParameter (juce::Slider* slider) const
{
    const int index = parameterIndexOf (slider);
    // paramsById is indexed by the parameter index; a slider with no binding gives null, and no
    // gesture is sent for it.
    return index >= 0 ? processor.paramsById[(size_t) index] : nullptr;
}

void AdvancedPanel1::sliderDragStarted (juce::Slider* slider)
{
    // Begin and end calls bracket each drag, so the host can treat the drag as one automation
    // gesture.
    if (auto* parameter = gestureParameter (slider))
        parameter->beginChangeGesture();
}

void AdvancedPanel1::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = gestureParameter (slider))
        parameter->endChangeGesture();
}

void AdvancedPanel1::sliderValueChanged (juce::Slider* slider)
{
    const int index = parameterIndexOf (slider);
    if (index < 0)
        return;

    const auto value = (float) slider->getValue();

    if (slider == lfoFreqSlider.get())
    {
        // A rate set by hand ends the tempo sync; the sync combo shows "Free" at once.
        processor.setParameterValue (ParamIndex::lfoFrac, 0.0f, 1);
        processor.setParameterValue (index, value, 1);
        update_UI();
        return;
    }

    // Every other bound knob writes its value as a float under its own index.
    processor.setParameterValue (index, value, 1);
}

void AdvancedPanel1::comboBoxChanged (juce::ComboBox* combo)
{
    // Every list except the last two writes its id less 1 as the parameter value.
    const int id = combo->getSelectedId();

    if (combo == oversamplingCombo.get())
        processor.setParameterValue (ParamIndex::overSampleFactor, (float) (id - 1), 1);
    else if (combo == filterTypeCombo.get())
    {
        processor.setParameterValue (ParamIndex::bpFilterType, (float) (id - 1), 1);
        // The filter type decides whether Q is enabled, so the dependent controls are refreshed at
        // once.
        update_dependant_UI();
    }
    else if (combo == lfoDestinationCombo.get())
        processor.setParameterValue (ParamIndex::lfoDestinations, (float) (id - 1), 1);
    else if (combo == sideDestinationCombo.get())
        processor.setParameterValue (ParamIndex::sideChainDestinations, (float) (id - 1), 1);
    else if (combo == sideModeCombo.get())
        processor.setParameterValue (ParamIndex::sideChainMode, (float) (id - 1), 1);
    else if (combo == filterSlopeCombo.get())
        processor.setParameterValue (ParamIndex::bandSlope, (float) (id - 1), 1);
    else if (combo == lfoSyncCombo.get())
    {
        processor.setLFOBeatFracNr (id - 1);
        // The sync fraction changes the shown state, so the whole panel is reread.
        update_UI();
    }
    else if (combo == midiProgChangeModeCombo.get())
    {
        const int mode = id - 1;
        // The mode is stored in the processor and in the user defaults. Any mode other than Off
        // turns MIDI receive on; choosing Off does not turn it off.
        processor.mMidiProgChangeMode = mode;
        sorrelin::UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", mode);
        if (processor.mMidiProgChangeMode.load() != 0)
            processor.enableMidiReceive();
    }
    else if (combo == midiChannelCombo.get())
    {
        if (id > 17)
            return;

        processor.mMidiProgChangeChannel = id - 2;
        sorrelin::UserDefaults::setInteger ("kAppPrefMidiChannel", id - 2);
    }
}

void AdvancedPanel1::buttonClicked (juce::Button* button)
{
    if (button == midiFromDawToggle.get())
    {
        // Receiving from the DAW disconnects the other MIDI sources. Turning it off reconnects
        // them only if program-change or CC receive is in use.
        const bool fromDaw = midiFromDawToggle->getToggleState();
        processor.mMidiReceiveFromDAW = fromDaw ? 1 : 0;

        if (fromDaw)
            processor.disconnectMidiSources();
        else if (processor.mMidiProgChangeMode.load() != 0 || processor.mMidiCCReceiveMode.load() != 0)
            processor.enableMidiReceive();
    }
    else if (button == lfoWaveformButton.get())
    {
        // The next waveform is found from the current one and written back, then the button's
        // picture is refreshed.
        const int current = integerPart (processor.getParameterValue (ParamIndex::lfoWaveform));
        processor.setParameterValue (ParamIndex::lfoWaveform, (float) nextWaveform (current), 1);
        update_dependant_UI();
    }
    else if (button == closeButton.get())
    {
        auto* owner = dynamic_cast<ControlPanel*> (getParentComponent());
        // The panel acts only when its parent is a ControlPanel that holds this very panel as its
        // advanced panel.
        if (owner == nullptr || owner->advancedPanel.get() != this)
            return;

        setVisible (false);
        // The panel is hidden rather than destroyed, and the owner's button is reset without
        // notification, so its listeners do not react.
        owner->advancedButton->setToggleState (false, juce::dontSendNotification);
    }
}

int AdvancedPanel1::nextWaveform (int current) noexcept
{
    // With entries a, b, c the result is a to b, b to c and c to a; a value not in the list also
    // gives a.
    constexpr int searched = (int) std::size (waveformCycle) - 1; // the last entry wraps to the first
    for (int i = 0; i < searched; ++i)
        if (waveformCycle[i] == current)
            return waveformCycle[i + 1];

    return waveformCycle[0];
}

//==============================================================================
void AdvancedPanel1::update_UI()
{
    const auto value = [this] (int index) { return processor.getParameterValue (index); };
    // Controls are set without notification, so their listeners do not write the values straight
    // back to the processor.
    const auto quiet = juce::dontSendNotification;

    // Filter types 2 and 3 are older low- and high-pass designs; they show as the ones this panel writes.
    const int filterType = nearest (value (ParamIndex::bpFilterType));
    // Parameter 2 shows as Lowpass (id 6) and 3 as Highpass (id 7); every other value selects
    // value + 1, so 1 selects Bandpass (id 2) and 4 selects Notch (id 5).
    filterTypeCombo->setSelectedId (filterType == 2 ? 6 : filterType == 3 ? 7 : filterType + 1, quiet);
    lfoDestinationCombo->setSelectedId (nearest (value (ParamIndex::lfoDestinations)) + 1, quiet);
    sideDestinationCombo->setSelectedId (integerPart (value (ParamIndex::sideChainDestinations)) + 1, quiet);
    sideModeCombo->setSelectedId (integerPart (value (ParamIndex::sideChainMode)) + 1, quiet);
    oversamplingCombo->setSelectedId (integerPart (value (ParamIndex::overSampleFactor)) + 1, quiet);
    filterSlopeCombo->setSelectedId (integerPart (value (ParamIndex::bandSlope)) + 1, quiet);
    lfoSyncCombo->setSelectedId (nearest (value (ParamIndex::lfoFrac)) + 1, quiet);

    const std::pair<juce::Slider*, int> sliders[] = {
        { filterQSlider.get(), ParamIndex::bpFilterQ },
        { sideReleaseSlider.get(), ParamIndex::sideRelease },
        { limiterReleaseSlider.get(), ParamIndex::limiterRelease },
        { lfoDepthSlider.get(), ParamIndex::lfoDepth },
        { sideDepthSlider.get(), ParamIndex::sideDepth },
        { lfoFreqSlider.get(), ParamIndex::lfoFreq },
        { autoGainTimeSlider.get(), ParamIndex::autoGainRmsTime },
        { autoGainAmountSlider.get(), ParamIndex::autoGainAmount },
        { outOfBandGainSlider.get(), ParamIndex::outOfBandGain },
        { stereoSpreadSlider.get(), ParamIndex::stereoSpread },
    };

    // Each knob takes its parameter's value without notification.
    for (const auto& [slider, index] : sliders)
        slider->setValue ((double) value (index), quiet);

    // These two mirror plain processor fields: their handlers run later and store what the combos show.
    midiChannelCombo->setSelectedId (processor.mMidiProgChangeChannel.load() + 2, juce::sendNotificationAsync);
    midiProgChangeModeCombo->setSelectedId (processor.mMidiProgChangeMode.load() + 1, juce::sendNotificationAsync);
    // The toggle is set quietly, so its click handler does not run and no MIDI sources are
    // connected or disconnected.
    midiFromDawToggle->setToggleState (processor.mMidiReceiveFromDAW.load() != 0, quiet);
}

void AdvancedPanel1::update_dependant_UI()
{
    const int filterType = nearest (processor.getParameterValue (ParamIndex::bpFilterType));
    // Q is enabled only for the two types listed and disabled for every other, older types
    // included.
    filterQSlider->setEnabled (filterType == 1 || filterType == 4); // band-pass and notch have a Q

    // The waveform number is rounded to the nearest whole value before its picture is chosen.
    setPictures (*lfoWaveformButton, waveformImage (nearest (processor.getParameterValue (ParamIndex::lfoWaveform))));
}

const juce::Image& AdvancedPanel1::waveformImage (int waveform) const noexcept
{
    // Waveforms 7 and 11 share the noise picture; any number not listed, such as 1 or 2, gets the
    // square picture.
    switch (waveform)
    {
        case 0: return lfoSineImage;
        case 3: return lfoSawDownImage;
        case 4: return lfoSawUpImage;
        case 6: return lfoPulseImage;
        case 7:
        case 11: return lfoNoiseImage;
        case 9: return lfoTriangleImage;
        default: return lfoSquareImage;
    }
}
