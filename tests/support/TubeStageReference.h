#pragma once

#include "dsp/TubeTables.h"

#include <algorithm>
#include <cmath>

/** The three tube stages at their static settings, one sample at a time in double precision, written straight
    from the stage formulas: no modulation, no side chain, no inter-modulation, no low-pass, channel weight 1,
    no spread, grids and "Const Lev Out" off, stage 3 in series after stages 1 and 2. It reads the module's
    transfer tables (data, not formulas); everything it derives from them is worked out here. */
class TubeStageReference
{
public:
    TubeStageReference (int tubeIndex, double drive, double biasPercent)
        : tube (tubeIndex), T (tubeTableFor (tubeIndex)), L (T.length)
    {
        b = std::clamp (biasPercent / 100.0, 0.01, 1.0);
        d1 = d2 = std::max (1.001, 1.0 + drive * 7.0 / 11.0);
        d3 = 1.0 + drive / 11.0 * 3.0;   // in series after an active stage

        t0 = std::tanh (b);
        slope1 = (std::tanh (d1 / 16.0 + b) - t0) / (d1 / 16.0);
        slope2 = (std::tanh (d2 / 16.0 + b) - t0) / (d2 / 16.0);

        span = entry ((int) (0.75 * L)) - entry ((int) (0.25 * L));
        ref2 = entry ((int) ((L - 1) * b));

        const double c = L / 2.0;
        const int i = std::min (L - 1, (int) std::floor (c + c * d3 * 0.125));
        const double v = 2.0 * entry (i) / (0.25 * d3);
        norm3 = v < 0.00001 ? 1.0 : v;
    }

    double process (double x) const
    {
        // Stage 2 follows stage 1 and stage 3 follows stage 2, so neither stage 1 nor stage 2 keeps its gain.
        double s1;
        if (tube == computed)
            s1 = (std::tanh (x * d1 + b) - t0) / (d1 * slope1);
        else
            s1 = 2.0 * -lookup (L / 2.0 - x * d1 * L * 0.25) / span / d1;

        double s2;
        if (tube == computed)
        {
            s2 = (std::tanh (s1 * d2 + b) - t0) / (d2 * slope2);
        }
        else
        {
            const double p = b * L - 0.25 * s1 * d2 * L;
            double pass = p;
            if (tube != 2) // every other table goes through twice
                pass = b * L + 0.25 * L * 2.0 * (lookup (p) - ref2) / span;
            s2 = -2.0 * (lookup (pass) - ref2) / span / d2;
        }

        if (tube == computed)
            return 2.0 * std::tanh (s2 * d3 / 2.0);

        const double a = 2.0 * lookup (L / 2.0 + std::abs (s2 * d3) * L * 0.25) / norm3;
        return s2 * d3 > 0.0 ? a : -a;
    }

private:
    static constexpr int computed = 5;

    double entry (int i) const { return (double) T.values[i]; }

    double lookup (double p) const
    {
        p = std::clamp (p, 0.0, (double) (L - 1));
        const int i = std::min ((int) std::floor (p), L - 2);
        const double f = p - i;
        return entry (i) * (1.0 - f) + entry (i + 1) * f;
    }

    int tube;
    const TubeTable& T;
    int L;
    double b = 0.5, d1 = 1.0, d2 = 1.0, d3 = 1.0, t0 = 0.0, slope1 = 1.0, slope2 = 1.0;
    double span = 1.0, ref2 = 0.0, norm3 = 1.0;
};
