/*
 * Checks a capsule's two forms: the definition in its owner's frame, and the world form that
 * transform and sweep_transform derive from it. Tests build a capsule on an owner of radius 8,
 * place it, then query points, bounds or flags. The world form is usable before the first
 * transform, but the transformed flag is set only by placing the capsule.
 */
#include "world/collision/capsule_colgeom.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/testing/math_expect.h"
#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

using test::vec_near;

class CapsuleColgeom : public testing_support::entity_test {
protected:
  CapsuleColgeom() { owner.set_radius(8.0f); }
  entity owner{entity_id(), uint32_t{0}};
};

// The default is in proportion to the owner's radius: an eighth for the base height, five eighths
// for the end height and a quarter for the capsule's radius.
TEST_F(CapsuleColgeom, is_sized_from_its_owners_radius) {
  capsule_colgeom c(&owner);
  EXPECT_TRUE(vec_near(c.base_point, vector3d(0, 1, 0)));
  EXPECT_TRUE(vec_near(c.end_point, vector3d(0, 5, 0)));
  EXPECT_FLOAT_EQ(c.radius, 2.0f);
  EXPECT_TRUE(vec_near(c.world_base, c.base_point)) << "the world form starts as the definition";
  EXPECT_FALSE(c.transformed);
  EXPECT_TRUE(c.collides_with_characters() && c.collides_with_terrain() && c.collides_with_entities());
  EXPECT_FALSE(c.collides_with_cameras());
  EXPECT_EQ(c.get_type(), colgeom::CAPSULE);
  c.transform(po());
  EXPECT_TRUE(c.transformed);
  EXPECT_FLOAT_EQ(c.get_radius(), 6.0f);
  EXPECT_FLOAT_EQ(c.get_core_radius(), 2.0f);
}

TEST_F(CapsuleColgeom, counts_its_owners_position_once) {
  owner.set_rel_position(vector3d(10, 0, -4));
  capsule_colgeom c(&owner);
  EXPECT_TRUE(vec_near(c.base_point, vector3d(0, 1, 0))) << "the definition is in the owner's frame";
  // The definition's (0, 1, 0) plus the owner's (10, 0, -4). A definition that already held the
  // position would land at x = 20 once transformed.
  EXPECT_TRUE(vec_near(c.world_base, vector3d(10, 1, -4))) << "before its first transform, on the owner";
  EXPECT_TRUE(vec_near(c.world_end, vector3d(10, 5, -4)));
  EXPECT_FALSE(c.transformed);
  c.transform(*owner.get_abs_po());
  EXPECT_TRUE(vec_near(c.world_base, vector3d(10, 1, -4)));
  EXPECT_TRUE(vec_near(c.world_end, vector3d(10, 5, -4)));
  // Not the middle of the axis, which would be at y = 3.
  EXPECT_TRUE(vec_near(c.get_center(), vector3d(10, 0, -4))) << "the centre is the owner's position";
}

TEST_F(CapsuleColgeom, a_scale_changes_the_world_radius_only) {
  capsule_colgeom c(&owner);
  c.transform(po());
  vector3d lowest;
  c.support_point(lowest, vector3d(0, 1, 0));
  EXPECT_TRUE(vec_near(lowest, vector3d(0, -1, 0))) << "the base less the radius along y";
  c.set_scale(2.0f);
  EXPECT_FLOAT_EQ(c.world_radius, 4.0f);
  EXPECT_FLOAT_EQ(c.radius, 2.0f);
  vector3d scaled;
  c.support_point(scaled, vector3d(0, 1, 0));
  // Support points use the unscaled radius, so doubling the scale does not move them. The box
  // below uses the world radius: 1 - 4 = -3 at the bottom and 5 + 4 = 9 at the top.
  EXPECT_TRUE(vec_near(scaled, lowest));
  vector3d lo, hi;
  c.get_bbox_min(lo);
  c.get_bbox_max(hi);
  EXPECT_TRUE(vec_near(lo, vector3d(-4, -3, -4)));
  EXPECT_TRUE(vec_near(hi, vector3d(4, 9, 4)));
}

TEST_F(CapsuleColgeom, the_support_point_takes_the_end_farthest_against_the_direction) {
  capsule_colgeom c(&owner);
  c.transform(po());
  struct row {
    const char* name;
    vector3d direction;
    vector3d expected;
  };
  // The first direction has length 3 but is made unit, giving 5 + 2 = 7. Sideways both ends tie,
  // so their midpoint at y 3 is used. The last is too short to be made unit, so the radius adds
  // almost nothing and the base itself comes back.
  const row rows[] = {
      {"down: the top", {0, -3, 0}, {0, 7, 0}},
      {"sideways: the middle", {1, 0, 0}, {-2, 3, 0}},
      {"a short direction is not made unit", {0, 1e-6f, 0}, {0, 1, 0}},
  };
  for (const row& r : rows) {
    vector3d out;
    c.support_point(out, r.direction);
    EXPECT_TRUE(vec_near(out, r.expected)) << r.name;
  }
}

// The definition set here is not carried over: the copy is sized from the other owner's radius 4,
// giving 0.5, 2.5 and 1.
TEST_F(CapsuleColgeom, a_copy_is_the_new_owners_default_with_the_collide_flags) {
  capsule_colgeom c(&owner);
  c.set_definition({vector3d(0, 0, 0), vector3d(0, 9, 0), 3.0f});
  c.set_character_collide(false);
  entity other(entity_id(), uint32_t{0});
  other.set_radius(4.0f);
  std::unique_ptr<colgeom> copy(c.clone(&other));
  auto* capsule = static_cast<capsule_colgeom*>(copy.get());
  EXPECT_EQ(capsule->owner, &other);
  EXPECT_TRUE(vec_near(capsule->base_point, vector3d(0, 0.5f, 0)));
  EXPECT_TRUE(vec_near(capsule->end_point, vector3d(0, 2.5f, 0)));
  EXPECT_FLOAT_EQ(capsule->radius, 1.0f);
  EXPECT_FALSE(capsule->collides_with_characters());
  EXPECT_TRUE(capsule->collides_with_terrain());
}

TEST_F(CapsuleColgeom, a_sweep_stretches_the_capsule_back_over_the_motion) {
  capsule_colgeom c(&owner);
  // Both sweeps use this same pair, so the owner's own motion, not the step between the two
  // placements, decides which end stays behind.
  const po from = po().make_translate(vector3d(0, 0, 0));
  const po to = po().make_translate(vector3d(0, 10, 0));
  // Not moving (or moving down): the base stays behind.
  c.sweep_transform(from, to, 0.0f);
  EXPECT_TRUE(c.transformed);
  EXPECT_TRUE(vec_near(c.world_base, vector3d(0, 1, 0)));
  EXPECT_TRUE(vec_near(c.world_end, vector3d(0, 15, 0)));
  // This holds the end that was placed by the new position: 5 + 10 = 15 here, and the base at 1 +
  // 10 = 11 once the owner moves up.
  EXPECT_TRUE(vec_near(c.trailing_point, vector3d(0, 15, 0)));
  // Moving up: the end stays behind.
  owner.start_timed_translate(vector3d(0, 10, 0), 1.0f);
  c.sweep_transform(from, to, 0.0f);
  EXPECT_TRUE(vec_near(c.world_base, vector3d(0, 11, 0)));
  EXPECT_TRUE(vec_near(c.world_end, vector3d(0, 5, 0)));
  EXPECT_TRUE(vec_near(c.trailing_point, vector3d(0, 11, 0)));
  // A plain transform clears the point, so nothing of an earlier sweep remains.
  c.transform(to);
  EXPECT_TRUE(vec_near(c.trailing_point, vector3d(0, 0, 0)));
}

}  // namespace
}  // namespace zv
