#include "plugin/ParameterTable.h"
#include "plugin/BeatFractions.h"

#include <gtest/gtest.h>

TEST (ParameterTable, HoldsFortyTwoRowsInIndexOrderNamedByTheNamingFunction)
{
    ASSERT_EQ (sParameterDefs.size(), 42u);
    EXPECT_EQ (sParameterDefs.count (4), 0u);

    int expected = 0;
    for (const auto& [index, def] : sParameterDefs)
    {
        if (expected == 4)
            ++expected;
        EXPECT_EQ (index, expected);
        EXPECT_EQ (def.name, xgetParameterName (index));
        EXPECT_GE (def.defaultValue, def.minValue) << def.name;
        EXPECT_LE (def.defaultValue, def.maxValue) << def.name;
        EXPECT_LT (def.minValue, def.maxValue) << def.name;
        ++expected;
    }
}

TEST (ParameterTable, NamesAreUnique)
{
    std::set<juce::String> names;
    for (const auto& [index, def] : sParameterDefs)
        EXPECT_TRUE (names.insert (def.name).second) << def.name;
}

TEST (ParameterTable, ExactlyTheNineteenListedRowsAreAutomatable)
{
    const std::set<int> automatable { 0, 1, 3, 9, 12, 14, 15, 16, 17, 21, 23, 24, 28, 33, 34, 36, 37, 38, 40 };
    for (const auto& [index, def] : sParameterDefs)
        EXPECT_EQ (def.isAutomatable, automatable.count (index) ? 1 : 0) << index;
}

TEST (ParameterTable, RowsMatchTheirRangesAndDefaults)
{
    struct Case { int index; const char* name; float minValue, maxValue, defaultValue; };
    const Case cases[] = {
        { 0, "Out Gain", -30, 30, 0 },           { 1, "Mix", 0, 100, 100 },
        { 9, "BPFilterFreq", 0, 20000, 1000 },    { 11, "BPFilterType", 0, 10, 1 },
        { 14, "Limiter Release", 0, 200, 10 },    { 19, "Stage2 Tube", 0, 100, 5 },
        { 20, "Stage3 Tube", 0, 100, 7 },         { 24, "LFO1 Freq", 0, 20000, 2 },
        { 29, "param_29", 0, 1, 1 },              { 32, "Side Release", 0, 4000, 120 },
        { 36, "Auto Gain RMS time (ms)", 0, 10000, 1000 },
        { 39, "OverSampleFactor", 0, 100, 1 },    { 40, "Inter Mod", -100, 100, 0 },
        { 41, "param_41", 0, 10, 2 },             { 42, "Lookahead", 0, 1000, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& def = sParameterDefs.at (c.index);
        EXPECT_EQ (def.name, juce::String (c.name));
        EXPECT_EQ (def.minValue, c.minValue);
        EXPECT_EQ (def.maxValue, c.maxValue);
        EXPECT_EQ (def.defaultValue, c.defaultValue);
    }
}

TEST (ParameterTable, TheDcBlockerIsTheOnlySwitchOnByDefault)
{
    for (const auto& [index, def] : sParameterDefs)
        if (def.minValue == 0.0f && def.maxValue == 1.0f)
            EXPECT_EQ (def.defaultValue, index == 29 ? 1.0f : 0.0f) << def.name;
}

TEST (ParameterNames, NamelessIndicesAreNumbered)
{
    struct Case { int index; const char* name; };
    for (const auto& c : { Case { 4, "Parallel 1 & 2" }, Case { 25, "param_25" }, Case { -1, "param_-1" },
                           Case { 43, "param_43" }, Case { 35, "param_35" }, Case { 42, "Lookahead" } })
        EXPECT_EQ (xgetParameterName (c.index), juce::String (c.name)) << c.index;
}

TEST (BeatFractions, TableHoldsTheTwentyFourFractions)
{
    EXPECT_EQ (sBeatFractions.size(), 24u);
    EXPECT_EQ (sBeatFractions.count (0), 0u);
    EXPECT_EQ (sBeatFractions.count (18), 0u);
    EXPECT_EQ (sBeatFractions.count (26), 0u);

    struct Case { int index; float beats; };
    for (const auto& c : { Case { 1, 16.0f }, Case { 8, 1.0f }, Case { 9, 0.6666667f }, Case { 15, 0.16666667f },
                           Case { 17, 0.125f }, Case { 19, 1.3333334f }, Case { 20, 0.083333336f },
                           Case { 25, 256.0f } })
        EXPECT_FLOAT_EQ (sBeatFractions.at (c.index), c.beats) << c.index;

    // 120 bpm: one beat is 2 Hz, four bars 0.125 Hz.
    EXPECT_FLOAT_EQ (120.0f / 60.0f / sBeatFractions.at (8), 2.0f);
    EXPECT_FLOAT_EQ (120.0f / 60.0f / sBeatFractions.at (1), 0.125f);
}
