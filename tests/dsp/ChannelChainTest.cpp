#include "dsp/ChannelChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

TEST (ChannelChain, ChannelsFinishedTogetherGetWhatEachGetsAlone)
{
    // Five channels (a group of four and one more), phase inverted and the limiter's ceiling on, so every
    // finishing step shows.
    constexpr int channels = 5, n = 300;
    ChainSettings cs;
    cs.phaseInverted = true;
    cs.limiterOn = true;
    cs.outGainDb = 6.0f;
    const TubeParams tubes;

    std::vector<std::unique_ptr<channelComprStateT>> alone, together;
    for (int c = 0; c < channels; ++c)
    {
        alone.push_back (std::make_unique<channelComprStateT>());
        together.push_back (std::make_unique<channelComprStateT>());
        alone.back()->prepare (n);
        together.back()->prepare (n);
    }

    TubeModState modAlone, modTogether;

    for (int block = 0; block < 6; ++block)
    {
        SCOPED_TRACE (block);
        std::vector<std::vector<float>> in (channels, std::vector<float> (n));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                in[(size_t) c][(size_t) i] = 0.6f * std::sin (0.01f * (float) ((block * n + i) * (c + 1))) + 0.05f * (float) c;

        std::vector<std::vector<float>> outAlone (channels, std::vector<float> (n)), outTogether = outAlone;
        std::vector<float> peaksAlone (channels), peaksTogether (channels);
        channelComprStateT* states[channels];
        float* outs[channels];

        for (int c = 0; c < channels; ++c)
        {
            const float* x = in[(size_t) c].data();
            peaksAlone[(size_t) c] = processChannel (*alone[(size_t) c], cs, tubes, modAlone, 1.0f, x, 0.1f, 0.0f,
                                                     outAlone[(size_t) c].data(), n, c).outputPeak;
            processChannelBody (*together[(size_t) c], cs, tubes, modTogether, 1.0f, x, 0.1f, 0.0f,
                                outTogether[(size_t) c].data(), n, c);
            states[c] = together[(size_t) c].get();
            outs[c] = outTogether[(size_t) c].data();
        }

        finishChannels (states, outs, peaksTogether.data(), channels, cs, n);

        EXPECT_EQ (outTogether, outAlone);
        EXPECT_EQ (peaksTogether, peaksAlone);
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (together[(size_t) c]->dcBlocker.z1, alone[(size_t) c]->dcBlocker.z1);
    }
}

TEST (ChannelChain, LfoKeepsItsRateAtEveryStepRate)
{
    // The chain hands the LFO its step rate (sample rate times oversampling factor) on every block; whatever that
    // rate, the LFO must run at its own rate in Hz. Measured as the phase covered in two seconds of blocks.
    constexpr int n = 512;
    constexpr double seconds = 2.0, twoPi = 6.283185307179586;
    TubeParams tubes;
    tubes.stage1Drive = tubes.stage2Drive = tubes.stage3Drive = 0.0f;
    const std::vector<float> silence ((size_t) n, 0.0f);
    std::vector<float> out ((size_t) n);

    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        for (int factor : { 1, 2, 4, 8 })
            for (float hz : { 0.01f, 0.05f, 0.125f, 1.0f, 20.0f })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << factor << "x, LFO " << hz << " Hz");
                auto s = std::make_unique<channelComprStateT>();
                s->prepare (n);
                s->lfo.setFrequency (hz);
                s->lfo.setPhaseRadians (3.0); // where a float phase loses most resolution
                ChainSettings cs;
                cs.sampleRate = (float) rate;
                cs.overSampleFactor = factor;
                TubeModState mod;

                double turns = 0.0;
                const int blocks = (int) (seconds * rate / n);
                for (int b = 0; b < blocks; ++b)
                {
                    const double before = s->lfo.phaseRadians();
                    processChannel (*s, cs, tubes, mod, 1.0f, silence.data(), 0.0f, 0.0f, out.data(), n, 0);
                    double step = s->lfo.phaseRadians() - before;
                    if (step < 0.0)
                        step += twoPi;
                    turns += step / twoPi;
                }

                const double expected = hz * (double) blocks * n / rate;
                EXPECT_NEAR (turns / expected, 1.0, 1.0e-3);
            }
}

TEST (ChannelChain, TheDrySignalRunsOnWhenOversamplingTurnsOn)
{
    // All dry (mix 0): the output is the input, delayed by the oversampled path's lag once that is on. The
    // delay must take its samples from the input it heard while the lag was 0, not start from silence.
    constexpr int n = 256;
    ChainSettings cs;
    cs.mix = 0.0f;
    cs.dcBlockerOn = false;
    const TubeParams tubes;
    auto s = std::make_unique<channelComprStateT>();
    s->prepare (n);
    TubeModState mod;

    std::vector<float> x (40 * n);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * std::sin (0.05f * (float) i);

    std::vector<float> out ((size_t) n);
    for (int b = 0; b < 40; ++b)
    {
        const bool on = b >= 30;
        cs.overSampleFactor = on ? 2 : 1;
        cs.processedPathLag = on ? 6 : 0;
        processChannel (*s, cs, tubes, mod, 1.0f, x.data() + b * n, 0.0f, 0.0f, out.data(), n, 0);

        if (b >= 25) // the mix has glided to 0
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out[(size_t) i], x[(size_t) (b * n + i - cs.processedPathLag)]) << "block " << b << " sample " << i;
    }
}
