/*
 * Builds the parameter table that the host parameters are made from. Each numeric row gives an
 * index's range, default and automatable flag, and its name comes from xgetParameterName. The rows
 * are combined into a map keyed by index when the program loads. Index 4 has a name but no row, so
 * it gets no host parameter. Rows 25, 26, 29, 30, 31, 35 and 41 have no fixed name and take
 * generated ones.
 */
#include "plugin/ParameterTable.h"

// The returned name is also the host parameter's ID, which parameterChanged searches to recover
// the index, so two indices must never share a name.
juce::String xgetParameterName (int index)
{
    switch (index)
    {
        case 0:  return "Out Gain";
        case 1:  return "Mix";
        case 2:  return "Phase";
        case 3:  return "In Gain";
        case 4:  return "Parallel 1 & 2";
        case 5:  return "Parallel 2 & 3";
        case 6:  return "Full Grid Stage 3";
        case 7:  return "Full Grid Stage 1";
        case 8:  return "BPFilterOn";
        case 9:  return "BPFilterFreq";
        case 10: return "BPFilterListenOn";
        case 11: return "BPFilterType";
        case 12: return "BPFilterQ";
        case 13: return "Limiter On";
        case 14: return "Limiter Release";
        case 15: return "Stage1 Drive";
        case 16: return "Stage2 Drive";
        case 17: return "Stage3 Drive";
        case 18: return "Stage1 Tube";
        case 19: return "Stage2 Tube";
        case 20: return "Stage3 Tube";
        case 21: return "Bias Class A";
        case 22: return "Const Lev Out";
        case 23: return "LFO1 Depth";
        case 24: return "LFO1 Freq";
        case 27: return "LFO1 Frac";
        case 28: return "Tubes LowPass";
        case 32: return "Side Release";
        case 33: return "Side Depth";
        case 34: return "Stereo Spread";
        case 36: return "Auto Gain RMS time (ms)";
        case 37: return "Auto Gain Amount";
        case 38: return "Out of Band Gain";
        case 39: return "OverSampleFactor";
        case 40: return "Inter Mod";
        case 42: return "Lookahead";
        // For example, index 25 becomes "param_25"; these generated names also serve as IDs.
        default: return "param_" + juce::String (index);
    }
}

namespace
{
    // isAutomatable is read as a flag: any nonzero value makes an ordinary automatable parameter,
    // and zero makes the non-automatable kind.
    struct Row { int index; float minValue, maxValue, defaultValue; int isAutomatable; };

    // index, min, max, default, automatable
    constexpr Row rows[] = {
        { 0, -30, 30, 0, 1 },      { 1, 0, 100, 100, 1 },   { 2, 0, 1, 0, 0 },       { 3, -30, 30, 0, 1 },
        { 5, 0, 1, 0, 0 },         { 6, 0, 1, 0, 0 },       { 7, 0, 1, 0, 0 },       { 8, 0, 1, 0, 0 },
        { 9, 0, 20000, 1000, 1 },  { 10, 0, 1, 0, 0 },      { 11, 0, 10, 1, 0 },     { 12, 0, 10, 2, 1 },
        { 13, 0, 1, 0, 0 },        { 14, 0, 200, 10, 1 },   { 15, 0, 11, 4, 1 },     { 16, 0, 11, 4, 1 },
        { 17, 0, 11, 4, 1 },       { 18, 0, 100, 0, 0 },    { 19, 0, 100, 5, 0 },    { 20, 0, 100, 7, 0 },
        { 21, 0, 100, 50, 1 },     { 22, 0, 1, 0, 0 },      { 23, 0, 100, 0, 1 },    { 24, 0, 20000, 2, 1 },
        { 25, 0, 100, 0, 0 },      { 26, 0, 100, 0, 0 },    { 27, 0, 100, 0, 0 },    { 28, 0, 20000, 0, 1 },
        { 29, 0, 1, 1, 0 },        { 30, 0, 100, 0, 0 },    { 31, 0, 100, 0, 0 },    { 32, 0, 4000, 120, 0 },
        { 33, 0, 100, 0, 1 },      { 34, 0, 100, 0, 1 },    { 35, 0, 1, 0, 0 },      { 36, 0, 10000, 1000, 1 },
        { 37, 0, 100, 50, 1 },     { 38, -30, 30, 0, 1 },   { 39, 0, 100, 1, 0 },    { 40, -100, 100, 0, 1 },
        { 41, 0, 10, 2, 0 },       { 42, 0, 1000, 0, 0 },
    };

    std::map<int, parameter_def> buildTable()
    {
        std::map<int, parameter_def> table;
        // emplace keeps the first row when an index repeats, so a duplicate row would be silently
        // ignored.
        for (const auto& r : rows)
            table.emplace (r.index, parameter_def { xgetParameterName (r.index), r.minValue, r.maxValue,
                                                    r.defaultValue, r.isAutomatable });
        return table;
    }
}

// Built once during static initialisation; lookups use find or at by index, and at throws for an
// index without a row.
const std::map<int, parameter_def> sParameterDefs = buildTable();
