#include "presets/PresetHandler.h"
#include "plugin/PluginProcessor.h"
#include "platform/RegularFile.h"
#include "platform/SafeFileWrite.h"
#include "platform/SyncedFolder.h"

#include <algorithm>

namespace
{
    void logNotice (const juce::String& line)
    {
        sorrelin::log::system (sorrelin::log::Priority::notice, line);
    }

    /** The entry before or after `name` in `list`; empty at either end or when `name` is not listed. */
    juce::String neighbourOf (const std::set<juce::String>& list, const juce::String& name, bool next)
    {
        const auto it = list.find (name);

        if (it == list.end())
            return {};

        if (next)
            return std::next (it) == list.end() ? juce::String() : *std::next (it);

        return it == list.begin() ? juce::String() : *std::prev (it);
    }
}

juce::String PresetHandler::trimUserPresetName (const juce::String& name)
{
    return name.trim();
}

bool PresetHandler::isValidUserPresetName (const juce::String& typed)
{
    const auto name = trimUserPresetName (typed);

    if (name.isEmpty() || name.startsWithChar ('/'))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 32 || c == 127)
            return false;
    }

    juce::StringArray parts;
    parts.addTokens (name, "/", {});

    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts.getReference (i);
        const bool last = i == parts.size() - 1;

        // Empty, "." and ".." parts would leave the folder or name it, and a blank one makes a menu item nobody
        // can read. A last part with a leading dot makes a hidden file, which no scan lists; a folder with one
        // (a sync tool's, say) is listed like any other, except the trash's.
        if (part.trim().isEmpty() || part == "." || part == ".." || (last && part.startsWithChar ('.'))
            || isTrashFolderName (part))
            return false;
    }

    // Exactly what the scan leaves out, so that every name saved is listed and every name listed can be saved.
    return parts[parts.size() - 1] != juce::File (defaultPresetFileName).getFileNameWithoutExtension();
}

bool PresetHandler::isTrashFolderName (const juce::String& part)
{
    // ".Trash" on the home volume, ".Trash-<user id>" at the root of any other (the freedesktop trash).
    return part == ".Trash" || part.startsWith (".Trash-");
}

bool PresetHandler::isInTrash (const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens (path, "/", {});
    return std::any_of (parts.begin(), parts.end(), isTrashFolderName);
}

bool PresetHandler::readPresetFile (const juce::File& file, juce::MemoryBlock& dest)
{
    const auto result = sorrelin::readRegularFile (file, dest, maxPresetFileBytes);

    if (result.failed())
        logNotice ("Sorrelin : preset " + result.getErrorMessage() + ", not loaded !");

    return result.wasOk();
}

namespace
{
    /** Fails when `file` lies below a synced root that is configured but gone: a share that is not mounted.
        Making its folders would put a preset on the local disk, hidden once the share is back, and a preset
        that seems to be missing there is not gone. */
    juce::Result checkSyncedRootFor (const juce::File& file)
    {
        const auto syncedRoot = sorrelin::SyncedFolder::root();

        if (syncedRoot != juce::File() && file.isAChildOf (syncedRoot) && ! syncedRoot.isDirectory())
            return juce::Result::fail ("the synced folder " + syncedRoot.getFullPathName() + " is missing (not mounted?)");

        return juce::Result::ok();
    }
}

bool PresetHandler::writeStateFile (const juce::File& file, const juce::MemoryBlock& state)
{
    auto result = checkSyncedRootFor (file);

    if (result.wasOk())
    {
        result = sorrelin::replaceFileContent (file, state.getData(), state.getSize());

        // Left by a save that was killed mid-write; in a synced folder it would be copied to every computer.
        if (result.wasOk())
            sorrelin::removeStaleTemporaries (file.getParentDirectory());
    }

    if (result.failed())
    {
        logNotice ("Sorrelin preset file : " + sorrelin::log::quoted (file.getFullPathName())
                   + " could NOT be created !!!!");
        logNotice ("Sorrelin: " + result.getErrorMessage());
    }

    return result.wasOk();
}

bool PresetHandler::writeUserPreset (juce::String name, juce::String* author, juce::String* comment)
{
    if (! isValidUserPresetName (name))
    {
        logNotice ("Sorrelin preset name : " + sorrelin::log::quoted (name) + " refused !!!!");
        return false;
    }

    // "Warm " is "Warm": blanks at the ends would make a second preset that looks like the first.
    name = trimUserPresetName (name);

    const juce::File file (getFullPathOfPreset (name));
    const bool isNew = userPresets.count (name) == 0;

    // The saved text must carry the new name, author and comment; they are put back if the save fails. A new
    // name has no number until it is listed.
    CurrentPreset previous, saving;
    juce::MemoryBlock state;
    {
        const auto lock = lockState();
        previous = saving = getCurrentPreset();

        if (isNew)
            saving = { -1, name, saving.comment, saving.author };
        if (author != nullptr)
            saving.author = *author;
        if (comment != nullptr)
            saving.comment = *comment;

        setCurrentPreset (saving);
        ownerProcessor->getStateInformation (state);
    }

    // Written without the lock: a slow disk must not hold up a host's save or restore.
    if (! writeStateFile (file, state))
    {
        // Unless a load or a host's restore has replaced it meanwhile.
        changeCurrentPreset ([&] (CurrentPreset& current)
        {
            if (current == saving)
                current = previous;
        });
        return false;
    }

    if (isNew)
        userPresets.insert (name);

    presetModified = 0;
    publishPrograms();
    return true;
}

bool PresetHandler::removeUserPreset (const juce::String& name)
{
    if (userPresets.count (name) == 0)
    {
        logNotice ("Sorrelin : preset " + sorrelin::log::quoted (name) + " is not a user preset !");
        return false;
    }

    const juce::File file (getFullPathOfPreset (name));

    if (const auto rootCheck = checkSyncedRootFor (file); rootCheck.failed())
    {
        logNotice ("Sorrelin preset file : " + sorrelin::log::quoted (file.getFullPathName())
                   + " could NOT be removed !!!!");
        logNotice ("Sorrelin: " + rootCheck.getErrorMessage());
        return false;
    }

    if (file.exists() && ! file.deleteFile())
    {
        logNotice ("Sorrelin preset file : " + sorrelin::log::quoted (file.getFullPathName())
                   + " could NOT be removed !!!!");
        return false;
    }

    userPresets.erase (name);
    publishPrograms();
    return true;
}

bool PresetHandler::writeDefaultPreset()
{
    juce::MemoryBlock state;
    ownerProcessor->getStateInformation (state);
    return writeStateFile (getPresetDir (0).getChildFile (defaultPresetFileName), state);
}

bool PresetHandler::loadDefault()
{
    const auto file = getPresetDir (0).getChildFile (defaultPresetFileName);

    if (! file.exists())
        return false;

    juce::MemoryBlock block;

    if (! readPresetFile (file, block) || block.getSize() < 2)
        return false;

    if (! processor().restoreState (block.getData(), (int) block.getSize(),
                                    SorrelinAudioProcessor::StateSource::defaultPreset))
        return false;

    logNotice ("\nMarrowell Load Default file path : " + file.getFullPathName());
    return true;
}

void PresetHandler::loadNextUserPreset()
{
    loadNeighbourPreset (true);
}

void PresetHandler::loadPrevUserPreset()
{
    loadNeighbourPreset (false);
}

void PresetHandler::loadNeighbourPreset (bool next)
{
    const auto current = currentPresetName();

    if (userPresets.count (current) != 0)
    {
        if (const auto name = neighbourOf (userPresets, current, next); name.isNotEmpty())
            processor().loadUserPreset (name, 0);
    }
    else if (const auto path = neighbourOf (factoryPresets, current, next); path.isNotEmpty())
    {
        processor().loadUserPreset (path, 0);
    }
}
