#pragma once
// The robot yard's animal's call: its sound group (the animal's extension file names it,
// tools/anmx/yard_animal.cpp) and its clip, a pure tone of its own pitch written by animal_sounds
// into "sounds\" and declared in "sounds\global.snd". It is a whole number of cycles in a frame of
// 1/60 s and of a pitch no other sample sound has, so a test tells it apart by the pitch it hears.

#include "tools/wave/sample_voice_lines.h"

namespace zv::tools {

inline constexpr voice_line animal_howl = {"HOWL", "animal_howl", 660.0, 0.5, 0.5};

}  // namespace zv::tools
