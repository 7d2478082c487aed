#include "dsp/ChannelChain.h"
#include "dsp/Oversampler.h"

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

TEST (ChannelChain, ACopyOfTheSignalGoesOnAsAWholeCopyDoes)
{
    // A fade's old side runs on a copy of a channel while the channel itself runs new settings. The copy that
    // takes only what carries signal (and reads the channel's level history) must give exactly what a copy of
    // the whole state gives, with every stage that keeps something between blocks in use: oversampling, a
    // sloped band split, the LFO on the band and the low-pass, auto gain over its own window, mix, limiter,
    // DC blocker.
    constexpr int n = 200, F = 4;
    ChainSettings old;
    old.mix = 60.0f;
    old.bandSplitOn = true;
    old.bandType = 2;
    old.bandFreq = 2000.0f;
    old.lfoDepth = 0.5f;
    old.lfoDestinations = 8 | 16;
    old.limiterOn = true;
    old.outGainDb = 9.0f;
    old.overSampleFactor = F;
    old.processedPathLag = oversampledPathLatencySamples (F);
    old.autoGainWindowBlocks = 7;

    ChainSettings changed = old;             // what the channel runs after the copy
    changed.autoGainWindowBlocks = 20;
    changed.outGainDb = 0.0f;

    TubeParams tubes;
    tubes.autoGainOn = 1.0f;
    tubes.lfo1Depth = 50.0f;
    tubes.lfoDestinations = 16.0f;
    tubes.tubesLowPass = 6000.0f;
    tubes.overSampleFactor = (float) F;

    auto channel = std::make_unique<channelComprStateT>();
    auto signalCopy = std::make_unique<channelComprStateT>();
    auto wholeCopy = std::make_unique<channelComprStateT>();
    for (auto* s : { channel.get(), signalCopy.get(), wholeCopy.get() })
        s->prepare (n);
    for (auto& section : channel->antiAliasFilters)
        section.setCutOff (2, 0.45f / F, 0.0f);
    channel->tubesLowPass.setCutOff (2, 6000.0f / 48000.0f / F, 0.0f);
    channel->limiter.setTiming (480, 100);
    channel->lfo.setFrequency (3.0);
    channel->stereoSpread = 0.3f;

    // The level changes from block to block, so that windows of different lengths give different levels.
    auto input = [] (int block, std::vector<float>& x, float& meanSquare)
    {
        const float level = 0.3f + 0.25f * std::sin (0.7f * (float) block);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            x[(size_t) i] = level * std::sin (0.031f * (float) (block * n + i)) + 0.02f;
            sum += (double) x[(size_t) i] * x[(size_t) i];
        }
        meanSquare = (float) (sum / n);
    };

    std::vector<float> x ((size_t) n), out ((size_t) n), outSignal ((size_t) n), outWhole ((size_t) n);
    float ms = 0.0f;
    TubeModState mod;
    for (int b = 0; b < 40; ++b)
    {
        input (b, x, ms);
        processChannel (*channel, old, tubes, mod, 0.8f, x.data(), ms, 0.0f, out.data(), n, 1);
    }

    signalCopy->copySignalFrom (*channel);
    *wholeCopy = *channel;
    TubeModState modSignal = mod, modWhole = mod;

    for (int b = 40; b < 70; ++b)
    {
        SCOPED_TRACE (testing::Message() << "block " << b);
        input (b, x, ms);
        processChannel (*channel, changed, tubes, mod, 0.8f, x.data(), ms, 0.0f, out.data(), n, 1);
        processChannel (*signalCopy, old, tubes, modSignal, 0.8f, x.data(), ms, 0.0f, outSignal.data(), n, 1);
        processChannel (*wholeCopy, old, tubes, modWhole, 0.8f, x.data(), ms, 0.0f, outWhole.data(), n, 1);
        ASSERT_EQ (outSignal, outWhole);
        ASSERT_EQ (modSignal.autoGainMakeupDb, modWhole.autoGainMakeupDb);
    }
    EXPECT_NE (outWhole, out) << "the channel's own settings differ";
}
