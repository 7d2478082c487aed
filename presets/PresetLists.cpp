#include "presets/PresetHandler.h"
#include "plugin/PluginProcessor.h"
#include "platform/DataFolders.h"
#include "platform/RegularFile.h"
#include "platform/SafeFileWrite.h"
#include "platform/SyncedFolder.h"

namespace
{
    juce::File& factoryFolderOverride()
    {
        static juce::File folder;
        return folder;
    }

    bool exists (const juce::File& f)
    {
        return f.getFullPathName().isNotEmpty() && f.exists();
    }

    /** What both scans refuse before looking at the extension. */
    bool isIgnoredFile (const juce::File& file)
    {
        const auto stem = file.getFileNameWithoutExtension();
        return file.getFileName() == PresetHandler::defaultPresetFileName
            || file.getFileExtension() == ".icns"
            || stem.isEmpty() || stem.startsWith (".")
            || PresetHandler::isInTrash (file.getFullPathName());
    }

    juce::Array<juce::File> listFilesBelow (const juce::File& folder)
    {
        // noCycles: a symbolic link back up the tree must not make the scan endless.
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*.*", juce::File::FollowSymlinks::noCycles);

        // A named pipe or a device is never a preset, and loading one would hang or never end.
        files.removeIf ([] (const juce::File& f) { return ! sorrelin::isRegularFile (f); });
        return files;
    }

    template <typename Set>
    int positionOf (const Set& set, const juce::String& name)
    {
        const auto it = set.find (name);
        return it == set.end() ? -1 : (int) std::distance (set.begin(), it);
    }

    template <typename Set>
    juce::String entryAt (const Set& set, int position)
    {
        if (position < 0 || position >= (int) set.size())
            return {};
        return *std::next (set.begin(), position);
    }
}

PresetHandler::PresetHandler (juce::AudioProcessor& owner) : ownerProcessor (&owner) {}

PresetHandler::~PresetHandler()
{
    mLifetime->end();
}

SorrelinAudioProcessor& PresetHandler::processor() const
{
    // The processor is the only class that derives from PresetHandler.
    return static_cast<SorrelinAudioProcessor&> (*ownerProcessor);
}

bool PresetHandler::isStandalone() const
{
    return ownerProcessor->wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

//==============================================================================
juce::File PresetHandler::getLocalPresetDir()
{
    return sorrelin::userDataDirectory().getChildFile ("Sorrelin").getChildFile ("userPresets");
}

juce::File PresetHandler::getPresetDir (int which)
{
    if (which == 0 && iCloudContainerPath.size() >= 2)
        return juce::File (juce::String::fromUTF8 (iCloudContainerPath.c_str()));

    if (which != 0 || mIs_iCloudEnabled == 0)
        return getLocalPresetDir();

    // The container's folder before the lookup has answered. Only a configured root that exists is a synced
    // folder: creating the root itself would turn a missing network mount into a local folder.
    const auto documents = sorrelin::SyncedFolder::documentsFolder (containerIdentifier);

    if (sorrelin::SyncedFolder::isSignedIn() && ! documents.isDirectory())
        documents.createDirectory();

    return documents;
}

void PresetHandler::useFactoryFolder (const juce::File& folder)
{
    factoryFolderOverride() = folder;
}

juce::File PresetHandler::get_factory_fldr()
{
    if (factoryFolderOverride() != juce::File())
        return factoryFolderOverride();

    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const juce::File candidates[] = { module.getParentDirectory(), module.getParentDirectory().getParentDirectory() };

    for (const auto& dir : candidates)
        if (dir.getChildFile ("Resources").getChildFile ("factory").isDirectory())
            return dir.getChildFile ("Resources").getChildFile ("factory");

    for (const auto& dir : candidates)
        if (dir.getChildFile ("Resources").isDirectory())
            return dir.getChildFile ("Resources");

    return candidates[0].getChildFile ("Resources");
}

//==============================================================================
void PresetHandler::scanUserFolder (const juce::File& folder, const char* logFormat)
{
    auto files = listFilesBelow (folder);
    userPresets.clear();
    sorrelin::log::out (juce::String::formatted (logFormat, mIs_iCloudEnabled, files.size()));

    const auto now = juce::Time::getCurrentTime();

    for (auto& f : files)
    {
        // Left by a save that was killed mid-write; in a synced folder it would be copied to every computer.
        if (sorrelin::isStaleTemporary (f, now))
        {
            f.deleteFile();
            continue;
        }

        insertPresetOrSampleFile (f, folder);
    }
}

const std::set<juce::String>& PresetHandler::getUserPresetNames (int rescan)
{
    if (rescan == 0)
        return userPresets;

    if (! isStandalone())
    {
        userPresets.clear();
        mIs_iCloudEnabled = 1;
        const auto folder = getPresetDir (0);

        if (! exists (folder))
            mIs_iCloudEnabled = 0;
        else
            scanUserFolder (folder, "\nOSX Plugin Scan iCloud User Presets : mIs_iCloudEnabled %d  nr : %d");
    }

    if (mIs_iCloudEnabled == 0)
    {
        const auto folder = getPresetDir (1);

        if (exists (folder))
            scanUserFolder (folder, "\nScan Local User Presets : mIs_iCloudEnabled %d  nr : %d");
    }

    publishPrograms();
    return userPresets;
}

void PresetHandler::insertPresetOrSampleFile (juce::File& file, const juce::File& folder)
{
    if (isIgnoredFile (file) || file.getFullPathName().startsWith ("factory:"))
        return;

    if (file.getFileExtension() != ".json")
        return;

    juce::String name;

    if (folder.isDirectory())
    {
        const auto prefix = folder.getFullPathName() + "/";
        const auto path = file.getFullPathName();
        const int at = path.indexOfIgnoreCase (prefix);

        // A file that is not below the folder has no name there; listing it under an empty name would make a
        // preset nothing can load or save.
        if (at < 0)
            return;

        name = path.substring (at + prefix.length()).upToLastOccurrenceOf (".", false, false);
    }
    else
    {
        name = file.getFileNameWithoutExtension();
    }

    if (name.isNotEmpty())
        userPresets.insert (name);
}

void PresetHandler::scanFactoryPresets()
{
    const auto folder = get_factory_fldr();
    factoryPresets.clear();

    const auto files = listFilesBelow (folder);
    sorrelin::log::out (juce::String::formatted ("\nOSX Plugin Factory Presets nr : %d", files.size()));

    for (const auto& f : files)
    {
        const auto withoutExtension = f.getFullPathName().upToLastOccurrenceOf (".", false, false);

        if (isIgnoredFile (f) || withoutExtension.contains (".bundle"))
            continue;

        // Nested plug-in bundles below the factory folder stay out; the folders above it are wherever the
        // user installed the Standalone and may have any name.
        const auto belowFolder = withoutExtension.substring (folder.getFullPathName().length());

        if (isStandalone() && (belowFolder.contains ("Plugins") || belowFolder.contains (".appex")))
            continue;

        if (f.getFileExtension() == ".json")
            factoryPresets.insert (withoutExtension);
    }
}

//==============================================================================
int PresetHandler::getUserPresetIndx (juce::String name, bool hostNumbering) const
{
    if (const int j = positionOf (factoryPresets, name); j >= 0)
        return (hostNumbering ? (int) userPresets.size() : factoryBase) + j;

    return positionOf (userPresets, name);
}

juce::String PresetHandler::getUserPresetName (int number, bool hostNumbering, bool cutFactoryFolder) const
{
    const int base = hostNumbering ? (int) userPresets.size() : factoryBase;

    if (number >= base)
    {
        const auto path = entryAt (factoryPresets, number - base);

        if (path.isEmpty() || ! cutFactoryFolder)
            return path;

        return path.fromFirstOccurrenceOf (get_factory_fldr().getFullPathName(), false, true);
    }

    return entryAt (userPresets, number);
}

juce::String PresetHandler::getFullPathOfPreset (juce::String name)
{
    return getPresetDir (0).getFullPathName() + "/" + name + ".json";
}

//==============================================================================
int PresetHandler::ProgramList::indexOf (const juce::String& presetId) const
{
    if (presetId.isEmpty())
        return -1;

    const auto it = std::find (presetIds.begin(), presetIds.end(), presetId);
    return it == presetIds.end() ? -1 : (int) std::distance (presetIds.begin(), it);
}

int PresetHandler::ProgramList::internalNumberOf (const juce::String& presetId) const
{
    const int program = indexOf (presetId);

    if (program < 0)
        return -1;

    return program < numUserPresets ? program : factoryBase + program - numUserPresets;
}

int PresetHandler::ProgramList::factoryProgramOf (const juce::String& pathBelowFolder) const
{
    if (pathBelowFolder.isEmpty())
        return -1;

    // A factory program's name is its path below the folder with the leading "/" (publishPrograms).
    for (int program = numUserPresets; program < size(); ++program)
        if (names[(size_t) program] == "/" + pathBelowFolder)
            return program;

    return -1;
}

std::shared_ptr<const PresetHandler::ProgramList> PresetHandler::getProgramList() const
{
    const std::lock_guard<std::mutex> lock (mProgramListMutex);
    return mProgramList;
}

void PresetHandler::publishPrograms()
{
    auto list = std::make_shared<ProgramList>();
    list->numUserPresets = (int) userPresets.size();
    // Asked only when there is a user preset: finding the folder may create a synced container, which the LV2
    // manifest helper's instance, with no presets at all, must leave alone.
    const auto userFolder = userPresets.empty() ? juce::String() : getPresetDir (0).getFullPathName();

    for (const auto& name : userPresets)
    {
        list->names.push_back (name);
        list->presetIds.push_back (name);
        list->files.emplace_back (userFolder + "/" + name + ".json"); // as getFullPathOfPreset makes it
    }

    const auto factoryFolder = get_factory_fldr().getFullPathName();

    for (const auto& path : factoryPresets)
    {
        // A host shows an empty name as a missing program; the full path is the better fallback.
        const auto cut = path.fromFirstOccurrenceOf (factoryFolder, false, true);
        list->names.push_back (cut.isNotEmpty() ? cut : path);
        list->presetIds.push_back (path);
        list->files.emplace_back (path + ".json");
    }

    {
        const std::lock_guard<std::mutex> lock (mProgramListMutex);
        mProgramList = std::move (list);
    }

    // The current preset's number, and so the host's current program, follow the lists it is numbered in.
    changeCurrentPreset ([this] (CurrentPreset& preset) { preset.index = getProgramList()->internalNumberOf (preset.name); });
}

//==============================================================================
PresetHandler::CurrentPreset PresetHandler::getCurrentPreset() const
{
    std::shared_ptr<const CurrentPreset> preset;
    {
        const std::lock_guard<std::mutex> lock (mCurrentPresetMutex);
        preset = mCurrentPreset;
    }
    return *preset;
}

void PresetHandler::setCurrentPreset (CurrentPreset preset)
{
    const auto lock = lockState();
    std::shared_ptr<const CurrentPreset> next = std::make_shared<const CurrentPreset> (std::move (preset));
    {
        const std::lock_guard<std::mutex> presetLock (mCurrentPresetMutex);
        std::swap (mCurrentPreset, next);
    }
    publishCurrentProgram();
}

void PresetHandler::changeCurrentPreset (const std::function<void (CurrentPreset&)>& change)
{
    const auto lock = lockState();
    auto preset = getCurrentPreset();
    change (preset);
    setCurrentPreset (std::move (preset));
}

void PresetHandler::publishCurrentProgram()
{
    // Every change of the preset or the lists ends here, each after its swap, and reads both under this lock:
    // the last number written is the newest preset's in the newest lists.
    const std::lock_guard<std::mutex> lock (mCurrentPresetMutex);
    mCurrentProgram = getProgramList()->indexOf (mCurrentPreset->name);
}

