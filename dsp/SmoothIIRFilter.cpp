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
    const double k = 1.0 / tanValue;
    const double n = 1.0 / (1.0 + sqrt2D * k + k * k);
    return toFloat (n, 2.0 * n, n, 2.0 * n * (1.0 - k * k), n * (1.0 - sqrt2D * k + k * k));
}

BiquadCoeffs butterworthHighPass (double t) noexcept
{
    const double n = 1.0 / (1.0 + sqrt2D * t + t * t);
    return toFloat (n, -2.0 * n, n, 2.0 * n * (t * t - 1.0), n * (1.0 - sqrt2D * t + t * t));
}

BiquadCoeffs notch (double tanValue, double q) noexcept
{
    const double k = 1.0 / tanValue;
    const double n = 1.0 / (1.0 + k / q + k * k);
    const double b0 = n * (1.0 + k * k);
    const double b1 = 2.0 * n * (1.0 - k * k);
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
    return slopeOrQ >= 6.0f && slopeOrQ < 7.0f;
}
} // namespace

bool BiquadCoeffs::isFinite() const noexcept
{
    return std::isfinite (b0) && std::isfinite (b1) && std::isfinite (b2) && std::isfinite (a1) && std::isfinite (a2);
}

BiquadCoeffs designSection (int type, float normFreq, float slopeOrQ) noexcept
{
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
            return notch (std::tan (piD * (double) fc), std::max (0.1, (double) slopeOrQ));

        case 5:
        case 6:
        {
            const float w = 2.0f * piF * fc;
            const float s = std::sin (w);
            const float c = std::cos (w);

            if (type == 5)
                return selectsFirstOrder (slopeOrQ) ? firstOrderLowPass (s, c) : cookbookLowPass (s, c);

            return selectsFirstOrder (slopeOrQ) ? firstOrderHighPass (s, c) : cookbookHighPass (s, c);
        }

        default:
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

    if (q <= 0.01f)
        q = 0.1f;

    const float rate = sampleRate >= 1.0f ? sampleRate : 48000.0f;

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
            const float w = (float) (2.0 * (double) piF * (double) f / (double) rate);
            const float s = std::sin (w);
            const float c = std::cos (w);
            return type == 5 ? cookbookLowPass (s, c) : cookbookHighPass (s, c);
        }

        default:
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
    constexpr float perStep = 1.0f / (float) rampLength;

    const float next[5] = { (nb0 - b0) * perStep, (nb1 - b1) * perStep, (nb2 - b2) * perStep,
                            (na1 - a1) * perStep, (na2 - a2) * perStep };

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

    for (; i < n && rampRemaining > 0; ++i)
    {
        advanceRamp();
        data[i] = filter (data[i]);
    }

    for (; i < n; ++i)
        data[i] = filter (data[i]);

    flushStates();
}

void smooth_IIR_filter::clearState() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    z1 = 0.0f;
    z2 = 0.0f;
}

void smooth_IIR_filter::flushStates() noexcept
{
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
