/*
 * Pins the static parameter table sParameterDefs, the naming function xgetParameterName and the
 * beat-fraction table sBeatFractions against values written out by hand. The checks run from the
 * table itself (row count, key order, ranges, flags) to the float parameters a
 * SorrelinAudioProcessor builds from it, and to the text a host sees for each default. Index 4 has
 * no row, so walks over the table step from 3 to 5, while the naming function still names it.
 */
#include "plugin/ParameterTable.h"
#include "plugin/PluginProcessor.h"
#include "plugin/BeatFractions.h"

#include <gtest/gtest.h>

TEST (ParameterTable, HoldsFortyTwoRowsInIndexOrderNamedByTheNamingFunction)
{
    // Indices 0 to 42 are 43 keys, and without index 4 that leaves 42 rows.
    ASSERT_EQ (sParameterDefs.size(), 42u);
    EXPECT_EQ (sParameterDefs.count (4), 0u);

    int expected = 0;
    // The walk must give keys 0 to 3 and then 5 to 42 in rising order; expected jumps over 4 to
    // match.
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
    // Nineteen indices; every other row must report isAutomatable as 0.
    const std::set<int> automatable { 0, 1, 3, 9, 12, 14, 15, 16, 17, 21, 23, 24, 28, 33, 34, 36, 37, 38, 40 };
    for (const auto& [index, def] : sParameterDefs)
        EXPECT_EQ (def.isAutomatable, automatable.count (index) ? 1 : 0) << index;
}

TEST (ParameterTable, EveryRowIsTheTableAsWritten)
{
    // Written out from the parameter table as designed, not from the code's own table, so that a changed range
    // or default shows. The text is the host's text of the default: automatable rows use the plug-in's
    // value-text rule, the others the framework's.
    struct Row { int index; const char* name; float minValue, maxValue, defaultValue; int automatable; const char* text; };
    // In the text column, automatable rows show the plug-in's short forms such as "0.000", "4.00"
    // and "100.0", while the others show seven decimals, such as "120.0000000".
    const Row rows[] = {
        { 0, "Out Gain", -30, 30, 0, 1, "0.000" },
        { 1, "Mix", 0, 100, 100, 1, "100.0" },
        { 2, "Phase", 0, 1, 0, 0, "0.0000000" },
        { 3, "In Gain", -30, 30, 0, 1, "0.000" },
        { 5, "Parallel 2 & 3", 0, 1, 0, 0, "0.0000000" },
        { 6, "Full Grid Stage 3", 0, 1, 0, 0, "0.0000000" },
        { 7, "Full Grid Stage 1", 0, 1, 0, 0, "0.0000000" },
        { 8, "BPFilterOn", 0, 1, 0, 0, "0.0000000" },
        { 9, "BPFilterFreq", 0, 20000, 1000, 1, "1000.0" },
        { 10, "BPFilterListenOn", 0, 1, 0, 0, "0.0000000" },
        { 11, "BPFilterType", 0, 10, 1, 0, "1.0000000" },
        { 12, "BPFilterQ", 0, 10, 2, 1, "2.00" },
        { 13, "Limiter On", 0, 1, 0, 0, "0.0000000" },
        { 14, "Limiter Release", 0, 200, 10, 1, "10.00" },
        { 15, "Stage1 Drive", 0, 11, 4, 1, "4.00" },
        { 16, "Stage2 Drive", 0, 11, 4, 1, "4.00" },
        { 17, "Stage3 Drive", 0, 11, 4, 1, "4.00" },
        { 18, "Stage1 Tube", 0, 100, 0, 0, "0.0000000" },
        { 19, "Stage2 Tube", 0, 100, 5, 0, "5.0000000" },
        { 20, "Stage3 Tube", 0, 100, 7, 0, "7.0000000" },
        { 21, "Bias Class A", 0, 100, 50, 1, "50.00" },
        { 22, "Const Lev Out", 0, 1, 0, 0, "0.0000000" },
        { 23, "LFO1 Depth", 0, 100, 0, 1, "0.000" },
        { 24, "LFO1 Freq", 0, 20000, 2, 1, "2.00" },
        { 25, "param_25", 0, 100, 0, 0, "0.0000000" },
        { 26, "param_26", 0, 100, 0, 0, "0.0000000" },
        { 27, "LFO1 Frac", 0, 100, 0, 0, "0.0000000" },
        { 28, "Tubes LowPass", 0, 20000, 0, 1, "0.000" },
        { 29, "param_29", 0, 1, 1, 0, "1.0000000" },
        { 30, "param_30", 0, 100, 0, 0, "0.0000000" },
        { 31, "param_31", 0, 100, 0, 0, "0.0000000" },
        { 32, "Side Release", 0, 4000, 120, 0, "120.0000000" },
        { 33, "Side Depth", 0, 100, 0, 1, "0.000" },
        { 34, "Stereo Spread", 0, 100, 0, 1, "0.000" },
        { 35, "param_35", 0, 1, 0, 0, "0.0000000" },
        { 36, "Auto Gain RMS time (ms)", 0, 10000, 1000, 1, "1000.0" },
        { 37, "Auto Gain Amount", 0, 100, 50, 1, "50.00" },
        { 38, "Out of Band Gain", -30, 30, 0, 1, "0.000" },
        { 39, "OverSampleFactor", 0, 100, 1, 0, "1.0000000" },
        { 40, "Inter Mod", -100, 100, 0, 1, "0.000" },
        { 41, "param_41", 0, 10, 2, 0, "2.0000000" },
        { 42, "Lookahead", 0, 1000, 0, 0, "0.0000000" },
    };

    // Equal sizes plus each row being found below means the table holds exactly these rows.
    ASSERT_EQ (std::size (rows), sParameterDefs.size());
    SorrelinAudioProcessor processor;

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        ASSERT_EQ (sParameterDefs.count (r.index), 1u);
        const auto& def = sParameterDefs.at (r.index);
        EXPECT_EQ (def.name, juce::String (r.name));
        EXPECT_EQ (def.minValue, r.minValue);
        EXPECT_EQ (def.maxValue, r.maxValue);
        EXPECT_EQ (def.defaultValue, r.defaultValue);
        EXPECT_EQ (def.isAutomatable, r.automatable);

        // floatParameter is looked up by table index, not by position in the host's list.
        auto* p = processor.floatParameter (r.index);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), juce::String (r.name));
        EXPECT_EQ (p->range.start, r.minValue);
        EXPECT_EQ (p->range.end, r.maxValue);
        EXPECT_EQ (p->get(), r.defaultValue);
        EXPECT_EQ (p->isAutomatable(), r.automatable != 0);
        // Through the base class, getText takes the normalized default and a maximum length of
        // 100, the same call a host makes.
        const juce::AudioProcessorParameter& host = *p;
        EXPECT_EQ (host.getText (host.getDefaultValue(), 100), juce::String (r.text));
    }
}

TEST (ParameterTable, TheDcBlockerIsTheOnlySwitchOnByDefault)
{
    // Among rows ranged 0 to 1, only index 29 (param_29) may default to 1.
    for (const auto& [index, def] : sParameterDefs)
        if (def.minValue == 0.0f && def.maxValue == 1.0f)
            EXPECT_EQ (def.defaultValue, index == 29 ? 1.0f : 0.0f) << def.name;
}

TEST (ParameterNames, NamelessIndicesAreNumbered)
{
    struct Case { int index; const char* name; };
    // Index 4 has no row but still has a name. Unnamed rows and indices outside 0 to 42, such as
    // -1 and 43, get "param_" followed by the number.
    for (const auto& c : { Case { 4, "Parallel 1 & 2" }, Case { 25, "param_25" }, Case { -1, "param_-1" },
                           Case { 43, "param_43" }, Case { 35, "param_35" }, Case { 42, "Lookahead" } })
        EXPECT_EQ (xgetParameterName (c.index), juce::String (c.name)) << c.index;
}

TEST (BeatFractions, TableHoldsTheTwentyFourFractions)
{
    // Keys 1 to 25 without 18 make 24 entries.
    EXPECT_EQ (sBeatFractions.size(), 24u);
    EXPECT_EQ (sBeatFractions.count (0), 0u);
    EXPECT_EQ (sBeatFractions.count (18), 0u);
    EXPECT_EQ (sBeatFractions.count (26), 0u);

    struct Case { int index; float beats; };
    // Values are lengths in beats: 1 is 16 beats, 8 one beat, 9 two thirds, 19 four thirds and 25
    // is 256 beats.
    for (const auto& c : { Case { 1, 16.0f }, Case { 8, 1.0f }, Case { 9, 0.6666667f }, Case { 15, 0.16666667f },
                           Case { 17, 0.125f }, Case { 19, 1.3333334f }, Case { 20, 0.083333336f },
                           Case { 25, 256.0f } })
        EXPECT_FLOAT_EQ (sBeatFractions.at (c.index), c.beats) << c.index;

    // 120 bpm: one beat is 2 Hz, four bars 0.125 Hz.
    EXPECT_FLOAT_EQ (120.0f / 60.0f / sBeatFractions.at (8), 2.0f);
    // Rate in Hz is bpm / 60 divided by the length in beats: 2 / 16 = 0.125.
    EXPECT_FLOAT_EQ (120.0f / 60.0f / sBeatFractions.at (1), 0.125f);
}
