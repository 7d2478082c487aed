#include "plugin/PluginProcessor.h"
#include "plugin/AudioThreadScope.h"

// The host may ask for programs on any thread: the getters read the published program list, never the
// preset lists the message thread rebuilds.

namespace
{
    // A program asked for on the audio thread, with the host restores counted when it was: one word, so the
    // audio thread hands it over without a lock. The newest one wins, as the host's own value would.
    constexpr uint64_t queuedProgramPresent = uint64_t (1) << 63;

    uint64_t packQueuedProgram (int program, unsigned restoreStamp) noexcept
    {
        return queuedProgramPresent | ((uint64_t) restoreStamp << 32) | (uint64_t) (uint32_t) program;
    }
}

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
    if (AudioThreadScope::isActive())
    {
        mQueuedHostProgram.store (packQueuedProgram (program, restoreStamp()));
        wakeMessageThread();
        return;
    }

    // On the host's own thread and before returning: a host that picks a program and then restores a state
    // (pluginval, a session load) sees the program's values first and the state's last, in the order it called,
    // and the load's parameter writes reach it from its own call, not later from the message thread.
    switchToProgram (program, {});
}

void SorrelinAudioProcessor::deliverQueuedProgramChanges()
{
    if (const auto queued = mQueuedHostProgram.exchange (0); (queued & queuedProgramPresent) != 0)
    {
        const auto stamp = (unsigned) (queued >> 32) & 0x7fffffffu;
        switchToProgram ((int) (uint32_t) queued, [this, stamp] { return restoreStamp() == stamp; });
    }

    // Of the program changes since the last tick only the newest decides: loading each would be heard, and a
    // burst would hold the message thread for as many loads.
    MidiEventQueue::Event newest;
    if (mHostProgramChanges.drainToNewest (newest) > 0)
        handleProgramChange (newest.status, newest.channel, newest.data1, newest.data2, newest.stamp);
}

void SorrelinAudioProcessor::switchToProgram (int program, const std::function<bool()>& stillWanted)
{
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
    preset.number = program < programs->numUserPresets ? program : factoryBase + program - programs->numUserPresets;
    preset.code = 0;
    preset.numberedOffThread = true;

    // A restore that came after the switch was asked for, or the program becoming current meanwhile, wins.
    loadPresetFile (preset, 1, [&]
    {
        return (! stillWanted || stillWanted()) && programs->indexOf (currentPresetName()) != program;
    });
    requestEditorRefresh();
}

const juce::String SorrelinAudioProcessor::getProgramName (int program)
{
    const auto programs = getProgramList();
    return juce::isPositiveAndBelow (program, programs->size()) ? programs->names[(size_t) program] : juce::String();
}

void SorrelinAudioProcessor::changeProgramName (int, const juce::String&) {}
