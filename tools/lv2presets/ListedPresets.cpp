#include "tools/lv2presets/ListedPresets.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateText.h"

namespace ListedPresets
{
namespace
{
    // The manifest's preset section starts at this line; everything before it is JUCE's helper's.
    constexpr const char* sectionMark = "# Factory presets (tools/lv2presets)";

    juce::String percentEncoded (const juce::String& text)
    {
        juce::String out;
        const auto* bytes = text.toRawUTF8();

        for (size_t i = 0; bytes[i] != 0; ++i)
        {
            const auto c = (unsigned char) bytes[i];

            if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
                out << (char) c;
            else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
                out << (char) c;
            else
                out << "%" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
        }

        return out;
    }

    juce::String turtleString (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    // Stable names, not positions: a host keeps the URI of the last preset picked in its session.
    juce::String presetUri (const juce::String& pluginUri, const Preset& preset)
    {
        return "<" + pluginUri + ":preset/" + percentEncoded (preset.pathBelowFolder) + ">";
    }

    juce::String bankUri (const juce::String& pluginUri, const juce::String& bank)
    {
        return "<" + pluginUri + ":bank/" + percentEncoded (bank) + ">";
    }

    /** The folder below the factory folder, as the preset menu groups it; empty at the top. */
    juce::String bankOf (const Preset& preset)
    {
        const auto& path = preset.pathBelowFolder;
        return path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : juce::String();
    }

    /** The name the preset menu shows. */
    juce::String labelOf (const Preset& preset)
    {
        const auto& path = preset.pathBelowFolder;
        return path.containsChar ('/') ? path.fromLastOccurrenceOf ("/", false, false) : path;
    }

    /** A key of the player's MIDI settings: a preset load keeps the player's, and no factory file has them. */
    bool isMidiKey (const juce::Identifier& key)
    {
        const auto& settings = SorrelinAudioProcessor::midiSettings;
        return std::any_of (settings.begin(), settings.end(),
                            [&] (const auto& setting) { return key.toString() == setting.key; });
    }

    const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

    /** The state a processor saves, with the preset named by its path below the folder in place of the full path
        it was loaded from, and without the player's MIDI settings. */
    juce::String listedState (SorrelinAudioProcessor& processor, const juce::String& pathBelowFolder)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        juce::String error;
        const auto saved = StateText::parseBlock (block.getData(), (int) block.getSize(), error);
        auto* savedObject = saved.getDynamicObject();

        if (savedObject == nullptr)
            return {};

        auto* listed = new juce::DynamicObject();
        const juce::var holder (listed);

        for (const auto& [key, value] : savedObject->getProperties())
        {
            if (key == juce::Identifier ("currentUserPreset"))
                listed->setProperty (SorrelinAudioProcessor::factoryPresetKey, pathBelowFolder);
            else if (! isMidiKey (key))
                listed->setProperty (key, value);
        }

        return StateText::toText (holder);
    }
}

std::vector<Preset> fromFactoryFolder (const juce::File& folder, juce::String& error)
{
    // The processors read the factory presets from `folder`, wherever this program runs.
    const auto previousFolder = PresetHandler::get_factory_fldr();
    PresetHandler::useFactoryFolder (folder);
    std::vector<Preset> presets;
    std::set<juce::String> paths;
    {
        SorrelinAudioProcessor lister;
        paths = lister.factoryPresets;
    }

    for (const auto& path : paths)
    {
        const auto below = juce::File (path).getRelativePathFrom (folder);

        // Fresh for each: what one preset leaves (the channel weights, say) must not reach the next one's state.
        SorrelinAudioProcessor processor;

        if (processor.loadUserPreset (path, 1) != 0)
        {
            error = "the factory preset " + path + " does not load";
            presets.clear();
            break;
        }

        const auto state = listedState (processor, below);

        if (state.isEmpty())
        {
            error = "the state after loading " + path + " is not a state";
            presets.clear();
            break;
        }

        presets.push_back ({ below, state });
    }

    PresetHandler::useFactoryFolder (previousFolder);

    if (presets.empty() && error.isEmpty())
        error = "no factory presets in " + folder.getFullPathName();

    return presets;
}

juce::String stateString (const juce::String& stateText)
{
    juce::MemoryBlock block (stateText.toRawUTF8(), stateText.getNumBytesAsUTF8());
    return block.toBase64Encoding();
}

juce::String presetsTurtle (const std::vector<Preset>& presets, const juce::String& pluginUri)
{
    juce::String out (prefixes);
    std::set<juce::String> banks;

    for (const auto& preset : presets)
    {
        out << "\n" << presetUri (pluginUri, preset) << "\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << turtleString (labelOf (preset)) << " ;\n";

        if (const auto bank = bankOf (preset); bank.isNotEmpty())
        {
            out << "\tpset:bank " << bankUri (pluginUri, bank) << " ;\n";
            banks.insert (bank);
        }

        // JUCE's LV2 client stores and restores the whole state under this one key.
        out << "\tstate:state [\n"
            << "\t\t<" << pluginUri << ":StateString> " << turtleString (stateString (preset.state)) << "\n"
            << "\t] .\n";
    }

    for (const auto& bank : banks)
        out << "\n" << bankUri (pluginUri, bank) << "\n"
            << "\ta pset:Bank ;\n"
            << "\trdfs:label " << turtleString (bank) << " .\n";

    return out;
}

juce::String manifestWithPresets (const juce::String& manifest, const std::vector<Preset>& presets,
                                  const juce::String& pluginUri)
{
    auto out = manifest.upToFirstOccurrenceOf (sectionMark, false, false).trimEnd() + "\n\n" + sectionMark + "\n"
             + prefixes;

    for (const auto& preset : presets)
        out << "\n" << presetUri (pluginUri, preset) << "\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << turtleString (labelOf (preset)) << " ;\n"
            << "\trdfs:seeAlso <presets.ttl> .\n";

    return out;
}
}
