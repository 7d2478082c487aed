/*
 * Reads values from a parsed state object, applying the guards the plain juce::var conversions
 * lack. The readers share one path: an absent key gives its default, a string counts by its
 * leading digits for ints or by getDoubleValue for numbers, and every other number goes through
 * toNumber, which rejects non-finite values. midiReceptionAfterLoad then turns the MIDI keys once
 * read into a single decision.
 */
#include "plugin/StateReading.h"

#include <cmath>
#include <limits>

namespace StateReading
{
namespace
{
    int clampToInt (double value) noexcept
    {
        // Clamping in double before the cast matters: converting an out-of-range double to int is
        // undefined behaviour, so 3e9 must become 2147483647.0 first and then truncate.
        constexpr double lowest = (double) std::numeric_limits<int>::min();
        constexpr double highest = (double) std::numeric_limits<int>::max();
        return (int) std::trunc (juce::jlimit (lowest, highest, value));
    }
}

int leadingInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;

    while (juce::CharacterFunctions::isDigit (*p))
    {
        const auto digit = p.getAndAdvance() - '0';
        // Capping at INT_MAX + 1 stops a long run of digits from overflowing int64, and it lets
        // "-2147483648" negate to exactly INT_MIN; "99999999999" stops at 2147483648 and is then
        // clamped to 2147483647.
        value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + digit);
    }

    value = negative ? -value : value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

std::optional<double> toNumber (const juce::var& value)
{
    double number = 0.0;

    // Arrays, objects, void and other types fall through with number still 0.0, so they count as
    // 0, not as absent.
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        number = (double) value;
    else if (value.isString())
        number = value.toString().getDoubleValue();

    if (! std::isfinite (number))
        return std::nullopt;

    return number;
}

int readInt (const juce::DynamicObject& state, const juce::Identifier& key, int defaultValue)
{
    if (! state.hasProperty (key))
        return defaultValue;

    const auto& value = state.getProperty (key);

    if (value.isInt())
        return (int) value;

    // A string never takes the default here: "12.9abc" gives 12 and text without leading digits
    // gives 0.
    if (value.isString())
        return leadingInteger (value.toString());

    if (const auto number = toNumber (value))
        return clampToInt (*number);

    return defaultValue;
}

std::optional<double> readNumber (const juce::DynamicObject& state, const juce::Identifier& key)
{
    if (! state.hasProperty (key))
        return std::nullopt;

    return toNumber (state.getProperty (key));
}

juce::String readString (const juce::DynamicObject& state, const juce::Identifier& key,
                         const juce::String& defaultValue)
{
    if (! state.hasProperty (key))
        return defaultValue;

    return state.getProperty (key).toString();
}

float narrowToFloat (double value) noexcept
{
    constexpr double largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, value);
}

MidiReception midiReceptionAfterLoad (int receiveFromDaw, int progChangeMode, int ccReceiveMode) noexcept
{
    // A non-zero receiveFromDaw takes precedence, whatever the two mode keys say.
    if (receiveFromDaw != 0)
        return MidiReception::disconnectSources;

    if (progChangeMode != 0 || ccReceiveMode != 0)
        return MidiReception::enable;

    return MidiReception::none;
}
}
