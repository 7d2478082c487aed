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
    : valueTreeFlush ([this] { flushValueTree(); })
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

void PluginParams::flushValueTree()
{
    // As the state's own timer would: soon again while values change, less and less often while none do. A change
    // waits for the next flush, at most the idle interval: the audio thread, where automation arrives, may not
    // start a timer. copyState() flushes before it copies, so a saved state never waits for one.
    const int current = valueTreeFlush.getIntervalMs();
    const int next = valueTreeState->flushParameterValues() ? valueTreeFlushAfterChangeMs
                                                             : juce::jmin (valueTreeFlushIdleMs, current * 2);

    if (current > 0 && next != current) // a stopped flush stays stopped
        valueTreeFlush.start (next);
}

int PluginParams::getValueTreeFlushIntervalMs() const
{
    return valueTreeFlush.getIntervalMs();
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

    // Only now: a flush walks the whole state.
    valueTreeFlush.start (valueTreeFlushAfterChangeMs);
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
