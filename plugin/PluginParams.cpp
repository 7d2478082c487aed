#include "plugin/PluginParams.h"
#include "platform/MessageThreadTimer.h"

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

PluginParams::~PluginParams()
{
    valueTreeState.reset();
}

void PluginParams::stopValueTreeFlushing()
{
    // The value-tree state copies parameter values into its tree on a timer of its own, which it stops in its
    // destructor without waiting for a copy under way, and which a copy starts again. Its timer base is
    // private: a C-style cast reaches it.
    if (valueTreeState != nullptr)
        sorrelin::MessageThreadTimer::stopTimerOf ((juce::Timer&) *valueTreeState);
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
    std::swap (valueTreeState, state);
    state.reset();

    // The value-tree state ignores a listener that is already registered on a parameter.
    for (const auto& [index, def] : table)
        valueTreeState->addParameterListener (def.name, listener);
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
