/*
 * Edits a gain weight for each input-channel row of the processor and shows that channel's input
 * level beside it. The constructor builds two rows of eight knobs, captions and meters at fixed
 * design coordinates, fills the format choice from the main input bus, and records every child's
 * design rectangle and caption height. resized maps those rectangles through one uniform scale.
 * update_UI pulls the stored weights, format and channel captions from the processor into the
 * controls. The listeners write knob, button and combo changes back to the processor's atomics and
 * then refresh, while a 100 ms timer copies the processor's input levels into the meters.
 */
#include "gui/panels/WeightPanel.h"
#include "dsp/Decibels.h"
#include "gui/look/Tiny_VU.h"
#include "gui/panels/LabelFonts.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <map>

namespace
{
    // The coordinate space of every bounds literal below; resized scales from it.
    constexpr int designWidth = 720;
    constexpr int designHeight = 400;

    // x positions of the eight columns shared by both rows; row k uses column k % 8.
    const int labelColumns[] = { 34, 120, 206, 292, 378, 462, 550, 636 };
    const int meterColumns[] = { 24, 110, 196, 282, 366, 454, 540, 628 };

    using Roles = std::array<int, 16>;

    /** The speaker roles of the rows of a bus whose channels have no names of their own. */
    const Roles& rolesFor (int numChannels, int inputFormat)
    {
        // Each table gives the speaker role of each channel in bus order, which
        // getSpeakerNameForSpkrRole turns into a caption; surround51 reads L C R Ls Rs LFE.
        static const Roles stereo { 0, 2 };
        static const Roles quad { 0, 2, 3, 4 };
        static const Roles surround51 { 0, 1, 2, 3, 4, 8 };
        static const Roles surround512 { 0, 2, 1, 8, 3, 4, 27, 28 };
        static const Roles surround71 { 0, 2, 1, 8, 3, 4, 5, 7 };
        static const Roles surround712 { 0, 2, 1, 8, 3, 4, 5, 7, 27, 28 };
        static const Roles surround514 { 0, 2, 1, 8, 3, 4, 9, 11, 12, 13 };
        static const Roles twelve { 0, 2, 1, 8, 3, 4, 9, 11, 12, 13, 5, 7 };
        static const Roles fourteen { 0, 2, 1, 8, 3, 4, 9, 11, 12, 13, 5, 7, 27, 28 };
        static const Roles sixteen { 0, 2, 1, 8, 3, 4, 9, 11, 12, 13, 5, 7, 23, 24, 27, 28 };
        static const Roles plain { 0, 1, 2, 3, 4, 5, 7, 8 };

        switch (numChannels)
        {
            case 2: return stereo;
            case 4: return quad;
            case 6: return surround51;
            // inputFormat is the combo id minus one: "5.1.2" has id 14, so format 13 selects
            // surround512, whose seventh channel is role 27, "Lts"; any other format gives 7.1.
            case 8: return inputFormat == 13 ? surround512 : surround71;
            // Likewise "7.1.2", id 15, is format 14; any other format reads the ten channels as
            // 5.1.4.
            case 10: return inputFormat == 14 ? surround712 : surround514;
            case 12: return twelve;
            case 14: return fourteen;
            case 16: return sixteen;
            default: return plain;
        }
    }

    /** The speaker role of a channel type that has one; -1 for the others. */
    int roleOfChannelType (juce::AudioChannelSet::ChannelType type)
    {
        using T = juce::AudioChannelSet;
        // Side and surround channels share roles 3 and 4, so both are captioned "Ls" and "Rs".
        static const std::pair<T::ChannelType, int> roles[] = {
            { T::left, 0 },           { T::centre, 1 },           { T::right, 2 },
            { T::leftSurround, 3 },   { T::leftSurroundSide, 3 }, { T::rightSurround, 4 },
            { T::rightSurroundSide, 4 }, { T::leftSurroundRear, 5 }, { T::rightSurroundRear, 7 },
            { T::LFE, 8 },            { T::topFrontLeft, 9 },     { T::topFrontCentre, 10 },
            { T::topFrontRight, 11 }, { T::topRearLeft, 12 },     { T::topRearRight, 13 },
            { T::topMiddle, 17 },     { T::wideLeft, 23 },        { T::wideRight, 24 },
            { T::topSideLeft, 27 },   { T::topSideRight, 28 },
        };

        // A linear scan over the 20 pairs in which the first match wins.
        for (const auto& [channelType, role] : roles)
            if (channelType == type)
                return role;

        return -1;
    }

    void configureLabel (juce::Label& label, juce::Justification justification)
    {
        // 16 px is the design height that registerHeights later records for each caption of this
        // panel.
        label.setFont (juce::Font (16.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
        label.setJustificationType (justification);
        label.setEditable (false, false, false);
        label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    }
}

juce::String getSpeakerNameForSpkrRole (int role)
{
    static const std::map<int, juce::String> sSpkrNames {
        { 0, "L" },   { 1, "C" },    { 2, "R" },    { 3, "Ls" },   { 4, "Rs" },  { 5, "Lb" },
        { 7, "Rb" },  { 8, "LFE" },  { 9, "HL" },   { 10, "HC" },  { 11, "HR" }, { 12, "HLs" },
        { 13, "HRs" }, { 17, "T" },  { 23, "WL" },  { 24, "WR" },  { 27, "Lts" }, { 28, "Rts" },
    };

    const auto found = sSpkrNames.find (role);
    return found != sSpkrNames.end() ? found->second : juce::String ("??");
}

//==============================================================================
WeightPanel::WeightPanel (SorrelinAudioProcessor& p) : processor (p)
{
    for (int k = 0; k < numRows; ++k)
    {
        auto& knob = weightSliders[(size_t) k];
        knob.reset (new juce::Slider ("lookahead slider"));
        addAndMakeVisible (knob.get());
        knob->setExplicitFocusOrder (1);
        // -144 dB is the floor, which dbToLinear turns into a weight of exactly 0.
        knob->setRange (-144.0, 0.0, 0.1);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 14);
        knob->addListener (this);
        // A skew above 1 gives the upper end of the range, near 0 dB, more of the knob's travel
        // than the deep cuts.
        knob->setSkewFactor (4.0);
        // Rows 0 to 7 sit on the top line and the rest 152 px lower; for example, k = 9 lands at x
        // = 14 + 86 = 100, y = 226.
        knob->setBounds (14 + 86 * (k % 8), k < 8 ? 74 : 226, 72, 84);
    }

    titleLabel.reset (new juce::Label ("new label", TRANS ("Sum Channel Weights")));
    addAndMakeVisible (titleLabel.get());
    configureLabel (*titleLabel, juce::Justification::centredLeft);
    titleLabel->setBounds (280, 16, 152, 24);

    for (int k = 0; k < numRows; ++k)
    {
        auto& label = channelLabels[(size_t) k];
        label.reset (new juce::Label ("new label", TRANS (juce::String (k + 1))));
        addAndMakeVisible (label.get());
        configureLabel (*label, juce::Justification::centred);
        label->setBounds (labelColumns[k % 8], k < 8 ? 168 : 320, 32, 16);
    }

    formatCombo.reset (new juce::ComboBox ("new combo box"));
    addAndMakeVisible (formatCombo.get());
    formatCombo->setEditableText (false);
    formatCombo->setJustificationType (juce::Justification::centredLeft);
    formatCombo->setTextWhenNothingSelected ({});
    formatCombo->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    formatCombo->addListener (this);
    formatCombo->setBounds (580, 364, 96, 24);

    allOffButton.reset (new juce::TextButton ("new button"));
    addAndMakeVisible (allOffButton.get());
    allOffButton->setButtonText (TRANS ("ALL OFF"));
    allOffButton->addListener (this);
    allOffButton->setBounds (24, 364, 56, 22);

    allOnButton.reset (new juce::TextButton ("new button"));
    addAndMakeVisible (allOnButton.get());
    allOnButton->setButtonText (TRANS ("ALL ON"));
    allOnButton->addListener (this);
    allOnButton->setBounds (96, 364, 56, 22);

    for (int k = 0; k < numRows; ++k)
    {
        auto& meter = channelMeters[(size_t) k];
        meter.reset (new Tiny_VU());
        addAndMakeVisible (meter.get());
        meter->setName ("new component");
        // Each meter sits 24 px above its knob: y = 50 over 74 in the top row, 202 over 226 in the
        // bottom one.
        meter->setBounds (meterColumns[k % 8], k < 8 ? 50 : 202, 56, 16);
    }

    formatLabel.reset (new juce::Label ("new label", TRANS ("FORMAT")));
    addAndMakeVisible (formatLabel.get());
    configureLabel (*formatLabel, juce::Justification::centred);
    formatLabel->setBounds (514, 368, 66, 16);

    // A double click restores 0 dB, which is a weight of 1.
    for (auto& knob : weightSliders)
        knob->setDoubleClickReturnValue (true, 0.0);

    // An item's id is the input format plus one. The two orders of a wide bus are a choice only while the
    // host names no channels; a bus with named channels is captioned from those names.
    formatCombo->clear (juce::dontSendNotification);
    const auto layout = mainInputLayout();
    const int n = layout.size();

    if (n == 8)
    {
        formatCombo->addItem (TRANS ("7.1"), 1);
        formatCombo->addItem (TRANS ("5.1.2"), 14);
    }
    else if (n == 10)
    {
        formatCombo->addItem (TRANS ("5.1.4"), 1);
        formatCombo->addItem (TRANS ("7.1.2"), 15);
    }
    else
    {
        formatCombo->addItem (TRANS ("Default"), 1);
    }

    // A bus whose channels have types is captioned from them, so it offers no choice and the combo
    // and its caption stay hidden.
    const bool formatIsAChoice = (n == 8 || n == 10) && layout.isDiscreteLayout();
    formatCombo->setVisible (formatIsAChoice);
    formatLabel->setVisible (formatIsAChoice);

    // Recorded at design coordinates before setSize, so the resized that setSize triggers already
    // maps them; a child added after this is not placed by resized.
    for (auto* child : getChildren())
        designBounds[child] = child->getBounds();
    LabelFonts::registerHeights (*this, labelFontHeights);

    setSize (designWidth, designHeight);
    update_UI();
    // The meters refresh ten times a second.
    startTimer (100);
}

WeightPanel::~WeightPanel()
{
    // Clears any look and feel set on the panel before its children are deleted.
    setLookAndFeel (nullptr);

    for (auto& knob : weightSliders)
        knob = nullptr;
    titleLabel = nullptr;
    for (auto& label : channelLabels)
        label = nullptr;
    formatCombo = nullptr;
    allOffButton = nullptr;
    allOnButton = nullptr;
    for (auto& meter : channelMeters)
        meter = nullptr;
    formatLabel = nullptr;
}

void WeightPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2c2c30));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

    const auto toPanel = designToPanel();
    const float thickness = 2.0f * juce::jmin (1.0f, toPanel.mat00); // mat00: the uniform scale
    // The two rules are given in design coordinates and mapped, so they move with the layout;
    // their thickness shrinks with the panel but never goes above 2 px.
    for (auto line : { juce::Line<float> (20.0f, 28.0f, 260.0f, 28.0f), juce::Line<float> (450.0f, 28.0f, 680.0f, 28.0f) })
    {
        const auto start = line.getStart().transformedBy (toPanel), end = line.getEnd().transformedBy (toPanel);
        g.drawLine (start.x, start.y, end.x, end.y, thickness);
    }
}

juce::AffineTransform WeightPanel::designToPanel() const noexcept
{
    // One scale for both directions keeps the knobs round; the design is centred across a wider panel.
    const float w = (float) getWidth(), h = (float) getHeight();
    // For example, 1080 x 400 gives a scale of min (1.5, 1) = 1 and a left offset of (1080 - 720)
    // / 2 = 180; 360 x 100 gives 0.25 and an offset of 90.
    const float scale = juce::jmin (w / (float) designWidth, h / (float) designHeight);
    // Only x is offset, so a taller panel keeps the design at its top.
    return juce::AffineTransform::scale (scale).translated ((w - (float) designWidth * scale) * 0.5f, 0.0f);
}

void WeightPanel::resized()
{
    const auto toPanel = designToPanel();
    // Each recorded child is placed from its design rectangle, never from its current bounds, so
    // rounding does not build up over resizes.
    for (const auto& [child, design] : designBounds)
        child->setBounds (design.toFloat().transformedBy (toPanel).toNearestInt());

    // Unlike the layout scale, which grows past 1 on a large panel, the text scale stops at 1, so
    // captions never grow beyond design size.
    const float scale = LabelFonts::scaleFor (getWidth(), getHeight(), (float) designWidth, (float) designHeight);
    LabelFonts::apply (*this, labelFontHeights, scale);

    // The value boxes shrink with the knobs, never below the height of their shrunken text.
    const int boxWidth = juce::roundToInt (50.0f * scale);
    // At scale 0.5 the box is 25 x 8 px; at or above design size it is 50 x 14 px.
    const int boxHeight = juce::roundToInt (scale < 1.0f ? 14.0f * scale + 1.0f : 14.0f);
    for (auto& knob : weightSliders)
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);
}

//==============================================================================
float WeightPanel::dbToLinear (float db) noexcept
{
    // For example, -6 dB gives about 0.501 and -20 dB gives 0.1; -144 dB and anything below give
    // 0.
    return db > -144.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

juce::AudioChannelSet WeightPanel::mainInputLayout() const
{
    // With no input bus 0 the layout is disabled and has no channels, so every row reads as
    // unused.
    if (auto* bus = processor.getBus (true, 0))
        return bus->getCurrentLayout();
    return juce::AudioChannelSet::disabled();
}

juce::String WeightPanel::channelCaption (const juce::AudioChannelSet& layout, int inputFormat, int channel)
{
    const int n = layout.size();
    // A row past the bus, such as row index 9 on a six-channel bus, is captioned with its number,
    // "10".
    if (channel < 0 || channel >= n)
        return juce::String (channel + 1);

    // Here each channel has a type, so the caption comes from it: LFE maps to role 8, "LFE", and a
    // type without a role uses the framework's abbreviation.
    if (! layout.isDiscreteLayout())
    {
        const auto type = layout.getTypeOfChannel (channel);
        const int role = roleOfChannelType (type);
        if (role >= 0)
            return getSpeakerNameForSpkrRole (role);

        const auto name = juce::AudioChannelSet::getAbbreviatedChannelTypeName (type);
        return name.isNotEmpty() ? name : juce::String (channel + 1);
    }

    // A discrete layout gives no types, so the row order comes from the table for its channel
    // count and the chosen format.
    const int role = rolesFor (n, inputFormat)[(size_t) channel];
    return role >= 0 ? getSpeakerNameForSpkrRole (role) : juce::String (channel + 1);
}

//==============================================================================
void WeightPanel::update_UI()
{
    // The notification is asynchronous, so comboBoxChanged runs later from the message loop, not
    // inside this call.
    formatCombo->setSelectedId (processor.mInputFormat.load() + 1, juce::sendNotificationAsync);

    const auto layout = mainInputLayout();
    const int n = layout.size();
    const int inputFormat = processor.mInputFormat.load();

    for (int k = 0; k < numRows; ++k)
    {
        // Rows beyond the bus stay visible but are dimmed to half alpha and have their knobs
        // disabled.
        const bool used = k < n;
        channelLabels[(size_t) k]->setText (channelCaption (layout, inputFormat, k), juce::dontSendNotification);
        channelLabels[(size_t) k]->setAlpha (used ? 1.0f : 0.5f);

        auto& knob = *weightSliders[(size_t) k];
        // dontSendNotification keeps sliderValueChanged from writing the same weight straight
        // back.
        knob.setValue (levelToDb (processor.mChannelWeights[(size_t) k].load()), juce::dontSendNotification);
        knob.setEnabled (used);
    }
}

void WeightPanel::timerCallback()
{
    const int n = processor.getMainBusNumInputChannels();

    for (int k = 0; k < numRows; ++k)
    {
        auto& meter = *channelMeters[(size_t) k];
        // Unused rows show the floor rather than a stale level.
        meter.level = k < n ? levelToDb (processor.mInputLevels[(size_t) k].load()) : -144.0f;
        meter.update_UI();
    }
}

void WeightPanel::sliderValueChanged (juce::Slider* slider)
{
    const auto db = (float) slider->getValue();
    // Shift is read at each change, so pressing it in the middle of a drag switches from one row
    // to all rows.
    shiftHeld = juce::ModifierKeys::currentModifiers.isShiftDown() ? 1 : 0;

    // With Shift held, every row takes the moved knob's value: dragging to -6 dB sets all weights
    // to about 0.501.
    for (int k = 0; k < numRows; ++k)
        if (weightSliders[(size_t) k].get() == slider || shiftHeld == 1)
            processor.mChannelWeights[(size_t) k] = dbToLinear (db);

    // Only then do the other knobs need moving to match the stored weights.
    if (shiftHeld == 1)
        update_UI();
}

void WeightPanel::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo != formatCombo.get())
        return;

    // Item ids are formats plus one, so "5.1.2", id 14, stores 13; update_UI then recaptions the
    // rows.
    processor.mInputFormat = formatCombo->getSelectedId() - 1;
    update_UI();
}

void WeightPanel::buttonClicked (juce::Button* button)
{
    if (button != allOffButton.get() && button != allOnButton.get())
        return;

    // ALL ON sets unity gain, the weight 1 that 0 dB gives; ALL OFF sets 0, the weight dbToLinear
    // gives at -144 dB.
    const float weight = button == allOnButton.get() ? 1.0f : 0.0f;
    // Writes every processor weight, including those of rows beyond the bus.
    for (auto& w : processor.mChannelWeights)
        w = weight;

    // Refreshes the knobs, which the loop above did not move.
    update_UI();
}
