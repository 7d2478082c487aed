#include "plugin/PluginProcessor.h"

// Replaced by the MIDI input.
void SorrelinAudioProcessor::enableMidiReceive() {}
void SorrelinAudioProcessor::disconnectMidiSources() {}
