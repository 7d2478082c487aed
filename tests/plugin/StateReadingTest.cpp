/*
 * Pins how the lenient StateReading readers turn JSON values into ints, doubles and strings. Each
 * case parses a one-key object with StateText::parseBlock, and a result equal to the default (77
 * or "d") shows the value was treated as absent. The tests also fix narrowToFloat's clamping and
 * how midiReceptionAfterLoad picks none, enable or disconnectSources.
 */
#include "plugin/StateReading.h"
#include "plugin/StateText.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
    juce::var parse (const char* json)
    {
        juce::String error;
        auto v = StateText::parseBlock (json, (int) std::strlen (json), error);
        // Reports the parser's error text when the result is not a JSON object.
        EXPECT_NE (v.getDynamicObject(), nullptr) << error;
        return v;
    }
}

TEST (StateReading, IntegersFollowTheVarRulesButClampAndRefuseNonFinite)
{
    constexpr int intMax = std::numeric_limits<int>::max();
    constexpr int intMin = std::numeric_limits<int>::min();

    struct Case { const char* name; const char* json; int expected; };
    // Out-of-range values clamp: 9000000000 gives intMax, and -2.9 truncates to -2. 1e999 parses
    // as infinite and falls back to 77. Strings give their leading number (" 12abc" gives 12),
    // while arrays, objects, null and numberless strings give 0, not the default.
    const Case cases[] = {
        { "absent", "{}", 77 },
        { "int", "{\"k\": 5}", 5 },
        { "negative", "{\"k\": -3}", -3 },
        { "double truncates toward zero", "{\"k\": -2.9}", -2 },
        { "int64 too large", "{\"k\": 9000000000}", intMax },
        { "int64 too small", "{\"k\": -9000000000}", intMin },
        { "double too large", "{\"k\": 1e30}", intMax },
        { "infinite", "{\"k\": 1e999}", 77 },
        { "true", "{\"k\": true}", 1 },
        { "false", "{\"k\": false}", 0 },
        { "string with number", "{\"k\": \" 12abc\"}", 12 },
        { "string negative", "{\"k\": \"-7\"}", -7 },
        { "string huge", "{\"k\": \"99999999999999999999\"}", intMax },
        { "string without number", "{\"k\": \"abc\"}", 0 },
        { "array", "{\"k\": [1]}", 0 },
        { "object", "{\"k\": {}}", 0 },
        { "null", "{\"k\": null}", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto v = parse (c.json);
        EXPECT_EQ (StateReading::readInt (*v.getDynamicObject(), "k", 77), c.expected);
    }
}

TEST (StateReading, NumbersAreAbsentWhenMissingOrNotFinite)
{
    struct Case { const char* name; const char* json; bool present; double expected; };
    // Only a missing key or a non-finite value leaves the optional empty; null and true count as
    // present, as 0 and 1.
    const Case cases[] = {
        { "absent", "{}", false, 0 },
        { "double", "{\"k\": 0.25}", true, 0.25 },
        { "int", "{\"k\": 3}", true, 3 },
        { "infinite", "{\"k\": -1e999}", false, 0 },
        { "string", "{\"k\": \"2.5x\"}", true, 2.5 },
        { "null", "{\"k\": null}", true, 0 },
        { "bool", "{\"k\": true}", true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto v = parse (c.json);
        const auto n = StateReading::readNumber (*v.getDynamicObject(), "k");
        ASSERT_EQ (n.has_value(), c.present);
        if (c.present)
            EXPECT_EQ (*n, c.expected);
    }

    // Doubles beyond float's range become ±max float instead of infinity.
    EXPECT_EQ (StateReading::narrowToFloat (1.0e300), std::numeric_limits<float>::max());
    EXPECT_EQ (StateReading::narrowToFloat (-1.0e300), -std::numeric_limits<float>::max());
}

TEST (StateReading, StringsTakeNumbersAsText)
{
    const auto v = parse ("{\"s\": \"abc\", \"n\": 12}");
    // The fallback "d" is used only for a missing key; the number 12 comes back as the text "12".
    EXPECT_EQ (StateReading::readString (*v.getDynamicObject(), "s", "d"), "abc");
    EXPECT_EQ (StateReading::readString (*v.getDynamicObject(), "n", "d"), "12");
    EXPECT_EQ (StateReading::readString (*v.getDynamicObject(), "missing", "d"), "d");
}

TEST (StateReading, MidiReceptionIsDecidedFromAllFourNewValues)
{
    using R = StateReading::MidiReception;
    struct Case { const char* name; int fromDaw, mode, cc; R expected; };
    // A nonzero fromDaw gives disconnectSources whatever the mode and cc are. Otherwise any
    // nonzero mode or cc gives enable, and all zero gives none.
    const Case cases[] = {
        { "all off", 0, 0, 0, R::none },
        { "program changes", 0, 1, 0, R::enable },
        { "tag mode", 0, 2, 0, R::enable },
        { "controllers only", 0, 0, 1, R::enable },
        { "from the host", 1, 1, 1, R::disconnectSources },
        { "from the host, modes off", 1, 0, 0, R::disconnectSources },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (StateReading::midiReceptionAfterLoad (c.fromDaw, c.mode, c.cc), c.expected);
    }
}
