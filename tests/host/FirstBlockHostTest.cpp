#include "tests/host/HostedPlugin.h"
#include "tests/support/Levels.h"
#include "tests/support/Signals.h"

#include <cmath>

using hosted::Format;

// A session reopened in a host: the instance is made, its state restored before or after the host activates it,
// and the first play must be at the restored level from its first block, not glide to it from the start-up one.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr size_t window = 480;   // 10 ms: ten periods of the tone

    std::unique_ptr<juce::AudioPluginInstance> loadStereo (Format format)
    {
        juce::String error;
        auto plugin = hosted::load (format, rate, block, &error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin != nullptr)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            plugin->setBusesLayout (layout);
        }
        return plugin;
    }

    /** The first-block tests' tone through the plug-in for `seconds`; channel 0 of the output. */
    std::vector<float> playTone (juce::AudioPluginInstance& plugin, double seconds)
    {
        const auto total = (size_t) (seconds * rate);
        const auto tone = signals::sine (levels::toneHz, rate, total + block, levels::toneAmplitude);
        std::vector<float> out (total);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (4, block);
        for (size_t start = 0; start < total; start += block)
        {
            buffer.clear();
            buffer.copyFrom (0, 0, tone.data() + start, block);
            buffer.copyFrom (1, 0, tone.data() + start, block);
            plugin.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + std::min ((size_t) block, total - start),
                       out.data() + start);
        }
        return out;
    }
}

class HostedFirstBlockTest : public testing::TestWithParam<Format>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostedFirstBlockTest, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosted::formatName (info.param)); });

TEST_P (HostedFirstBlockTest, ARestoredSessionPlaysAtItsLevelFromTheFirstBlock)
{
    // The session: Out Gain -9.6 dB and Mix 70 %, set through the host and saved by it.
    juce::MemoryBlock session;
    {
        auto first = loadStereo (GetParam());
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (rate, block);
        for (auto* p : hosted::ownParameters (*first))
        {
            if (p->getName (100) == "Out Gain")
                p->setValueNotifyingHost ((-9.6f + 30.0f) / 60.0f);
            if (p->getName (100) == "Mix")
                p->setValueNotifyingHost (0.7f);
        }
        playTone (*first, 0.1);
        first->getStateInformation (session);
        first->releaseResources();
    }

    enum class Restore { before, after, none };
    double settledAt[3] = {};
    for (Restore restore : { Restore::before, Restore::after, Restore::none })
    {
        SCOPED_TRACE (restore == Restore::before  ? "restored, then activated"
                      : restore == Restore::after ? "activated, then restored"
                                                  : "no restore: the start-up setting");
        auto plugin = loadStereo (GetParam());
        ASSERT_NE (plugin, nullptr);
        if (restore == Restore::before)
            plugin->setStateInformation (session.getData(), (int) session.getSize());
        plugin->prepareToPlay (rate, block);
        if (restore == Restore::after)
            plugin->setStateInformation (session.getData(), (int) session.getSize());

        const auto out = playTone (*plugin, 1.0);
        plugin->releaseResources();

        const double settled = levels::settledDb (out, 30 * window);
        settledAt[(int) restore] = settled;
        ASSERT_GT (settled, -40.0);
        const auto off = levels::windowsOff (out, 0, window, 30, rate, settled, 0.3);
        EXPECT_TRUE (off.empty()) << "10 ms windows off the settled level (" << settled << " dB):" << off;
    }

    // The restore did change the sound.
    for (Restore restored : { Restore::before, Restore::after })
        EXPECT_GT (std::abs (settledAt[(int) restored] - settledAt[(int) Restore::none]), 3.0);
}
