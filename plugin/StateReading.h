#pragma once

#include <juce_core/juce_core.h>
#include <optional>

/** Checked reading of the values of a state object.

    Conversions follow juce::var's rules (a string counts as the number at its start, true and false as 1 and 0,
    arrays, objects and null as 0), with two guards the plain conversions lack: a number that is not finite
    takes the key's default, and a number too large for an int is clamped before it narrows. */
namespace StateReading
{
    /** The number a value stands for; nothing when it is not finite. */
    std::optional<double> toNumber (const juce::var& value);

    /** An integer key: absent or not finite gives `defaultValue`; otherwise truncated toward zero and clamped
        to the int range. */
    int readInt (const juce::DynamicObject& state, const juce::Identifier& key, int defaultValue);

    /** A number key: nothing when it is absent or not finite (the caller takes its default). */
    std::optional<double> readNumber (const juce::DynamicObject& state, const juce::Identifier& key);

    /** A string key; a number is its decimal text. */
    juce::String readString (const juce::DynamicObject& state, const juce::Identifier& key,
                             const juce::String& defaultValue);

    /** The integer at the start of a text (after white space, with an optional sign), saturating at the int
        range; 0 without digits. */
    int leadingInteger (const juce::String& text) noexcept;

    /** A double narrowed to float without overflow: clamped to the largest finite float. */
    float narrowToFloat (double value) noexcept;

    /** What a state load does to MIDI reception once the four MIDI keys have been read. */
    enum class MidiReception { none, disconnectSources, enable };

    MidiReception midiReceptionAfterLoad (int receiveFromDaw, int progChangeMode, int ccReceiveMode) noexcept;
}
