// The built LV2 under a host that sends a time:Position only when its transport changes, as LV2 hosts do, against
// one that tells it in every cycle. Between positions the plug-in must go on at the tempo and the playing state
// it was last told: a synced LFO keeps the host's rate, and a position that arrives while rolling (a locate, a
// loop wrap, a tempo change) is no start of playback, which would reset the channels and the automatic gain.

#include "tests/host/lilv/LilvHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace
{
using lilvhost::blockSize;
using lilvhost::Instance;
using Position = Instance::Position;

constexpr float oneBeat = 8.0f; // the "LFO1 Frac" index of a quarter note

class Lv2Transport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (w.plugin, nullptr) << "no " SORRELIN_LV2_URI " in " SORRELIN_LV2_PATH;
        for (const char* label : { "LFO1 Frac", "LFO1 Freq", "LFO1 Depth", "param_25", "param_35", "BPFilterOn",
                                   "OverSampleFactor" })
            ASSERT_NE (w.idOfLabel (label), 0u) << label;
    }

    /** A synced LFO on the drive of every stage; the automatic gain, the band split and oversampling on, whose
        states a start of playback clears: all of it shows in the audio. */
    void configure (Instance& plugin)
    {
        plugin.set (w.idOfLabel ("LFO1 Frac"), oneBeat);
        plugin.set (w.idOfLabel ("LFO1 Depth"), 80.0f);
        plugin.set (w.idOfLabel ("param_25"), 7.0f);
        plugin.set (w.idOfLabel ("param_35"), 1.0f);
        plugin.set (w.idOfLabel ("BPFilterOn"), 1.0f);
        plugin.set (w.idOfLabel ("OverSampleFactor"), 2.0f);
    }

    /** Runs `cycles` blocks of a sine into both main inputs, quiet for the first 20 and then loud (so that the
        automatic gain's history matters); before each block `positionAt` may queue a position. */
    template <typename PositionAt>
    std::vector<float> play (int cycles, PositionAt&& positionAt)
    {
        Instance plugin (w);
        EXPECT_TRUE (plugin.valid());
        if (! plugin.valid())
            return {};

        configure (plugin);
        std::vector<float> out;
        for (int c = 0; c < cycles; ++c)
        {
            if (const auto p = positionAt (c))
                plugin.position (*p);
            const double amplitude = c < 20 ? 0.05 : 0.5;
            for (size_t ch = 0; ch < std::min<size_t> (2, plugin.numInputs()); ++ch)
                for (uint32_t i = 0; i < blockSize; ++i)
                    plugin.input (ch)[i] = (float) (amplitude * std::sin (2.0 * M_PI * 220.0 * (c * blockSize + i) / lilvhost::sampleRate));
            plugin.run();
            out.insert (out.end(), plugin.output (0), plugin.output (0) + blockSize);
        }
        return out;
    }

    /** The first sample at which two runs part, or -1. */
    static long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return (long) i;
        return a.size() == b.size() ? -1 : (long) std::min (a.size(), b.size());
    }

    lilvhost::World& w = lilvhost::world();
};

TEST_F (Lv2Transport, AHostThatRoutesMidiOnlyToMidiTracksCanTellTheTransport)
{
    // Ardour connects an atom input that takes MIDI only where it routes MIDI, and sends no position to it
    // otherwise: on an audio track the plug-in needs an input for the transport alone. (The tests here send
    // their positions to it, as Ardour does.)
    Instance plugin (w);
    ASSERT_TRUE (plugin.valid());
    EXPECT_TRUE (plugin.hasTransportInput) << "no atom input that supports time:Position without MIDI";
}

TEST_F (Lv2Transport, BetweenPositionsThePlugInGoesOnAsIfToldEveryCycle)
{
    // Each case is a list of transport changes, by cycle. The sparse host sends only those; the full host sends
    // a position in every cycle, the change where there is one and otherwise the last one rolled on by a block.
    struct Change { int cycle; Position position; };
    struct Case { const char* name; std::vector<Change> changes; };

    Position at90;
    at90.bpm = 90.0f;
    Position stoppedAt90 = at90;
    stoppedAt90.speed = 0.0f;
    Position located;
    located.frame = 10 * 48000;
    located.beat = 20.0;
    located.bar = 5;
    Position loopStart;
    loopStart.frame = 96000;
    loopStart.beat = 4.0;
    loopStart.bar = 1;
    Position at140 = at90.advancedBy (40 * blockSize);
    at140.bpm = 140.0f;

    const Case cases[] = {
        { "rolling at 90 bpm", { { 0, at90 } } },
        { "stopped, then started at 90 bpm", { { 0, stoppedAt90 }, { 30, at90 } } },
        { "a locate while rolling", { { 0, {} }, { 40, located } } },
        { "a loop wrapping twice", { { 0, loopStart }, { 40, loopStart }, { 80, loopStart } } },
        { "a tempo change while rolling", { { 0, at90 }, { 40, at140 } } },
    };
    constexpr int cycles = 120;

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto changeAt = [&c] (int cycle) -> std::optional<Position>
        {
            for (const Change& change : c.changes)
                if (change.cycle == cycle)
                    return change.position;
            return std::nullopt;
        };

        const auto sparse = play (cycles, changeAt);

        std::optional<Position> last;
        const auto full = play (cycles, [&] (int cycle)
        {
            if (const auto change = changeAt (cycle))
                last = change;
            else if (last)
                last = last->advancedBy (blockSize);
            return last;
        });

        ASSERT_EQ (sparse.size(), full.size());
        const long parted = firstDifference (sparse, full);
        EXPECT_EQ (parted, -1) << "the runs part at cycle " << parted / (long) blockSize;
    }
}

TEST_F (Lv2Transport, AStartOfPlaybackShowsInTheAudio)
{
    // The counterpart of the test above: a host that stops for one cycle and starts again does reset the
    // channels and the automatic gain, which the comparison would see.
    std::optional<Position> last;
    const auto rollingOn = [&] (int) { last = last ? last->advancedBy (blockSize) : Position {}; return last; };
    const auto stopping = [&] (int cycle)
    {
        auto p = rollingOn (cycle);
        if (cycle == 40)
            p->speed = 0.0f;
        return p;
    };

    const auto through = play (100, rollingOn);
    last.reset();
    const auto restarted = play (100, stopping);
    EXPECT_GE (firstDifference (through, restarted), 41 * (long) blockSize) << "parted before the restart";
    EXPECT_NE (firstDifference (through, restarted), -1) << "a restart changes nothing that the audio shows";
}

TEST_F (Lv2Transport, TheSyncedRateTheHostSeesKeepsTheHostTempo)
{
    // One position at 90 bpm, then cycles without one; later one at 140 bpm. LFO1 Freq, which the plug-in
    // reports to the host from its message thread, must show 1.5 Hz and then 2.333 Hz and nothing else.
    using namespace std::chrono_literals;
    Instance plugin (w);
    ASSERT_TRUE (plugin.valid());
    const LV2_URID rate = w.idOfLabel ("LFO1 Freq");
    plugin.run();

    const auto rollFor = [&] (std::chrono::milliseconds span, std::vector<float>& reported)
    {
        for (const auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;)
        {
            const auto report = plugin.run();
            if (const auto it = report.values.find (rate); it != report.values.end())
                reported.push_back (it->second);
            std::this_thread::sleep_for (2ms);
        }
    };

    Position p;
    p.bpm = 90.0f;
    plugin.set (w.idOfLabel ("LFO1 Frac"), oneBeat);
    plugin.position (p);
    std::vector<float> at90;
    rollFor (1500ms, at90);
    ASSERT_FALSE (at90.empty()) << "LFO1 Freq was never reported";
    for (float f : at90)
        EXPECT_FLOAT_EQ (f, 1.5f);

    p.bpm = 140.0f;
    p.frame = 480000;
    plugin.position (p);
    std::vector<float> at140;
    rollFor (1500ms, at140);
    ASSERT_FALSE (at140.empty()) << "LFO1 Freq was never reported after the tempo change";
    for (float f : at140)
        EXPECT_FLOAT_EQ (f, 140.0f / 60.0f);
}
} // namespace
