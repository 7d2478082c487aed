#pragma once

#include "dsp/ChannelState.h"
#include "dsp/HarmonicsAnalysis.h"
#include "dsp/SharedDesign.h"
#include "dsp/TubeModel.h"
#include "platform/Fft.h"
#include "plugin/PluginParams.h"
#include "presets/MidiEventQueue.h"
#include "presets/PresetHandler.h"
#include "presets/midi_wrapper.h"
#include "platform/Log.h"
#include "plugin/ApproximatelyEqual.h"
#include "plugin/MessageThreadWake.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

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
    /** Forgets everything heard, as a prepare does, without allocating: a host may call it on its audio thread
        between blocks (an LV2 host's re-activation, a VST3 host's end of processing). */
    void reset() override;
    void memoryWarningReceived() override;
    using juce::AudioProcessor::processBlock;          // the double-precision forms stay the framework's
    using juce::AudioProcessor::processBlockBypassed;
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

    /** The tube model on one channel's block (audio) or on the analysis state (analysis != 0). */
    void apply_tubes_to_data (const float* in, float* out, int n, int channel, float levelDb, int analysis);

    /** Recomputes the harmonics display from a test sine through the current tube settings. */
    void calc_harmonics();

    /** Shows the LFO rate of the chosen beat fraction and the host tempo in LFO1 Freq; nothing while
        free-running. Message thread: the audio thread derives the same rate without writing it. */
    void calc_and_set_lfo_freq_from_frac();
    void setLFOBeatFracNr (int fraction);

    /** Designs the band filter and publishes it for the audio thread. */
    void calcFilterCoeffs();

    /** Asks an open editor to refresh; safe from any thread, the audio thread included. */
    void requestEditorRefresh() noexcept;

    /** Called by the editor on the message thread: true once per pending refresh request. */
    bool takeEditorRefreshRequest() noexcept { return mEditorRefreshPending.exchange (false); }

    /** How often the message thread has looked for work that other threads left it: for tests. */
    int countPendingWorkChecks() const noexcept { return mPendingWorkChecks.load(); }

    // Presets and state: loadUserPreset in presets/ProcessorPresets.cpp, restoreState in plugin/PluginState.cpp.
    /** Loads a user or factory preset by name, or any preset file by absolute path: 0 loaded, 1 loaded from
        outside the preset folders, -1 nothing loaded. Message thread. */
    int loadUserPreset (juce::String name, int fromHost);

    enum class StateSource
    {
        host,           // the host's restore: a MIDI program change on its way before it is dropped
        defaultPreset   // the default preset: afterwards no preset is current
    };
    /** The state key by which the LV2 bundle's listed factory presets name their preset: its path below the
        factory folder, in place of "currentUserPreset", which would hold where the bundle was built. A host's
        restore of such a state loads it as that factory preset of the running bundle, as the preset menu does.
        No save writes the key. */
    static constexpr const char* factoryPresetKey = "factoryPreset";

    /** setStateInformation that tells whether the block was a state and was applied. */
    bool restoreState (const void* data, int sizeInBytes, StateSource source = StateSource::host);
    /** Sets every parameter to its default as one load, so that the audio cross-fades to it as to a preset, and
        leaves no preset current. */
    void resetParametersToDefaults();

    // MIDI program changes (plugin/MidiReception.cpp)
    /** Opens the computer's MIDI input with this instance's virtual port, unless the host's MIDI is chosen. */
    void enableMidiReceive();
    /** Breaks the MIDI input's sources off (the virtual port stays), when the host's MIDI is chosen. */
    void disconnectMidiSources();
    /** The filter both paths share: keeps program changes of the chosen channel and hands them on. */
    void midiReceiveCallback (int status, int channel, int data1, int data2);
    /** Loads the user preset a program change picks (message thread), unless a host restore came after the
        `restoresWhenReceived`-th one: the program change is older than the state the host restored. */
    void handleProgramChange (int status, int channel, int data1, int data2, unsigned restoresWhenReceived);
    /** Where the MIDI input comes from; tests put a fake system here. Empty: the computer's. */
    static std::function<std::unique_ptr<sorrelin::MidiBackend>()>& midiBackendFactory();
    /** Processor objects constructed so far in this process; numbers the virtual port. */
    static int getNewInstancesCount() noexcept;
    MIDI_WRAPPER::midi_wrapper* getMidiWrapper() const noexcept;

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
    /** Clears the held peak and the clip count while blocks may be metered (the clip lamp's reset). */
    void resetClipHold() noexcept;
    std::array<std::atomic<float>, MAX_CHANNELS> mChannelWeights;
    std::atomic<int> mTrackNumber { 0 };
    std::atomic<int> mLookaheadBlocks { 0 };
    std::atomic<int> mNrInChannels { 0 };
    std::atomic<int> mNrTotalInChannels { 0 };
    std::atomic<float> mSampleRate { 48000.0f };
    std::atomic<int> mBlocksize { 1024 };
    std::atomic<int> mInputFormat { 0 };
    std::atomic<int> mAutoGainWindowBlocks { 50 };
    std::atomic<double> mHostBpm { 120.0 };    // as the host gives it: a rounded tempo takes a synced LFO off the beat
    std::atomic<float> mSideChainLevel { 0.0f };
    std::atomic<float> mSideChainDecay { 0.1f };
    std::atomic<int> mMidiProgChangeMode { 0 };
    std::atomic<int> mMidiProgChangeChannel { -1 };
    std::atomic<int> mMidiCCReceiveMode { 0 };
    std::atomic<int> mMidiSideChan { -1 };
    std::atomic<int> mMidiReceiveFromDAW { 0 };

    /** The player's MIDI settings, in the order a state holds them: saved with the state outside the
        Standalone, kept as they are by a preset load, carried by no listed factory preset. */
    struct MidiSetting
    {
        const char* key;
        std::atomic<int> SorrelinAudioProcessor::* field;
    };
    static const std::array<MidiSetting, 4> midiSettings;

    using channelComprStateT = ::channelComprStateT;
    using ringbuf_data = ::ringbuf_data;

    /** Entries 0-15 belong to the processed channels; the last one is the harmonics analysis's own. */
    std::array<channelComprStateT, MAX_CHANNELS + 1> mChannelStates;
    channelComprStateT& mAnalysisState = mChannelStates[MAX_CHANNELS];

    std::atomic<int> mLimiterReleaseSamples { 100 };
    static constexpr int mLimiterLookaheadSamples = 100;
    std::atomic<int> mHarmonicsRequest { 0 };
    std::atomic<int> mHarmonicsDone { 0 };

    /** Entries the block ring holds now (it grows one per block up to the look-ahead's need). */
    int getBlockRingSize() const noexcept { return mBlockRingSize; }

    /** The latency the current settings need: the oversampled path's lag plus the limiter's look-ahead. */
    int computeLatencySamples() const noexcept;
    static int latencySamples (int overSampleFactor, bool limiterOn, int limiterReleaseSamples) noexcept;

private:
    /** The preset a state becomes current as, whatever name the state holds. */
    struct PresetIdentity
    {
        juce::String name;
        int index = -1;           // internal numbering
    };
    /** Applies a parsed state; the caller holds lockState(), and calls followMidiSettings() once it is released.
        Without `loadedAs` the state names the current preset itself, as a host's does. */
    void applyState (const juce::DynamicObject& state, const std::optional<PresetIdentity>& loadedAs = std::nullopt);
    /** Applies a preset's state as the given preset, keeping the player's MIDI settings; the caller holds
        lockState(), and calls followMidiSettings() once it is released. */
    void applyPreset (const juce::DynamicObject& state, const PresetIdentity& loadedAs);
    /** The listed factory preset a state names by factoryPresetKey (any thread): no preset when this bundle
        does not list it. */
    PresetIdentity listedFactoryPreset (const juce::DynamicObject& state) const;
    /** Opens or breaks off the computer's MIDI input as the settings now in force ask (never under the lock:
        closing a port waits for a delivery that is running). */
    void followMidiSettings();

    /** A preset resolved to its file: what loadUserPreset finds in the lists, or a host's program. Its number
        is taken from the published lists when it becomes current: another thread may renumber them meanwhile. */
    struct PresetSource
    {
        juce::File file;
        juce::String current;     // the name it becomes current under
        int code = -1;            // loadUserPreset's result once loaded
    };
    /** Loads a resolved preset on any thread but the audio thread; `stillWanted`, when given, is asked under
        the lock just before the state changes, and a false leaves everything as it was (result -1). */
    int loadPresetFile (const PresetSource& preset, int fromHost, const std::function<bool()>& stillWanted);
    int loadUserPreset (juce::String name, int fromHost, const std::function<bool()>& stillWanted);
    struct LoadUnderWay;

    static BusesProperties makeBuses();
    void timerCallback() override;
    void deliverPendingWork();
    void prepareEngine (int maxBlock);
    void forgetHeardSignal() noexcept;
    void recomputeDerivedSettings();
    void deriveFromParameter (int index, float newValue);
    void publishLowPassDesigns();
    void updateLatency();
    void takeHandOvers() noexcept;
    void applyHandOversAtBlockStart (bool bandSplitOn);

    // Tempo sync (plugin/TempoSync.cpp): the audio thread derives the rate, the message thread shows it.
    void followHostTempo (double bpm) noexcept;
    void applyLfoHandOver() noexcept;
    void advanceLfoClocks (int n, int channels) noexcept;
    void publishSyncedLfoRate();
    void followBlockSize (int n) noexcept;
    /** Raises the held peak to a channel's block peak and counts a clip while it is above 0 dB (audio thread). */
    void holdPeakAndCountClip (float peakDb) noexcept;
    struct HostBlockLevels
    {
        float meanSquare[MAX_CHANNELS] = {};
        float sideChainPeak = 0.0f;
    };
    struct ChunkResult
    {
        float outputPeaks[MAX_CHANNELS] = {};   // linear, per main channel
        int limited = 0;
        bool listened = false;
    };
    void measureHostBlock (const juce::AudioBuffer<float>& buffer, int n, int nIn, int total,
                           HostBlockLevels& levels) const;
    /** One prepared-size piece of a host block starting at `start`; `whole` holds the host block's levels when
        it was split. */
    ChunkResult processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int nIn, int total,
                              const HostBlockLevels* whole);
    float readParameter (int index) const noexcept;
    TubeParams readTubeParams() const noexcept;
    int overSampleFactor() const noexcept;
    /** A stereo spread as one channel takes it: positive on even channels, negative on odd ones. */
    static float stereoSpreadFor (int channel, float spread) noexcept { return channel % 2 == 0 ? spread : -spread; }
    /** The stereo spread as set, for one channel. */
    float stereoSpreadFor (int channel) const noexcept { return stereoSpreadFor (channel, mStereoSpreadAmount.load()); }
    /** Runs the harmonics analysis a parameter write asked for, when one is pending. Message thread. */
    void runPendingHarmonics();

    // MIDI input: the wrapper may be created by a host's state load on its own thread.
    bool acceptsProgramChange (int status, int channel) const noexcept;
    void readHostMidi (const juce::MidiBuffer& midi) noexcept;
    void startStandaloneMidi();
    /** The MIDI input, made at the first call. It stays until the destructor, so it is used outside the lock. */
    MIDI_WRAPPER::midi_wrapper& midiWrapper();

    /** Loads the newest program change of the host's MIDI since the last look (message thread). */
    void deliverHostProgramChanges();

    std::atomic<unsigned> mStateRestores { 0 };  // host state restores so far; a MIDI program change older than one is dropped
    /** The host restores so far as the 31-bit stamp that a MIDI program change on its way carries. */
    unsigned restoreStamp() const noexcept { return mStateRestores.load() & 0x7fffffffu; }
    mutable std::mutex mMidiWrapperLock;    // the pointer only: never held while a port opens or closes
    std::unique_ptr<MIDI_WRAPPER::midi_wrapper> mMidiWrapper;
    MidiEventQueue mHostProgramChanges;     // audio thread -> message thread, in order

    // Block driver
    float mParamSnapshot[ParamIndex::count] = {};
    std::array<juce::AudioParameterFloat*, ParamIndex::count> mSnapshotSources {}; // set in prepareEngine
    std::array<std::atomic<float>, MAX_CHANNELS> mOutputPeaks;
    std::vector<ringbuf_data> mBlockRing;      // preallocated; the first mBlockRingSize entries are in use
    int mBlockRingSize = 0;
    int mBlockRingWritePos = 0;
    int mWasPlaying = 0;
    juce::int64 mPrevTimestamp = 0;
    juce::int64 mInternalSampleClock = 0;
    int mEngineCapacity = 0;                    // samples per channel the engine is sized for
    TubeModState mTubeModState;                 // audio thread's copy of the shared modulation fields

    // Switching moments. Leaving bypass or band listen, and a state or preset load, start the processed path
    // from silence and cross-fade to it from the old output: the bypassed audio, or the old settings running
    // on a copy of the channels. The settings stay as they are while a load is under way or a fade runs.
    // Engaging bypass cross-fades the other way: the processed path runs on until the bypassed audio is in.
    enum class FadeFrom { nothing, bypass, oldSettings };
    enum class NewPath { fromSilence, asItIs };   // where the new path starts: the start of playback's only resets
    void beginSwitch (FadeFrom from, int channels, NewPath newPath = NewPath::fromSilence);
    /** The start of playback's reset of the channels' histories, smoothers and band filters (audio thread). */
    void resetChannelsForPlayback() noexcept;
    void fadeChunk (juce::AudioBuffer<float>& buffer, int start, int n, const ringbuf_data& entry, int total,
                    int channels, int reportedLatency, bool blockStart, ChunkResult& chunk);
    std::atomic<int> mStateLoadsUnderWay { 0 };
    std::atomic<unsigned> mStateLoads { 0 };    // loads finished so far
    unsigned mStateLoadsSeen = 0;               // audio thread
    bool mSnapshotTaken = false;
    bool mSettleRamps = false;                  // this block starts a switch's new path from silence
    bool mHeardSincePrepare = false;            // a block with samples has run since construction, a prepare or a reset
    /** Until a block with samples has run since the instance was made, prepared or reset, nothing has been heard
        that the settings could glide or fade from (audio thread). */
    bool nothingHeardYet() const noexcept { return ! mHeardSincePrepare; }
    bool mWasBypassed = false;
    bool mWasListening = false;
    FadeFrom mFadeFrom = FadeFrom::nothing;
    int mFadePosition = 0;                      // samples since the switch
    int mFadeHold = 0;                          // samples of the old output alone: the new path's latency
    int mFadeLength = 480;
    int mFadeChannels = 0;
    int mBypassLatency = 0;                     // the delay of the bypassed audio
    int mBypassBlend = 0;                       // samples of the way from the processed output to the bypassed
                                                // audio, while the processed path still runs (0 to mFadeLength)
    bool mHostBypasses = false;                 // processBlock runs for processBlockBypassed: blend to bypass
    bool mPlaybackResetPending = false;         // playback started while a fade ran: the reset waits for its end
    juce::MidiBuffer mNoMidi;                   // a bypassed block's MIDI is not read
    float mFadeSnapshot[ParamIndex::count] = {};

    /** What the blocks read besides the parameters, taken with the parameter snapshot and held with it: a load
        changes these too, and a fade's old side needs the old ones. */
    struct DerivedSettings
    {
        int limiterReleaseSamples = 100;
        float sideChainDecay = 0.1f;
        int autoGainWindowBlocks = 50;
        int lookaheadBlocks = 0;
        float stereoSpread = 0.0f;
        float channelWeights[MAX_CHANNELS] = {};
    };
    void readDerivedSettings (DerivedSettings& into) const noexcept;
    DerivedSettings mDerived, mFadeDerived;

    // Designs handed over from other threads, taken every block but applied only at a block whose snapshot is
    // whole: a design that a load published reaches the channels with the load's parameters, not before.
    BiquadCoeffs mPendingBand {}, mPendingLowPass {}, mPendingAntiAlias {};
    bool mBandPending = false, mLowPassPending = false, mAntiAliasPending = false;
    TubeModState mFadeModState;
    std::vector<float> mFadeBuffer;             // one chunk of the old output
    std::unique_ptr<std::array<channelComprStateT, MAX_CHANNELS>> mFadeStates; // made in prepareEngine

    // Hand-over from whichever thread changes a parameter to the audio thread.
    SharedDesign<BiquadCoeffs> mFilterSettings;
    SharedDesign<BiquadCoeffs> mTubesLowPassDesign;
    SharedDesign<BiquadCoeffs> mAntiAliasDesign;
    std::atomic<float> mLfoFrequency { 2.0f };
    std::atomic<int> mLfoWaveform { 0 };
    double mAppliedLfoFrequency = -1.0;         // audio thread
    int mAppliedLfoWaveform = -1;               // audio thread
    std::atomic<float> mStereoSpreadAmount { 0.0f };
    std::atomic<bool> mSyncedLfoRatePending { false };  // a tempo change LFO1 Freq does not show yet
    std::atomic<int> mPendingLatency { 0 };

    // Harmonics analysis
    std::mutex mAnalysisMutex;
    RealFft mAnalysisFft { 10 };
    std::vector<float> mAnalysisIn = std::vector<float> (harmonicsAnalysisSize);
    std::vector<float> mAnalysisOut = std::vector<float> (harmonicsAnalysisSize);
    std::vector<float> mAnalysisSpectrum = std::vector<float> (harmonicsAnalysisSize / 2);
    int countMainInputChannels() const;
    int countMainOutputChannels() const;

    std::atomic<bool> mEditorRefreshPending { false };
    sorrelin::log::DrainHolder mLogDrain;

    // Any thread, real-time safe: the message thread delivers pending work soon, through the instance's lifetime.
    void wakeMessageThread() noexcept;
    std::unique_ptr<MessageThreadWake> mMessageThreadWake;
    std::atomic<int> mPendingWorkChecks { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorrelinAudioProcessor)
};
