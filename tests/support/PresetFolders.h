#pragma once

#include "presets/PresetHandler.h"
#include "presets/CloudDocScanner.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>
#include <cstdlib>

/** A private set of preset folders for one test: the local user folder (through XDG_DATA_HOME), a factory
    folder, and optionally a synced-folder root (through SORRELIN_CLOUD_ROOT). Everything goes on destruction. */
class PresetFolders
{
public:
    explicit PresetFolders (bool withCloudRoot = false)
    {
        base = juce::File::createTempFile ("sorrelin-presets");
        base.createDirectory();
        setenv ("XDG_DATA_HOME", base.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        factory = base.getChildFile ("factory");
        factory.createDirectory();
        PresetHandler::useFactoryFolder (factory);

        if (withCloudRoot)
        {
            cloudRoot = base.getChildFile ("cloud");
            cloudRoot.createDirectory();
            setenv ("SORRELIN_CLOUD_ROOT", cloudRoot.getFullPathName().toRawUTF8(), 1);
        }
    }

    ~PresetFolders()
    {
        unsetenv ("XDG_DATA_HOME");
        unsetenv ("SORRELIN_CLOUD_ROOT");
        PresetHandler::useFactoryFolder ({});
        base.deleteRecursively();
    }

    juce::File localUserFolder() const { return base.getChildFile ("data/Sorrelin/userPresets"); }

    juce::File cloudDocuments() const
    {
        return cloudRoot.getChildFile (juce::String (PresetHandler::containerIdentifier).replaceCharacter ('.', '~'))
                        .getChildFile ("Documents");
    }

    /** Writes a file, creating its folders. */
    static juce::File write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr)) << file.getFullPathName();
        return file;
    }

    /** A small preset: Out Gain and the author, everything else at its default. */
    static juce::String presetText (float outGain, const juce::String& author = "tester")
    {
        return "{\"version\": 66049, \"PresetMadeBy\": \"" + author + "\", \"Out Gain\": " + juce::String (outGain) + "}";
    }

    juce::File base, factory, cloudRoot;

    JUCE_DECLARE_NON_COPYABLE (PresetFolders)
};

