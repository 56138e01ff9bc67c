#pragma once
// The sample game's glider-riding character "plrgrelk": the hero's figure, mesh and clips under a
// character folder of his own, his AI file with the glider rider's goal in place of the hero's and
// the seat on his glider; the glider he calls ("items\entities\plrglider": a flying body of the
// helicopter kind with its VEHICLE goal, two autocannons "l_ac" and "r_ac" and a box of a mesh) and
// the bladewing he sends out ("characters\plrbladewing\plrbladewing": a small winged flier that
// follows him). The scenario tests work their expected values out from the numbers here.

#include <string>

namespace zv::tools::glider_rider {

// Where the files go below the data folder.
inline constexpr const char* rider_folder = "characters/plrgrelk";
inline constexpr const char* glider_folder = "items/entities";
inline constexpr const char* bladewing_folder = "characters/plrbladewing";

// The glider's link name, which keys the rider's seat: his origin one unit above the glider's (the
// rider's goal seats the glider one unit under him).
inline constexpr const char* glider_link = "PLRGLIDER";
inline constexpr float seat_height = 1.0f;
// The glider's flight: its speeds in units a second.
inline constexpr float glider_run_speed = 8.0f, glider_walk_speed = 4.0f;
// The play area the rider's locomotion keeps (inside the sample level's movement yard, x -72 to -12
// and z -30 to 30), from below its floor to 20 over it.
inline constexpr float min_x = -70.0f, max_x = -14.0f, min_z = -28.0f, max_z = 28.0f;
inline constexpr float min_height = -5.0f, max_height = 20.0f;

std::string rider_char_file();
std::string rider_extension_file();
std::string rider_ai_file();
std::string glider_entity_file();
std::string glider_extension_file();
std::string glider_ai_file();
std::string bladewing_entity_file();
std::string bladewing_extension_file();
std::string bladewing_ai_file();

// Writes every file below data_folder; false when one fails.
bool write_all(const std::string& data_folder);

}  // namespace zv::tools::glider_rider
