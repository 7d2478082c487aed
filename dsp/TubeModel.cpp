#include "TubeModel.h"

#include "Decibels.h"
#include "FastMath.h"
#include "TubeTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

float finiteOrZero (float x) noexcept
{
    return fastmath::choose (std::abs (x) <= 3.40282347e+38f, x, 0.0f);
}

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
        // Selections rather than branches, so that a loop of lookups vectorises.
        using fastmath::choose;
        float q = choose (p > 0.0f, p, 0.0f);
        q = choose (q > lastIndex, lastIndex, q);
        q = choose (p == p, q, 0.5f * lengthF);

        int i = (int) q;
        i = i < L - 2 ? i : L - 2;

        const float f = q - (float) i;
        return T[i] * (1.0f - f) + T[i + 1] * f;
    }

    /** values[j] = lookup (positions[j]) for j < count, to the bit. With SSE2, four at a
        time, each pair of neighbouring entries in one 64-bit load: the compiler's own vector
        form of lookup() fetches the eight entries one by one and takes four times as long.
        positions and values may be the same array.
    */
    void lookup (const float* positions, float* values, int count) const noexcept
    {
        int j = 0;

       #if defined (__SSE2__)
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 last = _mm_set1_ps (lastIndex);
        const __m128 middle = _mm_set1_ps (0.5f * lengthF);
        const __m128i lastPair = _mm_set1_epi32 (L - 2);

        for (; j + 4 <= count; j += 4)
        {
            const __m128 p = _mm_loadu_ps (positions + j);

            // maxps and minps give their second operand for a NaN, as the selections above do.
            __m128 q = _mm_min_ps (_mm_max_ps (p, zero), last);
            const __m128 isNumber = _mm_cmpord_ps (p, p);
            q = _mm_or_ps (_mm_and_ps (isNumber, q), _mm_andnot_ps (isNumber, middle));

            __m128i i = _mm_cvttps_epi32 (q);
            const __m128i beyond = _mm_cmpgt_epi32 (i, lastPair);
            i = _mm_or_si128 (_mm_and_si128 (beyond, lastPair), _mm_andnot_si128 (beyond, i));
            const __m128 f = _mm_sub_ps (q, _mm_cvtepi32_ps (i));

            alignas (16) std::int32_t index[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), i);

            auto pair = [this] (std::int32_t k) noexcept
            {
                return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (T + k));
            };

            const __m128 pairs01 = _mm_castsi128_ps (_mm_unpacklo_epi64 (pair (index[0]), pair (index[1])));
            const __m128 pairs23 = _mm_castsi128_ps (_mm_unpacklo_epi64 (pair (index[2]), pair (index[3])));
            const __m128 lower = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 upper = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));

            _mm_storeu_ps (values + j, _mm_add_ps (_mm_mul_ps (lower, _mm_sub_ps (one, f)), _mm_mul_ps (upper, f)));
        }
       #endif

        for (; j < count; ++j)
            values[j] = lookup (positions[j]);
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
    const float s = std::isfinite (stereoSpread) ? limit (-1.0f, 1.0f, stereoSpread) : 0.0f;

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
    // The same tanh as the samples get, so that zero input gives exactly zero.
    using fastmath::fastTanh;
    const float t0 = fastTanh (b);
    const float slope1 = (fastTanh (drives.d1 / 16.0f + b) - t0) / (drives.d1 / 16.0f);
    const float slope2 = (fastTanh (drives.d2 / 16.0f + b) - t0) / (drives.d2 / 16.0f);
    const float slope3 = fastTanh (drives.d3 / 8.0f) / (drives.d3 / 8.0f);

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
    // samples, which depend on nothing but their input, go through one loop without
    // branches that the compiler vectorises.
    constexpr int chunk = 64;
    float xs[chunk], vs[chunk], levels[chunk];
    float ms[chunk], levelDbs[chunk];          // filled per chunk only when a destination reads them
    float s1s[chunk], s2s[chunk], s3s[chunk], ps[chunk], results[chunk];
    float positions[chunk];
    linear_ramp gainRamp = ch.inputGainRamp;   // a local copy cannot alias the buffers
    const bool lowPassStep = modulateLowPass || runLowPass;

    // Each stage's drive and post factor for each sample of the chunk: fixed for the block
    // (filled in once) unless a modulation reaches the stage.
    float drive1[chunk], post1s[chunk], drive2[chunk], post2s[chunk], drive3[chunk], post3s[chunk];

    auto stageDrives = [&] (int bit, float d, auto postOf, int count, float* drive, float* post) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            drive[j] = modulation.apply (d, bit, ms[j], levels[j], levelDbs[j]);
            post[j] = postOf (drive[j]);
        }
    };

    auto fixedDrives = [&] (int bit, float d, float fixedPost, float* drive, float* post) noexcept
    {
        if ((modulated & bit) == 0)
        {
            std::fill (drive, drive + chunk, d);
            std::fill (post, post + chunk, fixedPost);
        }
    };

    fixedDrives (1, drives.d1, fixedPost1, drive1, post1s);
    fixedDrives (2, drives.d2, fixedPost2, drive2, post2s);
    fixedDrives (4, drives.d3, fixedPost3, drive3, post3s);

    // A modulated drive is worked out from all three; what no destination reads holds a
    // neutral value that apply() then ignores.
    if (modulated != 0)
    {
        std::fill (ms, ms + chunk, 1.0f);
        std::fill (levelDbs, levelDbs + chunk, -144.0f);
    }

    // The LFO runs whenever it has a rate. Nothing else reads it during the block, so when no
    // destination reads its values it is advanced over the whole block at once.
    if (runLfo && lfoDestinations == 0)
        ch.lfo.advance (n);

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);

        // A settled gain ramp gives its value unchanged on every step.
        if (gainRamp.step == 0.0f && std::isfinite (gainRamp.current))
        {
            const float g = gainRamp.current;
            for (int j = 0; j < count; ++j)
                xs[j] = finiteOrZero (g * in[start + j]);
        }
        else
        {
            for (int j = 0; j < count; ++j)
                xs[j] = finiteOrZero (gainRamp.next() * in[start + j]);
        }

        // A level at 0 that only falls stays at 0.
        const bool levelIdle = level == 0.0f && decay >= 0.0f;

        if (levelIdle)
        {
            std::fill (levels, levels + count, 0.0f);
        }
        else
        {
            for (int j = 0; j < count; ++j)
            {
                level = std::max (0.0f, level - decay);
                levels[j] = level;
            }
        }

        if (runLfo && lfoDestinations != 0)
            ch.lfo.nextSamples (vs, count);
        else if (lfoDestinations != 0)
            std::fill (vs, vs + count, 0.0f);

        // Per-sample modulation values that the stages share.
        if (lfoDestinations != 0)
            for (int j = 0; j < count; ++j)
                ms[j] = 1.0f + depth * vs[j];

        if (sideChainIncrease && levelIdle)
            std::fill (levelDbs, levelDbs + count, levelToDb (0.0f));
        else if (sideChainIncrease)
            for (int j = 0; j < count; ++j)
                levelDbs[j] = levelToDb (levels[j]);

        // Stage 1.
        if (on1)
        {
            const float* const drive = drive1;
            const float* const post = post1s;

            if ((modulated & 1) != 0)
                stageDrives (1, drives.d1, post1, count, drive1, post1s);

            if (tube1 == computedCurve)
                for (int j = 0; j < count; ++j)
                    s1s[j] = (fastTanh (xs[j] * drive[j] + b) - t0) * post[j];
            else
            {
                for (int j = 0; j < count; ++j)
                    positions[j] = halfL1 - xs[j] * drive[j] * gridL1;
                T1.lookup (positions, s1s, count);
                for (int j = 0; j < count; ++j)
                    s1s[j] = -s1s[j] * post[j];
            }
        }

        const float* const stage1Out = on1 ? s1s : xs;

        // Stage 2, biased.
        if (on2)
        {
            const float* const drive = drive2;
            const float* const post = post2s;

            if ((modulated & 2) != 0)
                stageDrives (2, drives.d2, post2, count, drive2, post2s);

            if (tube2 == computedCurve)
            {
                for (int j = 0; j < count; ++j)
                    s2s[j] = (fastTanh (stage1Out[j] * drive[j] + b) - t0) * post[j];
            }
            else
            {
                // Read twice through the same table, except for the EL34.
                for (int j = 0; j < count; ++j)
                    positions[j] = bL2 - stage1Out[j] * drive[j] * quarterL2;
                T2.lookup (positions, s2s, count);

                if (tube2 != 2)
                {
                    for (int j = 0; j < count; ++j)
                        positions[j] = bL2 + quarterL2 * ((s2s[j] - ref2) * twoOverSpan2);
                    T2.lookup (positions, s2s, count);
                }

                for (int j = 0; j < count; ++j)
                    s2s[j] = -(s2s[j] - ref2) * post[j];
            }
        }

        const float* const stage2Out = on2 ? s2s : stage1Out;

        // Stage 3, odd-symmetric, from the upper half of its curve.
        if (on3)
        {
            const float* const u = parallel ? xs : stage2Out;
            const float* const drive = drive3;
            const float* const post = post3s;

            if ((modulated & 4) != 0)
                stageDrives (4, drives.d3, post3, count, drive3, post3s);

            if (tube3 == computedCurve && grid3)
            {
                for (int j = 0; j < count; ++j)
                    s3s[j] = fastTanh (u[j] * drive[j]) * post[j];
            }
            else if (tube3 == computedCurve)
            {
                for (int j = 0; j < count; ++j)
                    s3s[j] = 2.0f * fastTanh (u[j] * drive[j] / 2.0f) * post[j];
            }
            else
            {
                for (int j = 0; j < count; ++j)
                    positions[j] = halfL3 + std::abs (u[j] * drive[j]) * gridL3;
                T3.lookup (positions, s3s, count);

                for (int j = 0; j < count; ++j)
                {
                    const float ud = u[j] * drive[j];
                    const float a = s3s[j] * post[j];
                    s3s[j] = fastmath::choose (ud > 0.0f, a, -a);
                }
            }
        }

        // The combination and the inter-modulation between the stages.
        if (on3 && averageParallel)
            for (int j = 0; j < count; ++j)
                results[j] = (stage2Out[j] + s3s[j]) / 2.0f;
        else
            std::copy (on3 ? s3s : stage2Out, (on3 ? s3s : stage2Out) + count, results);

        const float* const pa = on3 ? stage2Out : stage1Out;
        const float* const pb = on3 ? s3s : stage2Out;
        for (int j = 0; j < count; ++j)
            ps[j] = pa[j] * pb[j];

        float* const dest = lowPassStep ? results : out + start;

        if (! modulateInterMod && k0 >= 0.0f)
        {
            for (int j = 0; j < count; ++j)
                dest[j] = results[j] + k0 * ps[j] * q;
        }
        else
        {
            for (int j = 0; j < count; ++j)
            {
                const float P = ps[j];
                const float k = modulateInterMod ? k0 * ms[j] : k0;
                float result = results[j];

                if (k < 0.0f)
                    result -= k * (P < 0.0f ? -1.0f : 1.0f) * std::sqrt (std::abs (P));
                else
                    result += k * P * q;

                dest[j] = result;
            }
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
