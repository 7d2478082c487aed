/*
 * Tests the per-channel weight panel against a real processor. Each of its sixteen rows has a
 * caption, a dB knob that writes a linear weight into the processor, and a four-LED meter of that
 * channel's input level. The fixture builds a fresh panel only after setting the main bus layout
 * and the stored input format, so each case starts from what the panel reads when created. Tests
 * cover speaker captions for unnamed and named layouts, the format choice on 8- and 10-channel
 * buses, knob and weight conversion, Shift and all-on/off group edits, meter LEDs and fixed
 * bounds.
 */
#include "gui/look/Tiny_VU.h"
#include "gui/panels/WeightPanel.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    // Main input and output get the same set, and the second input bus is disabled. ASSERT_TRUE in
    // a void helper only returns from the helper, so a refused layout fails the test while the
    // caller carries on.
    void setMainLayout (SorrelinAudioProcessor& p, const Set& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.inputBuses.add (Set::disabled());
        layout.outputBuses.add (set);
        ASSERT_TRUE (p.setBusesLayout (layout)) << set.getDescription();
    }

    // Joins every row caption with spaces, including rows past the bus width, which the tables
    // expect to show their 1-based number.
    juce::String captions (const WeightPanel& panel)
    {
        juce::StringArray texts;
        for (auto& label : panel.channelLabels)
            texts.add (label->getText());
        return texts.joinIntoString (" ");
    }

    /** Lets the format combo's posted changes run. */
    void settle() { pumpMessagesFor (30); }

    class WeightPanelOn : public testing::Test
    {
    protected:
        // The old panel is destroyed before the layout changes and the new one is built after the
        // format is stored, so no panel lives across a layout switch and the new one sees both
        // values.
        void open (const Set& layout, int inputFormat = 0)
        {
            panel.reset();
            setMainLayout (processor, layout);
            processor.mInputFormat = inputFormat;
            panel = std::make_unique<WeightPanel> (processor);
            settle();
        }

        void TearDown() override { panel.reset(); }

        SorrelinAudioProcessor processor;
        std::unique_ptr<WeightPanel> panel;
    };
}

TEST_F (WeightPanelOn, NamesUnnamedChannelsByTheChannelCount)
{
    struct Case { int n; int format; const char* expected; };
    // With format 0, the captions follow the bus width: 8 channels give the 7.1 order and 10 give
    // the 5.1.4 order. Format 13 on 8 channels and 14 on 10 switch to 5.1.2 and 7.1.2.
    const Case cases[] = {
        { 0, 0, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" },
        { 1, 0, "L 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" },
        { 2, 0, "L R 3 4 5 6 7 8 9 10 11 12 13 14 15 16" },
        { 3, 0, "L C R 4 5 6 7 8 9 10 11 12 13 14 15 16" },
        { 4, 0, "L R Ls Rs 5 6 7 8 9 10 11 12 13 14 15 16" },
        { 5, 0, "L C R Ls Rs 6 7 8 9 10 11 12 13 14 15 16" },
        { 6, 0, "L C R Ls Rs LFE 7 8 9 10 11 12 13 14 15 16" },
        { 7, 0, "L C R Ls Rs Lb Rb 8 9 10 11 12 13 14 15 16" },
        { 8, 0, "L R C LFE Ls Rs Lb Rb 9 10 11 12 13 14 15 16" },
        { 8, 13, "L R C LFE Ls Rs Lts Rts 9 10 11 12 13 14 15 16" },
        { 9, 0, "L C R Ls Rs Lb Rb LFE L 10 11 12 13 14 15 16" },
        { 10, 0, "L R C LFE Ls Rs HL HR HLs HRs 11 12 13 14 15 16" },
        { 10, 14, "L R C LFE Ls Rs Lb Rb Lts Rts 11 12 13 14 15 16" },
        { 11, 0, "L C R Ls Rs Lb Rb LFE L L L 12 13 14 15 16" },
        { 12, 0, "L R C LFE Ls Rs HL HR HLs HRs Lb Rb 13 14 15 16" },
        { 13, 0, "L C R Ls Rs Lb Rb LFE L L L L L 14 15 16" },
        { 14, 0, "L R C LFE Ls Rs HL HR HLs HRs Lb Rb Lts Rts 15 16" },
        { 15, 0, "L C R Ls Rs Lb Rb LFE L L L L L L L 16" },
        { 16, 0, "L R C LFE Ls Rs HL HR HLs HRs Lb Rb WL WR Lts Rts" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.n) + " channels, format " + juce::String (c.format));
        open (Set::discreteChannels (c.n), c.format);
        EXPECT_EQ (captions (*panel), c.expected);

        for (int k = 0; k < WeightPanel::numRows; ++k)
        {
            // Rows inside the bus are fully opaque with an enabled knob, and rows beyond are at
            // alpha 0.5 with the knob disabled. For example, with 3 channels rows 0 to 2 are live
            // and rows 3 to 15 are dimmed.
            EXPECT_NEAR (panel->channelLabels[(size_t) k]->getAlpha(), k < c.n ? 1.0f : 0.5f, 0.01) << k;
            EXPECT_EQ (panel->weightSliders[(size_t) k]->isEnabled(), k < c.n) << k;
        }
    }
}

TEST_F (WeightPanelOn, NamesChannelsOfANamedLayoutByTheirRealTypes)
{
    struct Case { const char* name; Set layout; int format; const char* expected; };
    const Case cases[] = {
        { "mono", Set::mono(), 0, "C" },
        { "stereo", Set::stereo(), 0, "L R" },
        { "LCR", Set::createLCR(), 0, "L R C" },
        { "LCRS: a type without a speaker name of ours", Set::createLCRS(), 0, "L R C Cs" },
        { "5.1", Set::create5point1(), 0, "L R C LFE Ls Rs" },
        { "7.1", Set::create7point1(), 0, "L R C LFE Ls Rs Lb Rb" },
        { "7.1, the other format stored", Set::create7point1(), 13, "L R C LFE Ls Rs Lb Rb" },
        { "5.1.2", Set::create5point1point2(), 0, "L R C LFE Ls Rs Lts Rts" },
        { "7.1.2", Set::create7point1point2(), 0, "L R C LFE Ls Rs Lb Rb Lts Rts" },
        { "5.1.4", Set::create5point1point4(), 0, "L R C LFE Ls Rs HL HR HLs HRs" },
        { "5.1.4, the other format stored", Set::create5point1point4(), 14, "L R C LFE Ls Rs HL HR HLs HRs" },
        { "7.1.4", Set::create7point1point4(), 0, "L R C LFE Ls Rs HL HR HLs HRs Lb Rb" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        open (c.layout, c.format);
        // Row n is the first row past the bus, so its caption is n + 1 and it is dimmed.
        const int n = c.layout.size();

        juce::StringArray shown;
        for (int k = 0; k < n; ++k)
            shown.add (panel->channelLabels[(size_t) k]->getText());
        EXPECT_EQ (shown.joinIntoString (" "), c.expected);
        EXPECT_EQ (panel->channelLabels[(size_t) n]->getText(), juce::String (n + 1));
        EXPECT_NEAR (panel->channelLabels[(size_t) n]->getAlpha(), 0.5f, 0.01);

        // The speaker order is the host's, so there is no format to choose.
        EXPECT_FALSE (panel->formatCombo->isVisible());
        EXPECT_FALSE (panel->formatLabel->isVisible());
    }
}

TEST_F (WeightPanelOn, OffersTheFormatChoiceOnlyOnUnnamedEightAndTenChannelBuses)
{
    struct Case { int n; const char* items; bool visible; };
    // Items are written as "text:id", and each id is the stored format plus one: 5.1.2 with id 14
    // stands for format 13, and 7.1.2 with id 15 for format 14. Other widths offer only Default
    // and hide the combo.
    for (const auto& c : { Case { 8, "7.1:1 5.1.2:14", true }, Case { 10, "5.1.4:1 7.1.2:15", true },
                           Case { 0, "Default:1", false }, Case { 2, "Default:1", false },
                           Case { 6, "Default:1", false }, Case { 16, "Default:1", false } })
    {
        SCOPED_TRACE (c.n);
        open (Set::discreteChannels (c.n));
        juce::StringArray items;
        for (int i = 0; i < panel->formatCombo->getNumItems(); ++i)
            items.add (panel->formatCombo->getItemText (i) + ":" + juce::String (panel->formatCombo->getItemId (i)));
        EXPECT_EQ (items.joinIntoString (" "), c.items);
        EXPECT_EQ (panel->formatCombo->isVisible(), c.visible);
        EXPECT_EQ (panel->formatLabel->isVisible(), c.visible);
    }
}

TEST_F (WeightPanelOn, PickingAFormatRenamesTheChannels)
{
    open (Set::discreteChannels (8));
    // A synchronous notification runs the combo handler inside setSelectedId, so the stored format
    // and captions can be checked at once: id 14 stores 13 and id 1 stores 0.
    panel->formatCombo->setSelectedId (14, juce::sendNotificationSync);
    EXPECT_EQ (processor.mInputFormat.load(), 13);
    EXPECT_TRUE (captions (*panel).startsWith ("L R C LFE Ls Rs Lts Rts 9"));
    panel->formatCombo->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.mInputFormat.load(), 0);
    EXPECT_TRUE (captions (*panel).startsWith ("L R C LFE Ls Rs Lb Rb 9"));

    open (Set::discreteChannels (10));
    panel->formatCombo->setSelectedId (15, juce::sendNotificationSync);
    EXPECT_EQ (processor.mInputFormat.load(), 14);
    EXPECT_TRUE (captions (*panel).startsWith ("L R C LFE Ls Rs Lb Rb Lts Rts 11"));

    // A format stored on another bus width has no item here and settles at -1, the plain order.
    open (Set::discreteChannels (8), 14);
    EXPECT_EQ (processor.mInputFormat.load(), -1);
    EXPECT_EQ (panel->formatCombo->getSelectedId(), 0);
    EXPECT_TRUE (captions (*panel).startsWith ("L R C LFE Ls Rs Lb Rb 9"));
}

TEST (WeightPanelLevels, KnobDecibelsBecomeWeights)
{
    struct ToLinear { float db, linear; };
    // The expected weight is 10^(dB/20). So -6.0206 dB gives 0.5 and -143.9 gives 10^-7.195 ≈
    // 6.383e-8, while -144 and below, and NaN, give exactly 0.
    for (const auto& c : { ToLinear { 0.0f, 1.0f }, ToLinear { -6.0206f, 0.5f }, ToLinear { -144.0f, 0.0f },
                           ToLinear { -200.0f, 0.0f }, ToLinear { -143.9f, 6.383e-8f },
                           ToLinear { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
        EXPECT_NEAR (WeightPanel::dbToLinear (c.db), c.linear, c.linear * 1e-3f + 1e-12f) << c.db;

    EXPECT_EQ (getSpeakerNameForSpkrRole (6), "??");
    EXPECT_EQ (getSpeakerNameForSpkrRole (-1), "??");
    EXPECT_EQ (getSpeakerNameForSpkrRole (28), "Rts");
}

TEST_F (WeightPanelOn, KnobsShowAndWriteTheWeights)
{
    open (Set::discreteChannels (4));

    struct Case { float weight; double shown; };
    // From weight to knob: 0.5 reads -6.0 on the 0.1 dB grid and 2.0 is capped at 0 dB. Zero,
    // negatives, NaN and a weight as small as 6.4e-8 all read the -144 floor, whereas 1e-7 reads
    // -140.
    const Case cases[] = { { 1.0f, 0.0 }, { 0.5f, -6.0 }, { 0.0f, -144.0 }, { -0.3f, -144.0 }, { 6.4e-8f, -144.0 },
                           { 1e-7f, -140.0 }, { 2.0f, 0.0 }, { std::numeric_limits<float>::quiet_NaN(), -144.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.weight);
        processor.mChannelWeights[9] = c.weight; // a disabled row still shows its weight
        panel->update_UI();
        EXPECT_DOUBLE_EQ (panel->weightSliders[9]->getValue(), c.shown);
        const float stored = processor.mChannelWeights[9].load();
        // update_UI must leave the stored weight bit-for-bit unchanged. NaN is checked with isnan
        // because NaN never equals itself.
        EXPECT_TRUE (stored == c.weight || (std::isnan (stored) && std::isnan (c.weight))); // never written back
    }

    for (auto& w : processor.mChannelWeights)
        w = 1.0f;

    panel->weightSliders[2]->setValue (-20.0, juce::sendNotificationSync);
    // -20 dB gives 10^(-20/20) = 0.1, and only row 2 changes while row 1 keeps 1.0.
    EXPECT_NEAR (processor.mChannelWeights[2].load(), 0.1f, 1e-6);
    EXPECT_EQ (processor.mChannelWeights[1].load(), 1.0f);

    panel->weightSliders[2]->setValue (-144.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.mChannelWeights[2].load(), 0.0f);

    // The double-click return value is 0 dB, so this puts the weight back to 1.0.
    panel->weightSliders[2]->setValue (panel->weightSliders[2]->getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_EQ (processor.mChannelWeights[2].load(), 1.0f);
    EXPECT_EQ (processor.presetModified.load(), 0); // weights are not parameters

    // With Shift the knob sets every channel, disabled rows included, and every knob follows.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    panel->weightSliders[0]->setValue (-6.0, juce::sendNotificationSync);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ (panel->shiftHeld, 1);
    for (int k = 0; k < WeightPanel::numRows; ++k)
    {
        // 10^(-6/20) ≈ 0.501187 must land in all sixteen weights, and every knob must follow to
        // -6.
        EXPECT_NEAR (processor.mChannelWeights[(size_t) k].load(), 0.501187f, 1e-5) << k;
        EXPECT_NEAR (panel->weightSliders[(size_t) k]->getValue(), -6.0, 1e-9) << k;
    }

    // Without Shift, shiftHeld drops to 0 and only row 3 changes, so row 2 keeps the value set
    // under Shift.
    panel->weightSliders[3]->setValue (-12.0, juce::sendNotificationSync);
    EXPECT_EQ (panel->shiftHeld, 0);
    EXPECT_NEAR (processor.mChannelWeights[2].load(), 0.501187f, 1e-5);
}

TEST_F (WeightPanelOn, AllOffAndAllOnSetEverySixteenWeights)
{
    open (Set::discreteChannels (2));

    panel->allOffButton->triggerClick();
    // Messages are pumped until the last weight reaches the target, which allows the button's
    // action to arrive asynchronously. Every row is checked afterwards.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return processor.mChannelWeights[15].load() == 0.0f; }));
    for (int k = 0; k < WeightPanel::numRows; ++k)
    {
        EXPECT_EQ (processor.mChannelWeights[(size_t) k].load(), 0.0f);
        EXPECT_EQ (panel->weightSliders[(size_t) k]->getValue(), -144.0);
    }

    panel->allOnButton->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return processor.mChannelWeights[15].load() == 1.0f; }));
    for (int k = 0; k < WeightPanel::numRows; ++k)
    {
        EXPECT_EQ (processor.mChannelWeights[(size_t) k].load(), 1.0f);
        EXPECT_EQ (panel->weightSliders[(size_t) k]->getValue(), 0.0);
    }
}

TEST_F (WeightPanelOn, MetersShowTheInputLevelsOfTheBusChannels)
{
    open (Set::discreteChannels (6));

    using B = BlinkingLed;
    struct Case { float linear; float db; B::LedStates leds[4]; };
    // Each case pairs a linear level with the dB the meter must show, 20·log10 of it: 0.1 gives
    // -20 and 0.0446684 gives -27, and zero reads the -144 floor.
    const Case cases[] = {
        { 1.0f, 0.0f, { B::ledOn, B::ledOn, B::ledOn, B::ledOn } },
        { 0.398107f, -8.0f, { B::ledOn, B::ledOn, B::ledOn, B::ledOff } },
        { 0.1f, -20.0f, { B::ledOn, B::ledOn, B::ledOff, B::ledOff } },
        { 0.0446684f, -27.0f, { B::ledOn, B::ledDim, B::ledOff, B::ledOff } },
        { 1e-3f, -60.0f, { B::ledOn, B::ledOff, B::ledOff, B::ledOff } },
        { 0.0f, -144.0f, { B::ledOff, B::ledOff, B::ledOff, B::ledOff } },
        { 1.0f, -144.0f, { B::ledOff, B::ledOff, B::ledOff, B::ledOff } }, // beyond the bus, whatever is stored
        { 0.5f, -144.0f, { B::ledOff, B::ledOff, B::ledOff, B::ledOff } },
    };

    // Eight levels are stored but the bus has six channels, so rows 6 and 7 must read -144 with
    // every LED off whatever their stored level.
    for (size_t k = 0; k < std::size (cases); ++k)
        processor.mInputLevels[k] = cases[k].linear;

    // Storing levels does not refresh the meters by itself, so messages are pumped until meter 0
    // shows 0 dB, its level of 1.0.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return panel->channelMeters[0]->level == 0.0f; }));

    for (size_t k = 0; k < std::size (cases); ++k)
    {
        SCOPED_TRACE (k);
        const auto& meter = *panel->channelMeters[k];
        EXPECT_NEAR (meter.level, cases[k].db, 1e-4);
        const BlinkingLed* leds[] = { meter.led1.get(), meter.led2.get(), meter.led3.get(), meter.led4.get() };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (leds[i]->getLedState(), cases[k].leds[i]) << "LED " << i + 1;
    }
}

TEST_F (WeightPanelOn, HasItsFixedLayout)
{
    open (Set::discreteChannels (8));
    EXPECT_EQ (panel->getNumChildComponents(), 53);
    EXPECT_EQ (panel->getWidth(), 720);
    EXPECT_EQ (panel->getHeight(), 400);
    EXPECT_FALSE (panel->isVisible());

    struct Case { juce::Component* child; juce::Rectangle<int> bounds; };
    // Knobs sit in two rows of eight, 86 px apart across and 152 px down. Knob 15 is column 7 of
    // the second row, at x 14 + 7 × 86 = 616 and y 74 + 152 = 226, and captions 5 and 12 are
    // likewise 152 px apart.
    const Case cases[] = {
        { panel->weightSliders[0].get(), { 14, 74, 72, 84 } },
        { panel->weightSliders[15].get(), { 616, 226, 72, 84 } },
        { panel->channelLabels[5].get(), { 462, 168, 32, 16 } },
        { panel->channelLabels[12].get(), { 378, 320, 32, 16 } },
        { panel->channelMeters[4].get(), { 366, 50, 56, 16 } },
        { panel->channelMeters[15].get(), { 628, 202, 56, 16 } },
        { panel->titleLabel.get(), { 280, 16, 152, 24 } },
        { panel->formatCombo.get(), { 580, 364, 96, 24 } },
        { panel->allOffButton.get(), { 24, 364, 56, 22 } },
        { panel->allOnButton.get(), { 96, 364, 56, 22 } },
        { panel->formatLabel.get(), { 514, 368, 66, 16 } },
    };

    // Bounds are checked after a resize to 720 × 405, so they must not depend on the extra 5 px of
    // height.
    panel->setSize (720, 405);
    for (const auto& c : cases)
        EXPECT_EQ (c.child->getBounds(), c.bounds) << c.child->getName();

    // Knobs: 0.1 dB steps from -144 to 0, skewed so half the travel reads about -22.9 dB.
    auto& knob = *panel->weightSliders[3];
    // The mapping is skewed: the middle of the travel reads about -22.9 dB and a quarter about
    // -42.2, instead of -72 and -108 on a linear -144 to 0 scale.
    EXPECT_NEAR (knob.proportionOfLengthToValue (0.5), -22.9, 0.05);
    EXPECT_NEAR (knob.proportionOfLengthToValue (0.25), -42.2, 0.05);
    EXPECT_DOUBLE_EQ (knob.getInterval(), 0.1);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.0);
    EXPECT_EQ (knob.getName(), "lookahead slider");
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
}
