#pragma once

#include "dsp/AutoGainHistory.h"
#include "dsp/DecimatingCascade.h"
#include "dsp/FirstOrderIIR.h"
#include "dsp/Lfo.h"
#include "dsp/Limiter.h"
#include "dsp/LinearRamp.h"
#include "dsp/Oversampler.h"
#include "dsp/ShortDelay.h"
#include "dsp/SmoothIIRFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

/** One captured block of every input channel (channel c at c * n) and its levels: the mean square of main
    channel c at ms[c], the block's side-chain peak at ms[total inputs + 1]. */
struct ringbuf_data
{
    std::vector<float> ms = std::vector<float> (16, 0.0f);
    std::vector<float> samples = std::vector<float> (2048, 0.0f);
};

/** The complete DSP state of one input channel. */
struct channelComprStateT
{
    channelComprStateT();

    /** Sizes the work buffers for blocks of up to maxBlock samples at up to 8x oversampling. May allocate. */
    void prepare (int maxBlock);

    /** Start of playback: histories, smoothers and gains; filters, LFO and limiter keep their state. */
    void reset();

    /** Empties every delay line and filter state of the processed path (not the bypass delay, which carries
        the bypassed audio), so that nothing heard before comes out again. Designs, gains, the LFO and the
        level history stay. */
    void clearSignal() noexcept;

    /** Takes on what other's processed path carries from block to block (filter, delay, limiter and LFO
        states, designs, gains), so that both go on alike over the same input. Work buffers, the bypass delay
        and the LFO's random generator are not copied, and the level history is read from other's (which must
        take each block's level first): a few kB instead of the whole state. No allocation. */
    void copySignalFrom (const channelComprStateT& other) noexcept;

    AutoGainHistory msHistory;
    float osHistory[oversamplingHistorySize] = {};
    std::vector<float> osBuffer;
    smooth_IIR_filter antiAliasFilters[3];
    DecimatingCascade decimation;           // runs antiAliasFilters and keeps every F-th sample
    smooth_IIR_filter bandFiltersA[4];
    std::vector<float> complementBuffer;
    std::vector<float> bandBuffer;
    smooth_IIR_filter bandFiltersB[4];
    tolva_tools::Limiter limiter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother;
    linear_ramp inputGainRamp;
    linear_ramp outGainRamp;
    linear_ramp outOfBandGainRamp;
    LFO lfo;
    first_order_IIR dcBlocker;
    smooth_IIR_filter tubesLowPass;
    float stereoSpread = 0.0f;

    // Line the dry signal and the out-of-band complement up with the oversampled path.
    ShortDelay dryDelay;
    std::vector<float> dryBuffer;
    ShortDelay complementDelay;
    bool limiterWasOn = false;

    // Bypass and band listen come out as late as the processed signal would: the host was told that latency.
    LatencyDelay bypassDelay;               // hears the input while processing, delays it while bypassed
    LatencyDelay listenDelay;               // hears the band while split, delays it while listened to
};
