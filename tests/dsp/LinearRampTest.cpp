/*
 * Tests linear_ramp, levelToDb and first_order_IIR through their public fields and calls. The
 * linear_ramp cases show setTarget spreading a change over 1024 calls to next(). They also show it
 * keeping the step when the target is unchanged, ignoring non-finite targets and landing exactly
 * on the target. The other tests check the -144 dB floor and the flushing of first_order_IIR's
 * state to zero.
 */
#include "dsp/Decibels.h"
#include "dsp/FirstOrderIIR.h"
#include "dsp/LinearRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (LinearRamp, ReachesTargetExactlyAfterSteps)
{
    struct Case { const char* name; float from, to; };

    for (const Case& c : { Case { "rise from 0", 0.0f, 1.0f },
                           Case { "fall", 1.0f, 0.25f },
                           Case { "odd values", 0.1f, 3.7f },
                           Case { "negative", 0.5f, -2.0f } })
    {
        SCOPED_TRACE (c.name);
        // Starting from a settled ramp at c.from makes setTarget measure its step from there.
        linear_ramp r;
        r.current = c.from;
        r.target = c.from;
        r.setTarget (c.to);

        float previous = c.from;

        // After the 1024 calls, current must equal the target exactly and step must be 0, so
        // further calls hold it.
        for (int i = 0; i < 1024; ++i)
        {
            const float v = r.next();
            // never past the target, always moving towards it
            if (c.to > c.from)
            {
                EXPECT_LE (v, c.to);
                EXPECT_GE (v, previous);
            }
            else
            {
                EXPECT_GE (v, c.to);
                EXPECT_LE (v, previous);
            }
            previous = v;
        }

        EXPECT_EQ (r.current, c.to);
        EXPECT_EQ (r.step, 0.0f);
        EXPECT_EQ (r.next(), c.to);
    }
}

TEST (LinearRamp, HalfWayAfterHalfTheSteps)
{
    linear_ramp r;
    // A default ramp starts from 0 here, so 512 of the 1024 steps must reach 0.5.
    r.setTarget (1.0f);

    for (int i = 0; i < 512; ++i)
        r.next();

    EXPECT_NEAR (r.current, 0.5f, 1e-5f);
}

TEST (LinearRamp, SameTargetKeepsPace)
{
    linear_ramp r;
    r.setTarget (1.0f);

    for (int i = 0; i < 100; ++i)
        r.next();

    const float step = r.step;
    // Setting the same target mid-ramp must not restart the 1024 steps, so the remaining 924 calls
    // finish it.
    r.setTarget (1.0f);
    EXPECT_EQ (r.step, step);

    for (int i = 100; i < 1024; ++i)
        r.next();

    EXPECT_EQ (r.current, 1.0f);
}

TEST (LinearRamp, NewTargetRestartsFromCurrentValue)
{
    linear_ramp r;
    r.setTarget (1.0f);

    for (int i = 0; i < 512; ++i)
        r.next();

    const float mid = r.current;
    r.setTarget (0.0f);
    // A new target spreads the remaining distance over a fresh 1024 steps: -mid / 1024.
    EXPECT_FLOAT_EQ (r.step, -mid / 1024.0f);
}

TEST (LinearRamp, NonFiniteTargetIsIgnored)
{
    for (float bad : { notANumber, infinity, -infinity })
    {
        SCOPED_TRACE (bad);
        linear_ramp r;
        r.setTarget (2.0f);
        r.next();
        r.setTarget (bad);
        EXPECT_EQ (r.target, 2.0f);

        // 1100 calls go past the 1024 steps, so the ramp towards 2.0 must have finished.
        for (int i = 0; i < 1100; ++i)
            ASSERT_TRUE (std::isfinite (r.next()));

        EXPECT_EQ (r.current, 2.0f);
    }
}

TEST (LinearRamp, CorruptedStateRecovers)
{
    linear_ramp r;
    r.setTarget (0.5f);
    // A NaN or infinite current snaps to the target on the next call.
    r.current = notANumber;
    EXPECT_EQ (r.next(), 0.5f);

    r.current = infinity;
    r.step = 0.0f;
    EXPECT_EQ (r.next(), 0.5f);
}

TEST (LinearRamp, ChangeBelowFloatResolutionStillFinishes)
{
    // From 1e6 a step of 1/1024 of a 0.05 change cannot move a float.
    linear_ramp r;
    // At 1e6 one float step is 0.0625, so the target is the next float up. Each increment of about
    // 6e-5 rounds away, yet the ramp must still end on the target.
    r.current = r.target = 1.0e6f;
    r.setTarget (1.0e6f + 0.0625f);

    for (int i = 0; i < 1024; ++i)
        r.next();

    EXPECT_EQ (r.current, r.target);
    EXPECT_EQ (r.step, 0.0f);
}

TEST (Decibels, LevelToDb)
{
    struct Case { const char* name; float v, db; };

    // 2 gives 20 · log10 2 ≈ 6.0206. Zero, negatives and NaN all share the -144 floor.
    for (const Case& c : { Case { "full scale", 1.0f, 0.0f },
                           Case { "tenth", 0.1f, -20.0f },
                           Case { "two", 2.0f, 6.0206f },
                           Case { "at the floor", 6.4e-8f, -144.0f },
                           Case { "silence", 0.0f, -144.0f },
                           Case { "negative", -1.0f, -144.0f },
                           Case { "nan", notANumber, -144.0f } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (levelToDb (c.v), c.db, 1e-4f);
    }

    // Just above the floor is a real level, close to −144.
    EXPECT_NEAR (levelToDb (6.5e-8f), -143.74f, 0.01f);
}

TEST (FirstOrderIIR, DcBlockerRemovesDcAndFlushes)
{
    first_order_IIR dc { 1.0f, -1.0f, -0.995f, 0.0f };
    std::vector<float> block (48000, 0.5f);
    dc.process (block.data(), (int) block.size());
    // x − x + 0.995·y cancels to the resolution of 0.5 (6e-8) each step, which the
    // feedback sums to 6e-8 / 0.005.
    EXPECT_NEAR (block.back(), 0.0f, 3e-5f);

    // An impulse decays; the state ends exactly 0, never denormal.
    std::vector<float> silence (20000, 0.0f);
    silence[0] = 1.0f;
    // Clearing z1 starts the impulse test from rest, so the DC run above cannot affect it.
    dc.z1 = 0.0f;
    dc.process (silence.data(), (int) silence.size());
    EXPECT_EQ (dc.z1, 0.0f);
}

TEST (FirstOrderIIR, FlushThresholdAndNonFiniteState)
{
    struct Case { const char* name; float z, expected; };

    // The flush holds for |z1| up to and including 1e-8; the next float above is kept.
    for (const Case& c : { Case { "exactly 1e-8", 1.0e-8f, 0.0f },
                           Case { "minus 1e-8", -1.0e-8f, 0.0f },
                           Case { "just above", std::nextafter (1.0e-8f, 1.0f), std::nextafter (1.0e-8f, 1.0f) },
                           Case { "ordinary", 0.25f, 0.25f },
                           Case { "nan", notANumber, 0.0f },
                           Case { "inf", -infinity, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        first_order_IIR f;
        f.z1 = c.z;
        // An empty call still runs the state check, so a null buffer is enough.
        f.process (nullptr, 0);
        EXPECT_EQ (f.z1, c.expected);
    }
}
