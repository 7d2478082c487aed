#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace signals
{
    /** n samples of uniform noise in [-amplitude, amplitude], the same for the same seed. */
    inline std::vector<float> noise (size_t n, unsigned seed, float amplitude = 1.0f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        std::vector<float> x (n);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    /** n samples of a sine at `hz` from phase 0. */
    inline std::vector<float> sine (double hz, double rate, size_t n, float amplitude = 0.5f)
    {
        constexpr double pi = 3.14159265358979323846;
        std::vector<float> x (n);
        for (size_t i = 0; i < n; ++i)
            x[i] = amplitude * (float) std::sin (2.0 * pi * hz * (double) i / rate);
        return x;
    }
}
