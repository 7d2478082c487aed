/*
 * Plays a sine tone through each shipped factory preset and checks that the output level stays
 * within a band, and that presets named in a table distort within the range their names suggest.
 * For each preset, measure builds a fresh processor, restores the preset file as its state and
 * renders the tone. It then reads the amplitude at the fundamental and at its harmonics, and gives
 * both results in decibels.
 */
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace harness;

namespace
{
    struct Measured { double outputDb, distortionDb; };

    /** A -12 dBFS 1 kHz sine through a preset: its output level and its harmonics against the fundamental. */
    Measured measure (const juce::File& preset)
    {
        SorrelinAudioProcessor p;
        prepare (p);
        juce::MemoryBlock block;
        preset.loadFileAsData (block);
        p.setStateInformation (block.getData(), (int) block.getSize());

        // At 48 kHz a 1 kHz period is 48 samples, so a 48000-sample window holds exactly 1000
        // periods.
        const double rate = 48000.0, hz = 1000.0; // whole periods in the window, inside every band
        const auto out = run (p, sine (hz, rate, 96000, 0.25f), 512);
        for (float v : out)
            if (! std::isfinite (v))
                return { 999.0, 999.0 };

        // Analysis skips the first 48000 samples and reads the next 48000, so the start of the
        // render does not count.
        const size_t from = 48000, length = 48000;
        const double fundamental = amplitudeAt (out, hz, rate, from, length);
        double harmonics = 0.0;
        for (int k = 2; k <= 9; ++k)
            harmonics += std::pow (amplitudeAt (out, hz * k, rate, from, length), 2.0);
        // Harmonics 2 to 9 are summed as power and taken against the fundamental, so harmonics
        // totalling a tenth of the fundamental give -20 dB.
        return { toDb (fundamental), toDb (std::sqrt (harmonics) / fundamental) };
    }
}

TEST (FactoryPresets, EachSoundsAsItsNameSays)
{
    const juce::File factory (juce::String (SORRELIN_SOURCE_DIR) + "/resources/bundle/factory");
    const auto files = factory.findChildFiles (juce::File::findFiles, true, "*.json");
    ASSERT_GE (files.size(), 8);

    // Gentle colour for the mix bus and vocals, obvious drive for the creative and crushed ones.
    struct Character { const char* name; double maxDistortionDb, minDistortionDb; };
    const Character characters[] = {
        { "Gentle Glue", -30.0, -200.0 }, { "Analog Sheen", -30.0, -200.0 }, { "Silky Presence", -25.0, -200.0 },
        { "Crushed Room", 0.0, -30.0 },   { "Tremolo Fuzz", 0.0, -30.0 },   { "Radio Voice", 0.0, -35.0 },
    };

    for (const auto& file : files)
    {
        const auto m = measure (file);
        SCOPED_TRACE (file.getFileNameWithoutExtension() + ": output " + juce::String (m.outputDb, 1)
                      + " dB, harmonics " + juce::String (m.distortionDb, 1) + " dB");
        EXPECT_LT (m.outputDb, 3.0) << "finite and not much louder than it came in";
        EXPECT_GT (m.outputDb, -30.0);

        for (const auto& c : characters)
            if (file.getFileNameWithoutExtension() == c.name)
            {
                // Only presets named in the table get distortion bounds; any other file is checked
                // for its level alone.
                EXPECT_LT (m.distortionDb, c.maxDistortionDb);
                EXPECT_GT (m.distortionDb, c.minDistortionDb);
            }
    }
}
