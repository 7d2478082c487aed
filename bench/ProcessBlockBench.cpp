#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <string>

// Items processed are samples per channel, so the reported rate reads directly as ns per sample per channel
// (1e9 / items_per_second). Every subject runs beside the copy floor in the same run.
namespace
{
    enum Setting { defaults, bandSplit, lfoLowPass, limiter200ms };

    struct Rig
    {
        SorrelinAudioProcessor processor;
        juce::AudioBuffer<float> buffer;
        juce::AudioBuffer<float> input;
        juce::MidiBuffer midi;

        Rig (int channels, int block, double rate, int factor, Setting setting)
        {
            using Set = juce::AudioChannelSet;
            juce::AudioProcessor::BusesLayout layout;
            const auto set = channels == 2 ? Set::stereo() : Set::discreteChannels (channels);
            layout.inputBuses.add (set);
            layout.inputBuses.add (Set::disabled());
            layout.outputBuses.add (set);
            processor.setBusesLayout (layout);
            processor.prepareToPlay (rate, block);

            processor.setParameterValue (ParamIndex::overSampleFactor, (float) factor, 0);
            if (setting == bandSplit)
            {
                processor.setParameterValue (ParamIndex::bpFilterOn, 1.0f, 0);
                processor.setParameterValue (ParamIndex::bpFilterType, 5.0f, 0);
            }
            if (setting == lfoLowPass)
            {
                processor.setParameterValue (ParamIndex::tubesLowPass, 5000.0f, 0);
                processor.setParameterValue (ParamIndex::lfoDepth, 50.0f, 0);
                processor.setParameterValue (ParamIndex::lfoDestinations, 16.0f, 0);
            }
            if (setting == limiter200ms)
            {
                processor.setParameterValue (ParamIndex::limiterOn, 1.0f, 0);
                processor.setParameterValue (ParamIndex::limiterRelease, 200.0f, 0);
                processor.setParameterValue (ParamIndex::outGain, 12.0f, 0);
            }

            buffer.setSize (channels, block);
            input.setSize (channels, block);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block; ++i)
                    input.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + 7 * c)));
        }

        // Every run starts from the same sine, not from the output of the last run. The copy is the copy
        // floor's own work, so it stays inside the timed loop rather than pausing the timer twice a block,
        // which costs more than a short block's processing.
        void fill()
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                std::memcpy (buffer.getWritePointer (c), input.getReadPointer (c),
                             sizeof (float) * (size_t) buffer.getNumSamples());
        }
    };

    void processBlockBench (benchmark::State& state, int channels, int block, double rate, int factor, Setting setting)
    {
        Rig rig (channels, block, rate, factor, setting);
        for (auto _ : state)
        {
            rig.fill();
            rig.processor.processBlock (rig.buffer, rig.midi);
            benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        }
        state.SetItemsProcessed ((int64_t) state.iterations() * block * channels);
        state.counters["ns_per_sample_channel"] = benchmark::Counter (
            (double) state.iterations() * block * channels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void copyFloor (benchmark::State& state, int channels, int block)
    {
        juce::AudioBuffer<float> in (channels, block), out (channels, block);
        in.clear();
        for (auto _ : state)
        {
            for (int c = 0; c < channels; ++c)
                std::memcpy (out.getWritePointer (c), in.getReadPointer (c), sizeof (float) * (size_t) block);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }
        state.SetItemsProcessed ((int64_t) state.iterations() * block * channels);
        state.counters["ns_per_sample_channel"] = benchmark::Counter (
            (double) state.iterations() * block * channels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // The block that starts a cross-fade from the old settings (a state load has just finished) against an
    // ordinary block of the same rig. Before each measured block, untimed, enough blocks run to end the last
    // fade, and then the load, so that only the first block after it is timed.
    void fadeStartBench (benchmark::State& state, bool startFade)
    {
        constexpr int channels = 16, block = 64;
        Rig rig (channels, block, 48000.0, 1, defaults);
        const std::string text = R"({ "version": 66049, "OverSampleFactor": 1.0 })";
        rig.processor.setStateInformation (text.data(), (int) text.size());

        for (auto _ : state)
        {
            state.PauseTiming();
            for (int b = 0; b < 16; ++b)
            {
                rig.fill();
                rig.processor.processBlock (rig.buffer, rig.midi);
            }
            if (startFade)
                rig.processor.setStateInformation (text.data(), (int) text.size());
            rig.fill();
            state.ResumeTiming();

            rig.processor.processBlock (rig.buffer, rig.midi);
            benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        }
        state.SetItemsProcessed ((int64_t) state.iterations() * block * channels);
    }

    void harmonicsAnalysis (benchmark::State& state)
    {
        SorrelinAudioProcessor processor;
        for (auto _ : state)
            processor.calc_harmonics();
    }
}

BENCHMARK_CAPTURE (copyFloor, stereo_512, 2, 512);
BENCHMARK_CAPTURE (processBlockBench, stereo_512_1x, 2, 512, 48000.0, 1, defaults);
BENCHMARK_CAPTURE (processBlockBench, stereo_64_1x, 2, 64, 48000.0, 1, defaults);
// One sample per block: what every block costs besides its samples.
BENCHMARK_CAPTURE (processBlockBench, stereo_1_1x, 2, 1, 48000.0, 1, defaults);
BENCHMARK_CAPTURE (processBlockBench, stereo_512_2x, 2, 512, 48000.0, 2, defaults);
BENCHMARK_CAPTURE (processBlockBench, stereo_64_2x, 2, 64, 48000.0, 2, defaults);
BENCHMARK_CAPTURE (processBlockBench, stereo_512_4x, 2, 512, 48000.0, 4, defaults);
BENCHMARK_CAPTURE (processBlockBench, stereo_512_8x, 2, 512, 48000.0, 8, defaults);
BENCHMARK_CAPTURE (processBlockBench, stereo_64_4x, 2, 64, 48000.0, 4, defaults);
BENCHMARK_CAPTURE (processBlockBench, stereo_64_8x, 2, 64, 48000.0, 8, defaults);
BENCHMARK_CAPTURE (processBlockBench, stereo_512_1x_bandSplit, 2, 512, 48000.0, 1, bandSplit);
BENCHMARK_CAPTURE (processBlockBench, stereo_512_8x_lfoLowPass, 2, 512, 48000.0, 8, lfoLowPass);
BENCHMARK_CAPTURE (processBlockBench, stereo_512_1x_limiter200ms, 2, 512, 48000.0, 1, limiter200ms);
BENCHMARK_CAPTURE (processBlockBench, ch16_512_1x, 16, 512, 48000.0, 1, defaults);
BENCHMARK_CAPTURE (processBlockBench, ch16_512_8x_192k, 16, 512, 192000.0, 8, defaults);
BENCHMARK_CAPTURE (fadeStartBench, ch16_64_1x_ordinary, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (fadeStartBench, ch16_64_1x_fadeStart, true)->Unit (benchmark::kMicrosecond);
BENCHMARK (harmonicsAnalysis)->Unit (benchmark::kMicrosecond);
