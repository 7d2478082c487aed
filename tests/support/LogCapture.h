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

/** The first character of `line` that a terminal or a log viewer takes for a line break or other control (C0 and
    C1 controls, DEL, the line and paragraph separators, direction controls), as "U+XXXX at n"; empty when none. */
inline juce::String rawControlCharacterIn (const juce::String& line)
{
    int at = 0;

    for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p, ++at)
    {
        const auto c = (uint32_t) *p;

        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e)
            || (c >= 0x2066 && c <= 0x2069))
            return "U+" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4) + " at " + juce::String (at);
    }

    return {};
}
