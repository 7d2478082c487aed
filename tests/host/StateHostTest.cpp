/*
 * Checks the state a host saves for each format. payloadOf digs the plug-in's own bytes out of the
 * host's wrapper and parsePayload reads them as JSON. The tests check the keys and their order, a
 * round trip of all 42 parameter values into a second instance, and that a block carrying garbage
 * leaves every value as it was. runOneBlock prepares the instance and processes one silent block;
 * each test calls it after changing parameters or state and before saving.
 */
#include "tests/host/HostedPlugin.h"

using hosted::Format;

namespace
{
    /** The plug-in's own state block inside what the host saved. */
    juce::MemoryBlock payloadOf (Format format, const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock block;

        if (format == Format::vst3)
        {
            // The host keeps the component's stream as base64 in XML; JUCE's VST3 wrapper appends its private
            // data (a value tree, its size and the magic text) behind the plug-in's own bytes.
            const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
            // Anything other than the wrapper's XML with an IComponent child gives an empty
            // payload, which the callers' size or parse checks then catch.
            if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
                return {};
            block.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());

            const juce::String magic ("JUCEPrivateData");
            const auto size = block.getSize();
            const auto* bytes = static_cast<const char*> (block.getData());
            // The block must have room for the magic and two 8-byte fields before its tail is
            // compared with the magic. Without the magic, the whole block is taken as the
            // plug-in's own.
            if (size > (size_t) magic.length() + 16 && juce::String (bytes + size - (size_t) magic.length(), (size_t) magic.length()) == magic)
            {
                juce::int64 privateSize = 0;
                // The size is copied raw, so it is read in the machine's byte order.
                std::memcpy (&privateSize, bytes + size - (size_t) magic.length() - 8, 8);
                // Cuts away, from the end backwards, the 15-character magic, the 8-byte size, that
                // many bytes of private data and 8 further bytes. With 1000 bytes and a size of
                // 100, 1000 - 15 - 8 - 100 - 8 = 869 bytes remain.
                block.setSize (size - (size_t) magic.length() - 8 - (size_t) privateSize - 8);
            }
            return block;
        }

        // LV2: the host's Turtle text holds the state string, JUCE base64 of the plug-in's bytes.
        const auto turtle = hostState.toString();
        // Takes the first quoted text after the StateString element name. If that name is missing,
        // the text is empty and so is the payload.
        const auto value = turtle.fromFirstOccurrenceOf ("StateString>", false, false)
                                 .fromFirstOccurrenceOf ("\"", false, false)
                                 .upToFirstOccurrenceOf ("\"", false, false);
        block.fromBase64Encoding (value);
        return block;
    }

    juce::var parsePayload (const juce::MemoryBlock& payload)
    {
        juce::var v;
        // A parse failure is recorded, yet the var is still returned, so callers check
        // getDynamicObject before reading keys.
        EXPECT_TRUE (juce::JSON::parse (payload.toString(), v).wasOk());
        return v;
    }

    void runOneBlock (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (48000.0, 512);
        // The buffer is wide enough for every input and output channel and entirely silent.
        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    }
}

class HostedStateTest : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = hosted::load (GetParam(), 48000.0, 512, &error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedStateTest, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosted::formatName (info.param)); });

TEST_P (HostedStateTest, ThePayloadIsTheStateObjectWithItsKeysInOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    runOneBlock (*plugin);

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto payload = payloadOf (GetParam(), hostState);
    ASSERT_GT (payload.getSize(), 0u);

    // Every byte must be 7-bit ASCII.
    for (size_t i = 0; i < payload.getSize(); ++i)
        ASSERT_LT ((unsigned char) payload[i], 128u) << "byte " << i;
    // Checks the text itself as well: CRLF line ends, a two-space indent, and trackNumber then
    // version as the first two entries.
    EXPECT_TRUE (payload.toString().startsWith ("{\r\n  \"trackNumber\": 1,\r\n  \"version\": 66049,\r\n"));

    // Expects 55 keys: seven header entries, the 42 parameter names in index order, then six
    // entries for MIDI and window size. The parsed object keeps the order in which keys appear in
    // the text.
    juce::StringArray expected { "trackNumber", "version", "midiSideChan", "currentUserPreset", "PresetComment",
                                 "PresetMadeBy", "inputFormat" };
    expected.addArray (juce::StringArray (hosted::parameterNames, 42));
    expected.addArray ({ "midi_progr_change_channel", "midi_progr_change_mode", "midi_CC_receive_mode",
                         "midi_receive_from_DAW", "pluginResizedW", "pluginResizedH" });

    juce::StringArray keys;
    const auto state = parsePayload (payload);
    ASSERT_NE (state.getDynamicObject(), nullptr);
    for (const auto& p : state.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys, expected);
}

TEST_P (HostedStateTest, AStateRoundTripsIntoASecondInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    auto params = hosted::ownParameters (*first);
    ASSERT_EQ (params.size(), 42);
    for (int i = 0; i < params.size(); ++i)
        params[i]->setValueNotifyingHost (0.05f + 0.02f * (float) i);
    runOneBlock (*first);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const auto before = parsePayload (payloadOf (GetParam(), saved));
    ASSERT_NE (before.getDynamicObject(), nullptr);

    // The host's changes arrived: the state is not the defaults.
    EXPECT_NE ((double) before["Mix"], 100.0);
    EXPECT_NE ((double) before["Stage1 Drive"], 4.0);

    auto second = load();
    ASSERT_NE (second, nullptr);
    // The second instance plays before the restore, so the state lands in an instance that is
    // already running.
    runOneBlock (*second);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    runOneBlock (*second);

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    const auto after = parsePayload (payloadOf (GetParam(), restored));
    ASSERT_NE (after.getDynamicObject(), nullptr);

    // Compares the JSON number under each of the 42 names exactly.
    for (const char* name : hosted::parameterNames)
        EXPECT_EQ ((double) after[name], (double) before[name]) << name;

    if (GetParam() == Format::vst3)
    {
        // and the host sees the same values, up to the rounding of the trip to and from the parameter's unit
        const auto restoredParams = hosted::ownParameters (*second);
        // Pairs parameters by index, which relies on both instances listing them in the same
        // order, as VST3 does.
        for (int i = 0; i < params.size(); ++i)
            EXPECT_NEAR (restoredParams[i]->getValue(), params[i]->getValue(), 1.0e-6f) << params[i]->getName (100);
    }
}

TEST_P (HostedStateTest, AGarbageBlockChangesNothing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto params = hosted::ownParameters (*plugin);
    // Moves Out Gain off its default, so a reset to defaults caused by the garbage would show.
    params[0]->setValueNotifyingHost (0.75f);
    runOneBlock (*plugin);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto before = parsePayload (payloadOf (GetParam(), saved));

    // A damaged block of the format's own kind, carrying garbage for the plug-in.
    juce::MemoryBlock garbage;
    if (GetParam() == Format::vst3)
    {
        // A 17-byte garbage string is placed where the host keeps the component stream, wrapped
        // the same way the host wraps it.
        juce::MemoryBlock bytes ("\x89PNG garbage [[[[", 17);
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (xml, garbage);
    }
    else
    {
        const auto turtle = saved.toString();
        const auto value = turtle.fromFirstOccurrenceOf ("StateString>", false, false)
                                 .fromFirstOccurrenceOf ("\"", false, false)
                                 .upToFirstOccurrenceOf ("\"", false, false);
        // Valid JSON, but an array rather than the state object, swapped in for the saved state
        // string.
        juce::MemoryBlock bytes ("[1, 2, 3]", 9);
        garbage.append (turtle.replace (value, bytes.toBase64Encoding()).toRawUTF8(), turtle.getNumBytesAsUTF8());
    }

    plugin->setStateInformation (garbage.getData(), (int) garbage.getSize());
    runOneBlock (*plugin);

    juce::MemoryBlock after;
    plugin->getStateInformation (after);
    const auto afterState = parsePayload (payloadOf (GetParam(), after));
    // Every parameter must keep the value saved before the garbage arrived.
    for (const char* name : hosted::parameterNames)
        EXPECT_EQ ((double) afterState[name], (double) before[name]) << name;
}
