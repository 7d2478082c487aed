/*
 * Writes a juce::var as indented JSON text made only of 7-bit ASCII, and reads a state block back
 * into a var. On the writing side, write dispatches on the var's type to the string, array and
 * object writers, which recurse with a deeper indent; numbers go through numberToText, which
 * searches for the fewest decimals that read back to the same value. On the reading side,
 * parseBlock widens each byte to a character, rejects text nested deeper than maxNesting before
 * JUCE's recursive parser runs, and afterwards joins the surrogate-pair escapes that writeString
 * produced back into single characters.
 */
#include "plugin/StateText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace StateText
{
namespace
{
    constexpr const char* newLine = "\r\n";
    constexpr int indentSize = 2;

    void writeSpaces (juce::MemoryOutputStream& out, int n)
    {
        out.writeRepeatedByte (' ', (size_t) n);
    }

    void writeEscape (juce::MemoryOutputStream& out, uint32_t unit)
    {
        char text[16];
        // Only 16 bits are printed, so callers pass a BMP character or one surrogate half, never a
        // full code point above U+FFFF.
        std::snprintf (text, sizeof (text), "\\u%04x", (unsigned) (unit & 0xffff));
        out << text;
    }

    void writeString (juce::MemoryOutputStream& out, const juce::String& s)
    {
        out << '"';

        for (auto p = s.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = (uint32_t) p.getAndAdvance();

            switch (c)
            {
                case '"':  out << "\\\""; break;
                case '\\': out << "\\\\"; break;
                case '\a': out << "\\a"; break;
                case '\b': out << "\\b"; break;
                case '\f': out << "\\f"; break;
                case '\t': out << "\\t"; break;
                case '\r': out << "\\r"; break;
                case '\n': out << "\\n"; break;

                default:
                    // Printable ASCII is written as it is; anything above U+FFFF becomes a
                    // surrogate pair, e.g. U+1F600: v = 0xF600, high 0xD800 + 0x3D = 0xD83D, low
                    // 0xDC00 + 0x200 = 0xDE00.
                    if (c >= 32 && c < 127)
                    {
                        out << (char) c;
                    }
                    else if (c > 0xffff)
                    {
                        const auto v = c - 0x10000;
                        writeEscape (out, 0xd800 + (v >> 10));
                        writeEscape (out, 0xdc00 + (v & 0x3ff));
                    }
                    else
                    {
                        writeEscape (out, c);
                    }
                    break;
            }
        }

        out << '"';
    }

    void write (juce::MemoryOutputStream& out, const juce::var& v, int indent);

    void writeArray (juce::MemoryOutputStream& out, const juce::Array<juce::var>& array, int indent)
    {
        out << '[';

        // An empty array stays "[]" on one line, while an empty object still gets a line break
        // before its closing brace.
        if (! array.isEmpty())
        {
            out << newLine;

            for (int i = 0; i < array.size(); ++i)
            {
                writeSpaces (out, indent + indentSize);
                write (out, array.getReference (i), indent + indentSize);
                out << (i < array.size() - 1 ? ",\r\n" : newLine);
            }

            writeSpaces (out, indent);
        }

        out << ']';
    }

    void writeObject (juce::MemoryOutputStream& out, juce::DynamicObject& object, int indent)
    {
        const auto& properties = object.getProperties();
        out << '{' << newLine;

        for (int i = 0; i < properties.size(); ++i)
        {
            writeSpaces (out, indent + indentSize);
            writeString (out, properties.getName (i).toString());
            out << ": ";
            write (out, properties.getValueAt (i), indent + indentSize);
            out << (i < properties.size() - 1 ? ",\r\n" : newLine);
        }

        writeSpaces (out, indent);
        out << '}';
    }

    void write (juce::MemoryOutputStream& out, const juce::var& v, int indent)
    {
        if (v.isString())
            writeString (out, v.toString());
        else if (v.isVoid() || v.isUndefined())
            out << "null";
        else if (v.isBool())
            out << ((bool) v ? "true" : "false");
        else if (v.isInt() || v.isInt64())
            out << juce::String ((juce::int64) v);
        else if (v.isDouble())
            out << (std::isfinite ((double) v) ? numberToText ((double) v) : juce::String ("null"));
        else if (auto* array = v.getArray())
            writeArray (out, *array, indent);
        else if (auto* object = v.getDynamicObject())
            writeObject (out, *object, indent);
        else
            out << "null"; // methods and binary data have no JSON form
    }

    // <charconv> rather than printf and strtod: a host may have switched the C locale to one with a decimal
    // comma, which must not leak into the state text.
    juce::String fixed (double value, int decimals)
    {
        char text[400];
        // 400 bytes holds the longest fixed form asked for, about 309 integer digits plus 15
        // decimals and a sign.
        const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
        return juce::String (text, (size_t) (result.ptr - text));
    }

    double readBack (const juce::String& text)
    {
        double value = 0.0;
        const auto* begin = text.toRawUTF8();
        // On a parse failure from_chars leaves value untouched, so unreadable text reads back as
        // 0.0.
        std::from_chars (begin, begin + text.getNumBytesAsUTF8(), value);
        return value;
    }
}

juce::String numberToText (double value)
{
    if (! std::isfinite (value))
        return "null";

    const auto asFloat = (float) value;
    // The range check keeps the float cast from overflowing; for a widened float the comparison is
    // done in float, so 0.1f (0.10000000149011612 as a double) already matches at one decimal and
    // prints "0.1".
    const bool isFloat = std::abs (value) <= 3.4e38 && (double) asFloat == value;

    for (int decimals = 0; decimals <= 15; ++decimals)
    {
        const auto text = fixed (value, decimals);
        const double back = readBack (text);

        if (isFloat ? (float) back == asFloat : back == value)
            return decimals == 0 ? text + ".0" : text;
    }

    // Reached when even 15 decimals do not round-trip, e.g. values below 1e-15, which print as
    // zeros.
    return fixed (value, 15);
}

juce::String toText (const juce::var& value)
{
    juce::MemoryOutputStream out;
    write (out, value, 0);
    return out.toString();
}

int nestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Brackets inside a string opened by either quote do not count; a backslash skips the next
        // character, and a trailing backslash ends the scan.
        if (inString)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                p.getAndAdvance();
            }
            else if (c == quote)
            {
                inString = false;
            }
        }
        else if (c == '"' || c == '\'')
        {
            inString = true;
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            deepest = juce::jmax (deepest, ++depth);
        }
        else if (c == '}' || c == ']')
        {
            // Stray closers can drive depth negative; deepest records only the maximum reached, so
            // the result is never below 0.
            --depth;
        }
    }

    return deepest;
}

namespace
{
    /** JUCE's parser turns the escapes of a surrogate pair into two separate characters; join them again, so
        that a character above U+FFFF survives the trip through the state text. */
    juce::String joinSurrogatePairs (const juce::String& s)
    {
        bool any = false;

        for (auto p = s.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            any = any || (c >= 0xd800 && c < 0xe000);
        }

        // The first pass lets text without surrogates be returned as it is, without rebuilding the
        // string.
        if (! any)
            return s;

        juce::String joined;

        for (auto p = s.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();
            const auto next = *p;

            // Only a high half followed by a low half is merged, e.g. D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600; unpaired halves are copied unchanged.
            if (c >= 0xd800 && c < 0xdc00 && next >= 0xdc00 && next < 0xe000)
            {
                c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
                ++p;
            }

            joined += juce::String::charToString (c);
        }

        return joined;
    }

    void joinSurrogatePairsIn (juce::var& v)
    {
        if (v.isString())
        {
            v = joinSurrogatePairs (v.toString());
        }
        else if (auto* array = v.getArray())
        {
            for (auto& item : *array)
                joinSurrogatePairsIn (item);
        }
        else if (auto* object = v.getDynamicObject())
        {
            auto& properties = object->getProperties();
            for (int i = 0; i < properties.size(); ++i)
                if (auto* value = properties.getVarPointerAt (i))
                    joinSurrogatePairsIn (*value);
        }
    }
}

juce::var parseBlock (const void* data, int sizeInBytes, juce::String& error)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    // A null pointer or a non-positive size reads as zero bytes, which ends up as the "empty"
    // error.
    const size_t size = (bytes == nullptr || sizeInBytes <= 0) ? 0 : (size_t) sizeInBytes;

    // Each byte is one character: re-encode bytes above 127 as two-byte UTF-8 for juce::String.
    juce::MemoryOutputStream utf8;

    // Reading stops at the first zero byte; a byte such as 0xE9 becomes the UTF-8 pair C3 A9, so
    // each byte maps to U+0000..U+00FF.
    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
    {
        const auto b = bytes[i];

        if (b < 0x80)
        {
            utf8.writeByte ((char) b);
        }
        else
        {
            utf8.writeByte ((char) (0xc0 | (b >> 6)));
            utf8.writeByte ((char) (0x80 | (b & 0x3f)));
        }
    }

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (utf8.getData()), (int) utf8.getDataSize());

    if (text.trim().isEmpty())
    {
        error = "empty";
        return {};
    }

    // The nesting check runs before parsing, so deeply bracketed input is rejected without
    // recursing through it.
    if (nestingDepth (text) > maxNesting)
    {
        error = "nested deeper than " + juce::String (maxNesting) + " levels";
        return {};
    }

    juce::var parsed;
    const auto result = juce::JSON::parse (text, parsed);

    if (result.failed())
    {
        error = result.getErrorMessage();
        return {};
    }

    // Valid JSON that is not an object, such as an array or a bare number, is rejected as well.
    if (parsed.getDynamicObject() == nullptr)
    {
        error = "not a JSON object";
        return {};
    }

    // Surrogates are joined only after parsing succeeds, across every string nested in the object.
    joinSurrogatePairsIn (parsed);
    return parsed;
}
}
