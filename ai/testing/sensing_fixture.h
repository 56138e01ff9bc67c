#pragma once
// The AI tests' small floor for senses and threats: the AI core's fixture with a box world
// installed as the running level, and AIs and sight blockers placed on it (visible, colliding,
// filed in its one region, facing +z).

#include <memory>

#include "ai/testing/ai_fixture.h"
#include "world/collision/capsule_colgeom.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

class sensing_test : public ai_test {
protected:
  // The entities leave their regions while the box world still stands.
  ~sensing_test() override { entities.clear(); }

  // An AI of that team word and enemy mask at p (by default EVIL_1 attacking GOOD).
  ai_component& at(const char* name, const vector3d& p, uint32_t team = 0x01000000u, uint32_t enemies = 0x0000ff00u) {
    entity* e = make_entity(name);
    place(e, p);
    ai_component& ai = ai_of(e);
    ai.team = team;
    ai.enemy_teams = enemies;
    return ai;
  }
  void place(entity* e, const vector3d& p) {
    e->flag_word1 |= F1_VISIBLE | F1_COLLISIONS;
    e->set_radius(0.5f);
    e->set_rel_position(p);
    e->compute_sector(&level.terrain(), false);
  }
  // A plain entity at p with a box of half size h that blocks sight.
  entity* blocker(const char* name, const vector3d& p, float h) {
    entities.push_back(std::make_unique<entity>(entity_id(name), uint32_t{0}));
    entity* e = entities.back().get();
    place(e, p);
    e->get_extension().geometry = new capsule_colgeom(e);
    level.add_entity_box(*e, vector3d(-h, -h, -h), vector3d(h, h, h));
    return e;
  }

  box_world level;
  box_level::installed running{level};
};

}  // namespace zv::testing_support
