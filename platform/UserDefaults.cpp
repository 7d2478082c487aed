#include "platform/UserDefaults.h"
#include "platform/DataFolders.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sorrelin::UserDefaults
{
namespace
{
    // Every PropertiesFile lives for one call only. One kept in a static would be destroyed at exit (or module
    // unload) after the framework's own statics it reaches in its destructor, and would write back a copy of the
    // file as it was when it was read.
    juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.millisecondsBeforeSaving = -1; // saved explicitly, under the lock below
        return o;
    }

    /** How long a change waits for another process's lock while the settings file does not change, before it
        writes without the lock. A peer holds the lock for a read and a write of a small file, so a file that
        stays as it is for this long means a peer that is stuck (a network home that stopped answering, say),
        and a change is made inside a host's state load, which must not stall with it. Peers that keep writing
        are making progress, and are waited for as long as they do. */
    constexpr int lockPatienceMs = 1000;

    /** Set when a change gave up waiting, cleared when one gets the lock: while a peer stays stuck, the changes
        after the first try once and go on, so that a session of many instances is not held up once for each. */
    std::atomic<bool> peerSeemsStuck { false };

    /** What changes whenever a peer replaces or rewrites the settings file. */
    struct FileStamp
    {
        explicit FileStamp (const juce::File& file)
        {
            struct stat info {};
            if (stat (file.getFullPathName().toRawUTF8(), &info) == 0)
                values = { (long long) info.st_ino, (long long) info.st_size, (long long) info.st_mtim.tv_sec,
                           (long long) info.st_mtim.tv_nsec };
        }

        bool operator!= (const FileStamp& other) const { return values != other.values; }

        std::array<long long, 4> values {};
    };

    /** Excludes the other processes that change the settings file while it is held (an advisory lock on a file
        beside it). The threads of this process are kept apart by `threadLock`. */
    class FileLock
    {
    public:
        explicit FileLock (const juce::File& settings)
        {
            // The framework gives up on a folder that another process creates at the same moment, and leaves the
            // folders below it unmade; this treats one that exists by then as made.
            std::error_code ignored;
            std::filesystem::create_directories (settings.getParentDirectory().getFullPathName().toStdString(), ignored);
            const auto path = settings.getSiblingFile ("." + settings.getFileName() + ".lock").getFullPathName();
            fd = open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

            if (fd < 0)
            {
                whyNot = "cannot open " + path + ": " + juce::String (std::strerror (errno));
                return;
            }

            // A blocking flock cannot be given a time limit: it is tried again and again instead.
            const auto patience = std::chrono::milliseconds (peerSeemsStuck ? 0 : lockPatienceMs);
            auto deadline = std::chrono::steady_clock::now() + patience;
            FileStamp seen (settings);

            while (flock (fd, LOCK_EX | LOCK_NB) != 0)
            {
                if (errno == EINTR)
                    continue;

                if (errno != EWOULDBLOCK)
                {
                    whyNot = "cannot lock " + path + ": " + juce::String (std::strerror (errno));
                    return;
                }

                if (const FileStamp now (settings); now != seen)
                {
                    seen = now;
                    deadline = std::chrono::steady_clock::now() + patience;
                }
                else if (std::chrono::steady_clock::now() >= deadline)
                {
                    whyNot = peerSeemsStuck ? "another process still holds " + path
                                            : "another process has held " + path + " for more than "
                                                  + juce::String (lockPatienceMs) + " ms without changing the file";
                    peerSeemsStuck = true;
                    return;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }

            locked = true;
            peerSeemsStuck = false;
        }

        ~FileLock()
        {
            if (fd >= 0)
                close (fd); // releases the lock
        }

        bool locked = false;
        juce::String whyNot;

    private:
        int fd = -1;

        JUCE_DECLARE_NON_COPYABLE (FileLock)
    };

    std::mutex threadLock;

    /** Takes over an older version's settings file when this version's does not exist yet. Under the lock. */
    void takeOverLegacyFile (const juce::File& file)
    {
        const auto legacy = legacySettingsFile();

        if (file.exists() || ! legacy.existsAsFile())
            return;

        juce::PropertiesFile old (legacy, options());
        juce::PropertiesFile now (file, options());
        now.addAllPropertiesFrom (old);

        if (now.save())
            log::notice ("Sorrelin: settings taken over from " + legacy.getFullPathName() + " into "
                         + file.getFullPathName());
        else
            log::notice ("Sorrelin: could not write the settings file " + file.getFullPathName());
    }

    /** The file to read: this version's, or an older version's until a change takes it over. */
    juce::File fileToRead()
    {
        const auto file = settingsFile();
        const auto legacy = legacySettingsFile();
        return ! file.exists() && legacy.existsAsFile() ? legacy : file;
    }

    // Writers replace the file in one rename, so a reader sees a whole file without taking a lock.
    juce::String read (const juce::String& key, const juce::String& defaultValue)
    {
        return juce::PropertiesFile (fileToRead(), options()).getValue (key, defaultValue);
    }

    /** Far above any settings file; a larger file at the path is not one to read or to move. */
    constexpr size_t maxSettingsBytes = 4 * 1024 * 1024;

    enum class FileState { missing, readable, unreadable, damaged };

    /** Tells a file that cannot be read (permissions, a folder or a pipe at its path, an error of the disk),
        which is left alone, from one that reads but does not parse: cut short by a crash or a full disk
        during a write, or something else saved under its name. `why` says which. */
    FileState inspect (const juce::File& file, juce::String& why)
    {
        if (! file.exists())
            return FileState::missing;

        juce::MemoryBlock bytes;

        if (const auto read = readRegularFile (file, bytes, maxSettingsBytes); read.failed())
        {
            why = read.getErrorMessage();
            return FileState::unreadable;
        }

        // Only a regular file gets here: the framework would open a pipe and wait for a writer for ever.
        if (juce::PropertiesFile (file, options()).isValidFile())
            return FileState::readable;

        why = juce::String ((juce::int64) bytes.getSize()) + " bytes that are no settings file";
        return FileState::damaged;
    }

    /** Renames a damaged settings file to a visible name beside it that says what it was and when it was put
        aside, so its bytes stay for the user to look at; returns that file, or none when the rename fails. */
    juce::File moveAside (const juce::File& file)
    {
        const auto stem = file.getFileName() + ".damaged-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        auto aside = file.getSiblingFile (stem);

        for (int n = 2; aside.exists() && n < 100; ++n)
            aside = file.getSiblingFile (stem + "-" + juce::String (n));

        if (aside.exists() || std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
            return {};

        return aside;
    }

    void write (const juce::String& key, const juce::var& value)
    {
        // A session load writes what the file mostly holds already; that needs no lock, and no peer to wait for.
        if (isRegularFile (settingsFile()))
            if (const juce::PropertiesFile current (settingsFile(), options());
                current.isValidFile() && current.containsKey (key) && current.getValue (key) == value.toString())
                return;

        const std::lock_guard<std::mutex> lock (threadLock);
        const auto file = settingsFile();
        const FileLock fileLock (file);

        if (! fileLock.locked)
            log::notice ("Sorrelin: cannot lock the settings file " + file.getFullPathName() + " (" + fileLock.whyNot
                         + "); writing it unlocked");

        takeOverLegacyFile (file);

        juce::String why;

        switch (inspect (file, why))
        {
            case FileState::missing:
            case FileState::readable:
                break;

            case FileState::unreadable:
                log::notice ("Sorrelin: the settings file " + file.getFullPathName() + " cannot be read (" + why
                             + "); it is left as it is and " + key + " is not saved");
                return;

            case FileState::damaged:
            {
                // Without the lock the file may be a peer's write under way: only its owner may judge it.
                const auto aside = fileLock.locked ? moveAside (file) : juce::File();

                if (aside == juce::File())
                {
                    log::notice ("Sorrelin: the settings file " + file.getFullPathName() + " is damaged (" + why
                                 + ") and " + (fileLock.locked ? "cannot be moved aside" : "is not locked")
                                 + "; it is left as it is and " + key + " is not saved");
                    return;
                }

                log::notice ("Sorrelin: the settings file " + file.getFullPathName() + " is damaged (" + why
                             + "); it is kept as " + aside.getFullPathName());
                log::notice ("Sorrelin: starting a fresh settings file " + file.getFullPathName());
                break;
            }
        }

        juce::PropertiesFile properties (file, options()); // as it is now, with what others wrote meanwhile

        if (! properties.isValidFile())
        {
            log::notice ("Sorrelin: the settings file " + file.getFullPathName()
                         + " cannot be read; it is left as it is and " + key + " is not saved");
            return;
        }

        if (properties.containsKey (key) && properties.getValue (key) == value.toString())
            return;

        properties.setValue (key, value);

        if (! properties.save())
            log::notice ("Sorrelin: could not write the settings file " + file.getFullPathName());
    }
}

int getInteger (const juce::String& key, int defaultValue)
{
    return juce::PropertiesFile (fileToRead(), options()).getIntValue (key, defaultValue);
}

void setInteger (const juce::String& key, int value)
{
    write (key, value);
}

juce::String getString (const juce::String& key, const juce::String& defaultValue)
{
    return read (key, defaultValue);
}

void setString (const juce::String& key, const juce::String& value)
{
    write (key, value);
}

juce::File settingsFile()
{
    return userConfigDirectory().getChildFile ("Sorrelin/Sorrelin.settings");
}

juce::File legacySettingsFile()
{
    return juce::File ("~/Sorrelin/Sorrelin.settings");
}
}
