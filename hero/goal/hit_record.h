#pragma once
// hit_record: what goes with damage_info beyond its fields: the reset and the copy, the table of
// damage kinds, and the hero's hit-direction hooks, which tell the level's script from which side
// a hit came.
//
// Rules of the room:
// - damage_info keeps its layout (the damage component and the AI share it); everything here works
//   on the record from outside.
// - Kinds 0 (no hit) and 1 (plain damage, never told to the AI) have no direction: they call no
//   hook. A hit exactly diagonal counts as front or back.
// - A hook is a level-script function called by signature; a level without it gets no call and no
//   message. The call is queued and runs in the next script pass, never at once.
// - Main thread only.

#include <cstdint>
#include <span>

#include "hero/goal/damage_info.h"

namespace zv {

class entity;
struct po;

// The record back to its defaults: no hit, hit_dir and hit_aux (0, 0, 1), no name, not valid.
inline void reset_hit_record(damage_info& record) { record = damage_info{}; }
// to equal to from in every field (a copy of itself changes nothing).
inline void copy_hit_record(damage_info& to, const damage_info& from) {
  if (&to != &from) to = from;
}

struct damage_kind_row {
  damage_kind kind;
  const char* name;
  bool told_to_ai;  // a hit of this kind sets the victim AI's pending hit
};
// The eight kinds in value order.
std::span<const damage_kind_row> damage_kind_table();
// The row of a kind; null for a value outside 0..7.
const damage_kind_row* find_damage_kind(int32_t kind);
// reacts as the damage component writes it: every kind but plain damage.
inline bool damage_kind_reacts(int32_t kind) { return kind != DAMAGE_PLAIN; }

// The hook signatures, in the order front, back, left, right.
inline constexpr const char* hit_front_hook = "zelvan_hit_front()";
inline constexpr const char* hit_back_hook = "zelvan_hit_back()";
inline constexpr const char* hit_left_hook = "zelvan_hit_left()";
inline constexpr const char* hit_right_hook = "zelvan_hit_right()";

// The hook a hit on a body placed at hero_po calls, or null for kinds 0 and 1. The side is where
// the hit came from (against hit_dir) in the body's facing and side axes.
const char* hit_direction_hook(const damage_info& hit, const po& hero_po);
// Queues the hook of the hero's last hit (his damage component's record) when the level defines
// it; nothing without a damage component, a level script or the function. True when queued.
bool queue_hit_direction_hook(entity* hero);
// The DAMAGED handler with the hero as user data: adds it to the hero's signal (made when
// missing) and answers the callback id; 0 for a null hero. Removing an id of 0 does nothing.
int add_hit_direction_callback(entity* hero);
void remove_hit_direction_callback(entity* hero, int id);

}  // namespace zv
