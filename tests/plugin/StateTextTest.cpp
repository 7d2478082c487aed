/*
 * Tests StateText, which writes numbers and strings as JSON text and parses a byte block back into
 * a juce::var. The number cases check that values are cut to at most fifteen decimals, that
 * non-finite values become null and that the C locale has no effect. The string cases check 7-bit
 * output with escapes and a round trip through parseBlock. The remaining cases compare the layout
 * with juce::JSON::toString and check that parseBlock returns only a top-level object, reads bytes
 * as Latin-1 up to the first zero and rejects nesting beyond maxNesting.
 */
#include "plugin/StateText.h"

#include <gtest/gtest.h>
#include <clocale>
#include <limits>

// Each row pairs a value with its exact text. A value needing more places is cut at fifteen: one
// third gives fifteen threes, and 1e-20 gives fifteen zeros.
TEST (StateText, NumbersUseAtMostFifteenDecimalsAndReadBackAsTheSameFloat)
{
    struct Case { const char* name; double value; const char* text; };
    const Case cases[] = {
        { "integral", 4.0, "4.0" },
        { "zero", 0.0, "0.0" },
        { "negative zero", -0.0, "-0.0" },
        { "negative", -30.0, "-30.0" },
        { "half", 0.5, "0.5" },
        { "float 0.1 widened", (double) 0.1f, "0.1" },
        { "float 1234.567 widened", (double) 1234.567f, "1234.567" },
        { "float 1e-7 widened", (double) 1.0e-7f, "0.0000001" },
        { "double 0.1", 0.1, "0.1" },
        { "double one third", 1.0 / 3.0, "0.333333333333333" }, // cut at 15 places
        { "tiny double", 1.0e-20, "0.000000000000000" },
        { "large", 20000.0, "20000.0" },
    };

    for (const auto& c : cases)
    {
        // The trace labels any failure with the row's name, since all rows share one loop.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (StateText::numberToText (c.value), juce::String (c.text));
    }

    // Every float of the parameter ranges survives text and back exactly.
    for (float f : { 0.1f, 0.7f, 1.0f / 3.0f, 12.345678f, -29.99999f, 19999.998f, 1.0e-6f, 2.0e-15f })
    {
        // Each float is widened to double, written, read back with getDoubleValue and narrowed
        // again, and must come back bit for bit equal.
        const auto text = StateText::numberToText ((double) f);
        EXPECT_EQ ((float) text.getDoubleValue(), f) << text;
        // fromFirstOccurrenceOf with false drops the dot itself, so the length counts only the
        // digits after it.
        EXPECT_LE (text.fromFirstOccurrenceOf (".", false, false).length(), 15) << text;
    }

    // 15 places are the limit: below 5e-16 a value is written as zero.
    EXPECT_EQ (StateText::numberToText (4.0e-16), "0.000000000000000");
    // Infinity and NaN have no JSON number form, so both are written as the literal null.
    EXPECT_EQ (StateText::numberToText (std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ (StateText::numberToText (std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST (StateText, NumbersIgnoreTheHostsLocale)
{
    // A host may switch to a locale with a decimal comma; the text must stay JSON.
    const char* old = std::setlocale (LC_NUMERIC, nullptr);
    // Passing nullptr only queries the locale. The result is copied because a later setlocale call
    // may overwrite the returned buffer.
    const std::string saved = old != nullptr ? old : "C";

    // A locale that is not installed makes setlocale return nullptr and is skipped, so the test
    // still runs on machines without it.
    for (const char* locale : { "de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8" })
        if (std::setlocale (LC_NUMERIC, locale) != nullptr)
        {
            SCOPED_TRACE (locale);
            EXPECT_EQ (StateText::numberToText (2.5), "2.5");
        }

    // The old locale is restored so that later tests in the same process see it.
    std::setlocale (LC_NUMERIC, saved.c_str());
}

TEST (StateText, StringsArePureAsciiWithTheShortEscapes)
{
    struct Case { const char* name; juce::String value; const char* text; };
    const Case cases[] = {
        { "plain", "Live/Warm", "\"Live/Warm\"" },
        { "quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"" },
        { "short escapes", "\a\b\f\t\r\n", "\"\\a\\b\\f\\t\\r\\n\"" },
        { "other control", juce::String::charToString (1) + juce::String::charToString (31), "\"\\u0001\\u001f\"" },
        { "delete", juce::String::charToString (127), "\"\\u007f\"" },
        { "e acute", juce::String::charToString (0xe9), "\"\\u00e9\"" },
        { "euro", juce::String::charToString (0x20ac), "\"\\u20ac\"" },
        { "beyond U+FFFF", juce::String::charToString (0x1f3b8), "\"\\ud83c\\udfb8\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = StateText::toText (c.value);
        EXPECT_EQ (text, juce::String (c.text));
        // The UTF-8 byte count equals the character count only when every character is below 128.
        EXPECT_EQ (text.getNumBytesAsUTF8(), (size_t) text.length()); // 7-bit: one byte per character

        // and it reads back as the same string, a surrogate pair as one character
        const auto block = "{\"k\": " + text + "}";
        juce::String error;
        // The string is wrapped as the value of key k, because parseBlock accepts only objects.
        const auto back = StateText::parseBlock (block.toRawUTF8(), (int) block.getNumBytesAsUTF8(), error);
        EXPECT_EQ (back["k"].toString(), c.value);
    }
}

TEST (StateText, LayoutIsJucesMultiLineFormWithCrLf)
{
    auto* object = new juce::DynamicObject();
    // Properties set through the raw pointer after this line are visible through v, since v refers
    // to the same object.
    juce::var v (object);
    object->setProperty ("b", 1);
    object->setProperty ("a", "x");
    object->setProperty ("list", juce::Array<juce::var> { 1, 2 });
    object->setProperty ("empty", juce::Array<juce::var>());
    object->setProperty ("flag", true);

    const juce::String expected = "{\r\n"
                                  "  \"b\": 1,\r\n"
                                  "  \"a\": \"x\",\r\n"
                                  "  \"list\": [\r\n"
                                  "    1,\r\n"
                                  "    2\r\n"
                                  "  ],\r\n"
                                  "  \"empty\": [],\r\n"
                                  "  \"flag\": true\r\n"
                                  "}";
    // Keys keep insertion order (b before a), so the expected text lists them unsorted.
    EXPECT_EQ (StateText::toText (v), expected);

    // Without doubles the text is exactly what JUCE's own writer makes.
    EXPECT_EQ (StateText::toText (v), juce::JSON::toString (v));
}

TEST (StateText, ParsesOnlyObjects)
{
    // isObject also decides whether error must be filled: empty for an object, non-empty for every
    // rejected input.
    struct Case { const char* name; std::string bytes; bool isObject; };
    const Case cases[] = {
        { "object", "{\"a\": 1}", true },
        { "empty object", "{}", true },
        { "leading white space", " \r\n\t{\"a\": 1}", true },
        { "empty", "", false },
        { "white space", "   \r\n ", false },
        { "array", "[1, 2]", false },
        { "number", "42", false },
        { "truncated", "{\"a\": 1, \"b\": [1, 2", false },
        { "truncated string", "{\"a\": \"abc", false },
        { "binary", std::string ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false },
        { "zero byte first", std::string ("\0{\"a\": 1}", 9), false },
        { "nested too deep", std::string (StateText::maxNesting + 1, '[') + std::string (StateText::maxNesting + 1, ']'), false },
        { "object nested too deep", "{\"a\": " + std::string (StateText::maxNesting, '[') + std::string (StateText::maxNesting, ']') + "}", false },
        { "brackets inside strings do not count", "{\"a\": \"" + std::string (100, '[') + "\"}", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const auto v = StateText::parseBlock (c.bytes.data(), (int) c.bytes.size(), error);
        EXPECT_EQ (v.getDynamicObject() != nullptr, c.isObject);
        EXPECT_EQ (error.isNotEmpty(), ! c.isObject);
    }

    juce::String error;
    // A null pointer or a negative size gives a void var rather than an object.
    EXPECT_TRUE (StateText::parseBlock (nullptr, 10, error).isVoid());
    EXPECT_TRUE (StateText::parseBlock ("{}", -1, error).isVoid());
}

TEST (StateText, ReadsBytesAsLatin1UpToTheFirstZero)
{
    // The byte 0xe9 on its own is not valid UTF-8; it must read as U+00E9, and the bytes after the
    // zero must be ignored.
    const std::string bytes = std::string ("{\"c\": \"caf\xe9\"}") + '\0' + "garbage";
    juce::String error;
    const auto v = StateText::parseBlock (bytes.data(), (int) bytes.size(), error);
    ASSERT_NE (v.getDynamicObject(), nullptr) << error;
    EXPECT_EQ (v["c"].toString(), juce::String ("caf") + juce::String::charToString (0xe9));
}

TEST (StateText, SurvivesAMegabyteOfOpenBrackets)
{
    const std::string bytes (1 << 20, '[');
    juce::String error;
    // A mebibyte of unclosed brackets must give a void result, and nestingDepth must still report
    // more than maxNesting for it.
    EXPECT_TRUE (StateText::parseBlock (bytes.data(), (int) bytes.size(), error).isVoid());
    EXPECT_GT (StateText::nestingDepth (juce::String (bytes)), StateText::maxNesting);
}
