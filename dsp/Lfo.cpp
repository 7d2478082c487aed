/*
 * Generates the low-frequency modulator's samples from a 64-bit whole-number phase that wraps at
 * each turn, with waveform types chosen by number. The frequency and step-rate setters recompute
 * the phase step and the rate-dependent widths through updateStep(). setWaveform() starts a
 * cross-fade from the old type and queues further requests until that fade ends. nextSample()
 * advances one step and blends in the fade. nextSamples() and advance() take a vectorised or
 * single-product shortcut for a plain sine with no wrap listener, and otherwise loop over
 * nextSample().
 */
#include "Lfo.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

void LFO::setFrequency (double f) noexcept
{
    // A NaN or infinite frequency leaves every setting as it was.
    if (! std::isfinite (f))
        return;

    frequency = (float) f;
    exactFrequency = f;
    updateStep();

    // 2.2 steps of the design rate: the edges span the same time whatever the rate the LFO steps at.
    if (type == 6)
    {
        const float designIncrement = frequency > 0.0f ? (float) (twoPiD * f / pulseDesignStepRate) : 1.0f;
        pulseEdgeRise = 2.2f * designIncrement;
        pulseEdgeFall = 2.2f * designIncrement;
    }
}

void LFO::setSampleRate (double newStepsPerSecond) noexcept
{
    // Rejects zero, negative, NaN and infinite rates, and skips the update when the rate is
    // unchanged.
    if (! (newStepsPerSecond > 0.0 && std::isfinite (newStepsPerSecond)) || newStepsPerSecond == stepsPerSecond)
        return;

    stepsPerSecond = newStepsPerSecond;
    updateStep();
}

namespace
{
// x turns, whole turns dropped, as a fraction of 2^64.
std::uint64_t toPhase (double turns) noexcept
{
    const double fraction = turns - std::floor (turns);
    constexpr double one = 18446744073709551616.0;   // 2^64
    // Just below one whole turn the product can round to 2^64, which the cast cannot hold, so it
    // reads as phase 0.
    return fraction * one < one ? (std::uint64_t) (fraction * one) : 0;
}
} // namespace

void LFO::updateStep() noexcept
{
    // A non-positive frequency gets a one-radian step; getNextOutSample4Type outputs 0 for it
    // anyway.
    const double radians = frequency > 0.0f ? twoPiD * exactFrequency / stepsPerSecond : 1.0;
    increment = (float) radians;
    phaseStep = toPhase (radians / twoPiD);
    edgeWidth = 1.65f * increment;

    // The same time constant at every step rate: 0.992 per step at the design rate.
    pulseHighPass.a1 = -(float) std::pow (0.992, pulseDesignStepRate / stepsPerSecond);
}

void LFO::setPhaseRadians (double p) noexcept
{
    if (std::isfinite (p))
        phase = toPhase (p / twoPiD);
}

void LFO::followFrom (const LFO& other) noexcept
{
    frequency = other.frequency;
    exactFrequency = other.exactFrequency;
    lastOutput = other.lastOutput;
    increment = other.increment;
    phase = other.phase;
    phaseStep = other.phaseStep;
    type = other.type;
    previousType = other.previousType;
    fadeRamp = other.fadeRamp;
    edgeWidth = other.edgeWidth;
    randomLevel = other.randomLevel;
    randomSlew = other.randomSlew;
    heldValue = other.heldValue;
    pulseEdgeRise = other.pulseEdgeRise;
    pulseEdgeFall = other.pulseEdgeFall;
    pulseHighPass = other.pulseHighPass;
    stepsPerSecond = other.stepsPerSecond;
    changePending = other.changePending;
    pendingType = other.pendingType;
}

void LFO::setWaveform (int t) noexcept
{
    // While a fade runs, the request is only noted and the latest one wins; naming the fade's own
    // target cancels the pending change.
    if (fadeRamp.target > 0.0f)
    {
        changePending = (t != type);
        pendingType = t;
        return;
    }

    if (t != type)
        startFadeTo (t);
}

void LFO::finishFade() noexcept
{
    if (changePending)
        type = pendingType;
    changePending = false;
    endFadeRamp();
}

void LFO::endFadeRamp() noexcept
{
    fadeRamp.target = 0.0f;
    fadeRamp.settle();
}

// type switches at once; the fade's weight decides how much of each waveform is heard.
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

// True at a wrap: the sum overflowed past a whole turn.
bool LFO::advancePhase() noexcept
{
    phase += phaseStep;
    // Unsigned addition wraps modulo 2^64, so the new phase is smaller than the step exactly when
    // a turn was completed.
    return phase < phaseStep;
}

float LFO::pulseShape (float p) const noexcept
{
    constexpr float P = 0.2f * piF;
    const float R = pulseEdgeRise;
    const float F = pulseEdgeFall;

    // Rises over R, holds 1, falls to 0 at 0.2π, then mirrors this with F below zero for the rest
    // of the turn.
    if (p < R)            return p / R;
    if (p <= P - R)       return 1.0f;
    if (p <= P)           return (P - p) / R;
    if (p <= P + F)       return -(p - P) / F;
    if (p <= twoPiF - F)  return -1.0f;
    return -(twoPiF - p) / F;
}

float LFO::getNextOutSample4Type (int t) noexcept
{
    // Types 5 and 8 and out-of-range types give 0 without advancing the phase.
    if (frequency <= 0.0f || t < 0 || t > 12 || t == 5 || t == 8)
        return 0.0f;

    const bool wrapped = advancePhase();

    if (wrapped)
    {
        if (t == 10)
        {
            // A new level restarts the slew, so case 10 ramps from the opposite level across one
            // edge width.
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
            wrapListener (phaseRadians());
    }

    const float p = phaseRadians();
    const float W = edgeWidth;
    // The second half reuses the first half's shape at h = p − π with the sign flipped.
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
                // Just after a wrap p is small, so the slew follows the phase up to W, then holds
                // the level.
                randomSlew = std::min (W, p);
                return (float) randomLevel * (2.0f * randomSlew / W - 1.0f);
            }
            return (float) randomLevel;

        case 11:
            return heldValue;

        case 12:
        {
            // The 1e-9 keeps the divisor above zero for a vanishing edge width.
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
        phase -= phaseStep;

        const float vOld = getNextOutSample4Type (previousType);
        const float w = fadeRamp.next();
        v = w * v + (1.0f - w) * vOld;

        // When the fade completes, a queued request starts a fresh fade from the type just
        // reached.
        if (w >= 1.0f)
        {
            endFadeRamp();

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
    // During a fade two waveforms are blended, so the shortcuts do not apply.
    return type == 0 && frequency > 0.0f && ! (fadeRamp.target > 0.0f);
}

void LFO::nextSamples (float* dest, int n) noexcept
{
    // A plain sine needs the phases alone, and without a listener nothing happens at a wrap.
    if (runsPlainSine() && ! wrapListener && n > 0)
    {
        // The phases first, then the sines: each loop on its own is plain enough to vectorise.
        std::uint64_t p = phase;
        const std::uint64_t step = phaseStep;

        for (int k = 0; k < n; ++k)
        {
            p += step;
            dest[k] = toRadians (p);
        }

        for (int k = 0; k < n; ++k)
            dest[k] = fastmath::fastSin (dest[k]);

        phase = p;
        // This leaves lastOutput as n single steps would have left it.
        lastOutput = dest[n - 1];
        return;
    }

    for (int i = 0; i < n; ++i)
        dest[i] = nextSample();
}

void LFO::advance (int n) noexcept
{
    // n steps of a whole-number phase are one product: exactly where n single steps end.
    if (runsPlainSine() && ! wrapListener && n > 0)
    {
        phase += (std::uint64_t) n * phaseStep;
        // The output is read once, at the final phase.
        lastOutput = fastmath::fastSin (phaseRadians());
        return;
    }

    for (int i = 0; i < n; ++i)
        nextSample();
}
