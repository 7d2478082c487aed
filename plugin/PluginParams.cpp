#include "plugin/PluginParams.h"

#include <cstdio>

juce::String formatParameterValue (float value, int maximumLength)
{
    const double v = value;
    const char* format = "%.1f";

    if (v < 0.0)
        format = "%.1f";
    else if (v < 0.999)
        format = "%.3f";
    else if (v < 99.99)
        format = "%.2f";

    char text[16] = {};
    const int size = juce::jlimit (0, 15, maximumLength);

    if (size > 0)
        std::snprintf (text, (size_t) size, format, v);

    return juce::String (text);
}

PluginParams::PluginParams()
    // copyState() copies the parameter values into the tree, then the tree: only the first is wanted here.
    : valueTreeFlush ([this] { valueTreeState->copyState(); })
{
}

PluginParams::~PluginParams()
{
    stopValueTreeFlushing();
    valueTreeState.reset();
}

void PluginParams::stopValueTreeFlushing()
{
    valueTreeFlush.stop();
}

void PluginParams::create_param_tree (juce::AudioProcessor* processor,
                                      juce::AudioProcessorValueTreeState::Listener* listener,
                                      const std::map<int, parameter_def>& table)
{
    paramsById.assign (ParamIndex::count, nullptr);
    floatParamsById.assign (ParamIndex::count, nullptr);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& [index, def] : table)
    {
        const juce::ParameterID id { def.name, 0 };
        const juce::NormalisableRange<float> range { def.minValue, def.maxValue };
        std::unique_ptr<juce::AudioParameterFloat> parameter;

        if (def.isAutomatable != 0)
            parameter = std::make_unique<juce::AudioParameterFloat> (
                id, def.name, range, def.defaultValue,
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                    [] (float value, int maximumLength) { return formatParameterValue (value, maximumLength); }));
        else
            parameter = std::make_unique<AudioParameterFloatNonAutomatable> (id, def.name, range, def.defaultValue);

        if ((size_t) index >= paramsById.size())
        {
            paramsById.resize ((size_t) index + 1, nullptr);
            floatParamsById.resize ((size_t) index + 1, nullptr);
        }

        paramsById[(size_t) index] = parameter.get();
        floatParamsById[(size_t) index] = parameter.get();
        layout.add (std::move (parameter));
    }

    auto state = std::make_unique<juce::AudioProcessorValueTreeState> (*processor, nullptr, "AudioParams",
                                                                        std::move (layout));
    stopValueTreeFlushing();
    std::swap (valueTreeState, state);
    state.reset();

    // The value-tree state ignores a listener that is already registered on a parameter.
    for (const auto& [index, def] : table)
        valueTreeState->addParameterListener (def.name, listener);

    // Only now: the message thread's copy walks the whole state.
    valueTreeFlush.start (valueTreeFlushIntervalMs);
}

juce::AudioParameterFloat* PluginParams::floatParameter (int index) const noexcept
{
    return index >= 0 && (size_t) index < floatParamsById.size() ? floatParamsById[(size_t) index] : nullptr;
}

float PluginParams::getParameterValue (int index) const noexcept
{
    if (auto* p = floatParameter (index))
        return p->get();
    return 0.0f;
}
