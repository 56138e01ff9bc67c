#pragma once
// The team names of AI files and scripts: GOOD_1 .. GOOD_8 (bits 8-15 of the team word),
// NEUT_1 .. NEUT_8 (16-23), EVIL_1 .. EVIL_8 (24-31) and the aliases HERO (GOOD_8), HERO_ALLY
// (GOOD_7), BOSS (EVIL_8) and SUB_BOSS (EVIL_7). Names are compared as written (upper case).

#include <cstdint>

namespace zv {

class ai_component;

// The bit of a team name; 0 for a name that is none.
uint32_t team_bit(const char* name);

// Friends: the same team id (not 0), or a GOOD, NEUT or EVIL bit each.
bool ai_are_friends(const ai_component& a, const ai_component& b);

}  // namespace zv
