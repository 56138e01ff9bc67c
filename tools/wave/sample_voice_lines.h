#pragma once
// The sample game's voice lines: the walking character's sound groups (its extension file names
// them, tools/anmx/walker.cpp) and the clip of each, a pure tone of its own pitch written by
// sample_sounds into "sounds\" and declared in "sounds\global.snd". A test tells the lines apart
// by the pitch it hears: each is a whole number of cycles in a frame of 1/60 s.

#include <cstdint>

#include "tools/wave/sample_tone.h"

namespace zv::tools {

// The group is named after the voice event.
using voice_line = sample_tone;

// NEW_THREAT_HIGH and the other voice events have no group of their own: the voice falls back to
// NEW_THREAT for them.
inline constexpr voice_line walker_voice_lines[] = {
    {"NEW_THREAT", "walker_new_threat", 900.0, 0.5, 0.5},
    {"LOST_THREAT", "walker_lost_threat", 420.0, 0.5, 0.5},
};

}  // namespace zv::tools
