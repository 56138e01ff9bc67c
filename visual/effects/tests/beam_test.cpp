// Beams: the strip's collision with the world, with beamable entities and with heroes, the
// signals of a hero passing, the "beam:" section, the drawing and the effects they run.
#include "visual/effects/beam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "core/testing/math_expect.h"
#include "visual/mesh/pmesh.h"
#include "visual/reps/visual_reps.h"
#include "visual/testing/visual_reader_test.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"
#include "world/testing/segment_entity_double.h"

namespace zv {
namespace {

// A beam that writes down the signals it raises.
class watched_beam : public beam {
public:
  using beam::beam;
  void raise_signal(int index) override {
    // Noted before the base class handles it, so the order in the vector is the order in which
    // signals were raised.
    raised.push_back(index);
    beam::raise_signal(index);
  }
  std::vector<int> raised;
};

// The box world counting the segments asked of its terrain.
class counting_world : public testing_support::box_world {
public:
  bool intersect_segment(const vector3d& a, const vector3d& b, vector3d& hit, vector3d& normal) override {
    // One count is one question to the terrain, which lets the tests tell a fresh collision pass
    // from a carried one.
    ++segments;
    return box_world::intersect_segment(a, b, hit, normal);
  }
  int segments = 0;
};

class Beam : public testing_support::visual_reader_test {
protected:
  Beam() : installed_(level) {
    world.level_space = &level.terrain();
    world.heroes[0] = nullptr;
  }
  ~Beam() override {
    world.level_space = nullptr;
    clear_mesh_bank();
  }
  // A beam at the origin along +z, filed in the box world's region.
  watched_beam& make_beam() {
    // The name comes from the number of beams held, so it starts again at BEAM0 after a clear. The
    // vector holds pointers, so references handed out earlier stay valid when it grows.
    beams_.push_back(std::make_unique<watched_beam>(entity_id(("BEAM" + std::to_string(beams_.size())).c_str()), 0u));
    watched_beam& b = *beams_.back();
    b.compute_sector(&level.terrain(), false);
    return b;
  }
  // A "beam:" section of text read into b.
  void read_section(beam& b, const std::string& body) {
    chunk_file f;
    // The closing chunkend of the beam section is added here, so a chunkend inside body closes a
    // nested section such as collision or effects.
    open_text(f, body + " chunkend");
    b.parse_instance(pooled_string("beam:"), f);
  }

  // Members are destroyed in reverse order: the beams go first, while the registry, the level and
  // the world they were made in still exist.
  testing_support::scoped_instance<entity_registry> registry;
  counting_world level;
  testing_support::box_level::installed installed_;
  world_dynamics_system world;
  testing_support::segment_entity_double entities;
  entity hero{entity_id("HERO"), 0u};
  std::vector<std::unique_ptr<watched_beam>> beams_;
};

TEST_F(Beam, starts_with_its_defaults_and_the_shared_quad_rep) {
  watched_beam& a = make_beam();
  watched_beam& b = make_beam();
  EXPECT_FLOAT_EQ(a.thickness, 0.05f);
  EXPECT_FLOAT_EQ(a.max_length, 30.0f);
  EXPECT_EQ(a.color.word, color32(255, 0, 0, 128).word);
  EXPECT_FLOAT_EQ(a.tiles_per_meter, -1.0f);
  EXPECT_EQ(a.u_b, 1.0f);
  EXPECT_TRUE(a.is_visible());
  EXPECT_NE(a.flag_word1 & F1_HAS_MESH, 0u);
  ASSERT_NE(a.vrep, nullptr);
  EXPECT_EQ(a.vrep, b.vrep);
  // Both beams use one bank entry that counts its users, so dropping a beam lowers the count and
  // leaves the mesh to the other.
  EXPECT_EQ(mesh_bank().find(pooled_string("_beam"))->count, 2);
  beams_.pop_back();
  EXPECT_EQ(mesh_bank().find(pooled_string("_beam"))->count, 1);
}

TEST_F(Beam, signals_follow_the_entitys_and_are_found_by_their_ends) {
  watched_beam& b = make_beam();
  // The beam's own signals carry on from the entity's numbers, so 38 and 39 are its first two and
  // lower ids give entity names.
  EXPECT_EQ(std::string(b.get_signal_name(38).c_str()), "beam::ENTER");
  EXPECT_EQ(std::string(b.get_signal_name(39).c_str()), "beam::LEAVE");
  EXPECT_EQ(std::string(b.get_signal_name(1).c_str()), "entity::DAMAGED");
  struct row {
    const char* name;
    int id;
  };
  // A text matches when the full name ends with it, so ENTER, beam::ENTER and ::LEAVE are all
  // found, and DAMAGED finds the entity's signal.
  for (const row& r : {row{"ENTER", 38}, row{"beam::ENTER", 38}, row{"::LEAVE", 39}, row{"DAMAGED", 1}}) {
    EXPECT_EQ(beam::find_signal(r.name), r.id) << r.name;
  }
}

TEST_F(Beam, ends_at_a_wall_and_collides_again_only_after_a_move) {
  level.add_box(vector3d(-5, -5, 10), vector3d(5, 5, 12));
  watched_beam& b = make_beam();
  b.frame_advance(0.1f);
  // The box spans z 10 to 12 and the beam starts at 0, so it stops at the near face.
  EXPECT_TRUE(test::vec_near(b.end_point, vector3d(0, 0, 10), 1e-4f));
  EXPECT_NEAR(b.length, 10.0f, 1e-4f);
  EXPECT_NE(b.beam_flags & beam::HIT_WORLD, 0u);
  EXPECT_EQ(level.segments, 1);

  // Frames without a move carry the last pass over: the same end, impact and normal, still a hit.
  const vector3d normal = b.impact_normal;
  for (int i = 0; i < 3; ++i) b.frame_advance(0.1f);
  EXPECT_EQ(level.segments, 1);
  EXPECT_TRUE(test::vec_near(b.end_point, vector3d(0, 0, 10), 1e-4f));
  EXPECT_TRUE(test::vec_near(b.impact_point, vector3d(0, 0, 10), 1e-4f));
  EXPECT_TRUE(test::vec_near(b.impact_normal, normal, 1e-6f));
  EXPECT_NE(b.beam_flags & beam::HIT_WORLD, 0u);

  // Aimed past the wall: one pass, the full length.
  b.set_point_to_point(vector3d(20, 0, 0), vector3d(20, 0, 25));
  b.frame_advance(0.1f);
  EXPECT_EQ(level.segments, 2);
  EXPECT_EQ(b.beam_flags & beam::HIT_WORLD, 0u);
  EXPECT_NEAR(b.length, 25.0f, 1e-4f);

  // Dynamic beams ask every frame.
  b.beam_flags |= beam::DYNAMIC_COLLISION;
  b.frame_advance(0.1f);
  b.frame_advance(0.1f);
  // Two frames add two passes to the earlier two, although the beam has not moved.
  EXPECT_EQ(level.segments, 4);
}

TEST_F(Beam, stops_at_beamable_entities_of_its_regions_only) {
  struct row {
    const char* name;
    bool beamable;
    bool collisions;
    uint32_t beam_flags;
    float length;
  };
  const row rows[] = {
      {"BEAMABLE", true, true, 0, 6.0f},
      {"NOT_BEAMABLE", false, true, 0, 30.0f},
      {"COLLISIONS_OFF", true, false, 0, 30.0f},
      {"NO_BEAMABLE", true, true, beam::NO_BEAMABLE, 30.0f},
  };
  // Only the first row meets all three conditions: the entity is beamable, its collisions are on
  // and the beam does not refuse beamable entities. The others run the full 30.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity box(entity_id(r.name), 0u);
    if (r.beamable) box.flag_word2 |= F2_BEAMABLE;
    box.flag_word1 = r.collisions ? (box.flag_word1 | F1_COLLISIONS) : (box.flag_word1 & ~F1_COLLISIONS);
    level.entry()->get_region()->add_entity(&box);
    // The box is listed here in every row, so the rows differ only in their flags.
    static_cast<testing_support::fake_region*>(level.entry()->get_region())->flagged.push_back(&box);
    entities.surfaces[&box] = {vector3d(0, 0, 6), vector3d(0, 0, -1)};
    watched_beam& b = make_beam();
    b.beam_flags |= r.beam_flags;
    b.frame_advance(0.1f);
    EXPECT_NEAR(b.length, r.length, 1e-4f);
    // The box lives for one turn of the loop, so the region and the surface table must drop its
    // address before it is destroyed.
    static_cast<testing_support::fake_region*>(level.entry()->get_region())->flagged.clear();
    level.entry()->get_region()->remove_entity(&box);
    entities.surfaces.erase(&box);
    beams_.clear();
  }
}

TEST_F(Beam, a_hero_passing_raises_enter_and_leave_once_each) {
  struct row {
    const char* name;
    uint32_t beam_flags;
    float length_inside;
  };
  // NO_HERO stops the hero from shortening the beam but not from being noticed: both rows expect
  // the same signals, with lengths of 5 and 30.
  for (const row& r : {row{"HERO", 0u, 5.0f}, row{"NO_HERO", beam::NO_HERO, 30.0f}}) {
    SCOPED_TRACE(r.name);
    world.heroes[1] = &hero;  // any slot is tested
    watched_beam& b = make_beam();
    b.beam_flags |= r.beam_flags;
    b.frame_advance(0.1f);  // the first frame has no length yet: heroes are tested from the next
    entities.surfaces[&hero] = {vector3d(0, 0, 5), vector3d(0, 0, -1)};
    for (int i = 0; i < 4; ++i) b.frame_advance(0.1f);
    // Four frames with the hero in the beam give a single ENTER; HERO_INSIDE remembers that he is
    // there.
    EXPECT_EQ(b.raised, std::vector<int>({beam::ENTER}));
    EXPECT_NE(b.beam_flags & beam::HERO_INSIDE, 0u);
    EXPECT_NEAR(b.length, r.length_inside, 1e-4f);
    entities.surfaces.erase(&hero);
    for (int i = 0; i < 3; ++i) b.frame_advance(0.1f);
    EXPECT_EQ(b.raised, std::vector<int>({beam::ENTER, beam::LEAVE}));
    // The beam has not moved, yet it returns to 30, because the shorter end is not kept once the
    // hero has left.
    EXPECT_NEAR(b.length, 30.0f, 1e-4f);
    world.heroes[1] = nullptr;
    beams_.clear();
  }
}

TEST_F(Beam, a_hero_inside_makes_a_static_beam_collide_every_frame) {
  level.add_box(vector3d(-5, -5, 20), vector3d(5, 5, 22));
  world.heroes[0] = &hero;
  watched_beam& b = make_beam();
  b.frame_advance(0.1f);
  entities.surfaces[&hero] = {vector3d(0, 0, 5), vector3d(0, 0, -1)};
  b.frame_advance(0.1f);  // enters: this frame's pass was the carried one
  // Counted only after the entering frame, so the difference covers just the two frames that
  // follow.
  const int before = level.segments;
  b.frame_advance(0.1f);
  b.frame_advance(0.1f);
  EXPECT_EQ(level.segments, before + 2);
  world.heroes[0] = nullptr;
}

TEST_F(Beam, reads_its_section) {
  watched_beam& b = make_beam();
  // NONE shuts out the targets and world lets the world back in, which leaves the hero and
  // beamable refusals set. The inner chunkend closes the collision list.
  read_section(b, "length 12 width 0.2 additive tiles_per_meter 2 color 0 1 0.5 1 dynamic_collision "
                  "collision: NONE world chunkend");
  EXPECT_FLOAT_EQ(b.max_length, 12.0f);
  EXPECT_FLOAT_EQ(b.thickness, 0.2f);
  EXPECT_TRUE(b.additive);
  EXPECT_FLOAT_EQ(b.tiles_per_meter, 2.0f);
  // A section colour is cut down to a byte, so 0.5 gives 127; the colour effects round 127.5 up to
  // 128. With three values given before the fourth, alpha is 255 from the final 1.
  EXPECT_EQ(b.color.word, color32(0, 255, 127, 255).word);
  EXPECT_EQ(b.beam_flags, beam::DYNAMIC_COLLISION | beam::NO_HERO | beam::NO_BEAMABLE);
  EXPECT_EQ(b.get_render_passes() & PASS_TRANSLUCENT, PASS_TRANSLUCENT);

  // "dir" turns the beam and scales its length by the direction's.
  watched_beam& down = make_beam();
  // The direction is 2 long, yet the length stays 4: here the vector only sets which way the beam
  // points.
  read_section(down, "length 4 dir 0 0 -2");
  EXPECT_TRUE(test::vec_near(down.get_abs_po()->get_z_facing(), vector3d(0, 0, -1), 1e-5f));
  EXPECT_FLOAT_EQ(down.max_length, 4.0f);
  watched_beam& still = make_beam();
  // A length of 0 gives no distance to aim along, so the beam keeps facing +z.
  read_section(still, "length 0 dir 1 0 0");
  EXPECT_TRUE(test::vec_near(still.get_abs_po()->get_z_facing(), vector3d(0, 0, 1), 1e-6f));

  // Colours beyond 0..1 are held to it, not wrapped.
  watched_beam& bright = make_beam();
  // Limiting comes before the conversion to a byte: 2 and 1e30 give 255, -1 gives 0 and 0.5 gives
  // 127.
  read_section(bright, "color 2 -1 1e30 0.5");
  EXPECT_EQ(bright.color.word, color32(255, 0, 255, 127).word);

  watched_beam& odd = make_beam();
  EXPECT_NE(fatal_of([&] { read_section(odd, "glow 3"); }).find("unknown keyword 'glow' in beam section"),
            std::string::npos);
}

TEST_F(Beam, point_to_point_turns_z_towards_the_target) {
  struct row {
    const char* name;
    vector3d to;
  };
  // DOWN_Z is the special case: the target lies exactly opposite the beam's first facing, where
  // the two directions define no single axis to turn about.
  for (const row& r : {row{"UP_Z", vector3d(0, 0, 3)}, row{"DOWN_Z", vector3d(0, 0, -3)}, row{"SIDEWAYS", vector3d(4, 0, 0)},
                       row{"SLANT", vector3d(1, 2, 2)}}) {
    SCOPED_TRACE(r.name);
    watched_beam& b = make_beam();
    // One frame first, so there is a collision result for the new ends to make invalid.
    b.frame_advance(0.1f);
    b.set_point_to_point(vector3d(1, 1, 1), vector3d(1, 1, 1) + r.to);
    EXPECT_EQ(b.beam_flags & beam::COLLISION_VALID, 0u);
    EXPECT_FLOAT_EQ(b.max_length, r.to.length());
    EXPECT_TRUE(test::vec_near(b.get_abs_po()->get_z_facing(), r.to * (1.0f / r.to.length()), 1e-5f));
    EXPECT_TRUE(test::vec_near(b.get_abs_position(), vector3d(1, 1, 1), 1e-6f));
  }
}

TEST_F(Beam, draws_one_quad_facing_the_hero) {
  watched_beam& b = make_beam();
  // The frame sets the length that the drawing uses; the beam has none before it.
  b.frame_advance(0.1f);
  b.render(nullptr, 2, 1.0f);
  EXPECT_TRUE(gfx.scratch_meshes.empty()) << "no hero: nothing to face";

  hero.set_rel_position(vector3d(3, 0, 10));
  world.heroes[0] = &hero;
  b.tiles_per_meter = 0.5f;
  b.render(nullptr, 2, 1.0f);
  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  const auto& m = gfx.scratch_meshes[0];
  ASSERT_EQ(m.positions.size(), 4u);
  // The strip is at right angles to the hero's direction (x): its width runs along y.
  EXPECT_FLOAT_EQ(m.positions[0].y, -0.025f);
  EXPECT_FLOAT_EQ(m.positions[1].y, 0.025f);
  EXPECT_FLOAT_EQ(m.positions[0].x, 0.0f);
  EXPECT_FLOAT_EQ(m.positions[2].z, 30.0f);
  // The far edge starts from 1 and gains 0.5 * 30 tiles less the 1 already there, giving 15, so
  // tiles keep their size however long the beam is.
  EXPECT_FLOAT_EQ(m.attributes[2].uv[0][1], 1.0f + 0.5f * 30.0f - 1.0f);
  EXPECT_EQ(m.attributes[0].color, b.color.word);
  EXPECT_FLOAT_EQ(m.centre.z, 15.0f);
  EXPECT_FLOAT_EQ(m.radius, 15.0f);
  EXPECT_EQ(m.material.blend_mode, 2u);

  b.additive = true;
  b.render(nullptr, 2, 1.0f);
  ASSERT_EQ(gfx.scratch_meshes.size(), 2u);
  EXPECT_EQ(gfx.scratch_meshes[1].material.blend_mode, 3u);

  // Seen along its axis, or shown from past its end: nothing.
  hero.set_rel_position(vector3d(0, 0.01f, 40));
  b.render(nullptr, 2, 1.0f);
  hero.set_rel_position(vector3d(3, 0, 10));
  // The start equals the length of 30, so nothing is left to draw. The count below stays at 2 for
  // both cases.
  b.start = 30.0f;
  b.render(nullptr, 2, 1.0f);
  EXPECT_EQ(gfx.scratch_meshes.size(), 2u);
  world.heroes[0] = nullptr;
}

// The scroll was a loop of whole steps, which never ended once a coordinate passed 2^24 (taking
// 1 away changes nothing there) or became infinite: set_uv_anim(2e9, 0) from a script hung the
// game. Where the steps end, the result is theirs to the bit.
TEST_F(Beam, the_uv_scroll_wraps_any_speed_as_whole_steps_would) {
  const float nan = std::nanf("");
  const float inf = HUGE_VALF;
  struct row {
    const char* what;
    float u_speed, v_speed, dt;
    int frames;
    bool stepped;  // whole steps of 1 end for these: the result must be theirs
  };
  // The slow row wraps in both directions: u gains 0.03 a frame and passes 1 once in 40 frames, v
  // loses 0.07 and passes -1 twice. At 2e9, one frame adds about 3.3e7, beyond 2^24.
  const row rows[] = {
      {"slow", 0.3f, -0.7f, 0.1f, 40, true},
      {"fast", 1000.0f, -1000.0f, 0.1f, 5, true},
      {"faster", 123456.7f, 98765.4f, 1.0f / 60.0f, 3, true},
      {"past_2_to_the_24", 2e9f, -2e9f, 1.0f / 60.0f, 3, false},
      {"infinite", inf, -inf, 0.1f, 2, false},
      {"nan", nan, 0.5f, 0.1f, 2, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    watched_beam& b = make_beam();
    b.uv_anim = true;
    b.u_speed = r.u_speed;
    b.v_speed = r.v_speed;
    float ua = 0.0f, ub = 1.0f, va = 0.0f, vb = 1.0f;
    for (int i = 0; i < r.frames; ++i) {
      b.frame_advance(r.dt);
      // The whole steps might not end for these rows, and a NaN equals nothing, so they get only
      // the range checks after the loop.
      if (!r.stepped) continue;
      // Both ends of a pair move together and wrap on the first one's test, so their distance is
      // kept. The comparisons are exact, so the additions must come in this order.
      ua += r.dt * r.u_speed, ub += r.dt * r.u_speed, va += r.dt * r.v_speed, vb += r.dt * r.v_speed;
      while (ua >= 1.0f) ua -= 1.0f, ub -= 1.0f;
      while (ua <= -1.0f) ua += 1.0f, ub += 1.0f;
      while (va >= 1.0f) va -= 1.0f, vb -= 1.0f;
      while (va <= -1.0f) va += 1.0f, vb += 1.0f;
      EXPECT_EQ(b.u_a, ua) << "frame " << i;
      EXPECT_EQ(b.u_b, ub) << "frame " << i;
      EXPECT_EQ(b.v_a, va) << "frame " << i;
      EXPECT_EQ(b.v_b, vb) << "frame " << i;
    }
    for (float c : {b.u_a, b.v_a}) {
      // A NaN fails both comparisons, so this also requires that a NaN speed leaves an ordinary
      // number behind.
      EXPECT_TRUE(c > -1.0f && c < 1.0f) << c;
    }
    // The second ends follow the first and may pass 1, so they only have to be finite.
    EXPECT_TRUE(std::isfinite(b.u_b) && std::isfinite(b.v_b));
  }
}

TEST_F(Beam, section_effects_run_on_instances_only_and_the_later_list_wins) {
  watched_beam& prototype = make_beam();
  read_section(prototype, "effects: width: looping chunkend width: start 0.5 end 0.5 duration 0.5 chunkend chunkend");
  ASSERT_EQ(prototype.effects.size(), 2u);
  // Lists read into a prototype have no owner, so its frame leaves the thickness at the default
  // 0.05. Making an instance copies them with the instance as owner.
  EXPECT_EQ(prototype.effects[0]->owner, nullptr);
  prototype.frame_advance(0.1f);
  EXPECT_FLOAT_EQ(prototype.thickness, 0.05f);

  std::unique_ptr<entity> made(prototype.make_instance(entity_id("COPY"), 0u));
  auto& copy = static_cast<beam&>(*made);
  ASSERT_EQ(copy.effects.size(), 2u);
  EXPECT_EQ(copy.effects[0]->get_id(), 0);
  EXPECT_EQ(copy.effects[1]->get_id(), 1);
  EXPECT_EQ(copy.next_effect_id, 0);
  copy.frame_advance(0.1f);
  // The looping list writes 0.02 in this frame and the later one then writes 0.5 over it, so the
  // order of the lists decides.
  EXPECT_FLOAT_EQ(copy.thickness, 0.5f) << "the second list writes after the first";
  for (int i = 0; i < 6; ++i) copy.frame_advance(0.1f);
  // The second list has finished and is gone; the looping one runs on alone.
  ASSERT_EQ(copy.effects.size(), 1u);
  // The copied lists kept ids 0 and 1 but the counter did not move on, so the new list shares id 0
  // with the looping one.
  EXPECT_EQ(copy.add_width_effect(1, 2, 1, 0, -1, false), 0) << "the instance's ids start again at 0";
  copy.kill_effect(0, true);
  EXPECT_FLOAT_EQ(copy.thickness, 0.075f) << "the first list with id 0 is killed, its end applied";
  copy.frame_advance(0.1f);
  // The killed looping list is gone after this frame, and the list added above is the one left.
  EXPECT_EQ(copy.effects.size(), 1u);
}

}  // namespace
}  // namespace zv
