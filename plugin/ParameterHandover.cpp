#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
    // The tube-shaping parameters, and the stereo spread: the analysis runs with channel 0's.
    bool changesTheAnalysis (int index)
    {
        return index == 5 || index == 6 || index == 7 || (index >= 15 && index <= 21) || index == 40
            || index == ParamIndex::stereoSpread;
    }

    int indexOfParameter (const juce::String& parameterID)
    {
        for (const auto& [index, def] : sParameterDefs)
            if (def.name == parameterID)
                return index;
        return -1;
    }
}

void SorrelinAudioProcessor::setParameterValue (int index, float value, int notifyEditor)
{
    if (index == ParamIndex::bpFilterType && value == 0.0f)
        value = 1.0f;

    // The parameter named xgetParameterName (index), looked up without building its name.
    if (auto* p = floatParameter (index))
        if (std::isfinite (value) && ! sorrelin::approximatelyEqual (p->get(), value))
            p->setValueNotifyingHost (p->convertTo0to1 (value));

    if (changesTheAnalysis (index))
        ++mHarmonicsRequest;

    // Hosts may load a state on a thread of their own: the analysis runs on the message thread only, at once
    // when the write comes from there, else woken from here.
    if (juce::MessageManager::existsAndIsCurrentThread())
        runPendingHarmonics();
    else if (changesTheAnalysis (index))
        wakeMessageThread();

    if (presetModified.exchange (1) == 0 || notifyEditor != 0)
        requestEditorRefresh();
}

void SorrelinAudioProcessor::runPendingHarmonics()
{
    const int request = mHarmonicsRequest.load();
    if (mHarmonicsDone.exchange (request) != request)
        calc_harmonics();
}

void SorrelinAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const int index = indexOfParameter (parameterID);

    if (index >= 0)
    {
        if (! std::isfinite (newValue))
            newValue = sParameterDefs.at (index).defaultValue;
        deriveFromParameter (index, newValue);
    }

    requestEditorRefresh();
}

float SorrelinAudioProcessor::readParameter (int index) const noexcept
{
    const float v = getParameterValue (index);
    if (std::isfinite (v))
        return v;

    const auto row = sParameterDefs.find (index);
    return row != sParameterDefs.end() ? row->second.defaultValue : 0.0f;
}

int SorrelinAudioProcessor::overSampleFactor() const noexcept
{
    return juce::jlimit (1, 8, (int) (readParameter (ParamIndex::overSampleFactor) + 0.5f));
}

void SorrelinAudioProcessor::deriveFromParameter (int index, float v)
{
    const float rate = mSampleRate.load();

    switch (index)
    {
        case ParamIndex::bpFilterFreq:
        case ParamIndex::bpFilterType:
        case ParamIndex::bpFilterQ:
            calcFilterCoeffs();
            break;

        case ParamIndex::limiterOn:
            updateLatency();
            break;

        case ParamIndex::limiterRelease:
            mLimiterReleaseSamples = (int) juce::jlimit (0.0f, 1.0e6f, v * rate / 1000.0f);
            updateLatency(); // a release shorter than the look-ahead shortens the look-ahead
            break;

        case ParamIndex::lfoFreq:
            mLfoFrequency = v;
            break;

        case ParamIndex::lfoWaveform:
            mLfoWaveform = (int) juce::jlimit (-1.0f, 1000.0f, v + 0.5f);
            break;

        case ParamIndex::tubesLowPass:
            publishLowPassDesigns();
            break;

        case ParamIndex::sideRelease:
        {
            const int ms = (int) juce::jlimit (0.0f, 1.0e6f, v + 0.5f);
            const int n = (int) ((float) ms * rate / 1000.0f);
            mSideChainDecay = 1.0f / (float) juce::jmax (1, n);
            break;
        }

        case ParamIndex::stereoSpread:
            mStereoSpreadAmount = v / 100.0f;
            break;

        case ParamIndex::autoGainRmsTime:
        {
            const float blocks = v * rate / 1000.0f / (float) juce::jmax (1, mBlocksize.load());
            mAutoGainWindowBlocks = juce::jmax (1, (int) juce::jlimit (0.0f, 1.0e6f, blocks));
            break;
        }

        case ParamIndex::overSampleFactor:
            publishLowPassDesigns();
            updateLatency();
            break;

        case ParamIndex::lookahead:
        {
            const int ms = (int) juce::jlimit (-1.0f, 1.0e6f, v);
            if (ms <= 0)
            {
                mLookaheadBlocks = 0;
            }
            else
            {
                const auto blockMs = (float) ((double) juce::jmax (1, mBlocksize.load()) * 1000.0 / (double) rate);
                mLookaheadBlocks = juce::jmax (1, (int) ((float) ms / blockMs));
            }
            break;
        }

        default:
            break;
    }
}

void SorrelinAudioProcessor::publishLowPassDesigns()
{
    const float rate = mSampleRate.load() > 1.0f ? mSampleRate.load() : 48000.0f;
    const auto os = (float) overSampleFactor();

    mTubesLowPassDesign.publish (designSection (2, readParameter (ParamIndex::tubesLowPass) / rate / os, 0.0f));
    mAntiAliasDesign.publish (designSection (2, 0.45f / os, 0.0f));
}

void SorrelinAudioProcessor::calcFilterCoeffs()
{
    const auto type = (int) (readParameter (ParamIndex::bpFilterType) + 0.5f);
    mFilterSettings.publish (designBandFilter (readParameter (ParamIndex::bpFilterFreq),
                                               readParameter (ParamIndex::bpFilterQ), type, mSampleRate.load()));
}

int SorrelinAudioProcessor::latencySamples (int overSampleFactor, bool limiterOn, int limiterReleaseSamples) noexcept
{
    const int oversampled = overSampleFactor >= 2 ? oversampledPathLatencySamples (overSampleFactor) : 0;
    const int limiter = limiterOn ? juce::jmin (mLimiterLookaheadSamples, juce::jmax (1, limiterReleaseSamples)) : 0;
    return oversampled + limiter;
}

int SorrelinAudioProcessor::computeLatencySamples() const noexcept
{
    return latencySamples (overSampleFactor(), readParameter (ParamIndex::limiterOn) > 0.5f,
                           mLimiterReleaseSamples.load());
}

void SorrelinAudioProcessor::updateLatency()
{
    mPendingLatency = computeLatencySamples();

    // Hosts hear of a latency change through the wrapper from the message loop, never inside the host's call
    // that changed it: whichever thread that was, the audio thread among them, wakes the loop to report it. The
    // wake runs through the instance's lifetime, where a juce::AsyncUpdater could run on an instance that a
    // host's thread has just destroyed.
    if (! juce::MessageManager::existsAndIsCurrentThread() || getLatencySamples() != mPendingLatency.load())
        wakeMessageThread();
}

void SorrelinAudioProcessor::recomputeDerivedSettings()
{
    for (const int index : { 9, 13, 14, 24, 26, 28, 32, 34, 36, 39, 42 })
        deriveFromParameter (index, readParameter (index));
}
