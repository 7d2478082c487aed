/*
 * Loads each format through JUCE's host classes and checks what a host sees before any audio
 * plays. That covers the description, the 42 parameters with their names, defaults and value
 * texts, the bus layouts the VST3 accepts, and several instances living side by side.
 * HostedPluginTest loads a fresh instance per format in SetUp, while the two HostedVst3 tests load
 * their own.
 */
#include "tests/host/HostedPlugin.h"

using hosted::Format;

class HostedPluginTest : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = hosted::load (GetParam(), 48000.0, 512, &error);
        // A failed assertion in SetUp ends the test before its body runs, so test bodies use
        // plugin without checking it for null.
        ASSERT_NE (plugin, nullptr) << error;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosted::formatName (info.param)); });

TEST_P (HostedPluginTest, DescribesItselfAsTheSorrelinEffectFromCalderwick)
{
    const auto desc = plugin->getPluginDescription();
    EXPECT_EQ (desc.name, "Sorrelin");
    EXPECT_EQ (desc.manufacturerName, "Calderwick");
    if (GetParam() == Format::vst3)
        EXPECT_EQ (desc.version, "1.2.1"); // LV2 hosts read no version
    EXPECT_FALSE (desc.isInstrument);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    // At start-up settings the plug-in reports neither latency nor a tail.
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST_P (HostedPluginTest, ListsTheFortyTwoParametersInIndexOrder)
{
    const auto params = hosted::ownParameters (*plugin);
    ASSERT_EQ (params.size(), 42);


    // An LV2 host lists the parameters in its own (alphabetical) order; only VST3 keeps ours.
    juce::StringArray names, expected (hosted::parameterNames, 42);
    // Counts the parameters the host may automate; only the VST3 count is checked.
    int automatable = 0;
    for (auto* p : params)
    {
        names.add (p->getName (100));
        automatable += p->isAutomatable() ? 1 : 0;
    }

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (names, expected);
    }
    else
    {
        // Both lists are sorted the same way, so for LV2 only the set of names is compared.
        names.sort (false);
        expected.sort (false);
        EXPECT_EQ (names, expected);
    }

    // LV2 has no notion of a parameter that must not be automated.
    if (GetParam() == Format::vst3)
        EXPECT_EQ (automatable, 19);
}

TEST_P (HostedPluginTest, DefaultsAndValueTextsAreWhatTheHostShows)
{
    if (GetParam() != Format::vst3)
        return; // an LV2 host reorders the parameters and formats their values itself

    const auto params = hosted::ownParameters (*plugin);
    ASSERT_EQ (params.size(), 42);

    struct Case { int position; float normalisedDefault; };
    // Positions follow the VST3 order of parameterNames. Position 14 defaults to 4/11, a drive of
    // 4 on a range of 0 to 11.
    for (const auto& c : { Case { 0, 0.5f }, Case { 1, 1.0f }, Case { 8, 0.05f }, Case { 14, 4.0f / 11.0f },
                           Case { 18, 0.05f }, Case { 28, 1.0f }, Case { 31, 0.03f }, Case { 41, 0.0f } })
        EXPECT_NEAR (params[c.position]->getDefaultValue(), c.normalisedDefault, 1e-5f) << c.position;

    struct TextCase { int position; float normalised; const char* text; };
    // The value texts pin down units: position 0 spans -30 to +30, so its midpoint reads 0.000,
    // and position 8 tops out at 20000.0.
    for (const auto& c : { TextCase { 0, 0.0f, "-30.0" }, TextCase { 0, 0.5f, "0.000" }, TextCase { 14, 4.0f / 11.0f, "4.00" },
                           TextCase { 1, 1.0f, "100.0" }, TextCase { 8, 1.0f, "20000.0" } })
        EXPECT_EQ (params[c.position]->getText (c.normalised, 100), juce::String (c.text)) << c.position;
}

TEST (HostedVst3, NegotiatesMainLayoutsOfEqualCountUpToSixteenChannels)
{
    auto plugin = hosted::load (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    struct Case { const char* name; Set in, out, side; bool accepted; };
    // Accepted cases pair main input and output with equal channel counts up to 16, alongside a
    // stereo, mono or disabled side chain. Mono to stereo, 17 channels and fifth-order ambisonics
    // (36 channels) are refused.
    const Case cases[] = {
        { "stereo with stereo side chain", Set::stereo(), Set::stereo(), Set::stereo(), true },
        { "stereo with mono side chain", Set::stereo(), Set::stereo(), Set::mono(), true },
        { "stereo with disabled side chain", Set::stereo(), Set::stereo(), Set::disabled(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), Set::mono(), false },
        { "quadraphonic in, LCRS out", Set::quadraphonic(), Set::createLCRS(), Set::mono(), true },
        { "7.1.4", Set::create7point1point4(), Set::create7point1point4(), Set::mono(), true },
        { "9.1.6 (16 channels)", Set::create9point1point6(), Set::create9point1point6(), Set::mono(), true },
        { "17 in, 17 out", Set::discreteChannels (17), Set::discreteChannels (17), Set::mono(), false },
        { "fifth-order ambisonics", Set::ambisonic (5), Set::ambisonic (5), Set::mono(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.side);
        layout.outputBuses.add (c.out);
        // checkBusesLayoutSupported is const and only asks, so every case is checked against the
        // same instance unchanged.
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (HostedVst3, DeclaresInputOutputAndSideChainBuses)
{
    auto plugin = hosted::load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
}

TEST_P (HostedPluginTest, SeveralInstancesLiveAndDieTogether)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> more;
    for (int i = 0; i < 3; ++i)
    {
        more.push_back (hosted::load (GetParam()));
        ASSERT_NE (more.back(), nullptr);
        more.back()->prepareToPlay (44100.0, 256);
    }

    // Destroys the middle instance while it is still prepared, then releases and destroys the
    // others, so one instance's teardown runs while others are alive.
    more.erase (more.begin() + 1);
    for (auto& p : more)
        p->releaseResources();
    more.clear();

    // The fixture's instance, loaded before the others, must still list its 42 parameters once
    // they are gone.
    EXPECT_EQ (hosted::ownParameters (*plugin).size(), 42);
}
