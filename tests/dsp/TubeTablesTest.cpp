/*
 * Checks five transfer tables from the DSP tube header against fixed sample values and shape
 * rules, and checks the selector that maps a tube index to a table. A single case list feeds three
 * tests. The first compares the middle entry, ten evenly spaced entries, the last entry and a
 * quarter-to-three-quarter span. The second requires each table to rise without jumps or kinks.
 * The third checks a leading run of entries held exactly at −1. The selector test maps indices 1
 * to 7 to tables and sends every other index tried, including 0, −1 and 100, to the triode table.
 */
#include "dsp/TubeTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// One table under test. The tests index the raw pointer up to length − 1, so length must not
// exceed the size of the array it points into.
struct TableCase
{
    const char* name;
    const float* values;
    int length;
    std::vector<float> tenths;   // entries k·L/10 for k = 0 … 9, then entry L − 1
    float quarterSpan;           // T[⌊0.75 L⌋] − T[⌊0.25 L⌋]
    int floorEnd;                // entries 0 … floorEnd are exactly −1, the next is above; −1 for none
};

// Built once, on the first call, as a function-local static, and shared by the three tests that
// loop over it. Worked example for ECC83 with L = 400: tenths[3] is compared with T[120],
// tenths[10] with T[399], and quarterSpan with T[300] − T[100].
const std::vector<TableCase>& tableCases()
{
    static const std::vector<TableCase> cases {
        { "ECC83", ECC83_trfer.data(), 400,
          { -1.0000f, -0.8452f, -0.6536f, -0.4458f, -0.2271f, 0.0000f, 0.2340f, 0.4738f, 0.7186f, 0.9680f, 1.2149f }, 1.1469f, 0 },
        { "EL34", EL34_trfer.data(), 1400,
          { -0.9853f, -0.9050f, -0.7603f, -0.5560f, -0.2988f, 0.0000f, 0.3178f, 0.6083f, 0.8075f, 0.9058f, 0.9488f }, 1.3873f, -1 },
        { "triode", triode_trfer.data(), 1600,
          { -1.0000f, -0.9193f, -0.7406f, -0.5200f, -0.2709f, 0.0000f, 0.2886f, 0.5921f, 0.9084f, 1.2360f, 1.5717f }, 1.3832f, 37 },
        { "ECC83 clip", ECC83_clip_trfer.data(), 520,
          { -1.0000f, -1.0000f, -1.0000f, -0.7876f, -0.4102f, 0.0000f, 0.4307f, 0.8763f, 1.3339f, 1.8014f, 2.2681f }, 2.0551f, 120 },
        { "EL34 AB", EL34_AB_trfer.data(), 2000,
          { -1.0000f, -1.0000f, -1.0000f, -0.9629f, -0.6256f, 0.0000f, 0.6823f, 0.9364f, 0.9793f, 0.9917f, 0.9929f }, 1.9660f, 514 },
    };
    return cases;
}
} // namespace

TEST (TubeTables, AnchorsMiddleAndSpans)
{
    for (const TableCase& c : tableCases())
    {
        SCOPED_TRACE (c.name);
        const float* T = c.values;
        const int L = c.length;

        // Integer division picks the middle entry: L = 400 reads T[200] and L = 1400 reads T[700].
        // The value there must be exactly 0.0f, not merely close to it.
        EXPECT_EQ (T[L / 2], 0.0f);

        // k * L is formed before the division, so for L = 520 and k = 3 the entry read is T[156].
        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR (T[k * L / 10], c.tenths[(size_t) k], 1e-4f) << "tenth " << k;

        EXPECT_NEAR (T[L - 1], c.tenths[10], 1e-4f);
        // Both quarter points are floored by integer division: L = 1400 gives T[1050] − T[350].
        EXPECT_NEAR (T[(3 * L) / 4] - T[L / 4], c.quarterSpan, 1e-4f);
    }
}

TEST (TubeTables, MonotonicAndSmooth)
{
    for (const TableCase& c : tableCases())
    {
        SCOPED_TRACE (c.name);
        const float* T = c.values;
        // This is the average rise per entry over the whole table. For ECC83 it is (1.2149 − (−1))
        // / 399 ≈ 0.00555. The subtraction and division run in float, and the result is widened to
        // double only on assignment.
        const double meanStep = (T[c.length - 1] - T[0]) / (c.length - 1);

        for (int i = 1; i < c.length; ++i)
        {
            // ASSERT ends the whole test at the first failing entry, so a fault in one table hides
            // any faults in the tables listed after it.
            ASSERT_GE (T[i], T[i - 1]) << "entry " << i;
            // No jumps: a step is at most a few times the average rise.
            ASSERT_LE (T[i] - T[i - 1], 4.0 * meanStep) << "entry " << i;
        }

        // Continuous slope: neighbouring steps differ by a small part of the average step.
        for (int i = 1; i + 1 < c.length; ++i)
            ASSERT_LE (std::abs ((T[i + 1] - T[i]) - (T[i] - T[i - 1])), 0.2 * meanStep) << "entry " << i;
    }
}

TEST (TubeTables, HardFloors)
{
    for (const TableCase& c : tableCases())
    {
        SCOPED_TRACE (c.name);

        // With floorEnd = −1 the loop runs zero times, so EL34 checks nothing here. For ECC83
        // clip, entries 0 … 120 must each be exactly −1.
        for (int i = 0; i <= c.floorEnd; ++i)
            ASSERT_EQ (c.values[i], -1.0f) << "entry " << i;

        if (c.floorEnd >= 0)
        {
            // Requiring the next entry to lie above −1 makes floorEnd the exact end of the run,
            // not just a lower bound on it.
            EXPECT_GT (c.values[c.floorEnd + 1], -1.0f);
        }
    }
}

TEST (TubeTables, SelectorByTubeIndex)
{
    // Table pointers are compared by address, so the selector must return the very arrays named
    // here.
    struct Case { int index; const float* values; int length; };

    for (const Case& c : { Case { 1, ECC83_trfer.data(), 400 },
                           Case { 2, EL34_trfer.data(), 1400 },
                           Case { 3, triode_trfer.data(), 1600 },
                           Case { 4, triode_trfer.data(), 1600 },
                           Case { 5, triode_trfer.data(), 1600 },
                           Case { 6, ECC83_clip_trfer.data(), 520 },
                           Case { 7, EL34_AB_trfer.data(), 2000 },
                           Case { 0, triode_trfer.data(), 1600 },
                           Case { 8, triode_trfer.data(), 1600 },
                           Case { 100, triode_trfer.data(), 1600 },
                           Case { -1, triode_trfer.data(), 1600 } })
    {
        SCOPED_TRACE (c.index);
        // The selector's result is read by reference. lengthF must equal the integer length
        // converted to float, for example 1600.0f for the triode fallback.
        const TubeTable& t = tubeTableFor (c.index);
        EXPECT_EQ (t.values, c.values);
        EXPECT_EQ (t.length, c.length);
        EXPECT_EQ (t.lengthF, (float) c.length);
    }
}
