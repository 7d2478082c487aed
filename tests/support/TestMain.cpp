#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // A child that a test started runs its part alone, in the parent's HOME, without the framework's threads.
    if (const int childResult = testchild::runIfChild (argc, argv); childResult >= 0)
        return childResult;

    testing::InitGoogleTest (&argc, argv);

    // Every run gets a HOME of its own, so user presets, settings and installed plug-ins of the machine never
    // leak into a test, and a test never writes into the user's folders.
    const auto home = juce::File::createTempFile ("sorrelin-test-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("SORRELIN_CLOUD_ROOT");
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
