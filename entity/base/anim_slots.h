#pragma once
// The record of an entity's fifteen animation slots: the instance each slot holds, the instances
// released from the slots waiting to be used again, and the scene animation driving the entity.
//
// Rules of the room:
// - A slot holds at most one instance; an instance is in a slot or in the pool, never both. The
//   entity owns every instance of its slots and its pool and deletes them with the record.
// - The scene animation is not owned: it belongs to the world's scene animation player, which
//   takes it back with clear_scene_anim before the controller goes. It is a controller, no entity,
//   so no entity handle can follow it.
// - Main thread only.

#include "core/base/memory.h"

namespace zv {

class anim_ctrl;
class entity_anim;

enum anim_slot : int {
  ANIM_PRIMARY_A, ANIM_PRIMARY_B, ANIM_PRIMARY_C, ANIM_PRIMARY_D, ANIM_SECONDARY_A, ANIM_SECONDARY_B,
  ANIM_SECONDARY_C, ANIM_SECONDARY_D, ANIM_SECONDARY_E, ANIM_TERTIARY_A, ANIM_TERTIARY_B, ANIM_TERTIARY_C,
  ANIM_TERTIARY_D, ANIM_SCENE, ANIM_LIPSYNC_A
};
inline constexpr int anim_slot_count = 15;

struct anim_slot_record {
  entity_anim* slots[anim_slot_count] = {};
  node_vector<entity_anim*> pool;
  anim_ctrl* scene_anim = nullptr;

  anim_slot_record() { pool.reserve(anim_slot_count); }
  anim_slot_record(const anim_slot_record&) = delete;
  anim_slot_record& operator=(const anim_slot_record&) = delete;
};

}  // namespace zv
