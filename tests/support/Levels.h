#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

/** What a listener hears of a steady tone through a plug-in: its level, window by window, against the level it
    settles at. */
namespace levels
{
    /** The tone the first-block tests play: whole periods in every 10 ms window at 44.1, 48 and 96 kHz, -12 dBFS. */
    constexpr double toneHz = 1000.0;
    constexpr float toneAmplitude = 0.25f;

    /** The RMS level of y[from, from + length) in dB. */
    inline double rmsDb (const std::vector<float>& y, size_t from, size_t length)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + length; ++i)
            sum += (double) y[i] * y[i];
        return 10.0 * std::log10 (std::max (1e-24, sum / (double) length));
    }

    /** The level y settles at: that of its last `length` samples. */
    inline double settledDb (const std::vector<float>& y, size_t length)
    {
        return rmsDb (y, y.size() - length, length);
    }

    /** Each of `count` windows of `window` samples from `from` on whose level is further than `toleranceDb` from
        `targetDb`, as " <ms> ms: <difference> dB;" with the time since `from`; empty when all are within. */
    inline std::string windowsOff (const std::vector<float>& y, size_t from, size_t window, size_t count,
                                   double rate, double targetDb, double toleranceDb)
    {
        std::string off;
        for (size_t start = from; start + window <= std::min (y.size(), from + count * window); start += window)
        {
            const double level = rmsDb (y, start, window);
            if (std::abs (level - targetDb) > toleranceDb)
                off += " " + std::to_string (std::lround ((double) (start - from) * 1000.0 / rate)) + " ms: "
                       + std::to_string (level - targetDb) + " dB;";
        }
        return off;
    }
}
