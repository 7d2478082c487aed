/*
 * Builds, sizes, clears and copies the complete state of one input channel. The constructor fixes
 * the DC blocker's coefficients and gives the tube low-pass and two of the band filters
 * provisional designs before reset() sets the playback-start values. prepare() has to run with the
 * largest block before processing, since the work buffers are sized only there. clearSignal() and
 * copySignalFrom() touch the processed path alone and never the bypass delay.
 */
#include "dsp/ChannelState.h"

channelComprStateT::channelComprStateT()
{
    dcBlocker.b0 = 1.0f;
    dcBlocker.b1 = -1.0f;
    dcBlocker.a1 = -0.995f; // y[n] = x[n] - x[n-1] + 0.995 y[n-1]

    // 10 kHz at 44.1 kHz until the hand-over designs the real one.
    tubesLowPass.rampTo (0.251379967f, 0.502759933f, 0.251379967f, -0.171241447f, 0.176761374f);
    outOfBandGainRamp.setTarget (1.0f);
    bandFiltersB[0].rampTo (0.800592363f, 1.60118473f, 0.800592363f, 1.56101799f, 0.641351461f);
    bandFiltersB[1].rampTo (0.800592363f, 1.60118473f, 0.800592363f, 1.56101799f, 0.641351461f);

    reset();
}

void channelComprStateT::prepare (int maxBlock)
{
    // A zero or negative maxBlock still sizes every buffer for one sample.
    const auto n = (size_t) juce::jmax (1, maxBlock);
    osBuffer.resize (n * (size_t) maxOversamplingFactor);
    complementBuffer.resize (n);
    bandBuffer.resize (n);
    dryBuffer.resize (n);
}

void channelComprStateT::reset()
{
    msHistory.clear();
    // 4800 steps is 0.1 s at 48 kHz; juce's reset(int) also jumps the current mix value to its
    // target.
    mixSmoother.reset (4800);
    inputGainRamp.setTarget (1.0f);
    outGainRamp.setTarget (1.0f);
    std::fill (std::begin (osHistory), std::end (osHistory), 0.0f);
}

void channelComprStateT::clearSignal() noexcept
{
    std::fill (std::begin (osHistory), std::end (osHistory), 0.0f);
    for (auto& f : antiAliasFilters)
        f.clearState();
    for (auto& f : bandFiltersA)
        f.clearState();
    for (auto& f : bandFiltersB)
        f.clearState();
    tubesLowPass.clearState();
    limiter.clear();
    dcBlocker.z1 = 0.0f;
    dryDelay.clear();
    complementDelay.clear();
    listenDelay.clear();
}

void channelComprStateT::copySignalFrom (const channelComprStateT& other) noexcept
{
    // Follows rather than copies, so other must already hold this block's level.
    msHistory.follow (other.msHistory);
    std::copy (std::begin (other.osHistory), std::end (other.osHistory), std::begin (osHistory));
    for (int k = 0; k < 3; ++k)
        antiAliasFilters[k] = other.antiAliasFilters[k];
    decimation = other.decimation;
    for (int k = 0; k < 4; ++k)
    {
        bandFiltersA[k] = other.bandFiltersA[k];
        bandFiltersB[k] = other.bandFiltersB[k];
    }
    limiter = other.limiter;
    mixSmoother = other.mixSmoother;
    inputGainRamp = other.inputGainRamp;
    outGainRamp = other.outGainRamp;
    outOfBandGainRamp = other.outOfBandGainRamp;
    lfo.followFrom (other.lfo);
    dcBlocker = other.dcBlocker;
    tubesLowPass = other.tubesLowPass;
    stereoSpread = other.stereoSpread;
    dryDelay = other.dryDelay;
    complementDelay = other.complementDelay;
    limiterWasOn = other.limiterWasOn;
    listenDelay = other.listenDelay;
}
