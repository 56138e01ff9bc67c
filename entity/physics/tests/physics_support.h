#pragma once
// What the physics tests stand on: the entity registry (entity_test), a level to move in, made by a
// level maker (the box world, and the real terrain and collision queries given the same solids), and
// bodies made in it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entity/base/entity.h"
#include "entity/base/tests/entity_support.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/testing/terrain_box_level.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

using level_maker = std::unique_ptr<box_level> (*)();

inline std::unique_ptr<box_level> make_box_world() { return std::make_unique<box_world>(); }

// The name of a level maker in a suite's test names.
struct level_maker_name {
  std::string operator()(const ::testing::TestParamInfo<level_maker>& info) const {
    if (info.param == &make_box_world) return "box_world";
    if (info.param == &make_terrain_level) return "terrain";
    return "level_" + std::to_string(info.index);
  }
};

// A test over a level that is the running world for the test's scope.
class level_test : public entity_test, public ::testing::WithParamInterface<level_maker> {
protected:
  level_test() : level(GetParam()()), running(*level) {}
  std::unique_ptr<box_level> level;
  box_level::installed running;
};

// An entity that moves under physics (not stationary, collisions with objects and characters on,
// visible) at position, with a physical interface of mass 1 with floor following only.
inline std::unique_ptr<entity> make_body(const char* name, const vector3d& position) {
  auto e = std::make_unique<entity>(entity_id(name), F1_COLLISIONS | F1_OBJECT_COLLISION | F1_CHARACTER_COLLISION |
                                                         F1_VISIBLE | F1_MOVES | F1_ACTIVE);
  e->set_rel_position(position);
  physical_interface& b = create_physical_interface(*e);
  b.mass = 1.0f;
  return e;
}

// make_body with a capsule of the given centres (in its own frame) and radius, placed.
inline std::unique_ptr<entity> make_capsule_body(const char* name, const vector3d& position, const vector3d& base,
                                                 const vector3d& end, float radius) {
  auto e = make_body(name, position);
  e->get_extension().geometry = new placed_capsule(e.get(), base, end, radius);
  e->flag_word1 |= F1_HAS_COLGEOM;
  e->update_colgeom_po(nullptr);
  return e;
}

inline physical_interface& body(entity& e) { return *e.physical.get(); }

inline capsule_colgeom& capsule(entity& e) { return *static_cast<capsule_colgeom*>(e.get_colgeom()); }

}  // namespace zv::testing_support
