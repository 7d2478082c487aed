#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolva_tools
{

/** Lookahead peak limiter with a fixed threshold.

    The signal is delayed by `lookahead` samples and every delayed sample gets a planned
    gain in dB. A sample above the threshold pulls its own gain down far enough to land
    0.1 dB under the threshold, lowers the gains of the samples before it linearly from
    the last zero crossing on (so the gain change happens where the waveform is small),
    and plans a linear release back to 0 dB over `release` samples after it.

    Storage is fixed: the lookahead span (at most 101 samples) lives in two small rings,
    and the release, which only ever runs from one loud sample's gain back to 0 dB, is kept
    as that ramp's end points and evaluated sample by sample as it comes into the
    lookahead span. So a loud sample costs O(lookahead) whatever the release length, and
    nothing here allocates.

    Positions count output samples: position p leaves the limiter as the p-th output.
    The sample that arrives now sits at outputPosition + lookahead.
*/
class Limiter
{
public:
    /** Linear magnitude above which a sample is limited. */
    static constexpr float threshold = 0.985f;

    /** The longest lookahead (and so delay) the limiter supports. */
    static constexpr int maxLookahead = 100;

    Limiter() noexcept;

    /** Sets the release to releaseSamples (at least 1) and the lookahead to the smaller of
        lookaheadSamples, the release and maxLookahead (the release when lookaheadSamples
        is below 1). Lines keep their oldest entries: a shorter lookahead drops the newest
        delayed samples, a longer one inserts silence. Cheap when nothing changes, so it
        can run every block. */
    void setTiming (int releaseSamples, int lookaheadSamples) noexcept;

    /** Limits numSamples samples in place; limitedCount then holds how many input samples
        of this block were above the threshold. */
    void processBlock (float* samples, int numSamples) noexcept;

    /** One sample in, the delayed and gain-scaled sample out. NaN and Inf are taken as
        silence so that they never reach the lines. */
    float limitSample (float x) noexcept;

    /** Empties both lines (silence, 0 dB planned), so that a limiter switched back on does
        not replay the audio it held when it was switched off. */
    void clear() noexcept;

    int getRelease() const noexcept { return release; }

    /** The delay of the limited signal in samples. */
    int getLookahead() const noexcept { return lookahead; }

    /** Samples of the latest processed block whose magnitude exceeded the threshold. */
    int limitedCount = 0;

private:
    static constexpr int lineSize = 128;   // power of two above maxLookahead + 1
    static constexpr int lineMask = lineSize - 1;

    static std::size_t slot (std::int64_t position) noexcept { return (std::size_t) (position & lineMask); }

    float& delayAt (std::int64_t position) noexcept { return delayLine[slot (position)]; }
    float& gainAt (std::int64_t position) noexcept  { return gainLine[slot (position)]; }

    /** Gain in dB that the latest release ramp plans for a position, 0 outside it. */
    float plannedRelease (std::int64_t position) const noexcept;

    /** Largest magnitude in the delay line including the sample just arrived at `now`. */
    float peakInView (std::int64_t now) const noexcept;

    /** dB (threshold / magnitude) - 0.1, the gain that brings a sample just under the
        threshold, remembered for the latest loudest sample, which stays in view for many
        samples. */
    float limitingGain (float magnitude) noexcept;

    /** Finds the last zero crossing in the delay line again after a change of lookahead or
        a clear. */
    void rescanZeroCrossing() noexcept;

    /** (1 - d / release) for d = 1 .. lookahead: the fade-in factors of the samples d
        before a loud one. */
    void updateFadeInTable() noexcept;

    int release = 100;
    int lookahead = 100;

    /** Position of the sample that leaves next. */
    std::int64_t outputPosition = 0;

    /** Delayed samples by position, valid for [outputPosition, outputPosition + lookahead). */
    std::array<float, lineSize> delayLine {};

    /** Planned gains in dB by position, valid for [outputPosition, gainLineEnd); later
        positions read the release ramp. */
    std::array<float, lineSize> gainLine {};
    std::int64_t gainLineEnd = 100;

    /** The latest release ramp: position start holds `target` dB and the gain rises
        linearly to 0 dB at start + length. Positions after `end` read 0 dB; `end` is
        start + length unless a shorter timing cut the ramp off. */
    struct ReleaseRamp
    {
        std::int64_t start = 0;
        std::int64_t end = 0;
        float target = 0.0f;
        int length = 1;
    };

    ReleaseRamp releaseRamp;

    float cachedPeak = 0.0f, cachedPeakGain = 0.0f;

    /** p of the latest pair (p, p + 1) of delayed samples with opposite signs, or one
        before the line when there is none. */
    std::int64_t lastZeroCrossing = -1;

    std::array<float, maxLookahead + 1> fadeIn {};
};

} // namespace tolva_tools
