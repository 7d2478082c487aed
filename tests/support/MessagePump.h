#pragma once

#include <juce_events/juce_events.h>
#include <functional>

/** Runs the message loop until `done` holds or the time is up; true when it holds. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Runs the message loop for a while, for things that must NOT happen. */
inline void pumpMessagesFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
