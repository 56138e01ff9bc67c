#pragma once
// The pools the first AI of a level fills in advance: the registration table of the pre-filled
// action and command classes with their counts, in the order they are filled.
//
// Rules of the room:
// - Fourteen rows, as the AI component fills them: anim_action 5, melee_strike_action 5,
//   melee_item_action 2, gun_fire_action 6, reload_action 2, cock_action 2, draw_weapon_action 3,
//   holster_weapon_action 3, item_throw_action 2, item_launch_action 2, hit_switch_action 2, then
//   the locomotion commands goto_command 15, path_goto_command 15, face_command 5.
// - Each row reaches its class's cache through three entries; they start at the classes of
//   pooled_actions.h and locomotion/locomotion_command.h, and an item that builds a class in
//   another place puts its own in with set_pool_prefill.
// - Topping up counts free and used instances together and constructs the missing ones without
//   an owner; it registers the class's lists when both are still empty.
// - Main thread only.

#include <span>

namespace zv {

struct pool_prefill_row {
  const char* class_name;
  int count;
  void (*top_up)(int count) = nullptr;
  int (*instances)() = nullptr;  // free plus used
  int (*in_use)() = nullptr;
};

std::span<pool_prefill_row> pool_prefill_table();
// Replaces the entries of the row of that class name; false when there is none.
bool set_pool_prefill(const char* class_name, void (*top_up)(int), int (*instances)(), int (*in_use)());
// Tops every row up to its count, in table order.
void prefill_pools();
// The row of that class name, or null.
const pool_prefill_row* find_pool_prefill(const char* class_name);

// Deletes every cached action of every registered class and empties the caches (the last AI is
// gone); fatal "Tried to release AI caches when there are AI's still about!" while one is left.
void release_action_caches();

}  // namespace zv
