/*
 * Designs biquad coefficients for the engine's section types and runs smooth_IIR_filter sections
 * whose coefficients glide linearly to each new design. designSection and designBandFilter clamp
 * frequency, Q and rate, then map a type code to one of the designs in the anonymous namespace.
 * rampTo turns a design into per-sample increments over rampLength samples, which process,
 * processInSeries and finishRamp then use up. After every block the states are flushed, and a
 * non-finite state is reset to 0. processInSeries runs up to four active sections per sample, with
 * runInSeries holding their coefficients and states in locals and writing them back at the end.
 */
#include "SmoothIIRFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double piD = 3.141592653589793;
constexpr float piF = 3.1415927f;
constexpr double sqrt2D = 1.4142135623730951;

BiquadCoeffs toFloat (double b0, double b1, double b2, double a1, double a2) noexcept
{
    return { (float) b0, (float) b1, (float) b2, (float) a1, (float) a2 };
}

// Bilinear-transform designs with k = 1 / tan (π·fc), in double precision.
BiquadCoeffs butterworthLowPass (double tanValue) noexcept
{
    // k is 1 / tan (π·fc). At fc = 0.25 the tan is 1, so k = 1 and n = 1 / (2 + √2) ≈ 0.293,
    // giving b0 = b2 ≈ 0.293, b1 ≈ 0.586, a1 = 0 and a2 ≈ 0.172. Both sums come to 1.172, so the
    // DC gain is exactly 1.
    const double k = 1.0 / tanValue;
    const double n = 1.0 / (1.0 + sqrt2D * k + k * k);
    return toFloat (n, 2.0 * n, n, 2.0 * n * (1.0 - k * k), n * (1.0 - sqrt2D * k + k * k));
}

BiquadCoeffs butterworthHighPass (double t) noexcept
{
    // Takes the tan itself rather than its reciprocal, so t stands where the low-pass has k.
    const double n = 1.0 / (1.0 + sqrt2D * t + t * t);
    return toFloat (n, -2.0 * n, n, 2.0 * n * (t * t - 1.0), n * (1.0 - sqrt2D * t + t * t));
}

BiquadCoeffs notch (double tanValue, double q) noexcept
{
    const double k = 1.0 / tanValue;
    const double n = 1.0 / (1.0 + k / q + k * k);
    const double b0 = n * (1.0 + k * k);
    const double b1 = 2.0 * n * (1.0 - k * k);
    // b1 doubles as a1. Numerator and denominator both sum to 4n at z = 1, so the DC gain is 1 for
    // any Q.
    return toFloat (b0, b1, b0, b1, n * (1.0 - k / q + k * k));
}

// Band-pass with a 0 dB peak at fc.
BiquadCoeffs bandPass (double tanValue, double q) noexcept
{
    const double k = 1.0 / tanValue;
    const double n = 1.0 / (1.0 + k / q + k * k);
    const double g = (k / q) * n;
    return toFloat (g, 0.0, -g, 2.0 * n * (1.0 - k * k), n * (1.0 - k / q + k * k));
}

// Single-precision designs from w = 2π·fc: s = sin w, c = cos w.
BiquadCoeffs firstOrderLowPass (float s, float c) noexcept
{
    const float d = 1.0f + s + c;
    // DC gain is 1 at every w: at z = 1 the numerator 2s/d equals the denominator 1 + (s − c −
    // 1)/d = 2s/d.
    return { s / d, s / d, 0.0f, (s - c - 1.0f) / d, 0.0f };
}

BiquadCoeffs firstOrderHighPass (float s, float c) noexcept
{
    const float d = 1.0f + s + c;
    return { (1.0f + c) / d, -(1.0f + c) / d, 0.0f, (s - c - 1.0f) / d, 0.0f };
}

// Audio-EQ cookbook low-pass and high-pass with Q = 1/√2, so α = sin w / √2.
BiquadCoeffs cookbookLowPass (float s, float c) noexcept
{
    const float alpha = s / 1.4142135f;
    const float a0 = 1.0f + alpha;
    return { (1.0f - c) / (2.0f * a0), (1.0f - c) / a0, (1.0f - c) / (2.0f * a0), -2.0f * c / a0, (1.0f - alpha) / a0 };
}

BiquadCoeffs cookbookHighPass (float s, float c) noexcept
{
    const float alpha = s / 1.4142135f;
    const float a0 = 1.0f + alpha;
    return { (1.0f + c) / (2.0f * a0), -(1.0f + c) / a0, (1.0f + c) / (2.0f * a0), -2.0f * c / a0, (1.0f - alpha) / a0 };
}

// The order argument of types 5 and 6 selects first order when it truncates to 6.
bool selectsFirstOrder (float slopeOrQ) noexcept
{
    // A half-open range stands in for truncation: 6.0 and 6.9 select first order, while 5.99 and
    // 7.0 select the cookbook second order.
    return slopeOrQ >= 6.0f && slopeOrQ < 7.0f;
}
} // namespace

bool BiquadCoeffs::isFinite() const noexcept
{
    return std::isfinite (b0) && std::isfinite (b1) && std::isfinite (b2) && std::isfinite (a1) && std::isfinite (a2);
}

BiquadCoeffs designSection (int type, float normFreq, float slopeOrQ) noexcept
{
    // Keeps the design between 0.00125 and 0.45 cycles per sample; the band-pass raises the floor
    // further below.
    float fc = normFreq;

    if (normFreq > 0.45f)
        fc = 0.45f;
    else if (normFreq < 0.00125f)
        fc = 0.00125f;

    switch (type)
    {
        case 2:
            return butterworthLowPass (std::tan (piD * (double) fc));

        case 3:
            return butterworthHighPass (std::tan (piD * (double) fc));

        case 4:
            // The floor on Q is taken in double, after the float argument is widened.
            return notch (std::tan (piD * (double) fc), std::max (0.1, (double) slopeOrQ));

        case 5:
        case 6:
        {
            // Types 5 and 6 compute w, sin and cos in float, unlike the double-precision tan
            // designs.
            const float w = 2.0f * piF * fc;
            const float s = std::sin (w);
            const float c = std::cos (w);

            if (type == 5)
                return selectsFirstOrder (slopeOrQ) ? firstOrderLowPass (s, c) : cookbookLowPass (s, c);

            return selectsFirstOrder (slopeOrQ) ? firstOrderHighPass (s, c) : cookbookHighPass (s, c);
        }

        default:
            // The band-pass alone gets a higher floor, 0.002 instead of 0.00125.
            fc = std::max (fc, 0.002f);
            return bandPass (std::tan (piD * (double) fc), std::max (0.1, (double) slopeOrQ));
    }
}

BiquadCoeffs designBandFilter (float freqHz, float q, int type, float sampleRate) noexcept
{
    if (type == 0)
        type = 1;

    float f = freqHz;

    if (f < 60.0f)
        f = 60.0f;
    else if (f > 20000.0f)
        f = 20000.0f;

    // A q of 0.01 or less becomes 0.1, not 0.01.
    if (q <= 0.01f)
        q = 0.1f;

    const float rate = sampleRate >= 1.0f ? sampleRate : 48000.0f;

    // The cut-off comes down to Nyquist only when above it: with rate 22050, f = 20000 becomes
    // 11025.
    if (f / rate > 0.5f)
        f = rate / 2.0f;

    switch (type)
    {
        case 2:
            return butterworthLowPass (std::tan (piD * (double) f / (double) rate));

        case 3:
            return butterworthHighPass (std::tan (piD * (double) f / (double) rate));

        case 4:
            return notch (std::tan (piD * (double) f / (double) rate), (double) q);

        case 5:
        case 6:
        {
            // No first-order choice here: the q argument never selects the order.
            const float w = (float) (2.0 * (double) piF * (double) f / (double) rate);
            const float s = std::sin (w);
            const float c = std::cos (w);
            return type == 5 ? cookbookLowPass (s, c) : cookbookHighPass (s, c);
        }

        default:
            // The band-pass floor of 100 Hz sits above the general floor of 60 Hz.
            f = std::max (f, 100.0f);
            return bandPass (std::tan (piD * (double) f / (double) rate), (double) q);
    }
}

void smooth_IIR_filter::setCutOff (int type, float normFreq, float slopeOrQ) noexcept
{
    rampTo (designSection (type, normFreq, slopeOrQ));
}

void smooth_IIR_filter::rampTo (float nb0, float nb1, float nb2, float na1, float na2) noexcept
{
    // Increments run from the coefficients now in use, so a design arriving mid-glide starts from
    // wherever the last glide had reached. A never-designed section starts from all zeros and
    // fades in over 1024 samples.
    constexpr float perStep = 1.0f / (float) rampLength;

    const float next[5] = { (nb0 - b0) * perStep, (nb1 - b1) * perStep, (nb2 - b2) * perStep,
                            (na1 - a1) * perStep, (na2 - a2) * perStep };

    // A non-finite increment rejects the whole design, leaving the current glide, its count and
    // the active flag as they were.
    for (float inc : next)
        if (! std::isfinite (inc))
            return;

    std::copy (std::begin (next), std::end (next), std::begin (increments));
    active = true;
    rampRemaining = rampLength;
}

void smooth_IIR_filter::process (float* data, int n) noexcept
{
    if (! active || n <= 0)
        return;

    int i = 0;

    // Advances the coefficients before filtering each sample, as step() does, until the glide runs
    // out.
    for (; i < n && rampRemaining > 0; ++i)
    {
        advanceRamp();
        data[i] = filter (data[i]);
    }

    // Local copies: data could otherwise alias the states, which would then make a round trip
    // through memory on every sample.
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float s1 = z1, s2 = z2;

    for (; i < n; ++i)
    {
        const float x = data[i];
        const float y = c0 * x + s1;
        s1 = c1 * x - d1 * y + s2;
        s2 = c2 * x - d2 * y;
        data[i] = y;
    }

    z1 = s1;
    z2 = s2;
    // Flushes once per block, while processSample flushes after every sample.
    flushStates();
}

namespace
{
// K sections in series, each step exactly process() of each section in turn: a section that
// glides advances its coefficients before filtering, for as many samples as its glide has left.
template <int K>
void runInSeries (smooth_IIR_filter* const* f, float* data, int n) noexcept
{
    float c0[K], c1[K], c2[K], d1[K], d2[K], s1[K], s2[K];
    float e0[K], e1[K], e2[K], g1[K], g2[K];
    std::int32_t remaining[K];
    std::int32_t gliding = 0;

    for (int k = 0; k < K; ++k)
    {
        c0[k] = f[k]->b0;
        c1[k] = f[k]->b1;
        c2[k] = f[k]->b2;
        d1[k] = f[k]->a1;
        d2[k] = f[k]->a2;
        s1[k] = f[k]->z1;
        s2[k] = f[k]->z2;
        e0[k] = f[k]->increments[0];
        e1[k] = f[k]->increments[1];
        e2[k] = f[k]->increments[2];
        g1[k] = f[k]->increments[3];
        g2[k] = f[k]->increments[4];
        // gliding is the longest glide left in the group; after that many samples no section
        // advances, and the plain loop below takes over.
        remaining[k] = std::max (0, f[k]->rampRemaining);
        gliding = std::max (gliding, remaining[k]);
    }

    auto step = [&] (int k, float x) noexcept
    {
        const float y = c0[k] * x + s1[k];
        s1[k] = c1[k] * x - d1[k] * y + s2[k];
        s2[k] = c2[k] * x - d2[k] * y;
        return y;
    };

    int i = 0;

    for (; i < n && i < gliding; ++i)
    {
        float x = data[i];

        for (int k = 0; k < K; ++k)
        {
            // A section whose glide has ended keeps its coefficients while the others still
            // advance.
            if (remaining[k] > 0)
            {
                c0[k] += e0[k];
                c1[k] += e1[k];
                c2[k] += e2[k];
                d1[k] += g1[k];
                d2[k] += g2[k];
                --remaining[k];
            }

            x = step (k, x);
        }

        data[i] = x;
    }

    for (; i < n; ++i)
    {
        float x = data[i];

        for (int k = 0; k < K; ++k)
            x = step (k, x);

        data[i] = x;
    }

    for (int k = 0; k < K; ++k)
    {
        f[k]->b0 = c0[k];
        f[k]->b1 = c1[k];
        f[k]->b2 = c2[k];
        f[k]->a1 = d1[k];
        f[k]->a2 = d2[k];
        f[k]->z1 = s1[k];
        f[k]->z2 = s2[k];

        // Only a positive count is written back, so a count of 0 or below stays as it was.
        if (f[k]->rampRemaining > 0)
            f[k]->rampRemaining = remaining[k];
    }
}
} // namespace

void processInSeries (smooth_IIR_filter* sections, int count, float* data, int n) noexcept
{
    if (n <= 0)
        return;

    // Inactive sections are left out of each group of four. With count = 6 and section 1 inactive,
    // the first group runs sections 0, 2 and 3 as runInSeries<3> and the second runs sections 4
    // and 5.
    for (int first = 0; first < count; first += 4)
    {
        smooth_IIR_filter* group[4];
        int k = 0;

        for (int j = first; j < std::min (count, first + 4); ++j)
            if (sections[j].active)   // an inactive section passes its input unchanged
                group[k++] = &sections[j];

        switch (k)
        {
            case 1: runInSeries<1> (group, data, n); break;
            case 2: runInSeries<2> (group, data, n); break;
            case 3: runInSeries<3> (group, data, n); break;
            case 4: runInSeries<4> (group, data, n); break;
            default: break;
        }

        // States are flushed per group, once for the whole block, as process() does for each
        // section.
        for (int j = 0; j < k; ++j)
            group[j]->flushStates();
    }
}

void smooth_IIR_filter::clearState() noexcept
{
    // This is the only method here that takes the section's lock.
    const juce::SpinLock::ScopedLockType sl (lock);
    z1 = 0.0f;
    z2 = 0.0f;
}

void smooth_IIR_filter::finishRamp() noexcept
{
    if (rampRemaining <= 0)
        return;

    // The rest of the glide is added in one multiply per coefficient, which may differ in the last
    // bits from stepping it sample by sample.
    const auto remaining = (float) rampRemaining;
    b0 += increments[0] * remaining;
    b1 += increments[1] * remaining;
    b2 += increments[2] * remaining;
    a1 += increments[3] * remaining;
    a2 += increments[4] * remaining;
    rampRemaining = 0;
}

void smooth_IIR_filter::flushStates() noexcept
{
    // Both states are reset together, even when only one has stopped being finite; the
    // coefficients are kept.
    if (! (std::isfinite (z1) && std::isfinite (z2)))
    {
        z1 = 0.0f;
        z2 = 0.0f;
        return;
    }

    z1 = flushFilterState (z1);
    z2 = flushFilterState (z2);
}

void smooth_IIR_filter::copyFrom (const smooth_IIR_filter& other) noexcept
{
    // Copies everything except the lock, which each object keeps for itself.
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    a1 = other.a1;
    a2 = other.a2;
    z1 = other.z1;
    z2 = other.z2;
    active = other.active;
    rampRemaining = other.rampRemaining;
    std::copy (std::begin (other.increments), std::end (other.increments), std::begin (increments));
}
