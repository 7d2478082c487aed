// LV2 hosts' orders of activation, deactivation and preset restore, with what the listener hears after them.
// Ardour makes an instance, activates it, runs one block of silence to read its latency and deactivates it; a
// preset chosen before the insert is restored then, and the instance is activated for the track, which plays a
// steady tone through it. An instance activated again has to forget what it ran before: the preset's sound is in
// force from the first block, with nothing to glide or fade from. Only a restore while it plays cross-fades.

#include "tests/host/lilv/LilvHost.h"
#include "tests/support/Levels.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using lilvhost::Instance;
using lilvhost::blockSize;
using lilvhost::sampleRate;

constexpr double toneHz = 200.0;                               // Ardour's trial tone
constexpr size_t window = (size_t) (sampleRate / toneHz);     // 5 ms: one period
constexpr size_t mainInputs = 2;                               // the rest are the side chain's

/** `input` through the plug-in's main inputs, block by block (its length a whole number of blocks); output 0. */
std::vector<float> play (Instance& plugin, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        for (size_t c = 0; c < plugin.numInputs(); ++c)
        {
            std::fill_n (plugin.input (c), blockSize, 0.0f);
            if (c < mainInputs)
                std::copy_n (input.data() + start, blockSize, plugin.input (c));
        }
        plugin.run();
        std::copy_n (plugin.output (0), blockSize, out.data() + start);
    }
    return out;
}

enum class Order
{
    restoreBeforeActivation,  // restore, then the first activation: nothing ran before, the reference
    ardourInsert,             // activate, a block of silence, deactivate, restore, activate
    restoreAfterReactivation, // activate, a block of silence, deactivate, activate, restore
    playedThenReactivated,    // activate, play, deactivate, restore, activate: what it played is gone
    restoreWhilePlaying       // activate, play, restore: the one order that cross-fades
};

const char* nameOf (Order order)
{
    switch (order)
    {
        case Order::restoreBeforeActivation:  return "restored before the first activation";
        case Order::ardourInsert:             return "Ardour's insert";
        case Order::restoreAfterReactivation: return "restored after an activation that followed a deactivation";
        case Order::playedThenReactivated:    return "played, deactivated, restored, activated again";
        case Order::restoreWhilePlaying:      return "restored while it plays";
    }
    return "";
}

/** Where the processed sound begins: the output is silent while the plug-in's latency fills. */
size_t firstSound (const std::vector<float>& out)
{
    const auto it = std::find_if (out.begin(), out.end(), [] (float x) { return x != 0.0f; });
    return (size_t) std::max<std::ptrdiff_t> (0, it - out.begin() - 1); // the tone's first sample is 0
}

/** A new instance that gets the preset in the given order; then the tone through it, from its first block. */
std::vector<float> toneAfter (Order order, const char* presetLabel, const std::vector<float>& tone)
{
    auto& w = lilvhost::world();
    LilvState* preset = w.presetState (presetLabel);
    EXPECT_NE (preset, nullptr) << "no preset " << presetLabel;
    Instance plugin (w, Instance::Activation::later);
    EXPECT_TRUE (plugin.valid());
    if (preset == nullptr || ! plugin.valid())
        return {};

    const auto silence = std::vector<float> (blockSize, 0.0f);
    const auto played = std::vector<float> (tone.begin(), tone.begin() + 40 * blockSize);
    switch (order)
    {
        case Order::restoreBeforeActivation:
            plugin.restore (preset);
            plugin.activate();
            break;
        case Order::ardourInsert:
            plugin.activate();
            play (plugin, silence);
            plugin.deactivate();
            plugin.restore (preset);
            plugin.activate();
            break;
        case Order::restoreAfterReactivation:
            plugin.activate();
            play (plugin, silence);
            plugin.deactivate();
            plugin.activate();
            plugin.restore (preset);
            break;
        case Order::playedThenReactivated:
            plugin.activate();
            play (plugin, played);
            plugin.deactivate();
            plugin.restore (preset);
            plugin.activate();
            break;
        case Order::restoreWhilePlaying:
            plugin.activate();
            play (plugin, played);
            plugin.restore (preset);
            break;
    }
    lilv_state_free (preset);

    return play (plugin, tone);
}
}

TEST (Lv2Activation, APresetRestoredBeforeTheTrackPlaysIsInForceFromItsFirstBlock)
{
    ASSERT_NE (lilvhost::world().plugin, nullptr) << "no " SORRELIN_LV2_URI " in " SORRELIN_LV2_PATH;
    const auto tone = signals::sine (toneHz, sampleRate, 188 * blockSize, levels::toneAmplitude); // about 1 s
    constexpr size_t windows = 30;

    for (const char* preset : { "Silky Presence", "Analog Sheen" })
    {
        // The reference: an instance that never ran before the restore, within the first-block tests' 0.3 dB of
        // its settled level from the first window (a full period in each, so a settled sound is the same in all).
        const auto reference = toneAfter (Order::restoreBeforeActivation, preset, tone);
        ASSERT_EQ (reference.size(), tone.size());
        const auto first = firstSound (reference);
        const double settled = levels::settledDb (reference, reference.size() / 2);
        ASSERT_GT (settled, -40.0);
        EXPECT_TRUE (levels::windowsOff (reference, first, window, windows, sampleRate, settled, 0.3).empty())
            << preset << ", " << nameOf (Order::restoreBeforeActivation);

        // Every other order where nothing is heard between the restore and the tone sounds as the reference does,
        // window by window: no glide, no fade. A restore while it plays still cross-fades from the old sound.
        for (Order order : { Order::ardourInsert, Order::restoreAfterReactivation, Order::playedThenReactivated,
                             Order::restoreWhilePlaying })
        {
            const bool fades = order == Order::restoreWhilePlaying;
            if (fades && std::string (preset) != "Silky Presence")
                continue; // a sound far enough from the start-up one to show the fade
            SCOPED_TRACE (std::string (preset) + ", " + nameOf (order));

            const auto out = toneAfter (order, preset, tone);
            ASSERT_EQ (out.size(), tone.size());
            if (! fades) // a fade's old sound plays on while the new path's latency fills
                EXPECT_EQ (firstSound (out), first);

            std::string off;
            for (size_t k = 0; k < windows; ++k)
            {
                const double difference = levels::rmsDb (out, first + k * window, window)
                                          - levels::rmsDb (reference, first + k * window, window);
                if (std::abs (difference) > 0.05 && ! (fades && k < 2))
                    off += " " + std::to_string (5 * k) + " ms: " + std::to_string (difference) + " dB;";
                if (fades && k == 0)
                    EXPECT_GT (std::abs (difference), 1.0) << "the old sound's share of the first 5 ms";
            }
            EXPECT_TRUE (off.empty()) << "5 ms windows off those of an instance that never ran before:" << off;
        }
    }
}
