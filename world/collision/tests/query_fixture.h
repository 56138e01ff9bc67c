#pragma once
// The set-up of the world query tests: a fake level (box regions, square portals, walls for the
// terrain's own queries) installed as the running world, and entities made here with the shapes the
// queries test: a bare sphere (no geometry), an upright capsule, an axis-aligned box mesh.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/mesh_colgeom.h"
#include "world/collision/tests/coll_fixture.h"
#include "world/testing/fake_level.h"

namespace zv::test {

// An entity that counts how often its radius is asked: once per segment or sphere test.
class counted_entity : public entity {
public:
  counted_entity() : entity(entity_id(), uint32_t{F1_COLLISIONS | F1_VISIBLE}) {}
  float get_radius() const override {
    ++radius_asked;
    return entity::get_radius();
  }
  mutable int radius_asked = 0;
};

class query_test : public ::testing::Test {
protected:
  query_test() : installed(level) {}

  counted_entity* make(const vector3d& position, float radius) {
    entities.push_back(std::make_unique<counted_entity>());
    counted_entity* e = entities.back().get();
    e->set_rel_position(position);
    e->set_radius(radius);
    return e;
  }
  // An upright capsule from half below to half above the entity's origin, placed where it is.
  counted_entity* capsule_at(const vector3d& position, float half, float radius) {
    counted_entity* e = make(position, 0.0f);
    auto* c = new capsule_colgeom(e);
    c->set_definition({vector3d(0, -half, 0), vector3d(0, half, 0), radius});
    c->transform(*e->get_abs_po());
    e->get_extension().geometry = c;
    e->radius_asked = 0;  // the capsule asked it once
    return e;
  }
  // A box mesh from lo to hi in the entity's frame, with the mesh flags given.
  counted_entity* box_at(const vector3d& position, const tools::coll_point& lo, const tools::coll_point& hi,
                         uint32_t flags = mesh_colgeom::COLLIDES_WITH_ENTITIES) {
    counted_entity* e = make(position, 0.0f);
    tools::coll_description d;
    d.add_box(lo, hi);
    mesh_colgeom* m = make_mesh(d).release();
    m->owner = e;
    m->flags = flags;
    e->get_extension().geometry = m;
    return e;
  }

  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  testing_support::fake_level level;
  testing_support::fake_level::installed installed;
  std::vector<std::unique_ptr<counted_entity>> entities;
};

}  // namespace zv::test
