/*
 * Tests applyTubes, which runs one channel's block through up to three drive stages,
 * inter-modulation and an optional low-pass. The stages use table tube curves or a computed tanh
 * curve. Input-gain glide, automatic gain, LFO and side-chain modulation shape the run.
 * tubeDrives, which turns stage drives into per-stage factors, is tested too. Per-channel state
 * lives in Channel and reaches applyTubes through a TubeChannel view, and the tests read the
 * changes back from Channel afterwards. State shared across a block's channels lives in
 * TubeModState. Most tests start from quiet(), enable one feature and compare with a formula, a
 * reference filter or a second run.
 */
#include "dsp/TubeModel.h"
#include "dsp/TubeTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Parameters with every stage, modulation and filter off, so a test turns on what it needs.
TubeParams quiet()
{
    // Zeroes every stage's drive and tube and the auto-gain amount; all other fields keep their
    // TubeParams defaults.
    TubeParams p;
    p.stage1Drive = p.stage2Drive = p.stage3Drive = 0.0f;
    p.stage1Tube = p.stage2Tube = p.stage3Tube = 0.0f;
    p.autoGainAmount = 0.0f;
    return p;
}

/** One channel's state, with the input gain already settled at 1 unless a test wants
    the glide.
*/
struct Channel
{
    // Starts at 1 with target 1, so no glide unless a test moves target or current.
    linear_ramp inputGainRamp;
    LFO lfo;
    smooth_IIR_filter tubesLowPass;
    float weight = 1.0f;
    float spread = 0.0f;
    // When true this channel's run writes the decayed side-chain level back into TubeModState;
    // when false the level is left as it was.
    bool decaySideChain = true;

    Channel()
    {
        inputGainRamp.target = inputGainRamp.current = 1.0f;
        // Frequency 0 keeps the LFO phase still.
        lfo.setFrequency (0.0f);
    }

    TubeChannel view() { return { inputGainRamp, lfo, tubesLowPass, weight, spread, decaySideChain }; }
};

std::vector<float> run (const TubeParams& p, Channel& ch, TubeModState& mod, const std::vector<float>& in,
                        float levelDb = 0.0f, bool analysis = false, int channel = 0)
{
    // Prefilled with 12345 so an output sample that applyTubes never wrote stands out.
    std::vector<float> out (in.size(), 12345.0f);
    applyTubes (p, mod, ch.view(), in.data(), out.data(), (int) in.size(), channel, levelDb, analysis);
    return out;
}

std::vector<float> run (const TubeParams& p, const std::vector<float>& in, float levelDb = 0.0f)
{
    Channel ch;
    TubeModState mod;
    // Decay 0 keeps the side-chain level fixed across the block.
    mod.sideChainDecay = 0.0f;
    return run (p, ch, mod, in, levelDb);
}

float runOne (const TubeParams& p, float x, float levelDb = 0.0f)
{
    // Wraps the scalar x in a one-sample block.
    return run (p, std::vector<float> { x }, levelDb)[0];
}

std::vector<float> ramp (int n, float from, float to)
{
    // Evenly spaced values with both ends included; n must be at least 2.
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = from + (to - from) * (float) i / (float) (n - 1);
    return v;
}

std::vector<float> sine (int n, float amplitude, float cyclesPerSample)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * std::sin (2.0f * 3.1415927f * cyclesPerSample * (float) i);
    return v;
}

// The table's rise between its quarter and three-quarter points, used as the normalising divisor.
float span (const TubeTable& t) { return t.values[(3 * t.length) / 4] - t.values[t.length / 4]; }

// Tube indices read from tables; tube 5 is the computed curve.
constexpr int tableTubes[] = { 0, 1, 2, 3, 6, 7 };
} // namespace

TEST (TubeModel, AllStagesOffIsIdentity)
{
    const std::vector<float> in = ramp (64, -2.0f, 2.0f);
    // With every stage off and nothing else enabled, the output is the input bit for bit.
    EXPECT_EQ (run (quiet(), in), in);
}

TEST (TubeModel, AllStagesOffThenLowPass)
{
    TubeParams p = quiet();
    p.tubesLowPass = 5000.0f;
    const std::vector<float> in = sine (256, 0.5f, 0.01f);

    Channel ch;
    // 5000 Hz is designed as 5000/48000, so the run must turn "Tubes LowPass" into that same
    // section at a 48 kHz rate.
    ch.tubesLowPass.setCutOff (2, 5000.0f / 48000.0f, 0.0f);
    // Copied before the run, so the reference starts from the same glide state as the channel's
    // filter.
    smooth_IIR_filter reference = ch.tubesLowPass;
    TubeModState mod;

    const std::vector<float> out = run (p, ch, mod, in);

    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], reference.processSample (in[i])) << i;
}

TEST (TubeModel, LowPassSkippedAt100Point1Hz)
{
    struct Case { const char* name; float hz; bool runs; };

    // 100.1 Hz and 0 skip the filter, so the output equals the input; at 100.2 Hz it runs and
    // changes the 0.2 cycles-per-sample sine.
    for (const Case& c : { Case { "100.1 Hz", 100.1f, false }, Case { "100.2 Hz", 100.2f, true }, Case { "0 Hz", 0.0f, false } })
    {
        SCOPED_TRACE (c.name);
        TubeParams p = quiet();
        p.tubesLowPass = c.hz;
        Channel ch;
        // A designed section, so that any run of it would show in the output.
        ch.tubesLowPass.setCutOff (2, 0.01f, 0.0f);
        TubeModState mod;
        const std::vector<float> in = sine (64, 0.5f, 0.2f);
        EXPECT_EQ (run (p, ch, mod, in) == in, ! c.runs);
    }
}

TEST (TubeModel, InterModulationWithStagesOff)
{
    // out = x + k·x²·q with q = min(100, 1/G), G the level as a gain; q = 1 for silence.
    struct Case { const char* name; float interMod, levelDb, x, expected; };

    // An amount of 50 weights the x² term by 0.5: 0.5 + 0.5·0.25. At −20 dB, q = 10, and at −60
    // dB, 1/G = 1000 is capped at 100. A negative amount adds 0.5·|x| instead, so ±0.5 both gain
    // 0.25.
    for (const Case& c : { Case { "0 dB", 50.0f, 0.0f, 0.5f, 0.5f + 0.5f * 0.25f },
                           Case { "-20 dB", 50.0f, -20.0f, 0.5f, 0.5f + 0.5f * 0.25f * 10.0f },
                           Case { "-60 dB capped at 100", 10.0f, -60.0f, 0.1f, 0.1f + 0.1f * 0.01f * 100.0f },
                           Case { "silence", 50.0f, -144.0f, 0.5f, 0.5f + 0.5f * 0.25f },
                           Case { "negative amount", -50.0f, 0.0f, 0.5f, 0.5f + 0.5f * 0.5f },
                           Case { "negative amount, negative x", -50.0f, 0.0f, -0.5f, -0.5f + 0.5f * 0.5f } })
    {
        SCOPED_TRACE (c.name);
        TubeParams p = quiet();
        p.interMod = c.interMod;
        EXPECT_NEAR (runOne (p, c.x, c.levelDb), c.expected, 1e-5f);
    }
}

TEST (TubeModel, StageThreeAloneIsOddSymmetric)
{
    // 301 inputs from 0 to 3 in steps of 0.01. Stage 3 alone must map −x to exactly −f(x) for
    // every table tube, grid setting and level mode.
    const std::vector<float> in = ramp (301, 0.0f, 3.0f);

    for (int tube : tableTubes)
        for (float grid : { 0.0f, 1.0f })
            for (float constLevel : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (testing::Message() << "tube " << tube << " grid " << grid << " const " << constLevel);
                TubeParams p = quiet();
                p.stage3Drive = 7.0f;
                p.stage3Tube = (float) tube;
                p.fullGridStage3 = grid;
                p.constLevOut = constLevel;

                std::vector<float> negated (in.size());
                for (size_t i = 0; i < in.size(); ++i)
                    negated[i] = -in[i];

                const std::vector<float> up = run (p, in);
                const std::vector<float> down = run (p, negated);

                for (size_t i = 0; i < in.size(); ++i)
                    ASSERT_EQ (down[i], -up[i]) << "x = " << in[i];
            }
}

TEST (TubeModel, ZeroInputThroughStageOneOrComputedCurveIsZero)
{
    struct Case { const char* name; int stage; int tube; };

    std::vector<Case> cases;
    // Table curves are checked at stage 1 only; the computed curve is checked at all three stages.
    for (int tube : tableTubes)
        cases.push_back ({ "table, stage 1", 1, tube });
    for (int stage : { 1, 2, 3 })
        cases.push_back ({ "computed curve", stage, 5 });

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << " stage " << c.stage << " tube " << c.tube);
        TubeParams p = quiet();
        float* drives[] = { &p.stage1Drive, &p.stage2Drive, &p.stage3Drive };
        float* tubes[] = { &p.stage1Tube, &p.stage2Tube, &p.stage3Tube };
        *drives[c.stage - 1] = 6.0f;
        *tubes[c.stage - 1] = (float) c.tube;
        p.constLevOut = 1.0f;

        EXPECT_NEAR (runOne (p, 0.0f), 0.0f, 1e-7f);
    }
}

TEST (TubeModel, StageTwoZeroInputGivesSmallBiasOffset)
{
    // The reference entry sits at ⌊(L − 1)·b⌋ while zero input reads at b·L: a small
    // constant is left, divided by the drive only with "Const Lev Out" on.
    const float d2 = 1.0f + 4.0f * 7.0f / 11.0f;
    const TubeTable& el34 = tubeTableFor (2);
    // The EL34 offset from the table step the comment above describes, scaled by 2/span.
    const float el34Offset = -2.0f * (el34.values[700] - el34.values[699]) / span (el34);

    struct Case { const char* name; int tube; float constLevel, expected, tolerance; };

    // The last two cases check only the size of the offset. Tube 0 at stage 2 runs the table
    // twice.
    for (const Case& c : { Case { "EL34 single pass", 2, 0.0f, el34Offset, 1e-6f },
                           Case { "EL34 single pass, const level", 2, 1.0f, el34Offset / d2, 1e-6f },
                           Case { "about -0.0032", 2, 0.0f, -0.0032f, 3e-4f },
                           Case { "triode double pass, about -0.0050", 0, 0.0f, -0.0050f, 3e-4f } })
    {
        SCOPED_TRACE (c.name);
        TubeParams p = quiet();
        p.stage2Drive = 4.0f;
        p.stage2Tube = (float) c.tube;
        p.biasClassA = 50.0f;
        p.constLevOut = c.constLevel;
        EXPECT_NEAR (runOne (p, 0.0f), c.expected, c.tolerance);
    }
}

TEST (TubeModel, DriveFactors)
{
    struct Case { const char* name; float D1, D2, D3, tube3, parallel, weight, spread; TubeDrives expected; };

    // Drive 11 gives 8 in series and 15 for stage 3 alone or in parallel, and tube 7 at stage 3
    // gives 8 alone and 4 in series. A spread of −1 drops stages 1 and 2 to 1.001 and raises stage
    // 3 to 7; +1 gives 22, 22, 1. Weight 0 and NaN weight give the floor values. Weight is held at
    // 1, spread at −1, and a NaN spread acts as 0.
    for (const Case& c : { Case { "stage 3 alone", 0, 0, 11, 0, 0, 1, 0, { 1, 1, 15 } },
                           Case { "stage 3 alone, class AB", 0, 0, 11, 7, 0, 1, 0, { 1, 1, 8 } },
                           Case { "in series", 11, 11, 11, 0, 0, 1, 0, { 8, 8, 4 } },
                           Case { "in series, class AB", 11, 0, 11, 7, 0, 1, 0, { 8, 1, 4 } },
                           Case { "parallel", 11, 11, 11, 0, 1, 1, 0, { 8, 8, 15 } },
                           Case { "odd channel, full spread", 11, 11, 11, 0, 0, 1, -1, { 1.001f, 1.001f, 7 } },
                           Case { "even channel, full spread", 11, 11, 11, 0, 0, 1, 1, { 22, 22, 1 } },
                           Case { "weight 0", 11, 11, 11, 0, 0, 0, 0, { 1.001f, 1.001f, 1 } },
                           Case { "weight above 1 held at 1", 11, 11, 11, 0, 0, 5, 0, { 8, 8, 4 } },
                           Case { "spread below -1 held at -1", 11, 11, 11, 0, 0, 1, -3, { 1.001f, 1.001f, 7 } },
                           Case { "weight not a number", 11, 11, 11, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, { 1.001f, 1.001f, 1 } },
                           Case { "spread not a number", 11, 11, 11, 0, 0, 1, std::numeric_limits<float>::quiet_NaN(), { 8, 8, 4 } } })
    {
        SCOPED_TRACE (c.name);
        TubeParams p = quiet();
        p.stage1Drive = c.D1;
        p.stage2Drive = c.D2;
        p.stage3Drive = c.D3;
        p.stage3Tube = c.tube3;
        p.parallel23 = c.parallel;

        const TubeDrives d = tubeDrives (p, c.weight, c.spread);
        EXPECT_FLOAT_EQ (d.d1, c.expected.d1);
        EXPECT_FLOAT_EQ (d.d2, c.expected.d2);
        EXPECT_FLOAT_EQ (d.d3, c.expected.d3);
    }
}

TEST (TubeModel, ComputedCurveFollowsItsFormula)
{
    // Stage 1 alone with the computed curve keeps its gain: tanh(x·d + b) − tanh(b).
    TubeParams p = quiet();
    p.stage1Drive = 11.0f;
    p.stage1Tube = 5.0f;
    p.biasClassA = 30.0f;

    for (float x : { -1.0f, -0.1f, 0.05f, 0.3f })
    {
        SCOPED_TRACE (x);
        // Drive 11 gives d = 8 and bias 30 gives 0.3. Subtracting tanh(0.3) keeps 0 in at 0 out.
        EXPECT_NEAR (runOne (p, x), std::tanh (x * 8.0f + 0.3f) - std::tanh (0.3f), 1e-6f);
    }
}

TEST (TubeModel, TableStageFollowsItsFormulaToTheBit)
{
    // Stage 1 alone keeps its gain: −T(L/2 − x·d·L·g)·(2 or 1)/span, T read by linear
    // interpolation and held at its ends. 203 inputs, so that the block is no multiple of any
    // vector width, from far below to far above the table.
    auto reference = [] (const TubeTable& t, float p)
    {
        // Clamps the position to [0, L−1] and keeps i ≤ L−2 so i+1 stays in range. At q = L−1 this
        // gives i = L−2 and f = 1, which is the last entry exactly.
        const float last = t.lengthF - 1.0f;
        const float q = p > 0.0f ? std::min (p, last) : 0.0f;
        const int i = std::min ((int) q, t.length - 2);
        const float f = q - (float) i;
        return t.values[i] * (1.0f - f) + t.values[i + 1] * f;
    };

    const std::vector<float> in = ramp (203, -3.0f, 3.0f);

    for (int tube : tableTubes)
        for (float grid : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "tube " << tube << " grid " << grid);
            TubeParams p = quiet();
            p.stage1Drive = 6.0f;
            p.stage1Tube = (float) tube;
            p.fullGridStage1 = grid;

            const TubeTable& t = tubeTableFor (tube);
            const float d = tubeDrives (p, 1.0f, 0.0f).d1;
            // A full grid spans half the table per unit of x·d with scale 1/span; otherwise a
            // quarter, with scale 2/span.
            const float gridL = t.lengthF * (grid > 0.5f ? 0.5f : 0.25f);
            const float scale = (grid > 0.5f ? 1.0f : 2.0f) / span (t);

            const std::vector<float> out = run (p, in);
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ (out[i], -reference (t, t.lengthF / 2.0f - in[i] * d * gridL) * scale) << "x = " << in[i];
        }
}

TEST (TubeModel, LargeInputsStopAtTheTableEnds)
{
    for (int tube : tableTubes)
        for (int stage : { 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << "tube " << tube << " stage " << stage);
            TubeParams p = quiet();
            float* drives[] = { &p.stage1Drive, &p.stage2Drive, &p.stage3Drive };
            float* tubes[] = { &p.stage1Tube, &p.stage2Tube, &p.stage3Tube };
            *drives[stage - 1] = 5.0f;
            *tubes[stage - 1] = (float) tube;

            for (float sign : { 1.0f, -1.0f })
            {
                // At drive 5, x = 10 already reaches the table end, so 1000 and 1e30 must give the
                // same finite value.
                const float big = runOne (p, 10.0f * sign);
                EXPECT_EQ (runOne (p, 1000.0f * sign), big);
                EXPECT_EQ (runOne (p, 1.0e30f * sign), big);
                EXPECT_TRUE (std::isfinite (big));
            }
        }
}

TEST (TubeModel, InPlaceEqualsSeparateBuffers)
{
    TubeParams p;   // the defaults: three stages, table and computed curves
    p.lfo1Depth = 60.0f;
    // Bits 1, 2 and 16 are stage-1 drive, another stage's drive and the low-pass cut-off, as later
    // tests use them.
    p.lfoDestinations = 1 + 2 + 4 + 16 + 32;
    p.tubesLowPass = 8000.0f;
    p.interMod = 30.0f;
    p.sideChainDestinations = 7.0f;
    p.sideDepth = 50.0f;

    Channel a, b;
    a.lfo.setFrequency (3.0f);
    b.lfo.setFrequency (3.0f);
    TubeModState modA, modB;
    modA.sideChainLevel = modB.sideChainLevel = 0.3f;
    modA.sideChainDecay = modB.sideChainDecay = 1.0e-4f;

    const std::vector<float> in = sine (2000, 0.7f, 0.003f);
    // Comparing out-of-place with in-place catches any step that reads input after output has
    // overwritten it in the same buffer.
    const std::vector<float> separate = run (p, a, modA, in, -6.0f);

    std::vector<float> buffer = in;
    applyTubes (p, modB, b.view(), buffer.data(), buffer.data(), (int) buffer.size(), 0, -6.0f, false);

    EXPECT_EQ (buffer, separate);
    // The side-chain level must decay the same way in both runs.
    EXPECT_EQ (modA.sideChainLevel, modB.sideChainLevel);
}

TEST (TubeModel, AnalysisHasNoLfoAndNoLowPass)
{
    TubeParams modulated;
    modulated.lfo1Depth = 100.0f;
    modulated.lfoDestinations = 1 + 2 + 4 + 16 + 32;
    modulated.tubesLowPass = 2000.0f;
    modulated.interMod = 20.0f;

    TubeParams plain = modulated;
    // Analysis mode must match a plain run with LFO depth and low-pass off, and leave the LFO
    // phase and the low-pass glide untouched.
    plain.lfo1Depth = 0.0f;
    plain.tubesLowPass = 0.0f;

    const std::vector<float> in = sine (1024, 0.8f, 2.0f / 1024.0f);

    Channel analysisChannel, plainChannel;
    analysisChannel.lfo.setFrequency (5.0f);
    analysisChannel.tubesLowPass.setCutOff (2, 0.05f, 0.0f);
    const smooth_IIR_filter lowPassBefore = analysisChannel.tubesLowPass;
    const float phaseBefore = analysisChannel.lfo.phase;

    TubeModState modA, modB;
    const std::vector<float> analysed = run (modulated, analysisChannel, modA, in, 0.0f, true);
    const std::vector<float> expected = run (plain, plainChannel, modB, in, 0.0f, false);

    EXPECT_EQ (analysed, expected);
    EXPECT_EQ (analysisChannel.lfo.phase, phaseBefore);
    EXPECT_EQ (analysisChannel.tubesLowPass.rampRemaining, lowPassBefore.rampRemaining);
    EXPECT_EQ (analysisChannel.tubesLowPass.b0, lowPassBefore.b0);
}

TEST (TubeModel, AutomaticGain)
{
    struct Case { const char* name; float on, amount, levelDb, expectedBoost; };

    // Boost = (−12 − L)·amount/100, capped at 30 dB: −24 dB at amount 50 gives 6. Levels of −12 dB
    // and above give 0, as do a NaN level and auto gain off. The glide target then becomes
    // 10^((inGain + boost)/20).
    for (const Case& c : { Case { "-24 dB, amount 50", 1, 50, -24, 6 },
                           Case { "-12 dB", 1, 100, -12, 0 },
                           Case { "louder", 1, 100, -3, 0 },
                           Case { "silence capped at 30", 1, 100, -144, 30 },
                           Case { "level not a number", 1, 100, std::numeric_limits<float>::quiet_NaN(), 0 },
                           Case { "off", 0, 50, -24, 0 } })
    {
        SCOPED_TRACE (c.name);
        TubeParams p = quiet();
        p.inGain = 3.0f;
        p.autoGainOn = c.on;
        p.autoGainAmount = c.amount;

        Channel ch;
        TubeModState mod;
        // An empty block still computes the makeup and the gain target.
        run (p, ch, mod, {}, c.levelDb);

        EXPECT_NEAR (mod.autoGainMakeupDb, c.expectedBoost, 1e-5f);
        EXPECT_NEAR (mod.autoGainMakeupMaxDb, c.expectedBoost, 1e-5f);
        EXPECT_NEAR (ch.inputGainRamp.target, std::pow (10.0f, (3.0f + c.expectedBoost) / 20.0f), 1e-5f);
    }
}

TEST (TubeModel, MakeupIsTheLargestOfTheBlocksChannels)
{
    // Boost = (−12 − L)·0.6/1.2 at amount 50: 4 dB at −20, 7 dB at −26.
    TubeParams p = quiet();
    p.autoGainOn = 1.0f;
    p.autoGainAmount = 50.0f;

    Channel c0, c1;
    TubeModState mod;

    // Each call raises the block's makeup to the largest so far among its channels.
    run (p, c0, mod, {}, -20.0f, false, 0);
    EXPECT_NEAR (mod.autoGainMakeupDb, 4.0f, 1e-5f);
    run (p, c1, mod, {}, -26.0f, false, 1);
    EXPECT_NEAR (mod.autoGainMakeupDb, 7.0f, 1e-5f);

    // The next block starts over at channel 0.
    run (p, c0, mod, {}, -20.0f, false, 0);
    EXPECT_NEAR (mod.autoGainMakeupDb, 4.0f, 1e-5f);
}

TEST (TubeModel, InputGainGlides)
{
    TubeParams p = quiet();
    p.inGain = 6.0f;
    Channel ch;
    // Gliding from 0 to 10^(6/20) ≈ 1.995 over 1024 samples, so out[511] sits at 512/1024 of the
    // way.
    ch.inputGainRamp.target = ch.inputGainRamp.current = 0.0f;
    TubeModState mod;

    const std::vector<float> out = run (p, ch, mod, std::vector<float> (1100, 1.0f));
    const float g = std::pow (10.0f, 6.0f / 20.0f);
    EXPECT_NEAR (out[511], g * 512.0f / 1024.0f, 1e-4f);
    // 1024 additions near 2 each round by up to 1.2e-7, so the glide ends within 1.2e-4
    // of g and the next step snaps onto it.
    EXPECT_NEAR (out[1023], g, 1.5e-4f);
    // Past the glide the gain is held exactly at its target.
    EXPECT_EQ (out[1099], g);
}

TEST (TubeModel, DriveModulation)
{
    // Stage 1 alone with the computed curve, drive 11 (d = 8), bias 0.3:
    // out = tanh(x·d' + 0.3) − tanh(0.3) shows the modulated drive d'.
    struct Case { const char* name; float depth, lfoDest, scMode, scDest, scDepth, level; float expectedDrive; };

    // An LFO reading 0 at depth 50 on stage 1 raises d to 8.5, and on another stage it leaves d at
    // 8. In duck mode 2 at depth 100, a level of 0.025 drops d to 1 and 0.0125 to 4.5, half-way.
    // Increasing at 0 dBFS multiplies d by 41 at depth 100 and by 21 at depth 50 in mode 0. At
    // 0.005, below −40 dBFS, it adds nothing.
    for (const Case& c : { Case { "LFO at 0 adds half", 50, 1, 0, 0, 0, 0, 8.5f },
                           Case { "LFO on another stage", 50, 2, 0, 0, 0, 0, 8.0f },
                           Case { "duck fully", 0, 0, 2, 1, 100, 0.025f, 1.0f },
                           Case { "duck halfway", 0, 0, 2, 1, 100, 0.0125f, 4.5f },
                           Case { "increase at 0 dBFS", 0, 0, 1, 1, 100, 1.0f, 8.0f * 41.0f },
                           Case { "increase below -40 dBFS", 0, 0, 1, 1, 100, 0.005f, 8.0f },
                           Case { "increase, mode 0", 0, 0, 0, 1, 50, 1.0f, 8.0f * 21.0f },
                           Case { "no destinations", 0, 0, 2, 0, 100, 1.0f, 8.0f } })
    {
        SCOPED_TRACE (c.name);
        TubeParams p = quiet();
        p.stage1Drive = 11.0f;
        p.stage1Tube = 5.0f;
        p.biasClassA = 30.0f;
        p.lfo1Depth = c.depth;
        p.lfoDestinations = c.lfoDest;
        p.sideChainMode = c.scMode;
        p.sideChainDestinations = c.scDest;
        p.sideDepth = c.scDepth;

        Channel ch;
        ch.lfo.setFrequency (1.0f);
        ch.lfo.type = 5;   // runs but reads 0, so m = 1
        TubeModState mod;
        mod.sideChainLevel = c.level;
        mod.sideChainDecay = 0.0f;

        const float x = 0.01f;
        const float out = run (p, ch, mod, { x })[0];
        EXPECT_NEAR (out, std::tanh (x * c.expectedDrive + 0.3f) - std::tanh (0.3f), 2e-6f);
    }
}

TEST (TubeModel, LfoOvershootNeverDrivesBelowOne)
{
    // The high-passed pulse swings past ±1; at full depth that would make m negative.
    TubeParams p = quiet();
    p.stage1Drive = 2.0f;
    p.stage1Tube = 5.0f;
    p.constLevOut = 1.0f;
    p.lfo1Depth = 100.0f;
    p.lfoDestinations = 1.0f;

    Channel ch;
    ch.lfo.type = 6;
    ch.lfo.setFrequency (200.0f);
    TubeModState mod;

    // A 200 Hz pulse LFO at full depth over 48000 samples; every output must stay finite and below
    // 10.
    const std::vector<float> out = run (p, ch, mod, sine (48000, 0.5f, 0.001f));
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 10.0f);
}

TEST (TubeModel, SideChainDecay)
{
    struct Case { const char* name; bool writeBack; float start, decay; int n; float expected; };

    // The level falls by the decay once per sample: 0.5 − 100·0.001 = 0.4. It stops at 0, and NaN
    // resets to 0.
    for (const Case& c : { Case { "falls per sample", true, 0.5f, 0.001f, 100, 0.4f },
                           Case { "stops at 0", true, 0.05f, 0.001f, 100, 0.0f },
                           Case { "left alone", false, 0.5f, 0.001f, 100, 0.5f },
                           Case { "not a number", true, std::numeric_limits<float>::quiet_NaN(), 0.001f, 10, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        Channel ch;
        ch.decaySideChain = c.writeBack;
        TubeModState mod;
        mod.sideChainLevel = c.start;
        mod.sideChainDecay = c.decay;
        run (quiet(), ch, mod, std::vector<float> ((size_t) c.n, 0.1f));
        EXPECT_NEAR (mod.sideChainLevel, c.expected, 1e-5f);
    }
}

TEST (TubeModel, ChannelsThatDoNotWriteBackSeeTheSameRelease)
{
    // With write-back on channel 0 only, both channels duck identically.
    TubeParams p = quiet();
    p.stage1Drive = 11.0f;
    p.stage1Tube = 5.0f;
    p.sideChainMode = 2.0f;
    p.sideChainDestinations = 1.0f;
    p.sideDepth = 100.0f;

    Channel c0, c1;
    c1.decaySideChain = false;
    TubeModState mod;
    mod.sideChainLevel = 0.02f;
    mod.sideChainDecay = 2.0e-5f;

    const std::vector<float> in = sine (512, 0.3f, 0.01f);
    // A separate copy, so channel 1 reads the level channel 0 saw at the start of the block.
    TubeModState copyForChannel1 = mod;
    const std::vector<float> out0 = run (p, c0, mod, in, 0.0f, false, 0);
    const std::vector<float> out1 = run (p, c1, copyForChannel1, in, 0.0f, false, 1);

    EXPECT_EQ (out0, out1);
    // Only channel 0 wrote back: 0.02 − 512·2e-5 = 0.00976.
    EXPECT_NEAR (mod.sideChainLevel, 0.02f - 512 * 2.0e-5f, 1e-6f);
    EXPECT_EQ (copyForChannel1.sideChainLevel, 0.02f);
}

TEST (TubeModel, LowPassModulationHeldAtTheFloor)
{
    // "Tubes LowPass" 0 under LFO modulation designs at the 0.00125 floor every sample;
    // the low-pass itself is skipped, so its coefficients stay while its ramp restarts.
    TubeParams p = quiet();
    p.lfo1Depth = 100.0f;
    p.lfoDestinations = 16.0f;
    p.tubesLowPass = 0.0f;

    Channel ch;
    ch.lfo.setFrequency (1.0f);
    TubeModState mod;
    run (p, ch, mod, std::vector<float> (500, 0.0f));

    const BiquadCoeffs floorDesign = designSection (2, 0.00125f, 0.0f);
    EXPECT_EQ (ch.tubesLowPass.rampRemaining, 1024);
    EXPECT_EQ (ch.tubesLowPass.b0, 0.0f);
    // Each increment is one of the 1024 per-sample steps from the never-designed zero
    // coefficients, so 1024 steps equal the floor design.
    EXPECT_FLOAT_EQ (ch.tubesLowPass.increments[0] * 1024.0f, floorDesign.b0);
    EXPECT_FLOAT_EQ (ch.tubesLowPass.increments[3] * 1024.0f, floorDesign.a1);
}

TEST (TubeModel, FaultyInputReadsAsSilence)
{
    // NaN and infinities are processed as 0: same output as zeros there, nothing sticks.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case { const char* name; TubeParams params; };
    TubeParams defaults;
    TubeParams everything;
    everything.lfo1Depth = 80.0f;
    everything.lfoDestinations = 63.0f;
    everything.sideChainDestinations = 7.0f;
    everything.sideDepth = 100.0f;
    everything.sideChainMode = 1.0f;
    everything.tubesLowPass = 6000.0f;
    everything.interMod = -40.0f;
    everything.autoGainOn = 1.0f;
    TubeParams tables;
    tables.stage2Tube = 2.0f;
    tables.stage3Tube = 6.0f;
    tables.interMod = 60.0f;
    TubeParams computed;
    computed.stage1Tube = computed.stage2Tube = computed.stage3Tube = 5.0f;
    computed.constLevOut = 1.0f;

    for (const Case& c : { Case { "defaults", defaults }, Case { "everything on", everything },
                           Case { "table stages", tables }, Case { "computed stages", computed } })
    {
        SCOPED_TRACE (c.name);
        std::vector<float> faulty = sine (600, 0.5f, 0.01f);
        std::vector<float> zeroed = faulty;

        // Index 3 and 599 hold +inf, 101 holds −inf, and 100 and 250 hold NaN.
        for (size_t i : { 3u, 100u, 101u, 250u, 599u })
        {
            faulty[i] = (i % 2 == 0) ? nan : (i == 101u ? -inf : inf);
            zeroed[i] = 0.0f;
        }

        Channel a, b;
        a.lfo.setFrequency (4.0f);
        b.lfo.setFrequency (4.0f);
        TubeModState modA, modB;
        // Both runs start from the same side-chain level and LFO so any difference comes from the
        // faulty samples.
        modA.sideChainLevel = modB.sideChainLevel = 0.5f;

        const std::vector<float> outFaulty = run (c.params, a, modA, faulty, -30.0f);
        const std::vector<float> outZeroed = run (c.params, b, modB, zeroed, -30.0f);

        for (float v : outFaulty)
            ASSERT_TRUE (std::isfinite (v));
        EXPECT_EQ (outFaulty, outZeroed);
    }
}

TEST (TubeModel, FaultyLevelsAndParametersStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    TubeParams p;
    p.interMod = 50.0f;
    p.sideChainDestinations = 7.0f;
    p.sideDepth = 100.0f;

    // Non-finite block levels and side-chain levels, including 1e30, must still give finite
    // output.
    for (float levelDb : { nan, inf, -inf })
        for (float sideLevel : { nan, inf, 1.0e30f })
        {
            SCOPED_TRACE (testing::Message() << "level " << levelDb << " side " << sideLevel);
            Channel ch;
            TubeModState mod;
            mod.sideChainLevel = sideLevel;
            const std::vector<float> out = run (p, ch, mod, sine (64, 0.9f, 0.05f), levelDb);
            for (float v : out)
                ASSERT_TRUE (std::isfinite (v));
        }

    TubeParams broken;
    broken.biasClassA = nan;
    broken.stage1Drive = inf;
    broken.stage2Drive = nan;
    broken.inGain = nan;
    broken.overSampleFactor = nan;
    // Also covers a zero sample rate with NaN and infinite drive, gain, bias and oversampling
    // parameters.
    broken.sampleRate = 0.0f;
    Channel ch;
    TubeModState mod;
    for (float v : run (broken, ch, mod, sine (64, 0.9f, 0.05f)))
        ASSERT_TRUE (std::isfinite (v));
}

TEST (TubeModel, EmptyBlockStillSetsUp)
{
    TubeParams p = quiet();
    p.inGain = -6.0f;
    p.autoGainOn = 1.0f;
    p.autoGainAmount = 50.0f;

    Channel ch;
    TubeModState mod;
    mod.sideChainLevel = 0.5f;
    mod.sideChainDecay = 0.1f;
    float untouched = 7.0f;
    // A zero-length block must not touch the buffer. It still sets a 6 dB makeup from −24 dB at
    // amount 50, so the target is 10^((−6 + 6)/20) = 1.
    applyTubes (p, mod, ch.view(), &untouched, &untouched, 0, 0, -24.0f, false);

    EXPECT_EQ (untouched, 7.0f);
    EXPECT_NEAR (mod.autoGainMakeupDb, 6.0f, 1e-5f);
    EXPECT_NEAR (ch.inputGainRamp.target, 1.0f, 1e-6f);
    // No samples, so the side-chain level does not decay.
    EXPECT_EQ (mod.sideChainLevel, 0.5f);
}
