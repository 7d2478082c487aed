#include "plugin/PluginProcessor.h"

// Replaced by the analysis.
void SorrelinAudioProcessor::calc_harmonics() {}
