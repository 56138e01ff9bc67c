// Physical behaviours: the plain launch, and the homing guidance: turning by accuracy, thrust,
// acceleration, the target search and its scores, line of sight and filters, target upkeep.
#include "entity/physics/physical_behaviour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/base/random.h"
#include "core/testing/math_expect.h"
#include "entity/damage/testing/area_damage_double.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/tests/physics_support.h"
#include "items/testing/item_target_double.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::area_damage_double;
using testing_support::body;
using testing_support::box_world;
using testing_support::make_body;
using pi = physical_interface;

constexpr float pi_f = 3.14159265f;

// Stands a rocket at the origin, facing along z, with a homing behaviour on it. The tests set the
// behaviour's fields directly, run update and read the outcome from the rocket; a target search
// ends at the area double, which offers the listed candidates and records what it was asked.
class HomingBehaviour : public testing_support::entity_test {
protected:
  HomingBehaviour() {
    // A fixed seed keeps the wobble and the drawn delays the same from run to run.
    zv_srand(7);
    rocket = make_body("ROCKET", {0, 0, 0});
    body(*rocket).flags |= pi::ENABLED;
    rocket->compute_sector(level.get_terrain(), false);
    // The cast holds because kind 1 makes the homing behaviour. The body owns it, so this pointer
    // is good until the body is given another one.
    homing = static_cast<homing_behaviour*>(body(*rocket).create_behaviour(1));
  }
  vector3d facing() { return rocket->get_abs_po()->get_z_facing(); }
  // A damageable entity the search can find.
  std::unique_ptr<entity> candidate(const char* name, const vector3d& p) {
    auto e = std::make_unique<entity>(entity_id(name), F1_VISIBLE | F1_COLLISIONS);
    e->set_rel_position(p);
    // The list takes a bare pointer while the caller gets the ownership: the returned entity has
    // to stay alive, or the list be cleared, before the next search.
    area.candidates.push_back(e.get());
    return e;
  }

  box_world level;
  // Declared after the level it refers to, so that it is taken down first.
  box_world::installed running{level};
  area_damage_double area;
  std::unique_ptr<entity> rocket;
  homing_behaviour* homing;
};

TEST_F(HomingBehaviour, the_accuracy_decides_how_the_body_turns_towards_its_target) {
  const float dt = 1.0f / 30.0f;
  // Accuracy -1 turns all the way at once, and 1 turns by 0.35 * pi / 30, about 0.037 radians, in
  // this step. With 0.5 and 0 the update leaves the facing alone and gives a spin instead, which
  // at 0.5 is aimed at the target if that lies outside the cone.
  struct row {
    const char* name;
    float accuracy;
    float target_angle;  // from the facing, about y
    float turned;        // by the update itself
    float spin;          // angular speed given
    bool spin_aims;      // the spin turns the facing towards the target
  } rows[] = {
      {"snap", -1.0f, pi_f / 2, pi_f / 2, 0.0f, false},
      {"limited turn", 1.0f, pi_f / 2, 0.35f * pi_f * dt, 0.0f, false},
      {"cone, target outside", 0.5f, pi_f / 2, 0.0f, 0.35f * pi_f, true},
      {"cone, target inside", 0.5f, pi_f / 6, 0.0f, 0.35f * pi_f, false},
      {"wobble only", 0.0f, pi_f / 2, 0.0f, 0.35f * pi_f, false},
  };
  for (const row& r : rows) {
    // The rows share one rocket, so pose and spin start afresh. The wobble timer goes back to zero
    // too, or the wait left by an earlier row would hold back the spin this one expects.
    rocket->set_rel_po(po());
    body(*rocket).angular_velocity = zero_vector;
    homing->wobble_timer = 0.0f;
    homing->mode_flags = physical_behaviour::POINT_GUIDED;
    homing->accuracy = r.accuracy;
    const vector3d to_target(std::sin(r.target_angle), 0, std::cos(r.target_angle));
    homing->target_point = to_target * 10.0f;
    homing->update(dt);
    const vector3d f = facing();
    // Rounding can lift the dot product of two unit vectors just above 1, where acos gives no
    // number; fmin caps it.
    EXPECT_NEAR(std::acos(std::fmin(1.0f, vector3d_dot(f, z_axis))), r.turned, 1e-4f) << r.name;
    // The angle above tells how far the facing went but not which way. A dot product larger than
    // the cosine at the start shows that it came closer to the target.
    if (r.turned > 0.0f) {
      EXPECT_GT(vector3d_dot(f, to_target), std::cos(r.target_angle)) << r.name;
    }
    EXPECT_NEAR(body(*rocket).angular_velocity.length(), r.spin, 1e-4f) << r.name;
    // A spin shows in the facing after the body has been integrated, so a short step is run before
    // looking at its direction.
    if (r.spin_aims) {
      body(*rocket).integrate(0.01f);
      EXPECT_GT(vector3d_dot(facing(), to_target), std::cos(r.target_angle)) << r.name;
    }
  }
}

TEST_F(HomingBehaviour, a_wobble_waits_for_its_timer) {
  homing->mode_flags = physical_behaviour::POINT_GUIDED;
  homing->accuracy = 0.0f;
  homing->wobble_interval = 2.0f;
  homing->wobble_variation = 0.5f;
  homing->target_point = vector3d(10, 0, 0);
  homing->update(0.1f);
  const vector3d first = body(*rocket).angular_velocity;
  // The wait is drawn as 2.0 give or take 0.5, hence 1.5 to 2.5 seconds.
  EXPECT_GE(homing->wobble_timer, 1.5f);
  EXPECT_LE(homing->wobble_timer, 2.5f);
  // Clearing the spin makes a second wobble visible. The next update takes 0.1 seconds, far less
  // than the shortest wait, so the spin has to stay zero.
  body(*rocket).angular_velocity = vector3d(0, 0, 0);
  homing->update(0.1f);
  EXPECT_TRUE(vec_near(body(*rocket).angular_velocity, {0, 0, 0}));
  EXPECT_NEAR(first.length(), 0.35f * pi_f, 1e-4f);
}

TEST_F(HomingBehaviour, the_body_flies_at_speed_over_mass_along_its_facing_while_thrust_lasts) {
  body(*rocket).mass = 2.0f;
  homing->speed = 10.0f;
  homing->thrust_time = 2.0f;
  po turned;
  // A turned body tells flight along the facing from flight along the world's z axis.
  turned.make_rotate_y(0.5f);
  rocket->set_rel_po(turned);
  const vector3d f = facing();
  for (int step = 1; step <= 12; ++step) {
    body(*rocket).frame_advance(0.25f);
    // Thrust of 2.0 seconds in steps of 0.25 drives the body at 10 / 2 = 5 in steps 1 to 7; step 8
    // uses up the rest and stops it. Quarters are exact in binary, so the remainder meets zero
    // without a rounding error.
    const bool propelled = 2.0f - 0.25f * static_cast<float>(step) > 0.0f;
    EXPECT_TRUE(vec_near(body(*rocket).velocity, propelled ? f * 5.0f : zero_vector)) << "step " << step;
  }
  // Four more steps ran after the thrust was spent, so the timer must stop at zero and not go
  // below.
  EXPECT_EQ(homing->thrust_time, 0.0f);
}

TEST_F(HomingBehaviour, the_speed_grows_once_the_acceleration_delay_has_run_out) {
  homing->speed = 10.0f;
  homing->acceleration = 4.0f;
  homing->acceleration_timer = 0.5f;
  // Three of the four steps accelerate, each adding 4 * 0.25 = 1, which takes the speed from 10 to
  // 13.
  for (int step = 0; step < 4; ++step) homing->update(0.25f);
  // One step still waiting; the delay runs out in the second, which grows already.
  EXPECT_NEAR(homing->speed, 13.0f, 1e-5f);
}

TEST_F(HomingBehaviour, the_search_takes_the_nearest_candidate_in_front) {
  homing->mode_flags = physical_behaviour::GUIDED;
  // BEHIND is the closest of the three at distance 2, so choosing by distance alone would pick it
  // over NEAR, at about 5.1.
  auto behind = candidate("BEHIND", {0, 0, -2});
  auto far_front = candidate("FAR", {0, 0, 20});
  auto near_front = candidate("NEAR", {1, 0, 5});
  homing->update(0.01f);
  EXPECT_EQ(homing->target, near_front.get());
  ASSERT_EQ(area.searches.size(), 1u);
  EXPECT_TRUE(vec_near(area.searches[0].point, {0, 0, 0}));
  EXPECT_EQ(area.searches[0].radius, 35.0f);
  EXPECT_EQ(area.searches[0].filter, 3);
  EXPECT_TRUE(area.searches[0].use_regions);
  // Steered at it at once.
  EXPECT_TRUE(vec_near(homing->target_point, {1, 0, 5}));
}

TEST_F(HomingBehaviour, a_candidate_behind_wins_only_when_none_in_front_can_be_seen) {
  homing->mode_flags = physical_behaviour::GUIDED;
  auto behind = candidate("BEHIND", {0, 0, -3});
  auto front = candidate("FRONT", {0, 0, 5});
  // The line from the origin to FRONT at z = 5 crosses this box between z = 2 and 3, while the way
  // to BEHIND stays open.
  level.add_box({-1, -1, 2}, {1, 1, 3});  // a wall between the body and FRONT
  homing->update(0.01f);
  EXPECT_EQ(homing->target, behind.get());
}

TEST_F(HomingBehaviour, candidates_hidden_refused_by_the_item_or_behind_another_entity_are_passed_over) {
  testing_support::item_target_double items;
  entity launcher(entity_id("LAUNCHER"), uint32_t{0});
  // The item is asked about candidates on behalf of this owner; without one the search puts no
  // question to it.
  homing->set_owner_item(&launcher);
  homing->mode_flags = physical_behaviour::GUIDED;
  auto hidden = candidate("HIDDEN", {0, 0, 2});
  hidden->set_visible(false);
  auto refused = candidate("REFUSED", {0, 0.1f, 3});
  items.refused.push_back(refused.get());
  auto screened = candidate("SCREENED", {0.2f, 0, 4});
  entity screen(entity_id("SCREEN"), F1_COLLISIONS | F1_VISIBLE);
  screen.flag_word2 |= F2_BEAMABLE;
  screen.set_radius(0.5f);
  // The line to SCREENED at (0.2, 0, 4) runs through this very centre at z = 3. The line to SEEN
  // passes it at about 0.52, just outside the radius of 0.5, so a small change to either place can
  // hide SEEN as well.
  screen.set_rel_position({0.15f, 0, 3});
  level.add_obstacle(screen);
  // In plain view, and itself what the object probe meets.
  auto seen = candidate("SEEN", {-1, 0, 8});
  seen->flag_word2 |= F2_BEAMABLE;
  seen->set_radius(0.5f);
  level.add_obstacle(*seen);
  homing->update(0.01f);
  EXPECT_EQ(homing->target, seen.get());
  // REFUSED, SCREENED and SEEN are asked about; HIDDEN drops out before the question.
  EXPECT_EQ(items.asked.size(), 3u);  // every visible, targetable candidate
  // The body's own collisions are back as they were.
  EXPECT_TRUE(rocket->are_collisions_enabled());
}

TEST_F(HomingBehaviour, with_nothing_to_find_the_search_waits_between_four_and_nine_tenths_of_a_second) {
  homing->mode_flags = physical_behaviour::GUIDED;
  for (int i = 0; i < 20; ++i) {
    // A spent timer makes a search due in each round, so twenty rounds give twenty searches and
    // twenty draws of the wait.
    homing->guidance_timer = 0.0f;
    homing->update(0.01f);
    EXPECT_EQ(homing->target, nullptr);
    EXPECT_GE(homing->guidance_timer, 0.4f);
    EXPECT_LE(homing->guidance_timer, 0.9f);
  }
  EXPECT_EQ(area.searches.size(), 20u);
  // No search until the timer runs out.
  homing->update(0.01f);
  EXPECT_EQ(area.searches.size(), 20u);
}

TEST_F(HomingBehaviour, a_target_that_can_no_longer_be_seen_is_dropped) {
  homing->mode_flags = physical_behaviour::GUIDED;
  auto target = candidate("TARGET", {0, 0, 5});
  homing->set_target(target.get());
  // A long wait keeps the search from running, so a change of target in these updates comes from
  // the upkeep alone.
  homing->guidance_timer = 5.0f;
  homing->update(0.01f);
  EXPECT_EQ(homing->target, target.get());
  target->set_visible(false);
  homing->update(0.01f);
  EXPECT_EQ(homing->target, nullptr);
  // A hero is kept even out of sight.
  level.add_hero(*target);
  // The target was dropped above and is still invisible; being a hero is all that has changed.
  homing->set_target(target.get());
  homing->update(0.01f);
  EXPECT_EQ(homing->target, target.get());
}

TEST_F(HomingBehaviour, a_target_or_launcher_destroyed_during_the_flight_is_let_go) {
  testing_support::item_target_double items;
  homing->mode_flags = physical_behaviour::GUIDED;
  auto target = candidate("TARGET", {0, 0, 5});
  auto launcher = std::make_unique<entity>(entity_id("LAUNCHER"), uint32_t{0});
  homing->set_target(target.get());
  homing->set_owner_item(launcher.get());
  homing->guidance_timer = 5.0f;
  // The double's list holds bare pointers, so it is emptied before the target they lead to is
  // destroyed.
  area.candidates.clear();
  target.reset();
  launcher.reset();
  homing->update(0.01f);
  EXPECT_EQ(homing->target, nullptr);
  EXPECT_EQ(homing->owner_item, nullptr);
  // The next search finds a new entity of the same name, without a launcher's test to ask.
  auto successor = candidate("TARGET", {0, 0, 5});
  homing->guidance_timer = 0.0f;
  homing->update(0.01f);
  EXPECT_EQ(homing->target, successor.get());
  EXPECT_TRUE(items.asked.empty());
}

TEST_F(HomingBehaviour, a_launch_draws_its_delays_turns_gravity_off_and_starts_the_body_afresh) {
  physical_interface& b = body(*rocket);
  b.flags |= pi::GRAVITY;
  // Old motion and gravity are given first, so that the checks below show the launch removing
  // them.
  b.velocity = vector3d(5, 5, 5);
  b.angular_velocity = vector3d(1, 0, 0);
  homing->guidance_delay = 1.0f;
  homing->guidance_delay_variation = 0.25f;
  homing->acceleration_delay = 2.0f;
  homing->wobble_timer = 3.0f;
  homing->launch({0, 0, 1}, 12.0f);
  EXPECT_EQ(homing->speed, 12.0f);
  EXPECT_GE(homing->guidance_timer, 0.75f);
  EXPECT_LE(homing->guidance_timer, 1.25f);
  EXPECT_EQ(homing->acceleration_timer, 2.0f);
  EXPECT_EQ(homing->wobble_timer, 0.0f);
  EXPECT_FALSE(b.flags & pi::GRAVITY);
  EXPECT_TRUE(b.flags & pi::LAUNCHED);
  EXPECT_TRUE(vec_near(b.angular_velocity, {0, 0, 0}));
  // The launch waits here as a pending change of 12 along z. The velocity stays zero until the
  // body is next integrated.
  EXPECT_TRUE(vec_near(b.pending_change, {0, 0, 12}));
  EXPECT_TRUE(vec_near(b.velocity, {0, 0, 0}));
}

TEST(PhysicalBehaviour, create_behaviour_makes_by_kind_and_replaces) {
  // This test has no fixture, so it installs the registry and the body part table itself, ahead of
  // the entity and thus outliving it.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  auto e = make_body("THROWN", {0, 0, 0});
  physical_interface& b = body(*e);
  physical_behaviour* plain = b.create_behaviour(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->is_homing());
  EXPECT_EQ(plain->owner, &b);
  EXPECT_EQ(b.create_behaviour(7), plain);  // no such kind: unchanged
  // The body holds one behaviour at a time, so plain is not to be used from here on.
  physical_behaviour* guided = b.create_behaviour(1);
  EXPECT_TRUE(guided->is_homing());
  EXPECT_EQ(b.behaviour.get(), guided);
  // The plain one launches with an impulse.
  b.create_behaviour(0)->launch({1, 0, 0}, 3.0f);
  // The integration moves the impulse into the velocity whole, 1 * 3 = 3 along x, and not scaled
  // by the half second.
  b.integrate(0.5f);
  EXPECT_TRUE(vec_near(b.velocity, {3, 0, 0}));
}

}  // namespace
}  // namespace zv
