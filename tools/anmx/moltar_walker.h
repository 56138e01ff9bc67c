#pragma once
// The pit room's moltar: the sample game's WALKER under the name "moltar" with a table of its own
// (the walker's rows and the moltar's clips), 1000 hit points and the sound groups its goals and
// actions play, its machete ("items\entities\moltar_machete", a melee item drawn with the rifle's
// mesh) and its throwing knives ("items\entities\moltar_knife", a thrown item of knife_count that
// strikes what it touches for knife_damage, with the grenade's mesh). Its clips move both arms as
// the walker's handling clips do and raise entity::ANIM_ACTION at their marks (the impact combo:
// entity::ATTACK at each of its three blows).
// The pit room's scenario test works its expected values out from the numbers here.

#include <string>

namespace zv::tools::moltar_walker {

struct clip {
  const char* set;
  const char* file;  // under the level's animation folder
  float length;
  float first_mark = -1.0f;  // negative: none
  float second_mark = -1.0f;
  float third_mark = -1.0f;
};
// The potion's two marks (the second makes the moltar berserk), the long jump's and the lunge's
// take-off, the rifle break's snap; the combo's three blows.
inline constexpr clip clips[] = {
    {"DRINK_POTION", "moltar_drink_potion", 1.0f, 0.3f, 0.6f},
    {"360MACHETTE", "moltar_360machette", 0.8f},
    {"ATTACK_COMBO", "moltar_attack_combo", 1.2f, 0.3f, 0.6f, 0.9f},
    {"LUNGING_MACHETTE_LAUNCH", "moltar_lunge_launch", 0.4f, 0.2f},
    {"LUNGING_MACHETTE_FLY", "moltar_lunge_fly", 0.5f},
    {"LUNGING_MACHETTE_LAUNCH_LAND", "moltar_lunge_land", 0.4f},
    {"LONG_JUMP_LAUNCH", "moltar_long_jump_launch", 0.4f, 0.2f},
    {"LONG_JUMP_FLY", "moltar_long_jump_fly", 0.5f},
    {"LONG_JUMP_LAND", "moltar_long_jump_land", 0.4f},
    {"BREAK_RIFLE", "moltar_break_rifle", 0.8f, 0.4f},
};
inline constexpr const char* combo_set = "ATTACK_COMBO";

inline constexpr int hit_points = 1000;

// The moltar's sound groups, each on a sound the sample game already declares (a tone of its own
// pitch): the berserk loop on a looping one, the voice lines spoken as voices.
struct sound_group {
  const char* group;
  const char* file;  // under "sounds\"
  bool voice;
};
inline constexpr sound_group sound_groups[] = {
    {"berserk_loop", "heli_hover", false},   {"MACHETTE_WHOOSH", "rifle_empty", false},
    {"MACHETTE_HIT", "rifle_reload", false}, {"POTION_VO", "walker_lost_threat", true},
    {"NO_GUNS", "walker_new_threat", true},  {"IN_SIGHTS", "hero_health_deny", true},
    {"TAUNT_WOUNDED", "walker_lost_threat", true},
};

// Entity file names, as the engine asks for them.
inline constexpr const char* entity_name = "moltar";
inline constexpr const char* machete = "items\\entities\\moltar_machete";
inline constexpr const char* knife = "items\\entities\\moltar_knife";
inline constexpr int knife_count = 30;
inline constexpr int knife_damage = 10;

std::string extension_file();
std::string anim_table();
std::string machete_entity_file();
std::string machete_extension_file();
std::string knife_entity_file();
std::string knife_extension_file();

// Writes every file below data_folder; false when one fails.
bool write_all(const std::string& data_folder);

}  // namespace zv::tools::moltar_walker
