#pragma once
// The sample game's props for the hero's hands: the yard's web crate, a light manipulable object
// (the hero picks it up, carries and throws it; it smashes on what it hits) wearing the west room's
// crate mesh. prop_maker writes its files under "entities\"; the scenario tests read the numbers
// from here.

#include <string>

namespace zv::tools::sample_props {

// Entity file name, as the engine asks for it (from the data folder, without extension).
inline constexpr const char* web_crate = "entities\\web_crate";
// The damage its smash deals to the entity it hits.
inline constexpr int web_crate_damage = 30;

// The ".ent" and ".enx" texts.
std::string web_crate_entity();
std::string web_crate_extension();

}  // namespace zv::tools::sample_props
