#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <thread>

/** Waits on the calling thread, without running the message loop, until done() holds or the time is up;
    returns done(). For a thread that must not pump messages (a pretend host or MIDI thread, or a callback). */
inline bool waitUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}
