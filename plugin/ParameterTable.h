#pragma once

#include <juce_core/juce_core.h>
#include <map>

/** One row of the parameter table: what the host, the state and the editor know of a parameter index. */
struct parameter_def
{
    juce::String name;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    int isAutomatable = 0;
};

/** Every parameter index with a host parameter: 0-3 and 5-42 (index 4 is named but has no row). */
extern const std::map<int, parameter_def> sParameterDefs;

/** The name of any parameter index; indices without a fixed name are "param_<index>". */
juce::String xgetParameterName (int index);

/** Parameter indices that the audio engine and the editor address by number. */
namespace ParamIndex
{
    enum : int
    {
        outGain = 0, mix = 1, phase = 2, inGain = 3, parallel12 = 4, parallel23 = 5, fullGridStage3 = 6,
        fullGridStage1 = 7, bpFilterOn = 8, bpFilterFreq = 9, bpFilterListenOn = 10, bpFilterType = 11,
        bpFilterQ = 12, limiterOn = 13, limiterRelease = 14, stage1Drive = 15, stage2Drive = 16, stage3Drive = 17,
        stage1Tube = 18, stage2Tube = 19, stage3Tube = 20, biasClassA = 21, constLevOut = 22, lfoDepth = 23,
        lfoFreq = 24, lfoDestinations = 25, lfoWaveform = 26, lfoFrac = 27, tubesLowPass = 28, dcBlocker = 29,
        sideChainMode = 30, sideChainDestinations = 31, sideRelease = 32, sideDepth = 33, stereoSpread = 34,
        autoGainOn = 35, autoGainRmsTime = 36, autoGainAmount = 37, outOfBandGain = 38, overSampleFactor = 39,
        interMod = 40, bandSlope = 41, lookahead = 42
    };

    constexpr int count = 43; // indices 0..42
}
