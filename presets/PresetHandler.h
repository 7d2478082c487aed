#pragma once

#include "platform/Lifetime.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class SorrelinAudioProcessor;

/** The preset folders, the two preset lists and the current preset of one plug-in instance; a plain base of
    the processor.

    Preset numbers: user preset i is i and factory preset j is 100000 + j (internal numbering), or U + j with U
    user presets (host numbering); -1 is none. Everything here runs on the message thread, except the
    program-list snapshot, the current preset and the current program number, which any thread may read. */
class PresetHandler
{
public:
    explicit PresetHandler (juce::AudioProcessor& owner);
    ~PresetHandler();

    static constexpr int factoryBase = 100000;
    static constexpr const char* defaultPresetFileName = "SorrelinDefault.json";
    static constexpr const char* containerIdentifier = "iCloud.audio.calderwick.sorrelin.presets";

    /** A state is about 2 kB; anything much larger is no preset, and reading it would stall the message thread. */
    static constexpr size_t maxPresetFileBytes = 1 << 20;

    /** A preset file's bytes: a regular file of at most maxPresetFileBytes. Anything else is logged with the
        reason and gives false. */
    static bool readPresetFile (const juce::File& file, juce::MemoryBlock& dest);

    //==============================================================================
    // Folders and lists (presets/PresetLists.cpp)

    /** 0: the current user preset folder (the synced container's Documents folder, or the local folder when
        there is none); any other value: the local folder. */
    juce::File getPresetDir (int which);

    /** The local user preset folder: userPresets in the product's folder of the user's data directory. */
    static juce::File getLocalPresetDir();

    /** The factory presets shipped in the running module's bundle: Resources/factory beside the module
        (LV2 bundle, Standalone) or one level up (VST3's Contents folder); else that Resources folder. */
    static juce::File get_factory_fldr();

    /** Makes `folder` the factory folder in place of the running module's bundle's, for the processors made
        from then on: the LV2 preset lister reads the folder it is listing, tests a folder of their own. A
        default File goes back to the bundle's. */
    static void useFactoryFolder (const juce::File& folder);

    /** Non-zero rescans the user preset folder first. */
    const std::set<juce::String>& getUserPresetNames (int rescan);

    /** Adds the file to userPresets when it is a user preset found in `folder`. */
    void insertPresetOrSampleFile (juce::File& file, const juce::File& folder);

    int getUserPresetIndx (juce::String name, bool hostNumbering) const;
    juce::String getUserPresetName (int number, bool hostNumbering, bool cutFactoryFolder) const;
    juce::String getFullPathOfPreset (juce::String name);

    /** Fills factoryPresets from the factory folder. */
    void scanFactoryPresets();

    //==============================================================================
    // Saving, removing, the default preset and stepping (presets/PresetFiles.cpp)

    /** Saves the current state as a user preset under the trimmed name (trimUserPresetName). `author` and
        `comment` replace presetMadeBy and presetComment when given. False, with a log line, when the name is
        refused or the file cannot be written: then the old file, the list, the current preset, the author,
        the comment and the modified mark are as before. */
    bool writeUserPreset (juce::String name, juce::String* author, juce::String* comment);

    /** Deletes a user preset's file and takes it off the list. False, with a log line, when it is not a user
        preset, its file cannot be deleted or its synced folder is missing; then nothing changes. */
    bool removeUserPreset (const juce::String& name);

    /** "Save as Default": writes the current state as SorrelinDefault.json in the current user folder. */
    bool writeDefaultPreset();

    /** Applies SorrelinDefault.json when it exists and holds a state; tells whether it did. */
    bool loadDefault();

    void loadNextUserPreset();
    void loadPrevUserPreset();

    /** Names a user may save under, once trimmed: relative, sub-folders with "/", no empty, blank, "." or
        hidden parts, no trash folder (isTrashFolderName), no control characters, and never the default
        preset's name as the last part. The scans list exactly these names. */
    static bool isValidUserPresetName (const juce::String& name);

    /** The name writeUserPreset saves under: the typed name without blanks at either end. */
    static juce::String trimUserPresetName (const juce::String& name);

    /** A path part that marks a trash folder, ".Trash" or ".Trash-<user id>": what lies below it is never
        listed, and no preset is saved into one. "My.Trashy" is a name like any other. */
    static bool isTrashFolderName (const juce::String& part);

    /** True when a folder of the path is a trash folder. */
    static bool isInTrash (const juce::String& path);

    //==============================================================================
    // Life cycle and the synced folder (presets/PresetStartup.cpp, presets/PresetCloud.cpp)

    /** The processor constructor's preset start-up: factory scan, synced-folder test, user scan, default preset,
        container lookup. The LV2 manifest helper's description instance skips all of it. */
    void startPresetHandling();

    /** First step of the processor destructor: ends the instance's lifetime (waiting for message-thread work
        under way for it) and unregisters from the document scanner. */
    void stopPresetHandling();

    /** The instance's lifetime (platform/Lifetime.h): every call through which the message thread works for the
        instance is bound to it, and stopPresetHandling ends it. A call may keep the pointer to ask, after calling
        out, whether the instance has gone meanwhile. */
    std::shared_ptr<const sorrelin::Lifetime> lifetime() const { return mLifetime; }

    /** The container lookup's answer: registers this instance with the document scanner. */
    void get_iCloudContainerCallback (std::string path);

    /** Runs `task` on the message thread later, unless this instance has been destroyed by then. */
    void postToMessageThread (std::function<void()> task) const;

    //==============================================================================
    // What the host sees (any thread)

    /** The programs: user presets then factory presets, an immutable copy made on the message thread. */
    struct ProgramList
    {
        int numUserPresets = 0;
        std::vector<juce::String> names;     // user names, factory paths below the factory folder
        std::vector<juce::String> presetIds; // what loadUserPreset takes: user names, factory full paths
        std::vector<juce::File> files;       // each program's preset file, as the lists resolved it

        int size() const noexcept { return (int) names.size(); }
        int indexOf (const juce::String& presetId) const;
        /** The preset's number in internal numbering; -1 when it is not listed. */
        int internalNumberOf (const juce::String& presetId) const;
        /** The program of the factory preset at this path below the factory folder ("Mix Bus/Analog Sheen");
            -1 when it is not listed. */
        int factoryProgramOf (const juce::String& pathBelowFolder) const;
    };

    std::shared_ptr<const ProgramList> getProgramList() const;

    /** The current preset in host numbering, -1 for none. */
    int getCurrentProgramNumber() const noexcept { return mCurrentProgram.load(); }

    /** Publishes the lists to the host side and numbers the current preset in them (its index and the host's
        current program); call after changing either list. */
    void publishPrograms();

    /** Held by whatever writes or reads the state as a whole (a host's save, restore or program change, a
        preset load or save): a save sees one state, and a restore ends as the restored state. Never taken on the
        audio thread, and never held while calling out to something that may wait for another thread.
        Recursive: a host may restore from inside a notification that a load sends on the same thread. */
    std::unique_lock<std::recursive_mutex> lockState() { return std::unique_lock<std::recursive_mutex> (mStateChangeLock); }

    //==============================================================================
    /** The current preset: which one it is and the texts it came with. A host may switch programs or restore a
        state on a thread of its own while the editor and the host's getters read it, so it is never changed in
        place: each change publishes a new copy, under lockState(), and a reader takes one whole copy without
        waiting for a load. */
    struct CurrentPreset
    {
        int index = -1;        // currentPresetIndex, internal numbering
        juce::String name;     // currentPresetName: state key "currentUserPreset"
        juce::String comment;  // presetComment: "PresetComment"
        juce::String author;   // presetMadeBy: "PresetMadeBy"

        bool operator== (const CurrentPreset& other) const
        {
            return index == other.index && name == other.name && comment == other.comment && author == other.author;
        }
    };

    /** Any thread but the audio thread; never waits for lockState(). */
    CurrentPreset getCurrentPreset() const;

    // One part of the current preset; a reader of two parts takes them from one getCurrentPreset().
    juce::String currentPresetName() const { return getCurrentPreset().name; }
    juce::String presetComment() const { return getCurrentPreset().comment; }
    juce::String presetMadeBy() const { return getCurrentPreset().author; }
    int currentPresetIndex() const { return getCurrentPreset().index; }

    /** Replaces the current preset and publishes its program number. Takes lockState(): a host's save pairs
        the texts with the values they came with. */
    void setCurrentPreset (CurrentPreset preset);

    /** Edits the current preset under lockState(), so that no other thread's change comes between the copy it
        is given and its publication; `change` must not call out. */
    void changeCurrentPreset (const std::function<void (CurrentPreset&)>& change);

    std::set<juce::String> userPresets;
    std::atomic<int> presetModified { 0 };
    int mIs_iCloudEnabled = 1;
    std::string iCloudContainerPath;
    std::set<juce::String> factoryPresets;
    juce::AudioProcessor* ownerProcessor = nullptr;

private:
    SorrelinAudioProcessor& processor() const;
    bool isStandalone() const;
    void scanUserFolder (const juce::File& folder, const char* logFormat);
    void loadNeighbourPreset (bool next);
    void iCloudCallback (const std::set<std::string>& documents);
    /** The current program number from the current preset and the last published lists. */
    void publishCurrentProgram();
    void startContainerLookup();
    bool writeStateFile (const juce::File& file, const juce::MemoryBlock& state);

    // Shared, so a call that ends the instance can still ask it afterwards.
    std::shared_ptr<sorrelin::Lifetime> mLifetime = std::make_shared<sorrelin::Lifetime>();
    std::recursive_mutex mStateChangeLock;
    mutable std::mutex mProgramListMutex; // held only to swap or copy the pointer; never on the audio thread
    std::shared_ptr<const ProgramList> mProgramList = std::make_shared<const ProgramList>();
    mutable std::mutex mCurrentPresetMutex; // held only to swap or copy the pointer and to number it
    std::shared_ptr<const CurrentPreset> mCurrentPreset = std::make_shared<const CurrentPreset>();
    std::atomic<int> mCurrentProgram { -1 };
    bool mCloudRegistered = false;

    JUCE_DECLARE_NON_COPYABLE (PresetHandler)
};
