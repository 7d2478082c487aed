#pragma once

// A small lilv host for the built LV2: one world with the bundle loaded, and instances with every port connected
// that exchange patch messages with the plug-in through its atom ports.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace lilvhost
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;
constexpr size_t atomBufferBytes = 1 << 16;

/** One URID table for the whole process: states move between instances. */
class UridTable
{
public:
    UridTable()
    {
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridTable*> (h)->idOf (uri); };
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridTable*> (h)->uriOf (id); };
    }

    LV2_URID idOf (const std::string& uri)
    {
        const auto it = ids.find (uri);
        if (it != ids.end())
            return it->second;
        uris.push_back (std::make_unique<std::string> (uri));
        return ids[uri] = (LV2_URID) uris.size();
    }

    const char* uriOf (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1]->c_str() : nullptr; }

    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris;
};

struct World
{
    /** The bundle as the build left it, or a copy of it elsewhere (a folder path ending in "/"). */
    explicit World (const std::string& bundlePath = SORRELIN_LV2_PATH "/")
    {
        world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        LilvNode* uri = lilv_new_uri (world, SORRELIN_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

        if (plugin != nullptr)
        {
            lilv_world_load_resource (world, uri);

            // Every parameter the description lists, with its default and label.
            LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
            LilvNode* defaultKey = lilv_new_uri (world, LV2_CORE__default);
            LilvNode* labelKey = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
            LilvNodes* params = lilv_world_find_nodes (world, uri, writable, nullptr);

            LILV_FOREACH (nodes, i, params)
            {
                const LilvNode* param = lilv_nodes_get (params, i);
                LilvNode* def = lilv_world_get (world, param, defaultKey, nullptr);
                LilvNode* label = lilv_world_get (world, param, labelKey, nullptr);
                parameters[urids.idOf (lilv_node_as_uri (param))] = { label != nullptr ? lilv_node_as_string (label) : "",
                                                                     def != nullptr ? lilv_node_as_float (def) : NAN };
                lilv_node_free (def);
                lilv_node_free (label);
            }

            lilv_nodes_free (params);
            lilv_node_free (labelKey);
            lilv_node_free (defaultKey);
            lilv_node_free (writable);
        }

        lilv_node_free (uri);
    }

    ~World() { lilv_world_free (world); }

    LV2_URID idOfLabel (const std::string& label) const
    {
        for (const auto& [id, p] : parameters)
            if (p.label == label)
                return id;
        return 0;
    }

    /** The state of the preset the description lists under `label`, as a host loads it to restore it (free it
        with lilv_state_free); nullptr when there is none. */
    LilvState* presetState (const std::string& label)
    {
        LilvState* state = nullptr;
        LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        LilvNode* labelKey = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
        LILV_FOREACH (nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (world, preset);
            LilvNode* name = lilv_world_get (world, preset, labelKey, nullptr);
            if (state == nullptr && name != nullptr && label == lilv_node_as_string (name))
                state = lilv_state_new_from_world (world, &urids.map, preset);
            lilv_node_free (name);
        }
        lilv_nodes_free (presets);
        lilv_node_free (labelKey);
        lilv_node_free (presetClass);
        return state;
    }

    struct Parameter
    {
        std::string label;
        float defaultValue;
    };

    UridTable urids;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::map<LV2_URID, Parameter> parameters;
};

inline World& world()
{
    static World w;
    return w;
}

/** One instance with all its ports connected; `run` sends what was queued and returns the values it reported. */
class Instance
{
public:
    enum class Activation { atOnce, later };

    explicit Instance (World& w, Activation activation = Activation::atOnce) : w (w)
    {
        auto& urids = w.urids;
        const LV2_URID intType = urids.idOf (LV2_ATOM__Int);
        options = { { LV2_OPTIONS_INSTANCE, 0, urids.idOf (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, urids.idOf (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        featureList = { { LV2_URID__map, &urids.map },
                        { LV2_URID__unmap, &urids.unmap },
                        { LV2_OPTIONS__options, options.data() },
                        { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        for (auto& f : featureList)
            features.push_back (&f);
        features.push_back (nullptr);

        instance = lilv_plugin_instantiate (w.plugin, sampleRate, features.data());
        if (instance == nullptr)
            return;

        LilvNode* audio = lilv_new_uri (w.world, LV2_CORE__AudioPort);
        LilvNode* atom = lilv_new_uri (w.world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri (w.world, LV2_CORE__InputPort);
        LilvNode* position = lilv_new_uri (w.world, LV2_TIME__Position);
        LilvNode* midiEvent = lilv_new_uri (w.world, LV2_MIDI__MidiEvent);

        const auto numPorts = lilv_plugin_get_num_ports (w.plugin);
        controls.resize (numPorts, 0.0f);
        audioBuffers.resize (numPorts);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (w.plugin, i);
            if (lilv_port_is_a (w.plugin, port, audio))
            {
                audioBuffers[i].assign (blockSize, 0.0f);
                lilv_instance_connect_port (instance, i, audioBuffers[i].data());
                (lilv_port_is_a (w.plugin, port, input) ? audioInputs : audioOutputs).push_back (i);
            }
            else if (lilv_port_is_a (w.plugin, port, atom))
            {
                // As Ardour on an audio track: a port that also takes MIDI gets no positions, one for the
                // transport alone gets them all.
                const bool transportOnly = lilv_port_supports_event (w.plugin, port, position)
                                           && ! lilv_port_supports_event (w.plugin, port, midiEvent);
                hasTransportInput = hasTransportInput || transportOnly;
                void* buffer = ! lilv_port_is_a (w.plugin, port, input) ? (void*) out.data()
                               : transportOnly                         ? (void*) transportIn.data()
                                                                       : (void*) in.data();
                lilv_instance_connect_port (instance, i, buffer);
            }
            else
            {
                // Control ports at their defaults: latency out, not free-wheeling, enabled.
                LilvNode* def = nullptr;
                lilv_port_get_range (w.plugin, port, &def, nullptr, nullptr);
                controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }

        lilv_node_free (midiEvent);
        lilv_node_free (position);
        lilv_node_free (input);
        lilv_node_free (atom);
        lilv_node_free (audio);

        lv2_atom_forge_init (&forge, &urids.map);
        lv2_atom_forge_init (&transportForge, &urids.map);
        startInput();
        if (activation == Activation::atOnce)
            activate();
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            deactivate();
            lilv_instance_free (instance);
        }
    }

    bool valid() const { return instance != nullptr; }

    /** LV2's activation and deactivation, each called only where LV2 allows it: after the other, or first. */
    void activate()
    {
        if (! active)
            lilv_instance_activate (instance);
        active = true;
    }

    void deactivate()
    {
        if (active)
            lilv_instance_deactivate (instance);
        active = false;
    }

    /** Whether the plug-in has an input for the transport alone (one that takes no MIDI). */
    bool hasTransportInput = false;

    /** Queues the host's patch:Set of one parameter for the next block. */
    void set (LV2_URID param, float value)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&forge, &frame, 0, w.urids.idOf (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, w.urids.idOf (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, param);
        lv2_atom_forge_key (&forge, w.urids.idOf (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &frame);
    }

    /** Queues a patch:Get: of every property (property 0), of one, or addressed to another subject. */
    void get (LV2_URID property = 0, const char* subject = nullptr)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&forge, &frame, 0, w.urids.idOf (LV2_PATCH__Get));
        if (subject != nullptr)
        {
            lv2_atom_forge_key (&forge, w.urids.idOf (LV2_PATCH__subject));
            lv2_atom_forge_urid (&forge, w.urids.idOf (subject));
        }
        if (property != 0)
        {
            lv2_atom_forge_key (&forge, w.urids.idOf (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, property);
        }
        lv2_atom_forge_pop (&forge, &frame);
    }

    /** What an LV2 host tells of its transport: where it is, how fast it rolls and at which tempo. */
    struct Position
    {
        int64_t frame = 0;
        float speed = 1.0f;
        float bpm = 120.0f;
        double beat = 0.0;   // since the start, in beat units
        int64_t bar = 0;
        float barBeat = 0.0f;
        float beatsPerBar = 4.0f;
        int32_t beatUnit = 4;

        /** Where the transport is `frames` later, rolling on at this speed and tempo. */
        Position advancedBy (uint32_t frames) const
        {
            Position next = *this;
            const double rolled = (double) speed * frames;
            next.frame = frame + (int64_t) std::llround (rolled);
            const double beats = rolled / sampleRate * bpm / 60.0;
            next.beat = beat + beats;
            const double inBar = barBeat + beats;
            const double wholeBars = std::floor (inBar / beatsPerBar);
            next.bar = bar + (int64_t) wholeBars;
            next.barBeat = (float) (inBar - wholeBars * beatsPerBar);
            return next;
        }
    };

    /** Queues a time:Position with every property, as hosts send one when their transport changes: on the input for
        the transport alone when the plug-in has one, else on its main input. */
    void position (const Position& p)
    {
        auto& u = w.urids;
        LV2_Atom_Forge* f = hasTransportInput ? &transportForge : &forge;
        lv2_atom_forge_frame_time (f, 0);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (f, &frame, 0, u.idOf (LV2_TIME__Position));
        // The atom type of each property follows the type of its field in Position.
        auto property = [f, &u] (const char* key, auto value)
        {
            using Value = decltype (value);
            lv2_atom_forge_key (f, u.idOf (key));
            if constexpr (std::is_same_v<Value, int64_t>)
                lv2_atom_forge_long (f, value);
            else if constexpr (std::is_same_v<Value, double>)
                lv2_atom_forge_double (f, value);
            else if constexpr (std::is_same_v<Value, float>)
                lv2_atom_forge_float (f, value);
            else
            {
                static_assert (std::is_same_v<Value, int32_t>);
                lv2_atom_forge_int (f, value);
            }
        };
        property (LV2_TIME__frame, p.frame);
        property (LV2_TIME__speed, p.speed);
        property (LV2_TIME__beatsPerMinute, p.bpm);
        property (LV2_TIME__beat, p.beat);
        property (LV2_TIME__bar, p.bar);
        property (LV2_TIME__barBeat, p.barBeat);
        property (LV2_TIME__beatsPerBar, p.beatsPerBar);
        property (LV2_TIME__beatUnit, p.beatUnit);
        lv2_atom_forge_pop (f, &frame);
    }

    /** The audio of the next block, by input channel, and of the last block, by output channel. */
    float* input (size_t channel) { return audioBuffers[audioInputs.at (channel)].data(); }
    const float* output (size_t channel) const { return audioBuffers[audioOutputs.at (channel)].data(); }
    size_t numInputs() const { return audioInputs.size(); }

    struct Report
    {
        std::map<LV2_URID, float> values; // the last value reported per parameter
        int messages = 0;                 // patch:Set messages, repeats included
    };

    Report run()
    {
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        lv2_atom_forge_pop (&transportForge, &transportFrame);

        auto* outSeq = reinterpret_cast<LV2_Atom_Sequence*> (out.data());
        outSeq->atom.type = 0;
        outSeq->atom.size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

        lilv_instance_run (instance, blockSize);

        Report report;
        const LV2_URID setType = w.urids.idOf (LV2_PATCH__Set);
        const LV2_URID objectType = w.urids.idOf (LV2_ATOM__Object);
        const LV2_URID floatType = w.urids.idOf (LV2_ATOM__Float);

        if (outSeq->atom.type == w.urids.idOf (LV2_ATOM__Sequence))
        {
            LV2_ATOM_SEQUENCE_FOREACH (outSeq, ev)
            {
                if (ev->body.type != objectType)
                    continue;
                const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
                if (obj->body.otype != setType)
                    continue;
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (obj, w.urids.idOf (LV2_PATCH__property), &property, w.urids.idOf (LV2_PATCH__value), &value, 0);
                if (property == nullptr || value == nullptr || value->type != floatType)
                    continue;
                ++report.messages;
                report.values[reinterpret_cast<const LV2_Atom_URID*> (property)->body] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            }
        }

        startInput();
        return report;
    }

    /** The plug-in's state as a host saves it with its session. */
    LilvState* save()
    {
        return lilv_state_new_from_instance (w.plugin, instance, &w.urids.map, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    }

    void restore (const LilvState* state)
    {
        lilv_state_restore (state, instance, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    }

    /** The text of the state the plug-in saves now: JUCE's client stores it whole, encoded, under one key. */
    std::string savedStateText()
    {
        const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr || iface->save == nullptr)
            return {};

        struct Capture
        {
            LV2_URID key;
            std::string value;
        } capture { w.urids.idOf (SORRELIN_LV2_URI ":StateString"), {} };

        const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
        {
            auto* c = static_cast<Capture*> (handle);
            if (key == c->key)
                c->value.assign (static_cast<const char*> (value), size);
            return LV2_STATE_SUCCESS;
        };
        iface->save (lilv_instance_get_handle (instance), store, &capture, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                     features.data());
        return decodeJuceBase64 (capture.value);
    }

    /** JUCE's MemoryBlock::toBase64Encoding read back: "<size>.", then 6 bits a character, least significant first. */
    static std::string decodeJuceBase64 (const std::string& encoded)
    {
        static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        const auto dot = encoded.find ('.');
        if (dot == std::string::npos || dot == 0)
            return {};

        std::string bytes (std::stoul (encoded.substr (0, dot)), '\0');
        size_t bit = 0;
        for (size_t i = dot + 1; i < encoded.size(); ++i)
        {
            const auto v = alphabet.find (encoded[i]);
            if (v == std::string::npos)
                continue; // the terminating zero the client stores with it
            for (int b = 0; b < 6; ++b, ++bit)
                if (((v >> b) & 1u) != 0 && bit / 8 < bytes.size())
                    bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
        }
        return bytes;
    }

private:
    void startInput()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (in.data()), atomBufferBytes);
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        lv2_atom_forge_set_buffer (&transportForge, reinterpret_cast<uint8_t*> (transportIn.data()), atomBufferBytes);
        lv2_atom_forge_sequence_head (&transportForge, &transportFrame, 0);
    }

    World& w;
    int32_t maxBlock = (int32_t) blockSize, minBlock = 1;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    bool active = false;
    std::vector<float> controls;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<uint64_t> in = std::vector<uint64_t> (atomBufferBytes / 8), out = std::vector<uint64_t> (atomBufferBytes / 8);
    std::vector<uint64_t> transportIn = std::vector<uint64_t> (atomBufferBytes / 8);
    LV2_Atom_Forge forge {}, transportForge {};
    LV2_Atom_Forge_Frame sequenceFrame {}, transportFrame {};
};

} // namespace lilvhost
