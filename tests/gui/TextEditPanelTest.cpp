/*
 * Drives the save dialog from outside. A helper installs a result callback that copies every
 * argument into a Report. The tests then type into the editors, click OK or Cancel and run the
 * message loop, so the callback has run before the Report is checked. Other tests probe which
 * editors take new lines, the panel's key handling, and how children and caption fonts scale
 * against a 350 × 300 design size.
 */
#include "gui/panels/TextEditPanel.h"

#include <gtest/gtest.h>

namespace
{
    // Holds the latest callback arguments. calls counts invocations, so a callback that fires
    // twice or not at all still shows up even when the stored texts look right.
    struct Report
    {
        int calls = 0;
        TextEditPanel* dialog = nullptr;
        int result = -1;
        juce::String name, author, comment;
    };

    void listen (TextEditPanel& dialog, Report& report)
    {
        // The lambda captures the Report by reference, so the Report must stay alive as long as a
        // click can still reach this callback.
        dialog.resultCallback = [&report] (TextEditPanel* d, int result, juce::String name, juce::String author,
                                           juce::String comment)
        {
            ++report.calls;
            report.dialog = d;
            report.result = result;
            report.name = name;
            report.author = author;
            report.comment = comment;
        };
    }
}

TEST (SaveDialog, ReportsTheTextsAsTypedAndNeverHidesItself)
{
    TextEditPanel dialog;
    dialog.setVisible (true);
    Report report;
    listen (dialog, report);

    dialog.nameEditor->setText ("Warm+");
    dialog.madeByEditor->setText ("");
    dialog.commentEditor->setText ("line one\nline two");

    dialog.okButton->triggerClick();
    // The checks run only after 20 ms of the dispatch loop, so they also pass if the result is
    // delivered asynchronously after the click.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (report.calls, 1);
    EXPECT_EQ (report.dialog, &dialog);
    EXPECT_EQ (report.result, 1);
    EXPECT_EQ (report.name, "Warm+");
    EXPECT_EQ (report.author, "");
    EXPECT_EQ (report.comment, "line one\nline two");
    EXPECT_TRUE (dialog.isVisible());

    dialog.madeByEditor->setText ("me");
    dialog.cancelButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (report.calls, 2);
    EXPECT_EQ (report.result, 0);
    // On Cancel the author and comment still arrive and only the name is blanked, while the result
    // drops from 1 to 0.
    EXPECT_EQ (report.name, "") << "Cancel never passes a name";
    EXPECT_EQ (report.author, "me");
    EXPECT_EQ (report.comment, "line one\nline two");
    EXPECT_TRUE (dialog.isVisible());
}

TEST (SaveDialog, OnlyTheCommentTakesNewLinesAndNoKeyClosesIt)
{
    TextEditPanel dialog;
    Report report;
    listen (dialog, report);

    EXPECT_FALSE (dialog.nameEditor->isMultiLine());
    EXPECT_FALSE (dialog.madeByEditor->isMultiLine());
    EXPECT_TRUE (dialog.commentEditor->isMultiLine());
    EXPECT_TRUE (dialog.commentEditor->getReturnKeyStartsNewLine());
    EXPECT_FALSE (dialog.nameEditor->getReturnKeyStartsNewLine());

    // Return and Escape are both left unhandled, and the zero call count below shows that neither
    // acts like OK or Cancel.
    for (auto key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey) })
        EXPECT_FALSE (dialog.keyPressed (key));
    EXPECT_EQ (report.calls, 0);

    TextEditPanel silent; // no callback installed: a click does nothing
    silent.okButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (SaveDialog, LaysOutByProportionAndShrinksTextOnlyBelowItsDesignSize)
{
    TextEditPanel dialog;
    ASSERT_EQ (dialog.labelFontHeights.size(), 4u); // three captions and the message line
    for (const auto& [label, height] : dialog.labelFontHeights)
        EXPECT_FLOAT_EQ (height, 14.0f);

    // Expected bounds scale by width/350 and height/300 with rounding. For example, at 405 × 290
    // the name box x is 16 × 405/350 ≈ 18.5 → 19 and its height is 34 × 290/300 ≈ 32.9 → 33.
    struct Case { const char* name; int w, h; juce::Rectangle<int> nameBox, okBox, commentBox; float labelHeight; };
    const Case cases[] = {
        { "design", 350, 300, { 16, 8, 312, 34 }, { 256, 56, 72, 32 }, { 16, 200, 312, 72 }, 14.0f },
        { "in the main panel", 405, 290, { 19, 8, 361, 33 }, { 296, 54, 83, 31 }, { 19, 193, 361, 70 },
          14.0f * 290.0f / 300.0f + 0.5f },
        { "half", 175, 150, { 8, 4, 156, 17 }, { 128, 28, 36, 16 }, { 8, 100, 156, 36 }, 7.5f },
        { "larger", 700, 600, { 32, 16, 624, 68 }, { 512, 112, 144, 64 }, { 32, 400, 624, 144 }, 14.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dialog.setSize (c.w, c.h);
        EXPECT_EQ (dialog.nameEditor->getBounds(), c.nameBox);
        EXPECT_EQ (dialog.okButton->getBounds(), c.okBox);
        EXPECT_EQ (dialog.commentEditor->getBounds(), c.commentBox);
        // The expected caption height is 14 × h/300 + 0.5 below the design height, so 150 high
        // gives 7 + 0.5 = 7.5, and it stays 14 at 300 and above.
        EXPECT_NEAR (dialog.madeByLabel->getFont().getHeight(), c.labelHeight, 1e-4);
        EXPECT_NEAR (dialog.iCloudLabel->getFont().getHeight(), c.labelHeight, 1e-4);
    }
}
