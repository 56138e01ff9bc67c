#pragma once
// The sample helicopter's engine sounds: its sound groups (the helicopter's extension file names
// them, tools/entity/program/heli_maker.cpp) and the clip of each, a pure tone of its own pitch
// written by engine_sounds into "sounds\" and declared in "sounds\global.snd". Each is a whole
// number of cycles in a frame of 1/60 s, so a test tells them apart by the pitch it hears.

#include "tools/wave/sample_tone.h"

namespace zv::tools {

// The group is the helicopter's.
using engine_sound = sample_tone;

inline constexpr engine_sound heli_engine_sounds[] = {
    {"hover", "heli_hover", 240.0, 0.5, 1.0},
    {"fly", "heli_fly", 360.0, 0.5, 1.0},
    {"accel", "heli_accel", 600.0, 0.5, 0.35},
    {"decel", "heli_decel", 480.0, 0.5, 0.35},
};

}  // namespace zv::tools
