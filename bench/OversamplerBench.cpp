/*
 * Times upsample and decimate on one 512-sample channel block at factors 2, 4 and 8. Each runs
 * beside a memcpy of the F * 512 samples the up-sampler writes. Inputs are seeded uniform noise in
 * [-1, 1]. upsample carries a 16-float history, which updateHistory refreshes from each input
 * block, in the same order ChannelChain uses between blocks.
 */
#include "dsp/Oversampler.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

// One channel, 512-sample blocks. Read each subject as a ratio to the copy floor, which
// moves the same F * n samples the up-sampler writes.

namespace
{
    constexpr int blockSize = 512;

    std::vector<float> noise (size_t n)
    {
        // Seed 1 is fixed, so each run sees the same noise.
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x (n);

        for (auto& v : x)
            v = dist (rng);

        return x;
    }
}

static void BM_OversamplerCopyFloor (benchmark::State& state)
{
    const int F = (int) state.range (0);
    // F = 4, for example, gives 2048 floats to copy.
    const auto input = noise ((size_t) (F * blockSize));
    std::vector<float> output (input.size());

    for (auto _ : state)
    {
        std::memcpy (output.data(), input.data(), output.size() * sizeof (float));
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }

    // Items count the 512 input-rate samples, not the F * 512 moved, so this rate lines up with
    // upsample's and decimate's.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_OversamplerCopyFloor)->ArgName ("F")->Arg (2)->Arg (4)->Arg (8);

static void BM_Upsample (benchmark::State& state)
{
    const int F = (int) state.range (0);
    const auto input = noise (blockSize);
    // The history starts zeroed, as if silence came before the first block.
    float history[16] {};
    std::vector<float> os ((size_t) (F * blockSize));

    for (auto _ : state)
    {
        upsample (input.data(), blockSize, F, history, os.data());
        // The history is refreshed from the block just up-sampled, so the next call sees it as the
        // past input.
        updateHistory (history, input.data(), blockSize);
        benchmark::DoNotOptimize (os.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_Upsample)->ArgName ("F")->Arg (2)->Arg (4)->Arg (8);

static void BM_Decimate (benchmark::State& state)
{
    const int F = (int) state.range (0);
    // decimate reads F * 512 oversampled samples and writes 512.
    const auto os = noise ((size_t) (F * blockSize));
    std::vector<float> out (blockSize);

    for (auto _ : state)
    {
        decimate (os.data(), blockSize, F, out.data());
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_Decimate)->ArgName ("F")->Arg (2)->Arg (4)->Arg (8);
