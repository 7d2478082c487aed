#pragma once

#include "platform/Log.h"

#include <mutex>

/** Collects the log lines written while it lives. */
class LogCapture
{
public:
    LogCapture()
    {
        sorrelin::log::setObserverForTests ([this] (sorrelin::log::Priority, const juce::String& line)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            lines.add (line);
        });
    }

    ~LogCapture() { sorrelin::log::setObserverForTests ({}); }

    int count (const juce::String& fragment) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        int n = 0;
        for (const auto& l : lines)
            n += l.contains (fragment) ? 1 : 0;
        return n;
    }

    juce::StringArray all() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }

private:
    mutable std::mutex mutex;
    juce::StringArray lines;
};
