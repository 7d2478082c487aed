/*
 * Tests how the processor saves and restores its state. getStateInformation writes a JSON object
 * with a fixed key order, and setStateInformation reads such an object back, clamping or
 * defaulting bad values and rejecting anything that is not an object. The helpers turn a state
 * into text, apply raw bytes, list the keys of a state, and push every saved field away from its
 * default. Snapshot copies every field a state carries, so that two processors, or one processor
 * before and after a read, can be compared field by field. Each test gets a fresh processor, built
 * after the fixture's preset folders.
 */
#include "plugin/PluginProcessor.h"
#include "platform/UserDefaults.h"
#include "tests/support/PresetFolders.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
    // Saves into an empty block and reads the block back as text, so the result is the whole state
    // and nothing else.
    juce::String stateText (SorrelinAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block.toString();
    }

    void applyText (SorrelinAudioProcessor& p, const std::string& text)
    {
        // Hands over the bytes without a terminating zero. A zero inside the text ends the read,
        // as ReadsOnlyUpToTheFirstZeroByte shows.
        p.setStateInformation (text.data(), (int) text.size());
    }

    /** The keys of a state text in the order they stand. */
    juce::StringArray keysOf (const juce::String& text)
    {
        juce::var v;
        // EXPECT rather than ASSERT: text that does not parse still returns, with an empty list,
        // so the caller's comparison fails as well.
        EXPECT_TRUE (juce::JSON::parse (text, v).wasOk());
        juce::StringArray keys;
        // A parsed value that is not an object, such as an array, yields no keys.
        if (auto* object = v.getDynamicObject())
            for (const auto& p : object->getProperties())
                keys.add (p.name.toString());
        return keys;
    }

    float value (SorrelinAudioProcessor& p, int index) { return p.getParameterValue (index); }

    /** Sets the parameters and fields a state carries to values other than their defaults. */
    void makeEverythingDifferent (SorrelinAudioProcessor& p)
    {
        // Each parameter lands at the fraction 0.1 + 0.017 × index of its range, so no two share a
        // fraction and none sits at an end. Index 0 gets 10% and index 10 gets 27%, and the
        // fraction stays below 1 up to index 52.
        for (const auto& [index, def] : sParameterDefs)
            p.setParameterValue (index, def.minValue + (def.maxValue - def.minValue) * (0.1f + 0.017f * (float) index), 0);

        p.mMidiProgChangeChannel = 3;
        p.mMidiProgChangeMode = 2;
        p.mMidiCCReceiveMode = 1;
        p.mMidiReceiveFromDAW = 1;
        p.mMidiSideChan = 5;
        p.mInputFormat = 4;
        p.mPluginResizedW = 640;
        p.mPluginResizedH = 480;
        p.mTrackNumber = 6;
        // The name holds a slash and the comment holds quotes, so both must survive JSON escaping;
        // the preset index stays as it is.
        p.setCurrentPreset ({ p.currentPresetIndex(), "Live/Warm", "warm \"and\" round", "Ana" });
        // Weight i becomes 1 − 0.05 × i: 0.95 for i = 1 and 0.25 for i = 15. Weight 0 stays at
        // 1.0, the value a fresh processor holds in WritesAllSixteenWeightsOnlyWhenOneDiffers.
        for (size_t i = 0; i < MAX_CHANNELS; ++i)
            p.mChannelWeights[i] = 1.0f - 0.05f * (float) i;
    }

    struct Snapshot
    {
        std::map<int, float> parameters;
        // Holds, in this order, the program-change channel, the program-change mode, the CC
        // receive mode, the receive-from-DAW flag and the side channel.
        int midi[5], inputFormat, w, h, track;
        juce::String name, comment, author;
        std::array<float, MAX_CHANNELS> weights;

        explicit Snapshot (SorrelinAudioProcessor& p)
            : midi { p.mMidiProgChangeChannel, p.mMidiProgChangeMode, p.mMidiCCReceiveMode, p.mMidiReceiveFromDAW,
                     p.mMidiSideChan },
              inputFormat (p.mInputFormat), w (p.mPluginResizedW), h (p.mPluginResizedH), track (p.mTrackNumber),
              name (p.currentPresetName()), comment (p.presetComment()), author (p.presetMadeBy())
        {
            // Reads the parameters through the same list as makeEverythingDifferent, so both
            // snapshots of a comparison hold the same indices and at() in expectEqual finds each
            // one.
            for (const auto& [index, def] : sParameterDefs)
                parameters[index] = p.getParameterValue (index);
            for (size_t i = 0; i < MAX_CHANNELS; ++i)
                weights[i] = p.mChannelWeights[i];
        }

        // Compares each field separately so that a failure names the field; parameter failures
        // carry the parameter's name.
        void expectEqual (const Snapshot& o) const
        {
            for (const auto& [index, v] : parameters)
                EXPECT_EQ (v, o.parameters.at (index)) << xgetParameterName (index);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ (midi[i], o.midi[i]) << "MIDI setting " << i;
            EXPECT_EQ (inputFormat, o.inputFormat);
            EXPECT_EQ (w, o.w);
            EXPECT_EQ (h, o.h);
            EXPECT_EQ (track, o.track);
            EXPECT_EQ (name, o.name);
            EXPECT_EQ (comment, o.comment);
            EXPECT_EQ (author, o.author);
            EXPECT_EQ (weights, o.weights);
        }
    };
}

class PluginState : public testing::Test
{
protected:
    // Declared before the processor, so its folders exist when the processor is constructed, since
    // members are built in declaration order.
    PresetFolders folders;
    SorrelinAudioProcessor processor;
};

TEST_F (PluginState, AFreshProcessorWritesItsDefaultsInTheDocumentedOrder)
{
    const auto text = stateText (processor);

    // Seven header keys come first, then one key per parameter in the order of sParameterDefs,
    // then the MIDI and window-size keys. There is no channel_weights key while every weight is at
    // its default.
    juce::StringArray expected { "trackNumber", "version", "midiSideChan", "currentUserPreset", "PresetComment",
                                 "PresetMadeBy", "inputFormat" };
    for (const auto& [index, def] : sParameterDefs)
        expected.add (def.name);
    expected.addArray ({ "midi_progr_change_channel", "midi_progr_change_mode", "midi_CC_receive_mode",
                         "midi_receive_from_DAW", "pluginResizedW", "pluginResizedH" });
    EXPECT_EQ (keysOf (text), expected);

    // The text uses CRLF line ends and two-space indents. trackNumber is written as the stored
    // value plus one, so a fresh processor's 0 shows as 1, and the side channel's default shows as
    // −1.
    EXPECT_TRUE (text.startsWith ("{\r\n  \"trackNumber\": 1,\r\n  \"version\": 66049,\r\n  \"midiSideChan\": -1,\r\n"
                                  "  \"currentUserPreset\": \"\",\r\n  \"PresetComment\": \"\",\r\n"
                                  "  \"PresetMadeBy\": \"\",\r\n  \"inputFormat\": 0,\r\n  \"Out Gain\": 0.0,\r\n"
                                  "  \"Mix\": 100.0,\r\n"));
    EXPECT_TRUE (text.contains ("\"BPFilterFreq\": 1000.0,\r\n"));
    EXPECT_TRUE (text.endsWith ("  \"midi_progr_change_channel\": -1,\r\n  \"midi_progr_change_mode\": 0,\r\n"
                                "  \"midi_CC_receive_mode\": 0,\r\n  \"midi_receive_from_DAW\": 0,\r\n"
                                "  \"pluginResizedW\": 0,\r\n  \"pluginResizedH\": 0\r\n}"));
}

TEST_F (PluginState, TheBlockHoldsExactlyTheTextInFrontOfWhatWasThere)
{
    // The block already holds four bytes, and the state must go in front of them rather than
    // replace them or follow them.
    juce::MemoryBlock block ("tail", 4);
    processor.getStateInformation (block);
    const auto text = stateText (processor);
    // ASSERT, so that the reads below never run past the end of a block of the wrong size.
    ASSERT_EQ (block.getSize(), text.getNumBytesAsUTF8() + 4);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block.getData(), (int) text.getNumBytesAsUTF8()), text);
    EXPECT_EQ (std::string ((const char*) block.getData() + text.getNumBytesAsUTF8(), 4), "tail");
}

TEST_F (PluginState, RoundTripsIntoAnotherInstance)
{
    makeEverythingDifferent (processor);
    processor.changeCurrentPreset ([] (auto& current)
    {
        // Adds an é and a character beyond U+FFFF, neither of which fits in ASCII.
        current.comment = "caf" + juce::String::charToString (0xe9) + " " + juce::String::charToString (0x1f3b8);
    });

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    for (size_t i = 0; i < block.getSize(); ++i)
        ASSERT_LT ((unsigned char) block[i], 128u) << "byte " << i;
    EXPECT_TRUE (block.toString().contains ("caf\\u00e9 \\ud83c\\udfb8"));

    SorrelinAudioProcessor other;
    other.setStateInformation (block.getData(), (int) block.getSize());
    Snapshot (processor).expectEqual (Snapshot (other));
    // A read leaves the preset marked unmodified.
    EXPECT_EQ (other.presetModified.load(), 0);

    // "trackNumber" is written plus one and read minus one: any number of cycles keeps it.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        juce::MemoryBlock again;
        other.getStateInformation (again);
        other.setStateInformation (again.getData(), (int) again.getSize());
    }
    // A value of 6 after three more write-and-read cycles shows that the plus one and the minus
    // one cancel each time.
    EXPECT_EQ (other.mTrackNumber.load(), 6);
}

TEST_F (PluginState, WritesAllSixteenWeightsOnlyWhenOneDiffers)
{
    // With every weight at 1.0, as in a fresh processor, the key is left out.
    EXPECT_FALSE (stateText (processor).contains ("channel_weights"));

    processor.mChannelWeights[3] = 0.5f;
    juce::var v;
    ASSERT_TRUE (juce::JSON::parse (stateText (processor), v).wasOk());
    const auto* weights = v["channel_weights"].getArray();
    ASSERT_NE (weights, nullptr);
    // One weight that differs makes the whole array be written, the other fifteen included.
    ASSERT_EQ (weights->size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ ((double) (*weights)[i], i == 3 ? 0.5 : 1.0) << i;
}

TEST_F (PluginState, OldStatesHoldNormalisedValuesAndTheVersionIsComparedUnsigned)
{
    struct Case { const char* name; const char* version; float expectedOutGain; };
    // Without a version, or below 65540, the values are read as normalised, and Out Gain 0.5
    // becomes 0.0. From 65540 up they are plain values. A version of −1 is compared as unsigned,
    // so it counts as newer than any real one and its values are plain.
    const Case cases[] = {
        { "no version", "", 0.0f },
        { "current", "\"version\": 66049,", 0.5f },
        { "just before plain values", "\"version\": 65539,", 0.0f },
        { "first with plain values", "\"version\": 65540,", 0.5f },
        { "minus one is huge unsigned", "\"version\": -1,", 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        applyText (processor, std::string ("{") + c.version + "\"Out Gain\": 0.5, \"Mix\": 0.25}");
        EXPECT_EQ (value (processor, ParamIndex::outGain), c.expectedOutGain);
    }

    // A key that an old state lacks takes its default, never a mapped 0.
    applyText (processor, "{\"Mix\": 0.25}");
    // Without a version, the normalised Mix 0.25 becomes 25.0.
    EXPECT_EQ (value (processor, ParamIndex::mix), 25.0f);
    EXPECT_EQ (value (processor, ParamIndex::outGain), 0.0f);
    EXPECT_EQ (value (processor, ParamIndex::stage1Drive), 4.0f);
}

TEST_F (PluginState, AnythingButAJsonObjectLeavesTheStateExactlyAsItWas)
{
    makeEverythingDifferent (processor);
    processor.changeCurrentPreset ([] (auto& current) { current.index = 3; });
    processor.presetModified = 1;
    const Snapshot before (processor);
    // Sets a value that only a read which writes the program-change mode would change.
    sorrelin::UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", 9);

    // The inputs are empty text, whitespace only, a JSON array, a truncated object, a bare string,
    // a number, null, binary bytes with embedded zeros, and 100000 unmatched braces; none is a
    // complete JSON object.
    const std::string bytes[] = {
        "", "   \r\n\t ", "[1, 2, 3]", "{\"Out Gain\": 3.0, \"Mix\": ", "\"just a string\"", "42", "null",
        std::string ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), std::string (100000, '{'),
    };

    for (const auto& b : bytes)
    {
        // Only the first 20 bytes go into the trace, since one input is 100000 bytes long.
        SCOPED_TRACE (b.substr (0, 20));
        LogCapture log;
        applyText (processor, b);
        Snapshot (processor).expectEqual (before);
        EXPECT_EQ (processor.currentPresetIndex(), 3);
        EXPECT_EQ (processor.presetModified.load(), 1);
        // Each rejected input logs exactly one line containing "not a state".
        EXPECT_EQ (log.count ("not a state"), 1);
    }

    // A null pointer with a nonzero size is also rejected without any change.
    processor.setStateInformation (nullptr, 100);
    Snapshot (processor).expectEqual (before);
    EXPECT_EQ (sorrelin::UserDefaults::getInteger ("kAppPrefMidiProgChangeMode", 0), 9); // nothing written
}

TEST_F (PluginState, AnEmptyObjectAppliesEveryDefaultButKeepsNameIndexAndWeights)
{
    makeEverythingDifferent (processor);
    processor.changeCurrentPreset ([] (auto& current) { current.index = 2; });
    const float weight5 = processor.mChannelWeights[5];

    applyText (processor, "{}");

    for (const auto& [index, def] : sParameterDefs)
        EXPECT_EQ (value (processor, index), index == ParamIndex::bpFilterType ? 1.0f : def.defaultValue) << def.name;
    EXPECT_EQ (processor.mMidiProgChangeChannel.load(), 0);
    EXPECT_EQ (processor.mMidiProgChangeMode.load(), 0);
    EXPECT_EQ (processor.mMidiCCReceiveMode.load(), 0);
    EXPECT_EQ (processor.mMidiReceiveFromDAW.load(), 0);
    // An absent side channel reads as −1, while the other absent MIDI settings read as 0.
    EXPECT_EQ (processor.mMidiSideChan.load(), -1);
    EXPECT_EQ (processor.mInputFormat.load(), 0);
    EXPECT_EQ (processor.mTrackNumber.load(), 0);
    EXPECT_EQ (processor.mPluginResizedW.load(), 0);
    EXPECT_EQ (processor.presetComment(), "");
    EXPECT_EQ (processor.presetMadeBy(), "");
    // The name, the index and the weights are kept, while the comment and the author are cleared.
    EXPECT_EQ (processor.currentPresetName(), "Live/Warm");
    EXPECT_EQ (processor.currentPresetIndex(), 2);
    EXPECT_EQ (processor.mChannelWeights[5].load(), weight5);
    // The fallback 7 would show if the read wrote nothing; instead it writes 0 although the key is
    // absent.
    EXPECT_EQ (sorrelin::UserDefaults::getInteger ("kAppPrefMidiProgChangeMode", 7), 0); // written even when absent
}

TEST_F (PluginState, NumbersAreCheckedBeforeTheyAreUsed)
{
    applyText (processor, "{\"version\": 66049, \"Out Gain\": 1e999, \"Mix\": -1e999, \"In Gain\": 12.5,"
                          " \"trackNumber\": -1e30, \"inputFormat\": 1e30, \"pluginResizedW\": 99999999999,"
                          " \"midi_progr_change_channel\": \"3 please\", \"channel_weights\": [0.5, -2, 7, 1e999, \"0.25\", null]}");

    // 1e999 parses as infinite, and a value that is not finite takes the parameter's default;
    // −1e999 likewise gives Mix its default of 100.
    EXPECT_EQ (value (processor, ParamIndex::outGain), 0.0f); // not finite: the default
    EXPECT_EQ (value (processor, ParamIndex::mix), 100.0f);
    EXPECT_EQ (value (processor, ParamIndex::inGain), 12.5f);
    // Numbers beyond int range clamp to its limits: −1e30 gives the minimum, while 1e30 and
    // 99999999999 give the maximum.
    EXPECT_EQ (processor.mTrackNumber.load(), std::numeric_limits<int>::min());
    EXPECT_EQ (processor.mInputFormat.load(), std::numeric_limits<int>::max());
    EXPECT_EQ (processor.mPluginResizedW.load(), std::numeric_limits<int>::max());
    // A string that starts with a number reads as that number.
    EXPECT_EQ (processor.mMidiProgChangeChannel.load(), 3);

    // Each weight is clamped to 0..1, so −2 gives 0 and 7 gives 1. 1e999 also ends at 1, the
    // string "0.25" reads as 0.25 and null reads as 0.
    const float expectedWeights[] = { 0.5f, 0.0f, 1.0f, 1.0f, 0.25f, 0.0f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (processor.mChannelWeights[(size_t) i].load(), expectedWeights[i]) << i;

    // An old state whose normalised value maps beyond float range takes the default.
    applyText (processor, "{\"Out Gain\": 1e300}");
    EXPECT_EQ (value (processor, ParamIndex::outGain), 0.0f);
}

TEST_F (PluginState, ChannelWeightsTakeAsManyEntriesAsGivenUpToSixteen)
{
    for (size_t i = 0; i < MAX_CHANNELS; ++i)
        processor.mChannelWeights[i] = 0.75f;

    // A two-entry array sets weights 0 and 1 and leaves weight 2 onward at 0.75.
    applyText (processor, "{\"channel_weights\": [0.5, 0.25]}");
    EXPECT_EQ (processor.mChannelWeights[0].load(), 0.5f);
    EXPECT_EQ (processor.mChannelWeights[1].load(), 0.25f);
    EXPECT_EQ (processor.mChannelWeights[2].load(), 0.75f);

    std::string twenty = "{\"channel_weights\": [";
    for (int i = 0; i < 20; ++i)
        twenty += (i > 0 ? ", " : "") + std::to_string (i < 16 ? 0.125 : 0.0);
    applyText (processor, twenty + "]}");
    for (size_t i = 0; i < MAX_CHANNELS; ++i)
        EXPECT_EQ (processor.mChannelWeights[i].load(), 0.125f) << i;

    // A number, a string or an object in place of the array leaves every weight unchanged.
    for (const char* notAnArray : { "{\"channel_weights\": 0.5}", "{\"channel_weights\": \"x\"}", "{\"channel_weights\": {}}" })
    {
        SCOPED_TRACE (notAnArray);
        applyText (processor, notAnArray);
        EXPECT_EQ (processor.mChannelWeights[0].load(), 0.125f);
    }
}

TEST_F (PluginState, TheCurrentPresetNameMovesTheIndexOnlyForAUserPreset)
{
    PresetFolders::write (folders.localUserFolder().getChildFile ("A.json"), "{}");
    PresetFolders::write (folders.localUserFolder().getChildFile ("Live/Warm.json"), "{}");
    PresetFolders::write (folders.factory.getChildFile ("Bass/Deep.json"), "{}");
    // Built after the files exist, so its user preset list holds the two user presets and not the
    // factory one.
    SorrelinAudioProcessor p;
    ASSERT_EQ (p.userPresets.size(), 2u);
    p.changeCurrentPreset ([] (auto& current) { current.index = 7; });

    applyText (p, "{\"currentUserPreset\": \"Live/Warm\"}");
    EXPECT_EQ (p.currentPresetName(), "Live/Warm");
    // Live/Warm is the second of the two user presets, so the index moves to 1.
    EXPECT_EQ (p.currentPresetIndex(), 1);

    const auto factoryName = folders.factory.getChildFile ("Bass/Deep").getFullPathName();
    applyText (p, "{\"currentUserPreset\": \"" + factoryName.toStdString() + "\"}");
    EXPECT_EQ (p.currentPresetName(), factoryName);
    // A full factory path is kept as the name but leaves the index where it was.
    EXPECT_EQ (p.currentPresetIndex(), 1); // factory presets are not searched

    applyText (p, "{\"currentUserPreset\": \"Elsewhere\"}");
    EXPECT_EQ (p.currentPresetName(), "Elsewhere");
    EXPECT_EQ (p.currentPresetIndex(), 1);

    applyText (p, "{\"currentUserPreset\": 12}");
    // A number in place of the name is kept as its text.
    EXPECT_EQ (p.currentPresetName(), "12");
}

TEST_F (PluginState, AReadClearsTheModifiedMarkAndWritesTheModeToTheUserDefaults)
{
    processor.presetModified = 1;
    applyText (processor, "{\"midi_progr_change_mode\": 2}");
    // A read clears the modified mark and stores the program-change mode both in the processor and
    // in the user defaults.
    EXPECT_EQ (processor.presetModified.load(), 0);
    EXPECT_EQ (sorrelin::UserDefaults::getInteger ("kAppPrefMidiProgChangeMode", 0), 2);
    EXPECT_EQ (processor.mMidiProgChangeMode.load(), 2);
}

TEST_F (PluginState, ReadsOnlyUpToTheFirstZeroByte)
{
    // After the zero byte, a second object would set Mix to 10; the read stops at the zero, so Mix
    // stays at 40.
    const std::string bytes = std::string ("{\"version\": 66049, \"Mix\": 40.0}") + '\0' + "{\"Mix\": 10.0} trailing";
    applyText (processor, bytes);
    EXPECT_EQ (value (processor, ParamIndex::mix), 40.0f);
}

TEST_F (PluginState, AnOutsideFactoryPresetNameGivesOneBoundedLogLineAndTheRestOfTheStateApplies)
{
    // A state from someone else's session names a factory preset this bundle lacks: the name is theirs, the line
    // is ours. Its bytes are read one character each, so a separator written raw in UTF-8 reads as three
    // characters, one of them a C1 control.
    const auto rawSeparator = "\"a" + juce::String::charToString (0xe2) + "\\u0080" + juce::String::charToString (0xa8)
                            + "z\" in this bundle";

    struct Case { const char* name; std::string json; juce::StringArray shown; };
    // Each case puts a different value under factoryPreset: one that is overlong, one with escapes
    // that would start a new line or drive a terminal, one with line separators or a direction
    // control, or one of a type other than a string.
    const Case cases[] = {
        { "a 1 MiB name", "\"" + std::string (1 << 20, 'x') + "\"",
          { "no factory preset \"xxxxxxxx", "xxxx\" (1048576 characters) in this bundle" } },
        { "a forged second line", R"("Gone\nSorrelin setStateInformation : state applied")",
          { R"(no factory preset "Gone\nSorrelin setStateInformation : state applied" in this bundle)" } },
        { "terminal escapes and other controls", R"("a\u001b[31mred\u0007\b\f\r\t\u007f\u0085\u009b")",
          { R"(no factory preset "a\u001B[31mred\u0007\u0008\u000C\r\t\u007F\u0085\u009B" in this bundle)" } },
        { "separators and a direction control", R"("a\u2028b\u2029c\u202etxt")",
          { R"(no factory preset "a\u2028b\u2029c\u202Etxt" in this bundle)" } },
        { "a separator's raw bytes", "\"a\xe2\x80\xa8z\"", { "no factory preset " + rawSeparator } },
        { "an object", R"({"name": "Silky Presence"})", { "no factory preset an object in this bundle" } },
        { "an array", R"(["Silky Presence"])", { "no factory preset an array in this bundle" } },
        { "a number", "3.5", { "no factory preset a number 3.5 in this bundle" } },
        { "a boolean", "true", { "no factory preset a boolean true in this bundle" } },
        { "null", "null", { "no factory preset null in this bundle" } },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        // Case i sets Out Gain to −12 + i, so each case must apply its own value despite the
        // unknown preset.
        const auto gain = -12.0f + (float) i;
        LogCapture log;
        applyText (processor, "{\"version\": 66049, \"factoryPreset\": " + c.json + ", \"Out Gain\": "
                                  + std::to_string (gain) + ", \"PresetMadeBy\": \"them\"}");

        EXPECT_EQ (value (processor, ParamIndex::outGain), gain);
        EXPECT_EQ (processor.presetMadeBy(), "them");
        EXPECT_EQ (processor.currentPresetName(), "");

        const auto lines = log.all();
        // ASSERT, so that lines[0] exists below; the joined text is cut to 400 characters for the
        // message.
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("|").substring (0, 400);
        const auto& line = lines[0];
        // The line stays within 300 characters whatever the length of the name, and it holds no
        // raw control character.
        EXPECT_LE (line.length(), 300) << line.substring (0, 300);
        EXPECT_EQ (rawControlCharacterIn (line), juce::String()) << line.substring (0, 300);
        for (const auto& fragment : c.shown)
            EXPECT_TRUE (line.contains (fragment)) << fragment << "\n" << line.substring (0, 300);
        // Every line ends the same way, saying that the values were applied without a preset name.
        EXPECT_TRUE (line.endsWith (" in this bundle, its values applied without a preset name"))
            << line.substring (0, 300);
    }
}
