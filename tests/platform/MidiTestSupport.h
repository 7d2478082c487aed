/*
 * Helpers for the MIDI tests: a recorder that a midi_wrapper can call on its delivery thread, a
 * capture of log lines through the log's test observer, and a loop that dispatches messages until
 * a condition holds. The recorder and the capture lock a mutex because their lines or calls arrive
 * on other threads.
 */
#pragma once

#include "platform/Log.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

namespace sorrelin::test
{
/** The messages a midi_wrapper hands to its callback: status, channel, data1, data2. */
struct MidiCallRecorder
{
    using Call = std::array<int, 4>;

    static void callback (void* context, int status, int channel, int data1, int data2)
    {
        /* context is the pointer handed to set_receive_callback alongside this function, so it
           must point at a live recorder. */
        auto* self = static_cast<MidiCallRecorder*> (context);
        const std::lock_guard<std::mutex> l (self->lock);
        self->calls.push_back ({ status, channel, data1, data2 });
    }

    std::vector<Call> take()
    {
        const std::lock_guard<std::mutex> l (lock);
        /* Hands back everything recorded and leaves the list empty, so each take returns only
           calls since the last one. */
        return std::exchange (calls, {});
    }

    std::mutex lock;
    std::vector<Call> calls;
};

/** Collects the log lines written while it lives. */
class LogCapture
{
public:
    LogCapture()
    {
        log::setObserverForTests ([this] (log::Priority, const juce::String& line)
        {
            const std::lock_guard<std::mutex> l (lock);
            lines.add (line);
        });
    }

    ~LogCapture() { log::setObserverForTests (nullptr); }

    int count (const juce::String& text) const
    {
        const std::lock_guard<std::mutex> l (lock);
        int n = 0;

        for (const auto& line : lines)
            n += line.contains (text) ? 1 : 0;

        return n;
    }

    juce::String all() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return lines.joinIntoString ("\n");
    }

private:
    mutable std::mutex lock;
    juce::StringArray lines;
};

/** Runs the message loop until done() holds or the time is up; returns done(). */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    /* done is checked before each 5 ms dispatch slice, so the wait may run one slice past the
       timeout; the final call reports the state at the end. */
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done();
}
}
