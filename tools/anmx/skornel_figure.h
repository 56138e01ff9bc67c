#pragma once
// The sample game's skornel: a winged boss with the WALKER's figure under a name and table of its
// own ("entities\skornel.ent", ".enx", ".tbl", ".pcmesh"), the walker's gaits, idle and throw, and
// clips of its own for its ram, feather volley, shield, landing and take-off (both arms raised and
// lowered; the volley's clip raises entity::ANIM_ACTION once, where the feathers start). Its
// feather missile ("items\entities\skornel_feather": a thrown item flying straight off the hand,
// going off on contact with a small blast). Its ram's two sounds, pure tones of their own pitch (a
// whole number of cycles in a frame of 1/60 s), with the sound definitions of the hangar's test:
// "sounds\skornel_hangar.snd", the game's "sounds\global.snd" and a line for each of them. The
// scenario tests work their expected values out from the numbers here.

#include <string>

namespace zv::tools::skornel_figure {

inline constexpr const char* feather_file = "items\\entities\\skornel_feather";
// The feather: damage and reach of its blast, its launch speed, the count the skornel carries.
inline constexpr int feather_damage = 2;
inline constexpr float feather_radius = 0.5f;
inline constexpr float feather_speed = 30.0f;
inline constexpr int feather_count = 1000;

struct clip {
  const char* set;
  const char* file;
  float length;
  float mark;  // entity::ANIM_ACTION at this time; negative: none
};
inline constexpr clip clips[] = {
    {"BEGIN_AIR_RAM", "skornel_begin_air_ram", 0.3f, -1.0f},
    {"AIR_RAM", "skornel_air_ram", 0.6f, -1.0f},
    {"END_AIR_RAM", "skornel_end_air_ram", 0.3f, -1.0f},
    {"FEATHER_FIRE_F", "skornel_feather_fire_f", 1.0f, 0.2f},
    {"FEATHER_FIRE_B", "skornel_feather_fire_b", 1.0f, 0.2f},
    {"START_SHIELD", "skornel_start_shield", 0.4f, -1.0f},
    {"SHIELD_LOOP", "skornel_shield_loop", 1.0f, -1.0f},
    {"END_SHIELD", "skornel_end_shield", 0.4f, -1.0f},
    {"PARTIAL_WOUNDED", "skornel_partial_wounded", 0.3f, -1.0f},
    {"LAND", "skornel_land", 0.6f, -1.0f},
    {"TAKEOFF", "skornel_takeoff", 0.6f, -1.0f},
};

struct sound {
  const char* group;  // the skornel's sound group
  const char* file;   // under "sounds\", without extension
  bool voice;         // said by its voice rather than played
  double hz;
  double seconds;
};
inline constexpr sound sounds[] = {
    {"RAM_SCREAM", "skornel_ram_scream", true, 720.0, 0.5},
    {"RAM_HIT", "skornel_ram_hit", false, 1500.0, 0.3},
};
inline constexpr const char* sound_definitions = "sounds\\skornel_hangar.snd";

std::string extension_file();
std::string anim_table();
std::string feather_entity_file();
std::string feather_extension_file();

// Writes every file below data_folder (whose "sounds\global.snd" is there); false when one fails.
bool write_all(const std::string& data_folder);

}  // namespace zv::tools::skornel_figure
