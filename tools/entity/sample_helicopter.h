#pragma once
// The sample level's placeholder helicopter: a conglomerate of a cabin, a tail boom and a seat,
// each member a box of its own level mesh, nose along +z; its extension file names the engine's
// sound groups (tools/wave/sample_engine_sounds.h). heli_maker writes the files; the scenario
// test reads the seat's place from here.

namespace zv::tools::sample_helicopter {

// One member: its name, its mesh (a closed box x0..x1, 0..height, z0..z1 of its own frame) and
// where its frame sits in the helicopter's.
struct part {
  const char* member;
  const char* mesh;
  float x0, x1, z0, z1, height;
  float offset[3];
};

inline constexpr part parts[] = {
    {"HELI_CABIN", "heli_cabin", -0.6f, 0.6f, -0.9f, 0.9f, 0.8f, {0.0f, 0.0f, 0.0f}},
    {"HELI_TAIL", "heli_tail", -0.15f, 0.15f, -1.7f, 0.0f, 0.3f, {0.0f, 0.4f, -0.9f}},
    {"HELI_SEAT", "heli_seat", -0.25f, 0.25f, -0.25f, 0.25f, 0.4f, {0.0f, 0.1f, 0.2f}},
};
// The member the pilot sits on, and where the pilot's origin goes in the helicopter's frame: the
// WALKER's hips (0.95 above its origin) on the seat member's top, 0.5 up. The pilot's AI file
// names both in its "offset:" record.
inline constexpr const char* seat_member = "HELI_SEAT";
inline constexpr float seat[3] = {0.0f, -0.45f, 0.2f};

}  // namespace zv::tools::sample_helicopter
