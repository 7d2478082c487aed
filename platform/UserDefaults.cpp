#include "platform/UserDefaults.h"
#include "platform/DataFolders.h"
#include "platform/Log.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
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

    /** Excludes the other processes that change the settings file while it is held (an advisory lock on a file
        beside it). The threads of this process are kept apart by `threadLock`. */
    class FileLock
    {
    public:
        explicit FileLock (const juce::File& settings)
        {
            settings.getParentDirectory().createDirectory();
            const auto path = settings.getSiblingFile ("." + settings.getFileName() + ".lock").getFullPathName();
            fd = open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

            if (fd < 0)
                return;

            while (flock (fd, LOCK_EX) != 0)
                if (errno != EINTR)
                    return;

            locked = true;
        }

        ~FileLock()
        {
            if (fd >= 0)
                close (fd); // releases the lock
        }

        bool locked = false;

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

    void write (const juce::String& key, const juce::var& value)
    {
        const std::lock_guard<std::mutex> lock (threadLock);
        const auto file = settingsFile();
        const FileLock fileLock (file);

        if (! fileLock.locked)
            log::notice ("Sorrelin: cannot lock the settings file " + file.getFullPathName()
                         + "; writing it unlocked");

        takeOverLegacyFile (file);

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
