#include "platform/UserDefaults.h"

#include <mutex>

namespace sorrelin::UserDefaults
{
namespace
{
    juce::InterProcessLock& processLock()
    {
        static juce::InterProcessLock lock ("SorrelinUserDefaults");
        return lock;
    }

    juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "Sorrelin";
        o.folderName = "Sorrelin";
        o.filenameSuffix = ".settings";
        o.osxLibrarySubFolder = "Application Support";
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.millisecondsBeforeSaving = -1; // we save at once, and only on change
        o.processLock = &processLock();
        return o;
    }

    std::mutex mutex;
    std::unique_ptr<juce::PropertiesFile> file;

    juce::PropertiesFile& properties()
    {
        if (file == nullptr)
            file = std::make_unique<juce::PropertiesFile> (options());
        return *file;
    }

    void setIfChanged (const juce::String& key, const juce::var& value)
    {
        auto& p = properties();
        if (p.containsKey (key) && p.getValue (key) == value.toString())
            return;
        p.setValue (key, value);
        p.saveIfNeeded();
    }
}

int getInteger (const juce::String& key, int defaultValue)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return properties().getIntValue (key, defaultValue);
}

void setInteger (const juce::String& key, int value)
{
    const std::lock_guard<std::mutex> lock (mutex);
    setIfChanged (key, value);
}

juce::String getString (const juce::String& key, const juce::String& defaultValue)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return properties().getValue (key, defaultValue);
}

void setString (const juce::String& key, const juce::String& value)
{
    const std::lock_guard<std::mutex> lock (mutex);
    setIfChanged (key, value);
}

juce::File settingsFile()
{
    return options().getDefaultFile();
}

void reloadForTests()
{
    const std::lock_guard<std::mutex> lock (mutex);
    file.reset();
}
}
