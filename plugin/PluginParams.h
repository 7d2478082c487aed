#pragma once

#include "plugin/ParameterTable.h"
#include <juce_audio_processors/juce_audio_processors.h>

/** A host parameter that the host must not automate. */
class AudioParameterFloatNonAutomatable : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
    ~AudioParameterFloatNonAutomatable() override = default;
    bool isAutomatable() const override { return false; }
};

/** The text a host shows for an automatable parameter's value, at most maximumLength - 1 characters. */
juce::String formatParameterValue (float value, int maximumLength);

/** The host parameters, built from the parameter table, and their lookup by parameter index. */
class PluginParams
{
public:
    PluginParams() = default;
    ~PluginParams();

    void create_param_tree (juce::AudioProcessor* processor,
                            juce::AudioProcessorValueTreeState::Listener* listener,
                            const std::map<int, parameter_def>& table);

    /** Stops the value-tree state's own message-thread work once any under way has finished (see
        MessageThreadTimer::stopTimerOf): the first step of taking it down on a thread other than the message
        thread. */
    void stopValueTreeFlushing();

    /** The current value of index i in its own unit; 0 for an index without a host parameter. */
    float getParameterValue (int index) const noexcept;

    /** The float parameter of index i, or nullptr. */
    juce::AudioParameterFloat* floatParameter (int index) const noexcept;

    std::vector<juce::AudioProcessorParameter*> paramsById;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;

private:
    std::vector<juce::AudioParameterFloat*> floatParamsById; // the same objects, cast once
};
