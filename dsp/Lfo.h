#pragma once

#include "FirstOrderIIR.h"
#include "LinearRamp.h"

#include <cstdint>
#include <functional>
#include <random>

/** The low-frequency oscillator that modulates the tube stages, one per channel.

    It produces one of 13 waveforms from a phase in radians and cross-fades over 1024
    steps when the waveform changes:
     0 sine, 1 square, 2 square with ramped edges, 3 falling sawtooth, 4 rising sawtooth,
     5 and 8 none (0, phase frozen), 6 a 10 % pulse through a high-pass, 7 white noise,
     9 triangle, 10 random square with slewed edges, 11 sample and hold, 12 bipolar pulses.

    The rate in Hz holds at any processing rate: setSampleRate() takes the number of
    nextSample() calls per second (sample rate times oversampling factor; 48000 until
    set). A waveform change that arrives while a fade runs is kept and fades in as soon as
    the running fade ends, so the last requested waveform always wins.

    The phase is kept as a 64-bit fraction of a turn, so a step adds exactly the same amount
    wherever the phase stands and wraps by overflowing: at 1.5 million steps per second a
    0.01 Hz rate still advances by about 2^36 units a step, where a float phase in radians
    would round every step and stall. The waveforms read it as radians.

    Fields are public as in the other engine state; the channel chain reads lastOutput.
*/
class LFO
{
public:
    LFO();

    /** Rate in Hz; 0 or less stops the oscillator. A non-finite rate is ignored. While
        waveform 6 is selected the pulse edges follow the new rate. The phase steps at the
        rate as given, so a rate worked out in double precision (a tempo-synced one) keeps
        its beat for hours where its float would drift.
    */
    void setFrequency (double f) noexcept;

    /** How many steps (nextSample() calls) make one second. Ignored unless above 0 and
        finite. Keeps the rate in Hz and leaves the pulse edges as they are: the chain
        calls this every block, and only a new frequency may reshape the pulse. The pulse's
        high-pass keeps its time constant.
    */
    void setSampleRate (double stepsPerSecond) noexcept;

    /** The step rate at which the pulse's high-pass pole and its edges after a frequency
        change have their designed values; elsewhere they keep the same times in seconds.
    */
    static constexpr double pulseDesignStepRate = 48000.0;

    /** The phase in radians, 0 … 2π. */
    float phaseRadians() const noexcept { return toRadians (phase); }

    /** Moves the phase to p radians (taken modulo 2π). */
    void setPhaseRadians (double p) noexcept;

    void setWaveform (int t) noexcept;

    /** Ends a waveform cross-fade at once on the newest waveform asked for. */
    void finishFade() noexcept;

    /** Advances the phase by one step and returns waveform t at the new phase. */
    float getNextOutSample4Type (int t) noexcept;

    /** The value of one step, cross-faded while a waveform change fades in. */
    float nextSample() noexcept;

    /** n steps into dest: the same values as n calls of nextSample(), with the common
        case (a sine, no fade) kept in registers.
    */
    void nextSamples (float* dest, int n) noexcept;

    /** Takes on other's phase, rate, waveform, fade and held values, so that both go on alike. The random
        generator (5 kB) and the listener stay this one's own: its next random draws differ, as any draws would.
        For a copy of a channel's state made on the audio thread: no allocation. */
    void followFrom (const LFO& other) noexcept;

    /** n steps with the same effect as nextSamples() (phase, wraps, lastOutput, the random state),
        for a caller that does not read the values; a sine without a fade then costs a few
        operations per block instead of one sine per step.
    */
    void advance (int n) noexcept;

    /** Moves on by a block of n samples at hostRate that ran no tube model, at the step rate the model would
        have used with this oversampling factor, so that a synced LFO is on the beat when processing resumes. */
    void skipBlock (double hostRate, int factor, int n) noexcept
    {
        setSampleRate (hostRate * factor);
        if (frequency > 0.0f)
            advance (n * factor);
    }

    float frequency = 0.5f;
    double exactFrequency = 0.5;       // the rate as set, before narrowing to frequency
    float lastOutput = 0.0f;
    float increment = 0.0f;            // radians per step, for the edge widths
    std::uint64_t phase = 0;           // fraction of a turn: 2^64 is 2π
    std::uint64_t phaseStep = 0;       // phase advance per step, same unit
    int type = 0;
    int previousType = -1;
    linear_ramp fadeRamp;
    float edgeWidth = 0.0f;
    int randomLevel = 1;
    float randomSlew = 10.0f;
    float heldValue = 0.0f;
    float pulseEdgeRise = 0.1f;
    float pulseEdgeFall = 0.1f;
    first_order_IIR pulseHighPass { 1.0f, -1.0f, -0.992f, 0.0f };   // pole 0.992 at 48000 steps/s
    std::mt19937 rng;
    std::function<void (float)> wrapListener;   // told the new phase in radians

    double stepsPerSecond = 48000.0;
    bool changePending = false;   // a waveform change requested while a fade ran
    int pendingType = 0;

    static float toRadians (std::uint64_t turns) noexcept
    {
        // The top 31 bits, to 2.9e-9 rad: a float holds no more above 0.006 rad, and a conversion from
        // 32-bit integers runs several to an instruction.
        return (float) (std::int32_t) (turns >> 33) * 2.9258362e-9f;   // 2π / 2^31
    }

private:
    float uniform() noexcept;
    bool advancePhase() noexcept;
    void updateStep() noexcept;
    void startFadeTo (int t) noexcept;
    void endFadeRamp() noexcept; // no fade under way: the ramp at rest at 0
    float pulseShape (float p) const noexcept;
    bool runsPlainSine() const noexcept;
};
