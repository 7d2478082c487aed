#include "presets/midi_wrapper.h"

#include "platform/Log.h"

namespace MIDI_WRAPPER
{
midi_wrapper::midi_wrapper() : midi_wrapper (sorrelin::createSystemMidiBackend())
{
}

midi_wrapper::midi_wrapper (std::unique_ptr<sorrelin::MidiBackend> backend)
    : mBackend (std::move (backend)),
      mWatcher (*mBackend, [this] { on_source_added(); })
{
}

midi_wrapper::~midi_wrapper()
{
    // The watcher first: its poll may be reconnecting, and it must not find the ports half gone.
    mWatcher.stop();

    {
        const std::lock_guard<std::mutex> lock (mConnectionLock);
        close_sources_locked();
        mVirtualDest.reset();
        mInPort = false;
        mClient = false;
    }

    // No port is left, so no delivery is running; clearing the callback is only for tidiness.
    const std::lock_guard<std::mutex> lock (mCallbackLock);
    mReceiveCallback = nullptr;
    mReceiveContext = nullptr;
}

void midi_wrapper::create_client()
{
    const std::lock_guard<std::mutex> lock (mConnectionLock);
    mClient = mBackend->available();

    if (! mClient && ! mLoggedUnavailable)
    {
        mLoggedUnavailable = true;
        sorrelin::log::notice ("Sorrelin MIDI input is off: " + mBackend->unavailableReason()
                               + ". Program changes can still come from the host.");
    }
}

void midi_wrapper::create_input_port (int instanceNumber)
{
    {
        const std::lock_guard<std::mutex> lock (mConnectionLock);

        if (! mClient || mInPort)
            return;

        mInPort = true;

        const auto destinationName = juce::String (mName) + "Dest" + juce::String (instanceNumber);
        mVirtualDest = mBackend->createVirtualDestination (destinationName, mReceiver);

        if (mVirtualDest == nullptr)
            sorrelin::log::out ("\nCould not create " + destinationName);
    }

    mWatcher.start (mPollIntervalMs);
}

void midi_wrapper::connect_source_endpoints()
{
    const std::lock_guard<std::mutex> lock (mConnectionLock);
    connect_locked();
}

void midi_wrapper::connect_locked()
{
    mConnectRequested = true;
    close_sources_locked();

    if (! mInPort)
        return;

    const auto found = mBackend->sources();
    mWatcher.setBaseline (found);

    // Some systems list a virtual destination among the sources; connecting our own would loop our input
    // back into itself.
    const auto ownIdentifier = mVirtualDest != nullptr ? mVirtualDest->identifier() : juce::String();

    for (const auto& source : found)
    {
        if (ownIdentifier.isNotEmpty() && source.identifier == ownIdentifier)
            continue;

        mSources.push_back (source);

        if (source.name.isEmpty())
            continue;

        sorrelin::log::out ("midi source : " + source.name);

        if (source.identifier.isEmpty())
            continue;

        if (auto port = mBackend->openSource (source.identifier, mReceiver))
            mSourcePorts.push_back (std::move (port));
    }
}

void midi_wrapper::disconnect_source_endpoints()
{
    const std::lock_guard<std::mutex> lock (mConnectionLock);
    mConnectRequested = false;
    close_sources_locked();
}

void midi_wrapper::close_sources_locked()
{
    mSourcePorts.clear();
    mSources.clear();
}

void midi_wrapper::set_receive_callback (ReceiveCallback callback, void* context)
{
    const std::lock_guard<std::mutex> lock (mCallbackLock);
    mReceiveCallback = std::move (callback);
    mReceiveContext = context;
}

bool midi_wrapper::has_client() const
{
    const std::lock_guard<std::mutex> lock (mConnectionLock);
    return mClient;
}

bool midi_wrapper::has_input_port() const
{
    const std::lock_guard<std::mutex> lock (mConnectionLock);
    return mInPort;
}

bool midi_wrapper::has_virtual_destination() const
{
    const std::lock_guard<std::mutex> lock (mConnectionLock);
    return mVirtualDest != nullptr;
}

std::vector<sorrelin::MidiSourceInfo> midi_wrapper::sources() const
{
    const std::lock_guard<std::mutex> lock (mConnectionLock);
    return mSources;
}

int midi_wrapper::connected_source_count() const
{
    const std::lock_guard<std::mutex> lock (mConnectionLock);
    return (int) mSourcePorts.size();
}

void midi_wrapper::check_for_new_sources()
{
    mWatcher.poll();
}

void midi_wrapper::set_device_poll_interval_ms (int intervalMs)
{
    mPollIntervalMs = juce::jmax (1, intervalMs);

    if (mWatcher.isRunning())
        mWatcher.start (mPollIntervalMs);
}

void midi_wrapper::on_source_added()
{
    const std::lock_guard<std::mutex> lock (mConnectionLock);

    // While the owner takes its MIDI from the host the sources stay off, or every message would arrive twice.
    if (mConnectRequested && mInPort)
        connect_locked();
}

// Splits a packet into messages: a status byte and up to two data bytes after it. Data bytes without a status
// byte of their own (running status) are dropped; the bytes after a status byte are taken as data unexamined.
void midi_wrapper::handle_packet (const juce::uint8* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return;

    const std::lock_guard<std::mutex> lock (mCallbackLock);

    if (! mReceiveCallback)
        return;

    int i = 0;

    while (i < numBytes)
    {
        const int statusByte = data[i];
        const int remaining = numBytes - i;

        if (statusByte < 0x80)
        {
            ++i;
            continue;
        }

        int data1 = 0, data2 = 0, consumed = 1;

        if (remaining >= 2)
        {
            data1 = data[i + 1];
            consumed = 2;

            const bool oneDataByte = statusByte >= 0xC0 && statusByte <= 0xDF;

            if (! oneDataByte && remaining >= 3)
            {
                data2 = data[i + 2];
                consumed = 3;
            }
        }

        mReceiveCallback (mReceiveContext, statusByte & 0xF0, statusByte & 0x0F, data1, data2);
        i += consumed;
    }
}
}
