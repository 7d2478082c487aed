/*
 * Tests designSection, designBandFilter and smooth_IIR_filter. smooth_IIR_filter is a biquad
 * section that glides its coefficients to a new design over 1024 samples and filters blocks in
 * place or one sample at a time. Design tests check coefficients against reference values, against
 * each other, or against the magnitude response computed here from the transfer function. Filter
 * tests cover the ramp length and its restart mid-way, and the flush of tiny states to exactly
 * zero. They also check recovery from NaN input and that non-finite designs are refused while
 * current coefficients are kept.
 */
#include "dsp/SmoothIIRFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// |H(e^jw)| at the normalised frequency f (cycles per sample).
double magnitude (const BiquadCoeffs& c, double f)
{
    // Evaluates H at z⁻¹ = e^(−j2πf) with a0 taken as 1. So f = 0 gives (b0+b1+b2)/(1+a1+a2), and
    // f = 0.5 gives (b0−b1+b2)/(1−a1+a2).
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * f);
    const std::complex<double> z2 = z1 * z1;
    return std::abs (((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2) / (1.0 + (double) c.a1 * z1 + (double) c.a2 * z2));
}

// Bit-exact comparison, for designs that must come out of the same computation.
void expectSame (const BiquadCoeffs& a, const BiquadCoeffs& b)
{
    EXPECT_EQ (a.b0, b.b0);
    EXPECT_EQ (a.b1, b.b1);
    EXPECT_EQ (a.b2, b.b2);
    EXPECT_EQ (a.a1, b.a1);
    EXPECT_EQ (a.a2, b.a2);
}

void expectClose (const BiquadCoeffs& a, const BiquadCoeffs& b, float tol)
{
    EXPECT_NEAR (a.b0, b.b0, tol);
    EXPECT_NEAR (a.b1, b.b1, tol);
    EXPECT_NEAR (a.b2, b.b2, tol);
    EXPECT_NEAR (a.a1, b.a1, tol);
    EXPECT_NEAR (a.a2, b.a2, tol);
}

// Feeds silence so that only the coefficient ramp advances, one step per sample.
void runRamp (smooth_IIR_filter& f, int samples)
{
    std::vector<float> zeros ((size_t) samples, 0.0f);
    f.process (zeros.data(), samples);
}
} // namespace

TEST (SmoothIIRFilter, ButterworthDesignsMatchReferenceCoefficients)
{
    // 10 kHz at 44.1 kHz (the tube low-pass start) and the top of the band-split bank.
    struct Case { const char* name; float fc; BiquadCoeffs expected; };

    // 0.22675737 is 10 kHz divided by 44.1 kHz; type 2 with a third argument of 0 is the
    // Butterworth low-pass.
    for (const Case& c : { Case { "tubes low-pass", 0.22675737f, { 0.251379967f, 0.502759933f, 0.251379967f, -0.171241447f, 0.176761374f } },
                           Case { "0.45", 0.45f, { 0.800592363f, 1.60118473f, 0.800592363f, 1.56101799f, 0.641351461f } } })
    {
        SCOPED_TRACE (c.name);
        // The reference values are given to 9 digits; a few float steps of difference
        // come from where the cut-off is rounded.
        expectClose (designSection (2, c.fc, 0.0f), c.expected, 2e-7f);
    }
}

TEST (SmoothIIRFilter, DesignsHaveTheirResponses)
{
    // Gains at DC, at fc and at Nyquist, from the transfer function of each design.
    struct Case { const char* name; int type; float fc, q; double dc, atFc, nyquist; };

    // A magnitude of √0.5 at fc is the −3 dB point.
    const double halfPower = std::sqrt (0.5);

    // Types: 1 band-pass, 2 and 3 Butterworth low and high, 4 notch, 5 and 6 cookbook low and
    // high. For 5 and 6 a third argument of 12 gives a second-order section and 6 a first-order
    // one, and both reach half power at fc. The band-pass peaks at 1 at fc.
    for (const Case& c : { Case { "butterworth low-pass", 2, 0.1f, 0.0f, 1.0, halfPower, 0.0 },
                           Case { "butterworth high-pass", 3, 0.1f, 0.0f, 0.0, halfPower, 1.0 },
                           Case { "notch", 4, 0.1f, 2.0f, 1.0, 0.0, 1.0 },
                           Case { "cookbook low-pass", 5, 0.1f, 12.0f, 1.0, halfPower, 0.0 },
                           Case { "cookbook high-pass", 6, 0.1f, 12.0f, 0.0, halfPower, 1.0 },
                           Case { "first-order low-pass", 5, 0.1f, 6.0f, 1.0, halfPower, 0.0 },
                           Case { "first-order high-pass", 6, 0.1f, 6.0f, 0.0, halfPower, 1.0 },
                           Case { "band-pass", 1, 0.1f, 2.0f, 0.0, 1.0, 0.0 } })
    {
        SCOPED_TRACE (c.name);
        const BiquadCoeffs d = designSection (c.type, c.fc, c.q);
        EXPECT_NEAR (magnitude (d, 0.0), c.dc, 1e-5);
        EXPECT_NEAR (magnitude (d, c.fc), c.atFc, 1e-5);
        EXPECT_NEAR (magnitude (d, 0.5), c.nyquist, 1e-5);
    }
}

TEST (SmoothIIRFilter, DesignClampsFrequencyAndQ)
{
    struct Case { const char* name; int type; float fc, q; int sameType; float sameFc, sameQ; };

    // For types 2 to 6 the frequency is held between 0.00125 and 0.45, and for band-pass from
    // 0.002. Any Q below 0.1, negative or NaN designs as 0.1.
    for (const Case& c : { Case { "zero", 2, 0.0f, 0.0f, 2, 0.00125f, 0.0f },
                           Case { "negative", 3, -0.3f, 0.0f, 3, 0.00125f, 0.0f },
                           Case { "below floor", 5, 0.001f, 12.0f, 5, 0.00125f, 12.0f },
                           Case { "above 0.45", 2, 0.5f, 0.0f, 2, 0.45f, 0.0f },
                           Case { "far above", 6, 3.0f, 12.0f, 6, 0.45f, 12.0f },
                           Case { "band-pass floor", 1, 0.001f, 2.0f, 1, 0.002f, 2.0f },
                           Case { "notch small q", 4, 0.1f, 0.05f, 4, 0.1f, 0.1f },
                           Case { "band-pass small q", 1, 0.1f, -1.0f, 1, 0.1f, 0.1f },
                           Case { "q not a number", 4, 0.1f, notANumber, 4, 0.1f, 0.1f } })
    {
        SCOPED_TRACE (c.name);
        // The Q floor is the double 0.1, a hair away from the float 0.1f.
        expectClose (designSection (c.type, c.fc, c.q), designSection (c.sameType, c.sameFc, c.sameQ), 1e-6f);
    }
}

TEST (SmoothIIRFilter, OrderArgumentSelectsFirstOrSecondOrder)
{
    struct Case { const char* name; int type; float slope; bool firstOrder; };

    // 6.9 still gives first order and 7 does not, so the switch lies between them. A first-order
    // design leaves b2 and a2 at exactly 0.
    for (const Case& c : { Case { "low-pass 6", 5, 6.0f, true },
                           Case { "low-pass 6.9", 5, 6.9f, true },
                           Case { "low-pass 12", 5, 12.0f, false },
                           Case { "low-pass 7", 5, 7.0f, false },
                           Case { "high-pass 6", 6, 6.0f, true },
                           Case { "high-pass 12", 6, 12.0f, false } })
    {
        SCOPED_TRACE (c.name);
        const BiquadCoeffs d = designSection (c.type, 0.05f, c.slope);

        if (c.firstOrder)
        {
            EXPECT_EQ (d.b2, 0.0f);
            EXPECT_EQ (d.a2, 0.0f);
        }
        else
        {
            EXPECT_NE (d.b2, 0.0f);
            EXPECT_NE (d.a2, 0.0f);
        }
    }
}

TEST (SmoothIIRFilter, OtherTypesDesignBandPass)
{
    const BiquadCoeffs bandPass = designSection (1, 0.05f, 3.0f);

    // Types 0, 7, 8, 42 and −3 all fall back to the same band-pass design as type 1.
    for (int type : { 0, 7, 8, 42, -3 })
    {
        SCOPED_TRACE (type);
        expectSame (designSection (type, 0.05f, 3.0f), bandPass);
    }
}

TEST (SmoothIIRFilter, NeverDesignedSectionPassesInput)
{
    // A never-designed section passes input through unchanged in both forms and reports itself
    // inactive.
    smooth_IIR_filter f;
    std::vector<float> block { 0.5f, -1.0f, 0.25f, 3.0f };
    const std::vector<float> original = block;
    f.process (block.data(), (int) block.size());
    EXPECT_EQ (block, original);
    EXPECT_EQ (f.processSample (0.7f), 0.7f);
    EXPECT_FALSE (f.active);
}

TEST (SmoothIIRFilter, RampReachesDesignAfter1024Samples)
{
    smooth_IIR_filter f;
    const BiquadCoeffs target = designSection (2, 0.1f, 0.0f);
    // rampTo makes the section active and starts a 1024-sample glide, so one step is left after
    // 1023 samples.
    f.rampTo (target);
    EXPECT_TRUE (f.active);

    runRamp (f, 1023);
    EXPECT_EQ (f.rampRemaining, 1);
    runRamp (f, 1);
    EXPECT_EQ (f.rampRemaining, 0);
    // The tolerance allows for rounding in 1024 float additions.
    expectClose (f.coefficients(), target, 1e-5f);

    // The sample form ramps the same way.
    smooth_IIR_filter g;
    g.rampTo (target);
    for (int i = 0; i < 1024; ++i)
        g.processSample (0.0f);
    // The per-sample form must land on bit-identical coefficients after the same number of steps.
    expectSame (g.coefficients(), f.coefficients());
}

TEST (SmoothIIRFilter, DesignDuringRampContinuesFromHalfWay)
{
    smooth_IIR_filter f;
    const BiquadCoeffs first = designSection (2, 0.1f, 0.0f);
    const BiquadCoeffs second = designSection (3, 0.02f, 0.0f);

    f.rampTo (first);
    // The glide starts from the zero coefficients of a never-designed section, so half-way means
    // half the target.
    runRamp (f, 512);

    // 512 float additions of steps below 2/1024 each round by at most half a step of
    // the running value's resolution (2.4e-7 near 2): 512 · 1.2e-7 ≈ 6e-5.
    const BiquadCoeffs half { first.b0 / 2, first.b1 / 2, first.b2 / 2, first.a1 / 2, first.a2 / 2 };
    expectClose (f.coefficients(), half, 1e-4f);

    // A new design mid-ramp restarts a full 1024-sample glide from wherever the coefficients are
    // now.
    f.rampTo (second);
    EXPECT_EQ (f.rampRemaining, 1024);
    runRamp (f, 1023);
    // One sample short, b0 is still measurably off, so the restarted glide really takes all 1024
    // samples.
    EXPECT_GT (std::abs (f.b0 - second.b0), 1e-6f);
    runRamp (f, 1);
    // The looser tolerance covers rounding from both glides.
    expectClose (f.coefficients(), second, 2e-4f);
}

TEST (SmoothIIRFilter, SettledLowPassPassesDcAndBlocksNyquist)
{
    smooth_IIR_filter f;
    // setCutOff designs and starts a glide, so 1024 silent samples settle the coefficients before
    // measuring.
    f.setCutOff (2, 0.05f, 0.0f);
    runRamp (f, 1024);

    // 4000 samples let the transient of a 0.05 cut-off die out; the settled DC gain is 1.
    std::vector<float> dc (4000, 1.0f);
    f.process (dc.data(), (int) dc.size());
    EXPECT_NEAR (dc.back(), 1.0f, 1e-4f);

    // Alternating ±1 is a tone at Nyquist, where the low-pass gain is 0.
    std::vector<float> nyquist (4000);
    for (size_t i = 0; i < nyquist.size(); ++i)
        nyquist[i] = (i % 2 == 0) ? 1.0f : -1.0f;
    f.process (nyquist.data(), (int) nyquist.size());
    EXPECT_NEAR (nyquist.back(), 0.0f, 1e-3f);
}

TEST (SmoothIIRFilter, StatesAtOrBelowThresholdFlushToZero)
{
    // With a1 = −1 and the other coefficients 0, z1 carries over a sample unchanged, so
    // only the flush decides what it becomes.
    struct Case { const char* name; float z1, expected; };

    // The flush threshold includes 1e-8 itself and applies to either sign and to denormals. The
    // next float above 1e-8 survives unchanged.
    for (const Case& c : { Case { "1e-8", 1.0e-8f, 0.0f },
                           Case { "-1e-8", -1.0e-8f, 0.0f },
                           Case { "denormal", 1.0e-40f, 0.0f },
                           Case { "just above", std::nextafter (1.0e-8f, 1.0f), std::nextafter (1.0e-8f, 1.0f) } })
    {
        SCOPED_TRACE (c.name);

        // Block and per-sample forms must flush alike.
        for (bool blockForm : { false, true })
        {
            smooth_IIR_filter f;
            // rampTo activates the section. Clearing rampRemaining and setting a1 directly then
            // skips the glide, so a1 = −1 acts on the very next sample.
            f.rampTo (0.0f, 0.0f, 0.0f, -1.0f, 0.0f);
            f.rampRemaining = 0;
            f.a1 = -1.0f;
            f.z1 = c.z1;

            float x = 0.0f;
            if (blockForm)
                f.process (&x, 1);
            else
                f.processSample (x);

            EXPECT_EQ (f.z1, c.expected);
        }
    }
}

TEST (SmoothIIRFilter, DecayingImpulseEndsExactlyZero)
{
    smooth_IIR_filter f;
    f.setCutOff (2, 0.1f, 0.0f);
    runRamp (f, 1024);

    std::vector<float> block (256, 0.0f);
    block[0] = 1.0f;
    f.process (block.data(), (int) block.size());

    // After each silent block the state is either exactly 0 or above the threshold, so no value
    // lingers below it. After 20 such blocks both states have reached 0.
    for (int i = 0; i < 20; ++i)
    {
        runRamp (f, 256);
        EXPECT_TRUE (f.z1 == 0.0f || std::abs (f.z1) > 1e-8f);
    }

    EXPECT_EQ (f.z1, 0.0f);
    EXPECT_EQ (f.z2, 0.0f);
}

TEST (SmoothIIRFilter, NanInputDoesNotStick)
{
    // Returns a copy of a section with settled low-pass coefficients, so each check below starts
    // from the same point.
    auto settled = []
    {
        smooth_IIR_filter f;
        f.setCutOff (2, 0.1f, 0.0f);
        runRamp (f, 1024);
        return f;
    };

    // Block form: the block that met the NaN ends with cleared states, coefficients kept.
    {
        smooth_IIR_filter f = settled();
        const BiquadCoeffs before = f.coefficients();
        std::vector<float> block { 0.5f, notANumber, 0.5f, 0.5f };
        f.process (block.data(), (int) block.size());

        EXPECT_EQ (f.z1, 0.0f);
        EXPECT_EQ (f.z2, 0.0f);
        expectSame (f.coefficients(), before);

        // The block after the NaN must come out finite, so the NaN left nothing behind in the
        // states.
        std::vector<float> next (64, 0.25f);
        f.process (next.data(), (int) next.size());
        for (float v : next)
            ASSERT_TRUE (std::isfinite (v));
    }

    // Sample form: right after the NaN sample the section runs on like a cleared one.
    {
        smooth_IIR_filter f = settled();
        smooth_IIR_filter fresh = settled();
        // Clearing a settled copy gives the reference for how the section must continue after the
        // NaN sample.
        fresh.clearState();

        f.processSample (0.5f);
        f.processSample (notANumber);

        for (float x : { 0.5f, -0.25f, 1.0f, 0.0f })
            EXPECT_EQ (f.processSample (x), fresh.processSample (x));
    }
}

TEST (SmoothIIRFilter, NonFiniteDesignIsNeverRampedIn)
{
    smooth_IIR_filter f;
    f.setCutOff (2, 0.1f, 0.0f);
    runRamp (f, 1024);
    const BiquadCoeffs before = f.coefficients();

    // A NaN, an infinite coefficient and a NaN cut-off are each refused: no glide starts and the
    // settled coefficients stay.
    f.rampTo (0.1f, notANumber, 0.1f, 0.0f, 0.0f);
    f.rampTo (0.1f, 0.1f, 0.1f, std::numeric_limits<float>::infinity(), 0.0f);
    f.setCutOff (2, notANumber, 0.0f);

    EXPECT_EQ (f.rampRemaining, 0);
    runRamp (f, 1024);
    expectSame (f.coefficients(), before);
}

TEST (SmoothIIRFilter, ClearStateZeroesStatesOnly)
{
    smooth_IIR_filter f;
    f.setCutOff (2, 0.1f, 0.0f);
    std::vector<float> block (100, 1.0f);
    // 100 samples into the 1024-sample glide, so clearState is called mid-ramp.
    f.process (block.data(), (int) block.size());
    const BiquadCoeffs before = f.coefficients();
    const int remaining = f.rampRemaining;

    f.clearState();
    EXPECT_EQ (f.z1, 0.0f);
    EXPECT_EQ (f.z2, 0.0f);
    expectSame (f.coefficients(), before);
    // The glide position survives clearState.
    EXPECT_EQ (f.rampRemaining, remaining);
}

TEST (BandFilterDesign, LimitsOfTheBandFilter)
{
    struct Case { const char* name; float f, q; int type; float rate; float sameF, sameQ; int sameType; float sameRate; };

    // designBandFilter takes Hz, Q, type and sample rate. Frequencies are held at 60 Hz and above,
    // 100 Hz and above for band-pass, and at most 20 kHz and half the rate. A Q of 0.005 designs
    // as 0.1, and a rate below 1 Hz or NaN designs as 48 kHz. Type 0 designs as band-pass.
    for (const Case& c : { Case { "type 0 is band-pass", 1000, 2, 0, 48000, 1000, 2, 1, 48000 },
                           Case { "10 Hz at 60, band-pass at 100", 10, 2, 1, 48000, 100, 2, 1, 48000 },
                           Case { "10 Hz low-pass at 60", 10, 2, 2, 48000, 60, 2, 2, 48000 },
                           Case { "30 kHz at 20 kHz", 30000, 2, 4, 48000, 20000, 2, 4, 48000 },
                           Case { "half the rate", 20000, 2, 3, 32000, 16000, 2, 3, 32000 },
                           Case { "tiny q", 1000, 0.005f, 4, 48000, 1000, 0.1f, 4, 48000 },
                           Case { "rate below 1 Hz", 1000, 2, 6, 0.5f, 1000, 2, 6, 48000 },
                           Case { "rate not a number", 1000, 2, 6, notANumber, 1000, 2, 6, 48000 } })
    {
        SCOPED_TRACE (c.name);
        expectSame (designBandFilter (c.f, c.q, c.type, c.rate), designBandFilter (c.sameF, c.sameQ, c.sameType, c.sameRate));
    }

    // A Q between 0.01 and 0.1 stays as it is (unlike the section designs).
    const BiquadCoeffs q005 = designBandFilter (1000, 0.05f, 4, 48000);
    const BiquadCoeffs q01 = designBandFilter (1000, 0.1f, 4, 48000);
    EXPECT_NE (q005.a2, q01.a2);
}

TEST (BandFilterDesign, MatchesSectionDesignsWhereTheyAgree)
{
    struct Case { const char* name; int type; float hz; float slope; };

    for (const Case& c : { Case { "low-pass", 2, 1000, 0 },
                           Case { "high-pass", 3, 5000, 0 },
                           Case { "notch", 4, 300, 2 },
                           Case { "cookbook low-pass", 5, 1000, 12 },
                           Case { "cookbook high-pass (slope ignored)", 6, 1000, 6 },
                           Case { "band-pass", 1, 1000, 2 } })
    {
        SCOPED_TRACE (c.name);
        // Band designs take Hz and a rate, while section designs take f/rate: 1000 Hz at 48 kHz is
        // 0.0208. For type 6 the band design gets 2 and the section 12, and the two still agree.
        const BiquadCoeffs band = designBandFilter (c.hz, c.type == 6 ? 2.0f : c.slope, c.type, 48000.0f);
        const BiquadCoeffs section = designSection (c.type, c.hz / 48000.0f, c.type == 6 ? 12.0f : c.slope);
        expectClose (band, section, 2e-6f);
        EXPECT_TRUE (band.isFinite());
    }
}
