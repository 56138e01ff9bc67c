// Frame advance and drawing of the entity: the order of the frame's work, the mesh with its colour,
// texture frame and scales, the visual rep's draw record, render passes, texture-frame animation,
// motion blur and trail rings, the trail strip, and footsteps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math/quaternion.h"
#include "entity/base/link_interface.h"
#include "entity/base/frame_services.h"
#include "entity/base/motion_effects.h"
#include "entity/base/tests/entity_support.h"
#include "entity/entity_services.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/testing/fake_visual.h"
#include "world/testing/fake_level.h"
#include "world/testing/recording_world_hooks.h"

namespace zv {
namespace {

using testing_support::entity_test;
using testing_support::fake_level;
using testing_support::fake_light_set;
using testing_support::fake_visual_bank;
using testing_support::fake_visual_rep;
using testing_support::recording_world;

// Components that note their frame steps in a shared log.
template <class Base>
class stepping : public Base {
public:
  // Base is one of the component classes and gets the owner. The log is shared by pointer, so that
  // the order of steps across several components can be read from one list.
  stepping(entity* owner_entity, std::string n, std::vector<std::string>* l) : Base(owner_entity), name(std::move(n)), log(l) {}
  // Keeps four characters of the number: 0.25 prints as 0.250000 and is noted as 0.25.
  void frame_advance(float dt) override { log->push_back(name + " " + std::to_string(dt).substr(0, 4)); }
  std::string name;
  std::vector<std::string>* log;
};

class footstep_sound : public sound_ifc_base {
public:
  using sound_ifc_base::sound_ifc_base;
  // Notes the group, volume and pitch with one decimal each, as in "FOOTSTEP 1.0 1.0". It returns
  // null, so callers get no sound entry to work with.
  sound_entry* play_3d_sound_grp(const packed_name& group, float volume, float pitch) override {
    played.push_back(std::string(group.c_str()) + " " + std::to_string(volume).substr(0, 3) + " " +
                     std::to_string(pitch).substr(0, 3));
    return nullptr;
  }
  std::vector<std::string> played;
};

// A separate class is needed because being a sky is answered by a virtual method and not by a flag
// that a test could set.
class sky : public entity {
public:
  using entity::entity;
  bool is_a_sky() const override { return true; }
};

class EntityRender : public entity_test {
protected:
  // The recorder is installed before anything is drawn, so the graphics calls of the test end up
  // in its lists.
  EntityRender() {
    gfx.install();
    std::strcpy(mesh.name, "crate");
  }

  // An entity with something to draw, visible, with the test's mesh.
  entity& drawable() {
    // The mesh pointer alone is not enough: drawing also needs the flags for having a mesh and for
    // being visible, and tests clear one of them to show it.
    e.mesh = &mesh;
    e.flag_word1 |= F1_HAS_MESH | F1_VISIBLE;
    return e;
  }
  // A trail on e between two children at (±1, 0, 0) holding count samples.
  void trail_with(int count) {
    // Builds a trail with ring length 8, alpha 200 and an interval of 0.1. The samples are
    // recorded directly and not through frame time, so count is exact whatever the interval.
    a.link->set_parent(&e);
    b.link->set_parent(&e);
    a.rel_po.set_position(vector3d(-1, 0, 0));
    b.rel_po.set_position(vector3d(1, 0, 0));
    // The positions were written straight into rel_po, which does not mark the absolute positions
    // as out of date; without this the trail would start from old ones.
    a.dirty_family(false);
    b.dirty_family(false);
    e.motion_trail_on(&a, &b, color32(255, 0, 0, 255), 200, 0.1f, 8, false);
    for (int i = 0; i < count; ++i) e.record_motion_samples();
  }
  // Null stands for no trail, whether the extension, the motion record or the trail itself is
  // missing, so tests can ask after the trail was deleted.
  motion_trail_ring* trail() const { return e.ext != nullptr && e.ext->motion != nullptr ? e.ext->motion->trail : nullptr; }

  gfx_recorder gfx;
  gfxMesh mesh;
  recording_world world;
  entity e{entity_id("SUBJECT"), uint32_t{0}};
  entity a{entity_id("TRAIL_A"), uint32_t{0}};
  entity b{entity_id("TRAIL_B"), uint32_t{0}};
};

// ---- the frame ----

TEST_F(EntityRender, frame_advance_steps_the_components_in_order_then_the_lights) {
  // The components write to one log, which fixes the order sound, damage, physical. The body steps
  // when it is enabled and not suspended; the other two step in each row.
  struct row {
    uint32_t body_flags;
    bool body_steps;
  };
  const row rows[] = {
      {physical_interface_base::ENABLED, true},
      {physical_interface_base::ENABLED | physical_interface_base::SUSPENDED, false},
      {0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.body_flags);
    fake_level level;
    auto* entry = level.add_region("room", vector3d(-10, -10, -10), vector3d(10, 10, 10));
    // The drawn flag is set at the start because the light set is told whether the entity was
    // drawn, and that value is checked below.
    entity s(entity_id(), uint32_t{F1_VISIBLE | F1_DRAWN});
    std::vector<std::string> log;
    s.physical.adopt(new stepping<physical_interface_base>(&s, "physical", &log));
    s.physical.base()->flags = r.body_flags;
    s.damage.adopt(new stepping<damage_interface_base>(&s, "damage", &log));
    s.sound.adopt(new stepping<sound_ifc_base>(&s, "sound", &log));
    auto* lights = new fake_light_set;
    s.light_set = lights;
    // The entity is put into the region by hand, as no sector lookup is wanted here. The primary
    // region is the one handed to the light set.
    s.add_region(entry);
    s.primary_region = entry;
    s.frame_advance(0.25f);
    std::vector<std::string> expected = {"sound 0.25", "damage 0.25"};
    if (r.body_steps) expected.push_back("physical 0.25");
    EXPECT_EQ(log, expected);
    ASSERT_EQ(lights->advances.size(), 1u);
    EXPECT_EQ(lights->advances[0].region, level.region(entry));
    EXPECT_FLOAT_EQ(lights->advances[0].dt, 0.25f);
    EXPECT_TRUE(lights->advances[0].drawn);
    // The region belongs to this row's level, while the installed world is the fixture's recording
    // one. Emptying the set by hand leaves the entity nothing to remove itself from when it is
    // destroyed.
    s.regions.clear();
    s.primary_region = nullptr;
  }
}

// Visibility stops the lights and the mesh but not the effects' timers. A trail is drawn even for
// a hidden entity, so that what it left behind does not vanish with it.
TEST_F(EntityRender, a_hidden_entity_is_neither_lit_nor_drawn_but_its_timers_run_and_its_trail_draws) {
  fake_level level;
  auto* entry = level.add_region("room", vector3d(-10, -10, -10), vector3d(10, 10, 10));
  drawable();
  auto* lights = new fake_light_set;
  e.light_set = lights;
  e.primary_region = entry;
  e.motion_blur_on(0.5f, 4, 0.1f);
  trail_with(3);
  e.flag_word1 &= ~F1_VISIBLE;

  e.frame_advance(0.04f);
  EXPECT_TRUE(lights->advances.empty());
  // The interval is 0.1 and the frame took 0.04, which leaves 0.06 until the next sample for the
  // blur and the trail alike.
  EXPECT_FLOAT_EQ(e.ext->motion->blur->time_to_next, 0.06f);
  EXPECT_FLOAT_EQ(trail()->time_to_next, 0.06f);

  // The second pass is the one in which trails are drawn. One scratch mesh for the strip and no
  // mesh added shows that the entity itself was left out.
  e.render(nullptr, 0x2, 1.0f);
  EXPECT_TRUE(gfx.mesh_adds.empty());
  EXPECT_EQ(gfx.scratch_meshes.size(), 1u);
  // The level is a local of this test and goes before the fixture's entity, so the pointer into it
  // must be dropped here.
  e.primary_region = nullptr;
}

// The flags claim a mesh but the mesh pointer is null, so drawing has to look at the pointer as
// well. The first pass must stay empty, as the strip belongs to the second.
TEST_F(EntityRender, without_a_mesh_only_the_trail_is_drawn_and_only_in_pass_2) {
  e.flag_word1 |= F1_HAS_MESH | F1_VISIBLE;
  trail_with(3);
  e.render(nullptr, 0x1, 1.0f);
  EXPECT_TRUE(gfx.scratch_meshes.empty());
  e.render(nullptr, 0x2, 1.0f);
  EXPECT_TRUE(gfx.mesh_adds.empty());
  EXPECT_EQ(gfx.scratch_meshes.size(), 1u);
}

// Each frame lasts as long as the interval, so each records one sample. Four samples in a ring of
// three put the fourth at index 0 and the write position at 1, while count stays at 3.
TEST_F(EntityRender, blur_samples_fill_the_ring_at_the_interval_and_wrap) {
  e.motion_blur_on(0.5f, 3, 0.1f);
  EXPECT_TRUE(e.has_motion_blur());
  EXPECT_TRUE(e.is_active());
  for (int i = 1; i <= 4; ++i) {
    e.rel_po.set_position(vector3d(static_cast<float>(i), 0, 0));
    e.frame_advance(0.1f);
  }
  const motion_blur_ring& ring = *e.ext->motion->blur;
  EXPECT_EQ(ring.count, 3);
  EXPECT_EQ(ring.write_position, 1);
  EXPECT_FLOAT_EQ(ring.samples[0].position.x, 4.0f);  // the fourth sample overwrote the first
  EXPECT_FLOAT_EQ(ring.samples[1].position.x, 2.0f);
  EXPECT_FLOAT_EQ(ring.samples[0].rotation.w, 1.0f);
  // The timer starts again with the full interval after a sample.
  EXPECT_FLOAT_EQ(ring.time_to_next, 0.1f);

  // Switching blur off deletes its ring at once, unlike a trail, which first fades.
  e.motion_blur_off();
  EXPECT_FALSE(e.has_motion_blur());
  EXPECT_EQ(e.ext->motion->blur, nullptr);
}

// A start with more samples than the ring has enlarges it. A count of 0 or below is refused before
// any flag or ring is set, so a ring without room is never created.
TEST_F(EntityRender, a_second_start_with_more_samples_grows_the_ring_and_a_count_below_1_is_refused) {
  e.motion_blur_on(0.5f, 2, 0.1f);
  e.motion_blur_on(0.5f, 6, 0.1f);
  EXPECT_EQ(e.ext->motion->blur->samples.size(), 6u);
  EXPECT_EQ(e.ext->motion->blur->ring_length, 6);
  // Eight samples go into a ring of six, so count has to stop at the ring length.
  for (int i = 0; i < 8; ++i) e.record_motion_samples();
  EXPECT_EQ(e.ext->motion->blur->count, 6);

  entity fresh(entity_id("FRESH"), uint32_t{0});
  test_support::report_capture capture;
  fresh.motion_blur_on(0.5f, 0, 0.1f);
  fresh.motion_trail_on(&a, &b, color32(1, 2, 3, 4), 255, 0.1f, -1, false);
  EXPECT_FALSE(fresh.has_motion_blur());
  EXPECT_FALSE(fresh.has_motion_trail());
  // The active flag is part of the check: a refused start must not leave the entity active for an
  // effect it does not have.
  EXPECT_EQ(fresh.flag_word1 & (F1_MOTION_BLUR | F1_MOTION_TRAIL | F1_ACTIVE), 0u);
  EXPECT_EQ(capture.debug_output,
            "FRESH: motion_blur_on: the sample count 0 must be above 0\n"
            "FRESH: motion_trail_on: the sample count -1 must be above 0\n");
}

// Covers both kinds of source: two entities that give the ends of the strip, and one entity whose
// axis is followed to both sides.
TEST_F(EntityRender, trail_samples_follow_two_entities_or_one_entitys_axis) {
  trail_with(0);
  EXPECT_TRUE(e.has_motion_trail());
  EXPECT_TRUE(e.is_active());
  EXPECT_FLOAT_EQ(trail()->samples[0].a.x, -1.0f);  // the start's sample 0
  EXPECT_FLOAT_EQ(trail()->samples[0].b.x, 1.0f);
  // Moving the owner moves both sources, as they are its children; marking the family makes them
  // work out their absolute positions again.
  e.rel_po.set_position(vector3d(0, 5, 0));
  e.dirty_family(false);
  e.record_motion_samples();
  EXPECT_FLOAT_EQ(trail()->samples[0].a.y, 5.0f);
  // The sample written at the start is not counted. The first recorded one takes index 0 and makes
  // the count 1.
  EXPECT_EQ(trail()->count, 1);

  struct row {
    int axis;
    vector3d offset;
  };
  // With the frame turned, the x axis points along +y and the y axis along -x, so a sample taken
  // along the world axes instead of the source's would fail.
  po turned;  // x row +y, y row -x
  turned.from_axes(vector3d(0, 1, 0), vector3d(-1, 0, 0), vector3d(0, 0, 1), vector3d(0, 0, 0));
  // The ends lie at the source's position plus and minus the axis times the length of 2. An axis
  // number outside 0 to 2, such as 7, is treated as axis 0.
  const row rows[] = {{0, vector3d(0, 2, 0)}, {1, vector3d(-2, 0, 0)}, {2, vector3d(0, 0, 2)}, {7, vector3d(0, 2, 0)}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.axis);
    entity owner(entity_id(), uint32_t{0});
    entity source(entity_id(), uint32_t{0});
    source.rel_po = turned;
    source.rel_po.set_position(vector3d(10, 0, 0));
    source.dirty_family(false);
    owner.motion_trail_on_axis(&source, 2.0f, r.axis, color32(0, 0, 255, 255), 255, 0.1f, 4, true);
    owner.record_motion_samples();
    const motion_trail_sample& s = owner.ext->motion->trail->samples[0];
    EXPECT_NEAR(s.a.x, 10 + r.offset.x, 1e-5f);
    EXPECT_NEAR(s.a.y, r.offset.y, 1e-5f);
    EXPECT_NEAR(s.a.z, r.offset.z, 1e-5f);
    EXPECT_NEAR(s.b.x, 10 - r.offset.x, 1e-5f);
    EXPECT_NEAR(s.b.y, -r.offset.y, 1e-5f);
  }
}

// A skinned mesh is stretched by the render scale of its root, while the positions of the bone
// entities are not. The samples have to apply that scale, or the trail would come loose from the
// drawn mesh.
TEST_F(EntityRender, a_source_on_a_skinned_bone_follows_the_render_scale_of_its_root) {
  entity root(entity_id("ROOT"), uint32_t{0});
  entity bone_node(entity_id("BONE"), uint32_t{0});
  bone_node.link->set_parent(&root);
  // The bone index together with the member flag marks this entity as part of the root's skinned
  // mesh; the two sources hang below it.
  bone_node.bone_index = 3;
  bone_node.flag_word2 |= F2_MEMBER;
  a.link->set_parent(&bone_node);
  b.link->set_parent(&bone_node);
  root.rel_po.set_position(vector3d(100, 0, 0));
  a.rel_po.set_position(vector3d(1, 2, 0));
  b.rel_po.set_position(vector3d(-1, 0, 4));
  root.dirty_family(false);
  root.set_render_scale(vector3d(2, 3, 0.5f));
  e.motion_trail_on(&a, &b, color32(255, 255, 255, 255), 255, 0.1f, 4, false);
  e.record_motion_samples();
  const motion_trail_sample& s = trail()->samples[0];
  // The offset from the root is scaled, not the world position: (1, 2, 0) times (2, 3, 0.5) is (2,
  // 6, 0), which added to x = 100 gives 102 and 6. For the other source (-1, 0, 4) becomes (-2, 0,
  // 2).
  EXPECT_NEAR(s.a.x, 102.0f, 1e-4f);
  EXPECT_NEAR(s.a.y, 6.0f, 1e-4f);
  EXPECT_NEAR(s.b.x, 98.0f, 1e-4f);
  EXPECT_NEAR(s.b.z, 2.0f, 1e-4f);
}

// ---- the mesh ----

TEST_F(EntityRender, the_render_colour_tints_unless_it_is_opaque_white_at_full_alpha) {
  // expected is read just when tint is true, which is why the first row can leave it empty.
  struct row {
    const char* name;
    color32 color;
    float alpha;
    bool ambient;
    bool tint;
    float expected[4];
  };
  // The alpha argument and the alpha of the colour are multiplied: 102 of 255 is 0.4, and times
  // 0.5 gives 0.2. The ambient flag asks for the tint even with opaque white, where it would
  // otherwise be left out.
  const row rows[] = {
      {"opaque white", color32(255, 255, 255, 255), 1.0f, false, false, {}},
      {"alpha argument", color32(255, 255, 255, 255), 0.5f, false, true, {1, 1, 1, 0.5f}},
      {"red", color32(255, 0, 0, 255), 1.0f, false, true, {1, 0, 0, 1}},
      {"use ambient", color32(255, 255, 255, 255), 1.0f, true, true, {1, 1, 1, 1}},
      {"both alphas", color32(0, 0, 255, 102), 0.5f, false, true, {0, 0, 1, 0.2f}},
  };
  drawable();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    gfx.mesh_adds.clear();
    e.set_render_color(r.color);
    // Assigned as a whole and not added, so the ambient flag of one row does not carry over into
    // the next.
    e.flag_word3 = r.ambient ? uint32_t{F3_USE_AMBIENT} : 0u;
    e.render(nullptr, 0x1, r.alpha);
    ASSERT_EQ(gfx.mesh_adds.size(), 1u);
    const gfxRenderParams& p = gfx.mesh_adds[0].params;
    EXPECT_EQ(p.flags & GFX_RP_ENTITY, GFX_RP_ENTITY);
    EXPECT_EQ((p.flags & GFX_RP_TINT) != 0, r.tint);
    if (r.tint) {
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p.tint[i], r.expected[i]);
    }
  }
  EXPECT_EQ(mesh.flags >> 24, 2u);
}

// The frame is sent along with the mesh when one is locked, and the flag in the parameters says
// whether the field counts. The first draw shows that it is absent by default.
TEST_F(EntityRender, a_locked_texture_frame_goes_with_the_mesh) {
  drawable();
  e.render(nullptr, 0x1, 1.0f);
  e.ifl_lock(3);  // a mesh without visual rep locks its own frame
  e.render(nullptr, 0x1, 1.0f);
  ASSERT_EQ(gfx.mesh_adds.size(), 2u);
  EXPECT_EQ(gfx.mesh_adds[0].params.flags & GFX_RP_TEXTURE_FRAME, 0u);
  EXPECT_EQ(gfx.mesh_adds[1].params.flags & GFX_RP_TEXTURE_FRAME, GFX_RP_TEXTURE_FRAME);
  EXPECT_EQ(gfx.mesh_adds[1].params.texture_frame, 3u);
  // Playing again gives up the lock; -1 stands for no locked frame.
  e.ifl_play();
  EXPECT_EQ(e.locked_texture_frame, -1);
}

// A scale can come from the render record or be hidden in the matrix. The renderer gets it
// separately in both cases, and a scale of 1 on all axes is not sent at all.
TEST_F(EntityRender, scales_come_from_the_render_record_and_from_a_scaled_po) {
  drawable();
  e.set_render_scale(vector3d(1, 1, 1));
  e.render(nullptr, 0x1, 1.0f);
  EXPECT_EQ(gfx.mesh_adds.back().params.flags & GFX_RP_SCALE, 0u);

  e.set_render_scale(vector3d(2, 1, 0.5f));
  e.render(nullptr, 0x1, 1.0f);
  EXPECT_EQ(gfx.mesh_adds.back().params.flags & GFX_RP_SCALE, GFX_RP_SCALE);
  EXPECT_FLOAT_EQ(gfx.mesh_adds.back().params.scale[0], 2.0f);
  EXPECT_FLOAT_EQ(gfx.mesh_adds.back().params.scale[2], 0.5f);

  // An absolute po whose x axis is 2 long: the renderer gets the scale and a unit matrix.
  e.set_render_scale(vector3d(1, 1, 1));
  // Rotation and scale are written into rel_po together, so the code has to take the scale from
  // the length of the axes; reading the diagonal would give wrong values for a turned frame.
  e.rel_po.make_rotate_y(0.5f);
  e.rel_po.scale_rotation(2.0f);
  e.rel_po.set_position(vector3d(3, 4, 5));
  e.dirty_family(false);
  e.set_render_depth_scale(0.5f);
  e.render(nullptr, 0x1, 1.0f);
  const auto& add = gfx.mesh_adds.back();
  EXPECT_EQ(add.params.flags & GFX_RP_SCALE, GFX_RP_SCALE);
  for (float s : add.params.scale) EXPECT_FLOAT_EQ(s, 2.0f);
  // Rows of the matrix are four floats apart, with the position in elements 12 to 14. Each axis
  // must have length 1, or the scale would be applied twice.
  for (int row = 0; row < 3; ++row) {
    const float* m = add.matrix.m + 4 * row;
    EXPECT_NEAR(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 1.0f, 1e-5f);
  }
  EXPECT_FLOAT_EQ(add.matrix.m[12], 3.0f);
  // The depth scale of 0.5 turns z = 5 into 2.5 and leaves x at 3.
  EXPECT_FLOAT_EQ(add.matrix.m[14], 2.5f);  // the depth scale on the position's z
}

// ---- the visual rep ----

TEST_F(EntityRender, the_visual_rep_draws_from_a_record_of_the_pool) {
  // Records what the rep was asked to draw. The test compares the flags handed over with the call
  // and those in the record, which must be the same.
  fake_visual_rep rep;
  fake_light_set beam_lights;
  struct row {
    const char* name;
    bool sky_kind;
    bool blur;
    uint8_t alpha;
    float alpha_factor;
    int pass_flags;
    uint32_t expected_flags;
    uint8_t expected_alpha;
  };
  // 0x8000 is the caller's own flag and has to survive in each row. The others are added from the
  // entity's state: 255 times 0.5 is cut off to 127 and makes the draw translucent, and a pass
  // word without 0x4 adds the flag for not being the shadow pass.
  const row rows[] = {
      {"plain", false, false, 255, 1.0f, 0x4, 0x8000, 255},
      {"shadow pass clear", false, false, 255, 1.0f, 0x0, 0x8000 | DRAW_NOT_SHADOW_PASS, 255},
      {"translucent", false, false, 255, 0.5f, 0x4, 0x8000 | DRAW_TRANSLUCENT, 127},
      {"blur", false, true, 200, 1.0f, 0x4, 0x8000 | DRAW_MOTION_BLUR | DRAW_TRANSLUCENT, 200},
      {"sky", true, false, 255, 1.0f, 0x4, 0x8000 | DRAW_SKY, 255},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sky sky_entity(entity_id(), uint32_t{0});
    entity plain(entity_id(), uint32_t{0});
    // Both entities exist in each row and the reference picks one, since the kind cannot be
    // switched on an existing entity.
    entity& s = r.sky_kind ? static_cast<entity&>(sky_entity) : plain;
    s.vrep = &rep;
    s.flag_word1 |= F1_HAS_MESH | F1_VISIBLE;
    s.age.time = 2.0f;
    s.set_render_color(color32(10, 20, 30, r.alpha));
    if (r.blur) s.motion_blur_on(1.0f, 2, 0.1f);
    rep.drawn.clear();
    s.render_visual_rep(77, r.pass_flags, &beam_lights, 0x8000, r.alpha_factor);
    ASSERT_EQ(rep.drawn.size(), 1u);
    const draw_record& d = rep.drawn[0].record;
    EXPECT_EQ(rep.drawn[0].pass_flags, r.expected_flags);
    EXPECT_EQ(d.flags, r.expected_flags);
    EXPECT_EQ(d.caller_word, 77);
    EXPECT_EQ(d.color.a(), r.expected_alpha);
    EXPECT_EQ(d.color.r(), 10);
    EXPECT_EQ(d.light_set, &beam_lights);
    // The animation time comes from the entity's age, which was set to 2 above.
    EXPECT_FLOAT_EQ(d.animation.time, 2.0f);
    EXPECT_FLOAT_EQ(d.scale, 1.0f);
  }
}

// The fog distance is a setting shared by all drawing, so the entity that changes it has to put it
// back after its own draw. The first draw, without the flag, must not touch it.
TEST_F(EntityRender, far_fog_draws_at_10000_and_then_restores_the_games_distance) {
  testing_support::scoped_hooks<get_visual_hooks, set_visual_hooks> hooks(fake_visual_bank::hooks());
  // The list belongs to the class and not to an object, so entries from earlier tests have to be
  // cleared.
  fake_visual_bank::fog_distances.clear();
  fake_visual_rep rep;
  e.vrep = &rep;
  e.flag_word1 |= F1_HAS_MESH | F1_VISIBLE;
  e.render_visual_rep(0, 0, nullptr, 0, 1.0f);
  EXPECT_TRUE(fake_visual_bank::fog_distances.empty());
  e.flag_word1 |= F1_FAR_FOG;
  e.render_visual_rep(0, 0, nullptr, 0, 1.0f);
  // Two entries in this order: the far distance before the draw and the former one after it.
  EXPECT_EQ(fake_visual_bank::fog_distances, (std::vector<float>{10000.0f, 250.0f}));
  EXPECT_EQ(rep.drawn.size(), 2u);
}

// The result is a bit mask: 1 for the first pass and 2 for the second, in which translucent things
// and trails are drawn.
TEST_F(EntityRender, render_passes_follow_the_rep_the_alpha_the_blur_and_the_trail) {
  struct row {
    const char* name;
    int kind;  // -1: no visual rep
    uint32_t rep_passes;
    uint8_t alpha;
    bool blur;
    bool trail;
    uint32_t expected;
  };
  // A translucent mesh goes to the second pass alone, even if its rep names both. Blur adds the
  // second pass to an opaque mesh. A billboard keeps the passes of its rep whatever its alpha or
  // blur, and a trail adds the second pass to any of them.
  const row rows[] = {
      {"nothing", -1, 0, 255, false, false, 0},
      {"trail only", -1, 0, 255, false, true, 2},
      {"opaque mesh", visual_rep::MESH, 1, 255, false, false, 1},
      {"translucent mesh", visual_rep::MESH, 1, 128, false, false, 2},
      {"translucent mesh of both passes", visual_rep::MESH, 3, 128, false, false, 2},
      {"mesh with blur", visual_rep::MESH, 1, 255, true, false, 3},
      {"billboard at alpha 128", visual_rep::BILLBOARD, 1, 128, false, false, 1},
      {"billboard with blur", visual_rep::BILLBOARD, 1, 255, true, false, 1},
      {"billboard with trail", visual_rep::BILLBOARD, 1, 255, false, true, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rep is built for the row without one as well, with MESH as a stand-by kind, but is not
    // attached to the entity there.
    fake_visual_rep rep(r.kind < 0 ? static_cast<int>(visual_rep::MESH) : r.kind);
    rep.passes = r.rep_passes;
    entity s(entity_id(), uint32_t{0});
    if (r.kind >= 0) s.vrep = &rep;
    s.set_render_color(color32(255, 255, 255, r.alpha));
    if (r.blur) s.motion_blur_on(1.0f, 2, 0.1f);
    if (r.trail) s.motion_trail_on(&a, &b, color32(1, 1, 1, 1), 255, 0.1f, 2, false);
    EXPECT_EQ(s.get_render_passes(), r.expected);
  }
}

// ---- texture-frame animation ----

TEST_F(EntityRender, ifl_lock_ignores_frames_outside_the_reps_frames) {
  fake_visual_rep rep;
  rep.frames = 4;
  e.vrep = &rep;
  struct row {
    int frame;
    int wanted;
  };
  const row rows[] = {{-1, -1}, {4, -1}, {0, 0}, {3, 3}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.frame);
    // Puts back "no wanted frame", so that an ignored call shows as -1 and not as the frame of an
    // earlier row.
    e.age.set_wanted(-1);
    e.ifl_lock(r.frame);
    EXPECT_EQ(e.age.get_wanted(), r.wanted);
  }
}

// Pausing turns the current time into a fixed frame, and playing shifts the offset so that the
// animation goes on from that frame instead of jumping to where the time has got to.
TEST_F(EntityRender, ifl_pause_holds_the_current_frame_and_ifl_play_goes_on_from_it) {
  fake_visual_rep rep;
  rep.frames = 10;
  e.vrep = &rep;
  e.age.offset = 0;
  e.age.time = 0.2f;  // frame 6 at 30 frames a second
  e.ifl_pause();
  EXPECT_EQ(e.age.get_wanted(), 6);
  e.age.time = 1.0f;
  // By now the time alone would give frame 30, which is 0 in a loop of 10. A second pause must not
  // work the frame out again.
  e.ifl_pause();  // a frame is held already
  EXPECT_EQ(e.age.get_wanted(), 6);
  e.ifl_play();
  EXPECT_EQ(e.age.get_wanted(), -1);
  // The time is still 1.0, so frame 6 can only come from an offset changed by ifl_play.
  EXPECT_EQ(e.age.get_frame(10), 6);

  // A count of -1 means that the materials disagree on their length. Both calls then print the
  // message, as there is no common frame to hold or go on from.
  rep.frames = -1;
  test_support::report_capture capture;
  e.ifl_pause();
  e.ifl_play();
  EXPECT_EQ(capture.debug_output,
            "The animation length of each material should be the same.\n"
            "The animation length of each material should be the same.\n");
}

// ---- the trail strip ----

TEST_F(EntityRender, a_fading_trail_loses_a_sample_per_draw_and_is_deleted_when_empty) {
  // Switching the trail off only starts the fading. Each draw takes one sample away before it
  // builds the strip, so five samples are drawn as 4, 3 and 2.
  trail_with(5);
  e.motion_trail_off();
  const size_t drawn_samples[] = {4, 3, 2};
  for (size_t expected : drawn_samples) {
    gfx.scratch_meshes.clear();
    e.render(nullptr, 0x2, 1.0f);
    EXPECT_EQ(gfx.scratch_meshes.size(), 1u);
    // The splines are shared by all entities and hold the points of the strip drawn last, which
    // makes the number of samples visible from outside.
    EXPECT_EQ(entity::trail_splines[0]->control_pts.size(), expected + 1);  // the head and the samples
  }
  gfx.scratch_meshes.clear();
  e.render(nullptr, 0x2, 1.0f);  // one sample left: nothing drawn
  EXPECT_TRUE(gfx.scratch_meshes.empty());
  // The draw that leaves a single sample shows nothing but keeps the trail; the next one takes the
  // last sample and deletes the ring. Ending the fade also clears the fading mark, so a later
  // trail starts fresh.
  EXPECT_TRUE(e.has_motion_trail());
  e.render(nullptr, 0x2, 1.0f);
  EXPECT_FALSE(e.has_motion_trail());
  EXPECT_EQ(trail(), nullptr);
  EXPECT_FALSE(e.ext->motion->fading);
}

// The trail must not read a source that is gone. Losing either one starts the fade by itself,
// without a call to switch the trail off.
TEST_F(EntityRender, a_trail_whose_source_is_destroyed_fades_out_from_its_samples) {
  struct row {
    const char* name;
    bool first_goes;  // else the second source goes
  } rows[] = {{"first source", true}, {"second source", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity owner(entity_id("OWNER"), uint32_t{0});
    // Held by unique_ptr so that one source can be destroyed in the middle of the test while the
    // owner and its trail live on.
    auto first = std::make_unique<entity>(entity_id("BLADE_BASE"), uint32_t{0});
    auto second = std::make_unique<entity>(entity_id("BLADE_TIP"), uint32_t{0});
    first->set_rel_position(vector3d(-1, 0, 0));
    second->set_rel_position(vector3d(1, 0, 0));
    owner.motion_trail_on(first.get(), second.get(), color32(255, 0, 0, 255), 200, 0.1f, 8, false);
    for (int i = 0; i < 3; ++i) owner.record_motion_samples();
    (r.first_goes ? first : second).reset();
    owner.record_motion_samples();  // records nothing from a gone source
    motion_trail_ring& ring = *owner.ext->motion->trail;
    // Still three: the call after the loss adds no sample and only sets the fading mark.
    EXPECT_EQ(ring.count, 3);
    EXPECT_TRUE(owner.ext->motion->fading);
    // Drawn from what it has, the head being the newest sample, until nothing is left.
    gfx.scratch_meshes.clear();
    owner.render_motion_trail(nullptr, 0x2, 1.0f);
    // The first draw leaves two samples, and the head makes three points. With no live source to
    // ask, the head repeats the newest sample, so its x values are still -1 and 1.
    ASSERT_EQ(entity::trail_splines[0]->control_pts.size(), 3u);
    EXPECT_FLOAT_EQ(entity::trail_splines[0]->control_pts[0].x, -1.0f);
    EXPECT_FLOAT_EQ(entity::trail_splines[1]->control_pts[0].x, 1.0f);
    // Two more draws bring the samples from 2 to 1 and from 1 to 0, and the last of them deletes
    // the trail.
    for (int i = 0; i < 2; ++i) owner.render_motion_trail(nullptr, 0x2, 1.0f);
    EXPECT_FALSE(owner.has_motion_trail());
  }
}

// One sample is too few for a strip. The check comes before a scratch mesh is asked for, so none
// is taken for nothing.
TEST_F(EntityRender, a_trail_of_one_sample_draws_nothing) {
  trail_with(1);
  e.render(nullptr, 0x2, 1.0f);
  EXPECT_FALSE(gfx.called("gfxCreateMesh"));
}

// The curve has n points and each step between two of them makes two triangles, so the strip has 6
// * (n - 1) corners. The mesh is created with twice that number.
TEST_F(EntityRender, the_strip_fades_from_the_head_alpha_to_nothing_halfway) {
  trail_with(3);
  e.render(nullptr, 0x2, 1.0f);
  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  const int n = static_cast<int>(entity::trail_splines[0]->curve_pts.size());
  EXPECT_TRUE(gfx.called("gfxCreateMesh(" + std::to_string(12 * (n - 1)) + ")"));
  EXPECT_TRUE(gfx.called("gfxMeshSetMaterial"));
  EXPECT_TRUE(gfx.called("gfxListAddScratchMesh(0,0)"));
  const auto& strip = gfx.scratch_meshes[0];
  ASSERT_EQ(strip.attributes.size(), static_cast<size_t>(6 * (n - 1)));
  // Triangle i's first point is A[i] with the running alpha before step i.
  EXPECT_EQ(strip.attributes[0].color >> 24, 200u);
  EXPECT_EQ((strip.attributes[0].color >> 16) & 0xff, 255u);  // red, the trail's colour
  // The alpha falls by a fixed step that brings it to 0 near the middle of the curve. For n = 21
  // the step would be 200 / 9.5, about 21.05.
  const float step = 200.0f / (n * 0.5f - 1.0f);
  int expected = 200;
  for (int i = 0; i + 1 < n; ++i) {
    EXPECT_EQ(strip.attributes[static_cast<size_t>(6 * i)].color >> 24, static_cast<uint32_t>(expected)) << i;
    // The fraction is cut off at each step, as in the drawing, so the values have to be followed
    // one by one: with a step of 21.05 they run 200, 178, 156. Computing 200 - i * step directly
    // would drift from them. The lower limit keeps the second half at 0.
    expected = std::max(0, static_cast<int>(expected - step));
  }
  EXPECT_EQ(strip.attributes[static_cast<size_t>(6 * (n - 2) + 3)].color >> 24, 0u);  // the last step's new alpha
}

TEST_F(EntityRender, a_trail_that_finds_no_scratch_mesh_is_not_drawn) {
  trail_with(3);
  // Uses up the scratch meshes, so that the one the trail asks for is refused.
  for (int i = 0; i < 512; ++i) gfxCreateMesh(1);
  // Forgets the calls made while filling up; what is found below comes from the drawing alone.
  gfx.calls.clear();
  e.render(nullptr, 0x2, 1.0f);
  // The trail has to ask for a mesh before it can learn that there is none. After that it must add
  // no section and put nothing in the draw list.
  EXPECT_TRUE(gfx.called("gfxCreateMesh"));
  EXPECT_FALSE(gfx.called("gfxMeshAddSection"));
  EXPECT_FALSE(gfx.called("gfxListAddScratchMesh"));
}

// The order of the colour arguments differs from the order of the points: the second point takes
// the last colour and the third point the middle one. Callers that build the strip have to pass
// them that way.
TEST_F(EntityRender, render_triangle_colours_p0_p1_p2_with_the_first_last_and_middle_colour) {
  // render_triangle adds to the mesh that is open, so the test opens one before the call and
  // closes it afterwards, as the trail drawing does for its whole strip.
  gfxCreateMesh(8);
  e.render_triangle(vector3d(0, 0, 0), vector3d(2, 0, 0), vector3d(0, 3, 0), color32(1, 0, 0, 10), color32(2, 0, 0, 20),
                    color32(3, 0, 0, 30), false);
  gfxCloseMesh();
  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  const auto& m = gfx.scratch_meshes[0];
  ASSERT_EQ(m.positions.size(), 3u);
  ASSERT_EQ(m.pairs.size(), 5u);
  EXPECT_EQ(m.attributes[0].color, color32(1, 0, 0, 10).word);
  EXPECT_EQ(m.attributes[1].color, color32(3, 0, 0, 30).word);
  EXPECT_EQ(m.attributes[2].color, color32(2, 0, 0, 20).word);
  EXPECT_FLOAT_EQ(m.positions[2].y, 3.0f);
  EXPECT_FLOAT_EQ(m.attributes[1].uv[0][0], 0.0f);
  // The first and last corner are doubled. Of the three triangles in the strip 0, 0, 1, 2, 2 only
  // the middle one has an area, so triangles can follow each other without being joined visibly.
  const uint16_t strip[5] = {0, 0, 1, 2, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.pairs[static_cast<size_t>(i)].position, strip[i]);
  EXPECT_FLOAT_EQ(m.centre.x, 1.0f);
  EXPECT_FLOAT_EQ(m.radius, 2.0f);
}

// ---- whether the entity needs a frame ----

TEST_F(EntityRender, needs_frame_advance_asks_for_moving_effects_and_components) {
  // set_up is a plain function pointer, which the lambdas convert to because they capture nothing.
  // The source is passed in for the row that needs a second entity for its trail.
  struct row {
    const char* name;
    void (*set_up)(entity& s, entity& source);
    bool expected;
  };
  // Each row adds one thing to a bare entity, so each reason is shown to be enough alone. A body
  // on a member does not count, and a light set counts only while the entity has a mesh and is
  // visible.
  const row rows[] = {
      {"nothing", [](entity&, entity&) {}, false},
      {"move record", [](entity& s, entity&) { s.get_move_record(); }, true},
      {"blur", [](entity& s, entity&) { s.motion_blur_on(1, 2, 0.1f); }, true},
      {"trail", [](entity& s, entity& src) { s.motion_trail_on_axis(&src, 1, 0, color32(0, 0, 0, 0), 255, 0.1f, 2, false); }, true},
      {"sound", [](entity& s, entity&) { s.sound.adopt(new sound_ifc_base(&s)); }, true},
      {"physical", [](entity& s, entity&) { s.physical.adopt(new physical_interface_base(&s)); }, true},
      {"physical member",
       [](entity& s, entity&) {
         s.physical.adopt(new physical_interface_base(&s));
         s.flag_word2 |= F2_MEMBER;
       },
       false},
      {"lit and shown",
       [](entity& s, entity&) {
         s.light_set = new fake_light_set;
         s.flag_word1 |= F1_HAS_MESH | F1_VISIBLE;
       },
       true},
      {"lit and hidden",
       [](entity& s, entity&) {
         s.light_set = new fake_light_set;
         s.flag_word1 |= F1_HAS_MESH;
       },
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity s(entity_id(), uint32_t{0});
    // The fixture's first trail entity serves as the source and outlives the entity of the row.
    r.set_up(s, a);
    EXPECT_EQ(s.needs_frame_advance(), r.expected);
  }
}

// ---- footsteps ----

TEST_F(EntityRender, footstep_signals_play_the_floor_or_the_wall_group_by_the_up_axis) {
  struct row {
    float up_y;
    const char* group;
  };
  const row rows[] = {{1.0f, "FOOTSTEP"}, {0.81f, "FOOTSTEP"}, {0.8f, "FOOTSTEP_WALL"}, {0.0f, "FOOTSTEP_WALL"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.up_y);
    entity walker(entity_id(), uint32_t{0});
    walker.hook_footstep_sounds();  // no sound component: nothing hooked
    EXPECT_EQ(walker.find_signal(entity::FOOTSTEP_L), nullptr);
    auto* sound = new footstep_sound(&walker);
    walker.sound.adopt(sound);
    // Hooked again now that there is a sound component, as the first call left nothing behind.
    walker.hook_footstep_sounds();
    // Writes one matrix element directly, without making a proper rotation, because the choice
    // reads just this number. The family is marked next so that the absolute frame picks it up.
    walker.rel_po.m[5] = r.up_y;  // the y axis row's y
    walker.dirty_family(false);
    walker.raise_signal(entity::FOOTSTEP_L);
    walker.raise_signal(entity::FOOTSTEP_R);
    const std::string expected = std::string(r.group) + " 1.0 1.0";
    // One entry for each foot: both signals lead to the same group.
    EXPECT_EQ(sound->played, (std::vector<std::string>{expected, expected}));
  }
}

// ---- the world's entry points ----

TEST_F(EntityRender, the_world_reaches_the_frame_the_drawing_and_the_effects_through_the_services) {
  // The services are global, so the table is copied before the entity's functions are installed
  // and put back at the end; later tests would otherwise run with these entries.
  const entity_services saved = get_entity_services();
  install_entity_frame_services();
  const entity_services& s = get_entity_services();
  drawable();
  e.motion_blur_on(0.5f, 4, 0.1f);
  // Called through the table and not on the entity. The blur timer going from 0.1 to 0.06 shows
  // that the call reached the entity's own frame step.
  s.frame_advance(&e, 0.04f);
  EXPECT_FLOAT_EQ(e.ext->motion->blur->time_to_next, 0.06f);
  EXPECT_TRUE(s.has_motion_blur(&e));
  EXPECT_FALSE(s.has_motion_trail(&e));
  trail_with(2);
  EXPECT_TRUE(s.has_motion_trail(&e));
  // Cleared so that the check after render sees calls from that draw and none from the steps
  // before it.
  gfx.calls.clear();
  s.render(&e, 1, 1.0f);
  EXPECT_FALSE(gfx.calls.empty());
  s.record_last_position(&e);  // the entity's end-of-frame step: nothing here
  set_entity_services(saved);
}

}  // namespace
}  // namespace zv
