#include "platform/Log.h"
#include "platform/MessageThreadTimer.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <syslog.h>

namespace sorrelin::log
{
namespace
{
    std::mutex writeMutex;
    std::function<void (Priority, const juce::String&)> observer;

    void openSyslogOnce()
    {
        static std::once_flag once;
        // syslog keeps the identity pointer, not the text. A literal would live in this module, and a host that
        // unloads the module (a VST3 and an LV2 build in one process, a plug-in scan) would leave syslog reading
        // unmapped memory; a heap copy outlives the module.
        std::call_once (once, [] { openlog (strdup ("Sorrelin"), LOG_PID, LOG_USER); });
    }

    // What could end a line early, start another or turn its text around on a terminal or in a log viewer: C0
    // and C1 controls, DEL, the line and paragraph separators, the direction controls, and what no valid text
    // holds (surrogates, code points past U+10FFFF).
    bool isControl (juce::juce_wchar c) noexcept
    {
        const auto u = (uint32_t) c;
        return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029 || (u >= 0x202a && u <= 0x202e)
            || (u >= 0x2066 && u <= 0x2069) || (u >= 0xd800 && u <= 0xdfff) || u > 0x10ffff;
    }

    /** How one character stands in a line: itself, or an escape in printable ASCII. Inside quote marks a
        quote mark and a backslash are escaped too, so that the quoted text ends only where the value does. */
    juce::String escaped (juce::juce_wchar c, bool quoting)
    {
        switch (c)
        {
            case '\n': return "\\n";
            case '\r': return "\\r";
            case '\t': return "\\t";
            default:   break;
        }

        if (quoting && (c == '"' || c == '\\'))
            return "\\" + juce::String::charToString (c);

        if (isControl (c))
        {
            const auto hex = juce::String::toHexString ((juce::int64) (uint32_t) c).toUpperCase();
            return (uint32_t) c <= 0xffff ? "\\u" + hex.paddedLeft ('0', 4) : "\\U" + hex.paddedLeft ('0', 8);
        }

        return juce::String::charToString (c);
    }

    struct Escaped
    {
        juce::String text;
        bool whole = false;   // every character of the value is in `text`
    };

    /** The escaped characters from the start of `text`, as many as fit in `budget` characters. */
    Escaped escapedStart (const juce::String& text, int budget, bool quoting)
    {
        Escaped e;
        int length = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto piece = escaped (*p, quoting);

            if (length + piece.length() > budget)
                return e;

            e.text += piece;
            length += piece.length();
        }

        e.whole = true;
        return e;
    }

    /** The escaped characters from the end of `text`, as many as fit in `budget` characters. */
    juce::String escapedEnd (const juce::String& text, int budget, bool quoting)
    {
        const auto start = text.getCharPointer();
        auto p = start.findTerminatingNull();
        juce::String out;
        int length = 0;

        while (p != start)
        {
            const auto piece = escaped (*--p, quoting);

            if (length + piece.length() > budget)
                break;

            out = piece + out;
            length += piece.length();
        }

        return out;
    }

    juce::String ellipsis() { return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")); }

    juce::String lengthNote (const juce::String& text)
    {
        return " (" + juce::String (text.length()) + " characters)";
    }

    /** The line a writer writes: without the white space around it (the line break is the writer's), every
        control character inside escaped, at most maxLineChars long. */
    juce::String oneLine (const juce::String& line)
    {
        const auto trimmed = line.trim();
        int length = 0;
        auto p = trimmed.getCharPointer();

        while (! p.isEmpty() && length <= maxLineChars && ! isControl (*p))
            ++p, ++length;

        if (p.isEmpty() && length <= maxLineChars)
            return trimmed; // what nearly every line is

        const auto e = escapedStart (trimmed, maxLineChars, false);
        return e.whole ? e.text : e.text + ellipsis() + lengthNote (trimmed);
    }

    void write (Priority priority, bool toSyslog, bool toStderr, const juce::String& untrimmed)
    {
        const auto line = oneLine (untrimmed);
        const std::lock_guard<std::mutex> lock (writeMutex);

        if (toSyslog)
        {
            openSyslogOnce();
            syslog ((int) priority, "%s", line.toRawUTF8());
        }

        if (toStderr)
        {
            std::fputs (line.toRawUTF8(), stderr);
            std::fputc ('\n', stderr);
            std::fflush (stderr);
        }

        if (observer)
            observer (priority, line);
    }

    // Multi-producer queue of fixed slots: producers claim a slot by ticket, fill it and mark it ready; the single
    // consumer (the message thread) takes slots in ticket order.
    struct Slot
    {
        std::atomic<uint32_t> sequence { 0 };
        Priority priority = Priority::notice;
        bool alsoToStderr = false;
        char text[256] = {};
    };

    constexpr uint32_t queueSize = 256;
    std::array<Slot, queueSize> slots;
    std::atomic<uint32_t> writeTicket { 0 };
    uint32_t readTicket = 0; // consumer only
    std::atomic<int> dropped { 0 };
    std::mutex drainMutex;

    struct SlotsInit
    {
        SlotsInit()
        {
            for (uint32_t i = 0; i < queueSize; ++i)
                slots[i].sequence.store (i, std::memory_order_relaxed);
        }
    } slotsInit;
}

juce::String quoted (const juce::var& value)
{
    // Enough to tell names apart; a path keeps its end, where the file's own name is.
    constexpr int headChars = 64, tailChars = 36;

    if (value.isString())
    {
        const auto text = value.toString();

        if (const auto e = escapedStart (text, headChars + tailChars, true); e.whole)
            return "\"" + e.text + "\"";

        return "\"" + escapedStart (text, headChars, true).text + ellipsis() + escapedEnd (text, tailChars, true) + "\""
             + lengthNote (text);
    }

    if (value.isBool())
        return (bool) value ? "a boolean true" : "a boolean false";

    if (value.isInt() || value.isInt64() || value.isDouble())
        return "a number " + value.toString();

    if (value.isArray())
        return "an array";

    if (value.isObject())
        return "an object";

    if (value.isBinaryData())
        return "binary data";

    if (value.isMethod())
        return "a function";

    return value.isUndefined() ? "undefined" : "null";
}

void system (Priority priority, const juce::String& line) { write (priority, true, false, line); }
void out (const juce::String& line) { write (Priority::notice, false, true, line); }
void notice (const juce::String& line) { write (Priority::notice, true, true, line); }

void fromAudioThread (Priority priority, bool alsoToStderr, const char* format, ...) noexcept
{
    uint32_t ticket = writeTicket.load (std::memory_order_relaxed);

    for (;;)
    {
        Slot& slot = slots[ticket % queueSize];
        const uint32_t sequence = slot.sequence.load (std::memory_order_acquire);

        if (sequence == ticket)
        {
            if (writeTicket.compare_exchange_weak (ticket, ticket + 1, std::memory_order_relaxed))
            {
                va_list args;
                va_start (args, format);
                std::vsnprintf (slot.text, sizeof (slot.text), format, args);
                va_end (args);
                slot.priority = priority;
                slot.alsoToStderr = alsoToStderr;
                slot.sequence.store (ticket + 1, std::memory_order_release);
                return;
            }
        }
        else if (sequence < ticket)
        {
            dropped.fetch_add (1, std::memory_order_relaxed); // full: the consumer is behind
            return;
        }
        else
        {
            ticket = writeTicket.load (std::memory_order_relaxed);
        }
    }
}

int drain()
{
    const std::lock_guard<std::mutex> lock (drainMutex);
    int written = 0;

    for (;;)
    {
        Slot& slot = slots[readTicket % queueSize];

        if (slot.sequence.load (std::memory_order_acquire) != readTicket + 1)
            return written;

        const juce::String line (slot.text);
        const Priority priority = slot.priority;
        const bool alsoToStderr = slot.alsoToStderr;
        slot.sequence.store (readTicket + queueSize, std::memory_order_release);
        ++readTicket;

        write (priority, true, alsoToStderr, line);
        ++written;
    }
}

int droppedLines() noexcept { return dropped.load (std::memory_order_relaxed); }

void setObserverForTests (std::function<void (Priority, const juce::String&)> newObserver)
{
    const std::lock_guard<std::mutex> lock (writeMutex);
    observer = std::move (newObserver);
}

struct DrainHolder::DrainTimer
{
    static constexpr int busyInterval = 100, idleInterval = 1000;

    // The last holder may go on any thread (a host destroys plug-in instances on its own): the timer is one
    // that any thread may stop.
    DrainTimer() { timer.start (busyInterval); instance = this; }
    ~DrainTimer() { instance = nullptr; timer.stop(); drain(); }

    // Lines come in bursts, mostly none for hours: look again soon after some, and back off to a second while
    // none come, so that an idle process is not woken ten times a second for nothing.
    void tick()
    {
        const int interval = drain() > 0 ? busyInterval : juce::jmin (idleInterval, timer.getIntervalMs() * 2);
        if (interval != timer.getIntervalMs())
            timer.start (interval);
    }

    int interval() const { return timer.getIntervalMs(); }

    static inline DrainTimer* instance = nullptr; // message thread

    MessageThreadTimer timer { [this] { tick(); } };
};

int drainIntervalForTests()
{
    return DrainHolder::DrainTimer::instance != nullptr ? DrainHolder::DrainTimer::instance->interval() : 0;
}

DrainHolder::DrainHolder() = default;
DrainHolder::~DrainHolder() = default;
}
