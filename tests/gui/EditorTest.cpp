/*
 * Tests the plugin editor's opening size, resize limits, host parameter reporting and asynchronous
 * refresh. The sizing tests write the processor's remembered size fields directly, open an editor,
 * and check both the editor size and the panel size written back. The aspect test resizes and
 * reopens on one processor, so each reopen reads what the last resize stored. The refresh tests
 * pump the message loop on the test thread so that queued async updates run. They then check that
 * repeated requests collapse into one, and that a deleted editor is never reached.
 */
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/ControlPanel.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
    // createEditor returns a base pointer; the cast gives null for any other editor type, which
    // the first test asserts against.
    std::unique_ptr<SorrelinAudioProcessorEditor> openEditor (SorrelinAudioProcessor& p)
    {
        return std::unique_ptr<SorrelinAudioProcessorEditor> (
            dynamic_cast<SorrelinAudioProcessorEditor*> (p.createEditor()));
    }
}

TEST (Editor, OpensAtTheSavedSizeOnlyWhenItFitsTheDesign)
{
    struct Case { const char* name; int savedW, savedH, expectW, expectH, panelW, panelH; };
    // A saved size is used only if both sides exceed 40 and neither exceeds 800x600; otherwise the
    // editor opens at 800x600. The panel stays 4:3, so a 41x41 editor gives a 41x30 panel (41 * 3
    // / 4 = 30.75, truncated).
    const Case cases[] = {
        { "nothing saved", 0, 0, 800, 600, 800, 600 },
        { "smaller, saved", 400, 300, 400, 300, 400, 300 },
        { "smallest allowed", 41, 41, 41, 41, 41, 30 },
        { "too small", 40, 300, 800, 600, 800, 600 },
        { "width only", 800, 0, 800, 600, 800, 600 },
        { "height only", 0, 600, 800, 600, 800, 600 },
        { "wider than the design", 801, 600, 800, 600, 800, 600 },
        { "taller than the design", 800, 601, 800, 600, 800, 600 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SorrelinAudioProcessor processor;
        processor.mPluginResizedW = c.savedW;
        processor.mPluginResizedH = c.savedH;
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.expectW);
        EXPECT_EQ (editor->getHeight(), c.expectH);
        // Opening writes the panel size back, so even "nothing saved" leaves 800x600 in the
        // processor.
        EXPECT_EQ (processor.mPluginResizedW.load(), c.panelW); // the panel's size is remembered
        EXPECT_EQ (processor.mPluginResizedH.load(), c.panelH);
    }
}

TEST (Editor, KeepsThePanelWithinItsAspectRangeAndReopensAtARememberedSmallerSize)
{
    struct Case { const char* name; int w, h; juce::Rectangle<int> panel; int reopenW, reopenH; };
    // The panel may range from 4:3 to 16:10 and is centred, with bars around it. At 1000x600 the
    // panel is 960x600 at x = 20. At 800x800 it is 800x600 at y = 100. At 799x600 it is 799x599
    // (799 * 3 / 4 = 599.25). The remembered 960x600 and 40x30 fail the saved-size rule above, so
    // those cases reopen at 800x600.
    const Case cases[] = {
        { "design", 800, 600, { 0, 0, 800, 600 }, 800, 600 },
        { "too wide", 1000, 600, { 20, 0, 960, 600 }, 800, 600 },
        { "too tall", 800, 800, { 0, 100, 800, 600 }, 800, 600 },
        { "smaller, 4:3", 640, 480, { 0, 0, 640, 480 }, 640, 480 },
        { "narrow", 400, 600, { 0, 150, 400, 300 }, 400, 300 },
        { "minimum", 40, 40, { 0, 5, 40, 30 }, 800, 600 },
        { "one pixel narrower", 799, 600, { 0, 0, 799, 599 }, 799, 599 },
    };

    // One processor for every case, so each reopen reads the size stored by that case's resize.
    SorrelinAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            auto editor = openEditor (processor);
            editor->setSize (c.w, c.h);
            EXPECT_EQ (editor->getControlPanel()->getBounds(), c.panel);
            EXPECT_EQ (processor.mPluginResizedW.load(), c.panel.getWidth());
            EXPECT_EQ (processor.mPluginResizedH.load(), c.panel.getHeight());
        }
        auto reopened = openEditor (processor);
        EXPECT_EQ (reopened->getWidth(), c.reopenW);
        EXPECT_EQ (reopened->getHeight(), c.reopenH);
    }
}

TEST (Editor, IsResizableWithinItsLimitsAndPaintsBarsBlack)
{
    SorrelinAudioProcessor processor;
    auto editor = openEditor (processor);

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits run from 40x40 up to twice the 800x600 design size.
    EXPECT_EQ (constrainer->getMinimumWidth(), 40);
    EXPECT_EQ (constrainer->getMinimumHeight(), 40);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);
    EXPECT_TRUE (editor->isResizable());

    editor->setSize (1000, 600);
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    // At 1000x600 the panel is 960 wide at x = 20, so x = 5 and x = 994 fall in the left and right
    // bars.
    EXPECT_EQ (snapshot.getPixelAt (5, 300), juce::Colours::black) << "the bar beside the panel";
    EXPECT_EQ (snapshot.getPixelAt (994, 300), juce::Colours::black);
}

TEST (Editor, TellsTheHostWhichParameterAControlEdits)
{
    SorrelinAudioProcessor processor;
    auto editor = openEditor (processor);
    auto& panel = *editor->getControlPanel();

    struct Case { const char* name; juce::Component* control; int position; };
    // Positions are host parameter indices; -1 means the control is not reported to the host.
    const Case cases[] = {
        { "drive 1", panel.drive1Slider.get(), 14 },
        { "drive 3", panel.drive3Slider.get(), 16 },
        { "in gain", panel.inGainSlider.get(), 3 },
        { "out gain", panel.outGainSlider.get(), 0 },
        { "bias", panel.biasSlider.get(), 20 },
        { "tubes low-pass", panel.tubesLowPassSlider.get(), 27 },
        { "band frequency", panel.bandFreqSlider.get(), 8 },
        { "inter-modulation is not reported", panel.interModSlider.get(), -1 },
        { "a switch is not reported", panel.bandToggle.get(), -1 },
        { "the mix knob's text box", panel.mixSlider->getChildComponent (0), -1 },
        { "Q of the advanced panel", panel.advancedPanel->filterQSlider.get(), 11 },
        { "limiter release", panel.advancedPanel->limiterReleaseSlider.get(), 13 },
        { "the panel itself", &panel, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.control, nullptr);
        EXPECT_EQ (editor->getControlParameterIndex (*c.control), c.position);
    }
}

TEST (Editor, RefreshRequestsFromAnyThreadArriveAsOnePanelRefresh)
{
    SorrelinAudioProcessor processor;
    auto editor = openEditor (processor);
    auto* panel = editor->getControlPanel();
    // Lets updates queued while opening run first, so the baseline count excludes them.
    pumpMessagesFor (100);
    const int before = panel->getUpdateCount();

    // Joined before pumping, so all five requests are already made when the message loop runs.
    std::thread ([&] {
        for (int i = 0; i < 5; ++i)
            processor.requestEditorRefresh();
    }).join();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return panel->getUpdateCount() > before; }));
    // Waits a further 150 ms so any second refresh would have time to show before the count is
    // checked.
    pumpMessagesFor (150);
    EXPECT_EQ (panel->getUpdateCount(), before + 1);
}

TEST (Editor, ClosingWithARefreshPendingReachesNothingAndForgetsTheEditor)
{
    SorrelinAudioProcessor processor;
    // Made through createEditorIfNeeded so the processor records it as the active editor.
    auto* editor = processor.createEditorIfNeeded();
    ASSERT_EQ (processor.getActiveEditor(), editor);

    // Leaves one update queued on the editor itself and one requested through the processor, both
    // pending when it is deleted.
    dynamic_cast<SorrelinAudioProcessorEditor*> (editor)->triggerAsyncUpdate();
    processor.requestEditorRefresh();
    delete editor;

    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    pumpMessagesFor (100); // a refresh that still ran would touch freed memory (caught by the sanitiser build)

    // A new editor after the delete shows the processor accepts and records a fresh one.
    auto again = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
    EXPECT_EQ (processor.getActiveEditor(), again.get());
}
