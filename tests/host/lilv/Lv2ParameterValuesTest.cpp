// The built LV2 driven through lilv as a host that shows the parameters as properties: it learns their values only
// from the patch:Set messages on the plug-in's atom output, asks for them with patch:Get and restores states.

#include "tests/host/lilv/LilvHost.h"

#include <gtest/gtest.h>

namespace
{
using lilvhost::Instance;
using lilvhost::World;

class Lv2ParameterValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (w.plugin, nullptr) << "no " SORRELIN_LV2_URI " in " SORRELIN_LV2_PATH;
        ASSERT_EQ (w.parameters.size(), 42u);
        mix = w.idOfLabel ("Mix");
        outGain = w.idOfLabel ("Out Gain");
        ASSERT_NE (mix, 0u);
        ASSERT_NE (outGain, 0u);
    }

    /** Every parameter reported once, each with the value `expected` gives (the description's default if absent). */
    void expectFullReport (const Instance::Report& report, const std::map<LV2_URID, float>& expected = {})
    {
        EXPECT_EQ (report.messages, (int) w.parameters.size());
        EXPECT_EQ (report.values.size(), w.parameters.size());

        for (const auto& [id, p] : w.parameters)
        {
            const auto e = expected.find (id);
            const float want = e != expected.end() ? e->second : p.defaultValue;
            const auto got = report.values.find (id);
            if (got == report.values.end())
                ADD_FAILURE() << "no value for \"" << p.label << "\"";
            else
                EXPECT_NEAR (got->second, want, 1e-3f * std::max (1.0f, std::abs (want))) << p.label;
        }
    }

    World& w = lilvhost::world();
    LV2_URID mix = 0, outGain = 0;
};

TEST_F (Lv2ParameterValues, announcesEveryValueOnceAfterInstantiation)
{
    Instance plugin (w);
    ASSERT_TRUE (plugin.valid());

    const auto first = plugin.run();
    expectFullReport (first);
    EXPECT_FLOAT_EQ (first.values.at (mix), 100.0f);

    // Nothing changed since: nothing more to say.
    EXPECT_EQ (plugin.run().messages, 0);
}

TEST_F (Lv2ParameterValues, answersPatchGet)
{
    Instance plugin (w);
    ASSERT_TRUE (plugin.valid());
    plugin.run();

    // A Set earlier in the same block is what a following Get reads back.
    plugin.set (mix, 50.0f);
    plugin.get();
    expectFullReport (plugin.run(), { { mix, 50.0f } });

    // One property asked for: that one alone.
    plugin.get (outGain);
    const auto one = plugin.run();
    EXPECT_EQ (one.messages, 1);
    ASSERT_EQ (one.values.count (outGain), 1u);
    EXPECT_FLOAT_EQ (one.values.at (outGain), w.parameters.at (outGain).defaultValue);

    // Gets that are not the plug-in's to answer: another subject, an unknown property.
    plugin.get (0, "urn:sorrelin:test:another-subject");
    plugin.get (w.urids.idOf ("urn:sorrelin:test:no-such-property"));
    EXPECT_EQ (plugin.run().messages, 0);
}

TEST_F (Lv2ParameterValues, announcesEveryValueAfterAStateRestore)
{
    LilvState* saved = nullptr;
    {
        Instance source (w);
        ASSERT_TRUE (source.valid());
        source.run();
        source.set (outGain, -6.0f);
        source.set (mix, 50.0f);
        source.run();
        saved = source.save();
    }
    ASSERT_NE (saved, nullptr);

    Instance plugin (w);
    ASSERT_TRUE (plugin.valid());
    plugin.run();

    // A session reload: every value, those the restore changed and those it kept alike.
    plugin.restore (saved);
    expectFullReport (plugin.run(), { { outGain, -6.0f }, { mix, 50.0f } });

    // Restoring the same state again changes no value and still tells them all.
    plugin.restore (saved);
    expectFullReport (plugin.run(), { { outGain, -6.0f }, { mix, 50.0f } });
    EXPECT_EQ (plugin.run().messages, 0);

    lilv_state_free (saved);
}
} // namespace
