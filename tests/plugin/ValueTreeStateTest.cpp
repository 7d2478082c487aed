#include "plugin/PluginProcessor.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <new>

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
    SorrelinAudioProcessor p;
    auto& state = *p.valueTreeState;
    EXPECT_FALSE (flushTimerRuns (state)) << "the state's own timer, which no other thread can stop safely";
    EXPECT_EQ (state.state.getNumChildren(), p.getParameters().size()) << "a parameter without its tree";

    p.setParameterValue (ParamIndex::outGain, 3.0f, 0);
    const auto tree = state.state.getChildWithProperty ("id", sParameterDefs.at (ParamIndex::outGain).name);
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs ((float) tree.getProperty ("value") - 3.0f) < 1.0e-5f; }, 2000));
}
