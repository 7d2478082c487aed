/*
 * Drives the VST3 build through JUCE hosting and measures the audio it produces. Hosted loads one
 * instance with a stereo input, a stereo side chain and a stereo output, prepares it and gathers
 * its own parameters. set turns a value in the parameter's unit into the normalised value the host
 * writes, run feeds a mono signal to both main input channels block by block, and settle lets
 * latency changes posted to the message thread arrive. Each test sets parameters, settles, runs a
 * signal and then judges the output with amplitudeAt, a Fourier sum at one frequency.
 */
#include "tests/host/HostedPlugin.h"

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    // Positions of the plug-in's parameters in the host's list (index i at i, or i - 1 above 4).
    enum Position { mix = 1, limiterOn = 12, stage1Drive = 14, stage2Drive = 15, stage3Drive = 16,
                    dcBlocker = 28, overSampleFactor = 38 };

    struct Hosted
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::Array<juce::AudioProcessorParameter*> params;

        // If loading fails, plugin stays null and params stays empty, so every test asserts on
        // plugin before using it.
        Hosted()
        {
            plugin = hosted::load (hosted::Format::vst3, rate, block);
            if (plugin == nullptr)
                return;
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            plugin->setBusesLayout (layout);
            plugin->prepareToPlay (rate, block);
            params = hosted::ownParameters (*plugin);
        }

        // Only an instance that loaded was prepared, which is why the release is guarded.
        ~Hosted()
        {
            if (plugin != nullptr)
                plugin->releaseResources();
        }

        /** Sets a parameter in its own unit; the host side only knows normalised values. */
        void set (int position, float value)
        {
            // Divides by the parameter's top value: Mix 50 becomes 0.5, a drive of 4 becomes 4/11
            // and an over-sampling factor of 8 becomes 0.08. On/off parameters such as the limiter
            // pass through unchanged, so 1 is fully on.
            float maximum = 1.0f;
            switch (position)
            {
                case mix: case overSampleFactor: maximum = 100.0f; break;
                case stage1Drive: case stage2Drive: case stage3Drive: maximum = 11.0f; break;
                default: break;
            }
            params[position]->setValueNotifyingHost (value / maximum);
        }

        std::vector<float> run (const std::vector<float>& input, bool bypassed = false)
        {
            std::vector<float> out (input.size());
            juce::MidiBuffer midi;
            // Channels 0 and 1 are the main stereo input and channels 2 and 3 the side chain. Each
            // block is cleared first, so the side chain stays silent, and only channel 0 of the
            // output is kept.
            juce::AudioBuffer<float> buffer (4, block);
            for (size_t start = 0; start < input.size(); start += block)
            {
                // The last block may be short: 24000 samples give 46 full blocks (23552 samples)
                // and a final block of 448.
                const int n = (int) std::min ((size_t) block, input.size() - start);
                // Resizes without reallocating, so a short last block keeps the capacity of a full
                // one.
                buffer.setSize (4, n, false, false, true);
                buffer.clear();
                buffer.copyFrom (0, 0, input.data() + start, n);
                buffer.copyFrom (1, 0, input.data() + start, n);
                // Bypassed runs take the wrapper's bypass path, and the latency test compares that
                // path with normal processing.
                if (bypassed)
                    plugin->processBlockBypassed (buffer, midi);
                else
                    plugin->processBlock (buffer, midi);
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.data() + start);
            }
            return out;
        }

        /** Lets the plug-in deliver what it posts to the message thread (latency changes). */
        void settle()
        {
            // The silent block gives the plug-in a processing call in which to act on new settings
            // before the message loop runs for 300 ms.
            run (std::vector<float> (block, 0.0f));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        }
    };

    // Projects the slice onto a cosine and a sine at hz and returns twice the magnitude over the
    // length. That equals the amplitude of a sine at that frequency when the slice holds whole
    // periods: 24000 samples at 48 kHz hold 500 periods of 1 kHz, and 9600 samples hold 200.
    double amplitudeAt (const std::vector<float>& x, double hz, size_t from, size_t length)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = from; i < from + length; ++i)
        {
            re += x[i] * std::cos (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
            im += x[i] * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
        }
        return 2.0 * std::sqrt (re * re + im * im) / (double) length;
    }

    std::vector<float> sine (double hz, int n, float amplitude)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        return x;
    }
}

TEST (HostedAudio, ASineAtTheDefaultsComesOutFiniteWithAddedHarmonics)
{
    Hosted h;
    ASSERT_NE (h.plugin, nullptr);
    const auto out = h.run (sine (1000.0, 48000, 0.25f));

    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));

    // Analyses only the second half second, so start-up transients are not counted.
    const double fundamental = amplitudeAt (out, 1000.0, 24000, 24000);
    const double third = amplitudeAt (out, 3000.0, 24000, 24000);
    const double fifth = amplitudeAt (out, 5000.0, 24000, 24000);
    EXPECT_GT (fundamental, 0.05);
    EXPECT_LT (fundamental, 2.0);
    // A ratio of 1e-3 to the fundamental is -60 dB; the 1e-5 below it is -100 dB.
    EXPECT_GT (third / fundamental, 1e-3) << "harmonics above -60 dB";
    EXPECT_GT (fifth / fundamental, 1e-5);
}

TEST (HostedAudio, ReportedLatencyIsTheMeasuredDelay)
{
    // Bypassed, the plug-in must delay the audio as much as processing does, or toggling bypass moves it.
    struct Case { const char* name; float limiter, factor; bool bypassed; };
    const Case cases[] = { { "1x", 0, 1, false }, { "1x, limiter", 1, 1, false }, { "2x", 0, 2, false },
                           { "4x, limiter", 1, 4, false }, { "8x", 0, 8, false }, { "1x, bypassed", 0, 1, true },
                           { "8x, bypassed", 0, 8, true }, { "4x, limiter, bypassed", 1, 4, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Hosted h;
        ASSERT_NE (h.plugin, nullptr);
        for (int p : { stage1Drive, stage2Drive, stage3Drive, dcBlocker })
            h.set (p, 0.0f); // a linear chain: its delay is well defined
        h.set (limiterOn, c.limiter);
        h.set (overSampleFactor, c.factor);
        h.settle();

        // A smooth bump, well inside the band, after the gains have glided in.
        std::vector<float> x (16384, 0.0f);
        // A raised-cosine bump of 64 samples with a peak of 0.4 starts at sample 12000. Even at
        // the longest lag tried, it ends at 12362, inside the 16384 samples.
        const int at = 12000, width = 64;
        for (int i = 0; i < width; ++i)
            x[(size_t) (at + i)] = 0.4f * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / width));
        const auto y = h.run (x, c.bypassed);

        // Cross-correlates the bump with the output at lags 0 to 299 and keeps the lag with the
        // largest sum, which is the delay the path adds.
        int best = 0;
        double bestScore = -1.0;
        for (int d = 0; d < 300; ++d)
        {
            double score = 0.0;
            for (int i = 0; i < width; ++i)
                score += x[(size_t) (at + i)] * y[(size_t) (at + i + d)];
            if (score > bestScore) { bestScore = score; best = d; }
        }

        EXPECT_NEAR (best, h.plugin->getLatencySamples(), 1) << "measured " << best;
        // Latency must be non-zero exactly when over-sampling is above 1x or the limiter is on.
        EXPECT_EQ (c.factor > 1 || c.limiter > 0, h.plugin->getLatencySamples() > 0);
    }
}

TEST (HostedAudio, HalfMixThroughOversamplingShowsNoCombNotch)
{
    Hosted h;
    ASSERT_NE (h.plugin, nullptr);
    for (int p : { stage1Drive, stage2Drive, stage3Drive, dcBlocker })
        h.set (p, 0.0f);
    h.set (overSampleFactor, 4.0f);
    h.set (mix, 50.0f);
    h.settle();

    // Each frequency gets 24000 fresh samples. From sample 12000 on, 9600 samples hold whole
    // periods of all five tones, from 200 periods of 1 kHz to 2800 of 14 kHz.
    for (double hz : { 1000.0, 3000.0, 6000.0, 10000.0, 14000.0 })
    {
        SCOPED_TRACE (hz);
        const auto out = h.run (sine (hz, 24000, 0.25f));
        // The decimation low-pass rolls the wet half off gently near the top; a comb would cut a deep notch.
        EXPECT_GT (20.0 * std::log10 (amplitudeAt (out, hz, 12000, 9600) / 0.25), -3.0);
    }
}
