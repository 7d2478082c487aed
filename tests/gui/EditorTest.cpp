#include "plugin/PluginProcessor.h"
#include "plugin/PluginEditor.h"
#include "gui/panels/ControlPanel.h"

#include <gtest/gtest.h>

namespace
{
    std::unique_ptr<SorrelinAudioProcessorEditor> openEditor (SorrelinAudioProcessor& p)
    {
        return std::unique_ptr<SorrelinAudioProcessorEditor> (
            dynamic_cast<SorrelinAudioProcessorEditor*> (p.createEditor()));
    }
}

TEST (Editor, OpensAtTheSavedSizeOnlyWhenItFitsTheDesign)
{
    struct Case { const char* name; int savedW, savedH, expectW, expectH; };
    const Case cases[] = {
        { "nothing saved", 0, 0, 800, 600 },
        { "smaller, saved", 400, 300, 400, 300 },
        { "smallest allowed", 41, 41, 41, 41 },
        { "too small", 40, 300, 800, 600 },
        { "wider than the design", 801, 600, 800, 600 },
        { "taller than the design", 800, 601, 800, 600 },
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
        EXPECT_EQ (processor.mPluginResizedW.load(), c.expectW); // the panel's size is remembered
        EXPECT_EQ (processor.mPluginResizedH.load(), c.expectH);
    }
}

TEST (Editor, IsResizableWithinItsLimitsAndRemembersTheSize)
{
    SorrelinAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 40);
    EXPECT_EQ (constrainer->getMinimumHeight(), 40);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1200);

    editor->setSize (640, 480);
    EXPECT_EQ (processor.mPluginResizedW.load(), 640);
    EXPECT_EQ (processor.mPluginResizedH.load(), 480);
}

TEST (Editor, ARefreshRequestedFromAnyThreadReachesTheMainPanel)
{
    SorrelinAudioProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    auto* panel = editor->getControlPanel();
    const int before = panel->getUpdateCount();

    std::thread ([&] { processor.requestEditorRefresh(); }).join();

    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (panel->getUpdateCount() == before && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_GT (panel->getUpdateCount(), before);
}
