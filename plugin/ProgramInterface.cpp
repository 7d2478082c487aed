#include "plugin/PluginProcessor.h"

int SorrelinAudioProcessor::getNumPrograms() { return 1; }
int SorrelinAudioProcessor::getCurrentProgram() { return 0; }
void SorrelinAudioProcessor::setCurrentProgram (int) {}
const juce::String SorrelinAudioProcessor::getProgramName (int) { return "Default"; }
void SorrelinAudioProcessor::changeProgramName (int, const juce::String&) {}

