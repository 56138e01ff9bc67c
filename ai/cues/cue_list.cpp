/*
 * Stores cues by value in one array and refills dead slots before growing it, so a cue's place in
 * the array may pass to another cue and its id is the lasting way to name it. The ids come from
 * one counter shared by all lists.
 */
#include "ai/cues/cue_list.h"

#include "world/dynamics/world_dynamics_system.h"

namespace zv {

world_cue_list::world_cue_list() {
  cues.reserve(10);
  cue::id_counter = 0;
}

world_cue_list::~world_cue_list() { cue::id_counter = 0; }

int32_t world_cue_list::add(const vector3d& position, entity* source, float strength, float reach, float decay,
                            float lifetime, const pooled_string& name, uint8_t flags) {
  cue* slot = nullptr;
  for (cue& c : cues) {
    if (c.is_dead()) {
      slot = &c;
      break;
    }
  }
  if (slot == nullptr) slot = &cues.emplace_back();
  slot->id = cue::take_id();
  // A reused slot still has the dead cue's age, which would count against the new cue's lifetime.
  slot->age = 0.0f;
  slot->position = position;
  slot->source = source;
  slot->strength = strength;
  slot->reach = reach;
  slot->decay = decay;
  slot->lifetime = lifetime;
  slot->name = name;
  slot->flags = flags;
  return slot->id;
}

void world_cue_list::kill(int32_t id) {
  for (cue& c : cues) {
    if (c.id == id) {
      c.kill();
      return;
    }
  }
}

void world_cue_list::advance_all(float dt) {
  for (cue& c : cues) {
    if (!c.is_dead()) c.advance(dt);
  }
}

world_cue_list* level_cue_list() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? dynamic_cast<world_cue_list*>(w->cues) : nullptr;
}

}  // namespace zv
