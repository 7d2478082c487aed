#include "tests/support/MessagePump.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

using namespace harness;

namespace
{
    constexpr double twoPi = 2.0 * pi;

    /** Counts the value-tree listener calls that arrive off the message thread. */
    struct RecordingProcessor : SorrelinAudioProcessor
    {
        std::atomic<int> changesOffMessageThread { 0 };
        std::atomic<int> changes { 0 };

        void parameterChanged (const juce::String& parameterID, float newValue) override
        {
            ++changes;
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++changesOffMessageThread;
            SorrelinAudioProcessor::parameterChanged (parameterID, newValue);
        }
    };

    /** Listens to one parameter: while `hold` is set, every gesture message keeps the parameter's listener
        lock for 50 ms on the message thread; every value change off the message thread is counted. */
    struct LockHolder : juce::AudioProcessorParameter::Listener
    {
        std::atomic<bool> hold { false };
        std::atomic<int> valueChangesOffMessageThread { 0 };

        void parameterValueChanged (int, float) override
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++valueChangesOffMessageThread;
        }

        void parameterGestureChanged (int, bool) override
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++valueChangesOffMessageThread;
            else if (hold.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    };

    /** The phase in radians that `hz` reaches after `seconds`, from a whole-turn count in double precision. */
    double phaseAfter (double hz, double seconds)
    {
        const double turns = hz * seconds;
        return twoPi * (turns - std::floor (turns));
    }

    double phaseDistance (double a, double b)
    {
        const double d = std::fmod (std::abs (a - b), twoPi);
        return std::min (d, twoPi - d);
    }
}

TEST (TempoSync, ATempoRampNeverMakesTheAudioThreadWaitOrWriteAParameter)
{
    // A host ramping the tempo changes it every block. The message thread meanwhile keeps the rate parameter's
    // listener lock for 50 ms at a time, as a slow listener (a host's automation lane, an editor) may. The
    // audio thread must not take that lock: the framework takes it only to call the listeners, so no value or
    // gesture callback may run on the audio thread, nor parameterChanged.
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int blocks = (int) (10.0 * rate / block);   // 10 s of audio, paced in real time
    constexpr double beats = 1.0;                       // fraction 8

    struct Run
    {
        double worstLfoError = 0.0;   // relative, against the block's own tempo
        double finalBpm = 0.0;
        int parameterChangesOffMessageThread = 0;
        int valueChangesOffMessageThread = 0;
    };

    auto runAudio = [&] (bool ramp)
    {
        RecordingProcessor p;
        prepare (p, rate, block);
        TempoPlayHead head;
        p.setPlayHead (&head);
        p.setLFOBeatFracNr (8);

        auto* rateParameter = p.floatParameter (ParamIndex::lfoFreq);
        LockHolder holder;
        rateParameter->addListener (&holder);
        const int changesBefore = p.changesOffMessageThread.load();

        Run result;
        std::atomic<bool> finished { false };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            auto next = std::chrono::steady_clock::now();

            for (int b = 0; b < blocks; ++b)
            {
                // 90 to 150 bpm over the run; the steady run stays at 120.
                const double bpm = ramp ? 90.0 + 60.0 * b / (blocks - 1) : 120.0;
                head.bpm = bpm;
                buffer.clear();

                p.processBlock (buffer, midi);

                const double synced = bpm / 60.0 / beats;
                const double error = std::abs ((double) p.mChannelStates[0].lfo.frequency - synced) / synced;
                result.worstLfoError = std::max (result.worstLfoError, error);
                result.finalBpm = bpm;

                next += std::chrono::microseconds ((int) (1.0e6 * block / rate));
                std::this_thread::sleep_until (next);
            }
            finished = true;
        });

        {
            const Watchdog watchdog ("the tempo-ramp audio thread", std::chrono::seconds (120));
            holder.hold = true;
            while (! finished.load())
            {
                rateParameter->beginChangeGesture();   // 50 ms under the listener lock
                pumpMessagesFor (5);
                rateParameter->endChangeGesture();     // and again
                pumpMessagesFor (5);
            }
            holder.hold = false;
            audio.join();
        }

        // The rate parameter shows the final synced rate once the message thread has had its turn.
        const auto finalRate = (float) ((float) result.finalBpm / 60.0f / (float) beats);
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return std::abs (p.getParameterValue (ParamIndex::lfoFreq) - finalRate)
                                                     <= 1.0e-6f * finalRate; }))
            << "LFO1 Freq reads " << p.getParameterValue (ParamIndex::lfoFreq) << ", synced rate " << finalRate;
        EXPECT_FLOAT_EQ (p.getParameterValue (ParamIndex::lfoFreq), finalRate);

        result.parameterChangesOffMessageThread = p.changesOffMessageThread.load() - changesBefore;
        result.valueChangesOffMessageThread = holder.valueChangesOffMessageThread.load();
        rateParameter->removeListener (&holder);
        p.setPlayHead (nullptr);
        return result;
    };

    const Run steady = runAudio (false);
    const Run ramped = runAudio (true);

    for (const Run* r : { &steady, &ramped })
    {
        SCOPED_TRACE (r == &steady ? "steady tempo" : "tempo ramp");
        EXPECT_EQ (r->parameterChangesOffMessageThread, 0) << "parameterChanged ran on the audio thread";
        EXPECT_EQ (r->valueChangesOffMessageThread, 0) << "a parameter listener ran on the audio thread, under its lock";
        EXPECT_LT (r->worstLfoError, 1.0e-6) << "the LFO lagged the tempo";
    }
}

TEST (Lfo, ATempoSyncedRateStaysOnTheBeatForMinutes)
{
    // The rate the processor hands its LFOs for a tempo and a beat fraction, stepped as the chain steps it at
    // 96 kHz with 8x oversampling: after three minutes the phase is where the beat count, worked out from the
    // tempo in double precision, puts it. A rate rounded to a float, or to what LFO1 Freq can hold, or taken
    // from a tempo rounded to a float (141.1 bpm is not one), drifts off by more than this within the three
    // minutes.
    struct Case { const char* name; double bpm; int fraction; double beats; };
    const Case cases[] = { { "16 beats at 120 bpm", 120.0, 1, 16.0 }, { "1 beat at 97 bpm", 97.0, 8, 1.0 },
                           { "an eighth of a beat at 133 bpm", 133.0, 17, 0.125 },
                           { "three sixteenths of a beat at 101 bpm", 101.0, 16, 0.1875 },
                           { "an eighth of a beat at 141.1 bpm", 141.1, 17, 0.125 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr double sampleRate = 96000.0, seconds = 180.0;
        constexpr int factor = 8, block = 512;
        SorrelinAudioProcessor p;
        prepare (p, sampleRate, block, 1);
        set (p, ParamIndex::overSampleFactor, (float) factor);
        TempoPlayHead head;
        head.bpm = c.bpm;
        p.setPlayHead (&head);
        p.setLFOBeatFracNr (c.fraction);
        run (p, std::vector<float> (block, 0.0f), block);
        p.setPlayHead (nullptr);

        // One block through the processor; the rest on a copy of its LFO, at the same step rate.
        LFO lfo = p.mChannelStates[0].lfo;
        const double stepRate = sampleRate * factor;
        for (std::int64_t done = 0, total = (std::int64_t) (stepRate * seconds); done < total; done += 4096)
            lfo.advance ((int) std::min<std::int64_t> (4096, total - done));

        const double expected = phaseAfter (c.bpm / 60.0 / c.beats, seconds + block / sampleRate);
        EXPECT_NEAR (phaseDistance (lfo.phaseRadians(), expected), 0.0, 1.0e-5);
    }
}

TEST (TempoSync, TheLfoKeepsItsClockThroughBypassAndBandListen)
{
    // A synced LFO must be on the beat whatever the host did in between: blocks that bypass the plug-in or
    // listen to the band alone advance it exactly as processed blocks do.
    struct Case { const char* name; bool listen; int factor; int waveform; };
    const Case cases[] = { { "bypass, 1x, sine", false, 1, 0 },   { "bypass, 8x, sine", false, 8, 0 },
                           { "bypass, 2x, pulse", false, 2, 6 },  { "band listen, 1x, sine", true, 1, 0 },
                           { "band listen, 4x, noise", true, 4, 7 } };
    constexpr double rate = 48000.0;
    constexpr int block = 480, blocks = 300;

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoPlayHead head;
        head.bpm = 97.0;
        SorrelinAudioProcessor processed, interrupted;

        for (auto* p : { &processed, &interrupted })
        {
            prepare (*p, rate, block);
            p->setPlayHead (&head);
            set (*p, ParamIndex::overSampleFactor, (float) c.factor);
            set (*p, ParamIndex::lfoWaveform, (float) c.waveform);
            p->setLFOBeatFracNr (8);
        }

        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> one (2, block), two (2, block);
            one.clear();
            two.clear();
            processed.processBlock (one, midi);

            // Every other stretch of 40 blocks is bypassed or listened to.
            const bool away = (b / 40) % 2 == 1;
            if (away && ! c.listen)
            {
                interrupted.processBlockBypassed (two, midi);
            }
            else
            {
                set (interrupted, ParamIndex::bpFilterOn, away ? 1.0f : 0.0f);
                set (interrupted, ParamIndex::bpFilterListenOn, away ? 1.0f : 0.0f);
                interrupted.processBlock (two, midi);
            }
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const LFO& a = processed.mChannelStates[(size_t) ch].lfo;
            const LFO& b = interrupted.mChannelStates[(size_t) ch].lfo;
            EXPECT_EQ (b.phase, a.phase) << "channel " << ch;
            EXPECT_EQ (b.lastOutput, a.lastOutput) << "channel " << ch;
        }

        const double expected = phaseAfter (97.0 / 60.0, blocks * block / rate);
        EXPECT_NEAR (phaseDistance (interrupted.mChannelStates[0].lfo.phaseRadians(), expected), 0.0, 1.0e-4);
        processed.setPlayHead (nullptr);
        interrupted.setPlayHead (nullptr);
    }
}
