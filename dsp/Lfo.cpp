#include "Lfo.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double twoPiD = 6.283185307179586;
constexpr float piF = 3.1415927f;
constexpr float twoPiF = 6.2831855f;
} // namespace

LFO::LFO()
{
    setFrequency (0.5f);
}

void LFO::setFrequency (float f) noexcept
{
    if (! std::isfinite (f))
        return;

    frequency = f;
    increment = f > 0.0f ? (float) (twoPiD * (double) f / stepsPerSecond) : 1.0f;
    edgeWidth = 1.65f * increment;

    if (type == 6)
    {
        pulseEdgeRise = 2.2f * increment;
        pulseEdgeFall = 2.2f * increment;
    }
}

void LFO::setSampleRate (double newStepsPerSecond) noexcept
{
    if (! (newStepsPerSecond > 0.0 && std::isfinite (newStepsPerSecond)))
        return;

    stepsPerSecond = newStepsPerSecond;
    setFrequency (frequency);
}

void LFO::setWaveform (int t) noexcept
{
    if (fadeRamp.target > 0.0f)
    {
        changePending = (t != type);
        pendingType = t;
        return;
    }

    if (t != type)
        startFadeTo (t);
}

void LFO::startFadeTo (int t) noexcept
{
    previousType = type;
    fadeRamp.setTarget (1.0f);
    type = t;
}

float LFO::uniform() noexcept
{
    return (float) rng() * 2.3283064e-10f;   // 2^-32
}

// True at a wrap. The phase is brought back into 0 … 2π by whole turns; one turn is all
// an audio-rate increment needs, and a rate above the step rate goes through fmod first
// so the wrap never loops for long. A phase that is not finite starts again from 0.
bool LFO::advancePhase() noexcept
{
    phase = phase + increment;

    if ((double) phase > twoPiD)
    {
        wrapPhaseDown();
        return true;
    }

    if (phase < 0.0f)
    {
        if (! (phase >= -twoPiF))
            phase = std::isfinite (phase) ? (float) std::fmod ((double) phase, twoPiD) : 0.0f;

        while (phase < 0.0f)
            phase = (float) ((double) phase + twoPiD);
    }
    else if (! (phase >= 0.0f))
    {
        phase = 0.0f;
    }

    return false;
}

void LFO::wrapPhaseDown() noexcept
{
    if (! ((double) phase <= 2.0 * twoPiD))
        phase = std::isfinite (phase) ? (float) std::fmod ((double) phase, twoPiD) : 0.0f;

    while ((double) phase > twoPiD)
        phase = (float) ((double) phase - twoPiD);
}

float LFO::pulseShape (float p) const noexcept
{
    constexpr float P = 0.2f * piF;
    const float R = pulseEdgeRise;
    const float F = pulseEdgeFall;

    if (p < R)            return p / R;
    if (p <= P - R)       return 1.0f;
    if (p <= P)           return (P - p) / R;
    if (p <= P + F)       return -(p - P) / F;
    if (p <= twoPiF - F)  return -1.0f;
    return -(twoPiF - p) / F;
}

float LFO::getNextOutSample4Type (int t) noexcept
{
    if (frequency <= 0.0f || t < 0 || t > 12 || t == 5 || t == 8)
        return 0.0f;

    const bool wrapped = advancePhase();

    if (wrapped)
    {
        if (t == 10)
        {
            const int level = uniform() > 0.5f ? 1 : -1;

            if (level != randomLevel)
            {
                randomSlew = 0.0f;
                randomLevel = level;
            }
        }
        else if (t == 11)
        {
            heldValue = 2.0f * uniform() - 1.0f;
        }

        if (wrapListener)
            wrapListener (phase);
    }

    const float p = phase;
    const float W = edgeWidth;
    const bool firstHalf = p <= piF;
    const float h = firstHalf ? p : p - piF;
    const float sigma = firstHalf ? 1.0f : -1.0f;

    switch (t)
    {
        case 0:
            return fastmath::fastSin (p);

        case 1:
            return p < piF ? 1.0f : -1.0f;

        case 2:
            if (h < W)          return sigma * h / W;
            if (h <= piF - W)   return sigma;
            if (h <= piF)       return sigma * (piF - h) / W;
            return 0.0f;

        case 3:
            if (p < W)
                return -1.0f + 2.0f * p / W;
            return 1.0f - 2.0f * (p - W) / (twoPiF - W);

        case 4:
            if (p < twoPiF - W)
                return -1.0f + 2.0f * p / (twoPiF - W);
            return 1.0f - 2.0f * (p - (twoPiF - W)) / W;

        case 6:
        {
            const float y = pulseHighPass.processSample (pulseShape (p));
            pulseHighPass.flushState();
            return y;
        }

        case 7:
            return 2.0f * uniform() - 1.0f;

        case 9:
        {
            constexpr float halfPi = 0.5f * piF;
            if (h < halfPi)
                return sigma * h / halfPi;
            return sigma * (piF - h) / halfPi;
        }

        case 10:
            if (randomSlew < W)
            {
                randomSlew = std::min (W, p);
                return (float) randomLevel * (2.0f * randomSlew / W - 1.0f);
            }
            return (float) randomLevel;

        case 11:
            return heldValue;

        case 12:
        {
            const float w = 0.1f * W + 1e-9f;
            constexpr float H = 0.1f * piF;
            if (h < w)          return sigma * h / w;
            if (h <= H - w)     return sigma;
            if (h <= H)         return sigma * (H - h) / w;
            return 0.0f;
        }

        default:
            return 0.0f;
    }
}

float LFO::nextSample() noexcept
{
    float v = getNextOutSample4Type (type);

    if (fadeRamp.target > 0.0f)
    {
        // Step back so the outgoing waveform is read at the same phase; the phase then
        // advances one step per sample in all.
        phase = phase - increment;

        if (phase < 0.0f)
            phase = (float) ((double) phase + twoPiD);

        const float vOld = getNextOutSample4Type (previousType);
        const float w = fadeRamp.next();
        v = w * v + (1.0f - w) * vOld;

        if (w >= 1.0f)
        {
            fadeRamp.target = 0.0f;
            fadeRamp.current = 0.0f;
            fadeRamp.step = 0.0f;

            if (changePending)
            {
                changePending = false;
                startFadeTo (pendingType);
            }
        }
    }

    // A waveform edge narrower than float resolution could divide 0 by 0; such a step
    // reads as 0 instead of handing a NaN to the drives.
    if (! std::isfinite (v))
        v = 0.0f;

    lastOutput = v;
    return v;
}

bool LFO::runsPlainSine() const noexcept
{
    return type == 0 && frequency > 0.0f && ! (fadeRamp.target > 0.0f);
}

namespace
{
// Steps from phase p that each add the same amount R, stopping short of the wrap at 2π.
//
// On [2^(e-1), 2^e) the floats are the multiples of u = 2^(e-24). For p a multiple of u and
// p + increment at most 2^e − u, the rounded sum is p plus the increment rounded to a multiple
// of u, the same R for every such p, unless the increment lies exactly half-way between two
// multiples (then the rounding goes to the even neighbour and alternates). So a run of steps
// inside one such interval is p + k·R, where every product and sum is exact. The count is
// worked out in double precision and kept two steps short of the edge, far more than its
// rounding; the steps at the edge, at a wrap and in the half-way case go one at a time.
struct RegularRun
{
    int steps = 0;
    float R = 0.0f;
};

// 2^e as a double, for -1022 <= e <= 1023.
double powerOfTwo (int e) noexcept
{
    const auto bits = (std::uint64_t) (e + 1023) << 52;
    double d;
    std::memcpy (&d, &bits, sizeof (d));
    return d;
}

RegularRun regularRun (float p, float increment, int maxSteps) noexcept
{
    if (! (p >= 1.0e-30f && increment > 0.0f && increment < 1.0f))
        return {};

    // p = m·2^e with 0.5 <= m < 1, read from its exponent bits (p is a normal float here).
    const int e = (int) ((fastmath::toBits (p) >> 23) & 0xffu) - 126;
    const double top = powerOfTwo (e);
    const double u = powerOfTwo (e - 24);

    // A phase far below the increment: single steps bring it up within a few steps.
    const double multiples = (double) increment * powerOfTwo (24 - e);   // increment / u, exactly
    if (! (multiples < 1.0e9))
        return {};

    const auto whole = (std::int64_t) multiples;
    const double fraction = multiples - (double) whole;
    if (fraction == 0.5)
        return {};

    const double R = u * (double) (fraction < 0.5 ? whole : whole + 1);

    if (R == 0.0)
        return { maxSteps, 0.0f };   // the phase no longer moves

    // Rounded quotients: the two steps of margin cover their rounding many times over.
    const double perStep = 1.0 / R;
    const double room = std::min ((top - u - (double) increment - (double) p) * perStep + 1.0,
                                  (twoPiD - (double) p) * perStep);

    if (! (room >= 3.0))
        return {};

    return { (int) std::min ((double) maxSteps, (double) (std::int64_t) room - 2.0), (float) R };
}
} // namespace

// The phase steps of the plain sine: as in advancePhase(), one turn down at a wrap, with the
// listener told. phases, when given, receives the phase of each step.
void LFO::stepSinePhase (int steps, float* phases) noexcept
{
    float p = phase;
    float inc = increment;
    int i = 0;

    while (i < steps)
    {
        const RegularRun run = regularRun (p, inc, steps - i);

        if (run.steps > 0)
        {
            if (phases != nullptr)
                for (int k = 0; k < run.steps; ++k)
                    phases[i + k] = p + (float) (k + 1) * run.R;

            p = p + (float) run.steps * run.R;
            i += run.steps;
            continue;
        }

        p = p + inc;

        if ((double) p > twoPiD)
        {
            phase = p;
            wrapPhaseDown();

            if (wrapListener)
                wrapListener (phase);

            p = phase;
            inc = increment;
        }

        if (phases != nullptr)
            phases[i] = p;

        ++i;
    }

    phase = p;
}

void LFO::nextSamples (float* dest, int n) noexcept
{
    int i = 0;

    while (i < n)
    {
        if (runsPlainSine())
        {
            stepSinePhase (n - i, dest + i);

            for (int k = i; k < n; ++k)
                dest[k] = fastmath::fastSin (dest[k]);

            lastOutput = dest[n - 1];
            return;
        }

        dest[i++] = nextSample();
    }
}

void LFO::advance (int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (runsPlainSine())
        {
            stepSinePhase (n - i, nullptr);
            lastOutput = fastmath::fastSin (phase);
            return;
        }

        nextSample();
    }
}
