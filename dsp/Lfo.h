#pragma once

#include "FirstOrderIIR.h"
#include "LinearRamp.h"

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

    Fields are public as in the other engine state; the channel chain reads lastOutput.
*/
class LFO
{
public:
    LFO();

    /** Rate in Hz; 0 or less stops the oscillator. A non-finite rate is ignored. */
    void setFrequency (float f) noexcept;

    /** How many steps (nextSample() calls) make one second. Ignored unless above 0 and
        finite. Keeps the rate in Hz.
    */
    void setSampleRate (double stepsPerSecond) noexcept;

    void setWaveform (int t) noexcept;

    /** Advances the phase by one step and returns waveform t at the new phase. */
    float getNextOutSample4Type (int t) noexcept;

    /** The value of one step, cross-faded while a waveform change fades in. */
    float nextSample() noexcept;

    /** n steps into dest: the same values as n calls of nextSample(), with the common
        case (a sine, no fade) kept in registers.
    */
    void nextSamples (float* dest, int n) noexcept;

    float frequency = 0.5f;
    float lastOutput = 0.0f;
    float increment = 0.0f;
    float phase = 0.0f;
    int type = 0;
    int previousType = -1;
    linear_ramp fadeRamp;
    float edgeWidth = 0.0f;
    int randomLevel = 1;
    float randomSlew = 10.0f;
    float heldValue = 0.0f;
    float pulseEdgeRise = 0.1f;
    float pulseEdgeFall = 0.1f;
    first_order_IIR pulseHighPass { 1.0f, -1.0f, -0.992f, 0.0f };
    std::mt19937 rng;
    std::function<void (float)> wrapListener;

    double stepsPerSecond = 48000.0;
    bool changePending = false;   // a waveform change requested while a fade ran
    int pendingType = 0;

private:
    float uniform() noexcept;
    bool advancePhase() noexcept;
    void wrapPhaseDown() noexcept;
    void startFadeTo (int t) noexcept;
    float pulseShape (float p) const noexcept;
};
