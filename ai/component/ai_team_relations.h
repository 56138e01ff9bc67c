#pragma once
// The friend and enemy tests of two team words that the senses, threats and radio share. A team
// word holds the team id in bits 0-7 and the GOOD, NEUT and EVIL groups in bits 8-15, 16-23 and
// 24-31; an enemy mask has the layout of bits 8-31.

#include <cstdint>

namespace zv {

// Both have the same team id, and it is not 0.
inline bool ai_same_team_id(uint32_t a, uint32_t b) { return (a & 0xffu) != 0 && (a & 0xffu) == (b & 0xffu); }

// Both have a bit of the same group (GOOD, NEUT or EVIL).
inline bool ai_teams_share_group(uint32_t a, uint32_t b) {
  return ((a & 0xff00u) && (b & 0xff00u)) || ((a & 0xff0000u) && (b & 0xff0000u)) ||
         ((a & 0xff000000u) && (b & 0xff000000u));
}

// other is an enemy of an AI with team word mine and that enemy mask: not the same non-zero team
// id, and other's groups meet the mask.
inline bool ai_team_is_enemy(uint32_t other, uint32_t mine, uint32_t enemy_mask) {
  return !ai_same_team_id(mine, other) && (other & enemy_mask & 0xffffff00u) != 0;
}

// ai_team_is_enemy for one AI's team word and enemy mask, taken apart once for a scan over many.
struct ai_enemy_test {
  ai_enemy_test(uint32_t mine, uint32_t enemy_mask) : id(mine & 0xffu), groups(enemy_mask & 0xffffff00u) {}
  bool operator()(uint32_t other) const { return (other & groups) != 0 && (id == 0 || (other & 0xffu) != id); }
  uint32_t id;
  uint32_t groups;
};

// The sum of a team word's three group bytes, each as 0..255.
inline int32_t ai_team_byte_sum(uint32_t t) {
  return static_cast<int32_t>(((t >> 8) & 0xffu) + ((t >> 16) & 0xffu) + ((t >> 24) & 0xffu));
}

}  // namespace zv
