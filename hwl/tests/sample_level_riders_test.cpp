// The riders on the sample level, run headless at FRAME_LOCK 60 the way the program runs the level:
// the east room's helicopter (a WALKER body flying as a helicopter, its VEHICLE goal making it
// mountable) and its pilot, who mounts it as its AI file is read; the pilot's orders fly the
// helicopter to a point above the room's floor where it hovers with the pilot on its seat, and
// dismounting leaves the helicopter to its own flight again. In the west room the brute picks the
// civilian up into its hand, where his GRAPPLE goal holds him still, and throws him; he flies off
// through the physics step, lands, lies a while and gets up to idle. The hall's winged flier, sent
// round a ring of points, circles the hall without touching its walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/actions/grapple_actions.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/locomotion.h"
#include "core/math/po.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"

namespace zv {
namespace {

const vector3d heli_pad(10.5f, 0, -1);
const vector3d pilot_post(10.5f, 0, -4);
const vector3d hover_point(10.5f, 2.5f, 4);
const vector3d brute_post(-8, 0, -3);
const vector3d civilian_post(-8, 0, 0);

class SampleLevelRiders : public testing_support::sample_level_test {
protected:
  SampleLevelRiders() {
    heli = post("HELI", heli_pad, "M1sample\\ai\\heli");
    // The placeholder helicopter is a walking body: its walking physics (the step and the floor
    // under it) is switched off, so that only its flight moves it.
    if (heli != nullptr) {
      if (physical_interface* p = get_physical_interface(*heli->owner)) {
        p->flags &= ~(physical_interface::ENABLED | physical_interface::FLOOR_FOLLOWING);
      }
    }
    pilot = post("PILOT", pilot_post, "M1sample\\ai\\pilot");
    brute = post("BRUTE", brute_post, "M1sample\\ai\\brute");
    civilian = post("CIVILIAN", civilian_post, "M1sample\\ai\\civilian");
    if (civilian != nullptr) create_damage_interface(*civilian->owner);
  }

  // A WALKER character under id at p, facing +z, with the AI of that file.
  ai_component* post(const char* id, const vector3d& p, const char* ai_file) {
    po at;
    at.set_position(p);
    entity* e = entity_maker::instance->create_from_file(pooled_string("walker"), entity_id(id), at, 0);
    if (e == nullptr) return nullptr;
    e->create_ai_interface();
    auto* ai = static_cast<ai_component*>(e->ai.base());
    ai->set_flags(ai_interface::ACTIVE, true);
    include_ai_file(*ai, pooled_string(ai_file));
    return ai;
  }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
  }
  static std::string current(const ai_component* ai) {
    return ai->current_goal != nullptr ? ai->current_goal->type_name.c_str() : "";
  }
  static float flat_distance(const vector3d& a, const vector3d& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
  }
  // The action of that class on the AI's current goal, started.
  template <class A>
  A* start_on(ai_component* ai) {
    A* a = A::cache::acquire(ai->current_goal);
    return a;
  }

  testing_support::platform_double platform;
  ai_component* heli = nullptr;
  ai_component* pilot = nullptr;
  ai_component* brute = nullptr;
  ai_component* civilian = nullptr;
};

TEST_F(SampleLevelRiders, the_pilot_flies_the_helicopter_it_mounted_to_hover_above_the_floor_and_gets_off) {
  ASSERT_NE(heli, nullptr);
  ASSERT_NE(pilot, nullptr);
  entity& heli_body = *heli->owner;
  entity& pilot_body = *pilot->owner;
  ASSERT_EQ(pilot->vehicle_link->vehicle, heli) << "mounted as its AI file was read";
  EXPECT_EQ(pilot_body.link->parent, &heli_body);
  run_frames(10);
  EXPECT_EQ(current(heli), "VEHICLE");

  pilot->goto_point(hover_point, 0.5f, false, false, false);
  for (int n = 0; n < 60 * 12; ++n) {
    frame();
    // The seat goes wherever the helicopter flies.
    const vector3d seat = heli_body.get_abs_po()->xform_point(vector3d(0, 1, 0));
    ASSERT_LT((pilot_body.get_abs_position() - seat).length(), 1e-3f) << "frame " << n;
  }
  const vector3d at = heli_body.get_abs_position();
  EXPECT_LT(flat_distance(at, hover_point), 1.0f) << at.x << " " << at.z;
  EXPECT_NEAR(at.y, hover_point.y, 0.5f) << "hovering off the floor";
  EXPECT_FALSE(heli->loco->moving) << "arrived";
  EXPECT_EQ(current(heli), "VEHICLE");

  const vector3d seat = pilot_body.get_abs_position();
  dismount_vehicle(*pilot);
  EXPECT_EQ(pilot_body.link->parent, nullptr);
  EXPECT_LT((pilot_body.get_abs_position() - seat).length(), 1e-4f);
  physical_interface* heli_physics = get_physical_interface(heli_body);
  ASSERT_NE(heli_physics, nullptr);
  EXPECT_EQ(heli_physics->flags & physical_interface::GRAVITY, 0u) << "its own flight moves it again";
  run_frames(10);
  EXPECT_NE(current(heli), "VEHICLE");
}

TEST_F(SampleLevelRiders, the_brute_carries_the_civilian_and_throws_him_and_he_lands_and_gets_up) {
  ASSERT_NE(brute, nullptr);
  ASSERT_NE(civilian, nullptr);
  entity& civ = *civilian->owner;
  run_frames(10);
  ASSERT_EQ(current(brute), "IDLE");
  ASSERT_EQ(current(civilian), "IDLE");

  auto* lift = start_on<grapple_pickup_action>(brute);
  lift->set_partner(civilian);
  brute->current_goal->start_action(lift);
  run_frames(3);
  EXPECT_TRUE(civilian->is_held());
  EXPECT_EQ(civ.link->parent, brute->owner);
  EXPECT_EQ(current(civilian), "GRAPPLE");
  const vector3d hand = brute->owner->get_abs_po()->xform_point(vector3d(0, 1, 0.5f));
  EXPECT_LT((civ.get_abs_position() - hand).length(), 1e-3f) << "hung in the hand";
  EXPECT_NE(civ.flag_word2 & F2_INVULNERABLE, 0u);
  run_frames(60);
  EXPECT_LT((civ.get_abs_position() - hand).length(), 1e-3f) << "held still";

  auto* toss = start_on<grapple_throw_action>(brute);
  toss->set_throw(vector3d(0.6f, 0.8f, 0.0f), 6.0f, 0);
  brute->current_goal->start_action(toss);
  std::vector<std::string> sequence{current(civilian)};
  float highest = civ.get_abs_position().y;
  for (int n = 0; n < 60 * 8; ++n) {
    frame();
    if (current(civilian) != sequence.back()) sequence.push_back(current(civilian));
    highest = std::max(highest, civ.get_abs_position().y);
  }
  EXPECT_FALSE(civilian->is_held());
  EXPECT_EQ(civ.link->parent, nullptr);
  EXPECT_EQ(civ.damage.base()->as_registered()->last_hit.kind, 7);
  EXPECT_EQ(sequence, (std::vector<std::string>{"GRAPPLE", "EXPLODED", "PRONE", "IDLE"}));
  EXPECT_GT(highest, hand.y) << "thrown up and away";
  EXPECT_GT(civ.get_abs_position().x, civilian_post.x - 1.0f);
  EXPECT_NEAR(civ.get_abs_position().y, 0.0f, 0.05f) << "landed";
  EXPECT_EQ(civ.flag_word2 & (F2_INVULNERABLE | F2_NOT_TARGETABLE), 0u);
  EXPECT_TRUE(civ.is_alive());
}

TEST_F(SampleLevelRiders, the_winged_flier_circles_the_hall_without_touching_its_walls) {
  ai_component* flier = post("FLIER", vector3d(0, 2, -4), "M1sample\\ai\\flier");
  ASSERT_NE(flier, nullptr);
  entity& body = *flier->owner;
  if (physical_interface* p = get_physical_interface(body)) {
    p->flags &= ~(physical_interface::ENABLED | physical_interface::FLOOR_FOLLOWING);
  }
  // Eight points on an ellipse down the hall's length, so that each turn is gentle.
  vector3d ring[8];
  for (int i = 0; i < 8; ++i) {
    const float a = 0.7853982f * static_cast<float>(i);
    ring[i] = vector3d(1.5f * std::sin(a), 2.0f, -3.0f * std::cos(a));
  }
  const float radius = body.get_radius();
  int next = 1, reached = 0;
  bool was_moving = false;
  run_frames(2);  // its first frame stops it where it was posted
  flier->goto_point(ring[next], 1.5f, false, false, false);
  for (int n = 0; n < 60 * 60 && reached < 16; ++n) {
    frame();
    const vector3d at = body.get_abs_position();
    // In the hall (its sides open on the doors), its radius clear of the end walls and the floor.
    ASSERT_GT(at.x, -4.0f) << "frame " << n;
    ASSERT_LT(at.x, 4.0f) << "frame " << n;
    ASSERT_GT(at.z - radius, -6.0f) << "frame " << n;
    ASSERT_LT(at.z + radius, 6.0f) << "frame " << n;
    ASSERT_GT(at.y - radius, 0.0f) << "frame " << n;
    if (was_moving && !flier->loco->moving) {
      ++reached;
      next = (next + 1) % 8;
      flier->goto_point(ring[next], 1.5f, false, false, false);
    }
    was_moving = flier->loco->moving;
  }
  EXPECT_EQ(reached, 16) << "twice round the ring";
}

}  // namespace
}  // namespace zv
