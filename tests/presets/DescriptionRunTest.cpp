/*
 * Checks when a run counts as a description instance: only the LV2 wrapper together with the
 * manifest helper as the host program gives true, and a name match under another wrapper does not.
 */
#include "presets/DescriptionRun.h"

#include <gtest/gtest.h>

TEST (DescriptionRun, OnlyTheLv2ManifestHelperBuildsADescriptionInstance)
{
    using W = juce::AudioProcessor::WrapperType;
    struct Case { const char* name; W wrapper; const char* host; bool expected; };
    const Case cases[] = {
        { "LV2 in the manifest helper", W::wrapperType_LV2, "juce_lv2_helper", true },
        { "LV2 in a host", W::wrapperType_LV2, "ardour-8.4", false },
        { "LV2 in lv2info", W::wrapperType_LV2, "lv2info", false },
        { "VST3 loaded by a program of that name", W::wrapperType_VST3, "juce_lv2_helper", false },
        { "Standalone", W::wrapperType_Standalone, "Sorrelin", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Most cases differ from the true one in a single input, so either the wrapper or the host
        // name alone can turn the answer to false.
        EXPECT_EQ (DescriptionRun::isDescriptionInstance (c.wrapper, c.host), c.expected);
    }

    // This test program is no manifest helper.
    EXPECT_FALSE (DescriptionRun::isDescriptionInstance (W::wrapperType_LV2));
}
