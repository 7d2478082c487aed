#include "tests/support/MessagePump.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

using namespace harness;

namespace
{
    void processOneBlock (SorrelinAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), 512);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    /** Runs the message loop a few passes that wait for nothing, until `done`. */
    bool deliveredWithinLoopPasses (const std::function<bool()>& done, int passes = 10)
    {
        for (int pass = 0; pass < passes && ! done(); ++pass)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);

        return done();
    }

    /** What a thread other than the message thread leaves for it, and how the test sees it delivered. */
    struct Producer
    {
        const char* name;
        std::function<int (SorrelinAudioProcessor&)> arrange;   // message thread, before; returns a mark
        std::function<void (SorrelinAudioProcessor&)> produce;  // another thread
        std::function<bool (SorrelinAudioProcessor&, int mark)> delivered;
    };

    std::vector<Producer> producers()
    {
        return {
            { "a latency change",
              [] (SorrelinAudioProcessor&) { return 0; },
              [] (SorrelinAudioProcessor& p) { set (p, ParamIndex::overSampleFactor, 2.0f); },
              [] (SorrelinAudioProcessor& p, int) { return p.getLatencySamples() == p.computeLatencySamples()
                                                        && p.getLatencySamples() > 0; } },
            { "a harmonics analysis",
              [] (SorrelinAudioProcessor& p) { return p.mHarmonicsDone.load(); },
              [] (SorrelinAudioProcessor& p) { set (p, ParamIndex::stage1Drive, 7.0f); },
              [] (SorrelinAudioProcessor& p, int done) { return p.mHarmonicsDone.load() > done; } },
            { "a host tempo change shown as the synced LFO rate",
              [] (SorrelinAudioProcessor& p) { p.setLFOBeatFracNr (8); return 0; }, // one beat
              [] (SorrelinAudioProcessor& p)
              {
                  TempoPlayHead head { 90.0 };
                  p.setPlayHead (&head);
                  processOneBlock (p);
                  p.setPlayHead (nullptr);
              },
              [] (SorrelinAudioProcessor& p, int) { return std::abs (p.getParameterValue (ParamIndex::lfoFreq) - 1.5f) < 1.0e-4f; } },
        };
    }
}

TEST (IdleWake, AnIdleProcessorLooksForWorkAtMostOnceASecond)
{
    SorrelinAudioProcessor p;
    prepare (p);
    pumpMessagesFor (200);

    const int before = p.countPendingWorkChecks();
    pumpMessagesFor (1000);
    EXPECT_LE (p.countPendingWorkChecks() - before, 2);
}

TEST (IdleWake, WorkLeftByAnotherThreadIsDeliveredByTheWakeNotTheSlowLook)
{
    for (const auto& c : producers())
    {
        SCOPED_TRACE (c.name);
        SorrelinAudioProcessor p;
        prepare (p);
        const int mark = c.arrange (p);
        pumpMessagesFor (200); // whatever the set-up left is delivered
        ASSERT_FALSE (c.delivered (p, mark));

        {
            const Watchdog watchdog (c.name, std::chrono::seconds (10));
            std::thread other ([&] { c.produce (p); });
            other.join();
        }

        // By the wake, not by the slow look for work a second apart: the loop reads every descriptor that is ready
        // in each pass, so a few passes deliver it, however long a loaded machine takes over them.
        EXPECT_TRUE (deliveredWithinLoopPasses ([&] { return c.delivered (p, mark); }));
    }
}

TEST (IdleWake, AWakeLeftPendingDiesWithTheProcessor)
{
    for (const auto& c : producers())
    {
        SCOPED_TRACE (c.name);
        {
            SorrelinAudioProcessor p;
            prepare (p);
            c.arrange (p);
            std::thread other ([&] { c.produce (p); });
            other.join();
        }
        pumpMessagesFor (100); // a wake left in the loop would reach freed memory (the sanitizer build sees it)
    }
}
