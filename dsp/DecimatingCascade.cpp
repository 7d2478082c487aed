/*
 * Runs the three anti-alias sections and the keep-every-F-th-sample step of the oversampled path
 * in one of two ways: stepping the sections one oversampled sample at a time, or applying
 * precomputed matrices. design() derives the pair and single matrices in double precision by
 * stepping impulses through the sections' current coefficients. settledOn() keeps those matrices
 * until the coefficients or the factor change. process() loads the sections' six states into an
 * eight-lane vector, applies pair to each two input samples and single to an odd last one, then
 * writes the states back and flushes them.
 */
#include "DecimatingCascade.h"

#include "Oversampler.h"

#include <algorithm>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
struct Coefficients
{
    double b0, b1, b2, a1, a2;
};

// One step of the sections in series: smooth_IIR_filter's step, in double precision. s holds
// z1, z2 of each section in turn.
double stepSections (const Coefficients (&c)[DecimatingCascade::sectionCount], double (&s)[6], double x) noexcept
{
    for (int k = 0; k < DecimatingCascade::sectionCount; ++k)
    {
        double& z1 = s[2 * k];
        double& z2 = s[2 * k + 1];
        const double y = c[k].b0 * x + z1;
        z1 = c[k].b1 * x - c[k].a1 * y + z2;
        z2 = c[k].b2 * x - c[k].a2 * y;
        x = y;
    }

    return x;
}

// A section still ramping to a new design changes its coefficients per sample, so no fixed matrix
// describes it.
bool steppable (const smooth_IIR_filter& f) noexcept
{
    return f.active && f.rampRemaining <= 0;
}
} // namespace

bool DecimatingCascade::settledOn (const smooth_IIR_filter (&sections)[sectionCount], int F) const noexcept
{
    if (F != designedFactor)
        return false;

    for (int k = 0; k < sectionCount; ++k)
    {
        const BiquadCoeffs c = sections[k].coefficients();
        const float* d = designedFor[k];

        // The comparison is exact: any change, however small, leads to a redesign.
        if (c.b0 != d[0] || c.b1 != d[1] || c.b2 != d[2] || c.a1 != d[3] || c.a2 != d[4])
            return false;
    }

    return true;
}

// Each column is the response to one old state or one input alone, found by stepping the
// sections from it: the matrix is the sections' own arithmetic, only summed up ahead.
void DecimatingCascade::design (const smooth_IIR_filter (&sections)[sectionCount], int F) noexcept
{
    Coefficients c[sectionCount];

    for (int k = 0; k < sectionCount; ++k)
    {
        const BiquadCoeffs b = sections[k].coefficients();
        c[k] = { b.b0, b.b1, b.b2, b.a1, b.a2 };
        designedFor[k][0] = b.b0;
        designedFor[k][1] = b.b1;
        designedFor[k][2] = b.b2;
        designedFor[k][3] = b.a1;
        designedFor[k][4] = b.a2;
    }

    designedFactor = F;

    // groups 1 fills single and groups 2 fills pair; step = {} leaves unused input rows at zero,
    // and for single it also leaves lane 7 at zero.
    for (const int groups : { 1, 2 })
    {
        Step& step = groups == 2 ? pair : single;
        step = {};
        const int length = groups * F;

        // Example, F = 2 for pair: length is 4, so there are six state columns, then four input
        // columns, ten in all.
        for (int column = 0; column < stateCount + length; ++column)
        {
            const bool stateColumn = column < stateCount;
            float* lane = stateColumn ? step.state[column] : step.input[column - stateCount];
            double s[stateCount] = {};

            if (stateColumn)
                s[column] = 1.0;

            for (int t = 0; t < length; ++t)
            {
                // Input column j gets a unit impulse at step j and state columns get no input, so
                // each column is the response to one unit alone.
                const double y = stepSections (c, s, column - stateCount == t ? 1.0 : 0.0);

                // For single, length is F, so t never reaches F and lane 7 keeps its zero.
                if (t == 0)
                    lane[stateCount] = (float) y;
                else if (t == F)
                    lane[stateCount + 1] = (float) y;
            }

            for (int i = 0; i < stateCount; ++i)
                lane[i] = (float) s[i];
        }
    }
}

void DecimatingCascade::process (smooth_IIR_filter (&sections)[sectionCount], float* os, int n, int F,
                                 float* out) noexcept
{
    if (n <= 0)
        return;

    F = clampOversamplingFactor (F);

    // If any section is gliding or undesigned, the whole block goes through the sample-by-sample
    // path.
    if (! (steppable (sections[0]) && steppable (sections[1]) && steppable (sections[2])))
    {
        processInSeries (sections, sectionCount, os, F * n);
        decimate (os, n, F, out);
        return;
    }

    if (! settledOn (sections, F))
        design (sections, F);

    // Lanes 6 and 7 start at 0; only lanes 0 to 5 feed the next step, so the outputs never act as
    // states.
    float s[lanes] {};

    for (int k = 0; k < sectionCount; ++k)
    {
        s[2 * k] = sections[k].z1;
        s[2 * k + 1] = sections[k].z2;
    }

    // Example: n = 5 gives two pair steps over 4F samples, then one single step for out[4].
    const int pairs = n / 2;
    const float* x = os;

   #if defined (__SSE2__)
    // The eight lanes in two registers. GCC's own vector form of the loops below kept going
    // through memory.
    __m128 lo = _mm_loadu_ps (s);
    __m128 hi = _mm_loadu_ps (s + 4);

    auto apply = [&lo, &hi] (const Step& m, const float* in, int count) noexcept
    {
        __m128 vLo = _mm_setzero_ps();
        __m128 vHi = _mm_setzero_ps();

        for (int j = 0; j < count; ++j)
        {
            const __m128 xj = _mm_set1_ps (in[j]);
            vLo = _mm_add_ps (vLo, _mm_mul_ps (_mm_loadu_ps (m.input[j]), xj));
            vHi = _mm_add_ps (vHi, _mm_mul_ps (_mm_loadu_ps (m.input[j] + 4), xj));
        }

        const __m128 s0 = _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (0, 0, 0, 0));
        const __m128 s1 = _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (1, 1, 1, 1));
        const __m128 s2 = _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (2, 2, 2, 2));
        const __m128 s3 = _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (3, 3, 3, 3));
        const __m128 s4 = _mm_shuffle_ps (hi, hi, _MM_SHUFFLE (0, 0, 0, 0));
        const __m128 s5 = _mm_shuffle_ps (hi, hi, _MM_SHUFFLE (1, 1, 1, 1));

        auto statePart = [&] (int l) noexcept
        {
            auto term = [&] (int k, __m128 sk) noexcept { return _mm_mul_ps (_mm_loadu_ps (m.state[k] + l), sk); };
            return _mm_add_ps (_mm_add_ps (_mm_add_ps (term (0, s0), term (1, s1)), _mm_add_ps (term (2, s2), term (3, s3))),
                               _mm_add_ps (term (4, s4), term (5, s5)));
        };

        // Lanes 6 and 7 now hold this step's outputs; the previous outputs are not read, since
        // only s0 to s5 were broadcast.
        lo = _mm_add_ps (vLo, statePart (0));
        hi = _mm_add_ps (vHi, statePart (4));
    };

    auto output = [&hi] (int lane) noexcept
    {
        // hi lane 2 is overall lane 6, the output at the group's first sample; hi lane 3 is lane
        // 7, the output at the second group's first sample.
        return _mm_cvtss_f32 (lane == 2 ? _mm_shuffle_ps (hi, hi, _MM_SHUFFLE (2, 2, 2, 2))
                                        : _mm_shuffle_ps (hi, hi, _MM_SHUFFLE (3, 3, 3, 3)));
    };

    for (int g = 0; g < pairs; ++g, x += 2 * F)
    {
        apply (pair, x, 2 * F);
        out[2 * g] = output (2);
        out[2 * g + 1] = output (3);
    }

    if (n % 2 != 0)
    {
        apply (single, x, F);
        out[n - 1] = output (2);
    }

    _mm_storeu_ps (s, lo);
    _mm_storeu_ps (s + 4, hi);
   #else
    auto apply = [&s] (const Step& m, const float* in, int count) noexcept
    {
        float v[lanes] {};

        for (int j = 0; j < count; ++j)
            for (int l = 0; l < lanes; ++l)
                v[l] += m.input[j][l] * in[j];

        // The states summed in pairs, so that the wait from one step's states to the next
        // stays short.
        for (int l = 0; l < lanes; ++l)
            v[l] += ((m.state[0][l] * s[0] + m.state[1][l] * s[1]) + (m.state[2][l] * s[2] + m.state[3][l] * s[3]))
                    + (m.state[4][l] * s[4] + m.state[5][l] * s[5]);

        std::copy (v, v + lanes, s);
    };

    for (int g = 0; g < pairs; ++g, x += 2 * F)
    {
        apply (pair, x, 2 * F);
        out[2 * g] = s[stateCount];
        out[2 * g + 1] = s[stateCount + 1];
    }

    if (n % 2 != 0)
    {
        apply (single, x, F);
        out[n - 1] = s[stateCount];
    }
   #endif

    // Writing the states back lets the next call, on either path, continue where this one stopped.
    for (int k = 0; k < sectionCount; ++k)
    {
        sections[k].z1 = s[2 * k];
        sections[k].z2 = s[2 * k + 1];
        sections[k].flushStates();
    }
}
