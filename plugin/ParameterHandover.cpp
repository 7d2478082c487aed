#include "plugin/PluginProcessor.h"

void SorrelinAudioProcessor::parameterChanged (const juce::String&, float)
{
    requestEditorRefresh();
}

void SorrelinAudioProcessor::setParameterValue (int index, float value, int notifyEditor)
{
    if (index == ParamIndex::bpFilterType && value == 0.0f)
        value = 1.0f;

    if (auto* p = dynamic_cast<juce::AudioParameterFloat*> (valueTreeState->getParameter (xgetParameterName (index))))
        if (! sorrelin::approximatelyEqual (p->get(), value))
            p->setValueNotifyingHost (p->convertTo0to1 (value));

    if (presetModified.exchange (1) == 0 || notifyEditor != 0)
        requestEditorRefresh();
}

