#include "plugin/PluginProcessor.h"

void SorrelinAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void SorrelinAudioProcessor::setStateInformation (const void*, int) {}

