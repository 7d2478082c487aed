#include "tests/support/MessagePump.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TubeStageReference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace harness;

namespace
{
    void stagesOff (SorrelinAudioProcessor& p)
    {
        for (int i : { ParamIndex::stage1Drive, ParamIndex::stage2Drive, ParamIndex::stage3Drive })
            set (p, i, 0.0f);
    }
}

TEST (Harmonics, AStraightChainShowsTheTestSineAndNoHarmonics)
{
    SorrelinAudioProcessor p;
    stagesOff (p);
    p.calc_harmonics(); // the first run measures the input gain gliding in

    EXPECT_NEAR (p.mHarmonicLevels[1].load(), -12.04f, 0.01f);
    for (size_t i = 2; i < 10; ++i)
        EXPECT_LT (p.mHarmonicLevels[i].load(), -100.0f) << "harmonic " << i;
}

TEST (Harmonics, InGainAloneStartsNoAnalysisAndShowsAfterTheGlide)
{
    SorrelinAudioProcessor p;
    stagesOff (p);
    const int before = p.mHarmonicsDone.load();
    set (p, ParamIndex::inGain, 12.0f);
    EXPECT_EQ (p.mHarmonicsDone.load(), before);

    p.calc_harmonics();
    p.calc_harmonics();
    EXPECT_NEAR (p.mHarmonicLevels[1].load(), -0.04f, 0.02f);
}

TEST (Harmonics, StageThreeAloneMakesOnlyOddHarmonics)
{
    SorrelinAudioProcessor p;
    set (p, ParamIndex::stage1Drive, 0.0f);
    set (p, ParamIndex::stage2Drive, 0.0f);
    set (p, ParamIndex::stage3Drive, 8.0f);
    set (p, ParamIndex::stage3Tube, 1.0f);
    p.calc_harmonics();

    EXPECT_GT (p.mHarmonicLevels[3].load(), -60.0f) << "third harmonic";
    for (size_t i : { 2, 4, 6, 8 })
        EXPECT_LT (p.mHarmonicLevels[i].load(), -100.0f) << "even harmonic " << i;
}

TEST (Harmonics, TubeGlowFollowsTheDrives)
{
    struct Case { float drive, glowDb; };
    for (const auto& c : { Case { 0.0f, -144.0f }, Case { 11.0f, 0.0f }, Case { 2.75f, -72.0f } })
    {
        SCOPED_TRACE (c.drive);
        SorrelinAudioProcessor p;
        set (p, ParamIndex::stage2Drive, c.drive);
        EXPECT_NEAR (p.mTubeGlowLevels[1].load(), c.glowDb, 1e-3f);
    }
}

TEST (Harmonics, AnAnalysisDuringPlaybackLeavesTheAudioUntouched)
{
    SorrelinAudioProcessor a, b;
    for (auto* p : { &a, &b })
    {
        prepare (*p);
        set (*p, ParamIndex::lfoDepth, 60.0f);
        set (*p, ParamIndex::lfoDestinations, 7.0f);
    }

    const auto x = sine (220.0, 48000.0, 2048, 0.6f);
    const auto first = run (a, x, 512);
    const auto second = run (b, x, 512);
    ASSERT_EQ (first, second);

    b.calc_harmonics();
    EXPECT_EQ (run (a, x, 512), run (b, x, 512));
}

TEST (Harmonics, AutoGainBoostsQuietInputAndShowsTheMakeUp)
{
    struct Case { const char* name; float amplitude, amount, expectDb; };
    // A sine's RMS is its amplitude / sqrt 2; boost = (-12 - level) (amount / 100 + 0.1) / 1.2.
    const Case cases[] = {
        { "-24 dB, amount 50", 0.0630957f * 1.41421356f, 50.0f, 6.0f },
        { "-24 dB, amount 100", 0.0630957f * 1.41421356f, 100.0f, 11.0f },
        { "-12 dB: no boost", 0.2511886f * 1.41421356f, 50.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SorrelinAudioProcessor p;
        prepare (p);
        set (p, ParamIndex::autoGainOn, 1.0f);
        set (p, ParamIndex::autoGainAmount, c.amount);
        run (p, sine (1000.0, 48000.0, 96000, c.amplitude), 512);
        EXPECT_NEAR (p.mAutoGainMakeupDb.load(), c.expectDb, 0.05f);
    }
}

TEST (Harmonics, TheAnalysisUsesTheCurrentStereoSpread)
{
    // The analysis runs with channel 0's spread, so a spread written like any other control must refresh the
    // display by itself: from the editor at once, from another thread through the message loop. The display
    // must then read what an analysis of the settings gives, and differ from what it showed before.
    for (const bool fromEditor : { true, false })
    {
        SCOPED_TRACE (fromEditor ? "written from the editor" : "written from another thread");
        SorrelinAudioProcessor p;
        prepare (p);
        p.calc_harmonics(); // the analysis's own input gain has settled
        float before[10];
        for (size_t i = 0; i < 10; ++i)
            before[i] = p.mHarmonicLevels[i].load();

        if (fromEditor)
            p.setParameterValue (ParamIndex::stereoSpread, 80.0f, 1);
        else
            std::async (std::launch::async, [&p] { p.setParameterValue (ParamIndex::stereoSpread, 80.0f, 1); }).wait();
        pumpMessagesFor (200);

        float shown[10];
        float largestChange = 0.0f;
        for (size_t i = 0; i < 10; ++i)
        {
            shown[i] = p.mHarmonicLevels[i].load();
            largestChange = std::max (largestChange, std::abs (shown[i] - before[i]));
        }
        EXPECT_GT (largestChange, 1.0f) << "the display did not follow the spread";

        p.calc_harmonics();
        for (size_t i = 1; i < 10; ++i)
            EXPECT_NEAR (shown[i], p.mHarmonicLevels[i].load(), 0.01f) << "entry " << i;
    }
}

TEST (Harmonics, ARequestFromAnotherThreadIsLeftToTheMessageThread)
{
    // A host may write through setParameterValue on a thread of its own (a state load); whatever is pending
    // then, the analysis (a 1024-point run and an FFT under a mutex) must wait for the message thread.
    SorrelinAudioProcessor p;
    prepare (p);
    const float fundamental = p.mHarmonicLevels[1].load();

    auto writer = std::async (std::launch::async, [&p] { set (p, ParamIndex::stage1Drive, 11.0f); });
    ASSERT_EQ (writer.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "the write hung";
    EXPECT_EQ (p.mHarmonicLevels[1].load(), fundamental) << "the analysis ran on the writing thread";
    EXPECT_NE (p.mHarmonicsDone.load(), p.mHarmonicsRequest.load());

    EXPECT_TRUE (pumpMessagesUntil ([&p] { return p.mHarmonicsDone.load() == p.mHarmonicsRequest.load(); }));
    EXPECT_NE (p.mHarmonicLevels[1].load(), fundamental);
}

TEST (Harmonics, TheDisplayedLevelsAreThoseOfTheStageFormulas)
{
    // The test sine through the reference stages, measured bin by bin: fundamental and harmonics must read
    // what the formulas give, to a hundredth of a dB wherever they are above -80 dB.
    for (int tube = 0; tube <= 8; ++tube)
    {
        SCOPED_TRACE (testing::Message() << "tube " << tube);
        SorrelinAudioProcessor p;
        for (int i : { ParamIndex::stage1Tube, ParamIndex::stage2Tube, ParamIndex::stage3Tube })
            set (p, i, (float) tube);
        p.calc_harmonics(); // the analysis's own input gain has settled

        float in[harmonicsAnalysisSize];
        makeTestSine (in);
        const TubeStageReference reference (tube, 4.0, 50.0);
        double y[harmonicsAnalysisSize];
        for (int n = 0; n < harmonicsAnalysisSize; ++n)
            y[n] = reference.process (in[n]);

        for (int h = 1; h < 10; ++h)
        {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < harmonicsAnalysisSize; ++n)
            {
                re += y[n] * std::cos (2.0 * pi * 2 * h * n / harmonicsAnalysisSize);
                im += y[n] * std::sin (2.0 * pi * 2 * h * n / harmonicsAnalysisSize);
            }
            const double expectedDb = toDb (2.0 * std::sqrt (re * re + im * im) / harmonicsAnalysisSize);
            const float shown = p.mHarmonicLevels[(size_t) h].load();

            if (expectedDb > -80.0)
                EXPECT_NEAR (shown, expectedDb, 0.01) << "entry " << h;
            else
                EXPECT_LT (shown, -70.0f) << "entry " << h;
        }
    }
}
