/*
 * Gives the tests one way to load the built plug-in and to pick out its own parameters. load finds
 * the VST3 by its file path, or the LV2 by its URI after searching the folder that holds the
 * bundle, then instantiates the first description found. ownParameters drops the parameters the
 * wrapper adds, and parameterNames gives the expected names in index order.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

/** Loads the built plug-in of one format the way a host does, through JUCE's own hosting classes. */
namespace hosted
{
    enum class Format { vst3, lv2 };

    inline const char* formatName (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

    inline std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate = 48000.0,
                                                            int blockSize = 512, juce::String* error = nullptr)
    {
        /* The format objects are static, so they outlive every instance they create. */
        static juce::VST3PluginFormat vst3;
        static juce::LV2PluginFormat lv2;

        juce::OwnedArray<juce::PluginDescription> types;
        juce::AudioPluginFormat* pluginFormat = nullptr;

        if (format == Format::vst3)
        {
            pluginFormat = &vst3;
            vst3.findAllTypesForFile (types, SORRELIN_VST3_PATH);
        }
        else
        {
            pluginFormat = &lv2;
            const juce::File bundle (SORRELIN_LV2_PATH);
            /* The LV2 format resolves a URI only among plug-ins found by a search, so the bundle's
               parent folder is searched first, without recursing. */
            lv2.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
            lv2.findAllTypesForFile (types, SORRELIN_LV2_URI);
        }

        /* When nothing matches, load returns null and writes a reason only if the caller passed
           somewhere to put it. */
        if (types.isEmpty())
        {
            if (error != nullptr)
                *error = "no plug-in found";
            return {};
        }

        juce::String message;
        /* Uses the first description. The creation message is handed back even on success, when it
           may be empty. */
        auto instance = pluginFormat->createInstanceFromDescription (*types[0], sampleRate, blockSize, message);

        if (error != nullptr)
            *error = message;

        return instance;
    }

    /** The plug-in's parameter names in index order (index 4 has none). */
    inline const char* const parameterNames[] = {
        "Out Gain", "Mix", "Phase", "In Gain", "Parallel 2 & 3", "Full Grid Stage 3", "Full Grid Stage 1",
        "BPFilterOn", "BPFilterFreq", "BPFilterListenOn", "BPFilterType", "BPFilterQ", "Limiter On",
        "Limiter Release", "Stage1 Drive", "Stage2 Drive", "Stage3 Drive", "Stage1 Tube", "Stage2 Tube",
        "Stage3 Tube", "Bias Class A", "Const Lev Out", "LFO1 Depth", "LFO1 Freq", "param_25", "param_26",
        "LFO1 Frac", "Tubes LowPass", "param_29", "param_30", "param_31", "Side Release", "Side Depth",
        "Stereo Spread", "param_35", "Auto Gain RMS time (ms)", "Auto Gain Amount", "Out of Band Gain",
        "OverSampleFactor", "Inter Mod", "param_41", "Lookahead",
    };

    /** The plug-in's own parameters: what the host lists, less what the wrapper adds (bypass, program). */
    inline juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* p : instance.getParameters())
        {
            const auto name = p->getName (100);
            /* Filtering by the shown name leaves the remaining parameters in the order the host
               lists them. */
            if (name == "Bypass" || name == "Program")
                continue;
            result.add (p);
        }
        return result;
    }
}
