#include "plugin/PluginProcessor.h"

// The host may ask for programs on any thread: the getters read the published program list, never the
// preset lists the message thread rebuilds.

int SorrelinAudioProcessor::getNumPrograms()
{
    return getProgramList()->size();
}

int SorrelinAudioProcessor::getCurrentProgram()
{
    return juce::jmax (0, getCurrentProgramNumber());
}

void SorrelinAudioProcessor::setCurrentProgram (int program)
{
    // On the host's own thread and before returning: a host that picks a program and then restores a state
    // (pluginval, a session load) sees the program's values first and the state's last, in the order it called,
    // and the load's parameter writes reach it from its own call, not later from the message thread. Never the
    // audio thread: JUCE's VST3 wrapper hands a program change that comes with a block to the host to set
    // through the controller, and its LV2 wrapper changes programs only when the host restores a state.
    // The published list, not the preset lists: those belong to the message thread.
    const auto programs = getProgramList();
    const int current = programs->indexOf (currentPresetName());

    if (program == current)
        return;

    sorrelin::log::system (sorrelin::log::Priority::notice,
                           juce::String::formatted ("\nSorrelin setCurrentProgram %d  cur %d", program, current));

    if (! juce::isPositiveAndBelow (program, programs->size()))
    {
        sorrelin::log::system (sorrelin::log::Priority::notice,
                               juce::String::formatted ("\n%s : selected preset %s does NOT exists !\n", "Sorrelin", ""));
        requestEditorRefresh();
        return;
    }

    PresetSource preset;
    preset.file = programs->files[(size_t) program];
    preset.current = programs->presetIds[(size_t) program];
    preset.code = 0;

    // The program becoming current meanwhile (another thread's switch) wins.
    loadPresetFile (preset, 1, [&] { return programs->indexOf (currentPresetName()) != program; });
    requestEditorRefresh();
}

const juce::String SorrelinAudioProcessor::getProgramName (int program)
{
    const auto programs = getProgramList();
    return juce::isPositiveAndBelow (program, programs->size()) ? programs->names[(size_t) program] : juce::String();
}

void SorrelinAudioProcessor::changeProgramName (int, const juce::String&) {}
