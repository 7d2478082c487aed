/*
 * Compares processBlock output for a table of settings against recorded golden data. For each
 * setting, record() runs a fresh processor over 9600 samples of a fixed two-tone input per
 * channel, plus a side-chain signal where the setting asks for one, in blocks of the setting's
 * size. It keeps channels 0 and 1 at every goldenStride-th sample, interleaved. The enabled test
 * fails when the worst absolute difference exceeds 1e-5, and the disabled test rewrites the data
 * header from the same table, so both depend on settings() keeping its order.
 */
#include "tests/plugin/ProcessBlockGoldenData.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// The engine's output for a few settings, recorded from the plain per-sample engine (libm tanh and sin, every
// biquad one sample at a time). Faster forms of the same engine must stay within 1e-5 of it on a 0.5-amplitude
// signal: far below anything audible, far above the rounding differences of a reordered sum or an approximation
// of tanh within a few float steps.
using namespace harness;

namespace
{
    // One recorded run: the main and side-chain channel counts, the block size, the sample rate,
    // and the parameter values set before processing.
    struct Setting
    {
        const char* name;
        int channels, sideChannels, block;
        double rate;
        std::vector<std::pair<int, float>> parameters;
    };

    // A setting's position in this table is its index into goldenOutputs, so both tests rely on
    // the same order, and a new setting needs new golden data.
    const std::vector<Setting>& settings()
    {
        namespace P = ParamIndex;
        static const std::vector<Setting> table {
            { "defaults", 2, 0, 512, 48000.0, {} },
            { "8x", 2, 0, 512, 48000.0, { { P::overSampleFactor, 8.0f } } },
            { "2x, odd blocks, spread and gain", 2, 0, 97, 44100.0,
              { { P::overSampleFactor, 2.0f }, { P::stereoSpread, 40.0f }, { P::inGain, 6.0f }, { P::mix, 70.0f } } },
            { "band split, low-pass band", 2, 0, 256, 48000.0,
              { { P::bpFilterOn, 1.0f }, { P::bpFilterType, 5.0f }, { P::bpFilterFreq, 800.0f },
                { P::outOfBandGain, -6.0f } } },
            { "band-pass split at 4x", 2, 0, 512, 48000.0,
              { { P::bpFilterOn, 1.0f }, { P::bpFilterType, 1.0f }, { P::bpFilterFreq, 1500.0f },
                { P::overSampleFactor, 4.0f } } },
            { "LFO to all destinations", 2, 0, 512, 48000.0,
              { { P::lfoDepth, 60.0f }, { P::lfoDestinations, 63.0f }, { P::lfoFreq, 3.0f },
                { P::tubesLowPass, 6000.0f }, { P::interMod, 25.0f }, { P::bpFilterOn, 1.0f },
                { P::overSampleFactor, 2.0f } } },
            { "LFO triangle, 1x", 2, 0, 300, 48000.0,
              { { P::lfoDepth, 80.0f }, { P::lfoDestinations, 39.0f }, { P::lfoFreq, 7.0f },
                { P::lfoWaveform, 9.0f }, { P::interMod, -30.0f } } },
            { "side chain increases", 2, 2, 512, 48000.0,
              { { P::sideChainMode, 1.0f }, { P::sideChainDestinations, 7.0f }, { P::sideDepth, 40.0f },
                { P::sideRelease, 50.0f } } },
            { "side chain ducks at 4x", 2, 1, 128, 48000.0,
              { { P::sideChainMode, 2.0f }, { P::sideChainDestinations, 3.0f }, { P::sideDepth, 80.0f },
                { P::overSampleFactor, 4.0f } } },
            { "computed curves, parallel, limiter", 2, 0, 512, 96000.0,
              { { P::stage1Tube, 5.0f }, { P::stage3Tube, 5.0f }, { P::constLevOut, 1.0f }, { P::parallel23, 1.0f },
                { P::autoGainOn, 1.0f }, { P::limiterOn, 1.0f }, { P::outGain, 6.0f }, { P::fullGridStage1, 1.0f } } },
        };
        return table;
    }

    // 9600 samples are 0.2 s at 48 kHz and about 0.218 s at 44.1 kHz.
    constexpr int length = 9600;

    // Different on each channel, so that a channel mix-up shows.
    float input (int channel, int i, double rate)
    {
        const double t = i / rate;
        // A 220 Hz tone, phase-shifted by the channel number in radians, plus a tone at 1733 + 211
        // × channel Hz, weighted 0.7 and 0.3 and halved, so the peak stays within 0.5.
        return (float) (0.5 * (0.7 * std::sin (2.0 * pi * 220.0 * t + channel)
                               + 0.3 * std::sin (2.0 * pi * (1733.0 + 211.0 * channel) * t)));
    }

    float sideInput (int i, double rate)
    {
        const double t = i / rate;
        // A 97 Hz tone under a rectified 3 Hz envelope, at most 0.5 in size; every side-chain
        // channel gets the same signal.
        return (float) (0.5 * std::abs (std::sin (2.0 * pi * 3.0 * t)) * std::sin (2.0 * pi * 97.0 * t));
    }

    // Channels 0 and 1 of the whole run, every goldenStride-th sample.
    std::vector<float> record (const Setting& s)
    {
        SorrelinAudioProcessor p;
        prepare (p, s.rate, s.block, s.channels, s.sideChannels);
        for (const auto& [index, value] : s.parameters)
            set (p, index, value);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (s.channels + s.sideChannels, s.block);
        std::vector<float> kept;

        for (int start = 0; start < length; start += s.block)
        {
            // The last block may be short: with blocks of 97, 98 full blocks cover 9506 samples
            // and a last block of 94 follows.
            const int n = std::min (s.block, length - start);
            // Resized to the block's length on each pass without reallocating when it shrinks;
            // every channel is refilled before processing.
            buffer.setSize (s.channels + s.sideChannels, n, false, false, true);
            for (int c = 0; c < s.channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, input (c, start + i, s.rate));
            for (int c = s.channels; c < s.channels + s.sideChannels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, sideInput (start + i, s.rate));

            p.processBlock (buffer, midi);

            for (int i = 0; i < n; ++i)
                if ((start + i) % goldenStride == 0)
                    for (int c = 0; c < 2; ++c)
                        kept.push_back (buffer.getSample (c, i));
        }
        return kept;
    }
}

TEST (ProcessBlockGolden, OutputStaysWithinOneHundredThousandthOfTheRecordedEngine)
{
    // One recorded vector per setting.
    ASSERT_EQ (settings().size(), std::size (goldenOutputs));

    for (size_t k = 0; k < settings().size(); ++k)
    {
        const Setting& s = settings()[k];
        SCOPED_TRACE (s.name);
        const std::vector<float> out = record (s);
        const std::vector<float>& expected = goldenOutputs[k];
        ASSERT_EQ (out.size(), expected.size());

        float worst = 0.0f;
        size_t worstAt = 0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const float e = std::abs (out[i] - expected[i]);
            // Written as a negation so that a NaN, for which every comparison is false, becomes
            // the worst value and fails the check below.
            if (! (e <= worst))
            {
                worst = e;
                worstAt = i;
            }
        }
        // Entry i of the kept samples is channel i % 2 of sample (i / 2) × goldenStride, so entry
        // 7 is channel 1 of sample 3 × goldenStride.
        EXPECT_LE (worst, 1e-5f) << "sample " << (worstAt / 2) * goldenStride << " channel " << worstAt % 2;
    }
}

// Writes ProcessBlockGoldenData.h (into the working folder) from the engine as it is built. Run it with
// --gtest_also_run_disabled_tests only when the engine's sound is meant to change.
TEST (ProcessBlockGolden, DISABLED_WriteData)
{
    std::FILE* f = std::fopen ("ProcessBlockGoldenData.h", "w");
    ASSERT_NE (f, nullptr);
    std::fprintf (f, "#pragma once\n\n#include <vector>\n\n// Written by ProcessBlockGolden.DISABLED_WriteData.\n"
                     "constexpr int goldenStride = %d;\n\ninline const std::vector<float> goldenOutputs[] = {\n",
                  goldenStride);
    for (const Setting& s : settings())
    {
        const std::vector<float> out = record (s);
        std::fprintf (f, "    // %s\n    {", s.name);
        for (size_t i = 0; i < out.size(); ++i)
        {
            char number[32];
            // Seven significant digits, printed with %g.
            std::snprintf (number, sizeof (number), "%.7g", (double) out[i]);
            // %.7g prints a whole number such as 2 without a point, and 2f is no float literal, so
            // .0 is added to make 2.0f; the check looks for a point, an exponent or the letter n.
            const bool whole = std::strpbrk (number, ".en") == nullptr;
            // Eight numbers per line, each followed by f.
            std::fprintf (f, "%s%s%sf", i == 0 ? "\n        " : (i % 8 == 0 ? ",\n        " : ", "), number,
                          whole ? ".0" : "");
        }
        std::fprintf (f, " },\n");
    }
    std::fprintf (f, "};\n");
    std::fclose (f);
}
