#pragma once
// The robot yard's animal: the walking character WALKER with one more sound group, its HOWL call
// (tools/wave/sample_animal_sounds.h), "yard_animal.ent" and "yard_animal.enx". The level does not
// place it: the robot yard's scenario posts it with the yard's animal AI file.

#include <string>

namespace zv::tools::walker {

inline constexpr const char* yard_animal = "yard_animal";
std::string yard_animal_extension_file();
// Writes both files below data_folder's entity folder; false when one fails.
bool write_yard_animal(const std::string& data_folder);

}  // namespace zv::tools::walker
