#include "plugin/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <new>
#include <thread>
#include <vector>

// The value-tree state as this build compiles it: built from a parameter layout, it runs no flush timer of its own
// (a juce::Timer cannot be stopped from a host's thread while it calls back); the processor copies the parameter
// values into the tree on the message thread, while a host may construct or destroy it on a thread of its own.

namespace
{
    struct BareProcessor : juce::AudioProcessor
    {
        const juce::String getName() const override { return "bare"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    /** Reports when the value-tree state reads its default, which it does as it adds the parameter. */
    struct WatchedParameter : juce::AudioParameterFloat
    {
        WatchedParameter (const juce::String& id, std::function<void()>& onRead)
            : juce::AudioParameterFloat (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, 0.5f), read (onRead) {}

        float getDefaultValue() const override
        {
            if (read)
                read();
            return 0.5f; // normalised, as the framework's own
        }

        std::function<void()>& read;
    };

    bool flushTimerRuns (juce::AudioProcessorValueTreeState& state)
    {
        // The timer base is private: a C-style cast reaches it.
        return ((juce::Timer&) state).isTimerRunning();
    }
}

TEST (ValueTreeState, AStateBuiltFromALayoutRunsNoFlushTimerOfItsOwn)
{
    // Running, the state's own timer could flush while the constructing thread still fills the parameter table,
    // and while a host thread destroys the state.
    BareProcessor processor;
    std::function<void()> onRead;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const char* id : { "first", "second", "third" })
        layout.add (std::make_unique<WatchedParameter> (id, onRead));

    alignas (juce::AudioProcessorValueTreeState) std::byte storage[sizeof (juce::AudioProcessorValueTreeState)];
    auto* state = reinterpret_cast<juce::AudioProcessorValueTreeState*> (storage);
    int reads = 0, readsWhileTheTimerRan = 0;
    onRead = [&]
    {
        ++reads;
        readsWhileTheTimerRan += flushTimerRuns (*state) ? 1 : 0;
    };

    new (storage) juce::AudioProcessorValueTreeState (processor, nullptr, "Params", std::move (layout));
    onRead = nullptr;

    EXPECT_GE (reads, 3);
    EXPECT_EQ (readsWhileTheTimerRan, 0);
    EXPECT_FALSE (flushTimerRuns (*state));
    state->~AudioProcessorValueTreeState();
}

TEST (ValueTreeState, TheProcessorsStateIsWholeAndFlushesOnceConstructed)
{
    // Outlives the processor: its destruction stops the flush, waiting for one under way.
    const Watchdog watchdog ("constructing, flushing and destroying a processor", std::chrono::seconds (20));
    SorrelinAudioProcessor p;
    auto& state = *p.valueTreeState;
    EXPECT_FALSE (flushTimerRuns (state)) << "the state's own timer, which no other thread can stop safely";
    EXPECT_EQ (state.state.getNumChildren(), p.getParameters().size()) << "a parameter without its tree";

    p.setParameterValue (ParamIndex::outGain, 3.0f, 0);
    const auto tree = state.state.getChildWithProperty ("id", sParameterDefs.at (ParamIndex::outGain).name);
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs ((float) tree.getProperty ("value") - 3.0f) < 1.0e-5f; }, 2000));
}

namespace
{
    /** Reads the flush's interval inside the flush that finds a change, before it sets its next one. */
    struct FlushWatch : juce::ValueTree::Listener
    {
        explicit FlushWatch (SorrelinAudioProcessor& p) : processor (p) {}

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            intervalOfTheFlushThatFoundIt = processor.getValueTreeFlushIntervalMs();
        }

        SorrelinAudioProcessor& processor;
        int intervalOfTheFlushThatFoundIt = 0;
    };
}

TEST (ValueTreeState, TheFlushRunsLessAndLessOftenWhileNothingChangesAndSoonAgainAfterAChange)
{
    const Watchdog watchdog ("the value-tree flush's intervals", std::chrono::seconds (30));
    SorrelinAudioProcessor p;
    const auto tree = p.valueTreeState->state.getChildWithProperty ("id", sParameterDefs.at (ParamIndex::outGain).name);
    ASSERT_TRUE (tree.isValid());
    const auto inTheTree = [&] (float value) { return std::abs ((float) tree.getProperty ("value") - value) < 1.0e-5f; };
    constexpr int soon = SorrelinAudioProcessor::valueTreeFlushAfterChangeMs;
    constexpr int idle = SorrelinAudioProcessor::valueTreeFlushIdleMs;

    {
        SCOPED_TRACE ("on its own timer");
        EXPECT_LT (p.getValueTreeFlushIntervalMs(), idle);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return p.getValueTreeFlushIntervalMs() == idle; }, 10000))
            << "an idle flush still runs every " << p.getValueTreeFlushIntervalMs() << " ms";

        // As host automation arrives: on a thread that may not start a timer. The change waits for the idle
        // flush, and the flush comes soon again after it.
        FlushWatch watch (p);
        p.valueTreeState->state.addListener (&watch);
        std::thread host ([&] { p.setParameterValue (ParamIndex::outGain, 3.0f, 0); });
        host.join();

        EXPECT_TRUE (pumpMessagesUntil ([&] { return inTheTree (3.0f); }, 5000)) << "the change never reached the tree";
        const int intervalAfter = p.getValueTreeFlushIntervalMs();
        p.valueTreeState->state.removeListener (&watch);
        EXPECT_EQ (watch.intervalOfTheFlushThatFoundIt, idle);
        EXPECT_LT (intervalAfter, idle) << "the flush stayed at the idle interval after a change";
    }

    {
        SCOPED_TRACE ("flushes called one after another on the message thread, where the timer cannot come between");
        p.setParameterValue (ParamIndex::outGain, 2.0f, 0);
        p.flushValueTree();
        EXPECT_TRUE (inTheTree (2.0f));
        EXPECT_EQ (p.getValueTreeFlushIntervalMs(), soon);

        // Each flush that finds nothing waits longer, up to the idle interval, which it keeps; a few flushes get
        // there, so that an idle instance soon wakes for it only once an idle interval.
        std::vector<int> intervals { soon };
        for (int i = 0; i < 10; ++i)
        {
            p.flushValueTree();
            intervals.push_back (p.getValueTreeFlushIntervalMs());
        }
        for (size_t i = 1; i < intervals.size(); ++i)
            EXPECT_TRUE (intervals[i] == idle || intervals[i] > intervals[i - 1])
                << "flush " << i << ": " << intervals[i - 1] << " ms, then " << intervals[i] << " ms";
        EXPECT_EQ (intervals[6], idle) << "not idle after six flushes that found nothing";
        EXPECT_EQ (intervals.back(), idle);

        // A flush makes no copy of the tree: one that finds nothing allocates nothing.
        const allocations::Scope counting;
        p.flushValueTree();
        EXPECT_EQ (counting.count(), 0u) << "allocations in a flush that found nothing";
    }

    {
        SCOPED_TRACE ("stopped, as the first step of taking the state down");
        p.stopValueTreeFlushing();
        p.setParameterValue (ParamIndex::outGain, 1.0f, 0);
        p.flushValueTree();
        EXPECT_EQ (p.getValueTreeFlushIntervalMs(), 0) << "a flush started the stopped timer again";
    }
}
