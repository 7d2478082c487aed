/*
 * Checks the log writers: which of them reach standard error, how the drain paces its looks for
 * lines queued from other threads, and how quoted shows a juce::var. quoted must escape quotes,
 * backslashes, line breaks and control or direction characters. It cuts long strings around an
 * ellipsis with the full length appended, and it names any value that is not a string by its type.
 * Every writer must turn whatever text it gets into exactly one escaped line of bounded length.
 */
#include "platform/Log.h"
#include "tests/support/CapturedStream.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
    // Builds a one-character string from a code point, for characters a narrow string literal
    // cannot hold.
    juce::String ch (juce::juce_wchar c) { return juce::String::charToString (c); }
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
    juce::String times (int n, const juce::String& text) { return juce::String::repeatedString (text, n); }
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
}

TEST (Log, LinesGoToStandardErrorNeverToStandardOutput)
{
    // A host may carry data on its standard output (a plug-in scanner's answer, an audio pipe).
    CapturedStream out (STDOUT_FILENO, stdout), err (STDERR_FILENO, stderr);

    sorrelin::log::out ("line through out");
    sorrelin::log::notice ("line through notice");
    sorrelin::log::system (sorrelin::log::Priority::notice, "line through system only");
    sorrelin::log::fromAudioThread (sorrelin::log::Priority::notice, true, "line from the audio thread %d", 7);
    // Lines from fromAudioThread are queued, so they appear on standard error only after this
    // drain.
    sorrelin::log::drain();

    EXPECT_EQ (out.text(), "");

    const auto errors = err.text();
    for (const char* line : { "line through out", "line through notice", "line from the audio thread 7" })
        EXPECT_NE (errors.find (line), std::string::npos) << line;

    // system writes nothing to standard error, so its line must be absent from the captured text.
    EXPECT_EQ (errors.find ("line through system only"), std::string::npos);
}

TEST (Log, TheDrainBacksOffWhileIdleAndPicksUpALineFromAnotherThreadWithinASecond)
{
    std::atomic<bool> seen { false };
    sorrelin::log::setObserverForTests ([&] (sorrelin::log::Priority, const juce::String& line)
    {
        if (line.contains ("line after a quiet while"))
            seen = true;
    });

    {
        const sorrelin::log::DrainHolder holder;
        sorrelin::log::drain();
        // Idle looks at 100 + 200 + 400 + 800 = 1500 ms fit within the 2000 ms pumped, so the
        // interval has reached its 1000 ms ceiling by the check below.
        pumpMessagesFor (2000); // 100, 200, 400, 800 ms and then a second between looks
        EXPECT_EQ (sorrelin::log::drainIntervalForTests(), 1000);

        std::thread audio ([] { sorrelin::log::fromAudioThread (sorrelin::log::Priority::notice, false,
                                                                "line after a quiet while"); });
        audio.join();

        // The drain looks once a second now, so its next look takes the line; the bound only guards a hang.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return seen.load(); }));
        pumpMessagesFor (10);
        // A look that found a line sets the interval back to 100 ms.
        EXPECT_EQ (sorrelin::log::drainIntervalForTests(), 100) << "lines came: look again soon";
    }

    // Clearing the observer keeps later lines from reaching a lambda whose captured flag no longer
    // exists.
    sorrelin::log::setObserverForTests (nullptr);
}

TEST (Log, QuotedShowsAStringEscapedAndCutAndAnyOtherValueByItsType)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", "Silky Presence");
    juce::MemoryBlock bytes ("abc", 3);
    const auto esc = "\\u001B";

    struct Case { const char* name; juce::var value; juce::String expected; };
    // For 101 characters, 64 a's + b + 36 z's loses only the b to the ellipsis. In the escape case
    // each of the 100 characters becomes a six-character escape, and the expected text keeps 10
    // whole escapes (60 characters) before the ellipsis and 6 (36) after, so the cut lands between
    // escapes.
    const Case cases[] = {
        { "a name", "Mix Bus/Analog Sheen", "\"Mix Bus/Analog Sheen\"" },
        { "letters beyond ASCII", utf8 ("B\xc3\xa4sse \xe2\x80\x93 warm"), utf8 ("\"B\xc3\xa4sse \xe2\x80\x93 warm\"") },
        { "quote marks and backslashes", "say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\"" },
        { "line breaks and a tab", "a\nb\rc\td", "\"a\\nb\\rc\\td\"" },
        { "C0 controls and DEL", "\x1b[2J\x07\x08\x0c\x7f", "\"\\u001B[2J\\u0007\\u0008\\u000C\\u007F\"" },
        { "C1 controls", ch (0x85) + ch (0x9b) + "x", "\"\\u0085\\u009Bx\"" },
        { "line and paragraph separators", "a" + ch (0x2028) + "b" + ch (0x2029), "\"a\\u2028b\\u2029\"" },
        { "direction controls", ch (0x202e) + "txt.exe" + ch (0x2066), "\"\\u202Etxt.exe\\u2066\"" },
        { "100 characters stay whole", times (100, "x"), "\"" + times (100, "x") + "\"" },
        { "101 keep their start and end", times (64, "a") + "b" + times (36, "z"),
          "\"" + times (64, "a") + ellipsis + times (36, "z") + "\" (101 characters)" },
        { "a cut never splits an escape", times (100, ch (0x1b)),
          "\"" + times (10, esc) + ellipsis + times (6, esc) + "\" (100 characters)" },
        { "a number", 3.5, "a number 3.5" },
        { "an integer", 7, "a number 7" },
        { "a 64-bit integer", (juce::int64) 1 << 40, "a number 1099511627776" },
        { "a boolean", true, "a boolean true" },
        { "an object", juce::var (object), "an object" },
        { "an array", juce::Array<juce::var> { 1, "two" }, "an array" },
        { "binary data", juce::var (bytes), "binary data" },
        { "null", juce::var(), "null" },
        { "undefined", juce::var::undefined(), "undefined" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (sorrelin::log::quoted (c.value), c.expected);
    }

    // Over a million characters still give a result of at most 130 characters that keeps the
    // start, the end and the true length.
    const auto huge = "start" + times (1 << 20, "m") + "end";
    const auto shown = sorrelin::log::quoted (huge);
    EXPECT_TRUE (shown.startsWith ("\"start")) << shown;
    EXPECT_TRUE (shown.endsWith ("end\" (" + juce::String (huge.length()) + " characters)")) << shown;
    EXPECT_LE (shown.length(), 130);
}

TEST (Log, EachWriterWritesOneLineWhateverItIsGiven)
{
    // A caller that puts an outside value in whole still gets one line per call, and a bounded one.
    sorrelin::log::drain();
    // The leading line break and the trailing CR LF vanish from the expected line, while the
    // breaks, controls and separator inside are escaped in place.
    const auto hostile = "\nfirst\nSorrelin forged line\x1b[2J\x7f" + ch (0x2028) + "third\r\n";
    const juce::String expected = "first\\nSorrelin forged line\\u001B[2J\\u007F\\u2028third";
    const auto huge = times (1 << 20, "y");

    CapturedStream err (STDERR_FILENO, stderr);
    juce::StringArray lines;
    {
        LogCapture log;
        sorrelin::log::out (hostile);
        sorrelin::log::notice (hostile);
        sorrelin::log::system (sorrelin::log::Priority::notice, hostile);
        sorrelin::log::fromAudioThread (sorrelin::log::Priority::notice, true, "\n%s\n", "audio\nforged\x1b");
        sorrelin::log::drain();
        sorrelin::log::out (huge);
        lines = log.all();
    }

    // Five observed lines: out, notice and system each give one, the drained audio line one, and
    // the huge out line one.
    ASSERT_EQ (lines.size(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (lines[i], expected) << i;
    EXPECT_EQ (lines[3], "audio\\nforged\\u001B");
    // The huge line keeps maxLineChars characters, then the ellipsis and the original length of 1
    // << 20 = 1048576.
    EXPECT_EQ (lines[4], times (sorrelin::log::maxLineChars, "y") + ellipsis + " (1048576 characters)");

    // Standard error gets the lines of out, notice and the audio thread's line that asked for it.
    const auto text = err.text();
    // Four newlines: out, notice, the audio line that asked for standard error, and the huge out
    // line; system adds none.
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 4) << text.substr (0, 400);
}
