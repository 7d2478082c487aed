#pragma once

#include "plugin/ParameterTable.h"
#include "platform/MessageThreadTimer.h"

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
    PluginParams();
    ~PluginParams();

    void create_param_tree (juce::AudioProcessor* processor,
                            juce::AudioProcessorValueTreeState::Listener* listener,
                            const std::map<int, parameter_def>& table);

    /** Any thread: stops copying the parameter values into the value-tree state, once a flush under way has
        returned (see MessageThreadTimer::stop): the first step of taking the state down. */
    void stopValueTreeFlushing();

    /** Message thread: copies the parameter values that changed into the value-tree state, as its timer does, and
        sets when the timer does so next. */
    void flushValueTree();

    /** How long the value-tree flush waits between runs now; 0 once stopped. */
    int getValueTreeFlushIntervalMs() const;

    /** The current value of index i in its own unit; 0 for an index without a host parameter. */
    float getParameterValue (int index) const noexcept;

    /** The float parameter of index i, or nullptr. */
    juce::AudioParameterFloat* floatParameter (int index) const noexcept;

    std::vector<juce::AudioProcessorParameter*> paramsById;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;

    /** The value-tree flush runs this soon after a change, and twice as long after each run that found none, up
        to the idle interval (the state's own timer backs off from 20 to 500 ms). */
    static constexpr int valueTreeFlushAfterChangeMs = 20, valueTreeFlushIdleMs = 500;

private:
    std::vector<juce::AudioParameterFloat*> floatParamsById; // the same objects, cast once

    // The value-tree state runs no timer of its own here (cmake/juce-patches/apvts-flush-on-its-owners-timer.patch):
    // a juce::Timer cannot be stopped from a host's thread while its callback runs, and the state's own one
    // restarts itself from there.
    sorrelin::MessageThreadTimer valueTreeFlush;
};
