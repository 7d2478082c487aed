#include "Limiter.h"

#include <algorithm>
#include <cmath>

namespace tolva_tools
{

namespace
{
    // The engine's level conversion, with its -144 dB floor. Kept local so the limiter does
    // not depend on the rest of the engine.
    double decibels (float ratio) noexcept
    {
        const double r = (double) ratio;
        return r > 6.4e-8 ? 20.0 * std::log10 (r) : -144.0;
    }

    // Gains land 0.1 dB under the threshold, so that float rounding of the gain never lets
    // a limited peak graze it.
    constexpr double safetyMarginDb = 0.1;

    inline bool haveOppositeSigns (float a, float b) noexcept
    {
        return (a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f);
    }
}

Limiter::Limiter() noexcept
{
    updateFadeInTable();
}

void Limiter::setTiming (int releaseSamples, int lookaheadSamples) noexcept
{
    const int newRelease = releaseSamples < 2 ? 1 : releaseSamples;
    int newLookahead = lookaheadSamples >= 1 ? std::min (lookaheadSamples, newRelease) : newRelease;
    newLookahead = std::min (newLookahead, maxLookahead);

    if (newRelease == release && newLookahead == lookahead)
        return;

    // A longer delay line shows silence where it grew.
    for (int j = lookahead; j < newLookahead; ++j)
        delayAt (outputPosition + j) = 0.0f;

    // The plan reaches release + lookahead samples past the output: positions beyond the
    // new reach are dropped, positions that come back into reach later plan 0 dB.
    const std::int64_t lastPlanned = outputPosition + newRelease + newLookahead;
    releaseRamp.end = std::min (releaseRamp.end, lastPlanned);
    gainLineEnd = std::min (gainLineEnd, lastPlanned + 1);

    const bool lookaheadChanged = newLookahead != lookahead;
    release = newRelease;
    lookahead = newLookahead;
    updateFadeInTable();

    if (lookaheadChanged)
        rescanZeroCrossing();
}

void Limiter::processBlock (float* samples, int numSamples) noexcept
{
    limitedCount = 0;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = limitSample (samples[i]);
}

void Limiter::updateFadeInTable() noexcept
{
    fadeIn[0] = 1.0f;

    for (int d = 1; d <= lookahead; ++d)
        fadeIn[(size_t) d] = 1.0f - (float) d / (float) release;
}

void Limiter::rescanZeroCrossing() noexcept
{
    lastZeroCrossing = outputPosition - 1;

    for (std::int64_t p = outputPosition + lookahead - 1; p > outputPosition; --p)
    {
        if (haveOppositeSigns (delayAt (p - 1), delayAt (p)))
        {
            lastZeroCrossing = p - 1;
            break;
        }
    }
}

float Limiter::peakInView (std::int64_t now) const noexcept
{
    // The view is at most two contiguous stretches of the ring. Eight running maxima let
    // the compiler use vector max instructions (max is exact, so the order does not matter).
    float lanes[8] {};

    auto scan = [&lanes] (const float* data, int count)
    {
        int i = 0;

        for (; i + 8 <= count; i += 8)
            for (int k = 0; k < 8; ++k)
                lanes[k] = std::max (lanes[k], std::abs (data[i + k]));

        for (; i < count; ++i)
            lanes[0] = std::max (lanes[0], std::abs (data[i]));
    };

    const int first = (int) slot (outputPosition);
    const int count = (int) (now - outputPosition) + 1;
    const int firstStretch = std::min (count, lineSize - first);
    scan (delayLine.data() + first, firstStretch);
    scan (delayLine.data(), count - firstStretch);

    return *std::max_element (std::begin (lanes), std::end (lanes));
}

float Limiter::limitingGain (float magnitude) noexcept
{
    if (magnitude != cachedPeak)
    {
        cachedPeak = magnitude;
        cachedPeakGain = (float) (decibels (threshold / magnitude) - safetyMarginDb);
    }

    return cachedPeakGain;
}

float Limiter::plannedRelease (std::int64_t position) const noexcept
{
    if (position <= releaseRamp.start || position > releaseRamp.end)
        return 0.0f;

    // Same arithmetic as writing the whole ramp at once: s steps before its end, the gain
    // is s/length of the way from 0 dB to the target.
    const int s = (int) (releaseRamp.start + releaseRamp.length - position);
    return (float) s * releaseRamp.target / (float) releaseRamp.length;
}

float Limiter::limitSample (float x) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;

    const std::int64_t now = outputPosition + lookahead;
    delayAt (now) = x;

    if (haveOppositeSigns (delayAt (now - 1), x))
        lastZeroCrossing = now - 1;

    while (gainLineEnd <= now)
    {
        gainAt (gainLineEnd) = plannedRelease (gainLineEnd);
        ++gainLineEnd;
    }

    float y = delayAt (outputPosition);
    const float magnitude = std::abs (x);

    if (magnitude > threshold)
    {
        // Both negative; gP (for the loudest sample in view) is the deeper one.
        const float peak = peakInView (now);
        const float gP = limitingGain (peak);
        const float gX = peak == magnitude ? gP : (float) (decibels (threshold / magnitude) - safetyMarginDb);

        // When the plan already lowers this sample (cur < 0), the part of gX that the
        // loudest sample's reduction does not cover is what remains to be applied.
        const float cur = gainAt (now);
        const float target = gX - (gX - gP) * cur / gP;

        if (cur > target)
            gainAt (now) = target;

        if (gainAt (now - 1) > gainAt (now))
        {
            // Fade in from the last zero crossing in view, at 1/release of the target per
            // sample, so the gain moves where the waveform is small.
            const std::int64_t fadeStart = std::max (lastZeroCrossing, outputPosition);

            for (std::int64_t p = fadeStart; p < now; ++p)
            {
                float& gain = gainAt (p);
                gain = std::min (gain, fadeIn[(size_t) (now - p)] * target);
            }
        }

        ++limitedCount;

        // Release linearly from the target back to 0 dB over the release after this sample,
        // replacing whatever was planned there, unless the gain is climbing steeply (more
        // than 1 dB a sample) into this sample.
        if ((double) gainAt (now - 1) + 1.0 > (double) gainAt (now))
        {
            releaseRamp = { now, now + release, target, release };
            gainLineEnd = now + 1;
        }
    }

    const float gainDb = gainAt (outputPosition);

    if (gainDb != 0.0f)
        y *= std::pow (10.0f, gainDb / 20.0f);

    ++outputPosition;
    return y;
}

void Limiter::clear() noexcept
{
    delayLine.fill (0.0f);
    gainLine.fill (0.0f);
    releaseRamp.end = releaseRamp.start;
    limitedCount = 0;
    rescanZeroCrossing();
}

} // namespace tolva_tools
