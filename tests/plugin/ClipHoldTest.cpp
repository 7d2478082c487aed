#include "tests/support/ProcessorHarness.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace harness;

// The clip lamp (mClipCount != 0) and the readout (mPeakHoldDb) after a reset that lands while a block is
// metered. Each round an audio thread runs one block while this thread resets at a random moment within the
// block's duration; then nothing runs, so whatever the round left is what the panel shows until the next block.
// Without the lamp's own check on both sides a round leaves the lamp lit over a readout of the block's own level
// below 0 dB (a block that read the held peak before the reset counted a clip after it), about once in a
// thousand rounds here.
TEST (ClipHold, LampAndReadoutAgreeAfterAResetThatRacesABlock)
{
    struct Case { const char* what; float level; float heldDb; int count; };
    const Case cases[] = {
        { "quiet block, an earlier clip held", 0.1f, 2.0f, 1 },       // -20 dB
        { "clipping block, nothing held", 1.26f, -144.0f, 0 },        // +2 dB
    };
    constexpr int block = 32;
    constexpr int rounds = 40000;

    const Watchdog watchdog ("the clip reset race", std::chrono::seconds (120));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SorrelinAudioProcessor p;
        prepare (p, 48000.0, block);
        makeTransparent (p);
        set (p, ParamIndex::limiterOn, 0.0f);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        auto runBlock = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), c.level, block);
            p.processBlock (buffer, midi);
        };

        // The block's own level, and how long a block takes, to spread the resets over it.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i)
            runBlock();
        const auto blockTime = (std::chrono::steady_clock::now() - start) / 200;
        const float blockDb = p.mPeakHoldDb.load();
        ASSERT_EQ (blockDb > 0.0f, c.level > 1.0f) << blockDb;

        std::atomic<int> round { 0 }, blockDone { 0 };
        std::atomic<bool> stop { false };
        std::thread audio ([&]
        {
            for (int seen = 0;;)
            {
                int r;
                // Waits give way: on a busy machine a spinning waiter could hold the core the other side needs.
                while ((r = round.load()) == seen)
                {
                    if (stop.load())
                        return;
                    std::this_thread::yield();
                }
                runBlock();
                seen = r;
                blockDone.store (r);
            }
        });

        std::mt19937 random (7);
        std::uniform_int_distribution<long long> when (0, (long long) std::chrono::nanoseconds (blockTime).count());
        int mismatches = 0, litOverQuiet = 0;

        for (int r = 1; r <= rounds; ++r)
        {
            p.mPeakHoldDb.store (c.heldDb);
            p.mClipCount.store (c.count);
            round.store (r);

            const auto resetAt = std::chrono::steady_clock::now() + std::chrono::nanoseconds (when (random));
            while (std::chrono::steady_clock::now() < resetAt) {}
            p.resetClipHold();

            while (blockDone.load() != r)
                std::this_thread::yield();

            const bool lit = p.mClipCount.load() != 0;
            const float shown = p.mPeakHoldDb.load();
            if (lit != (shown > 0.0f))
            {
                ++mismatches;
                litOverQuiet += lit ? 1 : 0;
            }
        }

        stop.store (true);
        audio.join();
        EXPECT_EQ (mismatches, 0) << litOverQuiet << " lit over a readout at or below 0 dB, "
                                  << mismatches - litOverQuiet << " dark under one above 0 dB, in " << rounds
                                  << " resets";
    }
}
