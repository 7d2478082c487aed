#include "TubeTables.h"

#include <cstddef>

// The curves are measured shapes given as knots (every tenth of the table, the last
// entry, and the quarter points whose difference sets the stage normalisation) and filled
// in between with a monotone piecewise cubic (Fritsch & Carlson, "Monotone Piecewise
// Cubic Interpolation", SIAM J. Numer. Anal. 17, 1980; the slope choice of Fritsch &
// Butland as in PCHIP). Monotone knots give a monotone curve without overshoot, and
// every knot value lands exactly in its entry. The tables are computed by the compiler,
// so they are constant data with no start-up cost.

namespace
{
constexpr double absD (double v) { return v < 0.0 ? -v : v; }

template <std::size_t K>
struct Knots
{
    int x[K];
    double y[K];
};

// One-sided end slope (three-point), kept shape-preserving.
constexpr double endSlope (double h0, double h1, double d0, double d1)
{
    double s = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);

    if (s * d0 <= 0.0)
        s = 0.0;
    else if (d0 * d1 <= 0.0 && absD (s) > absD (3.0 * d0))
        s = 3.0 * d0;

    return s;
}

// floorEnd: entries 0 … floorEnd hold −1 exactly (the curve's hard floor); −1 for none.
template <std::size_t L, std::size_t K>
constexpr std::array<float, L> makeCurve (const Knots<K>& k, int floorEnd)
{
    double h[K - 1] {}, d[K - 1] {}, m[K] {};

    for (std::size_t i = 0; i + 1 < K; ++i)
    {
        h[i] = (double) (k.x[i + 1] - k.x[i]);
        d[i] = (k.y[i + 1] - k.y[i]) / h[i];
    }

    for (std::size_t i = 1; i + 1 < K; ++i)
    {
        if (d[i - 1] * d[i] <= 0.0)
        {
            m[i] = 0.0;
        }
        else
        {
            const double w1 = 2.0 * h[i] + h[i - 1];
            const double w2 = h[i] + 2.0 * h[i - 1];
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
        }
    }

    m[0] = endSlope (h[0], h[1], d[0], d[1]);
    m[K - 1] = endSlope (h[K - 2], h[K - 3], d[K - 2], d[K - 3]);

    std::array<float, L> table {};
    std::size_t seg = 0;

    for (std::size_t n = 0; n < L; ++n)
    {
        while (seg + 2 < K && (int) n >= k.x[seg + 1])
            ++seg;

        const double t = ((double) n - (double) k.x[seg]) / h[seg];
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double value = (2.0 * t3 - 3.0 * t2 + 1.0) * k.y[seg]
                             + (t3 - 2.0 * t2 + t) * h[seg] * m[seg]
                             + (-2.0 * t3 + 3.0 * t2) * k.y[seg + 1]
                             + (t3 - t2) * h[seg] * m[seg + 1];

        table[n] = (int) n <= floorEnd ? -1.0f : (float) value;
    }

    // Knots land exactly, whatever the rounding of the cubic.
    for (std::size_t i = 0; i < K; ++i)
        table[(std::size_t) k.x[i]] = (float) k.y[i];

    return table;
}
} // namespace

constexpr std::array<float, 400> ECC83_trfer = makeCurve<400> (
    Knots<13> { { 0, 40, 80, 100, 120, 160, 200, 240, 280, 300, 320, 360, 399 },
                { -1.0, -0.8452, -0.6536, -0.55136, -0.4458, -0.2271, 0.0, 0.2340, 0.4738, 0.59554, 0.7186, 0.9680, 1.2149 } },
    -1);

constexpr std::array<float, 1400> EL34_trfer = makeCurve<1400> (
    Knots<13> { { 0, 140, 280, 350, 420, 560, 700, 840, 980, 1050, 1120, 1260, 1399 },
                { -0.9853, -0.9050, -0.7603, -0.66588, -0.5560, -0.2988, 0.0, 0.3178, 0.6083, 0.72142, 0.8075, 0.9058, 0.9488 } },
    -1);

constexpr std::array<float, 1600> triode_trfer = makeCurve<1600> (
    Knots<14> { { 0, 37, 160, 320, 400, 480, 640, 800, 960, 1120, 1200, 1280, 1440, 1599 },
                { -1.0, -1.0, -0.9193, -0.7406, -0.63466, -0.5200, -0.2709, 0.0, 0.2886, 0.5921, 0.74854, 0.9084, 1.2360, 1.5717 } },
    37);

constexpr std::array<float, 520> ECC83_clip_trfer = makeCurve<520> (
    Knots<14> { { 0, 52, 104, 120, 130, 156, 208, 260, 312, 364, 390, 416, 468, 519 },
                { -1.0, -1.0, -1.0, -1.0, -0.96214, -0.7876, -0.4102, 0.0, 0.4307, 0.8763, 1.09296, 1.3339, 1.8014, 2.2681 } },
    120);

constexpr std::array<float, 2000> EL34_AB_trfer = makeCurve<2000> (
    Knots<14> { { 0, 200, 400, 500, 514, 600, 800, 1000, 1200, 1400, 1500, 1600, 1800, 1999 },
                { -1.0, -1.0, -1.0, -1.0, -1.0, -0.9629, -0.6256, 0.0, 0.6823, 0.9364, 0.9660, 0.9793, 0.9917, 0.9929 } },
    514);

namespace
{
template <std::size_t L>
constexpr TubeTable describe (const std::array<float, L>& t)
{
    return { t.data(), (int) L, (float) L };
}

// Indexed by tube index; 0 and everything past 7 read the triode curve.
constexpr TubeTable sTubeTransferTables[8] = {
    describe (triode_trfer),    describe (ECC83_trfer),      describe (EL34_trfer),
    describe (triode_trfer),    describe (triode_trfer),     describe (triode_trfer),
    describe (ECC83_clip_trfer), describe (EL34_AB_trfer),
};
} // namespace

const TubeTable& tubeTableFor (int tubeIndex) noexcept
{
    return sTubeTransferTables[(tubeIndex >= 1 && tubeIndex <= 7) ? tubeIndex : 0];
}
