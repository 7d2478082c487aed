/*
 * Checks how parameter writes reach a SorrelinAudioProcessor: derived sample and block counts,
 * reported latency, preset-modified marking, harmonic recomputation and tempo-synced LFO rates.
 * Each test builds its own processor, usually prepares it through the harness with a rate and
 * block size, writes values with set and then reads the processor's atomics or host-facing
 * getters. Latency is computed at once by computeLatencySamples, but it reaches getLatencySamples
 * and host listeners only through the message queue, so those checks pump messages until the value
 * appears. Tempo-sync tests set mHostBpm before choosing a beat fraction, because the resulting
 * rate depends on both.
 */
#include "plugin/BeatFractions.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace harness;

TEST (ParameterHandover, DerivedSettingsAt48kHz)
{
    // index is the raw parameter index written with set, block is the prepared block size, and
    // read picks which derived atomic the case checks.
    struct Case { const char* name; int index; float value; int block; std::function<float (SorrelinAudioProcessor&)> read; float expected; };
    // At 48 kHz one millisecond is 48 samples, so 10 ms gives 480 release samples and 120 ms gives
    // a decay step of 1/5760, while 0 ms gives a step of 1. Block counts truncate: 1000 ms is
    // 48000/1024 = 46.875, which gives 46, and 100 ms of look-ahead is 4800/512 = 9.375, which
    // gives 9. A 1 ms look-ahead (48 samples) still gives one block, and 0 ms of auto gain still
    // gives one block, but 0 ms of look-ahead gives none.
    const Case cases[] = {
        { "limiter release 0.01 ms", 14, 0.01f, 512, [] (auto& p) { return (float) p.mLimiterReleaseSamples.load(); }, 0.0f },
        { "limiter release 10 ms", 14, 10.0f, 512, [] (auto& p) { return (float) p.mLimiterReleaseSamples.load(); }, 480.0f },
        { "side release 120 ms", 32, 120.0f, 512, [] (auto& p) { return p.mSideChainDecay.load(); }, 1.0f / 5760.0f },
        { "side release 0 ms", 32, 0.0f, 512, [] (auto& p) { return p.mSideChainDecay.load(); }, 1.0f },
        { "auto gain 1000 ms, 1024 blocks", 36, 1000.0f, 1024, [] (auto& p) { return (float) p.mAutoGainWindowBlocks.load(); }, 46.0f },
        { "auto gain 0 ms", 36, 0.0f, 1024, [] (auto& p) { return (float) p.mAutoGainWindowBlocks.load(); }, 1.0f },
        { "lookahead 0 ms", 42, 0.0f, 512, [] (auto& p) { return (float) p.mLookaheadBlocks.load(); }, 0.0f },
        { "lookahead 1 ms", 42, 1.0f, 512, [] (auto& p) { return (float) p.mLookaheadBlocks.load(); }, 1.0f },
        { "lookahead 100 ms, 512 blocks", 42, 100.0f, 512, [] (auto& p) { return (float) p.mLookaheadBlocks.load(); }, 9.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh processor, so one case's write cannot leak into the next.
        SorrelinAudioProcessor p;
        // Prepare comes before the write because every derived value depends on the rate and the
        // block size.
        prepare (p, 48000.0, c.block);
        set (p, c.index, c.value);
        EXPECT_FLOAT_EQ (c.read (p), c.expected);
    }
}

TEST (ParameterHandover, DerivedSettingsFollowTheRealRateAndBlockSizeFromTheStart)
{
    SorrelinAudioProcessor p;
    // No parameter is written here, so the three values come from the defaults converted at the
    // prepared rate: 96000/256 = 375 auto-gain blocks, 120 × 96 = 11520 samples of side release
    // and 10 × 96 = 960 limiter samples.
    prepare (p, 96000.0, 256);
    // Defaults: 1000 ms window, 120 ms side release, 10 ms limiter release.
    EXPECT_EQ (p.mAutoGainWindowBlocks.load(), 375);
    EXPECT_FLOAT_EQ (p.mSideChainDecay.load(), 1.0f / 11520.0f);
    EXPECT_EQ (p.mLimiterReleaseSamples.load(), 960);

    // Processing a 128-sample block turns the same 1000 ms window into 96000/128 = 750 blocks. The
    // block count therefore follows the block actually processed, not only the size given to
    // prepare.
    run (p, std::vector<float> (128, 0.0f), 128); // a smaller block than prepared
    EXPECT_EQ (p.mAutoGainWindowBlocks.load(), 750);
}

TEST (ParameterHandover, LatencyIsTheRealDelayOfTheProcessedPath)
{
    struct Case { const char* name; float limiterOn, releaseMs, factor; int expected; };
    // With the limiter off and no oversampling nothing delays the signal. The limiter adds its
    // look-ahead: a 1 ms release gives 48 samples, while a 10 ms release is held at 100.
    // Oversampling adds oversampledPathLatencySamples for its factor, and the two delays add up
    // when both are on.
    const Case cases[] = {
        { "defaults", 0, 10, 1, 0 },
        { "limiter, 10 ms release", 1, 10, 1, 100 },
        { "limiter, 1 ms release: look-ahead follows the release", 1, 1, 1, 48 },
        { "oversampling 2x", 0, 10, 2, oversampledPathLatencySamples (2) },
        { "oversampling 8x and limiter", 1, 10, 8, oversampledPathLatencySamples (8) + 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SorrelinAudioProcessor p;
        prepare (p);
        // All three writes land before either check, so each expectation is the combined result of
        // release, factor and limiter switch.
        set (p, ParamIndex::limiterRelease, c.releaseMs);
        set (p, ParamIndex::overSampleFactor, c.factor);
        set (p, ParamIndex::limiterOn, c.limiterOn);
        // computeLatencySamples answers at once. The value the host reads only changes after a
        // queued message is handled, so the second check pumps until it matches.
        EXPECT_EQ (p.computeLatencySamples(), c.expected);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return p.getLatencySamples() == c.expected; }))
            << "reported " << p.getLatencySamples();
    }
}

TEST (ParameterHandover, ALatencyChangeReachesTheHostOnceAfterTheWritingCallsReturn)
{
    // A host may hold its own locks across the call that changes the latency and wait there for the report.
    struct Reports : juce::AudioProcessorListener
    {
        int latency = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Counts only the callbacks that flag a latency change and ignores every other kind of
        // processor change.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            latency += details.latencyChanged ? 1 : 0;
        }
    } reports;

    SorrelinAudioProcessor p;
    prepare (p);
    p.addListener (&reports);
    set (p, ParamIndex::limiterOn, 1.0f);
    set (p, ParamIndex::overSampleFactor, 2.0f);
    set (p, ParamIndex::limiterRelease, 1.0f);
    // Three latency-changing writes have run, and still no report may arrive while set is inside
    // the call.
    EXPECT_EQ (reports.latency, 0) << "reported from inside a parameter write";

    // The 2x oversampled path plus the 48-sample look-ahead of a 1 ms release.
    const int expected = oversampledPathLatencySamples (2) + 48;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return p.getLatencySamples() == expected; }));
    // Pumping goes on after the latency has arrived, so a second, late report would still be
    // counted before the check.
    pumpMessagesFor (100);
    EXPECT_EQ (reports.latency, 1) << "three writes in one call, one report";
    p.removeListener (&reports);
}

TEST (ParameterHandover, APendingLatencyReportDiesWithTheProcessor)
{
    // The processor is made on the heap so it can be destroyed while its latency report is still
    // queued.
    auto p = std::make_unique<SorrelinAudioProcessor>();
    prepare (*p);
    set (*p, ParamIndex::limiterOn, 1.0f);
    // The limiter write has queued a report, and no message has been pumped yet when the processor
    // goes away.
    p.reset();
    pumpMessagesFor (100); // a report left in the queue would reach freed memory (the sanitizer build sees it)
}

TEST (ParameterHandover, SettingAValueMarksThePresetModifiedEvenWhenUnchanged)
{
    SorrelinAudioProcessor p;
    prepare (p);
    // The flag is cleared first so the check below sees only what this write does.
    p.presetModified = 0;
    int changes = 0;
    struct Counter : juce::AudioProcessorValueTreeState::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void parameterChanged (const juce::String&, float) override { ++n; }
    } counter (changes);
    p.valueTreeState->addParameterListener ("Out Gain", &counter);

    set (p, ParamIndex::outGain, 0.0f); // already 0: the host is not told
    EXPECT_EQ (changes, 0);
    // The write of an unchanged value is still counted as a preset edit.
    EXPECT_EQ (p.presetModified.load(), 1);

    // A real change reaches the value-tree listener exactly once.
    set (p, ParamIndex::outGain, 3.0f);
    EXPECT_EQ (changes, 1);
    p.valueTreeState->removeParameterListener ("Out Gain", &counter);
}

TEST (ParameterHandover, TubeShapingWritesRecomputeTheHarmonicsEvenWhenUnchanged)
{
    SorrelinAudioProcessor p;
    prepare (p);
    // The count is read first, so the check does not depend on how many recomputes construction
    // and prepare caused.
    const int before = p.mHarmonicsDone.load();
    // Writes back the current value, so nothing changes, yet one recompute must still be counted.
    set (p, ParamIndex::stage1Drive, p.getParameterValue (ParamIndex::stage1Drive));
    EXPECT_EQ (p.mHarmonicsDone.load(), before + 1);
    set (p, ParamIndex::inGain, 5.0f); // not tube shaping
    EXPECT_EQ (p.mHarmonicsDone.load(), before + 1);
}

TEST (ParameterHandover, TempoSyncSetsTheRateFromTheBeatFraction)
{
    struct Case { int fraction; float bpm, expectedHz; };
    // At 120 bpm one beat is 2 Hz: fraction 8 (one beat) gives 2 Hz and fraction 1 (16 beats)
    // gives 2/16 = 0.125 Hz. At 90 bpm, 1.5 beats per second, fraction 11 gives 3 Hz. Fractions 18
    // and 0 have no entry, so the rate stays at its 2 Hz default.
    for (const auto& c : { Case { 8, 120, 2.0f }, Case { 1, 120, 0.125f }, Case { 11, 90, 3.0f },
                           Case { 18, 120, 2.0f }, Case { 0, 120, 2.0f } })
    {
        SCOPED_TRACE (c.fraction);
        SorrelinAudioProcessor p;
        // No prepare is called: the rate comes from the tempo and the chosen fraction alone.
        p.mHostBpm = c.bpm;
        p.setLFOBeatFracNr (c.fraction);
        EXPECT_FLOAT_EQ (p.getParameterValue (ParamIndex::lfoFreq), c.expectedHz);
    }
}

TEST (ParameterHandover, EveryBeatFractionSetsItsRateAtAnotherTempo)
{
    // At 90 bpm no fraction gives the default 2 Hz, so a missing or wrong entry cannot pass by leaving the rate
    // alone; fractions without an entry must leave the rate exactly as it was.
    struct Case { int fraction; float expectedHz; };
    // At 90 bpm each rate is 1.5 divided by the fraction's length in beats: fraction 1 (16 beats)
    // gives 0.09375 Hz, fraction 8 (one beat) gives 1.5 Hz and fraction 25 (256 beats) gives
    // 0.005859375 Hz. Fractions 18, 26 and 0 have no entry and keep 3.7 Hz.
    const Case cases[] = {
        { 1, 0.09375f }, { 2, 0.125f }, { 3, 0.1875f }, { 4, 0.375f }, { 5, 0.5f }, { 6, 0.75f }, { 7, 1.0f },
        { 8, 1.5f }, { 9, 2.25f }, { 10, 2.0f }, { 11, 3.0f }, { 12, 4.5f }, { 13, 4.0f }, { 14, 6.0f },
        { 15, 9.0f }, { 16, 8.0f }, { 17, 12.0f }, { 18, 3.7f }, { 19, 1.125f }, { 20, 18.0f },
        { 21, 0.046875f }, { 22, 0.03125f }, { 23, 0.0234375f }, { 24, 0.01171875f }, { 25, 0.005859375f },
        { 26, 3.7f }, { 0, 3.7f },
    };

    SorrelinAudioProcessor p;
    p.mHostBpm = 90.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fraction);
        // Fraction 0 has no entry, so choosing it first and then writing 3.7 Hz starts every case
        // from the same free rate, whatever the last case left.
        p.setLFOBeatFracNr (0);
        set (p, ParamIndex::lfoFreq, 3.7f); // free-running at a rate no fraction gives
        p.setLFOBeatFracNr (c.fraction);
        // The tolerance is relative to the expected rate, for example ±7.4e-6 at 3.7 Hz, so it
        // absorbs float rounding at every size.
        EXPECT_NEAR (p.getParameterValue (ParamIndex::lfoFreq), c.expectedHz, c.expectedHz * 2e-6f);
    }
    // The 24 cases whose rate differs from 3.7 Hz match the 24 table entries, so every entry is
    // exercised.
    EXPECT_EQ (sBeatFractions.size(), 24u);
}

TEST (ParameterHandover, AnLfoRateIsTheSameAtEverySampleRate)
{
    // 1 Hz square LFO on the output gain is not a destination, so watch the band frequency through the
    // LFO's own output: count the wraps of a 1 Hz LFO over two seconds at two rates.
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        SorrelinAudioProcessor p;
        prepare (p, rate, 512);
        set (p, ParamIndex::lfoFreq, 1.0f);
        set (p, ParamIndex::lfoDepth, 100.0f);
        set (p, ParamIndex::lfoDestinations, 1.0f);
        // 48 kHz with factor 2 and 96 kHz with factor 1 both give 96000 samples per second on the
        // oversampled path, while the host rates differ.
        set (p, ParamIndex::overSampleFactor, rate > 50000.0 ? 1.0f : 2.0f);

        int crossings = 0;
        float previous = 0.0f;
        // Two seconds of 512-sample blocks is 187 blocks at 48 kHz (187.5 truncated) and 375 at 96
        // kHz.
        for (int b = 0; b < (int) (2.0 * rate / 512); ++b)
        {
            run (p, std::vector<float> (512, 0.1f), 512);
            // The LFO is sampled once per block on channel 0. One 1 Hz cycle spans about 94 or 188
            // blocks, so no wrap can slip between samples.
            const float v = p.mChannelStates[0].lfo.lastOutput;
            // Counts rising passes through zero. previous starts at 0, so the first block can
            // never count.
            crossings += (previous < 0.0f && v >= 0.0f) ? 1 : 0;
            previous = v;
        }
        // Two seconds at 1 Hz give two rising crossings; the ±1 allows for where the phase starts.
        EXPECT_NEAR (crossings, 2, 1);
    }
}
