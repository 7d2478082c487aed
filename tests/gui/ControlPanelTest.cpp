/*
 * Drives a ControlPanel built over a real SorrelinAudioProcessor through its widgets, its timer
 * callback and host-side parameter writes, and checks layout, painting, parameter writes, refresh
 * behaviour and the meter and lamp logic. The MainPanel fixture builds one processor and one panel
 * per test. Tests push values into the processor's atomics or parameters, call update_UI,
 * update_dependant_UI or tick, then read the widgets back. HostWatcher listens on the processor to
 * show what a host would see, so a test can tell whether a UI action wrote inside a begin/end
 * gesture or whether a refresh wrote nothing back. JUCE's triggerClick posts its click
 * asynchronously, so each click is followed by message pumping before state is read.
 */
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/ControlPanel.h"
#include "gui/panels/TextEditPanel.h"
#include "gui/panels/WeightPanel.h"
#include "platform/BundleResources.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    /** Records the host-side view of parameter changes: values and gesture brackets, by host position. */
    struct HostWatcher : juce::AudioProcessorListener
    {
        // Strings in arrival order such as "begin 3", "set 3", "end 3", where the number is the
        // parameter's host position from getParameterIndex, not its ParamIndex; the tests build
        // their expected strings the same way.
        juce::StringArray events;

        // The value is ignored; tests read the parameter itself when they need it.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int position, float) override
        {
            events.add ("set " + juce::String (position));
        }
        // Required override that records nothing, so only parameter and gesture traffic ever lands
        // in events.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // A knob drag must produce this first, which the drag test checks as events[0].
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int position) override
        {
            events.add ("begin " + juce::String (position));
        }
        // Must be the last event of a drag, after every set.
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int position) override
        {
            events.add ("end " + juce::String (position));
        }
    };

    /** A real mouse drag on a knob: press, move up by `pixels`, release. */
    void dragUp (juce::Component& target, int pixels)
    {
        // Events are delivered straight to target's handlers rather than through the desktop, so
        // no window or real pointer motion is needed.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        // All positions are in target's local coordinates, starting at its centre; the mouse-down
        // position stays at start for every event, as in a real drag.
        const auto start = target.getLocalBounds().getCentre().toFloat();
        // One timestamp serves the press and every move; with a click count of 1 the press is
        // never read as a double-click.
        const auto t = juce::Time::getCurrentTime();

        // dragged is false only for the press, so the moves and the release count as part of a
        // drag.
        auto event = [&] (juce::Point<float> at, bool dragged)
        {
            return juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                                     &target, t, start, t, 1, dragged);
        };

        target.mouseDown (event (start, false));
        // Four equal steps: for 60 pixels the pointer sits 15, 30, 45 and 60 pixels above the
        // centre, and the release lands on the last point.
        for (int step = 1; step <= 4; ++step)
            target.mouseDrag (event (start.translated (0.0f, -(float) pixels * (float) step / 4.0f), true));
        target.mouseUp (event (start.translated (0.0f, -(float) pixels), true));
    }

    // Reads the parameter in its real-world units, not its normalised 0..1 value.
    float valueOf (SorrelinAudioProcessor& p, int index) { return p.floatParameter (index)->get(); }

    // Writes as host automation would: the real value is normalised with the parameter's own range
    // and sent through setValueNotifyingHost, so listeners such as HostWatcher hear it.
    void setFromHost (SorrelinAudioProcessor& p, int index, float value)
    {
        auto* parameter = p.floatParameter (index);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

// Fresh processor and panel for each test, so no state carries between tests.
class MainPanel : public testing::Test
{
protected:
    SorrelinAudioProcessor processor;
    // Declared after processor, so it is built from a constructed processor and, as members are
    // destroyed in reverse order, destroyed before it.
    std::unique_ptr<ControlPanel> panel = std::make_unique<ControlPanel> (processor);

    // Calls the timer callback synchronously, so meter and lamp tests count ticks exactly with no
    // running timer.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            panel->timerCallback();
    }
};

TEST_F (MainPanel, BuildsItsChildrenWithTheirLookAndHidesTheSecondaryPanels)
{
    // The panel is constructed at the 800 by 600 design size.
    EXPECT_EQ (panel->getWidth(), 800);
    EXPECT_EQ (panel->getHeight(), 600);
    // labelFontHeights maps label pointers to their design font heights; drive1Label and peakLabel
    // are pinned at 17 and 14, and the save-preset panel's madeByLabel must have no entry.
    EXPECT_EQ (panel->labelFontHeights.size(), 46u);
    EXPECT_EQ (panel->labelFontHeights.count (panel->savePresetPanel->madeByLabel.get()), 0u);
    EXPECT_FLOAT_EQ (panel->labelFontHeights.at (panel->drive1Label.get()), 17.0f);
    EXPECT_FLOAT_EQ (panel->labelFontHeights.at (panel->peakLabel.get()), 14.0f);

    EXPECT_FALSE (panel->advancedPanel->isVisible());
    EXPECT_FALSE (panel->weightPanel->isVisible());
    EXPECT_FALSE (panel->savePresetPanel->isVisible());
    // Bounds at the design size; the layout test checks how they change with the panel's size.
    EXPECT_EQ (panel->advancedPanel->getBounds(), juce::Rectangle<int> (45, 120, 700, 385));
    EXPECT_EQ (panel->weightPanel->getBounds(), juce::Rectangle<int> (35, 100, 720, 405));
    EXPECT_EQ (panel->savePresetPanel->nameEditor->getText(), "my best preset ever");
    EXPECT_EQ (&panel->drive1Slider->getLookAndFeel(), &panel->blueLookAndFeel);
    EXPECT_EQ (&panel->advancedPanel->getLookAndFeel(), &panel->blueLookAndFeel);
    // Names are pinned exactly as they stand, leading space included.
    EXPECT_EQ (panel->drive3Slider->getName(), " slider");
    EXPECT_EQ (panel->peakLabel->getName(), "new label4");

    // Each meter array reaches segment k although the members are declared out of order.
    for (int k = 0; k < ControlPanel::numMeterSegments; ++k)
    {
        SCOPED_TRACE (k);
        const auto& in = *panel->inputMeterLeds[(size_t) k];
        const auto& out = *panel->outputMeterLeds[(size_t) k];
        EXPECT_EQ (in->getX(), out->getX());
        // Each X must be strictly greater than the previous one, so both arrays run left to right
        // by index.
        if (k > 0)
        {
            EXPECT_GT (in->getX(), (*panel->inputMeterLeds[(size_t) k - 1])->getX());
        }
        // Segment 19 is red, 16 to 18 amber and every lower one blue, the same for input and
        // output.
        const auto colour = k == 19 ? BlinkingLed::ledRed : k >= 16 ? BlinkingLed::ledAmber : BlinkingLed::ledBlue;
        EXPECT_EQ (in->getLedColor(), colour);
        EXPECT_EQ (out->getLedColor(), colour);
    }
    EXPECT_EQ (panel->limiterLed->getLedColor(), BlinkingLed::ledAmber);
    EXPECT_EQ (panel->clipLed->getLedColor(), BlinkingLed::ledRed);
    for (const auto& led : panel->harmonicLeds)
        EXPECT_EQ (led->getLedColor(), SignalLed::ledAmber);
}

TEST_F (MainPanel, LaysOutAndScalesTextWithItsSize)
{
    // Cases run in order on the same panel, so the final case checks that returning to the design
    // size restores the design layout and fonts.
    struct Case { const char* name; int w, h; juce::Rectangle<int> logo, advanced, weights; float mainFont, sliderFont, label12; };
    const Case cases[] = {
        { "design", 800, 600, { 18, 6, 260, 54 }, { 45, 120, 700, 385 }, { 35, 100, 720, 405 }, 17.0f, 14.0f, 12.0f },
        { "one narrower", 799, 600, { 18, 6, 260, 54 }, { 44, 120, 699, 385 }, { 34, 100, 719, 405 },
          17.47875f, 14.4825f, 12.485f },
        { "widest aspect", 960, 600, { 21, 6, 312, 54 }, { 54, 120, 840, 385 }, { 42, 100, 864, 405 }, 17.0f, 14.0f, 12.0f },
        { "largest", 1600, 1200, { 36, 12, 520, 109 }, { 90, 240, 1400, 770 }, { 70, 200, 1440, 810 }, 17.0f, 14.0f, 12.0f },
        { "half", 400, 300, { 9, 3, 130, 27 }, { 22, 60, 350, 192 }, { 17, 50, 360, 202 }, 9.0f, 7.5f, 6.5f },
        { "back to design", 800, 600, { 18, 6, 260, 54 }, { 45, 120, 700, 385 }, { 35, 100, 720, 405 }, 17.0f, 14.0f, 12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel->setSize (c.w, c.h);
        EXPECT_EQ (panel->logoButton->getBounds(), c.logo);
        EXPECT_EQ (panel->advancedPanel->getBounds(), c.advanced);
        EXPECT_EQ (panel->weightPanel->getBounds(), c.weights) << "placed like the advanced panel";
        EXPECT_NEAR (panel->blueLookAndFeel.mainFont.getHeight(), c.mainFont, 1e-4);
        EXPECT_NEAR (panel->blueLookAndFeel.sliderTextFont.getHeight(), c.sliderFont, 1e-4);
        EXPECT_NEAR (panel->bandLabel->getFont().getHeight(), c.label12, 1e-4);
    }
}

TEST_F (MainPanel, PaintsTheTopBandOverTheBackground)
{
    // The snapshot renders offscreen, and colours are compared as exact ARGB values.
    const auto snapshot = panel->createComponentSnapshot (panel->getLocalBounds());
    // Rows 70 and 78 at the left edge must both carry the band colour; row 300 must not be a flat
    // fill of the other colour, which shows the background picture was drawn.
    EXPECT_EQ (snapshot.getPixelAt (4, 70), juce::Colour (0xff2b307d));
    EXPECT_EQ (snapshot.getPixelAt (4, 78), juce::Colour (0xff2b307d));
    EXPECT_NE (snapshot.getPixelAt (4, 300), juce::Colour (0xff1c1c30)) << "the background picture is drawn";
}

TEST_F (MainPanel, KnobDragsWriteInsideAGestureAndMarkThePresetModified)
{
    // Added before any drag so every gesture message is captured; removed at the end because host
    // lives only in this test while the processor lives on in the fixture.
    HostWatcher host;
    processor.addListener (&host);

    struct Case { juce::Slider* knob; int index; };
    const Case cases[] = {
        { panel->tubesLowPassSlider.get(), ParamIndex::tubesLowPass }, { panel->biasSlider.get(), ParamIndex::biasClassA },
        { panel->drive1Slider.get(), ParamIndex::stage1Drive },        { panel->drive2Slider.get(), ParamIndex::stage2Drive },
        { panel->drive3Slider.get(), ParamIndex::stage3Drive },        { panel->inGainSlider.get(), ParamIndex::inGain },
        { panel->outGainSlider.get(), ParamIndex::outGain },            { panel->mixSlider.get(), ParamIndex::mix },
        { panel->bandFreqSlider.get(), ParamIndex::bpFilterFreq },      { panel->interModSlider.get(), ParamIndex::interMod },
    };

    // Mix starts mid-range and the band filter on, so every knob, bandFreqSlider included, can
    // move when dragged up.
    processor.setParameterValue (ParamIndex::mix, 50.0f, 0);
    processor.setParameterValue (ParamIndex::bpFilterOn, 1.0f, 0);
    // Pushes those values into the widgets before any drag.
    panel->update_UI();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (xgetParameterName (c.index));
        // Reset for each knob, so each drag must set the flag itself.
        processor.presetModified = 0;
        host.events.clear();
        // Host events carry the host position, which can differ from ParamIndex.
        const auto position = juce::String (processor.paramsById[(size_t) c.index]->getParameterIndex());
        const double before = c.knob->getValue();

        dragUp (*c.knob, 60);

        EXPECT_NE (c.knob->getValue(), before);
        // Knob and parameter must agree after the drag, within the rounding through the normalised
        // value.
        EXPECT_NEAR (valueOf (processor, c.index), c.knob->getValue(), 1e-3);
        // At least begin, one set and end; only the first and last are pinned, so any number of
        // set events may come between them.
        ASSERT_GE (host.events.size(), 3);
        EXPECT_EQ (host.events[0], "begin " + position);
        EXPECT_EQ (host.events[host.events.size() - 1], "end " + position);
        EXPECT_TRUE (host.events.contains ("set " + position));
        EXPECT_EQ (processor.presetModified.load(), 1);
    }

    processor.removeListener (&host);
}

TEST_F (MainPanel, SwitchesAndSelectorsWriteTheirParameters)
{
    struct Case { juce::ToggleButton* toggle; int index; };
    const Case cases[] = {
        { panel->fullGrid1Toggle.get(), ParamIndex::fullGridStage1 }, { panel->parallelToggle.get(), ParamIndex::parallel23 },
        { panel->fullGrid3Toggle.get(), ParamIndex::fullGridStage3 }, { panel->constLevToggle.get(), ParamIndex::constLevOut },
        { panel->listenToggle.get(), ParamIndex::bpFilterListenOn },  { panel->bandToggle.get(), ParamIndex::bpFilterOn },
        { panel->brickLimitToggle.get(), ParamIndex::limiterOn },      { panel->phaseToggle.get(), ParamIndex::phase },
        { panel->blockDcToggle.get(), ParamIndex::dcBlocker },         { panel->autoGainToggle.get(), ParamIndex::autoGainOn },
    };

    processor.setParameterValue (ParamIndex::bpFilterOn, 1.0f, 0); // so LISTEN can be clicked
    panel->update_UI();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (xgetParameterName (c.index));
        const bool wasOn = c.toggle->getToggleState();
        processor.presetModified = 0;
        // The click is posted asynchronously, so the wait allows up to 1000 ms for the toggle to
        // flip before the parameter is read.
        c.toggle->triggerClick();
        pumpMessagesUntil ([&] { return c.toggle->getToggleState() != wasOn; }, 1000);
        // Each click inverts the switch: one that was on must now be 0, one that was off must be
        // 1.
        EXPECT_FLOAT_EQ (valueOf (processor, c.index), wasOn ? 0.0f : 1.0f);
        EXPECT_EQ (processor.presetModified.load(), 1);
    }
}

TEST_F (MainPanel, ShowsTheHostsChangesWithoutWritingBack)
{
    HostWatcher host;
    processor.addListener (&host);

    // Every write goes through setFromHost and so reaches the listener; events are cleared only
    // after all of them, so anything recorded later can come only from update_UI.
    setFromHost (processor, ParamIndex::stage2Drive, 7.5f);
    setFromHost (processor, ParamIndex::limiterOn, 0.7f);     // truncated: off
    setFromHost (processor, ParamIndex::phase, 0.7f);         // above one half: on
    setFromHost (processor, ParamIndex::dcBlocker, 0.5f);     // exactly one half: off
    setFromHost (processor, ParamIndex::tubesLowPass, 0.0f);  // below the knob's range
    setFromHost (processor, ParamIndex::stage1Tube, 3.0f);    // no such item on stage 1
    setFromHost (processor, ParamIndex::mix, 0.0f);
    processor.presetModified = 0;
    host.events.clear();

    panel->update_UI();

    EXPECT_DOUBLE_EQ (panel->drive2Slider->getValue(), 7.5);
    EXPECT_FALSE (panel->brickLimitToggle->getToggleState());
    EXPECT_TRUE (panel->phaseToggle->getToggleState());
    EXPECT_FALSE (panel->blockDcToggle->getToggleState());
    // The knob shows 100 while the parameter keeps 0, so the refresh clamps the display without
    // writing back.
    EXPECT_DOUBLE_EQ (panel->tubesLowPassSlider->getValue(), 100.0);
    EXPECT_FLOAT_EQ (valueOf (processor, ParamIndex::tubesLowPass), 0.0f);
    // Stage 1 offers values 0, 1, 2, 5 and 6 only, so value 3 selects nothing and leaves the text
    // empty.
    EXPECT_EQ (panel->tube1Combo->getSelectedId(), 0);
    EXPECT_EQ (panel->tube1Combo->getText(), "");
    EXPECT_DOUBLE_EQ (panel->mixSlider->getDoubleClickReturnValue(), 100.0) << "mix at 0: a double-click goes to 100";
    // An empty list proves the refresh sent neither values nor gestures to the host.
    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
    EXPECT_EQ (processor.presetModified.load(), 0);
    processor.removeListener (&host);
}

TEST_F (MainPanel, TheMixKnobsDoubleClickGoesToTheFarEndOfItsRange)
{
    // Moved by the user: the knob's own change flips its return value, with no refresh in between.
    struct Step { double moveTo, expectReturn; };
    // Trace: at 0 the return is 100; moving to 37 keeps 100; reaching 100 flips it to 0; 37 keeps
    // 0; returning to 0 flips it back to 100, so only the ends of the range switch it.
    const Step steps[] = { { 0.0, 100.0 }, { 37.0, 100.0 }, { 100.0, 0.0 }, { 37.0, 0.0 }, { 0.0, 100.0 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.moveTo);
        // sendNotificationSync runs the slider's listener at once, so the parameter and return
        // value can be read immediately.
        panel->mixSlider->setValue (step.moveTo, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (valueOf (processor, ParamIndex::mix), (float) step.moveTo);
        EXPECT_DOUBLE_EQ (panel->mixSlider->getDoubleClickReturnValue(), step.expectReturn);
        EXPECT_TRUE (panel->mixSlider->isDoubleClickReturnEnabled());
    }
}

TEST_F (MainPanel, ARefreshReachesTheAdvancedPanelOnlyWhileItShows)
{
    // The panel must sit in a window for isShowing to become true; the window is a local and goes
    // before the fixture's panel.
    const OffscreenWindow window (*panel);
    auto& advanced = *panel->advancedPanel;

    panel->advancedButton->triggerClick();
    // 30 ms of pumping lets the posted click open the advanced panel.
    pumpMessagesFor (30);
    ASSERT_TRUE (advanced.isShowing());

    // Changed by the host while the panel is open: the main panel's refresh carries it to the advanced one.
    setFromHost (processor, ParamIndex::sideRelease, 2345.6f);
    // Type 5, which the caption test shows as LOW BAND.
    setFromHost (processor, ParamIndex::bpFilterType, 5.0f);
    panel->update_UI();
    // The tolerance allows for rounding between the parameter and the slider.
    EXPECT_NEAR (advanced.sideReleaseSlider->getValue(), 2345.6, 0.06);
    EXPECT_FALSE (advanced.filterQSlider->isEnabled()) << "a low-pass has no Q";

    setFromHost (processor, ParamIndex::bpFilterType, 4.0f);
    // update_dependant_UI alone re-enables Q, so the Q state follows the filter type without a
    // full refresh.
    panel->update_dependant_UI();
    EXPECT_TRUE (advanced.filterQSlider->isEnabled()) << "a notch has one";

    // Hidden, it is left alone until it is opened again, which refreshes it.
    panel->advancedButton->triggerClick();
    pumpMessagesFor (30);
    ASSERT_FALSE (advanced.isShowing());
    // This host change arrives while hidden: the refresh below must leave the slider at 2345.6,
    // and only reopening brings 1234.5.
    setFromHost (processor, ParamIndex::sideRelease, 1234.5f);
    panel->update_UI();
    EXPECT_NEAR (advanced.sideReleaseSlider->getValue(), 2345.6, 0.06);
    panel->advancedButton->triggerClick();
    pumpMessagesFor (30);
    EXPECT_NEAR (advanced.sideReleaseSlider->getValue(), 1234.5, 0.06);
}

TEST_F (MainPanel, TubeSelectorsOfferTheirModelsUnderTheirIds)
{
    struct Item { const char* text; int id; float value; };
    struct Case { ComboBox_IgnoreKeys* combo; int index; std::vector<Item> items; };
    // Each item is its text, combo id and the parameter value it writes; in every case the value
    // is id − 1, and ids 4 and 5 are absent.
    const std::vector<Item> firstStages { { "ECC82", 1, 0 }, { "12AX7", 2, 1 }, { "EL34", 3, 2 }, { "Kinmarrow", 6, 5 },
                                          { "12AX7 (AB)", 7, 6 } };
    const Case cases[] = {
        { panel->tube1Combo.get(), ParamIndex::stage1Tube, firstStages },
        { panel->tube2Combo.get(), ParamIndex::stage2Tube, firstStages },
        { panel->tube3Combo.get(), ParamIndex::stage3Tube,
          { { "EL34", 8, 7 }, { "Kinmarrow", 6, 5 }, { "ECC82", 1, 0 }, { "12AX7", 7, 6 } } },
    };

    // Selections made by the constructor, checked before any item is selected.
    const char* defaults[] = { "ECC82", "Kinmarrow", "EL34" };
    for (size_t s = 0; s < 3; ++s)
    {
        const auto& c = cases[s];
        SCOPED_TRACE (xgetParameterName (c.index));
        EXPECT_EQ (c.combo->getText(), defaults[s]);
        ASSERT_EQ (c.combo->getNumItems(), (int) c.items.size());

        for (size_t i = 0; i < c.items.size(); ++i)
        {
            EXPECT_EQ (c.combo->getItemText ((int) i), c.items[i].text);
            EXPECT_EQ (c.combo->getItemId ((int) i), c.items[i].id);
            // Selecting by id with a synchronous notification writes the parameter before the next
            // check.
            c.combo->setSelectedId (c.items[i].id, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ (valueOf (processor, c.index), c.items[i].value);
        }
    }
}

TEST_F (MainPanel, TheBandCaptionFollowsTheFilterTypeAndTheSwitchEnablesItsControls)
{
    struct Case { float type; const char* caption; };
    // Types 2 and 5 read LOW BAND, 3 and 6 HIGH BAND, 4 NOTCH, and 1, 7 and 10 BAND; 4.4 reads as
    // 4 and 4.6 as 5, so a fractional type goes to the nearest whole number.
    const Case cases[] = { { 1, "BAND" }, { 2, "LOW BAND" }, { 5, "LOW BAND" }, { 3, "HIGH BAND" }, { 6, "HIGH BAND" },
                           { 4, "NOTCH" }, { 7, "BAND" }, { 10, "BAND" }, { 4.4f, "NOTCH" }, { 4.6f, "LOW BAND" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        setFromHost (processor, ParamIndex::bpFilterType, c.type);
        panel->update_UI();
        EXPECT_EQ (panel->bandLabel->getText(), c.caption);
    }

    for (bool on : { false, true })
    {
        SCOPED_TRACE (on);
        setFromHost (processor, ParamIndex::bpFilterOn, on ? 1.0f : 0.0f);
        panel->update_UI();
        EXPECT_EQ (panel->bandFreqSlider->isEnabled(), on);
        EXPECT_EQ (panel->listenToggle->isEnabled(), on);
        EXPECT_EQ (panel->listenLabel->isEnabled(), on);
        // The band switch itself stays enabled in both states, so the filter can always be turned
        // back on.
        EXPECT_TRUE (panel->bandToggle->isEnabled());
    }
}

TEST_F (MainPanel, TheWeightsButtonShowsOnlyForWideInputsAndThePanelsExcludeEachOther)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; Set set; bool shown; };
    const Case cases[] = { { "mono", Set::mono(), false }, { "stereo", Set::stereo(), false },
                           { "three", Set::discreteChannels (3), true }, { "eight", Set::discreteChannels (8), true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.set);
        // A second input bus is present but disabled, and setBusesLayout must accept the layout
        // for the visibility check to mean anything.
        layout.inputBuses.add (Set::disabled());
        layout.outputBuses.add (c.set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        panel->update_UI();
        EXPECT_EQ (panel->weightsButton->isVisible(), c.shown);
    }

    // Each click is posted, so 30 ms of pumping follows it before state is read.
    const auto click = [] (juce::Button& b) { b.triggerClick(); pumpMessagesFor (30); };

    // The last layout has eight channels, so the weights button is visible for these exclusion
    // checks.
    click (*panel->advancedButton);
    EXPECT_TRUE (panel->advancedPanel->isVisible());
    // Opening one panel closes the other and clears the other's button toggle.
    click (*panel->weightsButton);
    EXPECT_TRUE (panel->weightPanel->isVisible());
    EXPECT_FALSE (panel->advancedPanel->isVisible());
    EXPECT_FALSE (panel->advancedButton->getToggleState());
    click (*panel->advancedButton);
    EXPECT_TRUE (panel->advancedPanel->isVisible());
    EXPECT_FALSE (panel->weightPanel->isVisible());
    EXPECT_FALSE (panel->weightsButton->getToggleState());
    // Clicking the open panel's button again closes it, leaving neither panel shown.
    click (*panel->advancedButton);
    EXPECT_FALSE (panel->advancedPanel->isVisible());
    EXPECT_FALSE (panel->weightPanel->isVisible());
}

TEST_F (MainPanel, TheWeightsPanelShowsTheCurrentWeightsWhenItOpens)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (8));
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (8));
    // Eight channels, so the weights button is shown and there are slider indices 2, 5 and 7.
    ASSERT_TRUE (processor.setBusesLayout (layout));
    panel->update_UI();

    const auto click = [] (juce::Button& b) { b.triggerClick(); pumpMessagesFor (30); };

    // Weights changed while the panel is hidden, as a preset or a restored state changes them.
    for (const float weight : { 0.5f, 0.25f })
    {
        SCOPED_TRACE (weight);
        // Weights are linear gains shown in dB as 20 × log10: 0.5 → about −6.02, 0.25 → about
        // −12.04, 0 → the −144 floor, 1 → 0.
        processor.mChannelWeights[2] = weight;
        processor.mChannelWeights[5] = 0.0f;
        processor.mChannelWeights[7] = 1.0f;

        // The panel is opened afresh on each pass after the weights change, so each opening must
        // reread them.
        click (*panel->weightsButton);
        ASSERT_TRUE (panel->weightPanel->isVisible());
        EXPECT_NEAR (panel->weightPanel->weightSliders[2]->getValue(), 20.0 * std::log10 (weight), 0.06);
        EXPECT_DOUBLE_EQ (panel->weightPanel->weightSliders[5]->getValue(), -144.0);
        EXPECT_DOUBLE_EQ (panel->weightPanel->weightSliders[7]->getValue(), 0.0);
        EXPECT_FLOAT_EQ (processor.mChannelWeights[2].load(), weight) << "showing writes nothing back";

        click (*panel->weightsButton);
        EXPECT_FALSE (panel->weightPanel->isVisible());
    }
}

TEST_F (MainPanel, HelpOpensTheBundledDocumentWhenItExistsAndTheLogoTheMakersPage)
{
    // By default the help button points at the PDF in the bundle's resources folder.
    EXPECT_EQ (panel->helpDocument, sorrelin::bundleResourcesFolder().getChildFile ("SorrelinHelp.pdf"));

    juce::Array<juce::File> documents;
    juce::StringArray pages;
    // Both hooks are replaced by recorders, so clicks show what would be opened without launching
    // anything.
    panel->openDocument = [&] (const juce::File& file) { documents.add (file); };
    panel->openWebPage = [&] (const juce::URL& page) { pages.add (page.toString (true)); };
    const auto click = [] (juce::Button& b) { b.triggerClick(); pumpMessagesFor (30); };

    // juce::TemporaryFile only picks a name; until it is written the file does not exist, which is
    // the missing-document case.
    const juce::TemporaryFile manual (".pdf");
    panel->helpDocument = manual.getFile();
    click (*panel->helpButton);
    EXPECT_TRUE (documents.isEmpty()) << "a missing document is not opened";

    ASSERT_TRUE (manual.getFile().replaceWithText ("%PDF-1.4"));
    click (*panel->helpButton);
    EXPECT_EQ (documents, juce::Array<juce::File> { manual.getFile() });
    EXPECT_TRUE (pages.isEmpty());

    click (*panel->logoButton);
    // The logo opens the plugin's manufacturer website and opens no further document.
    EXPECT_EQ (pages, juce::StringArray { JucePlugin_ManufacturerWebsite });
    EXPECT_EQ (documents.size(), 1);
}

TEST_F (MainPanel, MetersLightTheirSegmentsFromTheLevels)
{
    using L = BlinkingLed;
    // inOn and outOn count fully lit segments from the bottom; segment inOn takes the given next
    // state and every segment above it is off.
    struct Case { const char* name; float in, out; int inOn, outOn; L::LedStates inNext, outNext; };
    const Case cases[] = {
        { "silence", -144.0f, -144.0f, 0, 0, L::ledOff, L::ledOff },
        { "loud", 6.0f, 6.0f, 20, 20, L::ledOn, L::ledOn },
        { "on a threshold", -12.0f, -30.0f, 8, 4, L::ledOff, L::ledOff },
        { "half a dB below", -12.5f, -30.5f, 7, 3, L::ledDim, L::ledDim },
        { "just under full scale", -1.0f, -0.3f, 19, 19, L::ledOff, L::ledDim },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Advancing mBlockCounter marks new audio, so the tick reads these levels instead of
        // counting a quiet tick.
        processor.mBlockCounter += 1;
        processor.mInputLevelDb = c.in;
        processor.mOutputLevelDb = c.out;
        tick();

        for (int k = 0; k < ControlPanel::numMeterSegments; ++k)
        {
            SCOPED_TRACE (k);
            // Segments below on are lit, the segment at on takes next, and those above are off.
            const auto expected = [k] (int on, L::LedStates next) { return k < on ? L::ledOn : k == on ? next : L::ledOff; };
            EXPECT_EQ ((*panel->inputMeterLeds[(size_t) k])->getLedState(), expected (c.inOn, c.inNext));
            EXPECT_EQ ((*panel->outputMeterLeds[(size_t) k])->getLedState(), expected (c.outOn, c.outNext));
        }
    }
}

TEST_F (MainPanel, TheInputMeterGoesDarkOnTheEleventhTickWithoutAudio)
{
    processor.mBlockCounter += 1;
    processor.mInputLevelDb = -3.0f;
    processor.mOutputLevelDb = -6.0f;
    tick();

    // Ten ticks with no new block leave the level and the meter alone.
    tick (10);
    EXPECT_FLOAT_EQ (processor.mInputLevelDb.load(), -3.0f) << "ten quiet ticks change nothing";
    EXPECT_EQ (panel->inLed16->getLedState(), BlinkingLed::ledOn);

    // The eleventh quiet tick sets the input level to −144, which darkens the input meter; the
    // output level is not reset.
    tick();
    EXPECT_FLOAT_EQ (processor.mInputLevelDb.load(), -144.0f);
    EXPECT_EQ (panel->inLed0->getLedState(), BlinkingLed::ledOff);
    EXPECT_EQ (panel->outLed13->getLedState(), BlinkingLed::ledOn) << "the output keeps its last value";

    processor.mBlockCounter += 1;
    processor.mInputLevelDb = -3.0f;
    // After a new block, ten quiet ticks are again not enough, so the quiet count restarts from
    // zero.
    tick (10);
    EXPECT_FLOAT_EQ (processor.mInputLevelDb.load(), -3.0f) << "a new block restarts the count";
}

TEST_F (MainPanel, LimiterAndClipLampsAndThePeakReadout)
{
    // The tick consumes the activity, resetting it to 0, and lights the lamp; it stays lit after
    // ticks 1 to 5 and goes off after tick 6.
    processor.mLimiterActivity = 12;
    tick();
    EXPECT_EQ (processor.mLimiterActivity.load(), 0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (panel->limiterLed->getLedState(), BlinkingLed::ledOn);
        tick();
    }
    EXPECT_EQ (panel->limiterLed->getLedState(), BlinkingLed::ledOn);
    tick();
    EXPECT_EQ (panel->limiterLed->getLedState(), BlinkingLed::ledOff) << "lit for five ticks";

    struct Case { float peak; const char* text; };
    // Two decimals, rounded: −3.456 → −3.46, −3.005 → −3.00; −100 still prints while −100.01 shows
    // "---" like −144, and positive peaks print without a sign.
    const Case cases[] = { { -144.0f, "---" }, { -3.456f, "-3.46" }, { -3.0f, "-3.00" }, { -3.005f, "-3.00" },
                           { -100.0f, "-100.00" }, { -100.01f, "---" }, { 0.0f, "0.00" }, { 1.5f, "1.50" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        processor.mPeakHoldDb = c.peak;
        tick();
        EXPECT_EQ (panel->peakLabel->getText(), c.text);
    }

    // A non-zero count lights the clip lamp on the next tick; the reset then clears the count and
    // the held peak, so the readout goes back to "---".
    processor.mClipCount = 3;
    tick();
    EXPECT_EQ (panel->clipLed->getLedState(), BlinkingLed::ledOn);
    panel->clipResetButton->triggerClick();
    pumpMessagesFor (30);
    tick();
    EXPECT_EQ (processor.mClipCount.load(), 0);
    EXPECT_EQ (panel->clipLed->getLedState(), BlinkingLed::ledOff);
    EXPECT_EQ (panel->peakLabel->getText(), "---");
}

TEST_F (MainPanel, TheClipResetClearsTheHeldPeakBeforeTheCount)
{
    // The audio thread adds to the clip count in every block while the held peak is above 0 dB, so a block that
    // ran between a cleared count and a still held peak would light the lamp again over a "---" readout. An
    // observer reading the count and then the peak can catch that state only when the count is cleared first.
    std::atomic<int> phase { 0 }; // odd while a reset runs
    // observing holds the main loop until the reader runs, stop ends the reader, and caught counts
    // reads in the forbidden state.
    std::atomic<bool> observing { false }, stop { false };
    std::atomic<int> caught { 0 };

    const Watchdog watchdog ("the clip reset race", std::chrono::seconds (60));
    std::thread observer ([&]
    {
        observing = true;
        while (! stop.load())
        {
            // A read counts only if phase was odd and unchanged across both loads, so both values
            // come from one running reset; a cleared count with the peak still above 0 is the
            // forbidden order.
            const int before = phase.load();
            const int count = processor.mClipCount.load();
            const float peak = processor.mPeakHoldDb.load();
            if ((before & 1) != 0 && phase.load() == before && count == 0 && peak > 0.0f)
                ++caught;
        }
    });

    while (! observing.load())
        std::this_thread::yield();

    const auto end = juce::Time::getMillisecondCounter() + 500;
    // Runs at least 200000 resets and at least 500 ms, stopping early once a bad read is caught.
    for (int i = 0; caught.load() == 0 && (i < 200000 || juce::Time::getMillisecondCounter() < end); ++i)
    {
        processor.mClipCount = 3;
        processor.mPeakHoldDb = 2.0f;
        phase.fetch_add (1);
        // Called directly rather than through triggerClick, so the handler runs synchronously on
        // this thread between the two phase increments.
        panel->buttonClicked (panel->clipResetButton.get());
        phase.fetch_add (1);
    }

    stop = true;
    observer.join();
    EXPECT_EQ (caught.load(), 0);
    // After the last reset both values are cleared: count 0 and peak −144.
    EXPECT_EQ (processor.mClipCount.load(), 0);
    EXPECT_FLOAT_EQ (processor.mPeakHoldDb.load(), -144.0f);
}

TEST_F (MainPanel, HarmonicsLampsAndTubeLightsFollowTheAnalysisAndTheInput)
{
    struct Case { float x, range, level; };
    // The expected levels rise linearly from 0 at −range to 0.1 at −range/2, jump to 0.2 just
    // above it, rise linearly to 1 at 0 and clamp outside; e.g. −144 over 280 gives 0.1 × (280 −
    // 144)/140 ≈ 0.0971.
    const Case cases[] = { { -140, 140, 0 },    { -200, 140, 0 },     { -70, 140, 0.1f }, { -69.99f, 140, 0.2f },
                           { -35, 140, 0.6f },  { 0, 140, 1 },         { 12, 140, 1 },     { -144, 280, 0.0971f },
                           { -140, 280, 0.1f }, { -70, 280, 0.6f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + " over " + juce::String (c.range));
        EXPECT_NEAR (ControlPanel::brightness (c.x, c.range), c.level, 1e-3);
    }

    for (auto& h : processor.mHarmonicLevels)
        h = -60.0f;
    processor.mTubeGlowLevels[0] = -144.0f;
    processor.mTubeGlowLevels[1] = -70.0f;
    processor.mTubeGlowLevels[2] = 0.0f;
    // Stage 1 undriven, stages 2 and 3 driven, so lamp levels can be told apart per stage.
    setFromHost (processor, ParamIndex::stage1Drive, 0.0f);
    setFromHost (processor, ParamIndex::stage2Drive, 4.0f);
    setFromHost (processor, ParamIndex::stage3Drive, 11.0f);

    struct Input { float db, offset, glass; };
    // The harmonic lamp is checked against brightness of the analysis level plus an offset that
    // changes with the input level, so the lamps follow the input as well as the analysis.
    for (const auto& in : { Input { -144, 20, 0 }, Input { -40, 20, 0.4f }, Input { -35, 15.125f, 0.5f }, Input { 0, 26.5f, 1 } })
    {
        SCOPED_TRACE (in.db);
        processor.mBlockCounter += 1;
        processor.mInputLevelDb = in.db;
        tick();
        EXPECT_NEAR (panel->harmonicLeds[0]->getLevel(), ControlPanel::brightness (-60.0f + in.offset, 140.0f), 1e-5);
        EXPECT_NEAR (panel->tubeLights[0]->getGlassLevel(), 0.0f, 1e-6) << "no drive, no glow";
        EXPECT_NEAR (panel->tubeLights[1]->getGlassLevel(), in.glass, 1e-5);
        // Filaments equal brightness of each glow level over a 280 range: −144 → 0.0971, −70 →
        // 0.6, 0 → 1, whatever the input.
        EXPECT_NEAR (panel->tubeLights[0]->getFilamentLevel(), 0.0971f, 1e-3);
        EXPECT_NEAR (panel->tubeLights[1]->getFilamentLevel(), 0.6f, 1e-5);
        EXPECT_NEAR (panel->tubeLights[2]->getFilamentLevel(), 1.0f, 1e-5);
    }
}

TEST (MainPanelOpening, ShowsTheHarmonicsOfAProcessorNoHostHasPrepared)
{
    // Not a fixture test, because the processor is set up before any panel exists; harmonic levels
    // start at −144, so any rise must come from constructing the panel.
    SorrelinAudioProcessor fresh;
    for (auto& h : fresh.mHarmonicLevels)
        h = -144.0f;

    // Construction alone, with no tick and no audio block, must raise the harmonic and glow
    // levels.
    ControlPanel panel (fresh);

    EXPECT_GT (fresh.mHarmonicLevels[0].load(), -40.0f) << "the fundamental of the test sine";
    EXPECT_GT (fresh.mTubeGlowLevels[0].load(), -144.0f) << "a driven first stage glows";
}

namespace
{
    /** Counts the areas that the panel or any child asks to repaint. */
    struct RepaintCounter : juce::CachedComponentImage
    {
        // Shared with the test, which reads it after ticks; the counter object itself is owned by
        // the component it is installed on.
        int& count;
        explicit RepaintCounter (int& c) : count (c) {}
        // Paints nothing: only invalidations are counted, not what would be drawn.
        void paint (juce::Graphics&) override {}
        // Each call counts once; returning true tells the component the area was handled.
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
    };
}

TEST_F (MainPanel, AnIdleTickWithSteadyLevelsRepaintsNothing)
{
    // Visible so repaints are requested at all; two ticks settle meters, lamps and readout at
    // these levels before counting starts.
    panel->setVisible (true);
    for (auto& h : processor.mHarmonicLevels)
        h = -30.0f;
    processor.mInputLevelDb = -12.0f;
    processor.mOutputLevelDb = -9.0f;
    processor.mPeakHoldDb = -4.0f;
    processor.mBlockCounter += 1;
    tick (2);

    int repaints = 0;
    // The component takes ownership; it is removed with nullptr at the end so the counter does not
    // outlive repaints.
    panel->setCachedComponentImage (new RepaintCounter (repaints));
    repaints = 0; // installing it repaints once

    for (int i = 0; i < 20; ++i)
    {
        processor.mBlockCounter += 1; // audio keeps running at the same levels
        tick();
    }
    // Twenty ticks with new blocks but unchanged levels must request no repaint, so widgets
    // repaint only on change.
    EXPECT_EQ (repaints, 0);

    // Only the output level changes, and that alone must trigger at least one repaint.
    processor.mOutputLevelDb = -2.0f;
    tick();
    EXPECT_GT (repaints, 0) << "a level change does repaint";
    panel->setCachedComponentImage (nullptr);
}
