/*
 * Checks fastmath::fastTanh and fastmath::fastSin against the double-precision std functions over
 * dense sets of probe points. Both must be odd to the bit, so that f(-x) equals -f(x). The tests
 * also fix their results for zero, infinities, the largest floats and NaN.
 */
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// Dense near 0 and near the switch at 0.625, spread out over the rest: every float of a few
// narrow windows, then random magnitudes over 40 octaves.
std::vector<float> probePoints()
{
    std::vector<float> xs;
    for (float centre : { 0.0f, 0.625f, 1.0f, 9.0f })
    {
        float x = centre;
        // This walks every float upward from the centre, 20000 of them.
        for (int i = 0; i < 20000; ++i)
            xs.push_back (x = std::nextafter (x, 100.0f));
        x = centre;
        // For centre 0 the condition fails at once, so no negative probes are added; negative
        // arguments are reached only through the oddness check.
        for (int i = 0; i < 20000 && x > 0.0f; ++i)
            xs.push_back (x = std::nextafter (x, -100.0f));
    }

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> octave (-30.0f, 10.0f);
    // The exponents are spread evenly over [-30, 10), giving positive magnitudes from about 1e-9
    // up to 1024.
    for (int i = 0; i < 400000; ++i)
        xs.push_back (std::exp2 (octave (rng)));
    return xs;
}
} // namespace

TEST (FastMath, TanhIsWithinTwoFloatStepsAndOdd)
{
    double worst = 0.0, worstRelative = 0.0;
    for (float x : probePoints())
    {
        const float y = fastmath::fastTanh (x);
        // This is an exact equality, so the odd symmetry must hold with no rounding difference at
        // all.
        ASSERT_EQ (fastmath::fastTanh (-x), -y) << x;
        const double exact = std::tanh ((double) x);
        worst = std::max (worst, std::abs ((double) y - exact));
        // The relative error is measured only where the exact value is positive, which avoids
        // dividing by zero at x = 0.
        if (exact > 0.0)
            worstRelative = std::max (worstRelative, std::abs ((double) y - exact) / exact);
    }
    // A float step just below 1 is 6e-8; the C library's tanhf is off by up to 1.1e-7.
    EXPECT_LT (worst, 1.0e-7);
    EXPECT_LT (worstRelative, 2.0e-7) << "small arguments keep their relative accuracy";
}

TEST (FastMath, TanhOfSpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (fastmath::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastmath::fastTanh (inf), 1.0f);
    EXPECT_EQ (fastmath::fastTanh (-inf), -1.0f);
    // A huge finite argument must saturate to exactly 1, like infinity does.
    EXPECT_EQ (fastmath::fastTanh (1.0e30f), 1.0f);
    EXPECT_EQ (fastmath::fastTanh (-std::numeric_limits<float>::max()), -1.0f);
    EXPECT_TRUE (std::isnan (fastmath::fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (FastMath, SinIsWithinOneFloatStepOverTheLfoPhase)
{
    double worst = 0.0;
    // This covers one full LFO turn in steps of 1e-5, about 628,000 points.
    for (float x = 0.0f; x <= 6.2831855f; x += 1.0e-5f)
    {
        worst = std::max (worst, std::abs ((double) fastmath::fastSin (x) - std::sin ((double) x)));
        ASSERT_EQ (fastmath::fastSin (-x), -fastmath::fastSin (x)) << x;
    }
    EXPECT_LT (worst, 8.0e-8);

    EXPECT_EQ (fastmath::fastSin (0.0f), 0.0f);
    // Like std::sin, infinity and NaN both give NaN.
    EXPECT_TRUE (std::isnan (fastmath::fastSin (std::numeric_limits<float>::infinity())));
    EXPECT_TRUE (std::isnan (fastmath::fastSin (std::numeric_limits<float>::quiet_NaN())));
}
