/*
 * Tests the LFO. The cases cover its construction values, how the phase increment follows
 * frequency and step rate, and that bad rates are rejected. They cover the value of each waveform
 * at set phases, the silent types that freeze the phase, the high-passed pulse, and random
 * waveforms drawn from a seeded generator. Other cases follow the 1024-sample crossfade between
 * waveforms, including changes that wait for a running fade and changes that cancel it. Wraps are
 * detected through wrapListener. nextSamples and advance are checked against single nextSample
 * steps, both for the phase and for all other kept state.
 */
#include "dsp/Lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr float piF = 3.1415927f;

// The LFO's uniform draw, from a generator of our own with the same default seed.
struct ReferenceDraws
{
    // Default-constructed, so this starts from mt19937's default seed. The tests need that to
    // match each fresh LFO's own draws.
    std::mt19937 rng;
    float next() { return (float) rng() * 2.3283064e-10f; }
};

// Steps until the next wrap.
int stepsToWrap (LFO& lfo)
{
    bool wrapped = false;
    // The lambda captures a local by reference. It is cleared before returning so that it never
    // outlives that local.
    lfo.wrapListener = [&wrapped] (float) { wrapped = true; };
    int steps = 0;

    // The cap makes a stopped LFO, which never wraps, end the loop instead of hanging.
    while (! wrapped && steps < 10000000)
    {
        lfo.nextSample();
        ++steps;
    }

    lfo.wrapListener = nullptr;
    return steps;
}
} // namespace

TEST (Lfo, ConstructionValues)
{
    LFO lfo;
    EXPECT_EQ (lfo.frequency, 0.5f);
    // The defaults are 0.5 Hz at the 48 kHz reference step rate, so the increment is 2π·0.5/48000
    // rad.
    EXPECT_EQ (lfo.increment, (float) (2.0 * 3.141592653589793 * 0.5 / 48000.0));
    EXPECT_EQ (lfo.edgeWidth, 1.65f * lfo.increment);
    EXPECT_EQ (lfo.pulseEdgeRise, 0.1f);
    EXPECT_EQ (lfo.type, 0);
    EXPECT_EQ (lfo.previousType, -1);
    EXPECT_EQ (lfo.fadeRamp.target, 0.0f);
}

TEST (Lfo, PeriodFollowsTheStepRate)
{
    // steps per second, rate in Hz, steps per cycle
    struct Case { const char* name; double stepRate; float hz; double period; };

    for (const Case& c : { Case { "reference rate", 48000.0, 1.0f, 48000.0 },
                           Case { "48 kHz, oversampled 2x", 96000.0, 1.0f, 96000.0 },
                           Case { "44.1 kHz", 44100.0, 1.0f, 44100.0 },
                           Case { "192 kHz, 8x", 1536000.0, 100.0f, 15360.0 },
                           Case { "fast", 48000.0, 2000.0f, 24.0 } })
    {
        SCOPED_TRACE (c.name);
        LFO lfo;
        lfo.setSampleRate (c.stepRate);
        lfo.setFrequency (c.hz);

        // The first call skips the partial cycle from the starting phase, so the five counted
        // cycles are whole.
        stepsToWrap (lfo);
        const int cycles = 5;
        int total = 0;
        for (int i = 0; i < cycles; ++i)
            total += stepsToWrap (lfo);

        // Every step adds the same amount; a wrap falls on a whole step.
        EXPECT_NEAR (total / (double) cycles, c.period, 1.0);
    }
}

TEST (Lfo, ReferenceRateIncrementIsUnchanged)
{
    for (float hz : { 0.01f, 0.5f, 2.0f, 7.3f, 20000.0f })
    {
        SCOPED_TRACE (hz);
        LFO lfo;
        // Without setSampleRate the increment is computed for 48 kHz. Setting 48 kHz explicitly
        // must give the same float, and 96 kHz must halve the rate in radians per step.
        lfo.setFrequency (hz);
        const float expected = (float) (2.0 * 3.141592653589793 * (double) hz / 48000.0);
        EXPECT_EQ (lfo.increment, expected);
        lfo.setSampleRate (48000.0);
        EXPECT_EQ (lfo.increment, expected);
        lfo.setSampleRate (96000.0);
        EXPECT_EQ (lfo.increment, (float) (2.0 * 3.141592653589793 * (double) hz / 96000.0));
        EXPECT_EQ (lfo.edgeWidth, 1.65f * lfo.increment);
    }
}

TEST (Lfo, BadRatesAreIgnoredAndStopStopsIt)
{
    LFO lfo;
    lfo.setFrequency (3.0f);
    const float increment = lfo.increment;

    // NaN or infinite frequencies, and zero, negative or NaN step rates, must all leave frequency
    // and increment untouched.
    lfo.setFrequency (std::numeric_limits<float>::quiet_NaN());
    lfo.setFrequency (std::numeric_limits<float>::infinity());
    lfo.setSampleRate (0.0);
    lfo.setSampleRate (-48000.0);
    lfo.setSampleRate (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (lfo.frequency, 3.0f);
    EXPECT_EQ (lfo.increment, increment);

    // A zero frequency stops the LFO: the output is 0 and the phase does not move.
    lfo.setFrequency (0.0f);
    EXPECT_EQ (lfo.increment, 1.0f);
    const auto phase = lfo.phase;
    EXPECT_EQ (lfo.nextSample(), 0.0f);
    EXPECT_EQ (lfo.phase, phase);
}

TEST (Lfo, RateAboveTheStepRateStillWraps)
{
    LFO lfo;
    lfo.setSampleRate (10.0);
    // At 10 steps per second each step covers 2000 turns. The phase must still be reduced into [0,
    // 2π] and the output must stay finite.
    lfo.setFrequency (20000.0f);   // thousands of turns per step

    for (int i = 0; i < 100; ++i)
    {
        const float v = lfo.nextSample();
        ASSERT_TRUE (std::isfinite (v));
        ASSERT_GE (lfo.phaseRadians(), 0.0f);
        ASSERT_LE ((double) lfo.phaseRadians(), 2.0 * 3.141592653589793);
    }
}

TEST (Lfo, WaveformValuesAtGivenPhases)
{
    // With a zero increment the phase set here is the phase read.
    struct Case { const char* name; int type; float phase, expected; };

    // W is the edge width at 1 Hz, 1.65 increments, which is about 2.16e-4 rad.
    const float W = 1.65f * (float) (2.0 * 3.141592653589793 * 1.0 / 48000.0);

    for (const Case& c : { Case { "sine quarter", 0, piF / 2, 1.0f },
                           Case { "sine three quarters", 0, 1.5f * piF, -1.0f },
                           Case { "square before pi", 1, 3.0f, 1.0f },
                           Case { "square at pi", 1, piF, -1.0f },
                           Case { "ramped square mid edge", 2, W / 2, 0.5f },
                           Case { "ramped square top", 2, 1.0f, 1.0f },
                           Case { "ramped square second half", 2, piF + 1.0f, -1.0f },
                           Case { "falling saw start of rise", 3, 0.0f, -1.0f },
                           Case { "falling saw after rise", 3, W, 1.0f },
                           Case { "falling saw half", 3, W + (2 * piF - W) / 2, 0.0f },
                           Case { "rising saw start", 4, 0.0f, -1.0f },
                           Case { "rising saw half", 4, (2 * piF - W) / 2, 0.0f },
                           Case { "triangle peak", 9, piF / 2, 1.0f },
                           Case { "triangle trough", 9, 1.5f * piF, -1.0f },
                           Case { "triangle zero", 9, piF, 0.0f },
                           Case { "bipolar pulse high", 12, 0.05f * piF, 1.0f },
                           Case { "bipolar pulse low", 12, piF + 0.05f * piF, -1.0f },
                           Case { "bipolar pulse rest", 12, 0.5f * piF, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        LFO lfo;
        lfo.setFrequency (1.0f);
        // With phaseStep set to 0 the phase never moves, so each type is read at exactly the phase
        // set here.
        lfo.phaseStep = 0;
        lfo.setPhaseRadians (c.phase);
        // The waveforms read the phase to 2^-31 of a turn (2.9e-9 rad): up to 3e-5 of the narrow edges.
        EXPECT_NEAR (lfo.getNextOutSample4Type (c.type), c.expected, 3e-5f);
    }
}

TEST (Lfo, SilentTypesFreezeThePhase)
{
    // Types 5, 8 and 13, and out-of-range values such as -1 and 100, all output 0 and hold the
    // phase.
    for (int type : { 5, 8, 13, -1, 100 })
    {
        SCOPED_TRACE (type);
        LFO lfo;
        lfo.setFrequency (100.0f);
        lfo.setPhaseRadians (1.0);
        lfo.type = type;
        const auto phase = lfo.phase;

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (lfo.nextSample(), 0.0f);

        EXPECT_EQ (lfo.phase, phase);
    }
}

TEST (Lfo, PulseIsHighPassed)
{
    LFO lfo;
    lfo.type = 6;
    lfo.setFrequency (50.0f);
    // While the pulse is selected, a frequency change sets the edge to 2.2 increments.
    EXPECT_EQ (lfo.pulseEdgeRise, 2.2f * lfo.increment);

    // 960 steps per cycle: after many cycles the high-pass has removed the pulse's mean.
    double sum = 0.0;
    // 50 Hz at 48 kHz is 960 steps per cycle. After 50 cycles the high-pass has settled, and the
    // mean over one more cycle must be near 0.
    for (int i = 0; i < 960 * 50; ++i)
        lfo.nextSample();
    for (int i = 0; i < 960; ++i)
        sum += lfo.nextSample();

    EXPECT_NEAR (sum / 960.0, 0.0, 0.02);
}

TEST (Lfo, PulseEdgesFollowRateOnlyWhileSelected)
{
    LFO lfo;
    lfo.setFrequency (10.0f);
    lfo.setWaveform (6);
    // The frequency was set before the pulse was selected, so the edges keep their defaults of
    // 0.1. Only the later change, made with the pulse selected, recomputes them.
    EXPECT_EQ (lfo.pulseEdgeRise, 0.1f);
    EXPECT_EQ (lfo.pulseEdgeFall, 0.1f);

    lfo.setFrequency (20.0f);
    EXPECT_EQ (lfo.pulseEdgeRise, 2.2f * lfo.increment);
    EXPECT_EQ (lfo.pulseEdgeFall, 2.2f * lfo.increment);
}

TEST (Lfo, NoiseIsTheSeededSequence)
{
    LFO lfo;
    lfo.type = 7;
    ReferenceDraws reference;

    // Noise takes a fresh draw every step and maps it from [0, 1) to [-1, 1) by 2u - 1.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (lfo.nextSample(), 2.0f * reference.next() - 1.0f);
}

TEST (Lfo, SampleAndHoldDrawsAtEachWrap)
{
    LFO lfo;
    lfo.type = 11;
    lfo.setFrequency (1000.0f);   // 48 steps per cycle
    ReferenceDraws reference;
    // Until the first wrap nothing has been drawn, so the held value is 0.
    float expected = 0.0f;         // nothing held before the first wrap

    for (int i = 0; i < 48 * 20; ++i)
    {
        bool wrapped = false;
        lfo.wrapListener = [&wrapped] (float) { wrapped = true; };
        const float v = lfo.nextSample();

        if (wrapped)
            expected = 2.0f * reference.next() - 1.0f;

        ASSERT_EQ (v, expected) << "step " << i;
    }
}

TEST (Lfo, RandomSquareChangesLevelOnlyAtWraps)
{
    LFO lfo;
    lfo.type = 10;
    lfo.setFrequency (1000.0f);
    ReferenceDraws reference;
    int level = 1;
    int stepsSinceChange = 100;

    for (int i = 0; i < 48 * 40; ++i)
    {
        bool wrapped = false;
        lfo.wrapListener = [&wrapped] (float) { wrapped = true; };
        const float v = lfo.nextSample();

        if (wrapped)
        {
            // A draw above 0.5 gives +1 and anything else gives -1. Only an actual change of level
            // restarts the crossing count, and the count starts at 100 so the first steps are
            // checked exactly.
            const int drawn = reference.next() > 0.5f ? 1 : -1;
            if (drawn != level)
                stepsSinceChange = 0;
            level = drawn;
        }

        // The crossing takes W = 1.65 steps of phase: two steps, then the level holds.
        if (stepsSinceChange >= 2)
            ASSERT_EQ (v, (float) level) << "step " << i;
        else
            ASSERT_LE (std::abs (v), 1.0f);

        ++stepsSinceChange;
    }
}

TEST (Lfo, RandomWaveformsEqualAcrossInstances)
{
    for (int type : { 7, 10, 11 })
    {
        SCOPED_TRACE (type);
        LFO a, b;
        a.type = b.type = type;
        a.setFrequency (500.0f);
        b.setFrequency (500.0f);

        // Both instances give the same sequence, which shows each owns its generator and both
        // start from the same seed.
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ (a.nextSample(), b.nextSample());
    }
}

TEST (Lfo, WaveformChangeFadesOver1024Samples)
{
    LFO lfo;
    lfo.setFrequency (10.0f);
    lfo.setWaveform (1);
    EXPECT_EQ (lfo.type, 1);
    EXPECT_EQ (lfo.previousType, 0);

    // A twin that jumps straight to the square and keeps the phase in step.
    LFO square;
    // The twin starts from the same phase and steps at the same rate. Its output is therefore what
    // the faded LFO's new waveform alone would give.
    square.setFrequency (10.0f);
    square.type = 1;

    for (int i = 1; i <= 1024; ++i)
    {
        const float phaseBefore = lfo.phaseRadians();
        const float v = lfo.nextSample();
        const float target = square.nextSample();
        const float sine = std::sin (lfo.phaseRadians());
        const float w = (float) i / 1024.0f;

        // The output is a linear blend that reaches the square at sample 1024. At sample 512, for
        // example, it is half square and half the sine of the current phase.
        ASSERT_NEAR (v, w * target + (1.0f - w) * sine, 1e-4f) << "sample " << i;
        ASSERT_NEAR (lfo.phaseRadians() - phaseBefore, lfo.increment, 1e-6f);
        // The fade counts as running on every sample before 1024 and has ended exactly at 1024.
        ASSERT_EQ (lfo.fadeRamp.target > 0.0f, i < 1024);
    }

    EXPECT_EQ (lfo.nextSample(), square.nextSample());
}

TEST (Lfo, AFinishedFadePlaysTheNewestWaveformAtOnce)
{
    // A fade under way, and one with a further change waiting: both end on the newest waveform asked for.
    for (bool changeWaiting : { false, true })
    {
        SCOPED_TRACE (changeWaiting ? "a change waiting" : "one change");
        LFO lfo;
        lfo.setFrequency (10.0f);
        lfo.setWaveform (1);
        lfo.nextSample();
        if (changeWaiting)
            lfo.setWaveform (4);
        // finishFade ends the fade at once and also applies a change that was waiting, so the
        // newest waveform plays with no second fade.
        lfo.finishFade();

        LFO twin;
        twin.setFrequency (10.0f);
        twin.type = changeWaiting ? 4 : 1;
        // The twin takes over the phase, so only the waveform can differ.
        twin.phase = lfo.phase;
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR (lfo.nextSample(), twin.nextSample(), 1e-6f) << "sample " << i;
    }
}

TEST (Lfo, SameWaveformDoesNotFade)
{
    LFO lfo;
    lfo.setWaveform (0);
    EXPECT_EQ (lfo.fadeRamp.target, 0.0f);
    EXPECT_EQ (lfo.previousType, -1);
}

TEST (Lfo, ChangeDuringFadeIsAppliedWhenTheFadeEnds)
{
    LFO lfo;
    lfo.setWaveform (1);

    for (int i = 0; i < 10; ++i)
        lfo.nextSample();

    lfo.setWaveform (9);
    // A change made during a fade waits; the type stays at the one being faded to.
    EXPECT_EQ (lfo.type, 1);

    for (int i = 10; i < 1024; ++i)
        lfo.nextSample();

    // The first fade has ended and the waiting change has started its own.
    EXPECT_EQ (lfo.type, 9);
    EXPECT_EQ (lfo.previousType, 1);
    EXPECT_GT (lfo.fadeRamp.target, 0.0f);

    for (int i = 0; i < 1024; ++i)
        lfo.nextSample();

    EXPECT_EQ (lfo.type, 9);
    EXPECT_EQ (lfo.fadeRamp.target, 0.0f);
}

TEST (Lfo, ChangeBackDuringFadeCancelsTheWaitingChange)
{
    LFO lfo;
    lfo.setWaveform (1);
    lfo.setWaveform (9);
    // Going back to the type already being faded to drops the waiting change to 9.
    lfo.setWaveform (1);

    for (int i = 0; i < 1024; ++i)
        lfo.nextSample();

    EXPECT_EQ (lfo.type, 1);
    EXPECT_EQ (lfo.fadeRamp.target, 0.0f);
}

TEST (Lfo, FadeFromSilentTypeHoldsThePhase)
{
    LFO lfo;
    lfo.type = 5;
    lfo.setPhaseRadians (2.0);
    lfo.setWaveform (0);

    for (int i = 0; i < 1024; ++i)
        lfo.nextSample();

    // Fading out of silent type 5 keeps the phase at 2.0 for the whole fade, and the fade still
    // completes in 1024 samples.
    EXPECT_NEAR (lfo.phaseRadians(), 2.0f, 1e-6f);
    EXPECT_EQ (lfo.fadeRamp.target, 0.0f);
}

TEST (Lfo, LastOutputKeepsTheLatestValue)
{
    LFO lfo;
    lfo.setFrequency (100.0f);
    float v = 0.0f;
    for (int i = 0; i < 37; ++i)
        v = lfo.nextSample();
    EXPECT_EQ (lfo.lastOutput, v);
}

TEST (Lfo, BlockFormEqualsSampleForm)
{
    // Across waveform changes, fades, wraps and a stop, block by block.
    LFO a, b;
    a.setFrequency (700.0f);
    b.setFrequency (700.0f);
    int wrapsA = 0, wrapsB = 0;
    a.wrapListener = [&wrapsA] (float) { ++wrapsA; };
    b.wrapListener = [&wrapsB] (float) { ++wrapsB; };

    std::vector<float> block (300);
    // Each round's blocks total 1583 steps. At 700 Hz and 48 kHz that is about 68.6 steps per
    // cycle, so every round wraps many times.
    const int waveforms[] = { 0, 3, 0, 10, 11, 0, 6, 7, 0 };

    for (int round = 0; round < 9; ++round)
    {
        SCOPED_TRACE (round);

        for (int part : { 300, 1, 77, 300, 300, 300, 300, 5 })
        {
            b.nextSamples (block.data(), part);

            for (int i = 0; i < part; ++i)
                ASSERT_EQ (block[(size_t) i], a.nextSample()) << "sample " << i;

            ASSERT_EQ (b.phase, a.phase);
            ASSERT_EQ (b.lastOutput, a.lastOutput);
        }

        a.setWaveform (waveforms[round]);
        b.setWaveform (waveforms[round]);

        // The frequency is stopped after round 5 and restarted at 20 Hz after round 6. This checks
        // that the block form also keeps a zero increment still.
        if (round == 5)
        {
            a.setFrequency (0.0f);
            b.setFrequency (0.0f);
        }
        else if (round == 6)
        {
            a.setFrequency (20.0f);
            b.setFrequency (20.0f);
        }
    }

    EXPECT_EQ (wrapsA, wrapsB);
    EXPECT_GT (wrapsA, 10);
}

TEST (Lfo, AdvanceAndBlocksStepThePhaseExactlyAsSingleSteps)
{
    // Without a listener the sine takes its block shortcuts; they must land where single steps land.
    struct Case { const char* name; double stepRate; float hz; double startPhase; };

    // The block sizes run from 0 to 5000, so empty blocks are included. Without a wrap listener,
    // nextSamples and advance may take shortcuts, and after every block their phase must equal
    // that of single steps to the bit.
    for (const Case& c : { Case { "2 Hz at 48 kHz", 48000.0, 2.0f, 0.0 },
                           Case { "0.01 Hz at 1.536 MHz", 1536000.0, 0.01f, 3.9 },
                           Case { "700 Hz at 44.1 kHz", 44100.0, 700.0f, 6.0 },
                           Case { "above the step rate", 10.0, 20000.3f, 0.2 } })
    {
        SCOPED_TRACE (c.name);
        LFO single, block, advanced;

        for (LFO* lfo : { &single, &block, &advanced })
        {
            lfo->setSampleRate (c.stepRate);
            lfo->setFrequency (c.hz);
            lfo->setPhaseRadians (c.startPhase);
        }

        std::mt19937 rng (5);
        std::uniform_int_distribution<int> blockSize (0, 5000);
        std::vector<float> values (5000);

        for (int b = 0; b < 60; ++b)
        {
            const int n = blockSize (rng);
            block.nextSamples (values.data(), n);
            advanced.advance (n);

            for (int i = 0; i < n; ++i)
                ASSERT_EQ (values[(size_t) i], single.nextSample()) << "block " << b << " step " << i;

            ASSERT_EQ (block.phase, single.phase) << "block " << b;
            ASSERT_EQ (advanced.phase, single.phase) << "block " << b;
            ASSERT_EQ (advanced.lastOutput, single.lastOutput) << "block " << b;
        }
    }
}

TEST (Lfo, ANewStepRateLeavesThePulseEdges)
{
    // The high-passed 10 % pulse must sound the same at every sample rate and oversampling factor, as the chain
    // sets them (a new step rate every block): the high-pass and the edges hold their times in seconds, not
    // in steps. Before and after a frequency change made while the pulse plays (which narrows its edges), the
    // deepest value is that of 48 kHz without oversampling, within 10 %.
    struct Setting { double sampleRate; int factor; };
    const Setting settings[] = { { 44100.0, 1 }, { 48000.0, 1 }, { 96000.0, 1 }, { 192000.0, 1 },
                                 { 44100.0, 8 }, { 48000.0, 8 }, { 96000.0, 8 }, { 192000.0, 8 } };

    struct Pulse { float deepest; float edgeSeconds; };
    auto measure = [] (const Setting& s, bool frequencyChange)
    {
        // The LFO is handed the full step rate, the sample rate times the oversampling factor, as
        // the chain does.
        const double stepRate = s.sampleRate * s.factor;
        LFO lfo;
        lfo.setFrequency (2.0f);
        lfo.setWaveform (6);
        lfo.setSampleRate (stepRate);
        if (frequencyChange)
            lfo.setFrequency (2.5f);

        // A quarter second for the fade and the high-pass to settle, then three whole cycles.
        for (int i = 0; i < (int) (stepRate / 4); ++i)
            lfo.nextSample();
        float deepest = 0.0f;
        for (int i = 0; i < (int) (stepRate * 3 / lfo.frequency); ++i)
            deepest = std::max (deepest, std::abs (lfo.nextSample()));

        // The edge is a phase width in radians. Dividing it by 2π·frequency, the radians per
        // second, turns it into seconds, which must match across all step rates.
        return Pulse { deepest, lfo.pulseEdgeRise / (2.0f * piF * lfo.frequency) };
    };

    for (bool frequencyChange : { false, true })
    {
        SCOPED_TRACE (frequencyChange ? "after a frequency change" : "as selected");
        const Pulse reference = measure ({ 48000.0, 1 }, frequencyChange);

        for (const Setting& s : settings)
        {
            SCOPED_TRACE (testing::Message() << s.sampleRate << " Hz, " << s.factor << "x");
            const Pulse pulse = measure (s, frequencyChange);
            EXPECT_NEAR (pulse.deepest, reference.deepest, 0.1f * reference.deepest);
            EXPECT_NEAR (pulse.edgeSeconds, reference.edgeSeconds, 1.0e-3f * reference.edgeSeconds);
        }
    }
}

TEST (Lfo, AdvanceKeepsTheOtherWaveformsStateAsNextSamples)
{
    // Waveform changes, fades and the random waveforms, whose draws advance must make too.
    LFO a, b;
    a.setFrequency (900.0f);
    b.setFrequency (900.0f);
    std::vector<float> values (700);

    for (int waveform : { 7, 0, 11, 10, 6, 0, 3 })
    {
        SCOPED_TRACE (waveform);
        a.setWaveform (waveform);
        b.setWaveform (waveform);

        for (int n : { 700, 13, 500, 1 })
        {
            // advance must make the same random draws and the same fade progress as nextSamples.
            // Otherwise a later waveform would start from a different held value, level or fade
            // position.
            a.nextSamples (values.data(), n);
            b.advance (n);
            ASSERT_EQ (b.phase, a.phase);
            ASSERT_EQ (b.lastOutput, a.lastOutput);
            ASSERT_EQ (b.heldValue, a.heldValue);
            ASSERT_EQ (b.randomLevel, a.randomLevel);
            ASSERT_EQ (b.fadeRamp.current, a.fadeRamp.current);
        }
    }
}
