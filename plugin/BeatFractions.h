#pragma once

#include <map>
#include <optional>

/** Beat-fraction index of the tempo-synced LFO -> length in quarter notes. Index 0 (free) and 18 have no entry. */
extern const std::map<int, float> sBeatFractions;

/** The LFO rate in Hz that beat fraction `fraction` gives at `bpm`, in double precision; empty for a fraction
    without an entry (0 is free-running). Reads only the table: safe on the audio thread. */
std::optional<double> syncedLfoRate (double bpm, int fraction) noexcept;
