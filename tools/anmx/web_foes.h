#pragma once
// The movement yard's web foes: the walking character WALKER, sturdy as the yard's guards, with
// the AI file that lets the hero's web wrap and yank them (its "web_trap:" and "web_yank:" goals),
// "web_foe.ent" and "web_foe.enx". The level does not place them: a scenario spawns them.

#include <string>

namespace zv::tools::walker {

inline constexpr int web_foe_hit_points = 200;
std::string web_foe_extension_file();
// Writes both files below data_folder's entity folder; false when one fails.
bool write_web_foes(const std::string& data_folder);

}  // namespace zv::tools::walker
