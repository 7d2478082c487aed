#include "tests/support/AllocationCounter.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

using namespace harness;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    enum class Leave { bypass, listen };

    struct SwitchCase
    {
        float limiterOn;
        int factor;
        float dcBlocker;
        Leave leave;

        std::string name() const
        {
            return std::string (leave == Leave::bypass ? "bypass" : "listen") + (limiterOn > 0.5f ? ", limiter" : "")
                   + ", " + std::to_string (factor) + "x" + (dcBlocker > 0.5f ? ", DC blocker" : "");
        }
    };

    std::vector<SwitchCase> switchCases()
    {
        std::vector<SwitchCase> cases;
        for (Leave leave : { Leave::bypass, Leave::listen })
            for (float limiterOn : { 0.0f, 1.0f })
                for (int factor : { 1, 8 })
                    for (float dc : { 0.0f, 1.0f })
                        cases.push_back ({ limiterOn, factor, dc, leave });
        return cases;
    }

    /** Feeds `input` from `from` on in blocks, bypassed by the host or processed; appends channel 0 to `out`. */
    void feed (SorrelinAudioProcessor& p, const std::vector<float>& input, size_t from, size_t to, bool bypassed,
               std::vector<float>& out)
    {
        juce::MidiBuffer midi;
        for (size_t start = from; start < to; start += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, to - start);
            juce::AudioBuffer<float> buffer (2, n);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input.data() + start, n);
            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
    }

    /** Runs input[0, a) processed, [a, b) bypassed or listened to, [b, end) processed again. */
    std::vector<float> runThroughSwitch (SorrelinAudioProcessor& p, const SwitchCase& c, const std::vector<float>& x,
                                         size_t a, size_t b)
    {
        std::vector<float> out;
        feed (p, x, 0, a, false, out);
        if (c.leave == Leave::listen)
            set (p, ParamIndex::bpFilterListenOn, 1.0f);
        feed (p, x, a, b, c.leave == Leave::bypass, out);
        if (c.leave == Leave::listen)
            set (p, ParamIndex::bpFilterListenOn, 0.0f);
        feed (p, x, b, x.size(), false, out);
        return out;
    }

    void configure (SorrelinAudioProcessor& p, const SwitchCase& c)
    {
        prepare (p, rate, block);
        set (p, ParamIndex::limiterOn, c.limiterOn);
        set (p, ParamIndex::overSampleFactor, (float) c.factor);
        set (p, ParamIndex::dcBlocker, c.dcBlocker);
        set (p, ParamIndex::bpFilterOn, c.leave == Leave::listen ? 1.0f : 0.0f);
    }

    float largestStep (const std::vector<float>& y, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
            step = std::max (step, std::abs (y[i] - y[i - 1]));
        return step;
    }

    float peak (const std::vector<float>& y, size_t from, size_t to)
    {
        float m = 0.0f;
        for (size_t i = from; i < to; ++i)
            m = std::max (m, std::abs (y[i]));
        return m;
    }
}

TEST (Switching, LeavingBypassOrBandListenPlaysNothingHeardBeforeIt)
{
    // A loud sine, then silence while bypassed or listened to, then processing again: whatever the lines and
    // filters held of the sine must not come back.
    std::vector<float> x ((size_t) 84 * block, 0.0f);
    const auto loud = sine (440.0, rate, 40 * block, 0.9f);
    std::copy (loud.begin(), loud.end(), x.begin());

    for (const auto& c : switchCases())
    {
        SCOPED_TRACE (c.name());
        SorrelinAudioProcessor p;
        configure (p, c);
        const auto y = runThroughSwitch (p, c, x, 40 * block, 80 * block);
        EXPECT_LT (peak (y, 80 * block, y.size()), 1e-4f);
    }
}

TEST (Switching, ASineThroughLeavingBypassOrBandListenHasNoStep)
{
    // With the tubes out of the way all three paths give the same sine as late as reported, so any step
    // larger than the sine's own comes from the switch. The band is a band-pass at the sine's frequency.
    // No whole number of periods fits the bypassed stretch, so a state kept from before it is out of phase.
    // A host may also start the instance bypassed or listening: what it heard then is what the switch leaves.
    const auto x = sine (997.0, rate, 90 * block, 0.5f);
    const float ownStep = largestStep (x, 0, x.size());

    for (size_t from : { (size_t) 30 * block, (size_t) 0 })
        for (const auto& c : switchCases())
        {
            SCOPED_TRACE (c.name() + (from == 0 ? ", from the first block" : ""));
            SorrelinAudioProcessor p;
            configure (p, c);
            makeTransparent (p);
            set (p, ParamIndex::dcBlocker, c.dcBlocker);
            set (p, ParamIndex::bpFilterFreq, 997.0f);

            const auto y = runThroughSwitch (p, c, x, from, 60 * block);
            EXPECT_LE (largestStep (y, 60 * block, 75 * block), ownStep * 1.02f);
            // and the sine goes on at its level: no gap while the processed path fills
            EXPECT_GT (peak (y, 60 * block, 61 * block), 0.45f);
        }
}

namespace
{
    // Every stage away from the defaults: input gain, all three drives and tubes, a grid switch, bias, band
    // split, the tubes' low-pass, oversampling, inter-modulation, limiter, DC blocker, output gain and mix.
    constexpr const char* defaultsState = R"({ "version": 66049 })";
    constexpr const char* everyStageState = R"({
        "version": 66049, "Out Gain": -9.0, "Mix": 40.0, "In Gain": 4.0, "Full Grid Stage 1": 1.0,
        "BPFilterOn": 1.0, "BPFilterFreq": 3000.0, "BPFilterType": 5.0, "Limiter On": 1.0,
        "Limiter Release": 60.0, "Stage1 Drive": 9.0, "Stage2 Drive": 6.0, "Stage3 Drive": 6.0,
        "Stage1 Tube": 6.0, "Stage2 Tube": 2.0, "Stage3 Tube": 7.0, "Bias Class A": 70.0,
        "Tubes LowPass": 9000.0, "param_29": 0.0, "OverSampleFactor": 4.0, "Inter Mod": 25.0 })";

    void load (SorrelinAudioProcessor& p, const char* state)
    {
        const std::string text (state);
        p.setStateInformation (text.data(), (int) text.size());
    }

    /** Channel 0 of `x` through a processor made afresh with `state`; its second half is that state's steady sound. */
    std::vector<float> runFresh (const char* state, const std::vector<float>& x)
    {
        SorrelinAudioProcessor p;
        prepare (p, rate, block);
        load (p, state);
        return run (p, x, block);
    }
}

TEST (Switching, APresetChangeWhilePlayingMovesSmoothlyToTheNewSound)
{
    // A -18 dBFS sine through a change between two states that differ in every stage, both ways. The output
    // must neither drop out nor rise above the louder of the two steady sounds, and no sample step may be
    // larger than the steady sounds' own.
    const float amplitude = 0.125893f;
    const int second = (int) rate;
    const auto x = sine (1000.0, rate, 2 * second, amplitude);

    struct Steady { float peak, step; };
    auto steady = [&] (const char* state)
    {
        const auto y = runFresh (state, x);
        return Steady { peak (y, (size_t) second, y.size()), largestStep (y, (size_t) second, y.size()) };
    };

    struct Case { const char* name; const char* from; const char* to; };
    for (const Case& c : { Case { "defaults to every stage", defaultsState, everyStageState },
                           Case { "every stage to defaults", everyStageState, defaultsState } })
    {
        SCOPED_TRACE (c.name);
        const Steady a = steady (c.from), b = steady (c.to);
        ASSERT_GT (std::min (a.peak, b.peak), 0.02f);

        SorrelinAudioProcessor p;
        prepare (p, rate, block);
        load (p, c.from);
        std::vector<float> y;
        feed (p, x, 0, (size_t) second, false, y);
        load (p, c.to);
        feed (p, x, (size_t) second, x.size(), false, y);

        const size_t from = (size_t) second, to = (size_t) second + (size_t) second / 4;
        EXPECT_LE (peak (y, from, to), std::max (a.peak, b.peak) * 1.06f);                 // +0.5 dB
        EXPECT_LE (largestStep (y, from, to), std::max (a.step, b.step) * 1.1f);

        // Level over each whole period of the sine: never far below the quieter sound.
        float lowest = 1.0f;
        for (size_t start = from; start + 48 <= to; start += 48)
            lowest = std::min (lowest, peak (y, start, start + 48));
        EXPECT_GE (lowest, std::min (a.peak, b.peak) * 0.5f);                              // -6 dB

        // Once the fade is over (the new path's latency and 10 ms) the level is the new sound's, not one that
        // is still gliding towards it.
        for (size_t start = from + 960; start + 48 <= to; start += 48)
        {
            const float level = peak (y, start, start + 48);
            ASSERT_NEAR (level, b.peak, b.peak * 0.06f) << "period at " << start - from << " samples";
        }
    }
}

TEST (Switching, LoadsOnAnotherThreadNeverReachTheOutputHalfApplied)
{
    // A load writes one parameter after another while blocks keep coming. Were a block to take the new
    // drives with the old output gain, or the reverse, the output would leave the range of both sounds.
    const float amplitude = 0.125893f;
    const auto x = sine (1000.0, rate, 4 * block * 48, amplitude); // a whole number of periods per 4 blocks

    auto steadyPeak = [&] (const char* state)
    {
        const auto y = runFresh (state, x);
        return peak (y, y.size() / 2, y.size());
    };
    const float louder = std::max (steadyPeak (defaultsState), steadyPeak (everyStageState));

    SorrelinAudioProcessor p;
    prepare (p, rate, block);
    load (p, defaultsState);
    std::vector<float> settle;
    feed (p, x, 0, x.size(), false, settle);

    Watchdog watchdog ("loads beside the audio thread", std::chrono::seconds (60));
    std::atomic<bool> loading { true };
    std::atomic<int> blocks { 0 };
    float highest = 0.0f;

    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, block);
        for (size_t start = 0; loading.load() || blocks.load() % 200 != 0; start = (start + block) % x.size())
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, x.data() + start, block);
            p.processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                highest = std::max (highest, std::abs (buffer.getSample (0, i)));
            ++blocks;
        }
    });

    // Each load pauses half-way, after the first drive, for a few blocks: the gains, the mix and the limiter
    // are new by then, the other drives, the tubes and the oversampling still old.
    struct HalfWay : juce::AudioProcessorParameter::Listener
    {
        std::atomic<int>& blocks;
        explicit HalfWay (std::atomic<int>& counter) : blocks (counter) {}
        void parameterValueChanged (int, float) override
        {
            const int from = blocks.load();
            while (blocks.load() < from + 3)
                std::this_thread::yield();
        }
        void parameterGestureChanged (int, bool) override {}
    } halfWay (blocks);
    p.floatParameter (ParamIndex::stage1Drive)->addListener (&halfWay);

    // Each load starts while blocks are running and after the last one's fade is over.
    for (int i = 0; i < 12; ++i)
    {
        const int from = blocks.load();
        while (blocks.load() < from + 10)
            std::this_thread::yield();
        load (p, i % 2 == 0 ? everyStageState : defaultsState);
    }
    loading = false;
    audio.join();
    p.floatParameter (ParamIndex::stage1Drive)->removeListener (&halfWay);

    EXPECT_LE (highest, louder * 1.06f);
}

TEST (Switching, SwitchingAllocatesNothingOnTheAudioThread)
{
    // Every kind of switch, with blocks of the prepared size and larger ones that run in pieces.
    for (int n : { 512, 3000 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << n);
        SorrelinAudioProcessor p;
        prepare (p, rate, 512);
        load (p, everyStageState);
        const auto x = sine (440.0, rate, 20 * n, 0.5f);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, n);
        auto blocks = [&] (int count, bool bypassed)
        {
            std::size_t count0 = 0;
            for (int b = 0; b < count; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, x.data() + (size_t) b * (size_t) n, n);
                allocations::Scope scope;
                if (bypassed)
                    p.processBlockBypassed (buffer, midi);
                else
                    p.processBlock (buffer, midi);
                count0 += scope.count();
            }
            return count0;
        };

        blocks (4, false);
        EXPECT_EQ (blocks (2, true), 0u);
        EXPECT_EQ (blocks (4, false), 0u) << "leaving bypass";
        set (p, ParamIndex::bpFilterListenOn, 1.0f);
        EXPECT_EQ (blocks (4, false), 0u) << "band listen on";
        set (p, ParamIndex::bpFilterListenOn, 0.0f);
        EXPECT_EQ (blocks (4, false), 0u) << "band listen off";
        load (p, defaultsState);
        EXPECT_EQ (blocks (4, false), 0u) << "a load";

        TransportPlayHead head;
        p.setPlayHead (&head);
        head.playing = true;
        EXPECT_EQ (blocks (4, false), 0u) << "a start of playback";
        head.playing = false;
        load (p, everyStageState);
        blocks (1, false);
        head.playing = true;
        EXPECT_EQ (blocks (4, false), 0u) << "a start of playback while a load fades in";
        p.setPlayHead (nullptr);
    }
}

TEST (Switching, AHostsPrepareAgainStartsFromSilence)
{
    // A host deactivates and activates the plug-in, or changes the block size, while it plays or bypasses it:
    // silence in must give silence out afterwards, processed or bypassed, nothing of the sine before.
    struct Case { bool bypassed; int factor; int blockAfter; };
    const auto loud = sine (440.0, rate, 20 * block, 0.9f);
    const std::vector<float> silence ((size_t) 20 * block, 0.0f);

    for (bool bypassed : { false, true })
        for (int factor : { 1, 8 })
            for (int blockAfter : { block, 256 })
            {
                SCOPED_TRACE (testing::Message() << (bypassed ? "bypassed, " : "processed, ") << factor << "x, blocks of "
                                                 << blockAfter << " after");
                SorrelinAudioProcessor p;
                prepare (p, rate, block);
                set (p, ParamIndex::limiterOn, 1.0f);
                set (p, ParamIndex::overSampleFactor, (float) factor);
                set (p, ParamIndex::outGain, 6.0f);

                std::vector<float> before;
                feed (p, loud, 0, loud.size() / 2, false, before);
                feed (p, loud, loud.size() / 2, loud.size(), bypassed, before);
                ASSERT_GT (peak (before, before.size() - (size_t) block, before.size()), 0.5f);

                p.releaseResources();
                prepare (p, rate, blockAfter);

                // The host goes on as it was, then (when it bypassed) plays the plug-in again.
                juce::MidiBuffer midi;
                std::vector<float> after;
                for (size_t start = 0; start < silence.size(); start += (size_t) blockAfter)
                {
                    juce::AudioBuffer<float> buffer (2, blockAfter);
                    buffer.clear();
                    if (bypassed && start < silence.size() / 2)
                        p.processBlockBypassed (buffer, midi);
                    else
                        p.processBlock (buffer, midi);
                    after.insert (after.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockAfter);
                }
                EXPECT_LT (peak (after, 0, after.size()), 1e-4f);
            }
}

TEST (Switching, EngagingBypassFadesToTheBypassedSound)
{
    // A 60 Hz sine, the processed path 12 dB louder than the bypassed one and as late. The host bypasses for
    // longer than a fade, then for less than one (processing comes back half-way), then leaves bypass: no
    // sample step may be larger than 1.5 times the louder sound's own.
    constexpr int n = 128;
    const auto x = sine (60.0, rate, 400 * n, 0.2f);
    const float ownStep = largestStep (x, 0, x.size()) * std::pow (10.0f, 12.0f / 20.0f);
    const auto bypassedBlock = [] (size_t b) { return (b >= 40 && b < 120) || (b >= 200 && b < 202); };

    for (float limiterOn : { 0.0f, 1.0f })
        for (int factor : { 1, 8 })
        {
            SCOPED_TRACE (testing::Message() << factor << "x" << (limiterOn > 0.5f ? ", limiter" : ""));
            SorrelinAudioProcessor p;
            prepare (p, rate, n);
            makeTransparent (p);
            set (p, ParamIndex::limiterOn, limiterOn);
            set (p, ParamIndex::overSampleFactor, (float) factor);
            set (p, ParamIndex::outGain, 12.0f);

            juce::MidiBuffer midi;
            std::vector<float> y;
            for (size_t b = 0; b < 300; ++b)
            {
                juce::AudioBuffer<float> buffer (2, n);
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, x.data() + b * n, n);
                if (bypassedBlock (b))
                    p.processBlockBypassed (buffer, midi);
                else
                    p.processBlock (buffer, midi);
                y.insert (y.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            }

            // Each sound at its own level: the processed one before bypass, the bypassed one well into it.
            ASSERT_NEAR (peak (y, 20 * n, 40 * n), 0.8f, 0.03f);
            ASSERT_NEAR (peak (y, 80 * n, 120 * n), 0.2f, 0.01f);
            for (size_t at : { 40, 120, 200, 202 })
                EXPECT_LE (largestStep (y, (at - 2) * n, (at + 10) * n), ownStep * 1.5f) << "switch at block " << at;
        }
}

TEST (Switching, BlocksDuringALoadKeepEveryOldSettingUntilItIsIn)
{
    // Blocks run while a load is half-way: after it has moved the limiter's release from 10 ms to 1 ms (which
    // shortens the limiter's look-ahead), before it has moved the first drive. They must go on with every old
    // setting, and the load's end cross-fade to the new sound: no step above the steady sounds' own.
    constexpr const char* release10 = R"({ "version": 66049, "Limiter On": 1.0, "Limiter Release": 10.0,
                                           "Stage1 Drive": 3.0 })";
    constexpr const char* release1 = R"({ "version": 66049, "Limiter On": 1.0, "Limiter Release": 1.0 })";
    const auto x = sine (1000.0, rate, 60 * block, 0.5f);

    auto steadyStep = [&] (const char* state)
    {
        const auto y = runFresh (state, x);
        return largestStep (y, y.size() / 2, y.size());
    };
    const float ownStep = std::max (steadyStep (release10), steadyStep (release1));

    SorrelinAudioProcessor p;
    prepare (p, rate, block);
    load (p, release10);
    std::vector<float> y;
    size_t position = 0;
    auto blocks = [&] (int count)
    {
        feed (p, x, position, position + (size_t) count * block, false, y);
        position += (size_t) count * block;
    };
    blocks (30);

    // The blocks run from inside the load, as an audio thread's would while the loading thread is held up.
    struct HalfWay : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> runBlocks;
        void parameterValueChanged (int, float) override { runBlocks(); }
        void parameterGestureChanged (int, bool) override {}
    } halfWay;
    halfWay.runBlocks = [&] { blocks (4); };
    p.floatParameter (ParamIndex::stage1Drive)->addListener (&halfWay);
    load (p, release1);
    p.floatParameter (ParamIndex::stage1Drive)->removeListener (&halfWay);
    ASSERT_EQ (position, (size_t) 34 * block) << "the load ran the blocks half-way";
    blocks (26);

    EXPECT_LE (largestStep (y, 29 * block, y.size()), ownStep * 1.1f);
}

namespace
{
    enum class AtStart { nothing, emptyBlock, loadFading };

    struct StartCase
    {
        const char* name;
        int factor;
        float limiterOn;
        float bandSplitOn;
        AtStart alsoAtStart;
        int blockSize;
        float margin;   // over the tone's own largest step
    };
}

TEST (Switching, ALiveToneThroughAStartOfPlaybackHasNoStep)
{
    // A steady tone monitored through the plug-in while the host's transport starts, stops and starts again
    // somewhere else. Each start resets the channels' histories (the oversampler's and the band filters' among
    // them); what is heard must move to the reset path without a step between neighbouring samples larger than
    // the tone's own, and without a dip in its level.
    const StartCase cases[] = {
        { "1x", 1, 0.0f, 0.0f, AtStart::nothing, 256, 1.02f },
        { "1x, limiter", 1, 1.0f, 0.0f, AtStart::nothing, 256, 1.02f },
        { "8x", 8, 0.0f, 0.0f, AtStart::nothing, 256, 1.02f },
        { "8x, limiter", 8, 1.0f, 0.0f, AtStart::nothing, 256, 1.02f },
        { "8x, limiter, blocks of 32", 8, 1.0f, 0.0f, AtStart::nothing, 32, 1.02f },
        { "8x, limiter, the host starts with an empty block", 8, 1.0f, 0.0f, AtStart::emptyBlock, 256, 1.02f },
        // The block before the start ends a load, whose fade is under way at the start.
        { "8x, limiter, a load fading in", 8, 1.0f, 0.0f, AtStart::loadFading, 256, 1.02f },
        // The band filters start again from cleared states: a little of their onset rings on into the fade
        // (a step up to 1.1 times the tone's own here, from 1.5 to 2.3 times without the fade).
        { "1x, band split", 1, 0.0f, 1.0f, AtStart::nothing, 256, 1.15f },
        { "8x, limiter, band split", 8, 1.0f, 1.0f, AtStart::nothing, 256, 1.15f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int n = c.blockSize;
        const int blocks = 25600 / n;
        const size_t starts[] = { (size_t) blocks * 3 / 10, (size_t) blocks * 7 / 10 };
        const auto playing = [&] (size_t b) { return (b >= starts[0] && b < (size_t) blocks / 2) || b >= starts[1]; };
        const auto x = sine (220.0, rate, blocks * n, 0.5f);

        SorrelinAudioProcessor p;
        prepare (p, rate, n);
        set (p, ParamIndex::limiterOn, c.limiterOn);
        set (p, ParamIndex::overSampleFactor, (float) c.factor);
        set (p, ParamIndex::bpFilterOn, c.bandSplitOn);
        const std::string sameSettings = "{ \"version\": 66049, \"Limiter On\": " + std::to_string (c.limiterOn)
                                         + ", \"OverSampleFactor\": " + std::to_string (c.factor)
                                         + ", \"BPFilterOn\": " + std::to_string (c.bandSplitOn) + " }";
        TransportPlayHead head;
        p.setPlayHead (&head);

        juce::MidiBuffer midi;
        std::vector<float> y;
        for (size_t b = 0; b < (size_t) blocks; ++b)
        {
            const bool starting = b == starts[0] || b == starts[1];
            if (b == starts[1])
                head.time = 10 * (juce::int64) rate; // a locate
            if ((b + 1 == starts[0] || b + 1 == starts[1]) && c.alsoAtStart == AtStart::loadFading)
                p.setStateInformation (sameSettings.data(), (int) sameSettings.size());

            head.playing = playing (b);
            if (starting && c.alsoAtStart == AtStart::emptyBlock)
            {
                juce::AudioBuffer<float> empty (2, 0);
                p.processBlock (empty, midi);
            }

            juce::AudioBuffer<float> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, x.data() + b * (size_t) n, n);
            p.processBlock (buffer, midi);
            y.insert (y.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            if (head.playing)
                head.time += n;

            if (b + 1 == (size_t) blocks / 2 || b + 1 == (size_t) blocks)
            {
                // The reset did happen: nothing of the levels from before the start is left.
                const auto& history = p.mChannelStates[0].msHistory;
                const size_t sinceStart = b + 1 - (b < starts[1] ? starts[0] : starts[1]);
                int leftOver = 0;
                for (size_t k = sinceStart + 1; k < sinceStart + 20; ++k)
                    leftOver += history.fromNewest ((int) k) != 0.0f ? 1 : 0;
                EXPECT_EQ (leftOver, 0) << "at block " << b;
                EXPECT_GT (history.fromNewest (0), 0.01f);
            }
        }
        p.setPlayHead (nullptr);

        const size_t steadyFrom = (size_t) blocks / 10 * (size_t) n, steadyTo = starts[0] * (size_t) n;
        const float ownStep = largestStep (y, steadyFrom, steadyTo), level = peak (y, steadyFrom, steadyTo);
        ASSERT_GT (ownStep, 0.01f);
        for (size_t start : starts)
        {
            const size_t from = start * (size_t) n, to = from + 2560;
            EXPECT_LE (largestStep (y, from - 1, to), ownStep * c.margin) << "start at " << from;
            for (size_t period = from; period + 219 <= to; period += 219)
                EXPECT_GT (peak (y, period, period + 219), level * 0.9f) << "period at " << period - from;
        }
    }
}
