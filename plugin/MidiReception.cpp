#include "plugin/PluginProcessor.h"
#include "plugin/StateReading.h"
#include "platform/UserDefaults.h"

std::function<std::unique_ptr<sorrelin::MidiBackend>()>& SorrelinAudioProcessor::midiBackendFactory()
{
    static std::function<std::unique_ptr<sorrelin::MidiBackend>()> factory;
    return factory;
}

MIDI_WRAPPER::midi_wrapper* SorrelinAudioProcessor::getMidiWrapper() const noexcept
{
    const std::lock_guard<std::mutex> lock (mMidiWrapperLock);
    return mMidiWrapper.get();
}

MIDI_WRAPPER::midi_wrapper& SorrelinAudioProcessor::midiWrapper()
{
    if (auto* existing = getMidiWrapper())
        return *existing;

    auto& factory = midiBackendFactory();
    auto created = factory ? std::make_unique<MIDI_WRAPPER::midi_wrapper> (factory())
                           : std::make_unique<MIDI_WRAPPER::midi_wrapper>();
    created->mName = "Sorrelin";
    created->create_client();

    // Another thread may have made one meanwhile: the first one stays, and this one, which has no port open,
    // goes once the lock is released.
    const std::lock_guard<std::mutex> lock (mMidiWrapperLock);

    if (mMidiWrapper == nullptr)
        mMidiWrapper = std::move (created);

    return *mMidiWrapper;
}

void SorrelinAudioProcessor::enableMidiReceive()
{
    if (mMidiReceiveFromDAW.load() != 0)
        return;

    // Ports open and close outside mMidiWrapperLock: closing one waits for a delivery that is running. The
    // wrapper orders a concurrent connect and disconnect itself.
    auto& wrapper = midiWrapper();

    if (! wrapper.has_input_port())
        wrapper.create_input_port (getNewInstancesCount());

    if (! wrapper.has_input_port())
        return;

    wrapper.connect_source_endpoints();
    wrapper.set_receive_callback ([] (void* context, int status, int channel, int data1, int data2)
                                  {
                                      static_cast<SorrelinAudioProcessor*> (context)
                                          ->midiReceiveCallback (status, channel, data1, data2);
                                  },
                                  this);
}

void SorrelinAudioProcessor::disconnectMidiSources()
{
    if (auto* wrapper = getMidiWrapper())
        wrapper->disconnect_source_endpoints();
}

bool SorrelinAudioProcessor::acceptsProgramChange (int status, int channel) const noexcept
{
    const int chosen = mMidiProgChangeChannel.load();
    return status == 0xC0 && mMidiProgChangeMode.load() != 0 && (chosen == -1 || chosen == channel);
}

void SorrelinAudioProcessor::midiReceiveCallback (int status, int channel, int data1, int data2)
{
    if (acceptsProgramChange (status, channel))
        postToMessageThread ([this, status, channel, data1, data2, stamp = restoreStamp()]
                             { handleProgramChange (status, channel, data1, data2, stamp); });
}

void SorrelinAudioProcessor::readHostMidi (const juce::MidiBuffer& midi) noexcept
{
    // The audio thread only queues: the preset load runs on the message thread, in arrival order.
    for (const auto event : midi)
    {
        if (event.numBytes <= 0)
            continue;

        const int status = event.data[0] & 0xF0;
        const int channel = event.data[0] & 0x0F;

        if (acceptsProgramChange (status, channel))
        {
            mHostProgramChanges.push ({ status, channel, event.numBytes > 1 ? event.data[1] : 0,
                                        event.numBytes > 2 ? event.data[2] : 0, restoreStamp() });
            wakeMessageThread();
        }
    }
}

void SorrelinAudioProcessor::deliverHostProgramChanges()
{
    // Of the program changes since the last look only the newest decides: loading each would be heard, and a
    // burst would hold the message thread for as many loads.
    MidiEventQueue::Event newest;
    if (mHostProgramChanges.drainToNewest (newest) > 0)
        handleProgramChange (newest.status, newest.channel, newest.data1, newest.data2, newest.stamp);
}

void SorrelinAudioProcessor::handleProgramChange (int status, int channel, int data1, int,
                                                  unsigned restoresWhenReceived)
{
    sorrelin::log::system (sorrelin::log::Priority::notice,
                           juce::String::formatted ("Sorrelin received Program Change : %x  on chan %d : %d  \n",
                                                    status, channel, data1));

    // Checked under the lock, just before the load: a host restore that came after the program change wins.
    const auto notOverridden = [this, restoresWhenReceived] { return restoreStamp() == restoresWhenReceived; };

    if (mMidiProgChangeMode.load() == 1)
    {
        const auto name = getUserPresetName (data1, false, false);
        if (name.isNotEmpty())
            loadUserPreset (name, 0, notOverridden);
        return;
    }

    for (const auto& name : userPresets)
    {
        if (! name.contains (".midi"))
            continue;

        const auto tag = name.fromLastOccurrenceOf (".midi", false, true);
        if (tag.isNotEmpty() && StateReading::leadingInteger (tag) == data1)
        {
            loadUserPreset (name, 0, notOverridden);
            return;
        }
    }
}

void SorrelinAudioProcessor::startStandaloneMidi()
{
    mMidiProgChangeMode = sorrelin::UserDefaults::getInteger ("kAppPrefMidiProgChangeMode", 0);
    mMidiProgChangeChannel = sorrelin::UserDefaults::getInteger ("kAppPrefMidiChannel", 0);

    postToMessageThread ([this]
                         {
                             sorrelin::UserDefaults::setInteger ("kAppPrefMidiProgChangeMode", mMidiProgChangeMode.load());
                             if (mMidiProgChangeMode.load() != 0)
                                 enableMidiReceive();
                         });
}

void SorrelinAudioProcessor::followMidiSettings()
{
    // The Standalone's state carries no MIDI settings: a load leaves its input as it is.
    if (wrapperType == wrapperType_Standalone)
        return;

    // Decided on the settings in force now: when restores overlap, the last one applied is what remains.
    using StateReading::MidiReception;

    switch (StateReading::midiReceptionAfterLoad (mMidiReceiveFromDAW, mMidiProgChangeMode, mMidiCCReceiveMode))
    {
        case MidiReception::disconnectSources: disconnectMidiSources(); break;
        case MidiReception::enable:            enableMidiReceive(); break;
        case MidiReception::none:              break;
    }
}
