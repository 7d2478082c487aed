#include "plugin/PluginProcessor.h"
#include "plugin/BeatFractions.h"

void SorrelinAudioProcessor::calc_and_set_lfo_freq_from_frac()
{
    if (floatParameter (ParamIndex::lfoFrac) == nullptr)
        return;

    const auto fraction = (int) (readParameter (ParamIndex::lfoFrac) + 0.5f);
    if (const auto rate = syncedLfoRate (mHostBpm.load(), fraction))
        setParameterValue (ParamIndex::lfoFreq, (float) *rate, 1);
}

void SorrelinAudioProcessor::setLFOBeatFracNr (int fraction)
{
    // A tempo change not yet shown first, so that "free" keeps the rate the LFO runs at.
    publishSyncedLfoRate();
    setParameterValue (ParamIndex::lfoFrac, (float) fraction, 1);
    calc_and_set_lfo_freq_from_frac();
}

void SorrelinAudioProcessor::followHostTempo (double bpm) noexcept
{
    if (bpm == mHostBpm.load())
        return;

    // The engine takes a synced rate from the tempo itself (applyLfoHandOver). A write of LFO1 Freq from here
    // would take the parameter's listener locks and run every listener on the audio thread, once a block
    // through a tempo ramp; the message thread shows the rate instead.
    mHostBpm = bpm;
    requestEditorRefresh();
    // Through a ramp only the first change of a tick wakes the message thread; the rest ride on that wake.
    if (! mSyncedLfoRatePending.exchange (true))
        wakeMessageThread();
}

void SorrelinAudioProcessor::publishSyncedLfoRate()
{
    // However many blocks changed the tempo since the last tick, one write shows the latest rate.
    if (mSyncedLfoRatePending.exchange (false))
        calc_and_set_lfo_freq_from_frac();
}

void SorrelinAudioProcessor::applyLfoHandOver() noexcept
{
    // A chosen beat fraction sets the rate from the tempo in double precision, so that the LFO stays on the
    // beat for as long as the tempo holds; LFO1 Freq, a float, would drift off it within minutes.
    const int fraction = (int) (readParameter (ParamIndex::lfoFrac) + 0.5f);
    const auto synced = syncedLfoRate (mHostBpm.load(), fraction);
    const double frequency = synced ? *synced : (double) mLfoFrequency.load();

    if (frequency != mAppliedLfoFrequency)
    {
        mAppliedLfoFrequency = frequency;
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].lfo.setFrequency (frequency);
    }

    const int waveform = mLfoWaveform.load();
    if (waveform != mAppliedLfoWaveform)
    {
        mAppliedLfoWaveform = waveform;
        for (int c = 0; c < MAX_CHANNELS; ++c)
            mChannelStates[(size_t) c].lfo.setWaveform (waveform);
    }
}

void SorrelinAudioProcessor::advanceLfoClocks (int n, int channels) noexcept
{
    applyLfoHandOver();
    const int factor = overSampleFactor();
    for (int c = 0; c < juce::jmin (channels, MAX_CHANNELS); ++c)
        mChannelStates[(size_t) c].lfo.skipBlock (mSampleRate.load(), factor, n);
}
