// Lists the factory presets in the LV2 bundle for hosts' preset menus: writes presets.ttl and the manifest's entries
// for it. The build runs it on each newly linked module, after JUCE's helper has rewritten the manifest.
//
//   sorrelin_lv2_presets <factory folder> <bundle folder>

#include "tools/lv2presets/ListedPresets.h"

#include <juce_events/juce_events.h>
#include <cstdlib>
#include <iostream>

namespace
{
    /** A home of its own, so that the building user's presets, default preset, settings and synced folder reach
        neither the listed states nor the user's files; set before any processor reads the variables. */
    juce::File isolateHome()
    {
        char pattern[] = "/tmp/sorrelin-lv2presets-XXXXXX";

        if (mkdtemp (pattern) == nullptr)
            return {};

        const juce::File home (pattern);
        setenv ("HOME", pattern, 1);
        setenv ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        unsetenv ("SORRELIN_CLOUD_ROOT");
        return home;
    }

    int run (const juce::File& factory, const juce::File& bundle)
    {
        juce::String error;
        const auto presets = ListedPresets::fromFactoryFolder (factory, error);

        if (presets.empty())
        {
            std::cerr << "sorrelin_lv2_presets: " << error << '\n';
            return 1;
        }

        const auto manifestFile = bundle.getChildFile ("manifest.ttl");
        const auto manifest = manifestFile.loadFileAsString();

        if (! manifest.contains ("a lv2:Plugin"))
        {
            std::cerr << "sorrelin_lv2_presets: " << manifestFile.getFullPathName() << " describes no plug-in\n";
            return 1;
        }

        const juce::String uri (JucePlugin_LV2URI);

        if (! bundle.getChildFile ("presets.ttl").replaceWithText (ListedPresets::presetsTurtle (presets, uri), false, false, nullptr)
            || ! manifestFile.replaceWithText (ListedPresets::manifestWithPresets (manifest, presets, uri), false, false, nullptr))
        {
            std::cerr << "sorrelin_lv2_presets: cannot write into " << bundle.getFullPathName() << '\n';
            return 1;
        }

        return 0;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: sorrelin_lv2_presets <factory folder> <bundle folder>\n";
        return 2;
    }

    const auto home = isolateHome();

    if (home == juce::File())
    {
        std::cerr << "sorrelin_lv2_presets: no temporary home\n";
        return 1;
    }

    int result = 1;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]),
                      juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    }

    home.deleteRecursively();
    return result;
}
