// One body's step: integration (with and without a capsule, gravity, frozen and stationary bodies,
// spin, scripted moves, zero steps), bounce and stick, the stationary velocity, and the floor
// following in its two modes; a capsule dropped on a floor comes to rest.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "core/testing/math_expect.h"
#include "entity/base/link_interface.h"
#include "entity/entity_services.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/testing/physics_frame.h"
#include "entity/physics/tests/physics_support.h"
#include "world/testing/fake_colgeom.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::body;
using testing_support::level_maker_name;
using testing_support::make_body;
using testing_support::make_box_world;
using testing_support::make_capsule_body;
using testing_support::recording_ai;
using pi = physical_interface;

constexpr float pi_f = 3.14159265f;

// Each test runs once per level maker, so an expected number here has to hold for the box world
// and for the terrain queries alike. Bodies made inside a test are its locals and are destroyed
// before the level the fixture holds.
class PhysicsStep : public testing_support::level_test {
protected:
  // The plane y = 0 with its normal up. Tests that don't call this or add solids of their own run
  // in an empty level, where nothing can stop a body.
  void add_floor() { level->add_half_space(vector3d(0, 1, 0), 0.0f); }
  // A capsule standing on its origin: base sphere 0.25 up, end 1 above it.
  static std::unique_ptr<entity> capsule_at(const char* name, const vector3d& p) {
    // In the entity's own frame the capsule reaches from 0.25 - 0.25 = 0 to 1.25 + 0.25 = 1.5, so
    // the entity's position is where its feet are.
    return make_capsule_body(name, p, {0, 0.25f, 0}, {0, 1.25f, 0}, 0.25f);
  }
};

INSTANTIATE_TEST_SUITE_P(Levels, PhysicsStep, ::testing::Values(&make_box_world, &testing_support::make_terrain_level),
                         level_maker_name());

// Pins the double move of a body that has no capsule. At (3, 0, -1.5) for 0.1 s one move is (0.3,
// 0, -0.15), and without a capsule the body ends (0.6, 0, -0.3) away. The reported velocity is the
// same in both rows, so code that predicts a position from the velocity must know which kind of
// body it has.
TEST_P(PhysicsStep, a_body_without_forces_moves_its_velocity_once_with_a_capsule_and_twice_without) {
  struct row {
    const char* name;
    bool capsule;
    float times;
  } rows[] = {{"capsule", true, 1.0f}, {"no capsule", false, 2.0f}};
  for (const row& r : rows) {
    auto e = r.capsule ? capsule_at("MOVER", {0, 5, 0}) : make_body("MOVER", {0, 5, 0});
    body(*e).mass = 0.0f;
    body(*e).velocity = vector3d(3, 0, -1.5f);
    body(*e).integrate(0.1f);
    EXPECT_TRUE(vec_near(e->get_abs_position(), vector3d(0, 5, 0) + vector3d(0.3f, 0, -0.15f) * r.times)) << r.name;
    EXPECT_TRUE(vec_near(body(*e).velocity, {3, 0, -1.5f})) << r.name;
    // The flag has to be raised on both paths, whichever way the body was moved.
    EXPECT_TRUE(e->flag_word2 & F2_REFILE_PENDING) << r.name;
  }
}

// The body travels at the mean of its old and new velocity. With dt = 1/30 the change is -0.3267,
// its half -0.1633, so it moves (2 - 0.1633) / 30 = 0.0612 up and leaves with 1.6733. Moving by
// the full change would give 0.0558 and fail.
TEST_P(PhysicsStep, gravity_spread_over_the_step_falls_by_v_dt_plus_half_g_dt_squared) {
  struct row {
    const char* name;
    bool capsule;
    float times;
  } rows[] = {{"capsule", true, 1.0f}, {"no capsule", false, 2.0f}};
  const float dt = 1.0f / 30.0f;
  for (const row& r : rows) {
    auto e = r.capsule ? capsule_at("FALLER", {0, 5, 0}) : make_body("FALLER", {0, 5, 0});
    physical_interface& b = body(*e);
    b.mass = 2.0f;
    b.velocity = vector3d(0, 2, 0);
    // What the gravity controller gives a body of mass 2 for the step.
    b.apply_force(vector3d(0, -(dt * b.mass * 9.8f), 0), false);
    b.integrate(dt);
    const float fall = 2.0f * dt - 0.5f * 9.8f * dt * dt;
    EXPECT_NEAR(e->get_abs_position().y, 5.0f + fall * r.times, 1e-5f) << r.name;
    EXPECT_NEAR(b.velocity.y, 2.0f - 9.8f * dt, 1e-5f) << r.name;
    // The half change used by this step is kept in previous_half, while both pending values go
    // back to zero. If they stayed, the next step would apply the same force again.
    EXPECT_TRUE(vec_near(b.previous_half, {0, -0.5f * 9.8f * dt, 0})) << r.name;
    EXPECT_TRUE(vec_near(b.pending_change, {0, 0, 0})) << r.name;
    EXPECT_TRUE(vec_near(b.pending_half, {0, 0, 0})) << r.name;
  }
}

// Being held still also throws away what was stored up: neither the old velocity nor the pending
// force may be left to act once the body is free again.
TEST_P(PhysicsStep, a_frozen_or_stationary_body_loses_its_motion_and_forces_and_stays) {
  struct row {
    const char* name;
    bool frozen;
    bool stationary;
  } rows[] = {{"frozen", true, false}, {"stationary", false, true}};
  for (const row& r : rows) {
    auto e = make_body("STILL", {1, 2, 3});
    physical_interface& b = body(*e);
    b.velocity = vector3d(4, 0, 0);
    b.angular_velocity = vector3d(0, 1, 0);
    b.apply_force(vector3d(0, -2, 0), false);
    if (r.frozen) b.flags |= pi::FROZEN;
    if (r.stationary) e->set_stationary(true);
    b.integrate(0.1f);
    EXPECT_TRUE(vec_near(e->get_abs_position(), {1, 2, 3})) << r.name;
    EXPECT_TRUE(vec_near(b.velocity, {0, 0, 0})) << r.name;
    EXPECT_TRUE(vec_near(b.angular_velocity, {0, 0, 0})) << r.name;
    EXPECT_TRUE(vec_near(b.pending_change, {0, 0, 0})) << r.name;
    EXPECT_TRUE(vec_near(b.pending_half, {0, 0, 0})) << r.name;
  }
}

// A velocity worked out as distance over time would be 0 / 0 in this step, so the old one has to
// come through unchanged.
TEST_P(PhysicsStep, a_step_of_no_time_keeps_the_velocity) {
  auto e = capsule_at("PAUSED", {0, 5, 0});
  body(*e).velocity = vector3d(1, 2, 3);
  body(*e).integrate(0.0f);
  EXPECT_TRUE(vec_near(body(*e).velocity, {1, 2, 3}));
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 5, 0}));
}

TEST_P(PhysicsStep, the_spin_of_the_step_turns_the_axes_and_keeps_the_position) {
  auto e = capsule_at("SPINNER", {1, 5, 0});
  // Half a turn per second for 0.5 s is a quarter turn about y, the same pi / 2 that the expected
  // rotation is built from.
  body(*e).angular_velocity = vector3d(0, pi_f, 0);
  body(*e).integrate(0.5f);
  po quarter;
  quarter.make_rotate_vector(vector3d(0, pi_f / 2, 0));
  EXPECT_TRUE(vec_near(e->get_abs_po()->get_z_facing(), quarter.xform_vector(z_axis)));
  // Guards against both sides of the comparison above being unturned: after a quarter turn the z
  // axis must lie along x. The sign is left open because the line above already fixes the
  // direction.
  EXPECT_NEAR(std::fabs(e->get_abs_po()->get_z_facing().x), 1.0f, 1e-5f);
  EXPECT_TRUE(vec_near(e->get_abs_position(), {1, 5, 0}));
}

TEST_P(PhysicsStep, a_scripted_move_goes_through_the_solver_and_a_falling_body_is_not_lifted_by_it) {
  struct row {
    const char* name;
    bool on_floor;
    float y;  // where the body ends
  } rows[] = {
      {"standing", true, 5.5f},
      // Falling with gravity: the move's upward part is dropped.
      {"falling", false, 5.0f},
  };
  const float dt = 0.25f;
  for (const row& r : rows) {
    auto e = capsule_at("RIDER", {0, 5, 0});
    physical_interface& b = body(*e);
    // The flag by itself adds no pull in integrate. No force is applied here, so the velocity
    // stays (2, 0, 0); the flag matters only together with on_floor, to decide whether the upward
    // part of the move counts.
    b.flags |= pi::GRAVITY;
    b.on_floor = r.on_floor;
    b.velocity = vector3d(2, 0, 0);
    // The frame has carried the body by its scripted move already.
    move_record& m = e->get_move_record();
    // The move is given twice on purpose: as the pending record and as the position already
    // reached. The step must not add it again, so z ends at 1 and not 2, while the body's own
    // velocity adds 2 * 0.25 = 0.5 along x.
    m.move_pending = true;
    m.pending.make_translate(vector3d(0, 0.5f, 1));
    e->set_rel_position(vector3d(0, 5.5f, 1));
    b.integrate(dt);
    EXPECT_TRUE(vec_near(e->get_abs_position(), {0.5f, r.y, 1})) << r.name;
    // The velocity is the body's own.
    EXPECT_TRUE(vec_near(b.velocity, {2, 0, 0})) << r.name;
  }
}

// For a stationary body without a capsule the velocity is the scripted move over the time: 0.5 /
// 0.25 = 2 along x. With no move pending it becomes zero. A zero dt, a body that is not stationary
// or one with a capsule leaves the velocity as it was.
TEST_P(PhysicsStep, a_stationary_body_takes_the_velocity_of_its_scripted_move) {
  struct row {
    const char* name;
    bool stationary;
    bool capsule;
    bool moved;
    float dt;
    vector3d velocity;
  } rows[] = {
      {"platform moved by script", true, false, true, 0.25f, {2, 0, 0}},
      {"platform at rest", true, false, false, 0.25f, {0, 0, 0}},
      {"no time", true, false, true, 0.0f, {7, 7, 7}},
      {"moving body", false, false, true, 0.25f, {7, 7, 7}},
      {"capsule", true, true, true, 0.25f, {7, 7, 7}},
  };
  for (const row& r : rows) {
    auto e = r.capsule ? capsule_at("PLATFORM", {0, 0, 0}) : make_body("PLATFORM", {0, 0, 0});
    e->set_stationary(r.stationary);
    // A value that no row would compute, so that a velocity left alone can be told from one set to
    // zero.
    body(*e).velocity = vector3d(7, 7, 7);
    if (r.moved) {
      e->get_move_record().move_pending = true;
      e->get_move_record().pending.make_translate(vector3d(0.5f, 0, 0));
    }
    body(*e).update_stationary_velocity(r.dt);
    EXPECT_TRUE(vec_near(body(*e).velocity, r.velocity)) << r.name;
  }
}

// The world frame reaches it through the entity services once the physics installed its entry.
TEST_P(PhysicsStep, the_world_frames_motion_velocity_entry_is_the_stationary_velocity) {
  // The services are shared by the whole process. They are copied before the physics puts its
  // entry in and written back at the end, so later tests find them as they were.
  const entity_services saved = get_entity_services();
  install_physics_services();
  const auto update = get_entity_services().update_motion_velocity;
  ASSERT_NE(update, nullptr);
  auto e = make_body("PLATFORM", {0, 0, 0});
  e->set_stationary(true);
  e->get_move_record().move_pending = true;
  e->get_move_record().pending.make_translate(vector3d(0.5f, 0, 0));
  update(e.get(), 0.25f);
  EXPECT_TRUE(vec_near(body(*e).velocity, {2, 0, 0}));
  entity plain(entity_id("PLAIN"), entity_flavor::ENTITY, 0u);
  update(&plain, 0.25f);  // no body: nothing to update
  update(nullptr, 0.25f);
  set_entity_services(saved);
}

// ---- bounce and stick ----

TEST_P(PhysicsStep, a_bouncing_body_leaves_the_surface_with_its_speed_shared_by_the_factors) {
  struct row {
    const char* name;
    vector3d start, velocity, expected;
  } rows[] = {
      {"straight down", {0, 0.1f, 0}, {0, -10, 0}, {0, 5, 0}},
      {"grazing", {0, 0.02f, 0}, {10, -1, 0}, {6.5f, 0.5f, 0}},
  };
  add_floor();
  for (const row& r : rows) {
    auto e = make_body("BALL", r.start);
    physical_interface& b = body(*e);
    b.flags |= pi::ENABLED | pi::BOUNCY;
    b.velocity = r.velocity;
    // In the grazing row one move of 1/60 s goes down 0.0167, less than the 0.02 to the floor. The
    // two moves of a body without a capsule cover 0.0333, so starting it higher could make it miss
    // the floor in this frame.
    b.frame_advance(1.0f / 60.0f);
    EXPECT_TRUE(vec_near(b.velocity, r.expected, 1e-4f)) << r.name;
    EXPECT_NEAR(b.bounce_position.y, 0.0f, 1e-5f) << r.name;
    EXPECT_TRUE(vec_near(b.bounce_normal, {0, 1, 0})) << r.name;
    // Put back off the surface by 0.1 (no visual radius) against its way in.
    vector3d back = -r.velocity;
    // For the grazing row this is about (-0.995, 0.0995, 0): the body ends only 0.00995 above the
    // floor but 0.0995 back along x.
    back.normalize();
    EXPECT_TRUE(vec_near(e->get_abs_position(), b.bounce_position + back * 0.1f)) << r.name;
    EXPECT_TRUE(b.flags & pi::HAS_BOUNCED) << r.name;
    EXPECT_TRUE(e->test_raised(entity::BOUNCED)) << r.name;
  }
}

// With no velocity there is no way in to back out along, and a zero vector has no direction to
// normalize. The hit's normal is used in its place: (1, 0, 0) + 0.1 * (0, 0, 1).
TEST_P(PhysicsStep, a_bouncing_body_at_rest_is_put_off_the_surface_along_the_normal) {
  auto e = make_body("BALL", {0, 0, 0});
  body(*e).flags |= pi::BOUNCY;
  body(*e).respond_to_hit({1, 0, 0}, {0, 0, 1}, nullptr);
  EXPECT_TRUE(vec_near(e->get_abs_position(), {1, 0, 0.1f}));
  EXPECT_TRUE(vec_near(body(*e).velocity, {0, 0, 0}));
}

TEST_P(PhysicsStep, has_bounced_lasts_one_step) {
  add_floor();
  auto e = make_body("BALL", {0, 0.1f, 0});
  physical_interface& b = body(*e);
  b.flags |= pi::ENABLED | pi::BOUNCY;
  b.velocity = vector3d(0, -10, 0);
  b.frame_advance(1.0f / 60.0f);
  ASSERT_TRUE(b.flags & pi::HAS_BOUNCED);
  // The body now leaves the floor at 5 per second from 0.1 above it, so this step has no hit of
  // its own and the flag can only go by being cleared.
  b.frame_advance(1.0f / 60.0f);
  EXPECT_FALSE(b.flags & pi::HAS_BOUNCED);
}

// Both rows hit at the origin and end 0.025 from it, but in opposite senses. A kept facing is
// backed off against itself, 0 - 0.025 along z. A facing turned to the normal is moved out along
// it, 0 + 0.025 along y.
TEST_P(PhysicsStep, a_body_sticking_to_the_level_stays_where_it_hit_for_good) {
  struct row {
    const char* name;
    bool orient;
    vector3d position, facing;
  } rows[] = {
      // Its facing kept, backed off along it.
      {"keeping its facing", false, {0, 0, -0.025f}, {0, 0, 1}},
      // Turned to face along the normal, off the surface.
      {"turned to the surface", true, {0, 0.025f, 0}, {0, 1, 0}},
  };
  add_floor();
  for (const row& r : rows) {
    auto e = make_body("DART", {0, 0.1f, 0});
    physical_interface& b = body(*e);
    // Sticky and bouncy are set together to show that sticking wins: the velocity ends at zero,
    // not at the 5 upward of a bounce, and gravity is taken off the body.
    b.flags |= pi::ENABLED | pi::STICKY | pi::BOUNCY | pi::GRAVITY;
    if (r.orient) b.flags |= pi::STICKY_ORIENT;
    b.velocity = vector3d(0, -10, 0);
    b.frame_advance(1.0f / 60.0f);
    EXPECT_TRUE(b.flags & pi::IS_STUCK) << r.name;
    EXPECT_FALSE(b.flags & pi::GRAVITY) << r.name;
    EXPECT_TRUE(vec_near(b.velocity, {0, 0, 0})) << r.name;
    EXPECT_TRUE(vec_near(e->get_abs_position(), r.position)) << r.name;
    EXPECT_TRUE(vec_near(e->get_abs_po()->get_z_facing(), r.facing)) << r.name;
    // Gravity or velocity left over from the hit would show as drift over these ten frames.
    for (int i = 0; i < 10; ++i) b.frame_advance(1.0f / 60.0f);
    EXPECT_TRUE(b.flags & pi::IS_STUCK) << r.name;
    EXPECT_TRUE(vec_near(e->get_abs_position(), r.position)) << r.name;
  }
}

// What lets the body go is the mover dying while the body is stuck to it. A mover that had no hit
// points when it was struck keeps the body, even though by the last step both movers are at zero.
TEST_P(PhysicsStep, a_body_stuck_to_a_mover_follows_it_and_falls_when_it_dies) {
  struct row {
    const char* name;
    bool dead_when_hit;
    bool released;
  } rows[] = {{"alive when hit", false, true}, {"dead already", true, false}};
  // One mover per row, side by side, each a sphere of radius 0.5 whose top is at y = 0.1 (a capsule
  // whose ends meet: the level's collision lists hold only entities with collision geometry).
  std::vector<std::unique_ptr<entity>> movers;
  // The movers stand 10 apart, so a dart in one row can't touch the other row's mover. They are
  // all registered with the level before the first dart flies and outlive every dart.
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string name = "MOVER_" + std::to_string(i);
    movers.push_back(std::make_unique<entity>(entity_id(name.c_str()), F1_COLLISIONS | F1_VISIBLE));
    entity& m = *movers.back();
    m.flag_word2 |= F2_BEAMABLE;
    m.set_radius(0.5f);
    m.set_rel_position({10.0f * static_cast<float>(i), -0.4f, 0});
    m.get_extension().geometry = new testing_support::placed_capsule(&m, {0, 0, 0}, {0, 0, 0}, 0.5f);
    m.update_colgeom_po(nullptr);
    m.damage.adopt(new damage_interface_base(&m));
    // Set before the hit, so the body finds this mover dead at the moment it sticks.
    if (rows[i].dead_when_hit) m.damage.base()->hit_points.value = 0;
    level->add_obstacle(m);
  }
  for (size_t i = 0; i < std::size(rows); ++i) {
    const row& r = rows[i];
    entity& mover = *movers[i];
    const float x = 10.0f * static_cast<float>(i);
    auto e = make_body("DART", {x, 0.5f, 0});
    physical_interface& b = body(*e);
    b.flags |= pi::ENABLED | pi::STICKY;
    // One move of 1/60 s covers 0.5, enough for the 0.4 from the start down to the top of the
    // sphere at 0.1.
    b.velocity = vector3d(0, -30, 0);
    b.frame_advance(1.0f / 60.0f);
    ASSERT_TRUE(b.flags & pi::IS_STUCK) << r.name;
    EXPECT_EQ(e->link->parent, &mover) << r.name;
    // The same 0.025 against the kept z facing as when sticking to the level.
    EXPECT_TRUE(vec_near(e->get_abs_position(), {x, 0.1f, -0.025f})) << r.name;
    // No step runs between this and the next check: the parent link alone carries the body, so its
    // absolute position follows at once.
    mover.set_rel_position({x + 2, -0.4f, 0});
    EXPECT_TRUE(vec_near(e->get_abs_position(), {x + 2, 0.1f, -0.025f})) << r.name;
    // For the row that was dead already this changes nothing, which is why that body stays stuck.
    mover.damage.base()->hit_points.value = 0;
    // The step that notices the death only releases: link cleared and gravity switched on, with
    // the body still where it was. The fall begins later.
    b.frame_advance(1.0f / 60.0f);
    EXPECT_EQ((b.flags & pi::IS_STUCK) == 0, r.released) << r.name;
    EXPECT_EQ(e->link->parent == nullptr, r.released) << r.name;
    EXPECT_EQ((b.flags & pi::GRAVITY) != 0, r.released) << r.name;
    // Let go where it was carried to.
    EXPECT_TRUE(vec_near(e->get_abs_position(), {x + 2, 0.1f, -0.025f})) << r.name;
  }
}

// The level is empty and the velocity would carry the body 0.1 along each axis, so an unchanged
// position means the step never moved it. The pending force is dropped as well and can't pile up
// while the body is out of sight.
TEST_P(PhysicsStep, an_ai_body_that_is_not_visible_only_stops) {
  auto e = make_body("GUARD", {0, 5, 0});
  e->ai = new recording_ai(e.get());
  e->set_visible(false);
  physical_interface& b = body(*e);
  b.flags |= pi::ENABLED;
  b.velocity = vector3d(1, 1, 1);
  b.angular_velocity = vector3d(0, 1, 0);
  b.apply_force(vector3d(0, -1, 0), false);
  b.frame_advance(0.1f);
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 5, 0}));
  EXPECT_TRUE(vec_near(b.velocity, {0, 0, 0}));
  EXPECT_TRUE(vec_near(b.angular_velocity, {0, 0, 0}));
  EXPECT_TRUE(vec_near(b.pending_change, {0, 0, 0}));
}

// ---- floor following ----

TEST_P(PhysicsStep, under_gravity_a_body_lands_by_how_far_its_feet_are_above_the_floor) {
  struct row {
    const char* name;
    float rising;  // y of the velocity
    bool was_on_floor;
    float feet;  // above the floor
    bool force;
    bool lands;
  } rows[] = {
      {"falling, just under 0.2 above", -1, false, 0.19f, false, true},
      {"falling, just over 0.2 above", -1, false, 0.21f, false, false},
      {"standing, a step down", 0, true, 0.99f, false, true},
      {"standing, too far down", 0, true, 1.01f, false, false},
      {"rising, feet under the floor", 1, false, -0.01f, false, true},
      {"rising, feet over the floor", 1, false, 0.01f, false, false},
      {"snapped from high above", -1, false, 5.0f, true, true},
  };
  level->add_box({-10, -10, -10}, {10, 0, 10});
  for (const row& r : rows) {
    auto e = make_body("WALKER", {1, r.feet, 2});
    // An open point above the floor. The row with its feet at -0.01 starts inside the box, and
    // this gives it a last position outside solid space, unlike the lost body further down.
    e->get_move_record().last_position = vector3d(1, 0.5f, 2);
    physical_interface& b = body(*e);
    b.flags |= pi::GRAVITY;
    b.velocity = vector3d(0, r.rising, 0);
    b.was_on_floor = r.was_on_floor;
    // Set in every row, so the check after a landing shows that landing is what clears it.
    b.flags |= pi::LAUNCHED;
    b.update_floor(r.force);
    EXPECT_EQ(b.on_floor, r.lands) << r.name;
    EXPECT_EQ(b.was_on_floor, r.lands) << r.name;
    // The height is stored even when the body is too far away to land.
    EXPECT_NEAR(b.floor_height, 0.0f, 1e-6f) << r.name;
    if (r.lands) {
      EXPECT_TRUE(vec_near(e->get_abs_position(), {1, 0, 2})) << r.name;
      EXPECT_TRUE(vec_near(b.velocity, {0, 0, 0})) << r.name;
      EXPECT_FALSE(b.flags & pi::LAUNCHED) << r.name;
    } else {
      EXPECT_TRUE(vec_near(e->get_abs_position(), {1, r.feet, 2})) << r.name;
    }
  }
}

TEST_P(PhysicsStep, a_tilted_body_landing_under_gravity_is_stood_upright) {
  level->add_box({-10, -10, -10}, {10, 0, 10});
  auto e = make_body("TOPPLED", {0, 0.1f, 0});
  po tilted;
  tilted.make_rotate_z(0.3f);
  // set_rel_po replaces the whole placement, so the position has to be given again. At 0.1 above
  // the floor the body is within the 0.2 for landing.
  tilted.set_position({0, 0.1f, 0});
  e->set_rel_po(tilted);
  body(*e).flags |= pi::GRAVITY;
  body(*e).update_floor(false);
  EXPECT_TRUE(vec_near(e->get_abs_po()->get_y_facing(), {0, 1, 0}));
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 0, 0}));
}

TEST_P(PhysicsStep, without_floor_following_or_a_mode_the_floor_update_does_nothing_or_takes_off) {
  level->add_box({-10, -10, -10}, {10, 0, 10});
  auto e = make_body("FLOATER", {0, 0.1f, 0});
  physical_interface& b = body(*e);
  b.on_floor = true;
  b.floor_height = 7.0f;
  // make_body leaves floor following on, so it is cleared here. Even a forced update must then
  // leave the made-up height 7 and on_floor alone.
  b.flags &= ~pi::FLOOR_FOLLOWING;
  b.update_floor(true);
  EXPECT_TRUE(b.on_floor);
  EXPECT_EQ(b.floor_height, 7.0f);
  // Floor following with neither gravity nor the surface mode: off the floor.
  b.flags |= pi::FLOOR_FOLLOWING;
  // The floor is just 0.1 below and the update is forced, yet without a mode the body counts as
  // off it and isn't moved.
  b.update_floor(true);
  EXPECT_FALSE(b.on_floor);
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 0.1f, 0}));
}

TEST_P(PhysicsStep, a_body_lost_in_solid_space_keeps_its_floor_state) {
  level->add_box({-10, -10, -10}, {10, 0, 10});
  auto e = make_body("LOST", {0, -5, 0});
  // Both this and the present position lie inside the box, which fills y from -10 to 0, so no open
  // point is left to look for a floor from. Forcing doesn't help, and the old height and on_floor
  // stand.
  e->get_move_record().last_position = vector3d(0, -4, 0);
  physical_interface& b = body(*e);
  b.flags |= pi::GRAVITY;
  b.floor_height = 7.0f;
  b.on_floor = true;
  b.update_floor(true);
  EXPECT_EQ(b.floor_height, 7.0f);
  EXPECT_TRUE(b.on_floor);
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, -5, 0}));
}

// Lifting the feet from -0.05 to 0 would put the top at 1.5, 0.1 into the ceiling. Backing off by
// that 0.1 leaves the body at -0.1, lower than it started, and it still counts as on the floor.
TEST_P(PhysicsStep, landing_does_not_lift_a_capsule_into_a_ceiling) {
  // A walkable platform (top at y = 0) under a low ceiling (1.4 up); standing, the capsule's top
  // would reach 1.5.
  entity platform(entity_id("PLATFORM"), F1_COLLISIONS | F1_WALKABLE);
  platform.get_extension().geometry = new testing_support::fake_mesh(&platform);
  level->add_entity_box(platform, {-10, -0.5f, -10}, {10, 0, 10});
  entity ceiling(entity_id("CEILING"), F1_COLLISIONS);
  ceiling.get_extension().geometry = new testing_support::fake_mesh(&ceiling);
  level->add_entity_box(ceiling, {-10, 1.4f, -10}, {10, 2, 10});
  auto e = capsule_at("CLIMBER", {0, -0.05f, 0});
  physical_interface& b = body(*e);
  b.flags |= pi::GRAVITY;
  b.velocity = vector3d(0, 1, 0);  // rising, feet under the platform's top
  b.update_floor(false);
  EXPECT_TRUE(b.on_floor);
  // Lifted onto the platform, then backed off the ceiling.
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, -0.1f, 0}));
  // The end sphere's centre is at -0.1 + 1.25 = 1.15, and its radius of 0.25 brings the top
  // exactly to the ceiling.
  EXPECT_NEAR(testing_support::capsule(*e).world_end.y + 0.25f, 1.4f, 1e-5f);
}

TEST_P(PhysicsStep, an_ai_landing_on_a_walkable_entity_rides_it) {
  level->add_box({-10, -10, -10}, {10, 0, 10});
  entity platform(entity_id("LIFT"), F1_COLLISIONS | F1_WALKABLE | F1_MOVES);
  platform.get_extension().geometry = new testing_support::fake_mesh(&platform);
  platform.set_rel_position({0, 1, 0});
  // The box is in the platform's frame, so its top is at y = 1 in the world. The body at 1.1 has
  // the level's own floor below it too and must take the nearer one.
  level->add_entity_box(platform, {-2, -0.5f, -2}, {2, 0, 2});
  auto e = make_body("GUARD", {0, 1.1f, 0});
  e->ai = new recording_ai(e.get());
  physical_interface& b = body(*e);
  b.flags |= pi::GRAVITY;
  b.update_floor(false);
  ASSERT_TRUE(b.on_floor);
  EXPECT_EQ(b.floor_entity, &platform);
  EXPECT_EQ(e->link->parent, &platform);
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 1, 0}));
  // The rider goes up without a floor update, by its parent link alone.
  platform.set_rel_position({0, 2, 0});
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 2, 0}));
  // Stepping off: floor entity and parent go.
  e->set_abs_position({5, 3, 0});
  b.was_on_floor = false;
  b.update_floor(false);
  EXPECT_FALSE(b.on_floor);
  EXPECT_EQ(b.floor_entity, nullptr);
  EXPECT_EQ(e->link->parent, nullptr);
  EXPECT_TRUE(vec_near(e->get_abs_position(), {5, 3, 0}));
  e.reset();
}

// The search is skipped for an AI that is not the hero and is either slower than a limit between
// 0.009 and 0.011 or not visible, whatever its speed. Objects and the hero are searched for even
// when they stand still.
TEST_P(PhysicsStep, an_ai_standing_still_on_the_ground_costs_no_floor_search) {
  struct row {
    const char* name;
    bool ai;
    bool hero;
    bool visible;
    vector3d velocity;
    bool searched;
  } rows[] = {
      {"ai standing still", true, false, true, {0, 0, 0.009f}, false},
      {"ai walking", true, false, true, {0, 0, 0.011f}, true},
      {"ai not visible", true, false, false, {0, 0, 1}, false},
      {"object standing still", false, false, true, {0, 0, 0}, true},
      {"hero standing still", true, true, true, {0, 0, 0}, true},
  };
  level->add_box({-10, -10, -10}, {10, 0, 10});
  for (const row& r : rows) {
    auto e = make_body("STANDER", {0, 0.1f, 0});
    if (r.ai) e->ai = new recording_ai(e.get());
    if (r.hero) level->add_hero(*e);
    e->set_visible(r.visible);
    physical_interface& b = body(*e);
    b.flags |= pi::GRAVITY;
    b.on_floor = true;
    b.velocity = r.velocity;
    // A made-up height: a search would overwrite it with the real 0, so its survival shows that
    // none was made.
    b.floor_height = 7.0f;
    b.update_floor(false);
    EXPECT_EQ(b.floor_height != 7.0f, r.searched) << r.name;
  }
}

// Both bodies come down onto the slope; the difference is the turning. At 0.01 radian the other
// body stays upright, while the hero's up axis takes the exact normal.
TEST_P(PhysicsStep, in_surface_mode_the_hero_follows_every_slope_and_others_only_a_marked_one) {
  // A floor through the origin whose normal is 0.01 radian off the vertical (cosine 0.99995).
  const vector3d normal(std::sin(0.01f), std::cos(0.01f), 0);
  struct row {
    const char* name;
    bool hero;
    vector3d up;
  } rows[] = {{"other", false, {0, 1, 0}}, {"hero", true, normal}};
  level->add_half_space(normal, 0.0f);
  for (const row& r : rows) {
    auto e = make_body("CRAWLER", {0, 0.1f, 0});
    if (r.hero) level->add_hero(*e);
    physical_interface& b = body(*e);
    b.flags |= pi::SURFACE_FLOOR;
    b.update_floor(false);
    EXPECT_TRUE(b.on_floor) << r.name;
    EXPECT_TRUE(vec_near(e->get_abs_po()->get_y_facing(), r.up)) << r.name;
    // On the surface, straight under where it was.
    EXPECT_NEAR(vector3d_dot(e->get_abs_position(), normal), 0.0f, 1e-5f) << r.name;
    EXPECT_NEAR(e->get_abs_position().x, 0.0f, 1e-5f) << r.name;
  }
}

// Without snap the limit lies between 0.24 and 0.26 from the surface; with it, anything the probe
// finds will do, which includes 5 and excludes 6.5. Height is measured along the body's own down
// axis, here along x.
TEST_P(PhysicsStep, in_surface_mode_a_body_lands_within_a_quarter_unit_or_anywhere_in_reach_with_snap) {
  struct row {
    const char* name;
    float height;
    bool snap;
    bool lands;
  } rows[] = {
      {"on the surface with no floor offset", 0.0f, false, true},
      {"just over the surface", 0.24f, false, true},
      {"a little too high", 0.26f, false, false},
      {"snapped from 5 up", 5.0f, true, true},
      {"out of the probe's reach", 6.5f, true, false},
  };
  // A wall the body crawls on: its down axis points into it.
  level->add_box({-10, -10, -10}, {0, 10, 10});
  for (const row& r : rows) {
    auto e = make_body("CRAWLER", {r.height, 1, 0});
    po on_wall;
    // The y axis is (1, 0, 0), so down is -x, into the wall that ends at x = 0. The x axis is (0,
    // -1, 0) to keep the set right-handed. Landing may change x alone, which is why y stays 1
    // below.
    on_wall.from_axes({0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {r.height, 1, 0});
    e->set_rel_po(on_wall);
    physical_interface& b = body(*e);
    b.flags |= pi::SURFACE_FLOOR;
    if (r.snap) b.flags |= pi::SNAP_TO_FLOOR;
    b.update_floor(false);
    EXPECT_EQ(b.on_floor, r.lands) << r.name;
    EXPECT_TRUE(vec_near(e->get_abs_position(), {r.lands ? 0.0f : r.height, 1, 0})) << r.name;
    if (r.lands) {
      EXPECT_TRUE(vec_near(b.floor_normal, {1, 0, 0})) << r.name;
    }
  }
}

// ---- a body coming to rest ----

TEST_P(PhysicsStep, a_capsule_dropped_on_the_floor_comes_to_rest_on_it_and_stays) {
  add_floor();
  const float dt = 1.0f / 60.0f;
  level->set_frame_step(dt);
  auto e = capsule_at("DROPPED", {3, 1, -2});
  physical_interface& b = body(*e);
  b.flags |= pi::ENABLED | pi::GRAVITY;
  entity* bodies[] = {e.get()};
  std::ostringstream track;
  std::vector<vector3d> positions;
  int landed_at = -1;
  for (int frame = 0; frame < 200; ++frame) {
    testing_support::run_physics_frame(bodies, dt);
    const vector3d p = e->get_abs_position();
    positions.push_back(p);
    // The whole path is collected so that a failed check can print how the body got there.
    track << frame << ": (" << p.x << ", " << p.y << ", " << p.z << ")" << (b.on_floor ? " on floor" : "") << "\n";
    if (landed_at < 0 && b.on_floor) landed_at = frame;
  }
  // A fall of 1 takes sqrt(2 / 9.8) = 0.45 s, 27 frames; it is caught 0.2 above the floor.
  ASSERT_GE(landed_at, 0) << track.str();
  EXPECT_LE(landed_at, 27) << track.str();
  // From the frame it lands it stands on the floor where it fell, and from the next one on it does
  // not move at all: on the box world exactly, on a terrain within the rounding of the floor's
  // crossing (a division).
  const float still = GetParam() == &make_box_world ? 0.0f : 1e-6f;
  for (size_t frame = static_cast<size_t>(landed_at); frame < positions.size(); ++frame) {
    EXPECT_TRUE(vec_near(positions[frame], {3, 0, -2})) << "frame " << frame << "\n" << track.str();
    if (frame > static_cast<size_t>(landed_at)) {
      EXPECT_TRUE(vec_near(positions[frame], positions[frame - 1], still)) << "frame " << frame << "\n" << track.str();
    }
  }
  EXPECT_TRUE(b.on_floor);
  // The tolerance is zero: a body at rest must have no velocity at all, not merely a small one.
  EXPECT_TRUE(vec_near(b.velocity, {0, 0, 0}, 0.0f));
}

// With the pair pass, two standing capsules that overlap are pushed apart until they only touch;
// one beyond their reach along x is never paired.
TEST_P(PhysicsStep, paired_bodies_standing_in_one_another_are_pushed_apart) {
  add_floor();
  const float dt = 1.0f / 60.0f;
  level->set_frame_step(dt);
  auto a = capsule_at("LEFT", {0, 0, 0});
  auto b = capsule_at("RIGHT", {0.3f, 0, 0});
  auto far = capsule_at("FAR", {3, 0, 0});
  for (entity* e : {a.get(), b.get(), far.get()}) body(*e).flags |= pi::ENABLED | pi::GRAVITY;
  entity* bodies[] = {a.get(), b.get(), far.get()};
  // With the pass on, the frame returns the number of pairs: one out of three bodies.
  EXPECT_EQ(testing_support::run_physics_frame(bodies, dt, true), 1);
  // The push may be spread over several frames, so the distance is checked only after these.
  for (int frame = 0; frame < 30; ++frame) testing_support::run_physics_frame(bodies, dt, true);
  const float apart = (b->get_abs_position() - a->get_abs_position()).length();
  EXPECT_GE(apart, 0.5f - 1e-3f) << "the capsules' radii are 0.25";
  // The upper bound catches a push that throws the bodies apart rather than leaving them touching.
  EXPECT_LT(apart, 0.6f);
  EXPECT_TRUE(vec_near(far->get_abs_position(), {3, 0, 0}));
  EXPECT_EQ(testing_support::run_physics_frame(bodies, dt, false), 0);
}

}  // namespace
}  // namespace zv
