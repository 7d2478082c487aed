#include "dsp/ChannelChain.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    // Low-pass/high-pass band split: the kinds and orders of the eight sections for a slope. The complement bank
    // mirrors the band bank; with a slope of 1 its first two (first-order) sections sit lower, at 0.4 x freq.
    void designSlopedBands (channelComprStateT& s, int type, float freq, float sampleRate, int slope)
    {
        const bool lowPassBand = type == 2 || type == 5;
        const int kindA = lowPassBand ? 5 : 6;
        const int kindB = lowPassBand ? 6 : 5;
        const float fc = freq / sampleRate;

        int orderA[4] = { 12, 12, 12, 12 };
        int orderB[4] = { 12, 12, 12, 12 };
        float fcB[4] = { fc, fc, fc, fc };

        if (slope == 1)
        {
            orderA[0] = orderA[1] = 6;
            orderB[0] = orderB[1] = 6;
            fcB[0] = fcB[1] = 0.4f * fc;
        }
        else if (slope == 3)
        {
            orderA[2] = orderA[3] = 6;
            orderB[2] = orderB[3] = 6;
        }

        for (int k = 0; k < 4; ++k)
        {
            s.bandFiltersA[k].setCutOff (kindA, fc, (float) orderA[k]);
            s.bandFiltersB[k].setCutOff (kindB, fcB[k], (float) orderB[k]);
        }
    }

    int sectionsToRun (int type, int slope)
    {
        const bool sloped = type == 2 || type == 3 || type == 5 || type == 6;
        if (sloped && (slope == 1 || slope == 3))
            return slope == 1 ? 2 : 3;
        return slope;
    }

    // The first section always runs, then up to four in all.
    void runSections (smooth_IIR_filter (&bank)[4], float* data, int n, int k)
    {
        processInSeries (bank, std::clamp (k, 1, 4), data, n);
    }

    // A ramp whose next() would give its current value unchanged.
    bool settled (const linear_ramp& r) noexcept
    {
        return r.step == 0.0f && std::isfinite (r.current);
    }

    // out += gain * in, with the gain gliding as the ramp goes.
    void addScaled (linear_ramp& gain, const float* in, float* out, int n) noexcept
    {
        if (settled (gain))
        {
            const float g = gain.current;
            for (int i = 0; i < n; ++i)
                out[i] += g * in[i];
        }
        else
        {
            for (int i = 0; i < n; ++i)
                out[i] += gain.next() * in[i];
        }
    }

    // The phase switch, the limiter's hard ceiling and the output peak, where anything that is not a finite
    // number becomes silence. With the limiter on, a sample above 1 counts as 1 towards the peak.
    float finishSample (float p, std::int32_t& peak, bool phaseInverted, bool limiterOn) noexcept
    {
        using fastmath::choose;
        p = choose (std::abs (p) <= 3.40282347e+38f, p, 0.0f);
        const float a = std::abs (p);
        p = choose (phaseInverted, -p, p);
        const bool clip = limiterOn & (a > 1.0f);

        // The counted magnitudes are finite and not negative, so their bits order as they do, and an
        // integer maximum vectorises where a floating-point one, which has to care for NaN, does not.
        peak = std::max (peak, (std::int32_t) fastmath::toBits (choose (clip, 1.0f, a)));
        return choose (clip, std::copysign (1.0f, p), p);
    }

    float finishOutput (float* out, int n, bool phaseInverted, bool limiterOn) noexcept
    {
        std::int32_t peak = 0;

        for (int i = 0; i < n; ++i)
            out[i] = finishSample (out[i], peak, phaseInverted, limiterOn);

        return fastmath::fromBits ((std::uint32_t) peak);
    }

    // Returns the side-chain level the release reached.
    float runTubes (channelComprStateT& s, const ChainSettings& cs, const TubeParams& tubes, TubeModState& mod,
                    float sideChainPeak, float weight, const float* in, float* out, int n, int channel, float levelDb)
    {
        const int F = cs.overSampleFactor;

        // The LFO counts time in its own steps: one per tube-model sample.
        const double stepsPerSecond = (double) cs.sampleRate * (F < 2 ? 1 : F);
        s.lfo.setSampleRate (stepsPerSecond);

        // Every channel starts from the same level, at least the block's side-chain peak, and the level falls
        // once per input sample of the side chain: oversampled calls take a proportionally smaller step.
        TubeModState local = mod;
        local.sideChainLevel = std::max (mod.sideChainLevel, sideChainPeak);
        local.sideChainDecay = mod.sideChainDecay / (float) (F < 2 ? 1 : F);
        const TubeChannel ch { s.inputGainRamp, s.lfo, s.tubesLowPass, weight, s.stereoSpread, true };

        if (F < 2)
        {
            applyTubes (tubes, local, ch, in, out, n, channel, levelDb, false);
        }
        else
        {
            upsample (in, n, F, s.osHistory, s.osBuffer.data());
            applyTubes (tubes, local, ch, s.osBuffer.data(), s.osBuffer.data(), F * n, channel, levelDb, false);
            s.decimation.process (s.antiAliasFilters, s.osBuffer.data(), n, F, out);
        }

        mod.autoGainMakeupDb = local.autoGainMakeupDb;
        mod.autoGainMakeupMaxDb = local.autoGainMakeupMaxDb;
        return local.sideChainLevel;
    }
}

ChainResult processChannelBody (channelComprStateT& s, const ChainSettings& cs, const TubeParams& tubes,
                                TubeModState& mod, float channelWeight, const float* x, float meanSquare,
                                float sideChainPeak, float* out, int n, int channel) noexcept
{
    ChainResult result;

    if (cs.blockStart)
        s.msHistory.push (meanSquare);
    const float levelDb = s.msHistory.levelDb (cs.autoGainWindowBlocks);

    s.mixSmoother.setTargetValue (cs.mix);
    s.outOfBandGainRamp.setTarget (std::pow (10.0f, cs.outOfBandGainDb / 20.0f));
    if (cs.settleRamps)
    {
        s.mixSmoother.setCurrentAndTargetValue (cs.mix);
        s.outOfBandGainRamp.settle();
    }

    const float* X = x;
    int sections = 0;

    if (cs.bandSplitOn)
    {
        float freq = cs.bandFreq;
        const int type = cs.bandType;
        const int slope = (int) cs.bandSlope;

        if (cs.blockStart && (cs.lfoDestinations & 8) != 0 && cs.lfoDepth > 0.0f)
        {
            const float v = cs.lfoDepth * s.lfo.lastOutput;
            freq *= v >= 0.0f ? 1.0f + v : 1.0f + v / 2.0f;

            if (type == 1 || type == 4)
                for (auto& section : s.bandFiltersA)
                    section.setCutOff (type, freq / cs.sampleRate, cs.bandQ);
        }

        if (cs.blockStart && (type == 2 || type == 3 || type == 5 || type == 6))
            designSlopedBands (s, type, freq, cs.sampleRate, slope);

        if (cs.settleRamps)
        {
            for (auto& section : s.bandFiltersA)
                section.finishRamp();
            for (auto& section : s.bandFiltersB)
                section.finishRamp();
        }

        sections = sectionsToRun (type, slope);

        float* band = s.bandBuffer.data();
        std::copy (x, x + n, band);
        runSections (s.bandFiltersA, band, n, sections);

        if (cs.bandListenOn)
        {
            std::copy (band, band + n, out);
            s.listenDelay.process (out, n, cs.reportedLatency);
            s.lfo.skipBlock (cs.sampleRate, cs.overSampleFactor, n); // listen runs no tube model
            result.listened = true;
            return result;
        }

        s.listenDelay.record (band, n);

        float* complement = s.complementBuffer.data();
        if (type == 2 || type == 3 || type == 5 || type == 6)
        {
            std::copy (x, x + n, complement);
            runSections (s.bandFiltersB, complement, n, sections);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                complement[i] = x[i] - band[i];
        }

        X = band;
    }

    // The input gain's target is set inside the tubes: a one-step ramp reaches it at the first sample.
    const auto inputGainSteps = s.inputGainRamp.steps;
    if (cs.settleRamps)
    {
        s.inputGainRamp.settle();
        s.inputGainRamp.steps = 1;
        s.tubesLowPass.finishRamp();
        for (auto& section : s.antiAliasFilters)
            section.finishRamp();
        s.lfo.finishFade();
    }

    result.sideChainLevel = runTubes (s, cs, tubes, mod, sideChainPeak, channelWeight, X, out, n, channel, levelDb);
    s.inputGainRamp.steps = inputGainSteps;

    // The tube path trails its input when oversampled: the complement and the dry signal wait for it.
    const int lag = cs.processedPathLag;

    if (cs.bandSplitOn)
    {
        float* complement = s.complementBuffer.data();
        s.complementDelay.process (complement, n, lag);
        addScaled (s.outOfBandGainRamp, complement, out, n);
    }

    // Without a lag the dry signal is the input itself; the delay still hears it, so a lag that starts later
    // reads the real past input.
    const float* dry = x;
    if (lag != 0)
    {
        std::copy (x, x + n, s.dryBuffer.data());
        s.dryDelay.process (s.dryBuffer.data(), n, lag);
        dry = s.dryBuffer.data();
    }
    else
    {
        s.dryDelay.record (x, n);
    }

    s.outGainRamp.setTarget (std::pow (10.0f, cs.outGainDb / 20.0f));
    if (cs.settleRamps)
        s.outGainRamp.settle();
    if (settled (s.outGainRamp) && ! s.mixSmoother.isSmoothing())
    {
        const float g = s.outGainRamp.current;
        const float m = s.mixSmoother.getTargetValue() / 100.0f;
        for (int i = 0; i < n; ++i)
            out[i] = (g * out[i]) * m + dry[i] * (1.0f - m);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = s.outGainRamp.next();
            const float m = s.mixSmoother.getNextValue() / 100.0f;
            out[i] = (g * out[i]) * m + dry[i] * (1.0f - m);
        }
    }

    if (cs.limiterOn)
    {
        if (! s.limiterWasOn)
            s.limiter.clear(); // nothing of the last time it ran may come out again
        s.limiter.processBlock (out, n);
        result.limitedCount = s.limiter.limitedCount;
    }
    s.limiterWasOn = cs.limiterOn;

    updateHistory (s.osHistory, X, n);
    return result;
}

namespace
{
    // K channels' DC blockers sample by sample together, each step exactly first_order_IIR's: one
    // channel's recursion waits on its last result, several overlap. Local copies, so the states stay in
    // registers.
    template <int K>
    void blockDcTogether (channelComprStateT* const* states, float* const* outs, int n) noexcept
    {
        first_order_IIR f[K];
        float* o[K];

        for (int k = 0; k < K; ++k)
        {
            f[k] = states[k]->dcBlocker;
            o[k] = outs[k];
        }

        for (int i = 0; i < n; ++i)
            for (int k = 0; k < K; ++k)
                o[k][i] = f[k].processSample (o[k][i]);

        for (int k = 0; k < K; ++k)
        {
            f[k].flushState();
            states[k]->dcBlocker = f[k];
        }
    }
}

void finishChannels (channelComprStateT* const* states, float* const* outs, float* peaks, int count,
                     const ChainSettings& cs, int n) noexcept
{
    if (cs.dcBlockerOn)
    {
        for (int first = 0; first < count; first += 4)
        {
            switch (std::min (4, count - first))
            {
                case 1: blockDcTogether<1> (states + first, outs + first, n); break;
                case 2: blockDcTogether<2> (states + first, outs + first, n); break;
                case 3: blockDcTogether<3> (states + first, outs + first, n); break;
                default: blockDcTogether<4> (states + first, outs + first, n); break;
            }
        }
    }

    for (int k = 0; k < count; ++k)
        peaks[k] = finishOutput (outs[k], n, cs.phaseInverted, cs.limiterOn);
}

ChainResult processChannel (channelComprStateT& s, const ChainSettings& cs, const TubeParams& tubes,
                            TubeModState& mod, float channelWeight, const float* x, float meanSquare,
                            float sideChainPeak, float* out, int n, int channel) noexcept
{
    ChainResult result = processChannelBody (s, cs, tubes, mod, channelWeight, x, meanSquare, sideChainPeak, out, n,
                                             channel);
    if (! result.listened)
    {
        channelComprStateT* const states[] = { &s };
        float* const outs[] = { out };
        finishChannels (states, outs, &result.outputPeak, 1, cs, n);
    }
    return result;
}
