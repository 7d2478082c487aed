/*
 * Times the magnitude spectrum of the real transform and a whole harmonics read-out against a
 * plain memcpy of the same harmonicsAnalysisSize samples. Each case fills its input once with
 * makeTestSine. The read-out case instead refills the input and rebuilds the RealFft inside the
 * timed loop, so its figure includes that setup.
 */
#include "dsp/HarmonicsAnalysis.h"
#include "platform/Fft.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// The 1024-point analysis transform. Read each subject as a ratio to the copy floor over
// the same 1024 samples.

static void BM_FftCopyFloor (benchmark::State& state)
{
    std::vector<float> input (harmonicsAnalysisSize), output (harmonicsAnalysisSize);
    makeTestSine (input.data());

    for (auto _ : state)
    {
        std::memcpy (output.data(), input.data(), output.size() * sizeof (float));
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }

    // Items are input samples in all three cases, so their rates compare directly even though the
    // transform writes only half as many values.
    state.SetItemsProcessed (state.iterations() * harmonicsAnalysisSize);
}
BENCHMARK (BM_FftCopyFloor);

static void BM_FftMagnitudes (benchmark::State& state)
{
    RealFft fft (harmonicsAnalysisLog2Size);
    // The magnitude output has one slot per bin, half the input length.
    std::vector<float> input (harmonicsAnalysisSize), result (harmonicsAnalysisSize / 2);
    makeTestSine (input.data());

    for (auto _ : state)
    {
        fft.magnitudes (input.data(), result.data());
        benchmark::DoNotOptimize (result.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * harmonicsAnalysisSize);
}
BENCHMARK (BM_FftMagnitudes);

// One whole analysis read-out with the transform built per run, as a run on demand does.
static void BM_HarmonicsReadoutWithSetup (benchmark::State& state)
{
    std::vector<float> input (harmonicsAnalysisSize), result (harmonicsAnalysisSize / 2);
    // Ten slots for the levels harmonicLevelsFromSpectrum reads out of the spectrum.
    float levels[10];

    for (auto _ : state)
    {
        // The refill and the RealFft construction are kept inside the timed loop on purpose: they
        // are part of what one on-demand read-out costs.
        makeTestSine (input.data());
        RealFft fft (harmonicsAnalysisLog2Size);
        fft.magnitudes (input.data(), result.data());
        harmonicLevelsFromSpectrum (result.data(), levels);
        benchmark::DoNotOptimize (levels);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * harmonicsAnalysisSize);
}
BENCHMARK (BM_HarmonicsReadoutWithSetup);
