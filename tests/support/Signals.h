#pragma once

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
}
