// The factory presets as LV2 hosts see them: listed in the bundle's description, and picked through lilv's preset
// state as Ardour, Qtractor and jalv pick them, while the user's own presets shift the program numbers.

#include "tests/host/lilv/LilvHost.h"

#include <gtest/gtest.h>
#include <lv2/presets/presets.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using lilvhost::Instance;
using lilvhost::World;

std::string readFile (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** A key's value in a state's text, as the text has it; empty when absent. */
std::string valueIn (const std::string& state, const std::string& key)
{
    std::string literal;
    for (const char c : key)
        literal += std::string (std::strchr (".^$|()[]{}*+?\\", c) != nullptr ? "\\" : "") + c;
    std::smatch m;
    const std::regex pattern ("\"" + literal + "\": (\"[^\"]*\"|[-+0-9.eE]+)");
    return std::regex_search (state, m, pattern) ? m[1].str() : std::string();
}

/** The bundle's factory preset files, each under its name (the file name without ".json"). */
std::map<std::string, fs::path> factoryFiles (const fs::path& bundle)
{
    std::map<std::string, fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator (bundle / "Resources" / "factory"))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files[entry.path().stem().string()] = entry.path();
    return files;
}

/** The presets the description lists for the plug-in, by label. */
std::map<std::string, const LilvNode*> listedPresets (World& w, const LilvNodes* presets)
{
    std::map<std::string, const LilvNode*> byLabel;
    LilvNode* label = lilv_new_uri (w.world, "http://www.w3.org/2000/01/rdf-schema#label");
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (w.world, preset);
        LilvNode* name = lilv_world_get (w.world, preset, label, nullptr);
        byLabel[name != nullptr ? lilv_node_as_string (name) : ""] = preset;
        lilv_node_free (name);
    }
    lilv_node_free (label);
    return byLabel;
}

/** The bundle installed elsewhere than where it was built, beside user presets of its own for as long as it lives:
    one under a factory preset's name, one under its path below the factory folder. */
class Installation
{
public:
    Installation()
    {
        char pattern[] = "/tmp/sorrelin-lv2-presets-XXXXXX";
        base = mkdtemp (pattern);
        fs::create_directories (bundle().parent_path());
        fs::copy (SORRELIN_LV2_PATH, bundle(), fs::copy_options::recursive);
        const auto folder = base / "data" / "Sorrelin" / "userPresets";
        fs::create_directories (folder / "Mix Bus");
        for (const auto* name : { "Analog Sheen.json", "Mix Bus/Analog Sheen.json", "A First.json" })
            std::ofstream (folder / name) << "{\"version\": 66049, \"Out Gain\": 11.5, \"Mix\": 7.0}";
        setenv ("XDG_DATA_HOME", (base / "data").c_str(), 1);
    }

    ~Installation()
    {
        unsetenv ("XDG_DATA_HOME");
        fs::remove_all (base);
    }

    fs::path bundle() const { return base / "lv2" / "Sorrelin.lv2"; }

private:
    fs::path base;
};

/** The presets the description lists for the plug-in. */
LilvNodes* presetsOf (World& w)
{
    LilvNode* presetClass = lilv_new_uri (w.world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related (w.plugin, presetClass);
    lilv_node_free (presetClass);
    return presets;
}

TEST (Lv2FactoryPresets, TheBundleListsEveryFactoryPresetByName)
{
    World& w = lilvhost::world();
    ASSERT_NE (w.plugin, nullptr) << "no " SORRELIN_LV2_URI " in " SORRELIN_LV2_PATH;
    const auto files = factoryFiles (SORRELIN_LV2_PATH);
    ASSERT_GE (files.size(), 8u);

    LilvNodes* presets = presetsOf (w);
    ASSERT_NE (presets, nullptr);
    EXPECT_EQ (lilv_nodes_size (presets), files.size());

    std::set<std::string> labels, names;
    for (const auto& [label, preset] : listedPresets (w, presets))
        labels.insert (label);
    for (const auto& [name, file] : files)
        names.insert (name);
    EXPECT_EQ (labels, names);
    lilv_nodes_free (presets);
}

TEST (Lv2FactoryPresets, EachRestoresItsValuesAndNameWhereInstalledWithUserPresetsPresent)
{
    const Installation installed;
    World w (installed.bundle().string() + "/");
    ASSERT_NE (w.plugin, nullptr) << "no " SORRELIN_LV2_URI " in " << installed.bundle();
    LilvNodes* presets = presetsOf (w);
    ASSERT_NE (presets, nullptr);

    Instance plugin (w);
    ASSERT_TRUE (plugin.valid());
    plugin.run();

    const auto files = factoryFiles (installed.bundle());
    const auto listed = listedPresets (w, presets);
    ASSERT_EQ (listed.size(), files.size());

    for (const auto& [label, preset] : listed)
    {
        SCOPED_TRACE (label);
        ASSERT_EQ (files.count (label), 1u);
        const auto& file = files.at (label);
        const auto factory = readFile (file);

        LilvState* state = lilv_state_new_from_world (w.world, &w.urids.map, preset);
        ASSERT_NE (state, nullptr);
        EXPECT_STREQ (lilv_state_get_label (state), label.c_str());
        plugin.restore (state);
        lilv_state_free (state);

        // The values the plug-in reports after the restore are the factory file's.
        const auto report = plugin.run();
        for (const auto& [id, p] : w.parameters)
        {
            const auto want = valueIn (factory, p.label);
            ASSERT_FALSE (want.empty()) << p.label;
            const auto got = report.values.find (id);
            ASSERT_NE (got, report.values.end()) << "no value for " << p.label;
            EXPECT_NEAR (got->second, std::stof (want), 1e-4f * std::max (1.0f, std::abs (std::stof (want)))) << p.label;
        }

        // Current as that preset of the installed bundle, as its own menu makes it: a session saves its full path.
        const auto saved = plugin.savedStateText();
        auto path = file;
        path.replace_extension();
        EXPECT_EQ (valueIn (saved, "currentUserPreset"), "\"" + path.string() + "\"");
        EXPECT_EQ (valueIn (saved, "PresetComment"), valueIn (factory, "PresetComment"));
    }

    lilv_nodes_free (presets);
}
}
