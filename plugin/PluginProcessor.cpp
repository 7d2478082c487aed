#include "plugin/PluginProcessor.h"
#include "plugin/PluginEditor.h"

int SorrelinAudioProcessor::sInstances = 0;

namespace
{
    std::atomic<int> sNewInstancesCnt { 0 };
}

// Hosts of the VST3 build negotiate layouts up to 9.1.6. LV2 cannot negotiate, and JUCE's LV2 wrapper does not
// cope with an optional port that a host leaves unconnected, so LV2 and the Standalone declare stereo buses.
juce::AudioProcessor::BusesProperties SorrelinAudioProcessor::makeBuses()
{
    const auto wrapper = juce::PluginHostType::getPluginLoadedAs();
    const bool fixedStereo = wrapper == wrapperType_LV2 || wrapper == wrapperType_Standalone;
    const auto layout = fixedStereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::create9point1point6();

    return BusesProperties()
        .withInput ("Input", layout, true)
        .withOutput ("Output", layout, true)
        .withInput ("Sidechain", layout, true);
}

SorrelinAudioProcessor::SorrelinAudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      PresetHandler (static_cast<juce::AudioProcessor&> (*this))
{
    for (auto& v : mInputLevels)     v.store (0.0f);
    for (auto& v : mHarmonicLevels)  v.store (-144.0f);
    for (auto& v : mTubeGlowLevels)  v.store (-144.0f);
    for (auto& v : mChannelWeights)  v.store (1.0f);

    ++sInstances;
    ++sNewInstancesCnt;

    if (wrapperType == wrapperType_AudioUnitv3)
    {
        sorrelin::log::out (juce::String::formatted ("Sorrelin creating AUv3 instance %d ", sInstances));
        sorrelin::log::system (sorrelin::log::Priority::notice,
                               juce::String::formatted ("Sorrelin creating AUv3 instance %d created", sInstances));
    }

    for (auto& v : mOutputPeaks)     v.store (0.0f);
    prepareEngine (mBlocksize.load());

    create_param_tree (this, this, sParameterDefs);
    recomputeDerivedSettings();

    if (wrapperType == wrapperType_Standalone)
        startStandaloneMidi();

    startPresetHandling();

    for (auto& v : mChannelWeights)
        v.store (1.0f);

    // Latency changes, program changes from the host's MIDI and analyses asked for off the message thread are
    // delivered on the message thread. Their producers wake it; where nothing can, its timer looks for them.
    mMessageThreadWake = std::make_unique<MessageThreadWake> (*lifetime(), [this] { deliverPendingWork(); });

    if (wrapperType == wrapperType_AudioUnitv3)
        sorrelin::log::notice (juce::String::formatted ("Sorrelin AUv3 instance %d created", sInstances));
}

SorrelinAudioProcessor::~SorrelinAudioProcessor()
{
    // A host may destroy an instance on its own thread while the message thread works for it. Every path by
    // which that thread reaches this object runs through the instance's lifetime (platform/Lifetime.h): ending
    // it before anything is torn down waits for work under way and keeps any more from starting. Nothing held
    // here may be a lock that such work takes.
    stopPresetHandling();
    mMessageThreadWake.reset();
    stopValueTreeFlushing();

    // The MIDI input goes first: no callback may reach a half-destroyed processor. Its ports close after the
    // lock is released, as closing one waits for a delivery that is running.
    std::unique_ptr<MIDI_WRAPPER::midi_wrapper> midiInput;
    {
        const std::lock_guard<std::mutex> lock (mMidiWrapperLock);
        midiInput = std::move (mMidiWrapper);
    }
    midiInput.reset();

    --sInstances;
}

int SorrelinAudioProcessor::getNewInstancesCount() noexcept
{
    return sNewInstancesCnt.load();
}

void SorrelinAudioProcessor::timerCallback()
{
    // Never started: a juce::Timer may still be called once after another thread stops it, so the periodic
    // look for work is the wake's own timer, which runs through the instance's lifetime.
}

void SorrelinAudioProcessor::wakeMessageThread() noexcept
{
    if (mMessageThreadWake != nullptr)
        mMessageThreadWake->wake();
}

void SorrelinAudioProcessor::deliverPendingWork()
{
    mPendingWorkChecks.fetch_add (1, std::memory_order_relaxed);

    // The host hears of some of this at once; should it destroy the instance from there, nothing more is done.
    const auto lifetime = this->lifetime();

    const int latency = mPendingLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    if (lifetime->hasEnded())
        return;

    runPendingHarmonics();
    publishSyncedLfoRate();

    if (lifetime->hasEnded())
        return;

    deliverHostProgramChanges();
}

int SorrelinAudioProcessor::countMainInputChannels() const
{
    return getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
}

int SorrelinAudioProcessor::countMainOutputChannels() const
{
    return getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : 0;
}

void SorrelinAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (sampleRate > 0.0)
        mSampleRate = (float) sampleRate;
    if (maximumExpectedSamplesPerBlock > 0)
        mBlocksize = maximumExpectedSamplesPerBlock;

    const int in = countMainInputChannels();
    const int out = countMainOutputChannels();
    const int total = getTotalNumInputChannels();

    mNrInChannels = juce::jmin (in, MAX_CHANNELS);
    mNrTotalInChannels = total;

    if (total > MAX_CHANNELS)
    {
        mNrTotalInChannels = MAX_CHANNELS;
        sorrelin::log::system (sorrelin::log::Priority::notice,
                               juce::String::formatted ("Sorrelin prepareToPlay  In chan %d  total In %d  >  MAX_CHANNELS !!!!!!   ",
                                                        mNrInChannels.load(), MAX_CHANNELS));
    }

    prepareEngine (mBlocksize.load());
    recomputeDerivedSettings();
    calc_harmonics();

    sorrelin::log::notice (juce::String::formatted ("\nSorrelin prepareToPlay  In chan %d  Out chan %d  total In %d\n",
                                                    mNrInChannels.load(), out, mNrTotalInChannels.load()));
}

void SorrelinAudioProcessor::memoryWarningReceived()
{
    sorrelin::log::system (sorrelin::log::Priority::warning,
                           juce::String::formatted ("!!!!! Sorrelin received memory warning : mNrTotalInChannels %d   mBlocksize %d  instances %d !!!!!",
                                                    mNrTotalInChannels.load(), mBlocksize.load(), sInstances));
}

void SorrelinAudioProcessor::numChannelsChanged()
{
    mNrInChannels = juce::jmin (countMainInputChannels(), MAX_CHANNELS);
    mNrTotalInChannels = getTotalNumInputChannels();
    sorrelin::log::system (sorrelin::log::Priority::notice,
                           juce::String::formatted ("\nSorrelin numChannelsChanged  In chan %d  Out chan %d  total In %d\n",
                                                    mNrInChannels.load(), countMainOutputChannels(),
                                                    mNrTotalInChannels.load()));
}

bool SorrelinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int in = layouts.inputBuses.isEmpty() ? 0 : layouts.getNumChannels (true, 0);
    const int out = layouts.outputBuses.isEmpty() ? 0 : layouts.getNumChannels (false, 0);
    return in == out && in <= MAX_CHANNELS;
}

juce::AudioProcessorEditor* SorrelinAudioProcessor::createEditor()
{
    return new SorrelinAudioProcessorEditor (*this);
}

void SorrelinAudioProcessor::requestEditorRefresh() noexcept
{
    mEditorRefreshPending.store (true);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorrelinAudioProcessor();
}
