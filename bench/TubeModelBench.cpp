#include "dsp/TubeModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

// The tube model on one channel, 512 samples in place per iteration; items are samples.
// Read each subject against the memcpy floor of the same run.

namespace
{
constexpr int blockSize = 512;

std::vector<float> testSignal()
{
    std::vector<float> v (blockSize);
    for (int i = 0; i < blockSize; ++i)
        v[(size_t) i] = 0.6f * std::sin (0.031f * (float) i) + 0.2f * std::sin (0.17f * (float) i);
    return v;
}

struct Channel
{
    linear_ramp inputGainRamp;
    LFO lfo;
    smooth_IIR_filter tubesLowPass;

    Channel()
    {
        inputGainRamp.setTarget (1.0f);
        lfo.setFrequency (2.0f);   // the rate's default: the LFO runs even at depth 0
        tubesLowPass.setCutOff (2, 10000.0f / 48000.0f, 0.0f);
    }

    TubeChannel view() { return { inputGainRamp, lfo, tubesLowPass, 1.0f, 0.0f, true }; }
};

void runTubes (benchmark::State& state, const TubeParams& params)
{
    const std::vector<float> source = testSignal();
    std::vector<float> buffer = source;
    Channel ch;
    TubeModState mod;
    mod.sideChainLevel = 0.2f;
    mod.sideChainDecay = 1.0e-5f;

    for (auto _ : state)
    {
        std::memcpy (buffer.data(), source.data(), sizeof (float) * blockSize);
        applyTubes (params, mod, ch.view(), buffer.data(), buffer.data(), blockSize, 0, -12.0f, false);
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_TubeFloor_Memcpy (benchmark::State& state)
{
    const std::vector<float> source = testSignal();
    std::vector<float> buffer (blockSize);

    for (auto _ : state)
    {
        std::memcpy (buffer.data(), source.data(), sizeof (float) * blockSize);
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The parameter defaults: triode, computed curve, class-AB power tube; low-pass off.
void BM_TubeModel_Defaults (benchmark::State& state)
{
    runTubes (state, TubeParams {});
}

// Three table stages (the triode's double pass in stage 2), no modulation.
void BM_TubeModel_ThreeTables (benchmark::State& state)
{
    TubeParams p;
    p.stage2Tube = 0.0f;
    runTubes (state, p);
}

// Three table stages with the tubes low-pass running.
void BM_TubeModel_ThreeTablesLowPass (benchmark::State& state)
{
    TubeParams p;
    p.stage2Tube = 0.0f;
    p.tubesLowPass = 10000.0f;
    runTubes (state, p);
}

// Everything modulated, the low-pass redesigned per sample: the heaviest case.
void BM_TubeModel_FullModulation (benchmark::State& state)
{
    TubeParams p;
    p.lfo1Depth = 50.0f;
    p.lfoDestinations = 1 + 2 + 4 + 16 + 32;
    p.tubesLowPass = 10000.0f;
    p.sideChainDestinations = 7.0f;
    p.sideDepth = 30.0f;
    p.interMod = 20.0f;
    runTubes (state, p);
}
} // namespace

BENCHMARK (BM_TubeFloor_Memcpy);
BENCHMARK (BM_TubeModel_Defaults);
BENCHMARK (BM_TubeModel_ThreeTables);
BENCHMARK (BM_TubeModel_ThreeTablesLowPass);
BENCHMARK (BM_TubeModel_FullModulation);
