#include "plugin/PluginProcessor.h"
#include "dsp/HarmonicsAnalysis.h"

void SorrelinAudioProcessor::apply_tubes_to_data (const float* in, float* out, int n, int channel, float levelDb,
                                                  int analysis)
{
    channel = juce::jlimit (0, MAX_CHANNELS - 1, channel);
    const TubeParams params = readTubeParams();
    const float weight = mChannelWeights[(size_t) channel].load();

    if (analysis != 0)
    {
        // The analysis keeps everything it changes apart from the audio path: its own channel state and
        // private copies of the shared modulation fields. It reads the spread as set now, not as the channels
        // last took it over, which only the next block does.
        const float spread = stereoSpreadFor (channel);
        TubeModState copy;
        copy.sideChainLevel = mSideChainLevel.load();
        copy.sideChainDecay = mSideChainDecay.load();
        auto& s = mAnalysisState;
        applyTubes (params, copy, TubeChannel { s.inputGainRamp, s.lfo, s.tubesLowPass, weight, spread, true },
                    in, out, n, 0, levelDb, true);
        return;
    }

    auto& s = mChannelStates[(size_t) channel];
    applyTubes (params, mTubeModState, TubeChannel { s.inputGainRamp, s.lfo, s.tubesLowPass, weight, s.stereoSpread, channel == 0 },
                in, out, n, channel, levelDb, false);
}

void SorrelinAudioProcessor::calc_harmonics()
{
    // One analysis at a time: it runs on the message thread, or on the audio thread when a wrapper prepares the
    // processor from its callback. A parameter write from any other thread leaves it to the timer.
    const std::lock_guard<std::mutex> lock (mAnalysisMutex);

    makeTestSine (mAnalysisIn.data());
    apply_tubes_to_data (mAnalysisIn.data(), mAnalysisOut.data(), harmonicsAnalysisSize, 0, 0.0f, 1);
    mAnalysisFft.magnitudes (mAnalysisOut.data(), mAnalysisSpectrum.data());

    float levels[10];
    harmonicLevelsFromSpectrum (mAnalysisSpectrum.data(), levels);
    for (size_t i = 0; i < 10; ++i)
        mHarmonicLevels[i] = levels[i];

    const float drives[3] = { readParameter (ParamIndex::stage1Drive), readParameter (ParamIndex::stage2Drive),
                              readParameter (ParamIndex::stage3Drive) };
    float glow[3];
    tubeGlowLevels (drives, glow);
    for (size_t i = 0; i < 3; ++i)
        mTubeGlowLevels[i] = glow[i];
}
