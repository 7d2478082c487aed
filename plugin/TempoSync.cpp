#include "plugin/PluginProcessor.h"
#include "plugin/BeatFractions.h"

void SorrelinAudioProcessor::calc_and_set_lfo_freq_from_frac()
{
    if (floatParameter (ParamIndex::lfoFrac) == nullptr)
        return;

    const auto fraction = (int) (readParameter (ParamIndex::lfoFrac) + 0.5f);
    if (fraction == 0)
        return;

    const auto entry = sBeatFractions.find (fraction);
    if (entry == sBeatFractions.end() || entry->second <= 0.0f)
        return;

    setParameterValue (ParamIndex::lfoFreq, mHostBpm.load() / 60.0f / entry->second, 1);
}

void SorrelinAudioProcessor::setLFOBeatFracNr (int fraction)
{
    setParameterValue (ParamIndex::lfoFrac, (float) fraction, 1);
    calc_and_set_lfo_freq_from_frac();
}
