#pragma once
// The cast a sample-level scenario puts into the loaded level: the hero stood on the floor and
// made all but unhurtable, characters made from their entity files with an AI file read over
// their own and active, the goals and actions their AIs hold found by type, a goal of the test's
// own that starts actions one after another, and the level unloaded with none of them left behind.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "ai/actions/pool_prefill.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/goals/ai_goal.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "hwl/tests/sample_level_hits.h"
#include "hwl/tests/sample_level_services.h"
#include "tools/anmx/hero.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv::testing_support {

// Enough that no scenario's fight ends the hero.
constexpr int sturdy_hit_points = 100000;

// e's damage interface (made when it has none), its hit points full at hit_points.
inline damage_interface& give_hit_points(entity& e, int hit_points) {
  damage_interface& d = create_damage_interface(e);
  d.hit_points.set_max(hit_points);
  d.hit_points.set(hit_points);
  return d;
}

// e at p, sorted into its region.
inline void put_entity(entity& e, const vector3d& p, level_terrain* rooms) {
  e.set_rel_position(p);
  e.compute_sector(rooms, false);
}

// The hero standing on the floor at p: his origin stands the clips' floor offset above it.
inline void stand_hero(entity& hero, const vector3d& p, level_terrain* rooms) {
  put_entity(hero, p + vector3d(0.0f, tools::hero::floor_offset, 0.0f), rooms);
}

// The level's hero (nullptr when it has none) all but unhurtable, standing on the floor at p, every
// hit on him from now on recorded into hits when there are hits.
inline entity* ready_hero(entity* hero, const vector3d& p, level_terrain* rooms, std::vector<hit_seen>* hits) {
  if (hero == nullptr) return nullptr;
  give_hit_points(*hero, sturdy_hit_points);
  stand_hero(*hero, p, rooms);
  if (hits != nullptr) record_hits(*hero, *hits);
  return hero;
}

// The entity of that file under id, at p (not yet sorted into a region).
inline entity* make_entity(const char* file, const char* id, const vector3d& p) {
  po at;
  at.set_position(p);
  return entity_maker::instance->create_from_file(pooled_string(file), entity_id(id), at, 0);
}

// e's AI (made when it has none) active, with that AI file read over its own.
inline ai_component& activate_ai(entity& e, const char* ai_file) {
  e.create_ai_interface();
  auto* ai = static_cast<ai_component*>(e.ai.base());
  ai->set_flags(ai_interface::ACTIVE, true);
  include_ai_file(*ai, pooled_string(ai_file));
  return *ai;
}

// A body of that file under id at p with that AI file, active; sorted into its region first when
// there are rooms.
inline ai_component* post_character(const char* body, const char* id, const vector3d& p, const char* ai_file,
                                    level_terrain* rooms = nullptr) {
  entity* e = make_entity(body, id, p);
  if (e == nullptr) return nullptr;
  if (rooms != nullptr) e->compute_sector(rooms, false);
  return &activate_ai(*e, ai_file);
}

// A WALKER at p with the gunner's AI file, active.
inline ai_component* post_gunner(const char* id, const vector3d& p) {
  return post_character("walker", id, p, "M1sample\\ai\\gunner");
}

// The first goal of the AI's of type G; nullptr when none.
template <class G>
G* goal_of(ai_component& ai) {
  for (ai_goal* g : ai.goals) {
    if (auto* x = dynamic_cast<G*>(g)) return x;
  }
  return nullptr;
}

// The first action of the goal's of type A; nullptr when none.
template <class A>
A* action_of(const ai_goal& g) {
  for (ai_action* a : g.actions) {
    if (auto* x = dynamic_cast<A*>(a)) return x;
  }
  return nullptr;
}

// The first action of type A that a goal of the AI's holds; nullptr when none.
template <class A>
A* running_action_of(const ai_component& ai) {
  for (ai_goal* g : ai.goals) {
    if (A* a = action_of<A>(*g)) return a;
  }
  return nullptr;
}

// Starts its steps one after another, each once the actions of the one before are done.
class item_drill_goal : public ai_goal {
public:
  using step = std::function<ai_action*(ai_component&)>;
  item_drill_goal(ai_component* owning_ai, std::vector<step> drill) : ai_goal(owning_ai), steps(std::move(drill)) {}

  ai_goal* clone(ai_component* new_owner) override { return new item_drill_goal(new_owner, steps); }
  float compute_priority(float) override {
    priority = 1.0f;
    return priority;
  }
  float think(float dt) override {
    if (actions.empty() && next < steps.size()) start_action(steps[next++](*owner));
    return ai_goal::think(dt);
  }
  bool finished() const { return next == steps.size() && actions.empty(); }

  std::vector<step> steps;
  size_t next = 0;
};

// The level unloaded as the program unloads it: its triggers, then its world.
inline void unload_level(world_dynamics_system*& world) {
  delete_level_triggers();
  delete world;
  world = nullptr;
}

// Every pooled action is back in its pool.
inline void expect_pools_refilled() {
  for (const pool_prefill_row& row : pool_prefill_table()) {
    EXPECT_EQ(row.instances(), 0) << row.class_name;
  }
}

// The level unloaded leaves no AI alive and every pooled action back in its pool; a fresh world
// then stands in for the fixture's end.
inline void expect_unload_leaves_no_ai(world_dynamics_system*& world) {
  unload_level(world);
  EXPECT_EQ(ai_component::live_count(), 0);
  expect_pools_refilled();
  world = new world_dynamics_system();
}

}  // namespace zv::testing_support
