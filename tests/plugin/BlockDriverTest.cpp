#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TubeStageReference.h"

#include <gtest/gtest.h>
#include <random>

using namespace harness;

TEST (BlockDriver, SilenceInGivesExactSilenceOutAtTheDefaults)
{
    SorrelinAudioProcessor p;
    prepare (p);
    const auto out = run (p, std::vector<float> (48000, 0.0f), 512);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
}

TEST (BlockDriver, BypassedBlocksPassUnchangedAndAreNotCounted)
{
    SorrelinAudioProcessor p;
    prepare (p);
    const auto x = sine (440.0, 48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.copyFrom (0, 0, x.data(), 512);
    buffer.copyFrom (1, 0, x.data(), 512);
    juce::MidiBuffer midi;

    const int before = p.mBlockCounter.load();
    p.processBlockBypassed (buffer, midi);
    EXPECT_EQ (p.mBlockCounter.load(), before);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (1, i), x[(size_t) i]);
}

TEST (BlockDriver, PhaseSwitchNegatesEveryOutputSample)
{
    SorrelinAudioProcessor straight, inverted;
    prepare (straight);
    prepare (inverted);
    set (inverted, ParamIndex::phase, 1.0f);

    const auto x = sine (997.0, 48000.0, 9000, 0.8f);
    const auto a = run (straight, x, 300);
    const auto b = run (inverted, x, 300);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (b[i], -a[i]) << i;
}

TEST (BlockDriver, BandPlusComplementRestoresTheInputWhenTheTubesAreTransparent)
{
    SorrelinAudioProcessor p;
    prepare (p);
    makeTransparent (p);
    set (p, ParamIndex::bpFilterOn, 1.0f);
    set (p, ParamIndex::bpFilterType, 1.0f); // band-pass: the complement is x minus the band
    set (p, ParamIndex::bpFilterFreq, 800.0f);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> x (24000);
    for (auto& v : x)
        v = noise (rng);

    const auto out = run (p, x, 256);
    // After the gains and the mix have glided in (1024 and 4800 samples), band + complement is the input.
    for (size_t i = 6000; i < x.size(); ++i)
        ASSERT_NEAR (out[i], x[i], 2e-6f) << i;
}

TEST (BlockDriver, ListeningToTheBandOutputsTheBandAloneAndLeavesTheMeters)
{
    SorrelinAudioProcessor p;
    prepare (p);
    set (p, ParamIndex::bpFilterOn, 1.0f);
    set (p, ParamIndex::bpFilterListenOn, 1.0f);
    set (p, ParamIndex::bpFilterFreq, 1000.0f);

    // Far below the band, the band-pass leaves almost nothing; the processed path would have added harmonics.
    const auto out = run (p, sine (50.0, 48000.0, 24000, 0.9f), 512);
    EXPECT_LT (amplitudeAt (out, 50.0, 48000.0, 12000, 9600), 0.05);
    EXPECT_EQ (p.mPeakHoldDb.load(), -144.0f);
    EXPECT_EQ (p.mOutputLevelDb.load(), -144.0f);
}

TEST (BlockDriver, EachTubeAtOneXIsTheStageFormulasSampleForSample)
{
    // Default drives and bias, all three stages on one tube index, DC blocker off so that the output is the
    // stages alone: after the input gain and the mix have glided in, every output sample is the reference's.
    const auto x = sine (1000.0, 48000.0, 12000, 0.25f);

    for (int tube = 0; tube <= 8; ++tube)
    {
        SCOPED_TRACE (testing::Message() << "tube " << tube);
        SorrelinAudioProcessor p;
        prepare (p);
        set (p, ParamIndex::dcBlocker, 0.0f);
        for (int i : { ParamIndex::stage1Tube, ParamIndex::stage2Tube, ParamIndex::stage3Tube })
            set (p, i, (float) tube);

        const TubeStageReference reference (tube, 4.0, 50.0);
        const auto out = run (p, x, 512);
        double largest = 0.0;
        for (size_t i = 6000; i < x.size(); ++i)
        {
            const double expected = reference.process (x[i]);
            ASSERT_NEAR (out[i], expected, 2e-5 * std::max (1.0, std::abs (expected))) << "sample " << i;
            largest = std::max (largest, std::abs (expected));
        }
        EXPECT_GT (largest, 0.1) << "the reference itself is not silent";
    }
}

TEST (BlockDriver, MetersFollowTheInputAndTheInGain)
{
    SorrelinAudioProcessor p;
    prepare (p);
    set (p, ParamIndex::inGain, 6.0f);
    std::vector<float> x (2048, -0.5f);
    run (p, x, 512);
    EXPECT_FLOAT_EQ (p.mInputLevels[0].load(), 0.5f);
    EXPECT_NEAR (p.mInputLevelDb.load(), -6.0206f + 6.0f, 1e-3f);
}

TEST (BlockDriver, CountsChannelsAndFindsTheSideChainPeak)
{
    SorrelinAudioProcessor p;
    prepare (p, 48000.0, 512, 2, 1);
    const auto x = sine (100.0, 48000.0, 512, 0.1f);
    const std::vector<float> side (512, 0.3f);
    run (p, x, 512, 0, &side);
    EXPECT_EQ (p.mNrInChannels.load(), 2);
    EXPECT_EQ (p.mNrTotalInChannels.load(), 3);
    // One fall per side-chain sample, not one per channel.
    EXPECT_NEAR (p.mSideChainLevel.load() + 512 * p.mSideChainDecay.load(), 0.3f, 1e-5f);
}

TEST (BlockDriver, TheBlockRingGrowsToTheLookAheadWithoutChangingTheOutput)
{
    SorrelinAudioProcessor plain, withLookahead;
    prepare (plain);
    prepare (withLookahead);
    set (withLookahead, ParamIndex::lookahead, 30.0f); // 30 ms at 48 kHz in 512-sample blocks: 2 blocks
    EXPECT_EQ (withLookahead.mLookaheadBlocks.load(), 2);

    const auto x = sine (440.0, 48000.0, 512 * 5, 0.7f);
    const auto a = run (plain, x, 512);
    const auto b = run (withLookahead, x, 512);
    EXPECT_EQ (withLookahead.getBlockRingSize(), 3);
    EXPECT_EQ (plain.getBlockRingSize(), 1);
    EXPECT_EQ (a, b);
}

TEST (BlockDriver, AnyBlockSizeLayoutRateOrNonFiniteInputGivesFiniteOutput)
{
    std::mt19937 rng (1234);
    std::uniform_int_distribution<int> blockSize (0, 4096), channels (1, 16);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };

    for (int round = 0; round < 12; ++round)
    {
        SorrelinAudioProcessor p;
        const int nChannels = channels (rng);
        const double rate = rates[(size_t) round % 5];
        prepare (p, rate, 512, nChannels, round % 3 == 0 ? 1 : 0);
        set (p, ParamIndex::overSampleFactor, (float) (1 << (round % 4)));
        set (p, ParamIndex::limiterOn, (float) (round % 2));
        set (p, ParamIndex::bpFilterOn, (float) ((round / 2) % 2));
        set (p, ParamIndex::lfoDepth, 50.0f);
        set (p, ParamIndex::lfoDestinations, 63.0f);
        SCOPED_TRACE ("round " + std::to_string (round));

        juce::MidiBuffer midi;
        for (int b = 0; b < 8; ++b)
        {
            const int n = blockSize (rng);
            juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), n);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, (i % 97 == 0) ? specials[(size_t) (i / 97) % 5]
                                                          : std::sin (0.01f * (float) i) * 2.0f);
            p.processBlock (buffer, midi);

            for (int c = 0; c < p.getMainBusNumOutputChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << " sample " << i;
        }
        EXPECT_TRUE (std::isfinite (p.mOutputLevelDb.load()));
        EXPECT_TRUE (std::isfinite (p.mInputLevelDb.load()));
    }
}

TEST (BlockDriver, ProcessingAllocatesNothingWhateverTheBlockSize)
{
    SorrelinAudioProcessor p;
    prepare (p, 48000.0, 512, 2, 2);
    set (p, ParamIndex::overSampleFactor, 8.0f);
    set (p, ParamIndex::limiterOn, 1.0f);
    set (p, ParamIndex::bpFilterOn, 1.0f);
    set (p, ParamIndex::bpFilterType, 5.0f);
    set (p, ParamIndex::lfoDepth, 40.0f);
    set (p, ParamIndex::lfoDestinations, 63.0f);
    set (p, ParamIndex::lookahead, 100.0f);

    juce::MidiBuffer midi;
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int n : { 512, 64, 0, 1, 3000, 512 })
    {
        buffers.emplace_back (4, n);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
                buffers.back().setSample (c, i, 0.5f * std::sin (0.05f * (float) i));
    }

    run (p, sine (300.0, 48000.0, 4096), 512); // first blocks: the ring fills up

    for (auto& buffer : buffers)
    {
        allocations::Scope scope;
        p.processBlock (buffer, midi);
        EXPECT_EQ (scope.count(), 0u) << "block of " << buffer.getNumSamples();
    }
}

TEST (BlockDriver, ATempoChangeMovesASyncedLfoWithoutAllocating)
{
    TempoPlayHead head;

    SorrelinAudioProcessor p;
    prepare (p);
    p.setPlayHead (&head);
    p.setLFOBeatFracNr (8); // one beat
    run (p, std::vector<float> (512, 0.0f), 512);
    EXPECT_FLOAT_EQ (p.getParameterValue (ParamIndex::lfoFreq), 2.0f);

    head.bpm = 90.0;
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    {
        allocations::Scope scope;
        p.processBlock (buffer, midi);
        EXPECT_EQ (scope.count(), 0u);
    }

    // The LFO runs at the new rate in the same block; LFO1 Freq shows it from the message thread.
    EXPECT_FLOAT_EQ (p.mChannelStates[0].lfo.frequency, 1.5f);
    EXPECT_TRUE (pumpMessagesUntil ([&p] { return std::abs (p.getParameterValue (ParamIndex::lfoFreq) - 1.5f) < 1e-6f; }));
    EXPECT_FLOAT_EQ (p.getParameterValue (ParamIndex::lfoFreq), 1.5f);
    p.setPlayHead (nullptr);
}

TEST (BlockDriver, StartOfPlayClearsCountersAndMeters)
{
    struct PlayHead : juce::AudioPlayHead
    {
        bool playing = false;
        juce::int64 time = 0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setTimeInSamples (time);
            info.setBpm (120.0);
            return info;
        }
    } head;

    SorrelinAudioProcessor p;
    prepare (p);
    p.setPlayHead (&head);
    set (p, ParamIndex::outGain, 30.0f);
    set (p, ParamIndex::dcBlocker, 0.0f); // nothing rings on into the silent block
    run (p, sine (200.0, 48000.0, 4096, 0.9f), 512);
    EXPECT_GT (p.mClipCount.load(), 0);

    head.playing = true;
    run (p, std::vector<float> (512, 0.0f), 512);
    EXPECT_EQ (p.mClipCount.load(), 0);
    EXPECT_EQ (p.mPeakHoldDb.load(), -144.0f);
    EXPECT_EQ (p.mLimiterActivity.load(), 0);
    p.setPlayHead (nullptr);
}

TEST (BlockDriver, AHostsGapsKeepTheTempoAndThePlayingTransport)
{
    // A host may leave out the position, or only the tempo, in some blocks. That is no news: a synced LFO keeps
    // the tempo last given, and the transport plays on, so the end of the gap is no start of playback (which
    // would clear the clip count).
    struct GappyPlayHead : juce::AudioPlayHead
    {
        bool gap = false, keepsPosition = false;
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (gap && ! keepsPosition)
                return {};
            PositionInfo info;
            info.setIsPlaying (true);
            if (! gap)
                info.setBpm (90.0);
            return info;
        }
    };

    for (const bool keepsPosition : { false, true })
    {
        SCOPED_TRACE (keepsPosition ? "positions without a tempo" : "no position");
        GappyPlayHead head;
        head.keepsPosition = keepsPosition;
        SorrelinAudioProcessor p;
        prepare (p);
        p.setPlayHead (&head);
        p.setLFOBeatFracNr (8); // one beat
        set (p, ParamIndex::outGain, 30.0f);
        set (p, ParamIndex::dcBlocker, 0.0f);
        run (p, sine (200.0, 48000.0, 4096, 0.9f), 512);
        const int clips = p.mClipCount.load();
        ASSERT_GT (clips, 0);

        head.gap = true;
        run (p, std::vector<float> (4096, 0.0f), 512);
        EXPECT_EQ (p.mHostBpm.load(), 90.0);
        EXPECT_FLOAT_EQ (p.mChannelStates[0].lfo.frequency, 1.5f);

        head.gap = false;
        run (p, std::vector<float> (512, 0.0f), 512);
        EXPECT_GE (p.mClipCount.load(), clips) << "the end of the gap counted as a start of playback";
        EXPECT_EQ (p.mHostBpm.load(), 90.0);
        p.setPlayHead (nullptr);
    }
}

TEST (BlockDriver, AHostThatTellsOnlyItsTransportsChangesMakesNoJumpsInTheLog)
{
    // An LV2 host sends a position only when its transport changes; in the blocks between, the play head has
    // none. The jump line must name only the jumps the host made: not a start, a stop, a tempo change or a
    // bypass, and a locate by the rule for any position (more than 1.5 blocks ahead, or any step back). Each
    // case starts stopped for 10 blocks, so that a stand-in clock counting from elsewhere would show.
    constexpr int n = 512;
    struct Change { int block; bool playing; juce::int64 time; double bpm; };
    struct Case { const char* name; std::vector<Change> changes; int bypassFrom, bypassTo; int jumps; };

    const Case cases[] = {
        { "a start", { { 0, false, 0, 90.0 }, { 10, true, 0, 90.0 } }, -1, -1, 0 },
        { "a start and a stop", { { 0, false, 0, 90.0 }, { 10, true, 0, 90.0 }, { 30, false, 20 * n, 90.0 } }, -1, -1, 0 },
        { "a tempo change while rolling", { { 0, false, 0, 90.0 }, { 10, true, 0, 90.0 }, { 30, true, 20 * n, 140.0 } }, -1, -1, 0 },
        { "bypassed while rolling", { { 0, false, 0, 90.0 }, { 10, true, 0, 90.0 } }, 20, 30, 0 },
        { "a locate 1.5 blocks ahead", { { 0, false, 0, 90.0 }, { 10, true, 0, 90.0 }, { 30, true, 19 * n + 3 * n / 2, 90.0 } }, -1, -1, 0 },
        { "a locate a sample further", { { 0, false, 0, 90.0 }, { 10, true, 0, 90.0 }, { 30, true, 19 * n + 3 * n / 2 + 1, 90.0 } }, -1, -1, 1 },
        { "a locate a sample behind the last block", { { 0, false, 0, 90.0 }, { 10, true, 0, 90.0 }, { 30, true, 19 * n - 1, 90.0 } }, -1, -1, 1 },
    };

    struct SparsePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> position;
        juce::Optional<PositionInfo> getPosition() const override { return position; }
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        SorrelinAudioProcessor p;
        prepare (p, 48000.0, n);
        SparsePlayHead head;
        p.setPlayHead (&head);
        sorrelin::log::drain();
        LogCapture log;

        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        for (int block = 0; block < 40; ++block)
        {
            head.position = {};
            for (const Change& change : c.changes)
            {
                if (change.block != block)
                    continue;
                juce::AudioPlayHead::PositionInfo info;
                info.setIsPlaying (change.playing);
                info.setTimeInSamples (change.time);
                info.setBpm (change.bpm);
                head.position = info;
            }
            buffer.clear();
            if (block >= c.bypassFrom && block < c.bypassTo)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
        }

        sorrelin::log::drain();
        EXPECT_EQ (log.count ("start playing"), 1);
        EXPECT_EQ (log.count ("going forward or backward"), c.jumps) << log.all().joinIntoString ("\n");
        p.setPlayHead (nullptr);
    }
}

TEST (BlockDriver, IdenticalChannelsStayIdenticalThroughASideChainRelease)
{
    // Every channel must start its block from the same side-chain level; a channel that starts one block
    // further into the release moves the stereo image on every duck.
    struct Case { const char* name; float mode; int factor; };

    for (const Case& c : { Case { "ducking", 2.0f, 1 }, Case { "increasing", 1.0f, 1 }, Case { "ducking, 4x", 2.0f, 4 } })
    {
        SCOPED_TRACE (c.name);
        SorrelinAudioProcessor p;
        prepare (p, 48000.0, 256, 2, 2);
        set (p, ParamIndex::sideChainMode, c.mode);
        set (p, ParamIndex::sideChainDestinations, 7.0f);
        set (p, ParamIndex::sideDepth, 80.0f);
        set (p, ParamIndex::sideRelease, 200.0f);
        set (p, ParamIndex::overSampleFactor, (float) c.factor);

        // Side-chain bursts with silence between them, so most blocks are in a release.
        constexpr int length = 187 * 256;
        std::vector<float> side (length, 0.0f);
        for (size_t i = 0; i < side.size(); ++i)
            if ((i / 2400) % 4 == 0)
                side[i] = 0.05f * (float) std::sin (2.0 * pi * 180.0 * (double) i / 48000.0);

        const auto x = sine (330.0, 48000.0, length, 0.4f);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < x.size(); start += 256)
        {
            juce::AudioBuffer<float> buffer (4, 256);
            for (int ch = 0; ch < 2; ++ch)
            {
                buffer.copyFrom (ch, 0, x.data() + start, 256);
                buffer.copyFrom (ch + 2, 0, side.data() + start, 256);
            }
            p.processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << "sample " << start + (size_t) i;
        }
    }
}

TEST (BlockDriver, BypassAndBandListenAreDelayedByTheReportedLatency)
{
    // Toggling bypass or band listen in a host must not shift the audio against the processed output: both
    // come out as late as the host was told. Reference: the same input with nothing that adds latency.
    // Switching back to processing, the bypassed or listened audio runs on without a gap or a repeat until
    // the processed path, started from silence, has filled its latency; once the cross-fade is over the
    // output is the one that processing all along gives.
    struct Case { const char* name; float limiterOn, factor; };
    const Case cases[] = { { "limiter", 1, 1 }, { "8x", 0, 8 }, { "2x and limiter", 1, 2 } };

    constexpr size_t switchAt = 6000;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> x (2 * switchAt);
    for (auto& v : x)
        v = noise (rng);

    auto configure = [] (SorrelinAudioProcessor& p, float limiterOn, float factor, bool listen)
    {
        prepare (p);
        set (p, ParamIndex::limiterOn, limiterOn);
        set (p, ParamIndex::overSampleFactor, factor);
        set (p, ParamIndex::bpFilterOn, listen ? 1.0f : 0.0f);
        set (p, ParamIndex::bpFilterListenOn, listen ? 1.0f : 0.0f);
        pumpMessagesUntil ([&] { return p.getLatencySamples() == p.computeLatencySamples(); }); // reported later
    };

    // The first switchAt samples bypassed by the host or listened to, the rest processed.
    auto runSwitched = [&] (SorrelinAudioProcessor& p, bool bypass)
    {
        std::vector<float> out (x.size());
        juce::MidiBuffer midi;
        for (size_t start = 0; start < x.size(); start += 500)
        {
            juce::AudioBuffer<float> buffer (2, 500);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, x.data() + start, 500);
            if (start == switchAt && ! bypass)
                set (p, ParamIndex::bpFilterListenOn, 0.0f);
            if (start < switchAt && bypass)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + 500, out.data() + start);
        }
        return out;
    };

    SorrelinAudioProcessor plainListen;
    configure (plainListen, 0, 1, true);
    const auto listenedWithoutLatency = run (plainListen, x, 500, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Four processors are too large for the stack together.
        auto owned = std::make_unique<std::array<SorrelinAudioProcessor, 4>>();
        auto& [bypassed, listened, processed, processedWithBand] = *owned;
        configure (bypassed, c.limiterOn, c.factor, false);
        configure (listened, c.limiterOn, c.factor, true);
        configure (processed, c.limiterOn, c.factor, false);
        configure (processedWithBand, c.limiterOn, c.factor, true);
        set (processedWithBand, ParamIndex::bpFilterListenOn, 0.0f);
        const int latency = bypassed.getLatencySamples();
        ASSERT_GT (latency, 0);

        const auto b = runSwitched (bypassed, true);
        const auto l = runSwitched (listened, false);
        for (size_t i = 0; i < switchAt + (size_t) latency; ++i)
        {
            const float expected = i >= (size_t) latency ? x[i - (size_t) latency] : 0.0f;
            ASSERT_EQ (b[i], expected) << "bypassed, sample " << i;
            const float band = i >= (size_t) latency ? listenedWithoutLatency[i - (size_t) latency] : 0.0f;
            ASSERT_EQ (l[i], band) << "band listen, sample " << i;
        }

        // Well after the fade (10 ms) and the DC blocker's memory of the new path's start.
        const auto pb = run (processed, x, 500, 1);
        const auto pl = run (processedWithBand, x, 500, 1);
        for (size_t i = switchAt + (size_t) latency + 480 + 2500; i < x.size(); ++i)
        {
            ASSERT_NEAR (b[i], pb[i], 1e-4f) << "after bypass, sample " << i;
            ASSERT_NEAR (l[i], pl[i], 1e-4f) << "after band listen, sample " << i;
        }
    }
}

TEST (BlockDriver, AutoGainSettlesInTheWindowTimeWhateverTheBlockSizes)
{
    // A loud passage, then a quiet one: the make-up reaches its quiet value once the last loud block has left
    // the 1000 ms window, whether the host's blocks are smaller than prepared or are split into prepared-size
    // pieces. 750 Hz has whole periods in every block, so each block's mean square is exact.
    struct Case { int hostBlock, prepared; };
    const Case cases[] = { { 64, 512 }, { 512, 512 }, { 2048, 512 }, { 4096, 512 },
                           { 64, 2048 }, { 512, 2048 }, { 2048, 2048 }, { 4096, 2048 } };

    constexpr double rate = 48000.0;
    const int step = 20 * 4096;                       // a block boundary for every size
    const float quiet = 0.0630957f * 1.41421356f;     // -24 dB RMS: 6 dB of make-up at amount 50
    std::vector<float> x ((size_t) step + 30 * 4096);   // whole blocks of every size
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i < (size_t) step ? 0.7f : quiet) * (float) std::sin (2.0 * pi * 750.0 * (double) i / rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "host blocks of " << c.hostBlock << ", prepared " << c.prepared);
        SorrelinAudioProcessor p;
        prepare (p, rate, c.prepared);
        set (p, ParamIndex::autoGainOn, 1.0f);
        set (p, ParamIndex::autoGainAmount, 50.0f);
        set (p, ParamIndex::autoGainRmsTime, 1000.0f);

        double settledAfter = -1.0;
        juce::MidiBuffer midi;
        for (size_t start = 0; start < x.size() && settledAfter < 0.0; start += (size_t) c.hostBlock)
        {
            juce::AudioBuffer<float> buffer (2, c.hostBlock);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, x.data() + start, c.hostBlock);
            p.processBlock (buffer, midi);

            const auto end = (int) start + c.hostBlock;
            if (end > step && p.mAutoGainMakeupDb.load() > 5.95f)
                settledAfter = (end - step) / rate;
        }

        const double blockSeconds = c.hostBlock / rate;
        EXPECT_GT (settledAfter, 1.0 - blockSeconds - 1e-6);
        EXPECT_LT (settledAfter, 1.0 + blockSeconds + 1e-6);
    }
}
