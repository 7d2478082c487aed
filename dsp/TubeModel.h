#pragma once

#include "Lfo.h"
#include "LinearRamp.h"
#include "SmoothIIRFilter.h"

/** The raw parameter values the tube model reads, each in its parameter's own unit
    (a switch is on above 0.5; choices and masks are taken to the nearest whole number).
    Defaults are the parameters' defaults.
*/
struct TubeParams
{
    float inGain = 0.0f;                // "In Gain", dB
    float parallel23 = 0.0f;            // "Parallel 2 & 3"
    float fullGridStage3 = 0.0f;        // "Full Grid Stage 3"
    float fullGridStage1 = 0.0f;        // "Full Grid Stage 1"
    float stage1Drive = 4.0f;           // "Stage1 Drive", 0 … 11; 0.001 or less bypasses
    float stage2Drive = 4.0f;           // "Stage2 Drive"
    float stage3Drive = 4.0f;           // "Stage3 Drive"
    float stage1Tube = 0.0f;            // "Stage1 Tube", tube index
    float stage2Tube = 5.0f;            // "Stage2 Tube"
    float stage3Tube = 7.0f;            // "Stage3 Tube"
    float biasClassA = 50.0f;           // "Bias Class A", percent
    float constLevOut = 0.0f;           // "Const Lev Out"
    float lfo1Depth = 0.0f;             // "LFO1 Depth", percent
    float lfoDestinations = 0.0f;       // LFO destinations: 1, 2, 4 stage drives, 16 low-pass, 32 inter-mod
    float tubesLowPass = 0.0f;          // "Tubes LowPass", Hz; 100.1 or less skips the low-pass
    float sideChainMode = 0.0f;         // side-chain mode: 2 ducks, anything else increases
    float sideChainDestinations = 0.0f; // side-chain destinations: 1, 2, 4 stage drives
    float sideDepth = 0.0f;             // "Side Depth", percent
    float autoGainOn = 0.0f;            // automatic gain on
    float autoGainAmount = 50.0f;       // "Auto Gain Amount", percent
    float overSampleFactor = 1.0f;      // "OverSampleFactor"
    float interMod = 0.0f;              // "Inter Mod", percent
    float sampleRate = 48000.0f;        // the host sample rate (not multiplied by the oversampling)
};

/** The modulation fields shared by all channels of the processor. */
struct TubeModState
{
    float sideChainLevel = 0.0f;        // linear side-chain level follower
    float sideChainDecay = 0.1f;        // fall of the level per processed sample of a call
    float autoGainMakeupDb = 0.0f;      // make-up shown on the input meter
    float autoGainMakeupMaxDb = 0.0f;   // largest make-up of the channels so far this block
};

/** What one call needs of its channel. */
struct TubeChannel
{
    linear_ramp& inputGainRamp;
    LFO& lfo;
    smooth_IIR_filter& tubesLowPass;
    float weight = 1.0f;                // channel weight in the drive, held to 0 … 1
    float stereoSpread = 0.0f;          // +spread on even channels, −spread on odd, held to −1 … 1
    bool decaySideChain = true;         // write the decayed side-chain level back to TubeModState
};

/** Drive factors of the three stages from the drive parameters, the channel weight and the
    stereo spread, before modulation.
*/
struct TubeDrives
{
    float d1, d2, d3;
};

TubeDrives tubeDrives (const TubeParams& params, float weight, float stereoSpread) noexcept;

/** Runs one channel's block through the three tube stages, in place allowed (in == out).

    Per sample: input gain (with automatic make-up), LFO and side-chain modulation, stage 1,
    stage 2, stage 3 in series or in parallel, inter-modulation, then the tubes low-pass.

    channel 0 starts a new block for the make-up fields. levelDb is the channel's input
    level over the automatic-gain window (−144 for silence). An analysis call has no LFO
    effect and no low-pass.

    Side chain: each processed sample lowers the level by mod.sideChainDecay on a copy
    that the call's samples see; with ch.decaySideChain the copy's final value is written
    back. Oversampled calls should pass the per-input-sample decay divided by the factor,
    and when several channels see the same side-chain block, only one of them (channel 0)
    should write back, so the release time does not depend on channel count or
    oversampling.

    Faults never escape: a NaN or infinite input sample is processed as 0, drives stay
    finite and at least 1, and no table read leaves its table.
*/
void applyTubes (const TubeParams& params, TubeModState& mod, TubeChannel ch,
                 const float* in, float* out, int n, int channel, float levelDb, bool analysis) noexcept;
