/*
 * Tests the value-to-text rule formatParameterValue and the processor's fixed setup. The checks
 * cover which parameters it publishes and under which IDs, its identity flags and starting field
 * values, and how prepareToPlay and bus layouts set rate, block size and channel counts. They also
 * cover its instance counters and how setParameterValue handles special and out-of-range input.
 * Fixture tests get a fresh SorrelinAudioProcessor from ProcessorTest, while the instance tests
 * build their own so they can control lifetimes.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>

TEST (ValueText, FollowsTheFormatRulesAndTheHostsLengthLimit)
{
    struct Case { float value; int maximumLength; const char* text; };
    // 0.5 gives three decimals, 4 two, and 100 and 20000 one, as does -30. With a length limit of
    // 4 the text is 4.0, and with a limit of 1 or 0 it is empty. -0 keeps its sign, NaN prints as
    // nan, and a very large value stops at 14 characters.
    const Case cases[] = {
        { -30.0f, 100, "-30.0" },  { 0.0f, 100, "0.000" },     { 0.5f, 100, "0.500" },   { 4.0f, 100, "4.00" },
        { 100.0f, 100, "100.0" },  { 20000.0f, 100, "20000.0" }, { -0.0f, 100, "-0.000" },
        { 0.999f, 100, "1.00" },   // stored as slightly more than 0.999
        { 99.99f, 100, "99.99" },  // stored as slightly less than 99.99
        { 4.0f, 4, "4.0" },        { 4.0f, 1, "" },             { 4.0f, 0, "" },
        { 20000.0f, 100, "20000.0" }, { std::nanf (""), 100, "nan" },
        { 123456789.0f, 100, "123456792.0" }, { 1.0e30f, 100, "10000000150474" }, // at most 14 characters
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " / " + juce::String (c.maximumLength));
        EXPECT_EQ (formatParameterValue (c.value, c.maximumLength), juce::String (c.text));
    }
}

class ProcessorTest : public testing::Test
{
protected:
    // Google Test builds a new fixture for each test, so every test starts from the constructor
    // state.
    SorrelinAudioProcessor processor;
};

TEST_F (ProcessorTest, PublishesFortyTwoParametersWithSlotFourEmpty)
{
    EXPECT_EQ (processor.getParameters().size(), 42);
    // paramsById is indexed by table index and holds null at 4, while getParameters has no gap.
    // From index 5 on, each parameter therefore sits one place lower: index 5 at position 4, index
    // 42 at position 41.
    ASSERT_EQ (processor.paramsById.size(), 43u);
    EXPECT_EQ (processor.paramsById[4], nullptr);
    EXPECT_EQ (processor.getParameters()[2]->getName (100), "Phase");
    EXPECT_EQ (processor.getParameters()[4]->getName (100), "Parallel 2 & 3");
    EXPECT_EQ (processor.getParameters()[41]->getName (100), "Lookahead");
    // The name of index 4 is not registered in the value tree state.
    EXPECT_EQ (processor.valueTreeState->getParameter ("Parallel 1 & 2"), nullptr);

    for (const auto& [index, def] : sParameterDefs)
    {
        auto* p = processor.floatParameter (index);
        ASSERT_NE (p, nullptr) << index;
        // Each parameter's ID is its table name.
        EXPECT_EQ (p->paramID, def.name);
        EXPECT_EQ (p->get(), def.defaultValue) << def.name;
        EXPECT_EQ (p->isAutomatable(), def.isAutomatable != 0) << def.name;
    }
}

TEST_F (ProcessorTest, NonAutomatableParametersKeepTheFrameworksValueText)
{
    juce::AudioProcessorParameter* tube = processor.floatParameter (ParamIndex::stage1Tube);
    juce::AudioProcessorParameter* drive = processor.floatParameter (ParamIndex::stage1Drive);
    EXPECT_FALSE (tube->isAutomatable());
    // getText takes a normalized value: 4/11 on the 0 to 11 drive range is 4, and 0.05 on the 0 to
    // 100 tube range is 5.
    EXPECT_EQ (drive->getText (4.0f / 11.0f, 100), "4.00");
    EXPECT_EQ (tube->getText (0.05f, 100), "5.0000000"); // the framework's text
}

TEST_F (ProcessorTest, IdentifiesItself)
{
    EXPECT_EQ (processor.getName(), "Sorrelin");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    // Latency is 0 before any preparation or parameter write.
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST_F (ProcessorTest, StartsWithTheDocumentedFieldValues)
{
    EXPECT_EQ (processor.mSampleRate.load(), 48000.0f);
    EXPECT_EQ (processor.mBlocksize.load(), 1024);
    EXPECT_EQ (processor.mInputLevelDb.load(), -144.0f);
    EXPECT_EQ (processor.mPeakHoldDb.load(), -144.0f);
    EXPECT_EQ (processor.mMidiProgChangeChannel.load(), -1);
    EXPECT_EQ (processor.mMidiSideChan.load(), -1);
    EXPECT_EQ (processor.mHostBpm.load(), 120.0f);
    // Every entry of mChannelWeights starts at 1.
    for (auto& w : processor.mChannelWeights)
        EXPECT_EQ (w.load(), 1.0f);
    EXPECT_EQ (processor.presetModified.load(), 0);
    EXPECT_EQ (processor.currentPresetIndex(), -1);
}

TEST_F (ProcessorTest, PrepareKeepsTheLastGoodRateAndBlockSize)
{
    // A zero rate and block size are ignored, and the constructor values stay.
    processor.prepareToPlay (0.0, 0);
    EXPECT_EQ (processor.mSampleRate.load(), 48000.0f);
    EXPECT_EQ (processor.mBlocksize.load(), 1024);

    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (processor.mSampleRate.load(), 96000.0f);
    EXPECT_EQ (processor.mBlocksize.load(), 256);

    // Negative values are ignored too, and the last accepted 96 kHz and 256 remain.
    processor.prepareToPlay (-1.0, -5);
    EXPECT_EQ (processor.mSampleRate.load(), 96000.0f);
    EXPECT_EQ (processor.mBlocksize.load(), 256);
}

TEST_F (ProcessorTest, CountsAndCapsChannels)
{
    using Set = juce::AudioChannelSet;
    // nrIn counts main input channels, and the total includes the side chain. A layout change sets
    // the total at once, and prepareToPlay may then lower it: 16 + 16 gives 32 and then 16, while
    // totals of 3 and 2 stay.
    struct Case { const char* name; Set main, side; int nrIn, totalAfterChange, totalAfterPrepare; };
    const Case cases[] = {
        { "stereo + mono side chain", Set::stereo(), Set::mono(), 2, 3, 3 },
        { "16 + 16 side chain", Set::create9point1point6(), Set::create9point1point6(), 16, 32, 16 },
        { "stereo, side chain off", Set::stereo(), Set::disabled(), 2, 2, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.main);
        layout.inputBuses.add (c.side);
        layout.outputBuses.add (c.main);
        // The layout must be accepted, or the counts below would not come from it.
        ASSERT_TRUE (processor.setBusesLayout (layout));
        EXPECT_EQ (processor.mNrInChannels.load(), c.nrIn);
        EXPECT_EQ (processor.mNrTotalInChannels.load(), c.totalAfterChange);
        processor.prepareToPlay (48000.0, 512);
        EXPECT_EQ (processor.mNrTotalInChannels.load(), c.totalAfterPrepare);
    }
}

TEST_F (ProcessorTest, AcceptsEqualMainCountsUpToSixteenWhateverTheSideChain)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; juce::Array<Set> ins, outs; bool accepted; };
    // A layout is accepted when main input and output have the same channel count, whatever their
    // arrangement (quad in, LCRS out, four each) and whatever the side chain. Counts of 15 and 16
    // pass, while 25 channels (fourth-order ambisonics) and mono into stereo fail. No buses and
    // two disabled main buses are accepted.
    const Case cases[] = {
        { "stereo, mono side chain", { Set::stereo(), Set::mono() }, { Set::stereo() }, true },
        { "stereo, disabled side chain", { Set::stereo(), Set::disabled() }, { Set::stereo() }, true },
        { "mono in, stereo out", { Set::mono(), Set::mono() }, { Set::stereo() }, false },
        { "9.1.6", { Set::create9point1point6(), Set::stereo() }, { Set::create9point1point6() }, true },
        { "9.0.6 (15)", { Set::discreteChannels (15), Set::mono() }, { Set::discreteChannels (15) }, true },
        { "25 channels", { Set::ambisonic (4), Set::mono() }, { Set::ambisonic (4) }, false },
        { "quad in, LCRS out", { Set::quadraphonic(), Set::mono() }, { Set::createLCRS() }, true },
        { "no buses", {}, {}, true },
        { "both main buses disabled", { Set::disabled(), Set::mono() }, { Set::disabled() }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.ins;
        layout.outputBuses = c.outs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (ProcessorInstances, CountLiveAndCreatedInstances)
{
    // Counts are taken relative to the starting value, so instances left by other tests do not
    // matter.
    const int before = SorrelinAudioProcessor::sInstances;
    {
        SorrelinAudioProcessor a;
        {
            SorrelinAudioProcessor b;
            EXPECT_EQ (SorrelinAudioProcessor::sInstances, before + 2);
        }
        EXPECT_EQ (SorrelinAudioProcessor::sInstances, before + 1);
    }
    EXPECT_EQ (SorrelinAudioProcessor::sInstances, before);
}

TEST (ProcessorInstances, TheCreatedCountNeverGoesDown)
{
    // It numbers each instance's virtual MIDI port: a count that fell when an instance went away would give
    // the next one the name of a port that a live instance still holds.
    const int start = SorrelinAudioProcessor::getNewInstancesCount();
    auto a = std::make_unique<SorrelinAudioProcessor>();
    EXPECT_EQ (SorrelinAudioProcessor::getNewInstancesCount(), start + 1);
    {
        SorrelinAudioProcessor b;
        EXPECT_EQ (SorrelinAudioProcessor::getNewInstancesCount(), start + 2);
    }
    EXPECT_EQ (SorrelinAudioProcessor::getNewInstancesCount(), start + 2);
    a.reset();
    // Destroying an instance leaves the created count where it was.
    EXPECT_EQ (SorrelinAudioProcessor::getNewInstancesCount(), start + 2);

    SorrelinAudioProcessor c;
    EXPECT_EQ (SorrelinAudioProcessor::getNewInstancesCount(), start + 3);
}

TEST_F (ProcessorTest, SetParameterValueMapsTypeZeroToBandPassAndMarksThePresetModified)
{
    // A filter type of 0 is stored as 1, and the write marks the preset modified.
    processor.setParameterValue (ParamIndex::bpFilterType, 0.0f, 0);
    EXPECT_EQ (processor.getParameterValue (ParamIndex::bpFilterType), 1.0f);
    EXPECT_EQ (processor.presetModified.load(), 1);

    processor.setParameterValue (ParamIndex::outGain, 100.0f, 0); // clamped by the range
    EXPECT_EQ (processor.getParameterValue (ParamIndex::outGain), 30.0f);

    processor.setParameterValue (4, 1.0f, 0); // no host parameter: nothing to set, nothing breaks
    // -3 and 43 fall outside 0 to 42 and are ignored as well; changing the third argument does not
    // alter that.
    processor.setParameterValue (-3, 1.0f, 1);
    processor.setParameterValue (43, 1.0f, 1);
}
