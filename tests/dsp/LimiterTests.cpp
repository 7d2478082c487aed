/*
 * Tests tolva_tools::Limiter against LimiterReference and against fixed expectations.
 * maxDifferenceFromReference drives both limiters through one signal block by block, calling
 * setTiming before every block. It compares the timing getters, limitedCount per block and every
 * output sample. The signal generators seed std::mt19937, so every run sees the same samples. The
 * other tests check the output level, the 100-sample delay, the linear release, the timing rules,
 * clear(), non-finite input and the empty block.
 */
#include "dsp/Limiter.h"
#include "LimiterReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using tolva_tools::Limiter;

namespace
{
    constexpr double pi = 3.141592653589793;

    // 0.985 lowered by a further 0.1 dB: where a limited peak lands.
    const double limitedPeak = 0.985 * std::pow (10.0, -0.1 / 20.0);

    // Sample i is amplitude * sin(2π · cyclesPerSample · i + phase), computed in double. For
    // example, 1000 / 48000 cycles per sample is a 1 kHz tone at 48 kHz.
    std::vector<float> sine (int n, double amplitude, double cyclesPerSample, double phase = 0.0)
    {
        std::vector<float> x ((size_t) n);

        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * cyclesPerSample * i + phase));

        return x;
    }

    // A fixed seed makes failures repeat exactly from run to run.
    std::vector<float> uniformNoise (int n, float amplitude, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        std::vector<float> x ((size_t) n);

        for (auto& v : x)
            v = dist (rng);

        return x;
    }

    // Sparse impulses of both signs and varying height over quiet noise.
    std::vector<float> impulses (int n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> quiet (-0.05f, 0.05f);
        std::uniform_real_distribution<float> height (1.0f, 6.0f);
        std::uniform_int_distribution<int> gap (1, 700);
        std::vector<float> x ((size_t) n);

        for (auto& v : x)
            v = quiet (rng);

        // Positions advance by 1 to 700 samples. The sign comes from the parity of the index.
        // Heights of 1 to 6 are all above the 0.985 threshold.
        for (int i = gap (rng); i < n; i += gap (rng))
            x[(size_t) i] = ((i & 1) ? -1.0f : 1.0f) * height (rng);

        return x;
    }

    // Bursts of loud tone and noise between quiet stretches, so that releases overlap,
    // run out and restart.
    std::vector<float> bursts (int n, unsigned seed)
    {
        auto x = sine (n, 0.5, 0.013);
        const auto loud = uniformNoise (n, 3.0f, seed);

        // Samples 300-599, 1200-1499 and so on become noise of up to ±3 plus twice the tone, so up
        // to about ±4. The rest stays the 0.5 tone, below the threshold.
        for (int i = 0; i < n; ++i)
            if ((i / 300) % 3 == 1)
                x[(size_t) i] = loud[(size_t) i] + 2.0f * x[(size_t) i];

        return x;
    }

    struct Timing
    {
        int release, lookahead;
    };

    // Runs both limiters block by block over x, re-timing them at each block start as the
    // engine does, and returns the largest output difference; limitedCount must agree per block.
    float maxDifferenceFromReference (const std::vector<float>& x, const std::vector<Timing>& timings,
                                      const std::vector<int>& blockSizes)
    {
        Limiter fast;
        test_support::LimiterReference reference;
        std::vector<float> a (x), b (x);
        size_t start = 0;
        float maxDiff = 0.0f;

        // block counts calls, not samples. A zero-sized block advances block but not start, so the
        // next size and timing in each cycle follow.
        for (size_t block = 0; start < x.size(); ++block)
        {
            // Timings and block sizes cycle independently on the block index, so their pairings
            // keep changing.
            const Timing t = timings[block % timings.size()];
            const int n = (int) std::min ((size_t) blockSizes[block % blockSizes.size()], x.size() - start);

            fast.setTiming (t.release, t.lookahead);
            reference.setTiming (t.release, t.lookahead);
            EXPECT_EQ (fast.getRelease(), reference.release);
            EXPECT_EQ (fast.getLookahead(), reference.lookahead);

            fast.processBlock (a.data() + start, n);
            reference.processBlock (b.data() + start, n);
            EXPECT_EQ (fast.limitedCount, reference.limitedCount) << "block " << block;

            // Only this block's samples are compared, after both limiters have written them in
            // place.
            for (size_t i = start; i < start + (size_t) n; ++i)
                maxDiff = std::max (maxDiff, std::abs (a[i] - b[i]));

            start += (size_t) n;
        }

        return maxDiff;
    }
}

TEST (Limiter, MatchesTheSampleBySampleReference)
{
    struct Signal
    {
        const char* name;
        std::function<std::vector<float> (int)> make;
    };

    const std::vector<Signal> signals {
        { "loud noise", [] (int n) { return uniformNoise (n, 2.0f, 11); } },
        { "very loud noise", [] (int n) { return uniformNoise (n, 40.0f, 12); } },
        { "sine 1.2 at 1 kHz", [] (int n) { return sine (n, 1.2, 1000.0 / 48000.0); } },
        { "sine 3 at 60 Hz", [] (int n) { return sine (n, 3.0, 60.0 / 48000.0, 0.3); } },
        { "impulses", [] (int n) { return impulses (n, 13); } },
        { "bursts", [] (int n) { return bursts (n, 14); } },
    };

    struct TimingCase
    {
        const char* name;
        std::vector<Timing> timings;
        int length;
    };

    // Each entry gives the timings cycled per block and the signal length. Release 0 exercises the
    // clamp to 1, and release 2 cuts the lookahead to 2. The changing case re-times on every block
    // while gain is still planned.
    const std::vector<TimingCase> timingCases {
        { "release 480", { { 480, 100 } }, 12000 },
        { "release 100", { { 100, 100 } }, 12000 },
        { "release 48", { { 48, 100 } }, 12000 },
        { "release 2", { { 2, 100 } }, 6000 },
        { "release 0", { { 0, 100 } }, 6000 },
        { "release 9600", { { 9600, 100 } }, 6000 },
        { "release changing every block",
          { { 480, 100 }, { 48, 100 }, { 1, 100 }, { 2000, 100 }, { 100, 100 }, { 30, 100 }, { 99, 100 }, { 7, 100 } },
          20000 },
        { "lookahead below 1", { { 60, 0 }, { 60, 0 }, { 90, -5 } }, 6000 },
    };

    // Sizes 0 and 1 exercise empty and single-sample calls between re-timings.
    const std::vector<int> blockSizes { 512, 64, 0, 1, 333, 128, 17 };

    for (const auto& timing : timingCases)
    {
        for (const auto& signal : signals)
        {
            SCOPED_TRACE (std::string (timing.name) + ", " + signal.name);
            const auto x = signal.make (timing.length);
            EXPECT_LE (maxDifferenceFromReference (x, timing.timings, blockSizes), 1e-5f);
        }
    }
}

TEST (Limiter, LoudImpulseInSilenceLandsJustUnderTheThresholdAndReleasesLinearly)
{
    Limiter limiter;
    // Lookahead 100 places the impulse at y[100].
    limiter.setTiming (480, 100);

    // The impulse, then a quiet constant that shows the gain without triggering anything.
    const float quiet = 0.1f;
    std::vector<float> x (1200, quiet);
    // 2.0 gives a gain of 20 · log10(0.985 / 2) - 0.1 ≈ -6.25 dB. The reference applies this gain
    // unchanged, since no gain was planned before the impulse.
    x[0] = 2.0f;
    auto y = x;
    limiter.processBlock (y.data(), (int) y.size());

    EXPECT_EQ (limiter.limitedCount, 1);

    // The delay line starts as zeros, so the first 100 samples out are silence.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (y[(size_t) i], 0.0f) << "sample " << i;

    EXPECT_NEAR (y[100], limitedPeak, 1e-5);
    EXPECT_NEAR (y[100], 0.9737, 5e-5);

    const double target = 20.0 * std::log10 (0.985 / 2.0) - 0.1;

    // Sample 100 + k should carry target · (480 - k) / 480 dB, the reference's linear release,
    // read from the quiet 0.1 level.
    for (int k = 1; k <= 480; ++k)
    {
        const double gainDb = 20.0 * std::log10 (y[(size_t) (100 + k)] / quiet);
        EXPECT_NEAR (gainDb, target * (480 - k) / 480.0, 1e-4) << "release sample " << k;
    }

    // Once the 480 release samples are over, the quiet level must come through exactly.
    for (size_t i = 100 + 480; i < y.size(); ++i)
        EXPECT_EQ (y[i], quiet) << "sample " << i;
}

TEST (Limiter, QuietSinePassesUnchangedButDelayed)
{
    Limiter limiter;
    limiter.setTiming (480, 100);
    // Amplitude 0.9 never exceeds 0.985, so no gain is ever planned and output is the input
    // delayed.
    const auto x = sine (4800, 0.9, 440.0 / 48000.0);

    // Ten 480-sample blocks check that the 100-sample delay carries across calls.
    for (int block = 0; block < 4800 / 480; ++block)
    {
        std::vector<float> y (x.begin() + block * 480, x.begin() + (block + 1) * 480);
        limiter.processBlock (y.data(), (int) y.size());
        EXPECT_EQ (limiter.limitedCount, 0);

        for (int i = 0; i < 480; ++i)
        {
            // Output at position p is input p - 100, with zeros before the stream began.
            const int source = block * 480 + i - 100;
            ASSERT_EQ (y[(size_t) i], source < 0 ? 0.0f : x[(size_t) source]) << "sample " << block * 480 + i;
        }
    }
}

TEST (Limiter, LoudSineStaysUnderTheThresholdAndCountsLoudSamples)
{
    for (int release : { 480, 48, 4800 })
    {
        SCOPED_TRACE ("release " + std::to_string (release));
        Limiter limiter;
        limiter.setTiming (release, 100);
        // 1.2 rises above 0.985 on part of each cycle. At 440 Hz and 48 kHz a cycle is about 109
        // samples.
        const auto x = sine (9600, 1.2, 440.0 / 48000.0);
        const int blockSize = 256;

        for (size_t start = 0; start < x.size(); start += blockSize)
        {
            const size_t n = std::min ((size_t) blockSize, x.size() - start);
            std::vector<float> y (x.begin() + (long) start, x.begin() + (long) (start + n));
            limiter.processBlock (y.data(), (int) n);

            // The count is taken from the input, as limitedCount counts samples entering above the
            // threshold, not samples reaching the output.
            const auto loud = std::count_if (x.begin() + (long) start, x.begin() + (long) (start + n),
                                             [] (float v) { return std::abs (v) > 0.985f; });
            EXPECT_EQ (limiter.limitedCount, (int) loud);

            for (size_t i = 0; i < n; ++i)
                ASSERT_LE (std::abs (y[i]), 0.985f) << "sample " << start + i;
        }
    }
}

TEST (Limiter, LoudNoiseNeverExceedsTheThreshold)
{
    struct Case { const char* name; float amplitude; int release; };

    // Cases run from 2x to 1000x over full scale, and from a 1-sample release to 38400.
    for (const Case& c : { Case { "2x, release 480", 2.0f, 480 }, Case { "10x, release 1", 10.0f, 1 },
                           Case { "1000x, release 48", 1000.0f, 48 }, Case { "3x, release 38400", 3.0f, 38400 } })
    {
        SCOPED_TRACE (c.name);
        Limiter limiter;
        limiter.setTiming (c.release, 100);
        auto y = uniformNoise (48000, c.amplitude, 21);
        limiter.processBlock (y.data(), (int) y.size());

        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_LE (std::abs (y[i]), 0.985f) << "sample " << i;
    }
}

TEST (Limiter, TimingFollowsTheRelease)
{
    struct Case { const char* name; int R, L, release, lookahead; };

    // A release below 2 becomes 1. The lookahead is cut to the release and to
    // Limiter::maxLookahead. A lookahead of 0 takes the release, within the same cap.
    for (const Case& c : { Case { "1 ms at 48 kHz", 48, 100, 48, 48 },
                           Case { "200 ms at 192 kHz", 38400, 100, 38400, 100 },
                           Case { "release 0", 0, 100, 1, 1 },
                           Case { "release 1", 1, 100, 1, 1 },
                           Case { "release 2", 2, 100, 2, 2 },
                           Case { "negative release", -10, 100, 1, 1 },
                           Case { "no lookahead given", 70, 0, 70, 70 },
                           Case { "long lookahead capped", 5000, 400, 5000, Limiter::maxLookahead },
                           Case { "no lookahead, long release", 5000, 0, 5000, Limiter::maxLookahead } })
    {
        SCOPED_TRACE (c.name);
        Limiter limiter;
        limiter.setTiming (c.R, c.L);
        EXPECT_EQ (limiter.getRelease(), c.release);
        EXPECT_EQ (limiter.getLookahead(), c.lookahead);

        // The signal comes out exactly lookahead samples late.
        std::vector<float> y (300, 0.0f);
        // 0.5 is below the threshold, so the peak passes unscaled and its position is the delay.
        // This needs the lookahead below 300.
        y[0] = 0.5f;
        limiter.processBlock (y.data(), (int) y.size());
        EXPECT_EQ (std::max_element (y.begin(), y.end()) - y.begin(), c.lookahead);
    }
}

TEST (Limiter, ClearForgetsHeldAudioAndPlannedGain)
{
    Limiter limiter;
    limiter.setTiming (4800, 100);

    // Amplitude 3 with release 4800 leaves loud audio held and gain still planned when clear() is
    // called.
    auto loud = sine (1000, 3.0, 0.01);
    limiter.processBlock (loud.data(), (int) loud.size());

    // Switched off here, then on again: nothing from before may come out.
    limiter.clear();

    std::vector<float> y (6000, 0.25f);
    limiter.processBlock (y.data(), (int) y.size());
    EXPECT_EQ (limiter.limitedCount, 0);

    // Zeros for the first 100 samples show the held audio was dropped. Exact 0.25 afterwards shows
    // no planned gain survived.
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ (y[i], i < 100 ? 0.0f : 0.25f) << "sample " << i;
}

TEST (Limiter, NonFiniteInputActsAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto withFaults = bursts (6000, 31);
    auto asSilence = withFaults;

    // Indices include runs of two and three, with 400 and 401 inside a loud burst. i % 3 picks
    // NaN, +inf or -inf.
    for (size_t i : { 5u, 400u, 401u, 950u, 2000u, 2001u, 2002u, 4500u })
    {
        withFaults[i] = (i % 3 == 0) ? nan : ((i % 3 == 1) ? inf : -inf);
        asSilence[i] = 0.0f;
    }

    Limiter a, b;
    a.setTiming (480, 100);
    b.setTiming (480, 100);
    a.processBlock (withFaults.data(), (int) withFaults.size());
    b.processBlock (asSilence.data(), (int) asSilence.size());

    for (size_t i = 0; i < withFaults.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (withFaults[i])) << "sample " << i;
        // Exact equality means a non-finite sample leaves no trace in the held audio or the
        // planned gain.
        ASSERT_EQ (withFaults[i], asSilence[i]) << "sample " << i;
    }
}

TEST (Limiter, EmptyBlockResetsTheCountOnly)
{
    Limiter limiter;
    limiter.setTiming (100, 100);
    auto x = sine (300, 2.0, 0.01);
    limiter.processBlock (x.data(), (int) x.size());
    ASSERT_GT (limiter.limitedCount, 0);

    // A null pointer with zero length must be accepted and still clear the count left by the
    // previous block.
    limiter.processBlock (nullptr, 0);
    EXPECT_EQ (limiter.limitedCount, 0);
}
