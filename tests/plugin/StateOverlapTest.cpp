#include "plugin/PluginProcessor.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    /** What tells two states apart: the three texts and two parameters, all written by every change of state. */
    struct Look
    {
        const char* name;
        const char* comment;
        const char* author;
        float outGain;
        float mix;
    };

    const Look looks[] = { { "Alpha", "first of two", "Ann", 1.5f, 25.0f },
                           { "Beta", "second, and longer than the first", "Bartholomew", -4.0f, 75.0f } };

    /** The look a saved state has, or -1 when it holds parts of both. */
    int lookOf (const juce::MemoryBlock& block)
    {
        const auto state = juce::JSON::parse (block.toString());

        for (int i = 0; i < (int) std::size (looks); ++i)
        {
            const auto& look = looks[i];
            if (state["currentUserPreset"].toString() == look.name && state["PresetComment"].toString() == look.comment
                && state["PresetMadeBy"].toString() == look.author
                && std::abs ((double) state["Out Gain"] - look.outGain) < 1.0e-3
                && std::abs ((double) state["Mix"] - look.mix) < 1.0e-3)
                return i;
        }

        return -1;
    }
}

class StateOverlap : public testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<SorrelinAudioProcessor>();

        // Each look as a user preset and as a host's state.
        for (const auto& look : looks)
        {
            processor->setParameterValue (ParamIndex::outGain, look.outGain, 0);
            processor->setParameterValue (ParamIndex::mix, look.mix, 0);
            juce::String author (look.author), comment (look.comment);
            ASSERT_TRUE (processor->writeUserPreset (look.name, &author, &comment));
            states.emplace_back();
            processor->getStateInformation (states.back());
            ASSERT_EQ (lookOf (states.back()), (int) states.size() - 1) << states.back().toString();
        }
    }

    PresetFolders folders;
    std::unique_ptr<SorrelinAudioProcessor> processor;
    std::vector<juce::MemoryBlock> states;
};

TEST_F (StateOverlap, AHostsSaveSeesOneWholeStateWhileAnotherThreadChangesIt)
{
    // The host saves on its own thread, again and again, while the state changes between the two looks: a
    // restore on another host thread, or preset loads on the message thread as the editor and MIDI make them.
    // Every save must be one of the looks, never a mixture (under ThreadSanitizer, never a race either).
    Watchdog watchdog ("saves overlapping changes of state", std::chrono::seconds (120));

    struct Case { const char* name; bool presetLoads; };
    for (const auto& c : { Case { "host restores", false }, Case { "preset loads", true } })
    {
        SCOPED_TRACE (c.name);
        // Saving goes on until both sides have done plenty, so the two overlap however the threads are scheduled.
        std::atomic<bool> saving { true };
        std::atomic<int> saves { 0 }, changes { 0 }, mixtures { 0 }, seen[2] = { 0, 0 };

        std::thread host ([&]
        {
            for (; saves < 500 || changes < 300; ++saves)
            {
                juce::MemoryBlock block;
                processor->getStateInformation (block);
                const int look = lookOf (block);
                ++(look < 0 ? mixtures : seen[look]);
            }
            saving = false;
        });

        std::thread restorer;
        if (! c.presetLoads)
        {
            restorer = std::thread ([&]
            {
                for (int i = 0; saving; ++i, ++changes)
                    processor->setStateInformation (states[(size_t) (i % 2)].getData(), (int) states[(size_t) (i % 2)].getSize());
            });
        }
        else
        {
            for (int i = 0; saving; ++i, ++changes)
                ASSERT_EQ (processor->loadUserPreset (looks[i % 2].name, 0), 0);
        }

        host.join();
        if (restorer.joinable())
            restorer.join();

        EXPECT_EQ (mixtures.load(), 0) << "saves holding parts of two states, of " << saves.load();
        EXPECT_GT (seen[0] + seen[1], 0);
    }
}

TEST_F (StateOverlap, AHostsSaveSeesAResetToTheDefaultsWhole)
{
    // The editor's Reset to Default against a host saving on its own thread: every save is the preset it left,
    // texts and all, or the defaults with no preset and no texts, never the defaults under the old preset's name.
    Watchdog watchdog ("saves overlapping resets", std::chrono::seconds (120));

    const float outGainDefault = sParameterDefs.at (ParamIndex::outGain).defaultValue;
    const float mixDefault = sParameterDefs.at (ParamIndex::mix).defaultValue;
    const auto isDefaults = [&] (const juce::MemoryBlock& block)
    {
        const auto state = juce::JSON::parse (block.toString());
        return state["currentUserPreset"].toString().isEmpty() && state["PresetComment"].toString().isEmpty()
            && state["PresetMadeBy"].toString().isEmpty()
            && std::abs ((double) state["Out Gain"] - outGainDefault) < 1.0e-3
            && std::abs ((double) state["Mix"] - mixDefault) < 1.0e-3;
    };

    std::atomic<bool> saving { true };
    std::atomic<int> saves { 0 }, resets { 0 }, mixtures { 0 }, defaults { 0 };

    std::thread host ([&]
    {
        for (; saves < 2000 || resets < 1000; ++saves)
        {
            juce::MemoryBlock block;
            processor->getStateInformation (block);
            if (isDefaults (block))
                ++defaults;
            else if (lookOf (block) < 0)
                ++mixtures;
        }
        saving = false;
    });

    while (saving)
    {
        ASSERT_EQ (processor->loadUserPreset (looks[1].name, 0), 0);
        processor->resetParametersToDefaults();
        ++resets;
    }
    host.join();

    EXPECT_EQ (mixtures.load(), 0) << "saves holding parts of two states, of " << saves.load();
    EXPECT_GT (defaults.load(), 0);
}
