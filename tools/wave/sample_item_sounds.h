#pragma once
// The sample game's item sounds: the sound group of each (the item files name them,
// tools/entity/program/item_maker.cpp) and its clip, a pure tone of its own pitch written by
// item_sounds into "sounds\" and declared in "sounds\global.snd". Each is a whole number of cycles
// in a frame of 1/60 s, so a test tells them apart by the pitch it hears.

namespace zv::tools {

struct item_sound {
  const char* group;  // the sound group of the item (or of the hero, for his lines)
  const char* file;   // under "sounds\", without extension
  double hz;
  double amplitude;   // of full scale
  double seconds;
  bool voice;         // a line said by a voice
};

inline constexpr item_sound sample_item_sounds[] = {
    {"PICK_UP", "item_pick_up", 720.0, 0.5, 0.25, false},
    {"HEALTH_DENY", "hero_health_deny", 420.0, 0.5, 0.4, true},
    {"FIRE", "rifle_fire", 900.0, 0.5, 0.1, false},
    {"EMPTY", "rifle_empty", 1080.0, 0.5, 0.1, false},
    {"RELOAD", "rifle_reload", 1260.0, 0.5, 0.2, false},
    {"COCK", "rifle_cock", 1440.0, 0.5, 0.1, false},
};

}  // namespace zv::tools
