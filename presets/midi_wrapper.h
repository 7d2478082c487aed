#pragma once

#include "platform/MidiBackend.h"
#include "platform/MidiDeviceWatcher.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace MIDI_WRAPPER
{
/** One processor's own MIDI input from the computer's MIDI system, independent of the host: it listens to
    every MIDI source and to a virtual destination named after the instance ("<mName>Dest<N>"), splits what
    arrives into messages and hands each, as status, channel and two data bytes, to the owner's callback.

    Owner's order: construct, set mName, create_client, create_input_port (while has_input_port() is false),
    connect_source_endpoints (only when has_input_port()), set_receive_callback; later any number of connects
    and disconnects; delete. Create, connect, disconnect and delete may come from the message thread and from
    the host's state-loading thread; the callback runs on the MIDI system's thread.

    A source that appears while the sources are connected makes every source reconnect. After
    disconnect_source_endpoints (the owner takes program changes from the host instead) a new source changes
    nothing, so no message arrives twice; the virtual destination keeps receiving. */
class midi_wrapper
{
public:
    using ReceiveCallback = std::function<void (void* context, int status, int channel, int data1, int data2)>;

    /** On the system's MIDI (ALSA). */
    midi_wrapper();
    explicit midi_wrapper (std::unique_ptr<sorrelin::MidiBackend> backend);

    /** Closes every port, waiting for a message that is being delivered: afterwards the callback is never
        called again. The context therefore has to outlive the wrapper only until this returns. Must not be
        called from the callback. */
    ~midi_wrapper();

    /** Base of the port names; the owner sets it before create_client. */
    std::string mName;

    /** Finds the MIDI system. Without one (no ALSA sequencer) it logs why, once, and the wrapper stays
        without client: nothing opens and the plug-in works without its own MIDI input. */
    void create_client();

    /** Opens the input and publishes the virtual destination "<mName>Dest<instanceNumber>". A destination that
        cannot be created is logged ("Could not create ...") and the input works without it. Does nothing while
        there is no client or once the input is open. */
    void create_input_port (int instanceNumber);

    /** Disconnects every source, then connects every source of the computer but our own virtual destination.
        Sources whose name cannot be read, or that have no identifier, are listed but not connected. */
    void connect_source_endpoints();

    /** Disconnects every source and empties the list; the input, the virtual destination and the callback stay. */
    void disconnect_source_endpoints();

    /** Installs the callback and its context together. Waits for a message that is being delivered, so the
        callback is never swapped in the middle of a delivery. Must not be called from the callback. */
    void set_receive_callback (ReceiveCallback callback, void* context);

    bool has_client() const;
    bool has_input_port() const;
    bool has_virtual_destination() const;

    /** The sources found by the last connect (every one, connected or not), in the system's order. */
    std::vector<sorrelin::MidiSourceInfo> sources() const;

    /** How many sources are connected now. */
    int connected_source_count() const;

    /** Lists the sources now and reconnects when a new one appeared (what the watcher's timer does). */
    void check_for_new_sources();

    /** How often the source list is polled for new devices once the input is open. */
    void set_device_poll_interval_ms (int intervalMs);

private:
    struct Receiver : sorrelin::MidiReceiver
    {
        explicit Receiver (midi_wrapper& w) : owner (w) {}
        void handleMidi (const juce::uint8* data, int numBytes) override { owner.handle_packet (data, numBytes); }
        midi_wrapper& owner;
    };

    void handle_packet (const juce::uint8* data, int numBytes);
    void connect_locked();
    void close_sources_locked();
    void on_source_added();

    std::unique_ptr<sorrelin::MidiBackend> mBackend;

    bool mClient = false;                                   // the MIDI system answered
    bool mInPort = false;                                   // the input is open
    std::vector<sorrelin::MidiSourceInfo> mSources;         // as found by the last connect
    ReceiveCallback mReceiveCallback;
    void* mReceiveContext = nullptr;
    std::unique_ptr<sorrelin::MidiPort> mVirtualDest;

    std::vector<std::unique_ptr<sorrelin::MidiPort>> mSourcePorts;
    bool mConnectRequested = false;                         // the owner's last request was connect, not disconnect
    bool mLoggedUnavailable = false;
    int mPollIntervalMs = sorrelin::MidiDeviceWatcher::defaultIntervalMs;

    mutable std::mutex mConnectionLock;                     // the fields above; never taken on the MIDI thread
    std::mutex mCallbackLock;                               // mReceiveCallback and mReceiveContext

    Receiver mReceiver { *this };
    sorrelin::MidiDeviceWatcher mWatcher;

    midi_wrapper (const midi_wrapper&) = delete;
    midi_wrapper& operator= (const midi_wrapper&) = delete;
};
}
