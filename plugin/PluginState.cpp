#include "plugin/PluginProcessor.h"
#include "plugin/StateReading.h"
#include "plugin/StateText.h"
#include "platform/UserDefaults.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
    // 1.2.1; states from 1.0.4 on store parameters in their own range, older ones normalised to 0..1.
    constexpr int stateVersion = 0x10201;
    constexpr uint32_t firstVersionWithPlainValues = 0x10004;
}

const std::array<SorrelinAudioProcessor::MidiSetting, 4> SorrelinAudioProcessor::midiSettings { {
    { "midi_progr_change_channel", &SorrelinAudioProcessor::mMidiProgChangeChannel },
    { "midi_progr_change_mode", &SorrelinAudioProcessor::mMidiProgChangeMode },
    { "midi_CC_receive_mode", &SorrelinAudioProcessor::mMidiCCReceiveMode },
    { "midi_receive_from_DAW", &SorrelinAudioProcessor::mMidiReceiveFromDAW },
} };

void SorrelinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto* state = new juce::DynamicObject();
    const juce::var holder (state);

    // One state, never half of a load or restore that another thread is applying; the text is made after.
    auto lock = lockState();

    state->setProperty ("trackNumber", (juce::int64) mTrackNumber.load() + 1);
    state->setProperty ("version", stateVersion);
    state->setProperty ("midiSideChan", mMidiSideChan.load());
    const auto preset = getCurrentPreset();
    state->setProperty ("currentUserPreset", preset.name);
    state->setProperty ("PresetComment", preset.comment);
    state->setProperty ("PresetMadeBy", preset.author);
    state->setProperty ("inputFormat", mInputFormat.load());

    for (const auto& [index, def] : sParameterDefs)
    {
        auto* p = floatParameter (index);
        const double value = p != nullptr ? (double) p->get() : 0.0;
        // A value that is not a number has no JSON form; the default is what a reader would take anyway.
        state->setProperty (def.name, std::isfinite (value) ? value : (double) def.defaultValue);
    }

    if (wrapperType != wrapperType_Standalone)
        for (const auto& setting : midiSettings)
            state->setProperty (setting.key, (this->*setting.field).load());

    state->setProperty ("pluginResizedW", mPluginResizedW.load());
    state->setProperty ("pluginResizedH", mPluginResizedH.load());

    bool anyWeight = false;
    juce::Array<juce::var> weights;

    for (const auto& w : mChannelWeights)
    {
        anyWeight = anyWeight || w.load() != 1.0f;
        weights.add ((double) w.load());
    }

    if (anyWeight)
        state->setProperty ("channel_weights", weights);

    lock.unlock();
    const auto text = StateText::toText (holder);
    destData.insert (text.toRawUTF8(), text.getNumBytesAsUTF8(), 0);
}

void SorrelinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, StateSource::host);
}

bool SorrelinAudioProcessor::restoreState (const void* data, int sizeInBytes, StateSource source)
{
    juce::String error;
    const auto state = StateText::parseBlock (data, sizeInBytes, error);
    auto* object = state.getDynamicObject();

    {
        // Held while applying: a load that has begun finishes first, so this state is what remains.
        const auto lock = lockState();

        if (source == StateSource::host)
            ++mStateRestores; // a MIDI program change on its way is older than this state, even a refused one

        if (object == nullptr)
        {
            // Applying every default here, as for an object without keys, would wipe a session over a damaged block.
            sorrelin::log::system (sorrelin::log::Priority::notice,
                                   "Sorrelin setStateInformation : not a state (" + error + "), state kept");
            return false;
        }

        if (source == StateSource::defaultPreset)
            applyState (*object, PresetIdentity {}); // names no preset, whatever it holds
        else if (object->hasProperty (factoryPresetKey))
            applyPreset (*object, listedFactoryPreset (*object));
        else
            applyState (*object);
    }

    followMidiSettings();
    return true;
}

SorrelinAudioProcessor::PresetIdentity SorrelinAudioProcessor::listedFactoryPreset (const juce::DynamicObject& state) const
{
    const auto below = StateReading::readString (state, factoryPresetKey, {});
    // The published list, not factoryPresets: a host picks a listed preset on a thread of its own.
    const auto programs = getProgramList();
    const int program = programs->factoryProgramOf (below);

    if (program < 0)
    {
        sorrelin::log::system (sorrelin::log::Priority::notice,
                               "Sorrelin setStateInformation : no factory preset "
                                   + sorrelin::log::quoted (state.getProperty (factoryPresetKey))
                                   + " in this bundle, its values applied without a preset name");
        return {};
    }

    const auto& id = programs->presetIds[(size_t) program];
    return { id, programs->internalNumberOf (id) };
}

// The audio thread keeps the settings it has until the whole load is in, then cross-fades to it.
struct SorrelinAudioProcessor::LoadUnderWay
{
    SorrelinAudioProcessor& p;
    explicit LoadUnderWay (SorrelinAudioProcessor& owner) : p (owner) { ++p.mStateLoadsUnderWay; }
    ~LoadUnderWay()
    {
        ++p.mStateLoads;
        --p.mStateLoadsUnderWay;
    }
    JUCE_DECLARE_NON_COPYABLE (LoadUnderWay)
};

void SorrelinAudioProcessor::resetParametersToDefaults()
{
    const auto lock = lockState();
    const LoadUnderWay underWay (*this);
    setCurrentPreset ({});
    for (const auto& [index, def] : sParameterDefs)
        setParameterValue (index, def.defaultValue, 1);
}

void SorrelinAudioProcessor::applyState (const juce::DynamicObject& state, const std::optional<PresetIdentity>& loadedAs)
{
    using namespace StateReading;

    std::optional<LoadUnderWay> underWay;
    underWay.emplace (*this);

    const auto version = (uint32_t) readInt (state, "version", 0);
    mTrackNumber = (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(),
                                       (juce::int64) readInt (state, "trackNumber", 1) - 1);
    mMidiSideChan = readInt (state, "midiSideChan", -1);
    mInputFormat = readInt (state, "inputFormat", 0);

    if (wrapperType != wrapperType_Standalone)
    {
        for (const auto& setting : midiSettings)
            this->*setting.field = readInt (state, setting.key, 0);

        sorrelin::UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", mMidiProgChangeMode);
    }

    mPluginResizedW = readInt (state, "pluginResizedW", 0);
    mPluginResizedH = readInt (state, "pluginResizedH", 0);

    // Published whole once the values are in: the editor and the host's getters read it without the lock.
    auto preset = getCurrentPreset();

    if (loadedAs.has_value())
    {
        preset.name = loadedAs->name;
        preset.index = loadedAs->index;
    }
    else
    {
        preset.name = readString (state, "currentUserPreset", preset.name);

        if (preset.name.isNotEmpty())
        {
            // The published list, not userPresets: a host may restore a state on a thread of its own.
            const auto programs = getProgramList();
            const int position = programs->indexOf (preset.name);

            if (position >= 0 && position < programs->numUserPresets)
                preset.index = position;
        }
    }

    preset.comment = readString (state, "PresetComment", {});
    preset.author = readString (state, "PresetMadeBy", {});

    for (const auto& [index, def] : sParameterDefs)
    {
        float value = def.defaultValue;

        if (const auto stored = readNumber (state, def.name))
        {
            auto v = narrowToFloat (*stored);

            if (version < firstVersionWithPlainValues)
                v = def.minValue + (def.maxValue - def.minValue) * v;

            if (std::isfinite (v))
                value = v;
        }

        setParameterValue (index, value, 0);
    }

    if (const auto* weights = state.getProperty ("channel_weights").getArray())
    {
        for (int i = 0; i < juce::jmin (weights->size(), MAX_CHANNELS); ++i)
            if (const auto w = toNumber (weights->getReference (i)))
                mChannelWeights[(size_t) i] = juce::jlimit (0.0f, 1.0f, narrowToFloat (*w));
    }

    underWay.reset();

    calc_harmonics();
    setCurrentPreset (std::move (preset));
    presetModified = 0;
    requestEditorRefresh();
}
