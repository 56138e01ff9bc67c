#pragma once
// game_info: the game info variables, the player's progress, results and options read and written
// by upper-case name: 199 numeric names and HERO_NAME, each bound to one field of a save slot.
//
// Rules of the room:
// - The table's order is fixed; a lookup compares packed names (any letter case), through a hash
//   index made with the packed names once, at the first lookup, and kept until the program ends.
//   No name occurs twice, so it finds what a search in table order finds; a lookup allocates
//   nothing.
// - Reading gives a byte field's value, an integer field's signed value, a float unchanged.
//   Writing stores 1 or 0 in a byte field (a NaN counts as not 0), the truncated value in an
//   integer field through ftol_truncate (an int16 keeps the low 16 bits), a float unchanged.
// - Main thread only.

#include <cstdint>

#include "core/text/packed_name.h"
#include "frontend/settings/save_image.h"

namespace zv {

enum class game_info_type : uint8_t { u8, i16, i32, f32 };

struct game_info_entry {
  const char* name;
  uint32_t offset;  // in the save slot
  game_info_type type;
};

constexpr int game_info_count = 199;
constexpr const char* game_info_hero_name = "HERO_NAME";

// Entry i of 0..198 in table order.
const game_info_entry& game_info_at(int i);
// The entry's packed name.
const packed_name& game_info_packed(int i);
// The index of the entry of that name, -1 when none.
int find_game_info(const packed_name& name);
// The same by a search in table order (the benchmark's measure of the index).
int find_game_info_in_order(const packed_name& name);

float read_game_info(const save_slot& slot, const game_info_entry& e);
void write_game_info(save_slot& slot, const game_info_entry& e, float v);

}  // namespace zv
