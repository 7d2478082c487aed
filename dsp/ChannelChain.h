#pragma once

#include "dsp/ChannelState.h"
#include "dsp/TubeModel.h"

/** What the chain of one channel reads for a block, in the parameters' own units unless noted. */
struct ChainSettings
{
    float mix = 100.0f;              // percent
    bool phaseInverted = false;
    bool bandSplitOn = false;
    bool bandListenOn = false;
    bool limiterOn = false;
    float outOfBandGainDb = 0.0f;
    float outGainDb = 0.0f;
    float bandFreq = 1000.0f;        // Hz
    int bandType = 1;
    float bandQ = 2.0f;
    float bandSlope = 2.0f;
    float lfoDepth = 0.0f;           // 0..1
    int lfoDestinations = 0;         // bit mask; 8 moves the band frequency
    bool dcBlockerOn = true;
    int overSampleFactor = 1;        // 1..8
    float sampleRate = 48000.0f;
    int autoGainWindowBlocks = 50;
    int processedPathLag = 0;        // samples by which the tube path trails its input
    int reportedLatency = 0;         // samples the host was told: the lag plus the limiter's look-ahead
    bool blockStart = true;          // the first piece of a host block: the level history and the band designs
                                     // move on here only, so a split block acts as one
    bool settleRamps = false;        // gains, mix, filter designs and the LFO's waveform take their targets at
                                     // once: a cross-fade from the old output covers the move, or nothing has
                                     // been heard yet that they could move from
};

/** What a channel's block leaves for the block driver. */
struct ChainResult
{
    float outputPeak = 0.0f;         // linear
    int limitedCount = 0;
    bool listened = false;           // band listen: no meters, no limiter activity
    float sideChainLevel = -1.0f;    // where the side-chain release stood after the tubes; -1 when they did not run
};

/** The per-channel work of a block: auto-gain level, band split, tube stages (oversampled when asked), the
    complement back in, output gain and mix, limiter, DC blocker, phase and the output peak.

    x is the channel's captured input (also the dry signal), meanSquare its block mean square, sideChainPeak the
    block's side-chain peak; out receives the result. channel selects the stereo-spread sign. Every channel starts
    from the shared side-chain level raised to the peak and leaves it as it was: the caller carries one channel's
    sideChainLevel on to the next block, so all channels of a block hear the same release. No allocation: the
    state's buffers must hold n samples.

    The same as processChannelBody() followed, unless the band is listened to, by finishChannels() for this
    channel alone. */
ChainResult processChannel (channelComprStateT& state, const ChainSettings& settings, const TubeParams& tubes,
                            TubeModState& modulation, float channelWeight, const float* x, float meanSquare,
                            float sideChainPeak, float* out, int n, int channel) noexcept;

/** processChannel() up to and including the limiter; outputPeak is left at 0. */
ChainResult processChannelBody (channelComprStateT& state, const ChainSettings& settings, const TubeParams& tubes,
                                TubeModState& modulation, float channelWeight, const float* x, float meanSquare,
                                float sideChainPeak, float* out, int n, int channel) noexcept;

/** The rest for count channels whose bodies have run: DC blocker, phase, ceiling, peak into peaks[k]. The
    channels' DC blockers run together, up to four at a time, so their recursions overlap; each channel gets
    exactly what it would get alone. */
void finishChannels (channelComprStateT* const* states, float* const* outs, float* peaks, int count,
                     const ChainSettings& settings, int n) noexcept;
