/*
 * Computes the expected limiter output one sample at a time. delayLine holds the last lookahead +
 * 1 input samples. gainLine holds a planned gain in dB for each coming output sample. setTiming
 * sizes both deques and is called before a block whenever timing changes. processBlock clears
 * limitedCount and runs limitSample over the block in place. Each call pushes the new sample,
 * scales the oldest held sample by the gain at the front of gainLine, then advances both deques by
 * one.
 */
#pragma once

// The lookahead limiter written the plain way, with two deques and the release written out
// sample by sample on every loud sample. Slow, allocating and not NaN-safe; it exists only
// so the tests can check that tolva_tools::Limiter produces the same output.

#include <algorithm>
#include <cmath>
#include <deque>

namespace test_support
{

class LimiterReference
{
public:
    int limitedCount = 0;
    int release = 100;
    int lookahead = 100;
    float threshold = 0.985f;
    std::deque<float> delayLine = std::deque<float> (100, 0.0f);
    std::deque<float> gainLine = std::deque<float> (201, 0.0f);

    // Anything at or below 6.4e-8 reports the -144 floor. This includes zero, negatives and NaN,
    // because the comparison fails for them.
    static double dB (float r)
    {
        return (double) r > 6.4e-8 ? 20.0 * std::log10 ((double) r) : -144.0;
    }

    void setTiming (int R, int L)
    {
        release = R < 2 ? 1 : R;
        // Capping lookahead at release keeps (L - j) / R at most 1 in the attack ramp below, so
        // its factor never goes negative. A lookahead below 1 takes the release: (60, 0) gives 60
        // and 60.
        lookahead = L >= 1 ? std::min (L, release) : release;
        delayLine.resize ((size_t) lookahead);
        gainLine.resize ((size_t) (release + lookahead + 1));
    }

    void processBlock (float* p, int n)
    {
        limitedCount = 0;

        for (int i = 0; i < n; ++i)
            p[i] = limitSample (p[i]);
    }

    float limitSample (float x)
    {
        const int L = lookahead;
        const int R = release;

        delayLine.push_back (x);
        float y = delayLine.front();

        if (std::abs (x) > threshold)
        {
            float peak = 0.0f;

            for (int j = 0; j <= L; ++j)
                peak = std::max (peak, std::abs (delayLine[(size_t) j]));

            // Both gains are negative dB with a further 0.1 dB margin. gP brings the loudest held
            // sample to the threshold; gX brings only the new one.
            const float gP = (float) (dB (threshold / peak) - 0.1);
            const float gX = (float) (dB (threshold / std::abs (x)) - 0.1);

            // gainLine[L] is the gain that meets x when it reaches the output, L shifts from now.
            // target blends gX and gP by it: with cur 0 it is gX, with cur equal to gP it is gP.
            const float cur = gainLine[(size_t) L];
            const float target = gX - (gX - gP) * cur / gP;

            if (cur > target)
                gainLine[(size_t) L] = target;

            if (L > 0 && gainLine[(size_t) L - 1] > gainLine[(size_t) L])
            {
                int z = 0;

                // Searches back from the newest held pair for a sign change, so the attack ramp
                // starts at a zero crossing. With none, it starts at the oldest held sample.
                for (int j = L - 1; j >= 0; --j)
                {
                    const float a = delayLine[(size_t) j];
                    const float b = delayLine[(size_t) j + 1];

                    if ((a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f))
                    {
                        z = j;
                        break;
                    }
                }

                for (int j = z; j <= L - 1; ++j)
                    gainLine[(size_t) j] = std::min (gainLine[(size_t) j],
                                                     (1.0f - (float) (L - j) / (float) R) * target);
            }

            limitedCount += 1;

            // Unless the earlier planned gain is more than 1 dB deeper, the R samples after x are
            // overwritten with a straight line from target back to 0 dB. For example, R = 480
            // gives gainLine[L + k] = (480 - k) * target / 480.
            if ((double) gainLine[(size_t) L - 1] + 1.0 > (double) gainLine[(size_t) L] && R > 0)
                for (int s = 0; s <= R - 1; ++s)
                    gainLine[(size_t) (L + R - s)] = (float) s * target / (float) R;
        }

        const float g = gainLine.front();

        if (g != 0.0f)
            y = y * std::pow (10.0f, g / 20.0f);

        // Popping and pushing one each keeps the deques at L + 1 - 1 = L and R + L + 1 entries.
        gainLine.pop_front();
        gainLine.push_back (0.0f);
        delayLine.pop_front();
        return y;
    }
};

} // namespace test_support
