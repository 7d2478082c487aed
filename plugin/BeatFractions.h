#pragma once

#include <map>

/** Beat-fraction index of the tempo-synced LFO -> length in quarter notes. Index 0 (free) and 18 have no entry. */
extern const std::map<int, float> sBeatFractions;
