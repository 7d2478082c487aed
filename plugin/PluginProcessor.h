#pragma once

#include "plugin/PluginParams.h"
#include "presets/PresetHandler.h"
#include "platform/Log.h"
#include "plugin/ApproximatelyEqual.h"

#include <array>
#include <atomic>

constexpr int MAX_CHANNELS = 16;

/** One Sorrelin instance: parameters, engine, presets and everything the editor shows. */
class SorrelinAudioProcessor : public juce::AudioProcessor,
                               public PluginParams,
                               public PresetHandler,
                               private juce::Timer,
                               public juce::AudioProcessorValueTreeState::Listener
{
public:
    SorrelinAudioProcessor();
    ~SorrelinAudioProcessor() override;

    const juce::String getName() const override { return "Sorrelin"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void memoryWarningReceived() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void numChannelsChanged() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The one write path of the editor, the state loader and the tempo sync (value in the parameter's unit). */
    void setParameterValue (int index, float value, int notifyEditor);

    /** Asks an open editor to refresh; safe from any thread, the audio thread included. */
    void requestEditorRefresh() noexcept;

    /** Called by the editor on the message thread: true once per pending refresh request. */
    bool takeEditorRefreshRequest() noexcept { return mEditorRefreshPending.exchange (false); }

    // Presets and state: loadUserPreset in presets/ProcessorPresets.cpp, restoreState in plugin/PluginState.cpp;
    // calc_harmonics and the MIDI input hooks are filled in by the analysis and the MIDI input.
    /** Loads a user or factory preset by name, or any preset file by absolute path: 0 loaded, 1 loaded from
        outside the preset folders, -1 nothing loaded. Message thread. */
    int loadUserPreset (juce::String name, int fromHost);
    /** setStateInformation that tells whether the block was a state and was applied. */
    bool restoreState (const void* data, int sizeInBytes);
    void calc_harmonics();
    void enableMidiReceive();
    void disconnectMidiSources();

    static int sInstances;

    // Fields the editor and several parts of the engine share. Scalars are relaxed atomics: a reader may see a
    // value one block old, never a torn one.
    std::array<std::atomic<float>, MAX_CHANNELS> mInputLevels;
    std::atomic<float> mInputLevelDb { -144.0f };
    std::atomic<float> mOutputLevelDb { -144.0f };
    std::atomic<float> mAutoGainMakeupDb { 0.0f };
    std::atomic<float> mAutoGainMakeupMaxDb { 0.0f };
    std::array<std::atomic<float>, 10> mHarmonicLevels;
    std::array<std::atomic<float>, 3> mTubeGlowLevels;
    std::atomic<int> mPluginResizedW { 0 };
    std::atomic<int> mPluginResizedH { 0 };
    std::atomic<int> mBlockCounter { 0 };
    std::atomic<int> mLimiterActivity { 0 };
    std::atomic<int> mClipCount { 0 };
    std::atomic<float> mPeakHoldDb { -144.0f };
    std::array<std::atomic<float>, MAX_CHANNELS> mChannelWeights;
    std::atomic<int> mTrackNumber { 0 };
    std::atomic<int> mLookaheadBlocks { 0 };
    std::atomic<int> mNrInChannels { 0 };
    std::atomic<int> mNrTotalInChannels { 0 };
    std::atomic<float> mSampleRate { 48000.0f };
    std::atomic<int> mBlocksize { 1024 };
    std::atomic<int> mInputFormat { 0 };
    std::atomic<int> mAutoGainWindowBlocks { 50 };
    std::atomic<float> mHostBpm { 120.0f };
    std::atomic<float> mSideChainLevel { 0.0f };
    std::atomic<float> mSideChainDecay { 0.1f };
    std::atomic<int> mMidiProgChangeMode { 0 };
    std::atomic<int> mMidiProgChangeChannel { -1 };
    std::atomic<int> mMidiCCReceiveMode { 0 };
    std::atomic<int> mMidiSideChan { -1 };
    std::atomic<int> mMidiReceiveFromDAW { 0 };

private:
    void applyState (const juce::DynamicObject& state);

    static BusesProperties makeBuses();
    void timerCallback() override {}
    int countMainInputChannels() const;
    int countMainOutputChannels() const;

    std::atomic<bool> mEditorRefreshPending { false };
    sorrelin::log::DrainHolder mLogDrain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorrelinAudioProcessor)
};
