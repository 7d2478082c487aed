#include "plugin/PluginProcessor.h"
#include "dsp/ChannelChain.h"
#include "dsp/Decibels.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

    /** A block without a position, or a position without a tempo, tells nothing new: the last tempo and playing
        state hold (`lastBpm`, `wasPlaying`), so that a host's gap neither moves a synced LFO to 120 bpm nor
        counts as a stop followed by a start of playback. LV2 hosts send a position only when their transport
        changes: in between, the time goes on from the previous block's (`lastTime`) as a rolling transport
        does, so that the jump check sees no jump the host never made. */
    Transport readTransport (juce::AudioPlayHead* playHead, double lastBpm, bool wasPlaying, juce::int64 lastTime,
                             int numSamples)
    {
        Transport t;
        if (playHead == nullptr)
            return t;

        t.bpm = lastBpm;
        t.playing = wasPlaying;
        t.timeInSamples = wasPlaying ? lastTime + numSamples : lastTime;
        if (const auto position = playHead->getPosition())
        {
            t.bpm = position->getBpm().orFallback (lastBpm);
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

    // The fields the editor reads are relaxed atomics (see PluginProcessor.h): a plain store is all they need,
    // where the default sequentially consistent one is a locked exchange that stalls the block on every write.
    template <typename T, typename V>
    void publish (std::atomic<T>& field, V value) noexcept
    {
        field.store ((T) value, std::memory_order_relaxed);
    }

    // Eight running sums rather than one, so that the additions do not wait on each other; the sum differs
    // from a sum in sample order only by double-precision rounding.
    constexpr int lanes = 8;

    float meanSquare (const float* x, int n)
    {
        if (n <= 0)
            return 0.0f;
        double sums[lanes] = {};
        int i = 0;
        for (; i + lanes <= n; i += lanes)
            for (int k = 0; k < lanes; ++k)
                sums[k] += (double) x[i + k] * x[i + k];
        for (int k = 0; i < n; ++i, ++k)
            sums[k] += (double) x[i] * x[i];

        double sum = 0.0;
        for (double s : sums)
            sum += s;
        return (float) (sum / n);
    }

    // For finite samples: the bits of a magnitude order as the magnitudes do, and an integer maximum
    // vectorises where a floating-point one, which has to care for NaN, does not.
    float peakOf (const float* x, int n)
    {
        std::int32_t peak = 0;
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, (std::int32_t) (fastmath::toBits (x[i]) & 0x7fffffffu));
        return fastmath::fromBits ((std::uint32_t) peak);
    }

    // Captures a channel into the ring; anything that is not a finite number enters the engine as silence.
    void captureClean (const float* from, float* to, int n)
    {
        for (int i = 0; i < n; ++i)
            to[i] = fastmath::choose (std::abs (from[i]) <= 3.40282347e+38f, from[i], 0.0f);
    }

    // The mean square and peak of a whole block as the ring captures it, a stack-sized piece at a time.
    void measureClean (const float* x, int n, float& ms, float& peak)
    {
        constexpr int piece = 256;
        float clean[piece];
        double sum = 0.0;
        peak = 0.0f;

        for (int start = 0; start < n; start += piece)
        {
            const int len = std::min (piece, n - start);
            captureClean (x + start, clean, len);
            sum += (double) meanSquare (clean, len) * len;
            peak = std::max (peak, peakOf (clean, len));
        }
        ms = n > 0 ? (float) (sum / n) : 0.0f;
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

    mEngineCapacity = maxBlock;

    if (mFadeStates == nullptr)
        mFadeStates = std::make_unique<std::array<channelComprStateT, MAX_CHANNELS>>();
    for (auto& state : *mFadeStates)
        state.prepare (maxBlock);
    mFadeBuffer.assign ((size_t) maxBlock, 0.0f);

    // A host prepares again after a deactivation or a change of block size.
    forgetHeardSignal();
    // Long enough that the change of weight adds little to a sample step, short enough not to be heard as one.
    mFadeLength = juce::jmax (1, (int) std::lround (0.01 * mSampleRate.load()));

    for (int i = 0; i < ParamIndex::count; ++i)
        mSnapshotSources[(size_t) i] = floatParameter (i);
}

void SorrelinAudioProcessor::reset()
{
    forgetHeardSignal();
}

void SorrelinAudioProcessor::forgetHeardSignal() noexcept
{
    // Nothing heard before may come out after it, bypassed or processed, and whatever is restored or loaded
    // before the next block is in force from its first sample. Whether the host bypasses the plug-in stays as
    // it was.
    mBlockRingSize = 0;
    mBlockRingWritePos = 0;

    for (int c = 0; c < MAX_CHANNELS; ++c)
    {
        auto& state = mChannelStates[(size_t) c];
        state.clearSignal();
        state.bypassDelay.clear();
        state.msHistory.clear();
    }
    mTubeModState.sideChainLevel = 0.0f;

    mFadeFrom = FadeFrom::nothing;
    mBypassBlend = 0;
    mSnapshotTaken = false;
    mSettleRamps = false;
    mHeardSincePrepare = false;
}

namespace
{
    // The tube model's parameters, each read with read (index).
    template <typename Read>
    TubeParams makeTubeParams (Read read, float sampleRate) noexcept
    {
        TubeParams p;
        p.inGain = read (ParamIndex::inGain);
        p.parallel23 = read (ParamIndex::parallel23);
        p.fullGridStage3 = read (ParamIndex::fullGridStage3);
        p.fullGridStage1 = read (ParamIndex::fullGridStage1);
        p.stage1Drive = read (ParamIndex::stage1Drive);
        p.stage2Drive = read (ParamIndex::stage2Drive);
        p.stage3Drive = read (ParamIndex::stage3Drive);
        p.stage1Tube = read (ParamIndex::stage1Tube);
        p.stage2Tube = read (ParamIndex::stage2Tube);
        p.stage3Tube = read (ParamIndex::stage3Tube);
        p.biasClassA = read (ParamIndex::biasClassA);
        p.constLevOut = read (ParamIndex::constLevOut);
        p.lfo1Depth = read (ParamIndex::lfoDepth);
        p.lfoDestinations = read (ParamIndex::lfoDestinations);
        p.tubesLowPass = read (ParamIndex::tubesLowPass);
        p.sideChainMode = read (ParamIndex::sideChainMode);
        p.sideChainDestinations = read (ParamIndex::sideChainDestinations);
        p.sideDepth = read (ParamIndex::sideDepth);
        p.autoGainOn = read (ParamIndex::autoGainOn);
        p.autoGainAmount = read (ParamIndex::autoGainAmount);
        p.overSampleFactor = read (ParamIndex::overSampleFactor);
        p.interMod = read (ParamIndex::interMod);
        p.sampleRate = sampleRate;
        return p;
    }
}

namespace
{
    ChainSettings chainSettingsFrom (const float* v, float sampleRate, int autoGainWindowBlocks,
                                     int limiterReleaseSamples) noexcept
    {
        ChainSettings cs;
        cs.mix = v[ParamIndex::mix];
        cs.phaseInverted = v[ParamIndex::phase] > 0.5f;
        cs.bandSplitOn = v[ParamIndex::bpFilterOn] > 0.5f;
        cs.bandListenOn = v[ParamIndex::bpFilterListenOn] > 0.5f;
        cs.limiterOn = v[ParamIndex::limiterOn] > 0.5f;
        cs.outOfBandGainDb = v[ParamIndex::outOfBandGain];
        cs.outGainDb = v[ParamIndex::outGain];
        cs.bandFreq = v[ParamIndex::bpFilterFreq];
        cs.bandType = (int) (v[ParamIndex::bpFilterType] + 0.5f);
        cs.bandQ = v[ParamIndex::bpFilterQ];
        cs.bandSlope = v[ParamIndex::bandSlope];
        cs.lfoDepth = v[ParamIndex::lfoDepth] / 100.0f;
        cs.lfoDestinations = (int) (v[ParamIndex::lfoDestinations] + 0.5f);
        cs.dcBlockerOn = v[ParamIndex::dcBlocker] > 0.5f;
        cs.overSampleFactor = juce::jlimit (1, 8, (int) (v[ParamIndex::overSampleFactor] + 0.5f));
        cs.sampleRate = sampleRate;
        cs.autoGainWindowBlocks = autoGainWindowBlocks;
        cs.processedPathLag = cs.overSampleFactor >= 2 ? oversampledPathLatencySamples (cs.overSampleFactor) : 0;
        cs.reportedLatency = SorrelinAudioProcessor::latencySamples (cs.overSampleFactor, cs.limiterOn,
                                                                     limiterReleaseSamples);
        return cs;
    }
}

TubeParams SorrelinAudioProcessor::readTubeParams() const noexcept
{
    return makeTubeParams ([this] (int i) { return readParameter (i); }, mSampleRate.load());
}

void SorrelinAudioProcessor::readDerivedSettings (DerivedSettings& into) const noexcept
{
    into.limiterReleaseSamples = mLimiterReleaseSamples.load();
    into.sideChainDecay = mSideChainDecay.load();
    into.autoGainWindowBlocks = mAutoGainWindowBlocks.load();
    into.lookaheadBlocks = mLookaheadBlocks.load();
    into.stereoSpread = mStereoSpreadAmount.load();
    for (int c = 0; c < MAX_CHANNELS; ++c)
        into.channelWeights[c] = mChannelWeights[(size_t) c].load();
}

void SorrelinAudioProcessor::takeHandOvers() noexcept
{
    BiquadCoeffs design;
    if (mFilterSettings.takeLatest (design))
    {
        mPendingBand = design;
        mBandPending = true;
    }
    if (mTubesLowPassDesign.takeLatest (design))
    {
        mPendingLowPass = design;
        mLowPassPending = true;
    }
    if (mAntiAliasDesign.takeLatest (design))
    {
        mPendingAntiAlias = design;
        mAntiAliasPending = true;
    }
}

void SorrelinAudioProcessor::applyHandOversAtBlockStart (bool bandSplitOn)
{
    // A band design waits while the band split is off and applies when it turns on.
    if (bandSplitOn && mBandPending)
        for (int c = 0; c < MAX_CHANNELS; ++c)
            for (int k = 0; k < 3; ++k)
                mChannelStates[(size_t) c].bandFiltersA[k].rampTo (mPendingBand);
    mBandPending = mBandPending && ! bandSplitOn;

    if (mLowPassPending)
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].tubesLowPass.rampTo (mPendingLowPass);
    mLowPassPending = false;

    if (mAntiAliasPending)
        for (int c = 0; c < MAX_CHANNELS; ++c)
            for (auto& section : mChannelStates[(size_t) c].antiAliasFilters)
                section.rampTo (mPendingAntiAlias);
    mAntiAliasPending = false;

    applyLfoHandOver();

    for (int c = 0; c < MAX_CHANNELS; ++c)
        mChannelStates[(size_t) c].stereoSpread = stereoSpreadFor (c, mDerived.stereoSpread);
}

void SorrelinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    mBlockCounter.fetch_add (1, std::memory_order_relaxed);

    const Transport transport = readTransport (getPlayHead(), mHostBpm.load(), mWasPlaying != 0, mPrevTimestamp,
                                               buffer.getNumSamples());

    if (getPlayHead() != nullptr)
        followHostTempo (transport.bpm);

    const int n = buffer.getNumSamples();
    followBlockSize (n);

    if (mMidiReceiveFromDAW.load() != 0 && ! midi.isEmpty())
        readHostMidi (midi);

    // A load writes the parameters one at a time: while one is under way, or a fade runs, the block keeps the
    // last whole snapshot, so that both ends of a fade are settings that were really chosen. The settings
    // derived from the parameters and the designs handed over are held with it.
    const bool hadSnapshot = mSnapshotTaken;
    const unsigned loadsBefore = mStateLoads.load();
    const bool holdSettings = hadSnapshot && (mFadeFrom != FadeFrom::nothing || mStateLoadsUnderWay.load() > 0);
    bool settingsJumped = false;
    bool snapshotWhole = false;

    if (! holdSettings)
    {
        std::copy (std::begin (mParamSnapshot), std::end (mParamSnapshot), mFadeSnapshot);
        mFadeDerived = mDerived;
        takeHandOvers();
        readDerivedSettings (mDerived);

        // Straight from the parameters where prepareEngine found them; readParameter for the rest and for a
        // value that is not a number (it gives the default).
        for (int i = 0; i < ParamIndex::count; ++i)
        {
            const auto* source = mSnapshotSources[(size_t) i];
            const float v = source != nullptr ? source->get() : readParameter (i);
            mParamSnapshot[i] = std::isfinite (v) ? v : readParameter (i);
        }

        if (hadSnapshot && (mStateLoadsUnderWay.load() > 0 || mStateLoads.load() != loadsBefore))
        {
            std::copy (std::begin (mFadeSnapshot), std::end (mFadeSnapshot), mParamSnapshot); // read mid-load
            mDerived = mFadeDerived;
        }
        else
        {
            settingsJumped = hadSnapshot && loadsBefore != mStateLoadsSeen;
            mStateLoadsSeen = loadsBefore;
            snapshotWhole = true;
        }
        mSnapshotTaken = true;
    }

    const int switchChannels = juce::jmin (countMainInputChannels(), MAX_CHANNELS);
    const bool listening = mParamSnapshot[ParamIndex::bpFilterOn] > 0.5f
                           && mParamSnapshot[ParamIndex::bpFilterListenOn] > 0.5f;
    mPlaybackResetPending = mPlaybackResetPending || (mWasPlaying == 0 && transport.playing);

    if (nothingHeardYet())
    {
        // Nothing to glide or fade from: whatever was restored, loaded or switched before is in force from the
        // first sample (the ramps settle at once, see processChunk), and the reset for playback is not heard.
        if (mPlaybackResetPending)
            resetChannelsForPlayback();
    }
    else
    {
        const bool switchBegins = mWasBypassed || settingsJumped
                                  || (hadSnapshot && ! holdSettings && listening != mWasListening);
        if (switchBegins)
            beginSwitch (mWasBypassed ? FadeFrom::bypass : FadeFrom::oldSettings, switchChannels);

        // The start of playback resets the channels' histories, the oversampler's among them, which would cut
        // into live input: what was heard goes on from a copy of the channels and fades to the reset path. A
        // fade under way finishes first, unless it begins in this block: its new path starts from silence
        // then, and nothing of it has been heard yet.
        if (mPlaybackResetPending && (mFadeFrom == FadeFrom::nothing || switchBegins))
        {
            if (mFadeFrom == FadeFrom::nothing && hadSnapshot)
            {
                if (holdSettings) // the snapshot is the one the last block ran with
                {
                    std::copy (std::begin (mParamSnapshot), std::end (mParamSnapshot), mFadeSnapshot);
                    mFadeDerived = mDerived;
                }
                beginSwitch (FadeFrom::oldSettings, switchChannels, NewPath::asItIs);
            }
            resetChannelsForPlayback();
        }
    }
    mWasBypassed = false;
    mWasListening = listening;

    const bool bandSplitOn = mParamSnapshot[ParamIndex::bpFilterOn] > 0.5f;
    const bool limiterOn = mParamSnapshot[ParamIndex::limiterOn] > 0.5f;

    if (limiterOn)
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].limiter.setTiming (mDerived.limiterReleaseSamples, mLimiterLookaheadSamples);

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

    if (snapshotWhole)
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

    mTubeModState.sideChainDecay = mDerived.sideChainDecay;

    // Blocks larger than the engine was prepared for run in prepared-size pieces: nothing allocates here. The
    // auto-gain window counts host blocks, so a split block still adds one level to it, measured over the whole
    // block, and the side chain rises once to the whole block's peak.
    HostBlockLevels whole;
    const bool split = n > mEngineCapacity;
    if (split)
        measureHostBlock (buffer, n, nIn, total, whole);

    float inputPeaks[MAX_CHANNELS] = {};
    float outputPeaks[MAX_CHANNELS] = {};
    int limited = 0;
    bool listened = false;

    for (int start = 0; start == 0 || start < n; start += mEngineCapacity)
    {
        const int len = juce::jmin (mEngineCapacity, n - start);
        const ChunkResult r = processChunk (buffer, start, len, nIn, total, split ? &whole : nullptr);
        limited += r.limited;
        listened = r.listened;

        for (int c = 0; c < nIn; ++c)
        {
            inputPeaks[c] = std::max (inputPeaks[c], mInputLevels[(size_t) c].load());
            outputPeaks[c] = std::max (outputPeaks[c], r.outputPeaks[c]);
        }
    }

    for (int c = 0; c < nIn; ++c)
        publish (mInputLevels[(size_t) c], inputPeaks[c]);

    // Band listen leaves the output meters, the peak hold and the clip count as they were.
    if (! listened)
    {
        for (int c = 0; c < juce::jmin (nIn, buffer.getNumChannels()); ++c)
        {
            publish (mOutputPeaks[(size_t) c], outputPeaks[c]);

            holdPeakAndCountClip (levelToDb (outputPeaks[c]));
        }
    }

    // The loudest channel in dB is the dB of the loudest channel: one logarithm each instead of one per channel.
    float inPeak = 0.0f;
    for (int c = 0; c < juce::jmax (1, nIn); ++c)
        inPeak = std::max (inPeak, mInputLevels[(size_t) c].load());
    publish (mInputLevelDb, levelToDb (inPeak) + mParamSnapshot[ParamIndex::inGain] + mTubeModState.autoGainMakeupDb);

    float outPeak = 0.0f;
    for (int c = 0; c < juce::jmax (1, juce::jmin (MAX_CHANNELS, buffer.getNumChannels())); ++c)
        outPeak = std::max (outPeak, mOutputPeaks[(size_t) c].load());
    publish (mOutputLevelDb, levelToDb (outPeak));

    if (nIn >= 1)
        for (int c = nIn; c < juce::jmin (buffer.getNumChannels(), countMainOutputChannels()); ++c)
            buffer.copyFrom (c, 0, buffer, nIn - 1, 0, n);

    if (limiterOn)
        mLimiterActivity.fetch_add (limited, std::memory_order_relaxed);
    mSettleRamps = false;
    mHeardSincePrepare = mHeardSincePrepare || n > 0;

    publish (mSideChainLevel, mTubeModState.sideChainLevel);
    publish (mAutoGainMakeupDb, mTubeModState.autoGainMakeupDb);
    publish (mAutoGainMakeupMaxDb, mTubeModState.autoGainMakeupMaxDb);
}

void SorrelinAudioProcessor::measureHostBlock (const juce::AudioBuffer<float>& buffer, int n, int nIn, int total,
                                               HostBlockLevels& levels) const
{
    levels.sideChainPeak = 0.0f;
    for (int c = 0; c < total && c < buffer.getNumChannels(); ++c)
    {
        float ms = 0.0f, peak = 0.0f;
        measureClean (buffer.getReadPointer (c), n, ms, peak);
        if (c < nIn)
            levels.meanSquare[c] = ms;
        else
            levels.sideChainPeak = peak; // as in the capture: the last side-chain channel's
    }
}

SorrelinAudioProcessor::ChunkResult SorrelinAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start,
                                                                          int n, int nIn, int total,
                                                                          const HostBlockLevels* whole)
{
    ChunkResult chunk;
    if (mBlockRingSize < juce::jmin (mDerived.lookaheadBlocks + 1, (int) mBlockRing.size()))
    {
        mBlockRingWritePos = mBlockRingSize;
        ++mBlockRingSize;
    }

    ringbuf_data& E = mBlockRing[(size_t) mBlockRingWritePos];
    const int sideChainSlot = total + 1;
    E.ms[(size_t) sideChainSlot] = 0.0f;
    const bool delaysBypassedAudio = mFadeFrom == FadeFrom::bypass || mHostBypasses || mBypassBlend > 0;

    for (int c = 0; c < total && c < buffer.getNumChannels(); ++c)
    {
        float* x = E.samples.data() + (size_t) c * (size_t) n;
        captureClean (buffer.getReadPointer (c, start), x, n);

        if (c < nIn)
        {
            E.ms[(size_t) c] = meanSquare (x, n);
            publish (mInputLevels[(size_t) c], peakOf (x, n));
            if (! delaysBypassedAudio) // a fade from or to bypass delays the input itself
                mChannelStates[(size_t) c].bypassDelay.record (x, n);
        }
        else
        {
            E.ms[(size_t) sideChainSlot] = peakOf (x, n);
        }
    }

    // A piece of a split block: the levels are the whole block's, and only its first piece raises the side chain.
    if (whole != nullptr)
    {
        for (int c = 0; c < nIn && c < total; ++c)
            E.ms[(size_t) c] = whole->meanSquare[c];
        E.ms[(size_t) sideChainSlot] = start == 0 ? whole->sideChainPeak : 0.0f;
    }

    mBlockRingWritePos = (mBlockRingWritePos + 1) % juce::jmax (1, mBlockRingSize);

    // Everything the channels read comes from the block's parameter snapshot.
    const float* const v = mParamSnapshot;
    ChainSettings cs = chainSettingsFrom (v, mSampleRate.load(), mDerived.autoGainWindowBlocks,
                                          mDerived.limiterReleaseSamples);
    cs.blockStart = start == 0;
    // A glide is heard only on a path that was heard before: a new path from silence, and every path until the
    // instance has played anything, start at their targets.
    cs.settleRamps = mSettleRamps || nothingHeardYet();

    const TubeParams tubes = makeTubeParams ([v] (int i) { return v[i]; }, cs.sampleRate);

    // The channels' bodies, then their last steps together (see finishChannels).
    const int channels = juce::jmin (nIn, buffer.getNumChannels());
    ChainResult results[MAX_CHANNELS];
    channelComprStateT* finishing[MAX_CHANNELS];
    float* finishingOut[MAX_CHANNELS];
    float finishedPeaks[MAX_CHANNELS];
    int finishingChannel[MAX_CHANNELS];
    int finishingCount = 0;

    for (int c = 0; c < channels; ++c)
    {
        const float* x = E.samples.data() + (size_t) c * (size_t) n;
        const float weight = mDerived.channelWeights[c];
        float* out = buffer.getWritePointer (c, start);
        results[c] = processChannelBody (mChannelStates[(size_t) c], cs, tubes, mTubeModState, weight, x,
                                         E.ms[(size_t) c], E.ms[(size_t) sideChainSlot], out, n, c);
        if (results[c].listened)
            continue;

        finishing[finishingCount] = &mChannelStates[(size_t) c];
        finishingOut[finishingCount] = out;
        finishingChannel[finishingCount++] = c;
    }

    // The shared release advances once per block, as far as each channel's own copy went.
    if (channels > 0 && results[0].sideChainLevel >= 0.0f)
        mTubeModState.sideChainLevel = results[0].sideChainLevel;

    finishChannels (finishing, finishingOut, finishedPeaks, finishingCount, cs, n);
    for (int k = 0; k < finishingCount; ++k)
        results[finishingChannel[k]].outputPeak = finishedPeaks[k];

    for (int c = 0; c < channels; ++c)
    {
        const ChainResult& r = results[c];
        chunk.listened = chunk.listened || r.listened;
        chunk.limited += r.limitedCount;
        chunk.outputPeaks[c] = r.outputPeak;
    }

    if (mFadeFrom != FadeFrom::nothing || mHostBypasses || mBypassBlend > 0)
        fadeChunk (buffer, start, n, E, total, channels, cs.reportedLatency, cs.blockStart, chunk);

    return chunk;
}

void SorrelinAudioProcessor::beginSwitch (FadeFrom from, int channels, NewPath newPath)
{
    if (from == FadeFrom::oldSettings)
    {
        // Before the new settings' designs and timing reach the channels: the copy goes on as it was.
        for (int c = 0; c < channels; ++c)
            (*mFadeStates)[(size_t) c].copySignalFrom (mChannelStates[(size_t) c]);
        mFadeModState = mTubeModState;
    }

    if (newPath == NewPath::fromSilence)
    {
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].clearSignal();
        mSettleRamps = true;
    }

    mFadeFrom = from;
    mFadeChannels = channels;
    mFadePosition = 0;
    mFadeHold = -1; // the new path's latency, known at its first chunk
}

void SorrelinAudioProcessor::resetChannelsForPlayback() noexcept
{
    for (int c = 0; c < MAX_CHANNELS; ++c)
    {
        auto& state = mChannelStates[(size_t) c];
        state.reset();
        for (int k = 0; k < 3; ++k)
            state.bandFiltersA[k].clearState();
    }
    mPlaybackResetPending = false;
}

void SorrelinAudioProcessor::fadeChunk (juce::AudioBuffer<float>& buffer, int start, int n, const ringbuf_data& E,
                                        int total, int channels, int reportedLatency, bool blockStart,
                                        ChunkResult& chunk)
{
    const bool fading = mFadeFrom != FadeFrom::nothing;
    const bool blending = mHostBypasses || mBypassBlend > 0;

    // The new path starts from silence and needs its latency to fill: until then the old output plays alone.
    if (fading && mFadeHold < 0)
        mFadeHold = reportedLatency;

    // The bypassed audio comes out as late as the processed path: the one line delays it for both fades.
    if (blending && mFadeFrom != FadeFrom::bypass)
        mBypassLatency = reportedLatency;

    const float* const v = mFadeSnapshot;
    ChainSettings cs = chainSettingsFrom (v, mSampleRate.load(), mFadeDerived.autoGainWindowBlocks,
                                          mFadeDerived.limiterReleaseSamples);
    cs.blockStart = blockStart;
    const TubeParams tubes = makeTubeParams ([v] (int i) { return v[i]; }, cs.sampleRate);
    const int sideChainSlot = total + 1;

    float* old = mFadeBuffer.data();
    const int fadeChannels = juce::jmin (mFadeChannels, channels, mNrInChannels.load());
    float sideChainLevel = -1.0f;
    const float length = (float) mFadeLength;
    const int direction = mHostBypasses ? 1 : -1;

    for (int c = 0; c < channels; ++c)
    {
        const float* x = E.samples.data() + (size_t) c * (size_t) n;
        float* out = buffer.getWritePointer (c, start);
        bool oldIsBypassed = false;

        if (fading && c < fadeChannels)
        {
            if (mFadeFrom == FadeFrom::bypass)
            {
                std::copy (x, x + n, old);
                mChannelStates[(size_t) c].bypassDelay.process (old, n, mBypassLatency);
                oldIsBypassed = true;
            }
            else
            {
                const ChainResult r = processChannel ((*mFadeStates)[(size_t) c], cs, tubes, mFadeModState,
                                                      mFadeDerived.channelWeights[c], x, E.ms[(size_t) c],
                                                      E.ms[(size_t) sideChainSlot], old, n, c);
                if (c == 0)
                    sideChainLevel = r.sideChainLevel;
            }

            for (int i = 0; i < n; ++i)
            {
                const float w = juce::jlimit (0.0f, 1.0f, (float) (mFadePosition + i - mFadeHold) / length);
                out[i] = old[i] + w * (out[i] - old[i]);
            }
        }

        if (blending)
        {
            if (! oldIsBypassed)
            {
                std::copy (x, x + n, old);
                mChannelStates[(size_t) c].bypassDelay.process (old, n, mBypassLatency);
            }

            for (int i = 0; i < n; ++i)
            {
                const float w = juce::jlimit (0.0f, 1.0f, (float) (mBypassBlend + direction * (i + 1)) / length);
                out[i] += w * (old[i] - out[i]);
            }
        }

        if (blending || (fading && c < fadeChannels))
            chunk.outputPeaks[c] = peakOf (out, n);
    }

    if (sideChainLevel >= 0.0f)
        mFadeModState.sideChainLevel = sideChainLevel;

    if (fading)
    {
        mFadePosition += n;
        if (mFadePosition >= mFadeHold + mFadeLength)
            mFadeFrom = FadeFrom::nothing;
    }

    if (blending)
        mBypassBlend = juce::jlimit (0, mFadeLength, mBypassBlend + direction * n);
}

void SorrelinAudioProcessor::followBlockSize (int n) noexcept
{
    if (n <= 0 || n == mBlocksize.load())
        return;

    sorrelin::log::fromAudioThread (Priority::notice, false,
                                    "Sorrelin processBlock blocksize changed to %d  (was %d)  !!!!!!!!!!!  ",
                                    n, mBlocksize.load());
    mBlocksize = n;

    // The block-based windows follow the block size at once.
    deriveFromParameter (ParamIndex::autoGainRmsTime, readParameter (ParamIndex::autoGainRmsTime));
    deriveFromParameter (ParamIndex::lookahead, readParameter (ParamIndex::lookahead));
}

void SorrelinAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Engaging bypass: the processed path is still valid and runs on while its output fades to the bypassed
    // audio, which then plays alone.
    if (! mWasBypassed && mSnapshotTaken)
    {
        mHostBypasses = true;
        processBlock (buffer, mNoMidi);
        mHostBypasses = false;
        if (mBypassBlend >= mFadeLength)
        {
            mBypassBlend = 0;
            mFadeFrom = FadeFrom::nothing;
            mWasBypassed = true;
        }
        return;
    }

    const Transport transport = readTransport (getPlayHead(), mHostBpm.load(), mWasPlaying != 0, mPrevTimestamp,
                                               buffer.getNumSamples());
    const int n = buffer.getNumSamples();
    followBlockSize (n);
    if (getPlayHead() != nullptr)
        followHostTempo (transport.bpm);

    // The bypassed audio does not pass the channels, so their reset is not heard: no fade, and none waits.
    if (mPlaybackResetPending || (mWasPlaying == 0 && transport.playing))
        resetChannelsForPlayback();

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

    advanceLfoClocks (n, nIn);

    // The audio passes unchanged but as late as processing makes it, so that toggling bypass does not move it
    // against the rest of the mix.
    const int latency = computeLatencySamples();
    mBypassLatency = latency;
    mWasBypassed = true;
    mFadeFrom = FadeFrom::nothing;
    for (int c = 0; c < juce::jmin (nIn, buffer.getNumChannels()); ++c)
        mChannelStates[(size_t) c].bypassDelay.process (buffer.getWritePointer (c), n, latency);

    // The ring keeps counting blocks as it does while processing.
    if (mBlockRingSize < juce::jmin (mLookaheadBlocks.load() + 1, (int) mBlockRing.size()))
        mBlockRingWritePos = mBlockRingSize++;
    mBlockRingWritePos = (mBlockRingWritePos + 1) % juce::jmax (1, mBlockRingSize);
    mHeardSincePrepare = mHeardSincePrepare || n > 0;
}
