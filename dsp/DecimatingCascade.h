#pragma once

#include "SmoothIIRFilter.h"

/** The anti-alias sections of the oversampled path in series, followed by keeping every F-th
    sample, worked out two input samples (2·F oversampled samples) at a time.

    The three sections are one linear system with six states (their z1, z2). Over 2·F steps
    the new states and the two kept outputs are fixed linear combinations of the old states
    and the 2·F inputs: one 8 × (6 + 2·F) matrix, computed in double precision from the
    sections' own step whenever their coefficients settle on new values. Applying it costs a
    few vector multiply-adds per input sample and waits on the previous states once per two
    input samples, where stepping the sections waits on each section's last result at every
    oversampled sample. It is the same filter; the outputs differ from stepping it by
    rounding only (below 5e-7 on full-scale noise).

    While a section glides to a new design, or one was never designed, the sections are
    stepped sample by sample as before (processInSeries). Either way the sections end the call
    holding the states they would have after stepping, flushed as process() flushes them.
    Owns only its matrices; the sections stay where they are. No allocation.
*/
class DecimatingCascade
{
public:
    static constexpr int sectionCount = 3;

    /** Filters the F·n samples of os and writes out[i] = filtered os[i·F] for i < n. F is
        held to 2 … 8. os is scratch: on the block path it is read and left unfiltered.
    */
    void process (smooth_IIR_filter (&sections)[sectionCount], float* os, int n, int F, float* out) noexcept;

private:
    static constexpr int stateCount = 2 * sectionCount;
    static constexpr int lanes = 8;            // six states, then the outputs
    static constexpr int maxInputs = 2 * 8;    // two groups of the largest factor

    // Columns of one step: lanes 0-5 the states after the step, lane 6 the output at the
    // group's first sample, lane 7 the output at the second group's first sample.
    struct Step
    {
        float state[stateCount][lanes];
        float input[maxInputs][lanes];
    };

    bool settledOn (const smooth_IIR_filter (&sections)[sectionCount], int F) const noexcept;
    void design (const smooth_IIR_filter (&sections)[sectionCount], int F) noexcept;

    Step pair {};     // two groups: states after 2·F steps, outputs at 0 and F
    Step single {};   // one group: states after F steps, output at 0
    float designedFor[sectionCount][5] {};
    int designedFactor = 0;
};
