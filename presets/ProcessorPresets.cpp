/*
 * Turns a preset name or path into a file, reads and parses it outside the state lock, then
 * applies it under that lock while keeping the player's own MIDI settings. loadUserPreset resolves
 * the name against the preset lists and folders, loadPresetFile reads, parses and applies, and
 * applyPreset wraps applyState. The result is -1 on failure, 0 for a listed user or factory preset
 * and 1 for any other existing absolute file.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/StateText.h"

namespace
{
    void logNotice (const juce::String& line)
    {
        sorrelin::log::system (sorrelin::log::Priority::notice, line);
    }
}

int SorrelinAudioProcessor::loadUserPreset (juce::String name, int fromHost)
{
    // With an empty stillWanted, a file that parses is always applied.
    return loadUserPreset (std::move (name), fromHost, {});
}

int SorrelinAudioProcessor::loadUserPreset (juce::String name, int fromHost, const std::function<bool()>& stillWanted)
{
    // Resolved against the preset lists, which belong to the message thread; the load itself may run anywhere.
    juce::File file;
    juce::String working = name, current;
    int code = -1;
    bool resolved = false, lookUpUser = true;

    const auto userFolder = getPresetDir (0).getFullPathName();
    const auto factoryFolder = get_factory_fldr();

    if (name.startsWith ("/") && userFolder.isNotEmpty() && name.startsWith (userFolder))
    {
        // A full path into the user folder becomes its name below that folder without extension:
        // "<userFolder>/Pads/Warm.json" becomes "Pads/Warm", which is then looked up in
        // userPresets.
        working = name.fromFirstOccurrenceOf (userFolder + "/", false, true).upToLastOccurrenceOf (".", false, false);
    }
    else if (name.startsWith ("/") && factoryFolder.isDirectory() && name.startsWith (factoryFolder.getFullPathName()))
    {
        working = name.fromFirstOccurrenceOf (factoryFolder.getFullPathName() + "/", false, true)
                      .upToLastOccurrenceOf (".", false, false);
        lookUpUser = false;

        // Factory entries are full paths without extension, so a name that still ends in ".json"
        // is not found; with lookUpUser off, it then fails below.
        if (factoryPresets.count (name) != 0)
        {
            file = juce::File (name + ".json");
            current = name;
            code = 0;
            resolved = true;
        }
    }
    else if (name.startsWith ("/") && juce::File (name).exists())
    {
        // Any other existing absolute file loads as given; its current name is the path itself.
        file = juce::File (name);
        current = name;
        code = 1;
        resolved = true;
        lookUpUser = false;
    }

    if (lookUpUser)
    {
        if (userPresets.count (working) != 0)
        {
            file = juce::File (getFullPathOfPreset (working));
            current = working;
            code = 0;
            resolved = true;
        }
    }

    // Also catches a listed preset whose file was removed since the last scan.
    if (! resolved || ! file.exists())
    {
        logNotice ("Sorrelin : selected preset " + sorrelin::log::quoted (working) + " does NOT exists !");
        return -1;
    }

    return loadPresetFile ({ file, current, code }, fromHost, stillWanted);
}

int SorrelinAudioProcessor::loadPresetFile (const PresetSource& preset, int fromHost,
                                            const std::function<bool()>& stillWanted)
{
    const auto& file = preset.file;

    if (! file.exists())
    {
        logNotice ("Sorrelin : selected preset " + sorrelin::log::quoted (preset.current) + " does NOT exists !");
        return -1;
    }

    // Read and parsed before the lock: a slow disk must not hold up a host's save or restore.
    juce::MemoryBlock block;

    if (! readPresetFile (file, block))
        return -1;

    juce::String error;
    const auto state = StateText::parseBlock (block.getData(), (int) block.getSize(), error);
    auto* object = state.getDynamicObject();

    if (object == nullptr)
    {
        logNotice ("Sorrelin : preset " + sorrelin::log::quoted (file.getFullPathName()) + " is not a preset file ("
                   + error + ") !");
        return -1;
    }

    {
        const auto lock = lockState();

        // Asked only once the lock is held, so a caller can drop a load that became unwanted
        // during the read; the state is then untouched.
        if (stillWanted && ! stillWanted())
            return -1;

        // internalNumberOf gives -1 for a file that is in neither published list.
        applyPreset (*object, PresetIdentity { preset.current, getProgramList()->internalNumberOf (preset.current) });
    }

    followMidiSettings();

    // A load the host asked for (fromHost nonzero) does not call updateHostDisplay.
    if (fromHost == 0)
        updateHostDisplay();

    return preset.code;
}

void SorrelinAudioProcessor::applyPreset (const juce::DynamicObject& state, const PresetIdentity& loadedAs)
{
    // A preset carries the MIDI settings of whoever saved it; the player's own settings stay.
    std::array<int, std::tuple_size_v<decltype (midiSettings)>> players {};

    // Read through member pointers before applyState and written back after it, so any MIDI values
    // the preset sets are undone.
    for (size_t i = 0; i < midiSettings.size(); ++i)
        players[i] = this->*midiSettings[i].field;

    applyState (state, loadedAs);

    for (size_t i = 0; i < midiSettings.size(); ++i)
        this->*midiSettings[i].field = players[i];

    presetModified = 0;
}
