#pragma once
// What the story level's whole-program children share: its hero, put standing on the floor at a
// point, and the level script's static words (origin_a.sc's global object).

#include <cstdint>
#include <cstring>

#include "core/math/vector3d.h"
#include "entity/base/entity.h"
#include "hwl/tests/program_child.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/anmx/hero.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv::testing_support {

inline entity* story_hero() { return named("HERO"); }

// The hero's feet at p (the level's floor height), his sector found again.
inline void put_story_hero(const vector3d& p) {
  entity* h = story_hero();
  if (h == nullptr || game::instance == nullptr || game::instance->world == nullptr) return;
  h->set_rel_position(p + vector3d(0.0f, tools::hero::floor_offset, 0.0f));
  h->compute_sector(game::instance->world->get_terrain(), false);
}

// The story script's static word at offset as a number; -1 without the script.
inline float story_script_word(int offset) {
  world_dynamics_system* w = game::instance != nullptr ? game::instance->world : nullptr;
  script_object* o = w != nullptr ? w->scripts.find_script_object(pooled_string("_origin_a")) : nullptr;
  if (o == nullptr || o->static_data.size < offset + 4) return -1.0f;
  uint32_t word;
  std::memcpy(&word, o->static_data.buffer.get() + offset, 4);
  return vm_stack::to_float(word);
}

}  // namespace zv::testing_support
