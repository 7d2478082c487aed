/*
 * Tests the LV2 preset lister and how the processor restores what it lists. The fixture writes
 * three factory presets into a build-time bundle folder and into the installed factory folder,
 * plus two user presets, one of them at a factory preset's relative path. It then lists the
 * build-time folder. The tests cover the listed states' keys, a restore on a separate thread that
 * matches a menu load, kept MIDI settings, unknown names, and the Turtle and manifest text.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/StateText.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/Watchdog.h"
#include "tools/lv2presets/ListedPresets.h"

#include <gtest/gtest.h>
#include <thread>

// The LV2 bundle lists each factory preset as the state a host hands back: made where the bundle is built, restored
// where it is installed, with the user's own presets shifting the program numbers.

namespace
{
    juce::var parse (const juce::String& text)
    {
        juce::String error;
        return StateText::parseBlock (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), error);
    }

    void restoreOnAHostThread (SorrelinAudioProcessor& processor, const juce::String& state)
    {
        // Joining at once runs the restore off the calling thread but finishes it before any
        // check, so the captured references stay valid.
        std::thread host ([&] { processor.setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8()); });
        host.join();
    }
}

class ListedFactoryPresets : public testing::Test
{
protected:
    void SetUp() override
    {
        // A user preset under a factory preset's own path below its folder: it must not be taken for it.
        PresetFolders::write (folders.localUserFolder().getChildFile ("Bass/Deep.json"), PresetFolders::presetText (-9.0f));
        // Warm is the user preset the unlisted-name test loads before each restore.
        PresetFolders::write (folders.localUserFolder().getChildFile ("Warm.json"), PresetFolders::presetText (3.0f));

        // Where the bundle is built; the installed one (folders.factory) holds the same files elsewhere.
        const auto built = folders.base.getChildFile ("build/Sorrelin.lv2/Resources/factory");
        for (const auto& [path, gain] : { std::pair { "Bass/Deep.json", 6.0f }, { "Clean.json", -6.0f },
                                          { "Vocals/Air.json", 2.0f } })
        {
            // The comment holds the path and Mix is 50 plus Out Gain, so every file differs; for
            // example, Clean has Out Gain -6 and Mix 44.
            const auto text = "{\"version\": 66049, \"PresetMadeBy\": \"factory\", \"PresetComment\": \"" + juce::String (path)
                            + "\", \"Out Gain\": " + juce::String (gain) + ", \"Mix\": " + juce::String (50.0f + gain) + "}";
            PresetFolders::write (built.getChildFile (path), text);
            // The same text goes to both folders, so a restored listed state can be compared value
            // for value with the installed file.
            PresetFolders::write (folders.factory.getChildFile (path), text);
        }

        juce::String error;
        listed = ListedPresets::fromFactoryFolder (built, error);
        ASSERT_EQ (listed.size(), 3u) << error;
        ASSERT_EQ (PresetHandler::get_factory_fldr(), folders.factory) << "the lister changed the factory folder";
    }

    PresetFolders folders;
    std::vector<ListedPresets::Preset> listed;
};

TEST_F (ListedFactoryPresets, NameThePresetBelowTheFolderAndCarryNoMidiSettings)
{
    const char* expected[] = { "Bass/Deep", "Clean", "Vocals/Air" };

    for (size_t i = 0; i < listed.size(); ++i)
    {
        SCOPED_TRACE (expected[i]);
        EXPECT_EQ (listed[i].pathBelowFolder, expected[i]);

        const auto state = parse (listed[i].state);
        ASSERT_NE (state.getDynamicObject(), nullptr);
        // The factory key holds the path below the folder without its extension, and no current
        // preset or absolute test path appears, so the state does not depend on where the bundle
        // was built.
        EXPECT_EQ (state[SorrelinAudioProcessor::factoryPresetKey].toString(), expected[i]);
        EXPECT_FALSE (state.hasProperty ("currentUserPreset")) << "where the bundle was built";
        EXPECT_FALSE (listed[i].state.contains (folders.base.getFullPathName()));
        for (const auto* key : { "midi_progr_change_channel", "midi_progr_change_mode", "midi_CC_receive_mode",
                                 "midi_receive_from_DAW" })
            EXPECT_FALSE (state.hasProperty (key)) << key;
        for (const auto& [index, def] : sParameterDefs)
            EXPECT_TRUE (state.hasProperty (def.name)) << def.name;
    }
}

TEST_F (ListedFactoryPresets, RestoreAsTheInstalledBundlesPresetAsTheMenuLoadsIt)
{
    Watchdog watchdog ("restoring listed presets from a host thread", std::chrono::seconds (30));
    SorrelinAudioProcessor host;
    // The two user presets come first in the program list, so factory program j is numUser + j.
    const int numUser = host.getProgramList()->numUserPresets;
    ASSERT_EQ (numUser, 2);

    for (size_t j = 0; j < listed.size(); ++j)
    {
        SCOPED_TRACE (listed[j].pathBelowFolder.toStdString());
        const auto installed = folders.factory.getChildFile (listed[j].pathBelowFolder).getFullPathName();

        // What the editor's menu gives: the same preset loaded from the installed bundle.
        SorrelinAudioProcessor menu;
        ASSERT_EQ (menu.loadUserPreset (installed, 0), 0);

        // Out Gain is set to 11 before each restore, so a restore that left parameters alone would
        // not match the menu's values.
        host.setParameterValue (ParamIndex::outGain, 11.0f, 0);
        restoreOnAHostThread (host, listed[j].state);

        EXPECT_EQ (host.currentPresetName(), installed);
        EXPECT_EQ (host.currentPresetIndex(), PresetHandler::factoryBase + (int) j);
        EXPECT_EQ (host.getCurrentProgram(), numUser + (int) j);
        EXPECT_EQ (host.presetModified.load(), 0);
        EXPECT_EQ (host.presetComment(), menu.presetComment());
        for (const auto& [index, def] : sParameterDefs)
            EXPECT_EQ (host.getParameterValue (index), menu.getParameterValue (index)) << def.name;

        // The host's session then saves it as any loaded preset: by its full path, as before.
        juce::MemoryBlock saved;
        host.getStateInformation (saved);
        const auto session = parse (saved.toString());
        // A saved session names the installed full path and drops the factory key, just like a
        // session saved after a menu load.
        EXPECT_EQ (session["currentUserPreset"].toString(), installed);
        EXPECT_FALSE (session.hasProperty (SorrelinAudioProcessor::factoryPresetKey));
    }

    // Current as a factory preset, so stepping moves through the factory list.
    restoreOnAHostThread (host, listed[0].state);
    // Stepping from Bass/Deep lands on Clean with Out Gain -6, not on the local user Bass/Deep, so
    // the restored preset sits in the factory list.
    host.loadNextUserPreset();
    EXPECT_EQ (host.currentPresetName(), folders.factory.getChildFile ("Clean").getFullPathName());
    EXPECT_EQ (host.getParameterValue (ParamIndex::outGain), -6.0f);
}

TEST_F (ListedFactoryPresets, KeepThePlayersMidiSettings)
{
    SorrelinAudioProcessor host;
    host.mMidiProgChangeChannel = 5;
    host.mMidiReceiveFromDAW = 1;

    // listed[1] is Clean: its Out Gain arrives while the channel and DAW setting made beforehand
    // remain.
    restoreOnAHostThread (host, listed[1].state);

    EXPECT_EQ (host.getParameterValue (ParamIndex::outGain), -6.0f);
    EXPECT_EQ (host.mMidiProgChangeChannel.load(), 5);
    EXPECT_EQ (host.mMidiReceiveFromDAW.load(), 1);
}

TEST_F (ListedFactoryPresets, AnUnlistedPresetGivesItsValuesWithoutAName)
{
    // A host's list from another version of the bundle: the sound the user picked, no preset it does not have.
    SorrelinAudioProcessor host;
    ASSERT_EQ (host.loadUserPreset ("Warm", 0), 0);
    LogCapture log;

    // None of these may resolve to a preset, not even the two ending in Clean: a missing path, an
    // empty name, one climbing out of the folder and one with a leading slash.
    for (const char* below : { "Gone/Away", "", "../factory/Clean", "/Clean" })
    {
        SCOPED_TRACE (below);
        auto state = parse (listed[1].state);
        state.getDynamicObject()->setProperty (SorrelinAudioProcessor::factoryPresetKey, below);
        state.getDynamicObject()->setProperty ("Out Gain", 4.0);
        // Loading Warm before each restore gives a current preset that the restore must then
        // clear.
        ASSERT_EQ (host.loadUserPreset ("Warm", 0), 0);
        restoreOnAHostThread (host, StateText::toText (state));

        EXPECT_EQ (host.getParameterValue (ParamIndex::outGain), 4.0f);
        EXPECT_EQ (host.currentPresetName(), "");
        EXPECT_EQ (host.currentPresetIndex(), -1);
        EXPECT_EQ (log.count ("no factory preset \"" + juce::String (below) + "\""), 1);
    }
}

TEST (ListedPresetsTurtle, ListsEachPresetByNameInItsFolderAndRewritesTheManifestOnce)
{
    const std::vector<ListedPresets::Preset> presets { { "Mix Bus/Analog Sheen", "{}" }, { "Top \"Level\"", "{}" } };
    const juce::String uri ("https://example.org/plug");
    const auto turtle = ListedPresets::presetsTurtle (presets, uri);

    EXPECT_TRUE (turtle.contains ("<https://example.org/plug:preset/Mix%20Bus/Analog%20Sheen>\n\ta pset:Preset ;"));
    EXPECT_TRUE (turtle.contains ("rdfs:label \"Analog Sheen\" ;\n\tpset:bank <https://example.org/plug:bank/Mix%20Bus> ;"));
    EXPECT_TRUE (turtle.contains ("rdfs:label \"Top \\\"Level\\\"\" ;\n\tstate:state"));
    EXPECT_TRUE (turtle.contains ("<https://example.org/plug:StateString> \"" + ListedPresets::stateString ("{}") + "\""));
    EXPECT_TRUE (turtle.contains ("<https://example.org/plug:bank/Mix%20Bus>\n\ta pset:Bank ;\n\trdfs:label \"Mix Bus\" ."));

    const juce::String juces ("<https://example.org/plug>\n\ta lv2:Plugin ;\n\trdfs:seeAlso <dsp.ttl> .\n");
    const auto once = ListedPresets::manifestWithPresets (juces, presets, uri);
    EXPECT_TRUE (once.startsWith (juces));
    // Removing every seeAlso reference must shorten the text by exactly two copies' length, so the
    // reference appears exactly twice.
    EXPECT_EQ (once.length() - once.replace ("rdfs:seeAlso <presets.ttl>", "").length(),
               2 * juce::String ("rdfs:seeAlso <presets.ttl>").length());
    // A manifest that already holds the presets comes back unchanged.
    EXPECT_EQ (ListedPresets::manifestWithPresets (once, presets, uri), once);
}
