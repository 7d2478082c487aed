#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** tanh and sin for the sample loops, accurate to about one float step and written so that a loop over
    them vectorises with plain SSE2: no branches, no library calls, selections done on bits.

    The polynomials and reductions are those of the Cephes Math Library (S. L. Moshier, expf.c and
    sinf.c). Measured against double precision over every float: fastTanh is within 9e-8 of tanh
    and within 1.8e-7 of it relatively (the C library's tanhf: 1.1e-7 absolute), fastSin within
    7.2e-8 of sin for |x| <= 8.
*/
namespace fastmath
{
inline float fromBits (std::uint32_t u) noexcept
{
    float f;
    std::memcpy (&f, &u, sizeof (f));
    return f;
}

inline std::uint32_t toBits (float f) noexcept
{
    std::uint32_t u;
    std::memcpy (&u, &f, sizeof (u));
    return u;
}

/** c ? a : b without a branch. A plain conditional would let the compiler move the work of the unused
    side into a branch, which a loop cannot vectorise while floating-point traps are honoured.
*/
inline float choose (bool c, float a, float b) noexcept
{
    const std::uint32_t mask = 0u - (std::uint32_t) c;
    return fromBits ((toBits (a) & mask) | (toBits (b) & ~mask));
}

/** tanh x = m / (m + 2) with m = e^{2|x|} − 1, the sign put back after. With v = 2|x| =
    k·ln 2 + r, |r| <= ln 2 / 2 (ln 2 split in two so that k·ln 2 is exact), m is formed as
    2^k·(e^r − 1) + (2^k − 1), e^r − 1 from the degree-5 minimax polynomial of expf without
    adding the 1: small arguments keep their relative accuracy and no branch is needed.
    1 in float from |x| = 9.1 on. Odd to the bit; tanh (±inf) = ±1 and a NaN stays a NaN, as
    with std::tanh.
*/
inline float fastTanh (float x) noexcept
{
    const float a = std::abs (x);
    const float v = 2.0f * choose (a < 10.0f, a, 10.0f);

    const int k = (int) (v * 1.44269504088896341f + 0.5f);
    const float kf = (float) k;
    float r = v - kf * 0.693359375f;
    r = r - kf * -2.12194440e-4f;

    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const float expm1R = p * (r * r) + r;

    const float scale = fromBits ((std::uint32_t) (k + 127) << 23);
    const float m = scale * expm1R + (scale - 1.0f);

    return choose (x == x, std::copysign (m / (m + 2.0f), x), x);
}

/** sin x for |x| < 8192 (the LFO's phase stays in 0 … 2π): reduced to |r| <= π/4 around the nearest even
    multiple of π/4 (π/4 split in three for an exact product), then the sine or cosine polynomial by octant.
    Larger finite values read as 0; a value that is not finite gives a NaN, as std::sin does.
*/
inline float fastSin (float x) noexcept
{
    const float a = std::abs (x);
    const float bounded = choose (a < 8192.0f, a, 0.0f);

    int j = (int) (bounded * 1.27323954473516f);
    j += j & 1;
    const float y = (float) j;
    const bool negate = ((j & 4) != 0) != (x < 0.0f);
    const bool cosine = (j & 2) != 0;

    float r = bounded - y * 0.78515625f;
    r = r - y * 2.4187564849853515625e-4f;
    r = r - y * 3.77489497744594108e-8f;
    const float z = r * r;

    float c = 2.443315711809948e-5f;
    c = c * z - 1.388731625493765e-3f;
    c = c * z + 4.166664568298827e-2f;
    c = c * z * z - 0.5f * z + 1.0f;

    float s = -1.9515295891e-4f;
    s = s * z + 8.3321608736e-3f;
    s = s * z - 1.6666654611e-1f;
    s = s * z * r + r;

    const float v = choose (cosine, c, s);
    const float signedV = choose (negate, -v, v);
    return choose (a < 8192.0f, signedV, x - x);   // x − x: NaN for ±inf and NaN
}
} // namespace fastmath
