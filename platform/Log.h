#pragma once

#include <juce_events/juce_events.h>

/** Diagnostics: the system log (syslog) and standard error, never standard output, on which a host process may
    carry data (a plug-in scanner's answer, audio through a pipe).

    Every call writes one line: the writers take off the white space around it and escape any control character
    left inside, and cut a line longer than maxLineChars, so that no value inside can end a line early or start
    another. Values from outside (a state, a preset file, a name in a synced folder) go in through quoted().

    Lines from the audio thread go through a fixed, preallocated queue that the message thread drains, so the audio
    thread never formats into the heap, locks or writes to a file; a full queue drops the line. */
namespace sorrelin::log
{
    enum class Priority { warning = 4, notice = 5 };

    /** A line to the system log at the given priority. Not for the audio thread. */
    void system (Priority priority, const juce::String& line);

    /** A line to standard error. Not for the audio thread. */
    void out (const juce::String& line);

    /** The usual pair: the system log at notice priority and standard error. Not for the audio thread. */
    void notice (const juce::String& line);

    /** Longest line a writer writes, in characters; the rest is left out and the line says how long it was. */
    constexpr int maxLineChars = 1000;

    /** A value from outside, as a log line shows it: a string in double quotes, at most about 100 characters of
        it (a longer one keeps its start and its end around "…" and gives its length), with quote marks,
        backslashes and control characters (line and paragraph separators, DEL, C1 and direction controls too)
        escaped; any other value by its type: "an object", "an array", "a number 3.5", "a boolean true", "null". */
    juce::String quoted (const juce::var& value);

    /** From the audio thread: printf-style into a fixed slot, written later by drain(). */
    void fromAudioThread (Priority priority, bool alsoToStderr, const char* format, ...) noexcept
        __attribute__ ((format (printf, 3, 4)));

    /** Writes every queued audio-thread line; called on the message thread (a timer does it while a plug-in
        instance lives). Returns the number of lines written. */
    int drain();

    /** Lines dropped because the queue was full, since start. */
    int droppedLines() noexcept;

    /** Test hook: every line written, in order, also goes to this function when set (message thread). */
    void setObserverForTests (std::function<void (Priority, const juce::String&)> observer);

    /** The shared drain timer's current interval in ms, 0 without a holder: for tests. */
    int drainIntervalForTests();

    /** Keeps the message-thread drain running while at least one holder exists. */
    class DrainHolder
    {
    public:
        DrainHolder();
        ~DrainHolder();

    private:
        struct DrainTimer;
        friend int drainIntervalForTests();
        juce::SharedResourcePointer<DrainTimer> timer;
    };
}
