#include "gui/panels/ControlPanel.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

// The manual's source must explain every caption the main panel shows; the PDF is built from it
// (scripts/build-manual.sh).
TEST (Manual, NamesEveryCaptionOfTheMainPanel)
{
    const auto manual = juce::File (SORRELIN_SOURCE_DIR).getChildFile ("resources/manual/SorrelinHelp.html")
                            .loadFileAsString();
    ASSERT_TRUE (manual.isNotEmpty());

    SorrelinAudioProcessor processor;
    ControlPanel panel (processor);

    juce::StringArray captions;
    for (auto* child : panel.getChildren())
    {
        if (child == panel.peakLabel.get() || child == panel.madeByLabel.get())
            continue; // readouts, not captions
        if (auto* label = dynamic_cast<juce::Label*> (child))
            captions.add (label->getText().trim());
        else if (auto* button = dynamic_cast<juce::TextButton*> (child))
            captions.add (button->getButtonText());
    }
    captions.add (panel.presetsCombo->getTextWhenNothingSelected());
    captions.removeDuplicates (false);

    int checked = 0;
    for (const auto& caption : captions)
    {
        if (caption.containsOnly ("-0123456789"))
            continue; // the meters' scales and the harmonic numbers
        ++checked;
        EXPECT_TRUE (manual.contains (caption)) << caption;
    }
    EXPECT_GE (checked, 25);
}
