/*
 * A periodic timer copies values that the processor publishes in atomics into the panel's meter
 * LEDs, harmonic lamps, tube lights, limiter and clip lamps and peak label. timerCallback first
 * checks whether the processor's block counter has moved. If it has not moved for more than ten
 * ticks, it forces the input level to silenceDb, so the meters fall when audio stops. It reads the
 * input and output levels once, passes them to the update steps, and those steps load the
 * remaining atomics themselves. Every load is relaxed, so each value is read on its own with no
 * ordering between them.
 */
#include "gui/panels/ControlPanel.h"
#include "plugin/PluginProcessor.h"

// The 20 ms display: meters, harmonics lamps, tube lights, limiter and clip lamps and the peak readout.

const std::array<float, ControlPanel::numMeterSegments> ControlPanel::meterThresholdsDb {
    -60.0f, -50.0f, -40.0f, -30.0f, -22.0f, -18.0f, -15.0f, -12.0f, -11.0f, -10.0f,
    -9.0f,  -8.0f,  -7.0f,  -6.0f,  -5.0f,  -4.0f,  -3.0f,  -2.0f,  -1.0f,  0.0f
};

// With a range of 140: -140 or below gives 0, -70 gives 0.1, -35 gives 0.6, and 0 gives 1.
float ControlPanel::brightness (float db, float range) noexcept
{
    if (db <= -range)
        return 0.0f;

    // Levels above 0 dB are clamped, so they give full brightness.
    const float m = juce::jmin (db, 0.0f);
    const float half = range * 0.5f;
    // The lamp steps from 0.1 to 0.2 at half the range, so anything in the upper half is plainly lit.
    const float level = m > -half ? 0.2f + 0.8f * (m + half) / half : 0.2f * (m + range) / range;
    return juce::jlimit (0.0f, 1.0f, level);
}

void ControlPanel::timerCallback()
{
    const int blocks = processor.mBlockCounter.load (std::memory_order_relaxed);
    if (blocks == lastBlockCounter)
    {
        // The post-increment compares the old count, so the input level is forced on the eleventh
        // unchanged tick in a row and on every one after; the output level is never forced.
        if (staleTicks++ >= 10)
            processor.mInputLevelDb.store (silenceDb, std::memory_order_relaxed);
    }
    else
    {
        lastBlockCounter = blocks;
        staleTicks = 0;
    }

    const float inputDb = processor.mInputLevelDb.load (std::memory_order_relaxed);
    const float outputDb = processor.mOutputLevelDb.load (std::memory_order_relaxed);

    updateMeters (inputDb, outputDb);
    updateHarmonicsAndTubes (inputDb);
    updateLimiterAndClip();
    updatePeakReadout();
}

void ControlPanel::updateMeters (float inputDb, float outputDb)
{
    const auto stateFor = [] (float level, float threshold)
    {
        // For a threshold of -12: a level of -12.3 is dim, and -12.6 is off.
        if (level >= threshold)
            return BlinkingLed::ledOn;
        if (level >= threshold - 0.5f)
            return BlinkingLed::ledDim;
        return BlinkingLed::ledOff;
    };

    for (int i = 0; i < numMeterSegments; ++i)
    {
        const float threshold = meterThresholdsDb[(size_t) i];
        (*inputMeterLeds[(size_t) i])->setLedState (stateFor (inputDb, threshold));
        (*outputMeterLeds[(size_t) i])->setLedState (stateFor (outputDb, threshold));
    }
}

void ControlPanel::updateHarmonicsAndTubes (float inputDb)
{
    // At or below -40 dB the offset is 20; just above -40 it is 13.5, and it rises to 26.5 at 0 dB
    // (for example, -20 gives 20).
    const float offset = inputDb > -40.0f ? 13.5f + 13.0f * (inputDb + 40.0f) / 40.0f : 20.0f;
    for (size_t k = 0; k < harmonicLeds.size(); ++k)
        harmonicLeds[k]->setLevel (brightness (processor.mHarmonicLevels[k + 2].load (std::memory_order_relaxed)
                                                   + offset,
                                               140.0f));

    for (size_t s = 0; s < tubeLights.size(); ++s)
    {
        float glow = processor.mTubeGlowLevels[s].load (std::memory_order_relaxed);
        if (glow < -140.0f)
            glow = silenceDb;
        tubeLights[s]->setFilamentLevel (brightness (glow, 280.0f));
    }

    // An input of -60 dB gives 0, -35 dB gives 0.5, and -10 dB or above gives 1.
    const float glass = juce::jlimit (0.0f, 1.0f, (inputDb + 60.0f) / 50.0f);
    for (size_t s = 0; s < tubeLights.size(); ++s)
    {
        // Stage s takes its drive from stage1Drive plus s, so the glass of a stage whose drive is
        // 0 stays dark.
        auto* drive = processor.floatParameter (ParamIndex::stage1Drive + (int) s);
        tubeLights[s]->setGlassLevel (drive != nullptr && drive->get() > 0.0f ? glass : 0.0f);
    }
}

void ControlPanel::updateLimiterAndClip()
{
    // Read and cleared in one step, so a report the audio thread adds meanwhile is not lost.
    if (processor.mLimiterActivity.exchange (0, std::memory_order_relaxed) != 0)
        limiterHoldTicks = 5;

    // Any report keeps the lamp lit for the next five ticks.
    if (limiterHoldTicks > 0)
    {
        --limiterHoldTicks;
        limiterLed->setLedState (BlinkingLed::ledOn);
    }
    else
    {
        limiterLed->setLedState (BlinkingLed::ledOff);
    }

    // The clip lamp stays lit for as long as the processor's clip count is nonzero.
    clipLed->setLedState (processor.mClipCount.load (std::memory_order_relaxed) != 0 ? BlinkingLed::ledOn
                                                                                      : BlinkingLed::ledOff);
}

void ControlPanel::updatePeakReadout()
{
    const float peak = processor.mPeakHoldDb.load (std::memory_order_relaxed);
    // Changes of 0.01 dB or less do not rewrite the label.
    if ((double) std::abs (shownPeakDb - peak) <= 0.01)
        return;

    shownPeakDb = peak;
    // Peaks below -100 dB show as "---"; otherwise the value shows with two decimals, for example
    // "-3.46".
    peakLabel->setText (peak < -100.0f ? juce::String ("---") : juce::String ((double) peak, 2),
                        juce::dontSendNotification);
}
