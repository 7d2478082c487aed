#include "TubeModel.h"

#include "Decibels.h"
#include "TubeTables.h"

#include <algorithm>
#include <cmath>

namespace
{
float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

float limit (float lo, float hi, float v) noexcept
{
    return v > lo ? std::min (v, hi) : lo;   // a NaN reads as lo
}

// A choice or bit mask: the value plus 0.5, truncated; anything unreasonable reads as 0.
int wholeNumber (float v) noexcept
{
    return (v > -1.0e6f && v < 1.0e6f) ? (int) (v + 0.5f) : 0;
}

bool isOn (float v) noexcept { return v > 0.5f; }

/** Linear interpolation in a table; positions outside it read its end entries, and a
    position that is not a number reads the middle entry (0) rather than anything outside.
*/
struct Curve
{
    const float* T;
    int L;
    float lengthF;
    float lastIndex;

    explicit Curve (const TubeTable& t) noexcept
        : T (t.values), L (t.length), lengthF (t.lengthF), lastIndex (t.lengthF - 1.0f) {}

    float lookup (float p) const noexcept
    {
        if (! (p > 0.0f))
            p = (p == p) ? 0.0f : 0.5f * lengthF;
        else if (p > lastIndex)
            p = lastIndex;

        int i = (int) p;

        if (i > L - 2)
            i = L - 2;

        const float f = p - (float) i;
        return T[i] * (1.0f - f) + T[i + 1] * f;
    }

    float at (int i) const noexcept { return T[std::clamp (i, 0, L - 1)]; }

    // Difference between the quarter points: the stages' level normalisation.
    float span() const noexcept { return at ((3 * L) / 4) - at (L / 4); }
};

constexpr int computedCurve = 5;   // the tube index that uses tanh in place of a table

struct DriveModulation
{
    int lfoDestinations;
    int sideChainDestinations;
    bool duck;
    float sideDepth;

    // m: the sample's LFO factor; level and levelDb: the side-chain level.
    float apply (float d, int bit, float m, float level, float levelDb) const noexcept
    {
        if ((lfoDestinations & bit) != 0)
        {
            d = m * d + 1.0f - m / 2.0f;

            // An LFO value beyond ±1 (the high-passed pulse overshoots) would push the drive
            // below 1 and towards a division by 0.
            if (! (d >= 1.0f))
                d = 1.0f;
        }

        if ((sideChainDestinations & bit) != 0)
        {
            if (duck)
            {
                const float q = std::min (1.0f, 40.0f * sideDepth * level);
                d = (1.0f - q) * d + q;
            }
            else
            {
                d = d * (1.0f + sideDepth * std::max (0.0f, levelDb + 40.0f));
            }
        }

        return d;
    }
};
} // namespace

TubeDrives tubeDrives (const TubeParams& params, float weight, float stereoSpread) noexcept
{
    const float w = limit (0.0f, 1.0f, weight);
    const float s = limit (-1.0f, 1.0f, stereoSpread);

    const float D1 = limit (0.0f, 11.0f, params.stage1Drive);
    const float D2 = limit (0.0f, 11.0f, params.stage2Drive);
    const float D3 = limit (0.0f, 11.0f, params.stage3Drive);

    const bool on1 = D1 > 0.001f;
    const bool on2 = D2 > 0.001f;
    const bool parallel = isOn (params.parallel23);

    float d1 = 1.0f + D1 * 7.0f / 11.0f * (1.0f + 2.0f * s) * w;
    float d2 = 1.0f + D2 * 7.0f / 11.0f * (1.0f + 2.0f * s) * w;

    if (on1)
        d1 = std::max (d1, 1.001f);

    if (on2)
        d2 = std::max (d2, 1.001f);

    // Stage 3 after an active stage gets a gentler multiplier than stage 3 on its own;
    // the class-AB power tube alone gets half the usual one.
    const float K = (! parallel && (on1 || on2)) ? 3.0f
                                                 : (wholeNumber (params.stage3Tube) == 7 ? 7.0f : 14.0f);
    const float d3 = 1.0f + D3 / 11.0f * (1.0f - s) * w * K;

    return { d1, d2, d3 };
}

void applyTubes (const TubeParams& params, TubeModState& mod, TubeChannel ch,
                 const float* in, float* out, int n, int channel, float levelDb, bool analysis) noexcept
{
    // Automatic gain: below −12 dB the input is raised, more for quieter input and a
    // larger amount, by at most 30 dB.
    if (channel == 0)
        mod.autoGainMakeupMaxDb = 0.0f;

    const float inGainDb = finiteOr (params.inGain, 0.0f);
    float gainDb = inGainDb;

    if (isOn (params.autoGainOn) && levelDb < -12.0f)
    {
        const float amount = finiteOr (params.autoGainAmount, 0.0f);
        const float boost = std::min (30.0f, (-12.0f - levelDb) * (amount / 100.0f + 0.1f) / 1.2f);

        if (boost > mod.autoGainMakeupMaxDb)
            mod.autoGainMakeupMaxDb = boost;

        gainDb = inGainDb + boost;
    }

    ch.inputGainRamp.setTarget (std::pow (10.0f, gainDb / 20.0f));
    mod.autoGainMakeupDb = mod.autoGainMakeupMaxDb;

    // Modulation settings.
    const float depth = analysis ? 0.0f : finiteOr (params.lfo1Depth / 100.0f, 0.0f);
    const int lfoDestinations = depth > 0.0f ? wholeNumber (params.lfoDestinations) : 0;

    const DriveModulation modulation { lfoDestinations, wholeNumber (params.sideChainDestinations),
                                       wholeNumber (params.sideChainMode) == 2,
                                       finiteOr (params.sideDepth / 100.0f, 0.0f) };
    const bool sideChainIncrease = modulation.sideChainDestinations != 0 && ! modulation.duck;

    const float k0 = finiteOr (params.interMod / 100.0f, 0.0f);

    const float rate = params.sampleRate > 1.0f ? params.sampleRate : 48000.0f;
    const float factor = (float) std::clamp (wholeNumber (params.overSampleFactor), 1, 8);
    const float lpNorm = finiteOr (params.tubesLowPass / rate / factor, 0.0f);

    // Stages.
    const TubeDrives drives = tubeDrives (params, ch.weight, ch.stereoSpread);
    const bool on1 = params.stage1Drive > 0.001f;
    const bool on2 = params.stage2Drive > 0.001f;
    const bool on3 = params.stage3Drive > 0.001f;
    const bool parallel = isOn (params.parallel23);
    const bool grid1 = isOn (params.fullGridStage1);
    const bool grid3 = isOn (params.fullGridStage3);
    const bool constLevel = isOn (params.constLevOut);

    const int tube1 = wholeNumber (params.stage1Tube);
    const int tube2 = wholeNumber (params.stage2Tube);
    const int tube3 = wholeNumber (params.stage3Tube);

    const float b = limit (0.01f, 1.0f, params.biasClassA / 100.0f);

    // Gains of the computed curve at small input, so that it can be normalised like the tables.
    const float t0 = std::tanh (b);
    const float slope1 = (std::tanh (drives.d1 / 16.0f + b) - t0) / (drives.d1 / 16.0f);
    const float slope2 = (std::tanh (drives.d2 / 16.0f + b) - t0) / (drives.d2 / 16.0f);
    const float slope3 = std::tanh (drives.d3 / 8.0f) / (drives.d3 / 8.0f);

    const Curve T1 (tubeTableFor (tube1));
    const Curve T2 (tubeTableFor (tube2));
    const Curve T3 (tubeTableFor (tube3));

    const float span1 = T1.span();
    const float span2 = T2.span();
    const float ref2 = T2.at ((int) ((T2.lengthF - 1.0f) * b));

    // Stage 3 is normalised by its gain at an input of 0.25.
    float norm3 = 1.0f;
    {
        const float c = T3.lengthF / 2.0f;
        const float h = grid3 ? 0.25f : 0.125f;
        const float position = std::min (c + c * drives.d3 * h, T3.lastIndex);
        const float v = T3.at ((int) position) / (0.25f * drives.d3) * (grid3 ? 1.0f : 2.0f);

        if (v >= 0.00001f)
            norm3 = v;
    }

    // With "Const Lev Out" off, the last stage of the series chain keeps its gain.
    const bool keep1 = ! constLevel && ! on2 && (! on3 || parallel);
    const bool keep2 = ! constLevel && (! on3 || parallel);

    // What multiplies each stage's curve value: its table scaling and, where the stage
    // normalises, one over its drive (times the slope for the computed curve). Fixed for
    // the block unless the stage's drive is modulated.
    const float scale1 = (grid1 ? 1.0f : 2.0f) / span1;
    const float twoOverSpan2 = 2.0f / span2;
    const float scale3 = (grid3 ? 1.0f : 2.0f) / norm3;

    auto post1 = [&] (float d) noexcept
    {
        if (tube1 == computedCurve)
            return keep1 ? 1.0f : 1.0f / (d * slope1);
        return keep1 ? scale1 : scale1 / d;
    };

    auto post2 = [&] (float d) noexcept
    {
        if (tube2 == computedCurve)
            return keep2 ? 1.0f : 1.0f / (d * slope2);
        return keep2 ? twoOverSpan2 : twoOverSpan2 / d;
    };

    auto post3 = [&] (float d) noexcept
    {
        if (tube3 == computedCurve)
            return constLevel ? 1.0f / (d * slope3) : 1.0f;
        return constLevel ? scale3 / d : scale3;
    };

    const int modulated = modulation.lfoDestinations | modulation.sideChainDestinations;
    const bool modulated1 = (modulated & 1) != 0;
    const bool modulated2 = (modulated & 2) != 0;
    const bool modulated3 = (modulated & 4) != 0;
    const float fixedPost1 = post1 (drives.d1);
    const float fixedPost2 = post2 (drives.d2);
    const float fixedPost3 = post3 (drives.d3);

    const float halfL1 = T1.lengthF / 2.0f;
    const float gridL1 = T1.lengthF * (grid1 ? 0.5f : 0.25f);
    const float bL2 = b * T2.lengthF;
    const float quarterL2 = 0.25f * T2.lengthF;
    const float halfL3 = T3.lengthF / 2.0f;
    const float gridL3 = T3.lengthF * (grid3 ? 0.5f : 0.25f);

    const bool averageParallel = parallel && (on1 || on2);

    // Inter-modulation is scaled up for quiet input, by at most 100 times.
    const float G = std::pow (10.0f, levelDb / 20.0f);
    const float q = G > 0.00001f ? std::min (100.0f, 1.0f / G) : 1.0f;

    const bool runLfo = ! analysis && ch.lfo.frequency > 0.0f;
    const bool runLowPass = ! analysis && params.tubesLowPass > 100.1f;
    const bool modulateLowPass = (lfoDestinations & 16) != 0;
    const bool modulateInterMod = (lfoDestinations & 32) != 0;

    // A faulty shared level is reset for everyone, whichever channel meets it.
    if (! std::isfinite (mod.sideChainLevel))
        mod.sideChainLevel = 0.0f;

    if (n <= 0)
        return;

    float level = std::max (0.0f, mod.sideChainLevel);
    const float decay = finiteOr (mod.sideChainDecay, 0.0f);

    // The samples go through in chunks: first the stateful steps in sample order (input
    // gain, LFO, side-chain level), then each stage over the chunk, then the low-pass in
    // sample order. Every state still sees the model's per-sample order, and a stage's
    // samples, which depend on nothing but their input, overlap in the processor instead
    // of waiting on one long chain of table reads per sample.
    constexpr int chunk = 64;
    float xs[chunk], vs[chunk], levels[chunk];
    float ms[chunk] {}, levelDbs[chunk] {};   // filled only when a destination reads them
    float s1s[chunk], s2s[chunk], results[chunk];
    linear_ramp gainRamp = ch.inputGainRamp;   // a local copy cannot alias the buffers
    const bool lowPassStep = modulateLowPass || runLowPass;

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);

        for (int j = 0; j < count; ++j)
        {
            const float x = gainRamp.next() * in[start + j];
            xs[j] = std::isfinite (x) ? x : 0.0f;
            level = std::max (0.0f, level - decay);
            levels[j] = level;
        }

        if (runLfo)
            ch.lfo.nextSamples (vs, count);
        else
            std::fill (vs, vs + count, 0.0f);

        // Per-sample modulation values that the stages share.
        if (lfoDestinations != 0)
            for (int j = 0; j < count; ++j)
                ms[j] = 1.0f + depth * vs[j];

        if (sideChainIncrease)
            for (int j = 0; j < count; ++j)
                levelDbs[j] = levelToDb (levels[j]);

        // Stage 1.
        if (on1)
        {
            for (int j = 0; j < count; ++j)
            {
                const float x = xs[j];
                float d = drives.d1;
                float post = fixedPost1;

                if (modulated1)
                {
                    d = modulation.apply (d, 1, ms[j], levels[j], levelDbs[j]);
                    post = post1 (d);
                }

                if (tube1 == computedCurve)
                    s1s[j] = (std::tanh (x * d + b) - t0) * post;
                else
                    s1s[j] = -T1.lookup (halfL1 - x * d * gridL1) * post;
            }
        }

        const float* const stage1Out = on1 ? s1s : xs;

        // Stage 2: biased, read twice through the same table except for the EL34.
        if (on2)
        {
            for (int j = 0; j < count; ++j)
            {
                const float s1 = stage1Out[j];
                float d = drives.d2;
                float post = fixedPost2;

                if (modulated2)
                {
                    d = modulation.apply (d, 2, ms[j], levels[j], levelDbs[j]);
                    post = post2 (d);
                }

                if (tube2 == computedCurve)
                {
                    s2s[j] = (std::tanh (s1 * d + b) - t0) * post;
                }
                else
                {
                    float r = T2.lookup (bL2 - s1 * d * quarterL2) - ref2;

                    if (tube2 != 2)
                        r = T2.lookup (bL2 + quarterL2 * (r * twoOverSpan2)) - ref2;

                    s2s[j] = -r * post;
                }
            }
        }

        // Stage 3 (odd-symmetric, from the upper half of its curve), the combination and
        // the inter-modulation between the stages.
        const float* const stage2Out = on2 ? s2s : stage1Out;
        float* const dest = lowPassStep ? results : out + start;

        for (int j = 0; j < count; ++j)
        {
            const float s1 = stage1Out[j];
            const float s2 = stage2Out[j];
            float result = s2;
            float P = s1 * s2;

            if (on3)
            {
                const float u = parallel ? xs[j] : s2;
                float d = drives.d3;
                float post = fixedPost3;

                if (modulated3)
                {
                    d = modulation.apply (d, 4, ms[j], levels[j], levelDbs[j]);
                    post = post3 (d);
                }

                const float ud = u * d;
                float s3;

                if (tube3 == computedCurve)
                {
                    s3 = (grid3 ? std::tanh (ud) : 2.0f * std::tanh (ud / 2.0f)) * post;
                }
                else
                {
                    const float a = T3.lookup (halfL3 + std::abs (ud) * gridL3) * post;
                    s3 = ud > 0.0f ? a : -a;
                }

                result = averageParallel ? (s2 + s3) / 2.0f : s3;
                P = s2 * s3;
            }

            const float k = modulateInterMod ? k0 * ms[j] : k0;

            if (k < 0.0f)
                result -= k * (P < 0.0f ? -1.0f : 1.0f) * std::sqrt (std::abs (P));
            else
                result += k * P * q;

            dest[j] = result;
        }

        if (! lowPassStep)
            continue;

        // The low-pass works on the local chunk, so no store to the output can alias its
        // state, and the chunk is copied out after.
        for (int j = 0; j < count; ++j)
        {
            if (modulateLowPass)
            {
                const float v = vs[j];
                const float fc = v >= 0.0f ? lpNorm * (1.0f + 7.0f * depth * v)
                                           : lpNorm / (1.0f - 7.0f * depth * v);
                ch.tubesLowPass.setCutOff (2, fc, 0.0f);
            }

            if (runLowPass)
                results[j] = ch.tubesLowPass.processSample (results[j]);
        }

        std::copy (results, results + count, out + start);
    }

    ch.inputGainRamp = gainRamp;

    if (ch.decaySideChain)
        mod.sideChainLevel = level;
}
