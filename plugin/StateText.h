#pragma once

#include <juce_core/juce_core.h>

/** The text form of the plug-in state: one JSON object as pure 7-bit ASCII.

    The layout is the one JUCE's JSON writer has in its multi-line form (an opening brace, one key per line
    indented by two spaces per level, "key": value, CR LF line ends, arrays one entry per line), and strings are
    escaped as it escapes them. Numbers differ: JUCE 7 writes a double with up to 20 decimal places, this writer
    with at most 15, the fewest that read back as the same value (as the same float when the value is a float
    widened to double, which every number of the state is). */
namespace StateText
{
    /** The text of a value: objects keep their keys in insertion order; a non-finite number becomes null. */
    juce::String toText (const juce::var& value);

    /** A number's text: at most 15 decimal places, integral values as "4.0". */
    juce::String numberToText (double value);

    /** Reads a state block: its bytes up to the size or the first zero byte, each byte one character
        (0x80-0xFF as U+0080-U+00FF), parsed as JSON. The result is the parsed object; anything else (empty text,
        an array, a syntax error, nesting deeper than `maxNesting`) gives a void var and `error` says why. */
    juce::var parseBlock (const void* data, int sizeInBytes, juce::String& error);

    /** Deepest nesting of brackets and braces outside strings; parsing recurses once per level. */
    int nestingDepth (const juce::String& text);

    constexpr int maxNesting = 32;
}
