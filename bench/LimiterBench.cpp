/*
 * Times the limiter and a deque-based reference limiter on one 512-sample block per iteration. The
 * blocks are drawn in turn from a precomputed signal, whose kind is chosen by the first benchmark
 * argument, with the release given to setTiming as the second. Both limiter types run through the
 * same runLimiter template, so only the type differs between them.
 */
#include "dsp/Limiter.h"
#include "tests/dsp/LimiterReference.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// One channel, 512-sample blocks at 48 kHz. Read each subject as a ratio to the copy floor.

namespace
{
    constexpr int blockSize = 512;
    // 65536 is exactly 128 blocks of 512, so position wraps from 65024 + 512 straight back to 0
    // and no memcpy reads past the end.
    constexpr int signalLength = 1 << 16;

    enum Signal { quietSine, loudSine, loudNoise };

    std::vector<float> makeSignal (int kind)
    {
        std::vector<float> x (signalLength);
        // Seed 1 is fixed, so every run and both limiter types see the same noise.
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-2.0f, 2.0f);

        for (int i = 0; i < signalLength; ++i)
        {
            const float s = (float) std::sin (2.0 * 3.141592653589793 * 440.0 / 48000.0 * i);
            // The quiet sine peaks at 0.5, the loud one at 1.5, and the noise is uniform in [-2,
            // 2]. dist(rng) is evaluated only in the noise branch, so the sine kinds never advance
            // the generator.
            x[(size_t) i] = kind == quietSine ? 0.5f * s : (kind == loudSine ? 1.5f * s : dist (rng));
        }

        return x;
    }

    template <typename LimiterType>
    void runLimiter (benchmark::State& state)
    {
        const auto input = makeSignal ((int) state.range (0));
        const int release = (int) state.range (1);
        LimiterType limiter;
        std::vector<float> block (blockSize);
        size_t position = 0;

        for (auto _ : state)
        {
            std::memcpy (block.data(), input.data() + position, blockSize * sizeof (float));
            // setTiming runs before every block, so its cost is counted in each measured block.
            limiter.setTiming (release, 100);
            limiter.processBlock (block.data(), blockSize);
            benchmark::DoNotOptimize (block.data());
            benchmark::ClobberMemory();
            position = (position + blockSize) % (size_t) signalLength;
        }

        // Items are samples, matching the copy floor's count, so the two rates compare directly.
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
}

static void BM_LimiterCopyFloor (benchmark::State& state)
{
    // The floor copies loud noise, but a memcpy's cost does not depend on the sample values.
    const auto input = makeSignal (loudNoise);
    std::vector<float> block (blockSize);
    size_t position = 0;

    for (auto _ : state)
    {
        std::memcpy (block.data(), input.data() + position, blockSize * sizeof (float));
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
        position = (position + blockSize) % (size_t) signalLength;
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_LimiterCopyFloor);

static void BM_Limiter (benchmark::State& state) { runLimiter<tolva_tools::Limiter> (state); }
BENCHMARK (BM_Limiter)
    ->ArgNames ({ "signal", "release" })
    ->Args ({ quietSine, 480 })
    ->Args ({ loudSine, 48 })
    ->Args ({ loudSine, 480 })
    ->Args ({ loudSine, 9600 })
    ->Args ({ loudNoise, 48 })
    ->Args ({ loudNoise, 480 })
    ->Args ({ loudNoise, 9600 })
    ->Args ({ loudNoise, 38400 });

// The deque form that writes the whole release per loud sample, for comparison.
static void BM_LimiterDequeReference (benchmark::State& state) { runLimiter<test_support::LimiterReference> (state); }
// Three cases only: quiet input at one release, and loud noise at two releases.
BENCHMARK (BM_LimiterDequeReference)
    ->ArgNames ({ "signal", "release" })
    ->Args ({ quietSine, 480 })
    ->Args ({ loudNoise, 480 })
    ->Args ({ loudNoise, 9600 });
