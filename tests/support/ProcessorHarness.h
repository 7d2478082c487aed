#pragma once

#include "plugin/PluginProcessor.h"
#include "tests/support/Signals.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

/** A processor prepared as a host would, with helpers to feed it signals and look at what comes out. */
namespace harness
{
    constexpr double pi = 3.14159265358979323846;

    /** A host play head that reports only a tempo, which the test (or its audio thread) may move. */
    struct TempoPlayHead : juce::AudioPlayHead
    {
        explicit TempoPlayHead (double initialBpm = 120.0) : bpm (initialBpm) {}

        std::atomic<double> bpm;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm.load());
            return info;
        }
    };

    /** A host transport that the test starts and stops; its position moves on while it plays. */
    struct TransportPlayHead : juce::AudioPlayHead
    {
        bool playing = false;
        juce::int64 time = 0;
        double rate = 48000.0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (playing);
            info.setTimeInSamples (time);
            info.setPpqPosition ((double) time / rate * 2.0);
            return info;
        }
    };

    /** Main input and output of `channels`, a side chain of `sideChannels` (0: disabled). */
    inline void setLayout (SorrelinAudioProcessor& p, int channels, int sideChannels = 0)
    {
        using Set = juce::AudioChannelSet;
        auto set = [] (int n) { return n == 1 ? Set::mono() : n == 2 ? Set::stereo() : Set::discreteChannels (n); };
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set (channels));
        layout.inputBuses.add (sideChannels > 0 ? set (sideChannels) : Set::disabled());
        layout.outputBuses.add (set (channels));
        p.setBusesLayout (layout);
    }

    inline void prepare (SorrelinAudioProcessor& p, double rate = 48000.0, int block = 512, int channels = 2,
                         int sideChannels = 0)
    {
        setLayout (p, channels, sideChannels);
        p.prepareToPlay (rate, block);
    }

    inline void set (SorrelinAudioProcessor& p, int index, float value) { p.setParameterValue (index, value, 0); }

    /** A processor made as the standalone app makes its own; the processors made after it are plain again. */
    inline std::unique_ptr<SorrelinAudioProcessor> makeStandalone()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto standalone = std::make_unique<SorrelinAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return standalone;
    }

    /** Turns every stage off and everything else that colours the signal, so the chain passes audio. */
    inline void makeTransparent (SorrelinAudioProcessor& p)
    {
        for (int i : { ParamIndex::stage1Drive, ParamIndex::stage2Drive, ParamIndex::stage3Drive })
            set (p, i, 0.0f);
        set (p, ParamIndex::dcBlocker, 0.0f);
    }

    inline std::vector<float> sine (double hz, double rate, int n, float amplitude = 0.5f)
    {
        return signals::sine (hz, rate, (size_t) n, amplitude);
    }

    /** Runs `input` (the same on every main channel) through the processor in blocks; returns channel `channel`. */
    inline std::vector<float> run (SorrelinAudioProcessor& p, const std::vector<float>& input, int block,
                                   int channel = 0, const std::vector<float>* sideChain = nullptr)
    {
        const int total = p.getTotalNumInputChannels();
        const int mains = p.getMainBusNumInputChannels();
        std::vector<float> out (input.size());
        juce::MidiBuffer midi;

        for (size_t start = 0; start < input.size(); start += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, input.size() - start);
            juce::AudioBuffer<float> buffer (std::max (total, p.getTotalNumOutputChannels()), n);
            buffer.clear();
            for (int c = 0; c < mains; ++c)
                buffer.copyFrom (c, 0, input.data() + start, n);
            if (sideChain != nullptr)
                for (int c = mains; c < total; ++c)
                    buffer.copyFrom (c, 0, sideChain->data() + start, n);

            p.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + n, out.data() + start);
        }
        return out;
    }

    /** Amplitude of the component at `hz` in x[from .. from + length), by correlation (length: whole periods). */
    inline double amplitudeAt (const std::vector<float>& x, double hz, double rate, size_t from, size_t length)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = from; i < from + length; ++i)
        {
            re += x[i] * std::cos (2.0 * pi * hz * (double) i / rate);
            im += x[i] * std::sin (2.0 * pi * hz * (double) i / rate);
        }
        return 2.0 * std::sqrt (re * re + im * im) / (double) length;
    }

    inline double toDb (double v) { return v > 1e-12 ? 20.0 * std::log10 (v) : -240.0; }
}
