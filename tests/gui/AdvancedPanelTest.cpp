/*
 * Tests the advanced settings panel against a real processor whose MIDI input comes from a fake
 * MIDI system with one source. Each test gets a fresh processor and panel from the fixture. The
 * fixture installs the fake backend factory before the processor is built and clears it at
 * teardown. The tests cover the child list and its texts, slider ranges, proportional layout and
 * font scaling, and the parameter writes and gesture reports that controls cause. They also cover
 * how update_UI and update_dependant_UI read parameters back into controls, and how MIDI settings
 * reach processor fields, user defaults and the MIDI input. The last tests close and drag the
 * panel inside a parent. settle pumps messages so changes posted by the combo boxes take effect
 * before a test checks stored values.
 */
#include "gui/look/Artwork.h"
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/ControlPanel.h"
#include "platform/UserDefaults.h"
#include "plugin/PluginProcessor.h"
#include "tests/platform/FakeMidiBackend.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using sorrelin::test::FakeMidiBackend;
using sorrelin::test::FakeMidiSystem;

namespace
{
    /** A processor whose MIDI input is a fake system, and an advanced panel on it. */
    class AdvancedPanel : public testing::Test
    {
    protected:
        // Order matters here. The factory must be in place before the processor is built, so any
        // MIDI backend it creates wraps the shared fake system. The panel needs the finished
        // processor. settle then runs the combo changes posted during construction, so each test
        // starts after those writes have landed.
        void SetUp() override
        {
            system = std::make_shared<FakeMidiSystem>();
            system->addSource ("Keys", "keys");
            SorrelinAudioProcessor::midiBackendFactory() = [s = system] { return std::make_unique<FakeMidiBackend> (s); };
            processor = std::make_unique<SorrelinAudioProcessor>();
            panel = std::make_unique<AdvancedPanel1> (*processor);
            settle();
        }

        // The panel was built on the processor, so it goes first. The factory is reset to null
        // last so that no later test picks up the fake backend.
        void TearDown() override
        {
            panel.reset();
            processor.reset();
            SorrelinAudioProcessor::midiBackendFactory() = nullptr;
        }

        /** Lets the combo boxes' posted changes run. */
        static void settle() { pumpMessagesFor (30); }

        // The tests compare the result with plain values, such as 55.5 after the limiter release
        // slider is set to 55.5, so this reads the value in the control's own units.
        float param (int index) const { return processor->getParameterValue (index); }

        // Captured by the backend factory lambda, so sources added here are visible to every
        // backend that factory makes.
        std::shared_ptr<FakeMidiSystem> system;
        std::unique_ptr<SorrelinAudioProcessor> processor;
        std::unique_ptr<AdvancedPanel1> panel;
    };

    // Flattens a combo into text:id pairs joined by single spaces, in item order, for example "1
    // (Off):2 2:3 4:5 8:9" for oversampling. The expected strings therefore fix the order of items
    // as well as their ids.
    juce::String itemsOf (const juce::ComboBox& combo)
    {
        juce::StringArray items;
        for (int i = 0; i < combo.getNumItems(); ++i)
            items.add (combo.getItemText (i) + ":" + juce::String (combo.getItemId (i)));
        return items.joinIntoString (" ");
    }

    /** Counts the host change gestures per parameter index. */
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        // Listens to every non-null entry of paramsById. The destructor removes itself from the
        // same list, so the counter must be destroyed before the processor, which holds for a
        // local inside a test body.
        explicit GestureCounter (SorrelinAudioProcessor& p) : processor (p)
        {
            for (auto* parameter : processor.paramsById)
                if (parameter != nullptr)
                    parameter->addListener (this);
        }

        ~GestureCounter() override
        {
            for (auto* parameter : processor.paramsById)
                if (parameter != nullptr)
                    parameter->removeListener (this);
        }

        void parameterValueChanged (int, float) override {}
        // Events are recorded in call order as "index+" for a start and "index-" for an end. Host
        // index 23, for example, is logged as 24.
        void parameterGestureChanged (int hostIndex, bool starting) override
        {
            // The host list skips index 4, which has no host parameter.
            const int index = hostIndex >= 4 ? hostIndex + 1 : hostIndex;
            events.add (juce::String (index) + (starting ? "+" : "-"));
        }

        SorrelinAudioProcessor& processor;
        juce::StringArray events;
    };
}

// Pins the exact child order, each child's kind, name and text, and the design size of 700 × 380.
// The panel itself starts hidden, while each of its children is visible.
TEST_F (AdvancedPanel, HasItsChildrenInTableOrderWithTheirKindsNamesAndTexts)
{
    // Chooses which cast and which checks each row receives in the switch below.
    enum Kind { label, slider, combo, toggle, image };
    struct Row { juce::Component* child; Kind kind; const char* name; juce::String text; };

    const Row rows[] = {
        { panel->oversamplingCombo.get(), combo, "new combo box", "1 (Off):2 2:3 4:5 8:9" },
        { panel->versionLabel.get(), label, "new label", AdvancedPanel1::versionText() },
        { panel->lfoFreqSlider.get(), slider, "lookahead slider", {} },
        { panel->filterTypeCombo.get(), combo, "new combo box", "Bandpass:2 Lowpass:6 Highpass:7 Notch:5" },
        { panel->filterLabel.get(), label, "new label", "FILTER" },
        { panel->filterQSlider.get(), slider, "lookahead slider", {} },
        { panel->filterQLabel.get(), label, "new label", "Q" },
        { panel->madeWithLabel.get(), label, "new label", "made with Juce" },
        { panel->midiProgChangeModeCombo.get(), combo, "new combo box", "Off:1 Index:2 Name:3" },
        { panel->midiProgChangeModeLabel.get(), label, "new label", "Midi Program Change Mode" },
        { panel->midiChannelLabel.get(), label, "new label", "Midi Channel" },
        { panel->midiChannelCombo.get(), combo, "new combo box",
          "All:1 1:2 2:3 3:4 4:5 5:6 6:7 7:8 8:9 9:10 10:11 11:12 12:13 13:14 14:15 15:16 16:17" },
        { panel->limiterReleaseSlider.get(), slider, "normal slider", {} },
        { panel->limiterReleaseLabel.get(), label, "new label", "LIMITER\nRELEASE" },
        { panel->midiFromDawToggle.get(), toggle, "new toggle button", "" },
        { panel->midiFromDawLabel.get(), label, "new label", "MIDI Receive  : DAW" },
        { panel->lfoLabel.get(), label, "new label", "LFO" },
        { panel->lfoDepthSlider.get(), slider, "lookahead slider", {} },
        { panel->lfoDestinationCombo.get(), combo, "new combo box",
          "Off:1 Drive 1:2 Drive 2:3 Drive 3:5 Drive 1,2,3:8 Band Freq:9 Tubes LP Freq:17 InterMod:33" },
        { panel->lfoDepthLabel.get(), label, "new label", "DEPTH" },
        { panel->lfoFreqLabel.get(), label, "new label", "FREQ" },
        { panel->lfoDestinationLabel.get(), label, "new label", "DESTINATION" },
        { panel->lfoWaveformButton.get(), image, "", "new button" },
        { panel->sideLabel.get(), label, "new label", "SIDE" },
        { panel->sideDestinationLabel.get(), label, "new label", "DESTINATION" },
        { panel->sideDestinationCombo.get(), combo, "new combo box", "Off:1 Drive 1:2 Drive 2:3 Drive 3:5 Drive 1,2,3:8" },
        { panel->sideModeLabel.get(), label, "new label", "MODE" },
        { panel->sideModeCombo.get(), combo, "new combo box", "Increase:2 Duck:3" },
        { panel->sideReleaseSlider.get(), slider, "normal slider", {} },
        { panel->sideReleaseLabel.get(), label, "new label", "RELEASE" },
        { panel->sideDepthSlider.get(), slider, "normal slider", {} },
        { panel->sideDepthLabel.get(), label, "new label", "DEPTH" },
        { panel->autoGainTimeSlider.get(), slider, "normal slider", {} },
        { panel->autoGainTimeLabel.get(), label, "new label", "RMS TIME" },
        { panel->autoGainLabel.get(), label, "new label", "AUTO GAIN" },
        { panel->autoGainAmountSlider.get(), slider, "normal slider", {} },
        { panel->autoGainAmountLabel.get(), label, "new label", "AMOUNT" },
        { panel->closeCaptionLabel.get(), label, "new label", "X\n" },
        { panel->closeButton.get(), image, "new button", "new button" },
        { panel->lfoSyncCombo.get(), combo, "new combo box",
          "Free:1 4 bars:2 3 bars:3 2 bars:4 1 bar:5 1/2 d:6 1/2:7 1/4 d:8 1/4:9 1/4 tr:10 1/8 d:11 1/8:12 "
          "1/8 tr:13 1/16 d:14 1/16:15 1/16 tr:16 1/32 d:17 1/32:18" },
        { panel->unitMsLabel1.get(), label, "new label", "ms" },
        { panel->unitHzLabel.get(), label, "new label", "Hz" },
        { panel->unitMsLabel2.get(), label, "new label", "ms" },
        { panel->unitMsLabel3.get(), label, "new label", "ms" },
        { panel->oversamplingLabel.get(), label, "new label", "OVERSAMPLING :" },
        { panel->outOfBandGainSlider.get(), slider, "mid_is_zero_slider", {} },
        { panel->outOfBandGainLabel.get(), label, "new label", "OUT BAND\nGAIN\n" },
        { panel->filterSlopeCombo.get(), combo, "new combo box", "12:2 24:3 30:4 48:5" },
        { panel->filterSlopeLabel.get(), label, "new label", "dB / OCT" },
        { panel->stereoSpreadSlider.get(), slider, "slider", {} },
        { panel->stereoSpreadLabel.get(), label, "new label", "STEREO" },
    };

    // ASSERT because every later check pairs rows with children by position; a wrong count would
    // misalign them all.
    ASSERT_EQ (panel->getNumChildComponents(), (int) std::size (rows));
    EXPECT_EQ (panel->getWidth(), 700);
    EXPECT_EQ (panel->getHeight(), 380);
    EXPECT_FALSE (panel->isVisible());

    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const auto& row = rows[i];
        // The trace shows the 1-based row number and its text, so a failure points straight at the
        // child.
        SCOPED_TRACE (juce::String (i + 1) + " " + row.text);
        ASSERT_EQ (panel->getChildComponent (i), row.child);
        EXPECT_TRUE (row.child->isVisible());
        EXPECT_EQ (row.child->getName(), row.name);

        switch (row.kind)
        {
            case label:
            {
                auto* l = dynamic_cast<juce::Label*> (row.child);
                ASSERT_NE (l, nullptr);
                EXPECT_EQ (l->getText(), row.text);
                EXPECT_FALSE (l->isEditable());
                break;
            }
            case combo:
            {
                auto* c = dynamic_cast<juce::ComboBox*> (row.child);
                ASSERT_NE (c, nullptr);
                EXPECT_EQ (itemsOf (*c), row.text);
                EXPECT_FALSE (c->isTextEditable());
                // Every combo shows "Type" when nothing is selected. That is what the refresh
                // tests see when a value maps to no item and the selected id is 0.
                EXPECT_EQ (c->getTextWhenNothingSelected(), "Type");
                break;
            }
            case slider:
            {
                auto* s = dynamic_cast<juce::Slider*> (row.child);
                ASSERT_NE (s, nullptr);
                EXPECT_EQ (s->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
                EXPECT_EQ (s->getTextBoxPosition(), juce::Slider::TextBoxBelow);
                EXPECT_TRUE (s->isTextBoxEditable());
                break;
            }
            // The toggle's own text is empty; its visible caption is the midiFromDawLabel row
            // after it.
            case toggle:
                EXPECT_NE (dynamic_cast<juce::ToggleButton*> (row.child), nullptr);
                EXPECT_EQ (dynamic_cast<juce::Button*> (row.child)->getButtonText(), row.text);
                break;
            // The waveform button has an empty name but the same text as the close button, so name
            // and text are checked separately.
            case image:
                EXPECT_NE (dynamic_cast<juce::ImageButton*> (row.child), nullptr);
                EXPECT_EQ (dynamic_cast<juce::Button*> (row.child)->getButtonText(), row.text);
                break;
        }
    }

    // Only the filter-type combo brings a look of its own.
    for (auto* child : panel->getChildren())
        EXPECT_EQ (&child->getLookAndFeel() == &panel->getLookAndFeel(), child != panel->filterTypeCombo.get());
}

// Checks each slider's range, step, skew, the absence of symmetric skew, its double-click return,
// and an explicit focus order of 1.
TEST_F (AdvancedPanel, SlidersHaveTheirRangesSkewsAndDoubleClickValues)
{
    struct Row { juce::Slider* slider; double min, max, interval, skew; bool hasReturn; double returnValue; };
    const Row rows[] = {
        { panel->lfoFreqSlider.get(), 0.01, 400, 0.01, 0.2, true, 0.5 },
        { panel->filterQSlider.get(), 0.1, 10, 0.1, 0.4, true, 2 },
        { panel->limiterReleaseSlider.get(), 0, 200, 0.1, 0.35, false, 0 },
        { panel->lfoDepthSlider.get(), 0, 100, 0.1, 1, true, 0 },
        { panel->sideReleaseSlider.get(), 0, 4000, 0.1, 0.35, true, 1000 },
        { panel->sideDepthSlider.get(), 0, 100, 0.1, 0.35, true, 0 },
        { panel->autoGainTimeSlider.get(), 1, 10000, 0.1, 0.35, true, 1000 },
        { panel->autoGainAmountSlider.get(), 1, 100, 0.1, 1, false, 0 },
        { panel->outOfBandGainSlider.get(), -30, 30, 0.1, 1, true, 0 },
        { panel->stereoSpreadSlider.get(), 0, 100, 0.1, 1, true, 0 },
    };

    for (const auto& row : rows)
    {
        // The maximum is added to the trace because several sliders share one name, such as
        // "normal slider" and "lookahead slider".
        SCOPED_TRACE (row.slider->getName() + " " + juce::String (row.max));
        EXPECT_DOUBLE_EQ (row.slider->getMinimum(), row.min);
        EXPECT_DOUBLE_EQ (row.slider->getMaximum(), row.max);
        EXPECT_DOUBLE_EQ (row.slider->getInterval(), row.interval);
        EXPECT_NEAR (row.slider->getSkewFactor(), row.skew, 1e-9);
        EXPECT_FALSE (row.slider->isSymmetricSkew());
        EXPECT_EQ (row.slider->isDoubleClickReturnEnabled(), row.hasReturn);
        // The return value is checked only where double-click return is enabled; limiter release
        // and auto gain amount have none.
        if (row.hasReturn)
        {
            EXPECT_DOUBLE_EQ (row.slider->getDoubleClickReturnValue(), row.returnValue);
        }
        EXPECT_EQ (row.slider->getExplicitFocusOrder(), 1);
    }

    EXPECT_EQ (panel->filterQSlider->getTooltip(), "relative amount of  compression in quiet parts");
}

// Checks a fixed version prefix followed by a build date and time of fixed width.
TEST_F (AdvancedPanel, VersionLineNamesTheVersionAndTheBuildTime)
{
    const auto text = panel->versionLabel->getText();
    EXPECT_TRUE (text.startsWith ("version 1.2.1 - ")) << text;
    // "Mmm dd yyyy - hh:mm:ss", the day padded with a blank
    const auto rest = text.fromFirstOccurrenceOf ("version 1.2.1 - ", false, false);
    // 11 characters for the date, 3 for " - " and 8 for the time, 22 in all. A single-digit day
    // keeps the width by padding with a blank.
    EXPECT_EQ (rest.length(), 11 + 3 + 8) << rest;
    EXPECT_EQ (rest.substring (11, 14), " - ");
    // Only the time part is checked for digits and colons; the date part is checked by length
    // alone.
    EXPECT_TRUE (rest.substring (14).containsOnly ("0123456789:")) << rest;
}

TEST_F (AdvancedPanel, PlacesItsChildrenAtProportionsOfItsSize)
{
    struct Case { int w, h; juce::Component* child; juce::Rectangle<int> expected; };
    // Bounds scale with the panel size. lfoFreqSlider is {156, 114, 80, 89} at 700 × 380 and
    // exactly doubles at 1400 × 760. At 700 × 385, 114 × 385 / 380 = 115.5 becomes 116 and 89 ×
    // 385 / 380 ≈ 90.2 becomes 90. A 0 × 0 panel collapses the child to nothing.
    const Case cases[] = {
        { 700, 380, panel->oversamplingCombo.get(), { 378, 232, 82, 21 } },
        { 700, 380, panel->lfoFreqSlider.get(), { 156, 114, 80, 89 } },
        { 700, 380, panel->closeButton.get(), { 676, 4, 21, 20 } },
        { 700, 380, panel->closeCaptionLabel.get(), { 680, 4, 16, 14 } },
        { 700, 380, panel->versionLabel.get(), { 488, 359, 192, 17 } },
        { 700, 380, panel->stereoSpreadLabel.get(), { 356, 270, 60, 22 } },
        { 700, 385, panel->oversamplingCombo.get(), { 378, 235, 82, 21 } },
        { 700, 385, panel->lfoFreqSlider.get(), { 156, 116, 80, 90 } },
        { 1400, 760, panel->lfoFreqSlider.get(), { 312, 228, 160, 178 } },
        { 1400, 760, panel->midiFromDawToggle.get(), { 1300, 640, 64, 50 } },
        { 0, 0, panel->sideModeCombo.get(), { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " " + c.expected.toString());
        panel->setSize (c.w, c.h);
        EXPECT_EQ (c.child->getBounds(), c.expected);
    }
}

TEST_F (AdvancedPanel, ShrinksLabelFontsOnlyBelowTheDesignSize)
{
    // Maps each label child to its design font height; 29 entries, one per label in the child
    // table.
    const auto& heights = panel->getLabelFontHeights();
    ASSERT_EQ (heights.size(), 29u);
    EXPECT_FLOAT_EQ (heights.at (panel->versionLabel.get()), 11.0f);
    EXPECT_FLOAT_EQ (heights.at (panel->filterLabel.get()), 16.0f);
    EXPECT_FLOAT_EQ (heights.at (panel->closeCaptionLabel.get()), 12.0f);

    struct Case { int w, h; float expected14; float expected16; };
    // The font height is scaled by the smaller of w / 700 and h / 380 when that is below 1, plus
    // 0.5, and never grows above the design height. 350 × 380 gives 14 × 0.5 + 0.5 = 7.5. 1400 ×
    // 300 uses 300 / 380. 0 × 0 leaves only the 0.5.
    const Case cases[] = {
        { 700, 380, 14.0f, 16.0f },
        { 700, 385, 14.0f, 16.0f },
        { 1400, 760, 14.0f, 16.0f },
        { 699, 380, 14.0f * 699.0f / 700.0f + 0.5f, 16.0f * 699.0f / 700.0f + 0.5f },
        { 350, 380, 7.5f, 8.5f },
        { 1400, 300, 14.0f * 300.0f / 380.0f + 0.5f, 16.0f * 300.0f / 380.0f + 0.5f },
        { 0, 0, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        panel->setSize (c.w, c.h);
        EXPECT_NEAR (panel->midiChannelLabel->getFont().getHeight(), c.expected14, 1e-4);
        EXPECT_NEAR (panel->sideLabel->getFont().getHeight(), c.expected16, 1e-4);
        // Resizing keeps the font plain, so the scaling never turns bold on.
        EXPECT_FALSE (panel->sideLabel->getFont().isBold());
    }

    // Back at the design size every label has its design height again.
    panel->setSize (700, 380);
    // Heights must come back exactly to the stored design values. That would fail if each resize
    // scaled the already shrunk current font instead of the stored height.
    for (const auto& [label, height] : heights)
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), height) << label->getText();
}

TEST_F (AdvancedPanel, EveryBoundControlWritesItsParameterAndMarksThePresetModified)
{
    using Action = std::function<void()>;
    // Both helpers build deferred actions, so each one runs inside the loop, after the cases
    // before it. Synchronous notification makes the write land before the checks that follow.
    auto pick = [] (juce::ComboBox& combo, int id) { return [&combo, id] { combo.setSelectedId (id, juce::sendNotificationSync); }; };
    auto turn = [] (juce::Slider& slider, double v) { return [&slider, v] { slider.setValue (v, juce::sendNotificationSync); }; };

    struct Case { const char* name; Action action; int index; float expected; };
    // Combo cases store id − 1. For destinations this gives 1, 2 and 4 for the single drives, 7
    // for all three, and 8, 16 and 32 for the rest. The waveform case expects 9, the step after 0,
    // so it relies on the waveform parameter starting at 0.
    const Case cases[] = {
        { "oversampling 4", pick (*panel->oversamplingCombo, 5), ParamIndex::overSampleFactor, 4 },
        { "oversampling off", pick (*panel->oversamplingCombo, 2), ParamIndex::overSampleFactor, 1 },
        { "notch", pick (*panel->filterTypeCombo, 5), ParamIndex::bpFilterType, 4 },
        { "lowpass", pick (*panel->filterTypeCombo, 6), ParamIndex::bpFilterType, 5 },
        { "highpass", pick (*panel->filterTypeCombo, 7), ParamIndex::bpFilterType, 6 },
        { "lfo to intermod", pick (*panel->lfoDestinationCombo, 33), ParamIndex::lfoDestinations, 32 },
        { "lfo to drives", pick (*panel->lfoDestinationCombo, 8), ParamIndex::lfoDestinations, 7 },
        { "side to drive 3", pick (*panel->sideDestinationCombo, 5), ParamIndex::sideChainDestinations, 4 },
        { "duck", pick (*panel->sideModeCombo, 3), ParamIndex::sideChainMode, 2 },
        { "slope 48", pick (*panel->filterSlopeCombo, 5), ParamIndex::bandSlope, 4 },
        { "slope 30", pick (*panel->filterSlopeCombo, 4), ParamIndex::bandSlope, 3 },
        { "sync 1/4", pick (*panel->lfoSyncCombo, 9), ParamIndex::lfoFrac, 8 },
        { "q", turn (*panel->filterQSlider, 3.3), ParamIndex::bpFilterQ, 3.3f },
        { "limiter release", turn (*panel->limiterReleaseSlider, 55.5), ParamIndex::limiterRelease, 55.5f },
        { "lfo depth", turn (*panel->lfoDepthSlider, 42), ParamIndex::lfoDepth, 42 },
        { "lfo rate", turn (*panel->lfoFreqSlider, 7.25), ParamIndex::lfoFreq, 7.25f },
        { "side release", turn (*panel->sideReleaseSlider, 2500), ParamIndex::sideRelease, 2500 },
        { "side depth", turn (*panel->sideDepthSlider, 12.5), ParamIndex::sideDepth, 12.5f },
        { "rms time", turn (*panel->autoGainTimeSlider, 300), ParamIndex::autoGainRmsTime, 300 },
        { "auto gain amount", turn (*panel->autoGainAmountSlider, 80), ParamIndex::autoGainAmount, 80 },
        { "out of band gain", turn (*panel->outOfBandGainSlider, -12.5), ParamIndex::outOfBandGain, -12.5f },
        { "stereo spread", turn (*panel->stereoSpreadSlider, 35), ParamIndex::stereoSpread, 35 },
        { "waveform", [this] { panel->buttonClicked (panel->lfoWaveformButton.get()); }, ParamIndex::lfoWaveform, 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset before each action, so a 1 afterwards proves that this action marked the preset
        // modified.
        processor->presetModified = 0;
        c.action();
        EXPECT_NEAR (param (c.index), c.expected, 1e-4);
        EXPECT_EQ (processor->presetModified.load(), 1);
    }
}

TEST_F (AdvancedPanel, OnlySliderDragsReportChangeGestures)
{
    GestureCounter gestures (*processor);

    // Indices are in the counter's numbering, where host indices from 4 up are already shifted one
    // higher.
    const std::pair<juce::Slider*, int> sliders[] = {
        { panel->lfoFreqSlider.get(), 24 },       { panel->filterQSlider.get(), 12 },
        { panel->limiterReleaseSlider.get(), 14 }, { panel->lfoDepthSlider.get(), 23 },
        { panel->sideReleaseSlider.get(), 32 },   { panel->sideDepthSlider.get(), 33 },
        { panel->autoGainTimeSlider.get(), 36 },  { panel->autoGainAmountSlider.get(), 37 },
        { panel->outOfBandGainSlider.get(), 38 }, { panel->stereoSpreadSlider.get(), 34 },
    };

    for (const auto& [slider, index] : sliders)
    {
        SCOPED_TRACE (index);
        gestures.events.clear();
        panel->sliderDragStarted (slider);
        // The value changes between the drag start and the drag end, as it would during a real
        // drag. Here it is moved to the middle of the range, for example 100 of 0 … 200 for
        // limiter release.
        slider->setValue (slider->getMinimum() + 0.5 * (slider->getMaximum() - slider->getMinimum()), juce::sendNotificationSync);
        panel->sliderDragEnded (slider);
        // The rate slider also sets the sync fraction to "Free", but reports its gesture on the rate alone.
        EXPECT_EQ (gestures.events.joinIntoString (" "), juce::String (index) + "+ " + juce::String (index) + "-");
    }

    // Combo picks, the waveform button, and a drag on a slider the panel does not own must report
    // no gesture at all.
    gestures.events.clear();
    panel->oversamplingCombo->setSelectedId (9, juce::sendNotificationSync);
    panel->lfoSyncCombo->setSelectedId (5, juce::sendNotificationSync);
    panel->buttonClicked (panel->lfoWaveformButton.get());
    juce::Slider stranger;
    panel->sliderDragStarted (&stranger);
    panel->sliderDragEnded (&stranger);
    EXPECT_TRUE (gestures.events.isEmpty()) << gestures.events.joinIntoString (" ");
}

TEST_F (AdvancedPanel, RefreshReadsEachValueWithItsOwnConversion)
{
    struct Case { const char* name; int index; float value; juce::ComboBox* combo; int expectedId; };
    // Each combo converts the stored value in its own way. Filter type rounds and shows older
    // values 2 and 3 as lowpass and highpass: 4.4 → id 5, 5.6 → id 7. LFO destination and sync
    // round: 0.9 → id 2, 16.5 → id 18. Side destination, side mode, oversampling and slope
    // truncate: 0.9 → id 1, 2.7 → id 3, 7.9 → 7, which has no item, so id 0. A value with no item
    // selects id 0.
    const Case cases[] = {
        { "bandpass", 11, 1, panel->filterTypeCombo.get(), 2 },
        { "older lowpass shows lowpass", 11, 2, panel->filterTypeCombo.get(), 6 },
        { "older highpass shows highpass", 11, 3, panel->filterTypeCombo.get(), 7 },
        { "notch", 11, 4.4f, panel->filterTypeCombo.get(), 5 },
        { "highpass", 11, 5.6f, panel->filterTypeCombo.get(), 7 },
        { "type without item", 11, 8, panel->filterTypeCombo.get(), 0 },
        { "lfo destination rounds", 25, 0.9f, panel->lfoDestinationCombo.get(), 2 },
        { "side destination truncates", 31, 0.9f, panel->sideDestinationCombo.get(), 1 },
        { "mask without item", 25, 3, panel->lfoDestinationCombo.get(), 0 },
        { "side mode 0 has no item", 30, 0, panel->sideModeCombo.get(), 0 },
        { "duck", 30, 2.7f, panel->sideModeCombo.get(), 3 },
        { "oversampling truncates", 39, 7.9f, panel->oversamplingCombo.get(), 0 },
        { "oversampling 8", 39, 8, panel->oversamplingCombo.get(), 9 },
        { "slope truncates", 41, 2.9f, panel->filterSlopeCombo.get(), 3 },
        { "sync rounds", 27, 16.5f, panel->lfoSyncCombo.get(), 18 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->setParameterValue (c.index, c.value, 0);
        // Taken after the set, so the final check catches any write that the refresh posts and
        // settle then runs.
        const float before = param (c.index);
        panel->update_UI();
        EXPECT_EQ (c.combo->getSelectedId(), c.expectedId);
        if (c.expectedId == 0)
        {
            EXPECT_TRUE (c.combo->getText().isEmpty()); // so the combo shows "Type"
        }
        settle();
        EXPECT_EQ (param (c.index), before); // nothing is written back
    }

    // A value outside a slider's range shows clamped and stays as it is.
    processor->setParameterValue (ParamIndex::autoGainRmsTime, 0.0f, 0);
    processor->setParameterValue (ParamIndex::lfoFreq, 20000.0f, 0);
    panel->update_UI();
    settle();
    // The displayed values are clamped to the slider limits of 1 and 400, while the stored
    // parameters below keep 0 and 20000.
    EXPECT_DOUBLE_EQ (panel->autoGainTimeSlider->getValue(), 1.0);
    EXPECT_DOUBLE_EQ (panel->lfoFreqSlider->getValue(), 400.0);
    EXPECT_EQ (param (ParamIndex::autoGainRmsTime), 0.0f);
    EXPECT_EQ (param (ParamIndex::lfoFreq), 20000.0f);
}

TEST_F (AdvancedPanel, RefreshShowsEverySlidersOwnParameter)
{
    // Distinct values inside every range, so that a slider showing another's parameter is seen.
    struct Case { juce::Slider* slider; int index; float value; };
    const Case cases[] = {
        { panel->filterQSlider.get(), ParamIndex::bpFilterQ, 3.7f },
        { panel->sideReleaseSlider.get(), ParamIndex::sideRelease, 2345.6f },
        { panel->limiterReleaseSlider.get(), ParamIndex::limiterRelease, 123.4f },
        { panel->lfoDepthSlider.get(), ParamIndex::lfoDepth, 45.6f },
        { panel->sideDepthSlider.get(), ParamIndex::sideDepth, 67.8f },
        { panel->lfoFreqSlider.get(), ParamIndex::lfoFreq, 12.34f },
        { panel->autoGainTimeSlider.get(), ParamIndex::autoGainRmsTime, 5678.9f },
        { panel->autoGainAmountSlider.get(), ParamIndex::autoGainAmount, 34.5f },
        { panel->outOfBandGainSlider.get(), ParamIndex::outOfBandGain, -12.3f },
        { panel->stereoSpreadSlider.get(), ParamIndex::stereoSpread, 78.9f },
    };

    for (const auto& c : cases)
        processor->setParameterValue (c.index, c.value, 0);
    panel->update_UI();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (xgetParameterName (c.index));
        EXPECT_NEAR (param (c.index), c.value, 1e-3) << "the parameter takes the value";
        // Each value lies on its slider's step, so the tolerance only absorbs float-to-double
        // differences. A slider bound to another slider's parameter would miss by far more than
        // that.
        EXPECT_NEAR (c.slider->getValue(), c.value, 0.006);
    }
}

TEST_F (AdvancedPanel, TempoSyncSetsTheRateFromTheHostTempo)
{
    ASSERT_EQ (processor->mHostBpm.load(), 120.0f);

    struct Case { const char* item; int id; double hz; };
    // At 120 BPM a quarter note lasts 0.5 s, so "1/4" is 2 Hz, "1 bar" (four quarters) 0.5 Hz and
    // "4 bars" 0.125 Hz. A dotted value divides by 1.5, so "1/4 d" ≈ 1.333 Hz. A triplet
    // multiplies by 1.5, so "1/8 tr" = 4 × 1.5 = 6 Hz.
    const Case cases[] = {
        { "4 bars", 2, 0.125 }, { "1 bar", 5, 0.5 }, { "1/4 d", 8, 2.0 / 1.5 }, { "1/4", 9, 2.0 },
        { "1/8 tr", 13, 6.0 }, { "1/16", 15, 8.0 }, { "1/32", 18, 16.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        panel->lfoSyncCombo->setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (panel->lfoSyncCombo->getText(), c.item);
        EXPECT_NEAR (param (ParamIndex::lfoFreq), c.hz, 1e-4);
        EXPECT_NEAR (panel->lfoFreqSlider->getValue(), c.hz, 0.006); // shown at once, to the slider's step
        // lfoFrac stores id − 1, for example "1/4", id 9, stores 8.
        EXPECT_EQ (param (ParamIndex::lfoFrac), (float) (c.id - 1));
    }

    // "Free" keeps the rate; turning the rate by hand ends the sync at once.
    panel->lfoSyncCombo->setSelectedId (9, juce::sendNotificationSync);
    panel->lfoSyncCombo->setSelectedId (1, juce::sendNotificationSync);
    // 2 Hz is the rate that "1/4" set, and "Free" leaves it in place.
    EXPECT_NEAR (param (ParamIndex::lfoFreq), 2.0, 1e-4);

    panel->lfoSyncCombo->setSelectedId (5, juce::sendNotificationSync);
    // One synchronous slider change is enough, with no message pump: lfoFrac drops to 0 and the
    // combo shows "Free".
    panel->lfoFreqSlider->setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (param (ParamIndex::lfoFrac), 0.0f);
    EXPECT_NEAR (param (ParamIndex::lfoFreq), 3.0, 1e-4);
    EXPECT_EQ (panel->lfoSyncCombo->getText(), "Free");
}

TEST_F (AdvancedPanel, WaveformButtonStepsThroughTheCycle)
{
    struct Case { int current, next; };
    // nextWaveform walks 0 → 9 → 1 → 3 → 4 → 6 → 11 → 0. Any value outside that cycle, including
    // 2, 7, 12 and −1, steps to 0.
    for (const auto& c : { Case { 0, 9 }, Case { 9, 1 }, Case { 1, 3 }, Case { 3, 4 }, Case { 4, 6 }, Case { 6, 11 },
                           Case { 11, 0 }, Case { 7, 0 }, Case { 2, 0 }, Case { 12, 0 }, Case { -1, 0 } })
        EXPECT_EQ (AdvancedPanel1::nextWaveform (c.current), c.next) << c.current;

    // The button reads the integer part, the picture the nearest: 2.6 steps as 2 (to 0).
    processor->setParameterValue (ParamIndex::lfoWaveform, 2.6f, 0);
    panel->buttonClicked (panel->lfoWaveformButton.get());
    EXPECT_EQ (param (ParamIndex::lfoWaveform), 0.0f);

    // Seven clicks from 0 must visit the whole cycle once and end back at 0.
    int visited[7] = {};
    for (auto& v : visited)
    {
        panel->buttonClicked (panel->lfoWaveformButton.get());
        v = (int) param (ParamIndex::lfoWaveform);
    }
    EXPECT_EQ (std::vector<int> (std::begin (visited), std::end (visited)), (std::vector<int> { 9, 1, 3, 4, 6, 11, 0 }));

    EXPECT_FALSE (AdvancedPanel1 (*processor).lfoWaveformButton->getNormalImage().isValid()); // until the first dependant refresh

    struct Picture { float waveform; const char* picture; };
    // The picture follows the nearest value: 2.6 shows as 3, saw down. 7 and 11 share the noise
    // picture, and 5, 10 and 12 show the same picture as 1.
    const Picture pictures[] = {
        { 0, "lfo_sine_png" },       { 3, "lfo_saw_down_png" }, { 4, "lfo_saw_up_png" },   { 6, "lfo_pulse_png" },
        { 7, "lfo_noise_png" },      { 11, "lfo_noise_png" },   { 9, "lfo_triangle_png" }, { 1, "lfo_square_png" },
        { 2.6f, "lfo_saw_down_png" }, { 5, "lfo_square_png" },  { 12, "lfo_square_png" },  { 10, "lfo_square_png" },
    };

    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.waveform);
        processor->setParameterValue (ParamIndex::lfoWaveform, p.waveform, 0);
        panel->update_dependant_UI();
        const auto expected = artwork::get (p.picture);
        ASSERT_TRUE (expected.isValid());
        EXPECT_EQ (panel->lfoWaveformButton->getNormalImage(), expected);
        EXPECT_EQ (panel->lfoWaveformButton->getOverImage(), expected); // no over or down picture of its own
    }
}

TEST_F (AdvancedPanel, QWorksOnlyForBandPassAndNotch)
{
    struct Case { float type; bool enabled; };
    // Q is enabled only when the type rounds to 1 or 4: 0.6 → 1 and 3.5 → 4 enable it. 2, 3, 5, 6,
    // 7 and 10 disable it.
    for (const auto& c : { Case { 1, true }, Case { 4, true }, Case { 0.6f, true }, Case { 3.5f, true },
                           Case { 7, false }, Case { 2, false }, Case { 3, false }, Case { 5, false },
                           Case { 6, false }, Case { 10, false } })
    {
        SCOPED_TRACE (c.type);
        processor->setParameterValue (ParamIndex::bpFilterType, c.type, 0);
        panel->update_dependant_UI();
        EXPECT_EQ (panel->filterQSlider->isEnabled(), c.enabled);
    }

    // Choosing a type in the combo updates the Q slider at once.
    panel->filterTypeCombo->setSelectedId (6, juce::sendNotificationSync);
    EXPECT_FALSE (panel->filterQSlider->isEnabled());
    panel->filterTypeCombo->setSelectedId (5, juce::sendNotificationSync);
    EXPECT_TRUE (panel->filterQSlider->isEnabled());
}

TEST_F (AdvancedPanel, MidiSettingsReachTheProcessorTheUserDefaultsAndTheMidiInput)
{
    using sorrelin::UserDefaults::getInteger;

    // Opening the panel stores what it shows, and starts nothing while the mode is off.
    EXPECT_EQ (getInteger ("kAppPrefMidiProgChangeMode", 99), 0);
    // 99 is the fallback getInteger returns when a key is absent, so 0 and −1 prove that opening
    // the panel stored its shown values. The channel "All", id 1, is stored as −1.
    EXPECT_EQ (getInteger ("kAppPrefMidiChannel", 99), -1);
    EXPECT_EQ (processor->getMidiWrapper(), nullptr);

    // The channel is stored as id − 2: id 6, shown as "5", becomes 4.
    panel->midiChannelCombo->setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (processor->mMidiProgChangeChannel.load(), 4);
    EXPECT_EQ (getInteger ("kAppPrefMidiChannel", 99), 4);
    EXPECT_EQ (processor->getMidiWrapper(), nullptr); // the channel never starts the input

    // The mode is stored as id − 1: "Name", id 3, becomes 2. A nonzero mode makes the processor
    // build a MIDI wrapper with an input port connected to the one fake source.
    panel->midiProgChangeModeCombo->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor->mMidiProgChangeMode.load(), 2);
    EXPECT_EQ (getInteger ("kAppPrefMidiProgChangeMode", 99), 2);
    ASSERT_NE (processor->getMidiWrapper(), nullptr);
    EXPECT_TRUE (processor->getMidiWrapper()->has_input_port());
    EXPECT_EQ (processor->getMidiWrapper()->connected_source_count(), 1);

    // Receiving from the host breaks the sources off; switching back reconnects them.
    panel->midiFromDawToggle->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor->mMidiReceiveFromDAW.load(), 1);
    EXPECT_EQ (processor->getMidiWrapper()->connected_source_count(), 0);
    EXPECT_TRUE (processor->getMidiWrapper()->has_input_port());

    panel->midiFromDawToggle->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (processor->mMidiReceiveFromDAW.load(), 0);
    EXPECT_EQ (processor->getMidiWrapper()->connected_source_count(), 1);

    // "Off" only stores 0.
    panel->midiProgChangeModeCombo->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->mMidiProgChangeMode.load(), 0);
    EXPECT_EQ (getInteger ("kAppPrefMidiProgChangeMode", 99), 0);
    EXPECT_EQ (processor->getMidiWrapper()->connected_source_count(), 1);

    // With mode and controller mode off, leaving the host's MIDI starts nothing.
    panel->midiFromDawToggle->setToggleState (true, juce::sendNotificationSync);
    panel->midiFromDawToggle->setToggleState (false, juce::sendNotificationSync);
    // Because the mode is 0 here, returning from the host's MIDI leaves 0 connected sources,
    // unlike the reconnect seen earlier.
    EXPECT_EQ (processor->getMidiWrapper()->connected_source_count(), 0);
}

TEST_F (AdvancedPanel, RefreshMirrorsMidiFieldsAndStoresOutOfRangeOnesAsNoChannel)
{
    using sorrelin::UserDefaults::getInteger;

    // Channel 15 shows as item "16" (id 17, channel + 2). Mode 1 shows as "Index" (id 2).
    processor->mMidiProgChangeChannel = 15;
    processor->mMidiProgChangeMode = 1;
    processor->mMidiReceiveFromDAW = 1; // the host supplies MIDI: the input stays closed
    panel->update_UI();
    EXPECT_EQ (panel->midiChannelCombo->getText(), "16");
    EXPECT_EQ (panel->midiProgChangeModeCombo->getText(), "Index");
    EXPECT_TRUE (panel->midiFromDawToggle->getToggleState());
    // settle runs the changes the combos posted, which write the shown values back into user
    // defaults.
    settle();
    EXPECT_EQ (getInteger ("kAppPrefMidiChannel", 99), 15);
    EXPECT_EQ (getInteger ("kAppPrefMidiProgChangeMode", 99), 1);
    EXPECT_EQ (processor->getMidiWrapper(), nullptr);

    // Values a host state may bring that have no item: the posted change stores what the combo reads, 0 - 2 and 0 - 1.
    processor->mMidiProgChangeChannel = 40;
    processor->mMidiProgChangeMode = 7;
    processor->mMidiReceiveFromDAW = 0;
    panel->update_UI();
    settle();
    EXPECT_EQ (processor->mMidiProgChangeChannel.load(), -2);
    EXPECT_EQ (getInteger ("kAppPrefMidiChannel", 99), -2);
    EXPECT_EQ (processor->mMidiProgChangeMode.load(), -1);
    EXPECT_EQ (getInteger ("kAppPrefMidiProgChangeMode", 99), -1);
    ASSERT_NE (processor->getMidiWrapper(), nullptr); // -1 is not 0
    EXPECT_TRUE (processor->getMidiWrapper()->has_input_port());

    // The next refresh changes nothing more.
    panel->update_UI();
    settle();
    // −2 and −1 again match no item, id 0, so the posted changes store the same values and the
    // state stays put.
    EXPECT_EQ (processor->mMidiProgChangeChannel.load(), -2);
    EXPECT_EQ (processor->mMidiProgChangeMode.load(), -1);
}

TEST_F (AdvancedPanel, CloseHidesTheMainPanelsOwnPanelAndSwitchesItsButtonOff)
{
    ControlPanel main (*processor);
    // The main panel's button and advanced panel are created here only when they are null, so the
    // test works whether or not ControlPanel builds them itself.
    if (main.advancedButton == nullptr)
    {
        main.advancedButton = std::make_unique<juce::TextButton> ("ADVANCED");
        main.addAndMakeVisible (*main.advancedButton);
    }
    if (main.advancedPanel == nullptr)
    {
        main.advancedPanel = std::make_unique<AdvancedPanel1> (*processor);
        main.addChildComponent (*main.advancedPanel);
    }

    int clicks = 0;
    // Counts clicks. Closing must turn the toggle off without notifying, so the count stays 0 even
    // after messages are pumped.
    main.advancedButton->onClick = [&clicks] { ++clicks; };
    main.advancedButton->setClickingTogglesState (true);
    main.advancedButton->setToggleState (true, juce::dontSendNotification);
    main.advancedPanel->setVisible (true);

    // A panel the main panel does not know as its own stays as it is.
    main.addAndMakeVisible (*panel);
    panel->buttonClicked (panel->closeButton.get());
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (main.advancedButton->getToggleState());
    main.removeChildComponent (panel.get());

    auto& own = *main.advancedPanel;
    // Only the panel the main panel holds as advancedPanel hides itself and switches the button
    // off.
    own.buttonClicked (own.closeButton.get());
    EXPECT_FALSE (own.isVisible());
    EXPECT_FALSE (main.advancedButton->getToggleState());
    pumpMessagesFor (20);
    EXPECT_EQ (clicks, 0); // the main panel's click handling does not run
}

TEST_F (AdvancedPanel, CloseDoesNothingOutsideTheMainPanel)
{
    // Close acts only under a ControlPanel that holds this panel as its own. A plain parent, or no
    // parent at all, leaves the panel visible.
    juce::Component stranger;
    stranger.addAndMakeVisible (*panel);
    panel->buttonClicked (panel->closeButton.get());
    EXPECT_TRUE (panel->isVisible());
    stranger.removeChildComponent (panel.get());

    panel->setVisible (true);
    panel->buttonClicked (panel->closeButton.get()); // no parent at all
    EXPECT_TRUE (panel->isVisible());
}

TEST_F (AdvancedPanel, DragsInsideItsParentKeepingItsTitleRowReachable)
{
    juce::Component parent;
    parent.setSize (800, 600);
    parent.addAndMakeVisible (*panel);
    // A drag moves the panel by the mouse delta, rounded, from where the previous drag left it.
    // From (45, 120), a delta of (20.4, 5.6) lands at (65, 126).
    panel->setBounds (45, 120, 700, 385);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds one event whose mouse-down position is from and whose position is to, then sends
    // mouseUp, so each call is one complete drag.
    auto drag = [&] (juce::Point<float> from, juce::Point<float> to)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (source, to, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  panel.get(), panel.get(), now, from, now, 1, true);
        panel->mouseDrag (e);
        panel->mouseUp (e);
    };

    drag ({ 10, 10 }, { 30.4f, 15.6f });
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (65, 126, 700, 385));

    // The main panel's layout moves it back; the next drag starts where the last one ended.
    panel->setBounds (45, 120, 700, 385);
    // The panel lands at (65, 136), not (45, 130), because the start point comes from where the
    // last drag left it, not from the setBounds reset.
    drag ({ 10, 10 }, { 10, 20 });
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (65, 136));

    // Left and top are clamped at 0.
    drag ({ 10, 10 }, { -200, -300 });
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (0, 0));
    // Right and down, the title row's corner over the LFO block (245 x 37 of 700 x 385) stays inside.
    drag ({ 10, 10 }, { 900, 700 });
    // The right and bottom limits are the parent size minus the corner: 800 − 245 = 555 and 600 −
    // 37 = 563.
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (555, 563));
    drag ({ 10, 10 }, { 20, 20 });
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (555, 563)) << "the next drag starts from where it stopped";
    drag ({ 10, 10 }, { -90, -100 });
    // From (555, 563), a delta of (−100, −110) gives (455, 453).
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (455, 453));

    // A parent smaller than that corner keeps the panel at its top left.
    parent.setSize (200, 30);
    drag ({ 10, 10 }, { 300, 300 });
    // With the 200 × 30 parent, the limits 200 − 245 and 30 − 37 are negative, and the clamp at 0
    // wins.
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (0, 0));

    parent.removeChildComponent (panel.get());
}
