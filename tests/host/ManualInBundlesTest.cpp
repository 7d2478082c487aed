#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

// The help button opens Resources/SorrelinHelp.pdf of the bundle the module was loaded from: every built bundle,
// and the folder beside the Standalone, must carry the same manual.
TEST (Manual, IsInEveryBuiltBundle)
{
    const juce::File vst3 (SORRELIN_VST3_PATH);
    const juce::File lv2 (SORRELIN_LV2_PATH);
    const auto standalone = vst3.getParentDirectory().getSiblingFile ("Standalone");

    struct Case { const char* format; juce::File copy; };
    const Case cases[] = {
        { "VST3", vst3.getChildFile ("Contents/Resources/SorrelinHelp.pdf") },
        { "LV2", lv2.getChildFile ("Resources/SorrelinHelp.pdf") },
        { "Standalone (built by the full build)", standalone.getChildFile ("Resources/SorrelinHelp.pdf") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        ASSERT_TRUE (c.copy.existsAsFile()) << c.copy.getFullPathName();
        EXPECT_TRUE (c.copy.loadFileAsString().startsWith ("%PDF-"));
        EXPECT_TRUE (c.copy.hasIdenticalContentTo (cases[0].copy));
    }
}
