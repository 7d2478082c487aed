#include "plugin/PluginProcessor.h"
#include "dsp/ChannelChain.h"
#include "dsp/Decibels.h"

#include <cmath>

namespace
{
    using sorrelin::log::Priority;

    struct Transport
    {
        double bpm = 120.0;
        double ppq = 0.0;
        juce::int64 timeInSamples = 0;
        bool playing = false;
    };

    Transport readTransport (juce::AudioPlayHead* playHead)
    {
        Transport t;
        if (playHead == nullptr)
            return t;

        if (const auto position = playHead->getPosition())
        {
            t.bpm = position->getBpm().orFallback (120.0);
            t.ppq = position->getPpqPosition().orFallback (0.0);
            t.timeInSamples = position->getTimeInSamples().orFallback (0);
            t.playing = position->getIsPlaying();
        }
        return t;
    }

    int ringCapacityFor (double sampleRate, int maxBlock)
    {
        // Enough blocks for the longest look-ahead (1000 ms) at the prepared block size, bounded.
        const auto blocksPerSecond = (int) std::ceil (sampleRate / juce::jmax (1, maxBlock));
        return juce::jlimit (2, 256, blocksPerSecond + 1);
    }

    float meanSquare (const float* x, int n)
    {
        if (n <= 0)
            return 0.0f;
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * x[i];
        return (float) (sum / n);
    }

    float peakOf (const float* x, int n)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (x[i]));
        return peak;
    }

    // Captures a channel into the ring; anything that is not a finite number enters the engine as silence.
    void captureClean (const float* from, float* to, int n)
    {
        for (int i = 0; i < n; ++i)
            to[i] = std::isfinite (from[i]) ? from[i] : 0.0f;
    }
}

void SorrelinAudioProcessor::prepareEngine (int maxBlock)
{
    maxBlock = juce::jmax (1, maxBlock);
    for (auto& state : mChannelStates)
        state.prepare (maxBlock);

    const int capacity = ringCapacityFor (mSampleRate.load(), maxBlock);
    mBlockRing.assign ((size_t) capacity, ringbuf_data {});
    for (auto& entry : mBlockRing)
    {
        entry.ms.assign (MAX_CHANNELS + 2, 0.0f);
        entry.samples.assign ((size_t) (MAX_CHANNELS + 2) * (size_t) maxBlock, 0.0f);
    }

    mBlockRingSize = 0;
    mBlockRingWritePos = 0;
    mEngineCapacity = maxBlock;
}

TubeParams SorrelinAudioProcessor::readTubeParams() const noexcept
{
    TubeParams p;
    p.inGain = readParameter (ParamIndex::inGain);
    p.parallel23 = readParameter (ParamIndex::parallel23);
    p.fullGridStage3 = readParameter (ParamIndex::fullGridStage3);
    p.fullGridStage1 = readParameter (ParamIndex::fullGridStage1);
    p.stage1Drive = readParameter (ParamIndex::stage1Drive);
    p.stage2Drive = readParameter (ParamIndex::stage2Drive);
    p.stage3Drive = readParameter (ParamIndex::stage3Drive);
    p.stage1Tube = readParameter (ParamIndex::stage1Tube);
    p.stage2Tube = readParameter (ParamIndex::stage2Tube);
    p.stage3Tube = readParameter (ParamIndex::stage3Tube);
    p.biasClassA = readParameter (ParamIndex::biasClassA);
    p.constLevOut = readParameter (ParamIndex::constLevOut);
    p.lfo1Depth = readParameter (ParamIndex::lfoDepth);
    p.lfoDestinations = readParameter (ParamIndex::lfoDestinations);
    p.tubesLowPass = readParameter (ParamIndex::tubesLowPass);
    p.sideChainMode = readParameter (ParamIndex::sideChainMode);
    p.sideChainDestinations = readParameter (ParamIndex::sideChainDestinations);
    p.sideDepth = readParameter (ParamIndex::sideDepth);
    p.autoGainOn = readParameter (ParamIndex::autoGainOn);
    p.autoGainAmount = readParameter (ParamIndex::autoGainAmount);
    p.overSampleFactor = readParameter (ParamIndex::overSampleFactor);
    p.interMod = readParameter (ParamIndex::interMod);
    p.sampleRate = mSampleRate.load();
    return p;
}

void SorrelinAudioProcessor::applyHandOversAtBlockStart (bool bandSplitOn)
{
    // A band design waits while the band split is off and applies when it turns on.
    BiquadCoeffs design;
    if (bandSplitOn && mFilterSettings.takeLatest (design))
        for (int c = 0; c < MAX_CHANNELS; ++c)
            for (int k = 0; k < 3; ++k)
                mChannelStates[(size_t) c].bandFiltersA[k].rampTo (design);

    if (mTubesLowPassDesign.takeLatest (design))
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].tubesLowPass.rampTo (design);

    if (mAntiAliasDesign.takeLatest (design))
        for (int c = 0; c < MAX_CHANNELS; ++c)
            for (auto& section : mChannelStates[(size_t) c].antiAliasFilters)
                section.rampTo (design);

    const float frequency = mLfoFrequency.load();
    if (frequency != mAppliedLfoFrequency)
    {
        mAppliedLfoFrequency = frequency;
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].lfo.setFrequency (frequency);
    }

    const int waveform = mLfoWaveform.load();
    if (waveform != mAppliedLfoWaveform)
    {
        mAppliedLfoWaveform = waveform;
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].lfo.setWaveform (waveform);
    }

    const float spread = mStereoSpreadAmount.load();
    for (int c = 0; c < MAX_CHANNELS; ++c)
        mChannelStates[(size_t) c].stereoSpread = (c % 2 == 0) ? spread : -spread;
}

void SorrelinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    ++mBlockCounter;

    const Transport transport = readTransport (getPlayHead());

    if (getPlayHead() != nullptr && (float) transport.bpm != mHostBpm.load())
    {
        mHostBpm = (float) transport.bpm;
        calc_and_set_lfo_freq_from_frac();
        requestEditorRefresh();
    }

    const int n = buffer.getNumSamples();
    if (n > 0 && n != mBlocksize.load())
    {
        sorrelin::log::fromAudioThread (Priority::notice, false,
                                        "Sorrelin processBlock blocksize changed to %d  (was %d)  !!!!!!!!!!!  ",
                                        n, mBlocksize.load());
        mBlocksize = n;
        // The block-based windows follow the block size at once.
        deriveFromParameter (ParamIndex::autoGainRmsTime, readParameter (ParamIndex::autoGainRmsTime));
        deriveFromParameter (ParamIndex::lookahead, readParameter (ParamIndex::lookahead));
    }

    if (mMidiReceiveFromDAW.load() != 0 && ! midi.isEmpty())
        readHostMidi (midi);

    for (int i = 0; i < ParamIndex::count; ++i)
        mParamSnapshot[i] = readParameter (i);

    const bool bandSplitOn = mParamSnapshot[ParamIndex::bpFilterOn] > 0.5f;
    const bool limiterOn = mParamSnapshot[ParamIndex::limiterOn] > 0.5f;

    if (limiterOn)
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].limiter.setTiming (mLimiterReleaseSamples.load(), mLimiterLookaheadSamples);

    juce::int64 timestamp = transport.timeInSamples;

    if (mWasPlaying == 0 && transport.playing)
    {
        mLimiterActivity = 0;
        mClipCount = 0;
        mPeakHoldDb = -144.0f;
        sorrelin::log::fromAudioThread (Priority::notice, false, "\nSorrelin start playing timestamp : %lld    origin %.4f",
                                        (long long) transport.timeInSamples, transport.ppq);

        for (int c = 0; c < MAX_CHANNELS; ++c)
        {
            auto& state = mChannelStates[(size_t) c];
            state.reset();
            for (int k = 0; k < 3; ++k)
                state.bandFiltersA[k].clearState();
            mOutputPeaks[(size_t) c] = 0.0f;
            mInputLevels[(size_t) c] = 0.0f;
        }

        mInputLevelDb = -144.0f;
        mOutputLevelDb = -144.0f;
        mTubeModState.autoGainMakeupDb = mTubeModState.autoGainMakeupMaxDb = 0.0f;
        mAutoGainMakeupDb = 0.0f;
        mAutoGainMakeupMaxDb = 0.0f;
    }
    else if (! transport.playing)
    {
        mInternalSampleClock = mWasPlaying == 1 ? 0 : mInternalSampleClock + n;
    }
    else if (transport.timeInSamples <= mPrevTimestamp)
    {
        mInternalSampleClock += n;
        timestamp = mInternalSampleClock;
    }

    mWasPlaying = transport.playing ? 1 : 0;

    const juce::int64 d = timestamp - mPrevTimestamp;
    if ((double) d > 1.5 * n || timestamp < mPrevTimestamp)
        sorrelin::log::fromAudioThread (Priority::notice, false,
                                        "\nSorrelin going forward or backward : %d blocks!!   diff %d  timestamp : %lld   prev %lld   blocksize %d \n",
                                        (int) (d / juce::jmax (1, mBlocksize.load())), (int) d, (long long) timestamp,
                                        (long long) mPrevTimestamp, n);
    mPrevTimestamp = timestamp;

    applyHandOversAtBlockStart (bandSplitOn);

    const int m = countMainInputChannels();
    if (! buffer.hasBeenCleared())
        for (int c = m; c < juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels()); ++c)
            buffer.clear (c, 0, n);

    const int nIn = juce::jmin (m, MAX_CHANNELS);
    int total = getTotalNumInputChannels();
    if (total > MAX_CHANNELS)
    {
        sorrelin::log::fromAudioThread (Priority::notice, false,
                                        "Sorrelin  processBlock  In chan %d  total In %d  >  MAX_CHANNELS !!!!!!   ",
                                        mNrInChannels.load(), mNrTotalInChannels.load());
        total = MAX_CHANNELS;
    }
    if (nIn != mNrInChannels.load() || total != mNrTotalInChannels.load())
    {
        mNrInChannels = nIn;
        mNrTotalInChannels = total;
        sorrelin::log::fromAudioThread (Priority::notice, false, "Sorrelin processBlock  In chan %d  total In %d ", nIn, total);
        sorrelin::log::fromAudioThread (Priority::notice, true, "\nprocessBlock  channels  In %d  total_In %d    Out %d",
                                        nIn, total, buffer.getNumChannels());
    }

    mTubeModState.sideChainDecay = mSideChainDecay.load();

    // Blocks larger than the engine was prepared for run in prepared-size pieces: nothing allocates here.
    float inputPeaks[MAX_CHANNELS] = {};
    float outputPeaks[MAX_CHANNELS] = {};
    int limited = 0;
    bool anyChunk = false;

    for (int start = 0; start < n || (n == 0 && ! anyChunk); start += mEngineCapacity)
    {
        anyChunk = true;
        const int len = juce::jmin (mEngineCapacity, n - start);
        limited += processChunk (buffer, start, len, nIn, total);

        for (int c = 0; c < nIn; ++c)
        {
            inputPeaks[c] = std::max (inputPeaks[c], mInputLevels[(size_t) c].load());
            outputPeaks[c] = std::max (outputPeaks[c], mOutputPeaks[(size_t) c].load());
        }
        if (n == 0)
            break;
    }

    for (int c = 0; c < nIn; ++c)
    {
        mInputLevels[(size_t) c] = inputPeaks[c];
        mOutputPeaks[(size_t) c] = outputPeaks[c];
    }

    float inDb = -144.0f;
    for (int c = 0; c < juce::jmax (1, nIn); ++c)
        inDb = std::max (inDb, levelToDb (mInputLevels[(size_t) c].load()));
    mInputLevelDb = inDb + mParamSnapshot[ParamIndex::inGain] + mTubeModState.autoGainMakeupDb;

    float outDb = -144.0f;
    for (int c = 0; c < juce::jmax (1, juce::jmin (MAX_CHANNELS, buffer.getNumChannels())); ++c)
        outDb = std::max (outDb, levelToDb (mOutputPeaks[(size_t) c].load()));
    mOutputLevelDb = outDb;

    if (nIn >= 1)
        for (int c = nIn; c < juce::jmin (buffer.getNumChannels(), countMainOutputChannels()); ++c)
            buffer.copyFrom (c, 0, buffer, nIn - 1, 0, n);

    if (limiterOn)
        mLimiterActivity += limited;

    mSideChainLevel = mTubeModState.sideChainLevel;
    mAutoGainMakeupDb = mTubeModState.autoGainMakeupDb;
    mAutoGainMakeupMaxDb = mTubeModState.autoGainMakeupMaxDb;
}

int SorrelinAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int nIn, int total)
{
    if (mBlockRingSize < juce::jmin (mLookaheadBlocks.load() + 1, (int) mBlockRing.size()))
    {
        mBlockRingWritePos = mBlockRingSize;
        ++mBlockRingSize;
    }

    ringbuf_data& E = mBlockRing[(size_t) mBlockRingWritePos];
    const int sideChainSlot = total + 1;
    E.ms[(size_t) sideChainSlot] = 0.0f;

    for (int c = 0; c < total && c < buffer.getNumChannels(); ++c)
    {
        float* x = E.samples.data() + (size_t) c * (size_t) n;
        captureClean (buffer.getReadPointer (c, start), x, n);

        if (c < nIn)
        {
            E.ms[(size_t) c] = meanSquare (x, n);
            mInputLevels[(size_t) c] = peakOf (x, n);
        }
        else
        {
            E.ms[(size_t) sideChainSlot] = peakOf (x, n);
        }
    }

    mBlockRingWritePos = (mBlockRingWritePos + 1) % juce::jmax (1, mBlockRingSize);

    ChainSettings cs;
    cs.mix = mParamSnapshot[ParamIndex::mix];
    cs.phaseInverted = mParamSnapshot[ParamIndex::phase] > 0.5f;
    cs.bandSplitOn = mParamSnapshot[ParamIndex::bpFilterOn] > 0.5f;
    cs.bandListenOn = mParamSnapshot[ParamIndex::bpFilterListenOn] > 0.5f;
    cs.limiterOn = mParamSnapshot[ParamIndex::limiterOn] > 0.5f;
    cs.outOfBandGainDb = mParamSnapshot[ParamIndex::outOfBandGain];
    cs.outGainDb = readParameter (ParamIndex::outGain);
    cs.bandFreq = readParameter (ParamIndex::bpFilterFreq);
    cs.bandType = (int) (readParameter (ParamIndex::bpFilterType) + 0.5f);
    cs.bandQ = readParameter (ParamIndex::bpFilterQ);
    cs.bandSlope = readParameter (ParamIndex::bandSlope);
    cs.lfoDepth = readParameter (ParamIndex::lfoDepth) / 100.0f;
    cs.lfoDestinations = (int) (readParameter (ParamIndex::lfoDestinations) + 0.5f);
    cs.dcBlockerOn = readParameter (ParamIndex::dcBlocker) > 0.5f;
    cs.overSampleFactor = overSampleFactor();
    cs.sampleRate = mSampleRate.load();
    cs.autoGainWindowBlocks = mAutoGainWindowBlocks.load();
    cs.processedPathLag = cs.overSampleFactor >= 2 ? oversampledPathLatencySamples (cs.overSampleFactor) : 0;

    const TubeParams tubes = readTubeParams();
    int limited = 0;

    for (int c = 0; c < nIn && c < buffer.getNumChannels(); ++c)
    {
        const float* x = E.samples.data() + (size_t) c * (size_t) n;
        const float weight = mChannelWeights[(size_t) c].load();
        const ChainResult r = processChannel (mChannelStates[(size_t) c], cs, tubes, mTubeModState, weight, x,
                                              E.ms[(size_t) c], E.ms[(size_t) sideChainSlot],
                                              buffer.getWritePointer (c, start), n, c);
        if (r.listened)
            continue;

        limited += r.limitedCount;
        mOutputPeaks[(size_t) c] = r.outputPeak;

        const float peakDb = levelToDb (r.outputPeak);
        if (peakDb > mPeakHoldDb.load())
            mPeakHoldDb = peakDb;
        if (mPeakHoldDb.load() > 0.0f)
            ++mClipCount;
    }

    return limited;
}

void SorrelinAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const Transport transport = readTransport (getPlayHead());
    const int n = buffer.getNumSamples();

    if (n > 0 && n != mBlocksize.load())
    {
        sorrelin::log::fromAudioThread (Priority::notice, false,
                                        "Sorrelin processBlock blocksize changed to %d  (was %d)  !!!!!!!!!!!  ",
                                        n, mBlocksize.load());
        mBlocksize = n;
    }

    if (mWasPlaying == 0 && transport.playing)
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].reset();

    mWasPlaying = transport.playing ? 1 : 0;
    mPrevTimestamp = transport.timeInSamples;

    const int nIn = juce::jmin (countMainInputChannels(), MAX_CHANNELS);
    const int total = juce::jmin (getTotalNumInputChannels(), MAX_CHANNELS);
    if (nIn != mNrInChannels.load() || total != mNrTotalInChannels.load())
    {
        mNrInChannels = nIn;
        mNrTotalInChannels = total;
        sorrelin::log::fromAudioThread (Priority::notice, true, "\nSorrelin  processBlock  channels  In %d  total_In %d    Out %d",
                                        nIn, total, buffer.getNumChannels());
    }

    // The audio passes untouched; the ring keeps counting blocks as it does while processing.
    if (mBlockRingSize < juce::jmin (mLookaheadBlocks.load() + 1, (int) mBlockRing.size()))
        mBlockRingWritePos = mBlockRingSize++;
    mBlockRingWritePos = (mBlockRingWritePos + 1) % juce::jmax (1, mBlockRingSize);
}
