/*
 * Checks that DecimatingCascade gives the same result as stepping the filter sections one sample
 * at a time. The stepped path runs processInSeries over the oversampled block and then decimate
 * keeps block samples out of F·block. Each test builds a pair of Rigs with the same design, so
 * both paths start from equal section states, and feeds both the same seeded noise. The tests then
 * compare the kept samples and each section's z1/z2. Further tests cover a section whose design is
 * still gliding, a NaN inside a block, and silence after an impulse.
 */
#include "tests/support/Signals.h"
#include "dsp/DecimatingCascade.h"
#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// One full set of sections, all designed the same way for factor F. Two Rigs built with the same F
// therefore hold identical, settled states before a test feeds them anything.
struct Rig
{
    smooth_IIR_filter sections[DecimatingCascade::sectionCount];

    explicit Rig (int F)
    {
        for (auto& s : sections)
        {
            // The cutoff is given relative to the oversampled rate, so 0.45/F scales with the
            // factor. For example, F = 4 gives 0.1125.
            s.setCutOff (2, 0.45f / (float) F, 0.0f);
            // 1024 zeros let any glide toward the new design run out, so it cannot linger into the
            // tests below. It also leaves the states of both Rigs equal.
            std::vector<float> settle (1024, 0.0f);
            s.process (settle.data(), 1024);
        }
    }
};

// A fixed seed makes every run, and both paths within a run, see the same input.
std::vector<float> noise (size_t n, unsigned seed) { return signals::noise (n, seed, 0.8f); }
} // namespace

TEST (DecimatingCascade, KeepsWhatSteppingTheSectionsKeepsToRounding)
{
    // The block form is the same linear filter summed in another order: the kept samples and
    // the states agree with sample-by-sample stepping to a few float steps of the signal.
    for (int F = 2; F <= 8; ++F)
        for (int block : { 1, 7, 64, 513 })
        {
            SCOPED_TRACE (testing::Message() << "F = " << F << ", block " << block);
            Rig stepped (F), together (F);
            DecimatingCascade cascade;
            const std::vector<float> input = noise ((size_t) (F * 3000), (unsigned) (F * 100 + block));

            double worst = 0.0;
            // Only whole blocks that fit in 3000 kept samples are run. With block 513 that is five
            // blocks (2565 samples), and the last 435 are never used.
            for (int start = 0; start + block <= 3000; start += block)
            {
                // a feeds the stepped path and b the cascade. Both are copies because both paths
                // filter in place.
                std::vector<float> a (input.begin() + F * start, input.begin() + F * (start + block)), b = a;
                std::vector<float> keptA ((size_t) block), keptB ((size_t) block);

                // processInSeries overwrites a with the filtered signal, so decimate must come
                // after it to read filtered samples.
                processInSeries (stepped.sections, 3, a.data(), F * block);
                decimate (a.data(), block, F, keptA.data());
                cascade.process (together.sections, b.data(), block, F, keptB.data());

                for (int i = 0; i < block; ++i)
                    worst = std::max (worst, (double) std::abs (keptA[(size_t) i] - keptB[(size_t) i]));
                for (int k = 0; k < 3; ++k)
                {
                    // The states, not just the outputs, must agree, or the two paths would drift
                    // apart over later blocks.
                    ASSERT_NEAR (together.sections[k].z1, stepped.sections[k].z1, 2e-6f);
                    ASSERT_NEAR (together.sections[k].z2, stepped.sections[k].z2, 2e-6f);
                }
            }
            EXPECT_LT (worst, 1e-6);
        }
}

TEST (DecimatingCascade, StepsSampleBySampleWhileASectionGlides)
{
    // A new design glides over 1024 oversampled samples: the sections are stepped as before,
    // to the bit, and the block form takes over with the settled design.
    const int F = 4;
    Rig stepped (F), together (F);
    DecimatingCascade cascade;
    std::vector<float> scratch (64 * F), keptA (64), keptB (64);

    // Both Rigs get the same new design for the middle section, so each glides identically from
    // the same starting point.
    for (Rig* rig : { &stepped, &together })
        rig->sections[1].setCutOff (2, 0.3f / (float) F, 0.0f);

    const std::vector<float> input = noise ((size_t) (F * 64 * 8), 3);
    for (int b = 0; b < 8; ++b)
    {
        std::vector<float> a (input.begin() + F * 64 * b, input.begin() + F * 64 * (b + 1)), c = a;
        processInSeries (stepped.sections, 3, a.data(), F * 64);
        decimate (a.data(), 64, F, keptA.data());
        cascade.process (together.sections, c.data(), 64, F, keptB.data());

        SCOPED_TRACE (b);
        // Four blocks of 64·4 = 256 oversampled samples make the 1024-sample glide. Until then the
        // cascade must match bit for bit; after that, only to rounding.
        if (b < 4)
            ASSERT_EQ (keptA, keptB) << "still gliding";
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (keptA[(size_t) i], keptB[(size_t) i], 1e-6f);
    }
    // Eight blocks (2048 oversampled samples) outlast the glide, so it must have ended.
    EXPECT_EQ (together.sections[1].rampRemaining, 0);
}

TEST (DecimatingCascade, ANumberThatIsNotFiniteDoesNotStick)
{
    const int F = 8;
    Rig rig (F);
    DecimatingCascade cascade;
    std::vector<float> kept (32);

    std::vector<float> faulty = noise ((size_t) (F * 32), 9);
    // A single NaN mid-block; the cascade must clear every section's state rather than carry it
    // into later blocks.
    faulty[17] = std::numeric_limits<float>::quiet_NaN();
    cascade.process (rig.sections, faulty.data(), 32, F, kept.data());

    for (const auto& s : rig.sections)
    {
        EXPECT_EQ (s.z1, 0.0f);
        EXPECT_EQ (s.z2, 0.0f);
    }

    // A fresh block after the reset must come out finite everywhere.
    std::vector<float> next = noise ((size_t) (F * 32), 10);
    cascade.process (rig.sections, next.data(), 32, F, kept.data());
    for (float v : kept)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (DecimatingCascade, SilenceFlushesTheStatesToZero)
{
    const int F = 2;
    Rig rig (F);
    DecimatingCascade cascade;
    std::vector<float> impulse ((size_t) (F * 512), 0.0f), kept (512);
    impulse[0] = 1.0f;
    cascade.process (rig.sections, impulse.data(), 512, F, kept.data());

    // After the impulse has decayed, a block of silence must leave states and output at exactly
    // zero, not at tiny leftover values.
    std::vector<float> silence ((size_t) (F * 512), 0.0f);
    cascade.process (rig.sections, silence.data(), 512, F, kept.data());

    for (const auto& s : rig.sections)
    {
        EXPECT_EQ (s.z1, 0.0f);
        EXPECT_EQ (s.z2, 0.0f);
    }
    EXPECT_EQ (kept.back(), 0.0f);
}
