// Polytubes: the tube and ribbon geometry for given points (sides, lengthened ends, the length
// limit, texture v and its wrap, ribbon joins), the material and passes, point animations, filing
// by control points, and polytubes read from files and copied.
#include "entity/kinds/polytube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "entity/entity_services.h"
#include "entity/kinds/entity_kinds.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "visual/testing/material_double.h"
#include "world/entity_kinds.h"
#include "world/testing/recording_world_hooks.h"

namespace zv {
namespace {

using scratch_mesh = gfx_recorder::scratch_mesh;

vector3d at(const gfxPositionRecord& p) { return vector3d(p.x, p.y, p.z); }

class Polytube : public testing_support::entity_file_test {
protected:
  // The player's hero looks from 10 units up.
  Polytube() {
    get_entity_kind_readers().read_polytube = &read_polytube;
    hero.set_rel_po(po().set_position(vector3d(0, 10, 0)));
    // Ribbons turn toward the hero, so it stands at a known point off the tubes' axis. With a hero
    // on the axis the cross product that gives the ribbon's side would be zero.
    world.hero = &hero;
  }

  // A straight tube along x through the given x positions, drawn from its control points.
  std::unique_ptr<polytube> tube_along_x(std::initializer_list<float> xs, int sides, float radius = 0.5f) {
    auto t = std::make_unique<polytube>(entity_id(), 0u);
    for (float x : xs) t->add_control_pt(vector3d(x, 0, 0));
    t->use_curve = 0;
    t->num_sides = sides;
    t->tube_radius = radius;
    return t;
  }
  // The recorder is cleared first, so a mesh left by an earlier draw is not taken for this one.
  // The returned reference points into the recorder and holds until the next clear, so a second
  // call ends the use of the first result.
  const scratch_mesh& drawn(polytube& t) {
    gfx.scratch_meshes.clear();
    t.render(nullptr, 1, 1.0f);
    EXPECT_EQ(gfx.scratch_meshes.size(), 1u);
    return gfx.scratch_meshes.back();
  }
  static size_t quads(const scratch_mesh& m) { return m.positions.size() / 4; }

  testing_support::recording_world world;
  entity hero{entity_id("HERO"), 0u};
};

TEST_F(Polytube, defaults) {
  polytube t(entity_id(), 0u);
  EXPECT_EQ(t.flavor, entity_flavor::POLYTUBE);
  EXPECT_TRUE(t.flag_word1 & F1_HAS_MESH);
  EXPECT_EQ(t.use_curve, 1);
  EXPECT_EQ(t.additive, 0);
  EXPECT_FLOAT_EQ(t.tube_radius, 0.025f);
  EXPECT_EQ(t.num_sides, 5);
  EXPECT_FLOAT_EQ(t.tiles_per_meter, 1.0f);
  EXPECT_FLOAT_EQ(t.max_length, -1.0f);
  EXPECT_EQ(t.curve.subdivisions, 5);
  EXPECT_EQ(t.curve.type, 2);
  EXPECT_TRUE(t.curve.end_points);
  EXPECT_TRUE(t.curve.dirty);
  EXPECT_EQ(t.mat, nullptr);
  EXPECT_FALSE(t.animates());
}

TEST_F(Polytube, two_points_and_five_sides_make_one_ring_of_five_quads_lengthened_at_both_ends) {
  auto t = tube_along_x({0, 10}, 5);
  const scratch_mesh& m = drawn(*t);
  ASSERT_EQ(quads(m), 5u);
  EXPECT_EQ(m.pairs.size(), 30u);
  EXPECT_NE(std::find(gfx.calls.begin(), gfx.calls.end(), "gfxCreateMesh(30)"), gfx.calls.end());
  for (size_t q = 0; q < 5; ++q) {
    // In a quad, k 0 and 1 lie at the start of the segment and 2 and 3 at its end; an odd k is the
    // second edge around the ring.
    for (int k = 0; k < 4; ++k) {
      const gfxPositionRecord& p = m.positions[4 * q + k];
      EXPECT_FLOAT_EQ(p.x, k < 2 ? -0.05f : 10.05f) << "0.1 r before the first point and after the last";
      EXPECT_NEAR(std::hypot(p.y, p.z), 0.5f, 1e-5f) << "on the radius";
      EXPECT_NEAR(std::hypot(p.ny, p.nz), 1.0f, 1e-5f);
      EXPECT_FLOAT_EQ(p.nx, 0.0f);
      const gfxAttributeRecord& a = m.attributes[4 * q + k];
      EXPECT_EQ(a.color, 0xFFFFFFFFu);
      // A side covers a fifth of the texture around the tube: for q = 2, u runs from 0.4 to 0.6. v
      // is the length times tiles_per_meter, the added ends included: (10 + 2 * 0.05) * 1 = 10.1.
      EXPECT_FLOAT_EQ(a.uv[0][0], static_cast<float>(q) / 5.0f + (k % 2 == 1 ? 0.2f : 0.0f));
      EXPECT_FLOAT_EQ(a.uv[0][1], k < 2 ? 0.0f : 10.1f);
    }
    // The next quad starts where this one's second edge is.
    const gfxPositionRecord& second = m.positions[4 * q + 1];
    // The modulo leads from the fifth quad back to the first, 4 * 5 % 20 = 0, which checks that
    // the ring closes without a gap.
    const gfxPositionRecord& next = m.positions[(4 * (q + 1)) % 20];
    EXPECT_NEAR(second.y, next.y, 1e-5f);
    EXPECT_NEAR(second.z, next.z, 1e-5f);
  }
  EXPECT_FLOAT_EQ(m.centre.x, 5.0f);
  EXPECT_FLOAT_EQ(m.radius, 5.0f);
}

// The spline paths' debug drawing reaches the tube through the entity services: untextured, in
// world space.
TEST_F(Polytube, the_entity_services_tube_is_a_polytube_tube_in_world_space) {
  // The install call fills global tables, so they are saved first and put back at the end;
  // otherwise later tests would run with the changed ones.
  const entity_services saved_services = get_entity_services();
  const entity_kind_readers saved_readers = get_entity_kind_readers();
  const entity_kind_makers saved_makers = get_entity_kind_makers();
  install_entity_kinds();
  const auto tube = get_entity_services().draw_tube;
  ASSERT_NE(tube, nullptr);
  const vector3d points[] = {{0, 0, 0}, {10, 0, 0}};
  gfx.scratch_meshes.clear();
  tube(points, 2, 0.1f, 3, 0xFF00FF00u);
  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  EXPECT_EQ(quads(gfx.scratch_meshes[0]), 3u);
  tube(points, 1, 0.1f, 3, 0xFF00FF00u);
  EXPECT_EQ(gfx.scratch_meshes.size(), 1u) << "one point draws nothing";
  set_entity_services(saved_services);
  get_entity_kind_readers() = saved_readers;
  get_entity_kind_makers() = saved_makers;
}

TEST_F(Polytube, the_side_count_chooses_tube_ribbon_or_nothing) {
  struct sides_case {
    int sides;
    size_t quads;
    int meshes;
  };
  // More than 60 sides are cut to 60, 3 still makes a tube, 2 and 1 give the single quad of a
  // ribbon, and 0 or less create no mesh at all.
  const sides_case cases[] = {{100, 60, 1}, {60, 60, 1}, {3, 3, 1}, {2, 1, 1}, {1, 1, 1}, {0, 0, 0}, {-1, 0, 0}};
  for (const sides_case& c : cases) {
    SCOPED_TRACE(c.sides);
    auto t = tube_along_x({0, 10}, c.sides);
    gfx.scratch_meshes.clear();
    t->draw();
    ASSERT_EQ(static_cast<int>(gfx.scratch_meshes.size()), c.meshes);
    if (c.meshes > 0) {
      EXPECT_EQ(quads(gfx.scratch_meshes[0]), c.quads);
    }
  }
  auto one = tube_along_x({0}, 5);
  gfx.scratch_meshes.clear();
  one->draw();
  EXPECT_TRUE(gfx.scratch_meshes.empty()) << "one point draws nothing";
}

TEST_F(Polytube, a_ribbon_faces_the_hero_and_lies_across_the_view) {
  auto t = tube_along_x({0, 10}, 2);
  const scratch_mesh& m = drawn(*t);
  ASSERT_EQ(quads(m), 1u);
  // side = dir x (point - hero) = (1,0,0) x (0,-10,0) = (0,0,-1): the ribbon spans z, facing y.
  for (int k = 0; k < 4; ++k) {
    const gfxPositionRecord& p = m.positions[k];
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(p.z), 0.5f);
    EXPECT_FLOAT_EQ(p.nz, -0.5f) << "the normal is the side vector times the radius";
    EXPECT_FLOAT_EQ(p.x, k < 2 ? -0.025f : 10.025f) << "0.05 r before and after";
    EXPECT_FLOAT_EQ(m.attributes[k].uv[0][0], k % 2 == 0 ? 0.0f : 1.0f);
  }
}

TEST_F(Polytube, a_length_limit_stops_the_tube_and_the_ribbon) {
  for (int sides : {5, 2}) {
    SCOPED_TRACE(sides);
    auto t = tube_along_x({0, 10}, sides);
    t->max_length = 3.0f;
    const scratch_mesh& m = drawn(*t);
    const float before = sides == 5 ? 0.05f : 0.025f;
    // The tube's limit includes the piece added in front, so it ends at -0.05 + 3 = 2.95. The
    // ribbon is cut to 3 and then lengthened by 0.025 at both ends, so it ends at -0.025 + 3.05 =
    // 3.025.
    const float length = sides == 5 ? 3.0f : 3.05f;  // the ribbon's clamped quad is lengthened too
    ASSERT_GE(m.positions.size(), 4u);
    EXPECT_EQ(quads(m), sides == 5 ? 5u : 1u);
    EXPECT_FLOAT_EQ(m.positions[0].x, -before);
    EXPECT_FLOAT_EQ(m.positions[2].x, -before + length);
  }
}

TEST_F(Polytube, v_past_16_wraps_back_at_the_end_of_the_segment) {
  // The first segment is 20 long plus 0.05 at both ends, so v reaches 20.1 in one sweep. It is not
  // wrapped at 16, where the texture would jump inside a quad; the whole part is dropped once the
  // segment is done, and 20.1 becomes 0.1.
  auto t = tube_along_x({0, 20, 21}, 3);
  const scratch_mesh& m = drawn(*t);
  ASSERT_EQ(quads(m), 6u);
  EXPECT_FLOAT_EQ(m.attributes[2].uv[0][1], 20.1f) << "the first segment ends at v 20.1";
  EXPECT_NEAR(m.attributes[12].uv[0][1], 0.1f, 1e-4f) << "the second starts wrapped";
}

TEST_F(Polytube, ribbon_quads_join_on_gentle_turns_and_start_anew_on_sharp_ones) {
  struct turn_case {
    vector3d third;
    bool joins;
  };
  // The first path bends by about 6 degrees at the middle point, the second by 90.
  const turn_case cases[] = {{vector3d(20, 0, 1), true}, {vector3d(10, 0, 10), false}};
  for (const turn_case& c : cases) {
    SCOPED_TRACE(c.joins);
    auto t = std::make_unique<polytube>(entity_id(), 0u);
    t->use_curve = 0;
    t->num_sides = 2;
    t->tube_radius = 0.5f;
    for (const vector3d& p : {vector3d(0, 0, 0), vector3d(10, 0, 0), c.third}) t->add_control_pt(p);
    const scratch_mesh& m = drawn(*t);
    ASSERT_EQ(quads(m), 2u);
    const vector3d first_s(0, 0, -0.5f);  // the first quad's side times the radius
    const vector3d start = at(m.positions[4]);
    if (c.joins) {
      EXPECT_NEAR((start - (vector3d(10, 0, 0) + first_s)).length(), 0.0f, 1e-5f) << "the previous quad's side, no lengthening";
    } else {
      // After a sharp turn the second quad uses its own side and starts 0.05 * 0.5 = 0.025 before
      // the corner. The recorded normal is that side already times the radius, so it is added
      // without scaling.
      const vector3d dir = (c.third - vector3d(10, 0, 0)).normalize();
      const vector3d side = vector3d(m.positions[4].nx, m.positions[4].ny, m.positions[4].nz);
      EXPECT_NEAR((start - (vector3d(10, 0, 0) - dir * 0.025f + side)).length(), 0.0f, 1e-5f);
    }
  }
}

TEST_F(Polytube, drawing_sets_the_material_blend_and_uses_the_curve) {
  // Declared before the tube and so destroyed after it: the double outlives the tube that uses its
  // material.
  scoped_material_double materials;
  auto t = tube_along_x({0, 5, 10}, 3);
  t->set_material_texture(pooled_string("web.tga"));
  ASSERT_NE(t->mat, nullptr);
  for (int add : {0, 1}) {
    t->additive = static_cast<uint8_t>(add);
    // The blend mode follows additive at the time of drawing, so a change shows in the next draw
    // without setting the texture again.
    const scratch_mesh& m = drawn(*t);
    ASSERT_TRUE(m.has_material);
    EXPECT_EQ(m.material.blend_mode, add != 0 ? 3u : 2u);
    EXPECT_EQ(m.material.flags & 0x4001u, 0x4001u);
  }
  t->use_curve = 1;
  const scratch_mesh& m = drawn(*t);
  EXPECT_FALSE(t->curve.dirty) << "rebuilt before drawing";
  size_t segments = 0;  // segments share their end points: the repeated point draws nothing
  for (size_t i = 1; i < t->curve.curve_pts.size(); ++i)
    if ((t->curve.curve_pts[i] - t->curve.curve_pts[i - 1]).length() > 0.0f) ++segments;
  EXPECT_GT(segments, 2u);
  EXPECT_EQ(quads(m), 3u * segments);
}

TEST_F(Polytube, passes_are_translucent_with_a_translucent_material_a_faded_colour_or_additive_blending) {
  scoped_material_double materials;
  polytube t(entity_id(), 0u);
  // The value 1 is the opaque pass and 2 the translucent one. The causes are tried singly:
  // additive is reset before the colour is faded, and the colour is opaque again before the
  // material is set.
  EXPECT_EQ(t.get_render_passes(), 1u);
  t.additive = 1;
  EXPECT_EQ(t.get_render_passes(), 2u);
  t.additive = 0;
  t.set_render_color(color32(255, 255, 255, 128));
  EXPECT_EQ(t.render_passes(), 2);
  t.set_render_color(color32(255, 255, 255, 255));
  t.set_material_texture(pooled_string("web.tga"));
  t.mat->gfx_record().blend_mode = 0;
  EXPECT_EQ(t.render_passes(), 1);
  t.mat->gfx_record().blend_mode = 2;
  EXPECT_EQ(t.render_passes(), 2);
}

TEST_F(Polytube, a_back_and_forth_animation_swings_through_its_origin) {
  auto t = tube_along_x({0, 10}, 5);
  t->start_point_anim(0, vector3d(0, 0, 0), vector3d(1, 0, 0), 1.0f, point_anim::REPEAT_DOUBLE);
  ASSERT_EQ(t->point_anims.size(), 2u) << "a record for every control point";
  EXPECT_TRUE(t->animates());
  // Out for one second, then two seconds each way.
  const float expected[] = {0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
  EXPECT_TRUE(t->needs_frame_advance());
  // In steps of 0.5 s the first leg covers 1 unit in 1 s, and the later ones cover the 2 units
  // between 1 and -1 in 2 s, so the point moves 0.5 a step throughout.
  for (float x : expected) {
    t->frame_advance(0.5f);
    EXPECT_NEAR(t->curve.control_pts[0].x, x, 1e-5f);
  }
  EXPECT_TRUE(t->curve.dirty);
  EXPECT_FLOAT_EQ(t->curve.control_pts[1].x, 10.0f) << "the other point stays";
  // The index -1 means all points, and true puts them back. The point stands at 1 when the loop
  // ends, so the return to 0 is visible.
  t->kill_point_anim(-1, true);
  EXPECT_FLOAT_EQ(t->curve.control_pts[0].x, 0.0f) << "snapped back to its origin";
  EXPECT_TRUE(t->point_anims.empty());
  EXPECT_FALSE(t->animates());
  EXPECT_FALSE(t->needs_frame_advance());
}

TEST_F(Polytube, a_random_wander_stays_within_its_range_and_without_repeat_ends_after_one_leg) {
  auto t = tube_along_x({0, 10}, 5);
  const vector3d origin(10, 0, 0);
  // The range vector has just an x part, but the loop checks the three axes against 2, so a wander
  // off the x axis is allowed up to the same bound.
  t->start_point_anim(1, origin, vector3d(2, 0, 0), 0.25f, point_anim::RANDOM | point_anim::REPEAT);
  for (int i = 0; i < 200; ++i) {
    t->advance(0.25f);  // one leg a step: each step ends on a target
    const vector3d d = t->curve.control_pts[1] - origin;
    EXPECT_LE(std::fabs(d.x), 2.0f + 1e-4f);
    EXPECT_LE(std::fabs(d.y), 2.0f + 1e-4f);
    EXPECT_LE(std::fabs(d.z), 2.0f + 1e-4f);
  }
  EXPECT_TRUE(t->point_anims[1].flags & point_anim::RUNNING);

  t->start_point_anim(0, vector3d(0, 0, 0), vector3d(2, 0, 0), 1.0f, point_anim::RANDOM);
  // Two steps of 0.6 pass the duration of 1 during the second, and without REPEAT no new target is
  // picked.
  t->advance(0.6f);
  t->advance(0.6f);
  EXPECT_FALSE(t->point_anims[0].flags & point_anim::RUNNING) << "one leg only";
  const vector3d stopped = t->curve.control_pts[0];
  t->advance(1.0f);
  EXPECT_FLOAT_EQ(t->curve.control_pts[0].x, stopped.x);
  t->kill_point_anim(7, true);  // past the points: ignored
  t->start_point_anim(0, vector3d(0, 0, 0), vector3d(1, 0, 0), 0.0f, 0);
  EXPECT_FALSE(t->point_anims[0].flags & point_anim::RUNNING) << "a duration of 0 stops it";
}

TEST_F(Polytube, the_texture_scrolls_and_its_start_stays_within_one) {
  polytube t(entity_id(), 0u);
  t.v_speed = 0.75f;
  EXPECT_TRUE(t.animates());
  // The whole part is dropped toward zero once the value passes one in either direction: 0.75 +
  // 0.75 = 1.5 gives 0.5, 0.5 - 1.5 = -1 is kept, -1 - 1.5 = -2.5 gives -0.5, and -0.5 - 1.5 = -2
  // gives 0.
  t.advance(1.0f);
  EXPECT_FLOAT_EQ(t.start_v, 0.75f);
  t.advance(1.0f);
  EXPECT_FLOAT_EQ(t.start_v, 0.5f);
  t.v_speed = -1.5f;
  t.advance(1.0f);
  EXPECT_FLOAT_EQ(t.start_v, -1.0f);
  t.advance(1.0f);
  EXPECT_FLOAT_EQ(t.start_v, -0.5f) << "-2.5 loses its whole part";
  t.advance(1.0f);
  EXPECT_FLOAT_EQ(t.start_v, 0.0f);
}

TEST_F(Polytube, it_is_filed_in_the_regions_of_its_control_points) {
  testing_support::fake_region_entry* east = level.add_region("EAST", vector3d(100, -100, -100), vector3d(300, 100, 100));
  auto t = tube_along_x({0, 50}, 5);
  t->set_rel_po(po().set_position(vector3d(90, 0, 0)));  // the points stand at 90 and 140
  t->compute_sector(&level, false);
  EXPECT_EQ(t->regions.size(), 2u);
  EXPECT_TRUE(t->regions.count(room) && t->regions.count(east));
  t->curve.control_pts[0] = vector3d(20, 0, 0);
  // The first point now stands at 90 + 20 = 110, inside EAST like the second at 140. Filing anew
  // has to drop regions as well as add them.
  t->compute_sector(&level, false);
  EXPECT_EQ(t->regions.size(), 1u);
  EXPECT_TRUE(t->regions.count(east)) << "the room is left";
  EXPECT_EQ(t->primary_region, nullptr) << "the primary region is not touched";
  // Taken out of the regions while level and tube both exist, so that no region keeps a pointer to
  // a destroyed tube.
  t->remove_from_regions();
}

TEST_F(Polytube, a_file_reads_a_polytube_and_a_copy_takes_its_shape_and_material) {
  scoped_material_double materials;
  write("entities/cable.ent", "NEWENT node cable polytube chunkend");
  entity* e = make("cable", "CABLE_1");
  ASSERT_EQ(e->flavor, entity_flavor::POLYTUBE);
  auto* cable = static_cast<polytube*>(e);
  // The values from here on are set in code and stand in no file, so the second cable can have
  // them only by copying this live instance.
  cable->add_control_pt(vector3d(0, 0, 0));
  cable->add_control_pt(vector3d(0, 5, 0));
  cable->num_sides = 7;
  cable->v_speed = 2.0f;
  cable->set_material_texture(pooled_string("rope.tga"));
  cable->start_point_anim(0, vector3d(0, 0, 0), vector3d(1, 0, 0), 1.0f, 0);

  auto* copy = static_cast<polytube*>(make("cable", "CABLE_2"));
  ASSERT_NE(copy, cable);
  EXPECT_EQ(copy->flavor, entity_flavor::POLYTUBE);
  EXPECT_EQ(copy->curve.control_pts.size(), 2u);
  EXPECT_EQ(copy->num_sides, 7);
  EXPECT_FLOAT_EQ(copy->v_speed, 2.0f);
  ASSERT_NE(copy->mat, nullptr);
  // With a shared material, a draw that sets the blend mode for one cable would change the other.
  EXPECT_NE(copy->mat, cable->mat) << "its own copy";
  EXPECT_TRUE(copy->point_anims.empty()) << "animations are not copied";
}

}  // namespace
}  // namespace zv
