/*
 * Checks the factory presets shipped in the source tree in two ways. As files, they must be few,
 * plain-ASCII JSON one category folder deep, with every parameter present and in range. As loaded
 * presets, each program must load by its path, become the current program and set every parameter
 * to the value its file holds.
 */
#include "plugin/PluginProcessor.h"
#include "tests/support/PresetFolders.h"

#include <gtest/gtest.h>

namespace
{
    /** The factory presets as they stand in the source tree, copied into every bundle by the build. */
    juce::File shippedFactoryFolder()
    {
        // The source tree's own path: __FILE__ may be relative to the build folder, not to the test's.
        return juce::File (SORRELIN_SOURCE_DIR).getChildFile ("resources/bundle/factory");
    }
}

TEST (FactoryPresets, AreASmallSetOfCompleteStatesInFoldersByUse)
{
    const auto folder = shippedFactoryFolder();
    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*");
    // findChildFiles searches recursively, so presets in every category count toward the bounds of
    // eight to twelve.
    ASSERT_GE (files.size(), 8);
    ASSERT_LE (files.size(), 12);

    std::set<juce::String> categories;

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFullPathName());
        EXPECT_EQ (f.getFileExtension(), ".json");
        // A file sitting directly in the factory folder, or two folders down, fails here, because
        // its grandparent would not be the folder itself.
        EXPECT_EQ (f.getParentDirectory().getParentDirectory(), folder); // one level of categories
        categories.insert (f.getParentDirectory().getFileName());

        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        // Every byte must be below 128, so no multibyte UTF-8 text can appear in a preset.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            ASSERT_LT ((unsigned char) bytes[i], 128u);

        juce::var state;
        ASSERT_TRUE (juce::JSON::parse (bytes.toString(), state).wasOk());
        ASSERT_NE (state.getDynamicObject(), nullptr);
        EXPECT_EQ ((int) state["version"], 66049);
        EXPECT_TRUE (state["PresetComment"].toString().isNotEmpty());

        // Each parameter definition must appear under its name, with a value between the
        // definition's minimum and maximum.
        for (const auto& [index, def] : sParameterDefs)
        {
            ASSERT_TRUE (state.hasProperty (def.name)) << def.name;
            const auto v = (double) state[juce::Identifier (def.name)];
            EXPECT_GE (v, def.minValue) << def.name;
            EXPECT_LE (v, def.maxValue) << def.name;
        }

        // The player's MIDI settings are never carried by a factory preset.
        EXPECT_FALSE (state.hasProperty ("midi_progr_change_mode"));
    }

    EXPECT_GE (categories.size(), 4u);
}

TEST (FactoryPresets, EachLoadsAndSetsItsValues)
{
    PresetFolders folders;
    // The shipped folder becomes the factory folder before the processor is built; the next
    // assertions confirm the processor then lists at least eight factory presets, one per program.
    PresetHandler::useFactoryFolder (shippedFactoryFolder());
    SorrelinAudioProcessor processor;
    ASSERT_GE (processor.factoryPresets.size(), 8u);
    ASSERT_EQ (processor.getNumPrograms(), (int) processor.factoryPresets.size());

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        const auto name = processor.getProgramName (program);
        SCOPED_TRACE (name);
        EXPECT_TRUE (name.startsWith ("/"));

        // The same program index gives the preset's path, which is loaded here and later read
        // again with ".json" appended.
        const auto path = processor.getUserPresetName (program, true, false);
        ASSERT_EQ (processor.loadUserPreset (path, 0), 0);
        EXPECT_EQ (processor.getCurrentProgram(), program);
        EXPECT_EQ (processor.presetMadeBy(), "Calderwick");

        juce::var state;
        ASSERT_TRUE (juce::JSON::parse (juce::File (path + ".json").loadFileAsString(), state).wasOk());
        for (const auto& [index, def] : sParameterDefs)
            EXPECT_NEAR (processor.getParameterValue (index), (double) state[juce::Identifier (def.name)],
                         (def.maxValue - def.minValue) * 1.0e-6) << def.name;
    }
}
