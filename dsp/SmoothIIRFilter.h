#pragma once

#include "FirstOrderIIR.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** The five coefficients of a biquad section, with y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2]
    − a1·y[n−1] − a2·y[n−2] (a0 normalised to 1).
*/
struct BiquadCoeffs
{
    float b0, b1, b2, a1, a2;

    bool isFinite() const noexcept;
};

/** Section designs of the engine, selected by type:

    2 Butterworth low-pass and 3 Butterworth high-pass (bilinear, double precision),
    4 notch (double precision, Q at least 0.1),
    5 low-pass and 6 high-pass in single precision: first order when slopeOrQ truncates
      to 6, otherwise second order with Q = 1/√2 in the audio-EQ cookbook form,
    anything else a 0 dB-peak band-pass (double precision, Q at least 0.1, normFreq at
    least 0.002).

    normFreq is the cut-off over the rate at which the section runs, held in
    0.00125 … 0.45 so a design never reaches 0 Hz or Nyquist.
*/
BiquadCoeffs designSection (int type, float normFreq, float slopeOrQ) noexcept;

/** The band-split filter design handed to the audio thread: the formulas of
    designSection() with the band filter's own limits. Type 0 counts as 1 (band-pass);
    freqHz is held in 60 … 20000 and at most half the rate; q of 0.01 or less becomes 0.1;
    a sample rate below 1 Hz (or not a number) counts as 48000. Types 5 and 6 are always
    second order here; the band-pass is designed at 100 Hz or more.
*/
BiquadCoeffs designBandFilter (float freqHz, float q, int type, float sampleRate) noexcept;

/** A biquad section (transposed direct form II) whose coefficients glide linearly to each
    new design over 1024 samples, so filter sweeps never click.

    Used by one thread, the audio thread: designs made elsewhere reach it through a
    SharedDesign and are applied with rampTo() at block start.

    A section that was never designed is inactive and passes its input unchanged. States
    at or below 1e-8 are flushed to 0; states that stop being finite are reset to 0 while
    the coefficients stay, and a design with a non-finite coefficient is refused, so NaN
    never sticks in the section.
*/
struct smooth_IIR_filter
{
    static constexpr std::int32_t rampLength = 1024;

    juce::SpinLock lock;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
    bool active = false;
    std::int32_t rampRemaining = 0;
    float increments[5] = {};

    smooth_IIR_filter() noexcept = default;

    // Copies carry coefficients, states and ramp; each copy has a lock of its own.
    smooth_IIR_filter (const smooth_IIR_filter& other) noexcept { copyFrom (other); }
    smooth_IIR_filter& operator= (const smooth_IIR_filter& other) noexcept
    {
        if (this != &other)
            copyFrom (other);
        return *this;
    }

    /** Designs with designSection() and glides to it. */
    void setCutOff (int type, float normFreq, float slopeOrQ) noexcept;

    /** Starts a 1024-sample glide from the coefficients in use to these, and activates the
        section. Ignored when any of them is not finite.
    */
    void rampTo (float nb0, float nb1, float nb2, float na1, float na2) noexcept;
    void rampTo (const BiquadCoeffs& c) noexcept { rampTo (c.b0, c.b1, c.b2, c.a1, c.a2); }

    /** In place over n samples; nothing happens while the section is inactive. */
    void process (float* data, int n) noexcept;

    /** One step, with the states flushed after it; an inactive section returns x. */
    float processSample (float x) noexcept
    {
        if (! active)
            return x;

        const float y = step (x);
        flushStates();
        return y;
    }

    void clearState() noexcept;

    /** Ends a glide at once on the coefficients it was heading for. */
    void finishRamp() noexcept;

    BiquadCoeffs coefficients() const noexcept { return { b0, b1, b2, a1, a2 }; }

private:
    float step (float x) noexcept
    {
        if (rampRemaining > 0)
            advanceRamp();

        return filter (x);
    }

    float filter (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void advanceRamp() noexcept
    {
        b0 += increments[0];
        b1 += increments[1];
        b2 += increments[2];
        a1 += increments[3];
        a2 += increments[4];
        --rampRemaining;
    }

    void flushStates() noexcept;
    void copyFrom (const smooth_IIR_filter& other) noexcept;

    friend void processInSeries (smooth_IIR_filter* sections, int count, float* data, int n) noexcept;
    friend class DecimatingCascade;
};

/** data through sections[0 .. count − 1] in turn, in place: the same result, to the bit, as
    calling process() on each, gliding sections included. The sections go through together,
    sample by sample, so that their recursions overlap in the processor instead of each
    section's recursion waiting on its own last result; more than four go through in groups
    of four.
*/
void processInSeries (smooth_IIR_filter* sections, int count, float* data, int n) noexcept;
