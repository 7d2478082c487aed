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
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const std::lock_guard<std::recursive_mutex> lock (mStateChangeLock);
        switchToProgram (program);
        return;
    }

    // A host that picks a program and then restores a state (a session load) means the state: a switch asked
    // for before a restore must not land on top of it. The check and the load happen under the lock a restore
    // holds, so a restore arriving once the load has begun waits for it and lands on top.
    const auto restoresSoFar = mStateRestores.load();

    postToMessageThread ([this, program, restoresSoFar]
    {
        const std::lock_guard<std::recursive_mutex> lock (mStateChangeLock);

        if (mStateRestores.load() == restoresSoFar)
            switchToProgram (program);
    });
}

void SorrelinAudioProcessor::switchToProgram (int program)
{
    const int current = getUserPresetIndx (currentPresetName, true);

    if (program == current)
        return;

    sorrelin::log::system (sorrelin::log::Priority::notice,
                           juce::String::formatted ("\nSorrelin setCurrentProgram %d  cur %d", program, current));
    loadUserPreset (getUserPresetName (program, true, false), 1);
    requestEditorRefresh();
}

const juce::String SorrelinAudioProcessor::getProgramName (int program)
{
    const auto programs = getProgramList();
    return juce::isPositiveAndBelow (program, programs->size()) ? programs->names[(size_t) program] : juce::String();
}

void SorrelinAudioProcessor::changeProgramName (int, const juce::String&) {}
