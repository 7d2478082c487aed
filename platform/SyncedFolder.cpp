#include "platform/SyncedFolder.h"
#include "platform/UserDefaults.h"

namespace sorrelin::SyncedFolder
{
namespace
{
    juce::ThreadPool& lookupPool()
    {
        // One worker for the process: lookups are short and rare. A static, so a module unload waits for a
        // lookup still running instead of leaving a thread in unmapped code.
        static juce::ThreadPool pool (1);
        return pool;
    }
}

juce::File root()
{
    auto path = juce::SystemStats::getEnvironmentVariable (rootEnvironmentVariable, {});

    if (path.isEmpty())
        path = UserDefaults::getString (rootDefaultsKey);

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

bool isSignedIn()
{
    return root().isDirectory();
}

juce::File containerFolder (const juce::String& containerIdentifier)
{
    const auto r = root();

    if (r == juce::File())
        return {};

    return r.getChildFile (containerIdentifier.replaceCharacter ('.', '~'));
}

juce::File documentsFolder (const juce::String& containerIdentifier)
{
    const auto container = containerFolder (containerIdentifier);
    return container == juce::File() ? juce::File() : container.getChildFile ("Documents");
}

void lookupContainer (const juce::String& containerIdentifier, std::function<void (juce::File)> answer)
{
    lookupPool().addJob ([containerIdentifier, answer = std::move (answer)]
    {
        if (! isSignedIn())
            return;

        const auto documents = documentsFolder (containerIdentifier);

        if (! documents.isDirectory())
            documents.createDirectory(); // a failure shows later as a missing folder

        juce::MessageManager::callAsync ([answer, documents] { answer (documents); });
    });
}
}
