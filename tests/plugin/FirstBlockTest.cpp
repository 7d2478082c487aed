#include "tests/support/AllocationCounter.h"
#include "tests/support/Levels.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>

using namespace harness;

// A host that reopens a session makes the instance, restores its state before or after preparing it, and plays;
// one that runs no plug-in while stopped does the same at every first play. Nothing has been heard yet, so
// nothing may glide in: the level of a steady tone is the restored setting's from the first processed sample.
// Only a load while audio runs has an old sound to cross-fade from.

namespace
{
    /** A factory preset as a user saved it in a session: with its Out Gain moved. */
    juce::MemoryBlock savedSession (const juce::String& factoryPreset, float outGainDb)
    {
        juce::MemoryBlock preset;
        EXPECT_TRUE (juce::File (juce::String (SORRELIN_SOURCE_DIR) + "/resources/bundle/factory/" + factoryPreset
                                 + ".json").loadFileAsData (preset)) << factoryPreset;
        SorrelinAudioProcessor p;
        p.setStateInformation (preset.getData(), (int) preset.getSize());
        set (p, ParamIndex::outGain, outGainDb);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }

    enum class Order
    {
        restoreThenPrepare,     // a host that restores before it activates
        prepareThenRestore,     // a restore between prepareToPlay and the first block
        emptyBlockThenRestore,  // a restore after a block without samples: still nothing heard
        presetThenPlay,         // a preset picked before the first block
        defaultPreset,          // the user's default preset, applied while the instance is made
        nothing,                // a fresh instance that plays at once, at its own start-up setting
        reprepared,             // played, deactivated, restored, activated again: the old sound is gone
        resetThenRestore,       // played, reset by the host between blocks, restored: the same without a prepare
        loadAfterPlaying        // a restore while audio runs: it cross-fades, then holds the new level
    };

    const char* nameOf (Order o)
    {
        switch (o)
        {
            case Order::restoreThenPrepare: return "restore, then prepare";
            case Order::prepareThenRestore: return "prepare, then restore";
            case Order::emptyBlockThenRestore: return "an empty block, then restore";
            case Order::presetThenPlay:     return "preset picked before the first block";
            case Order::defaultPreset:      return "default preset";
            case Order::nothing:            return "no restore";
            case Order::reprepared:         return "restore while deactivated";
            case Order::resetThenRestore:   return "reset, then restore";
            case Order::loadAfterPlaying:   return "load after playing";
        }
        return "";
    }

    struct Played
    {
        std::vector<float> out;
        size_t checkFrom = 0;   // the first sample that must be at the settled level
    };

    /** A steady tone through an instance that got `state` in the given order; channel 0 of what it played. */
    Played play (Order order, const juce::MemoryBlock& state, double rate, int block)
    {
        PresetFolders folders;
        const auto restore = [&state] (SorrelinAudioProcessor& p)
        {
            ASSERT_TRUE (p.restoreState (state.getData(), (int) state.getSize()));
        };
        if (order == Order::defaultPreset)
            PresetFolders::write (folders.localUserFolder().getChildFile ("SorrelinDefault.json"), state.toString());

        SorrelinAudioProcessor p;
        setLayout (p, 2);
        const auto played = (size_t) (0.3 * rate);
        const auto tone = sine (levels::toneHz, rate, (int) (played + (size_t) rate), levels::toneAmplitude);
        const auto before = std::vector<float> (tone.begin(), tone.begin() + (std::ptrdiff_t) played);
        const auto after = std::vector<float> (tone.begin() + (std::ptrdiff_t) played, tone.end());

        Played r;
        switch (order)
        {
            case Order::restoreThenPrepare:
                restore (p);
                p.prepareToPlay (rate, block);
                break;
            case Order::prepareThenRestore:
                p.prepareToPlay (rate, block);
                restore (p);
                break;
            case Order::emptyBlockThenRestore:
            {
                p.prepareToPlay (rate, block);
                juce::AudioBuffer<float> empty (2, 0);
                juce::MidiBuffer midi;
                p.processBlock (empty, midi);
                restore (p);
                break;
            }
            case Order::presetThenPlay:
            {
                const auto file = PresetFolders::write (folders.base.getChildFile ("Session.json"), state.toString());
                p.prepareToPlay (rate, block);
                EXPECT_GE (p.loadUserPreset (file.getFullPathName(), 0), 0);
                break;
            }
            case Order::defaultPreset:
            case Order::nothing:
                p.prepareToPlay (rate, block);
                break;
            case Order::reprepared:
                p.prepareToPlay (rate, block);
                run (p, before, block);
                p.releaseResources();
                restore (p);
                p.prepareToPlay (rate, block);
                break;
            case Order::resetThenRestore:
            {
                p.prepareToPlay (rate, block);
                run (p, before, block);
                {
                    // A host may reset on its audio thread.
                    const allocations::Scope scope;
                    p.reset();
                    EXPECT_EQ (scope.count(), 0u) << "allocations in reset()";
                }
                restore (p);
                break;
            }
            case Order::loadAfterPlaying:
                p.prepareToPlay (rate, block);
                run (p, before, block);
                restore (p);
                // the new path fills its latency, then fades in over 10 ms
                r.checkFrom = (size_t) std::lround (0.01 * rate);
                break;
        }

        r.checkFrom += (size_t) p.computeLatencySamples();
        r.out = run (p, after, block);
        return r;
    }

    struct Rate { double hz; int block; };
}

TEST (FirstBlock, ARestoredStateIsInForceFromTheFirstBlockWhateverTheOrder)
{
    // Out Gain far from the default both ways, and a preset that mixes in the dry signal.
    struct Saved { const char* name; juce::MemoryBlock state; };
    const Saved saved[] = {
        { "Analog Sheen at -9.6 dB", savedSession ("Mix Bus/Analog Sheen", -9.6f) },
        { "Silky Presence at +4 dB", savedSession ("Vocals/Silky Presence", 4.0f) },
        { "Crushed Room at +6 dB, mix 40 %", savedSession ("Drums/Crushed Room", 6.0f) },
    };
    const Order orders[] = { Order::restoreThenPrepare, Order::prepareThenRestore, Order::emptyBlockThenRestore,
                             Order::presetThenPlay,     Order::defaultPreset,      Order::nothing,
                             Order::reprepared,         Order::resetThenRestore,   Order::loadAfterPlaying };
    const Rate rates[] = { { 44100.0, 256 }, { 48000.0, 512 }, { 96000.0, 1024 } };
    const double toleranceDb = 0.3;

    for (const Rate& rate : rates)
        for (const Saved& s : saved)
            for (Order order : orders)
            {
                if (order == Order::nothing && &s != &saved[0])
                    continue; // it plays no saved state
                const std::string name = std::string (nameOf (order)) + ", "
                                         + (order == Order::nothing ? "start-up setting" : s.name) + ", "
                                         + std::to_string ((int) rate.hz) + " Hz";
                SCOPED_TRACE (name);

                const Played r = play (order, s.state, rate.hz, rate.block);
                const auto window = (size_t) std::lround (rate.hz / 100.0);
                const double settled = levels::settledDb (r.out, 30 * window);
                ASSERT_GT (settled, -40.0);

                const auto off = levels::windowsOff (r.out, r.checkFrom, window, 30, rate.hz, settled, toleranceDb);
                EXPECT_TRUE (off.empty()) << "10 ms windows off the settled level (" << settled << " dB):" << off;
            }
}

TEST (FirstBlock, TheLfoPlaysTheRestoredWaveformFromTheFirstBlock)
{
    // A square LFO on the drives, restored before or after the prepare: no fade from the start-up sine.
    const std::string state = R"({ "version": 66049, "LFO1 Depth": 60.0, "LFO1 Freq": 3.0, "param_25": 7.0,
                                   "param_26": 1.0 })";
    for (bool restoreFirst : { true, false })
    {
        SCOPED_TRACE (restoreFirst ? "restore, then prepare" : "prepare, then restore");
        SorrelinAudioProcessor p;
        setLayout (p, 2);
        if (restoreFirst)
            p.setStateInformation (state.data(), (int) state.size());
        p.prepareToPlay (48000.0, 512);
        if (! restoreFirst)
            p.setStateInformation (state.data(), (int) state.size());

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        {
            allocations::Scope scope;
            p.processBlock (buffer, midi);
            EXPECT_EQ (scope.count(), 0u) << "the first block allocates nothing";
        }

        for (int c = 0; c < 2; ++c)
        {
            const auto& lfo = p.mChannelStates[(size_t) c].lfo;
            EXPECT_EQ (lfo.type, 1) << "channel " << c;
            EXPECT_FALSE (lfo.fadeRamp.target > 0.0f) << "channel " << c << " still fades from the sine";
        }
    }
}

TEST (FirstBlock, AStartOfPlaybackInTheFirstBlockIsNotHeard)
{
    // A host that starts its transport with the instance's first block: the channels are as fresh as the start
    // of playback would make them, so nothing of its reset may be heard later, not even as a cross-fade. The
    // tone comes out as from an instance whose host has no transport at all.
    constexpr int block = 512;
    const auto tone = sine (220.0, 48000.0, 40 * block, 0.5f);
    for (int factor : { 1, 8 })
    {
        SCOPED_TRACE (std::to_string (factor) + "x, limiter");
        std::vector<float> out[2];
        for (bool transport : { false, true })
        {
            SorrelinAudioProcessor p;
            prepare (p, 48000.0, block);
            set (p, ParamIndex::overSampleFactor, (float) factor);
            set (p, ParamIndex::limiterOn, 1.0f);
            TransportPlayHead head;
            head.playing = true;
            if (transport)
                p.setPlayHead (&head);

            juce::MidiBuffer midi;
            for (size_t start = 0; start < tone.size(); start += block)
            {
                juce::AudioBuffer<float> buffer (2, block);
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, tone.data() + start, block);
                p.processBlock (buffer, midi);
                out[transport].insert (out[transport].end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
                head.time += block;
            }
            p.setPlayHead (nullptr);
        }

        float difference = 0.0f;
        for (size_t i = 0; i < tone.size(); ++i)
            difference = std::max (difference, std::abs (out[1][i] - out[0][i]));
        EXPECT_LT (difference, 1e-6f);
    }
}
