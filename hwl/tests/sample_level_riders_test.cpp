// The riders on the sample level, placed by the level and run headless at FRAME_LOCK 60 the way
// the program runs the level. The east room's helicopter is a placeholder conglomerate with a seat
// member (tools/entity/sample_helicopter.h); its pilot mounts it as the pilot's AI file is read
// and sits on the seat. The pilot is ordered along the level's AUX_FLY_PATH route graph and then
// to a point above the hero in the hall; its orders go to the helicopter, which
// lifts off into the rooms' upper half, flies through the east door and hovers there with the
// pilot on its seat. Its engine (tones of their own pitch, tools/wave/sample_engine_sounds.h) is
// heard on the sound layer's loopback device, each loop fading in over 2 seconds. In the west
// room the brute lifts the civilian into its hand, where his GRAPPLE goal holds him still, and
// throws him; he flies off through the physics step, lands, lies a while and gets up to idle, the
// sets' clips (tools/anmx) playing all along. The hall's winged flier, sent round a ring of
// points, circles the hall without touching its walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/actions/grapple_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/helicopter_locomotion.h"
#include "core/math/po.h"
#include "entity/base/link_interface.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_fixture.h"
#include "tools/anmx/hero.h"
#include "tools/entity/sample_helicopter.h"
#include "tools/wave/sample_engine_sounds.h"
#include "visual/entity_anim.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"
#include "world/paths/path_route.h"

namespace zv {
namespace {

namespace heli_parts = tools::sample_helicopter;

const vector3d civilian_post(-8, 0, 0);

const tools::engine_sound& engine(const char* group) {
  for (const tools::engine_sound& s : tools::heli_engine_sounds) {
    if (std::string(s.group) == group) return s;
  }
  return tools::heli_engine_sounds[0];
}

class SampleLevelRiders : private testing_support::loopback_sound, public testing_support::sample_level_test {
protected:
  SampleLevelRiders() {
    heli = ai_named("HELI");
    pilot = ai_named("PILOT");
    brute = ai_named("BRUTE");
    civilian = ai_named("CIVILIAN");
    flier = ai_named("FLIER");
    hero = named("HERO");
  }

  ai_component* ai_named(const char* name) const { return ai_component::ai_of_entity(named(name)); }
  // A frame of the world, then of the sound layer heard at the helicopter: the loopback device
  // renders the frame's samples, and the levels of the hover and fly loops' tones are kept.
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
    if (heli != nullptr) audSetListenerPosition(heli->owner->get_abs_position());
    audFrameAdvance(frame_step());
    std::vector<float> heard(static_cast<size_t>(heard_rate / 60));
    layer.render(heard.data(), static_cast<int>(heard.size()));
    hover_heard.push_back(testing_support::tone_level(heard, engine("hover").hz, heard_rate));
    fly_heard.push_back(testing_support::tone_level(heard, engine("fly").hz, heard_rate));
  }
  static std::string current(const ai_component* ai) {
    return ai->current_goal != nullptr ? ai->current_goal->type_name.c_str() : "";
  }
  static float flat_distance(const vector3d& a, const vector3d& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
  }
  // The action of that class on the AI's current goal.
  template <class A>
  A* start_on(ai_component* ai) {
    return A::cache::acquire(ai->current_goal);
  }
  // The loop the helicopter's engine plays, by its sound file ("HELI_HOVER"); empty when none.
  std::string engine_loop() const {
    const auto* loco = static_cast<const helicopter_locomotion*>(heli->loco);
    if (loco->loop_sound == 0 || !audIsSoundPlaying(loco->loop_sound)) return "";
    return audGetSourceName(aud_instance_source(loco->loop_sound));
  }
  // The clip of the animation in the body's slot; empty when none plays.
  static std::string playing(const entity& e, int slot) {
    const entity_anim* a = e.get_anim(slot);
    return a != nullptr && !e.anim_finished(slot) ? a->name.c_str() : "";
  }

  testing_support::platform_double platform;
  ai_component* heli = nullptr;
  ai_component* pilot = nullptr;
  ai_component* brute = nullptr;
  ai_component* civilian = nullptr;
  ai_component* flier = nullptr;
  entity* hero = nullptr;
  std::vector<float> hover_heard, fly_heard;
};

TEST_F(SampleLevelRiders, the_pilot_flies_the_helicopter_along_the_route_graph_to_hover_above_the_hero) {
  ASSERT_NE(heli, nullptr);
  ASSERT_NE(pilot, nullptr);
  ASSERT_NE(hero, nullptr);
  entity& heli_body = *heli->owner;
  entity& pilot_body = *pilot->owner;
  ASSERT_TRUE(heli_body.is_a_conglomerate());
  entity* seat_member = static_cast<conglomerate&>(heli_body).get_member(pooled_string(heli_parts::seat_member));
  ASSERT_NE(seat_member, nullptr);
  ASSERT_EQ(pilot->vehicle_link->vehicle, heli) << "mounted as its AI file was read";
  EXPECT_EQ(pilot_body.link->parent, seat_member) << "on the seat member";
  EXPECT_EQ(playing(pilot_body, 1), "heli_idle.anml") << "seated";
  const vector3d seat_offset(heli_parts::seat[0], heli_parts::seat[1], heli_parts::seat[2]);
  const vector3d parked = heli_body.get_abs_position();

  // Parked, its engine idles in the hover loop, fading in over its first 2 seconds of its own time
  // (the level script slows the world for a while), heard as loud as the loop's volume says.
  auto* fly = static_cast<helicopter_locomotion*>(heli->loco);
  std::vector<float> volume, lived{0.0f};
  for (int n = 0; n < 240; ++n) {
    frame();
    volume.push_back(fly->loop_volume);
    lived.push_back(lived.back() + frame_step() * entity_time_scale(heli_body));
  }
  EXPECT_EQ(current(heli), "VEHICLE");
  EXPECT_EQ(engine_loop(), "HELI_HOVER");
  EXPECT_LT((heli_body.get_abs_position() - parked).length(), 1e-4f) << "still on its pad";
  ASSERT_EQ(volume.back(), 1.0f);
  const float full = hover_heard.back();
  ASSERT_GT(full, 0.05f) << "heard";
  for (size_t n = 1; n < volume.size(); ++n) {
    // The first frame started the loop: its fade runs from the frame after.
    EXPECT_NEAR(volume[n], std::min(1.0f, (lived[n + 1] - lived[1]) / 2.0f), 0.02f) << "frame " << n;
    EXPECT_NEAR(hover_heard[n] / full, volume[n], 0.05f) << "frame " << n;
  }

  // The pilot is ordered along the level's route graph, node by node, then to the point above the
  // hero; each order flies the helicopter.
  const vector3d hover_point = hero->get_abs_position() + vector3d(0, 2.05f - tools::hero::floor_offset, 0);
  ASSERT_NE(world->aux_fly_path, nullptr);
  path_route route;
  ASSERT_TRUE(world->aux_fly_path->route_between_points(heli_body.get_abs_position(), hover_point, route));
  std::vector<vector3d> stops;
  for (const path_node* node : route.nodes) stops.push_back(node->position);
  ASSERT_GE(stops.size(), 3u);
  const vector3d east_door = stops[stops.size() - 2];
  EXPECT_TRUE(east_door.x == 4 && east_door.y == 2 && east_door.z == 0) << "through the east door";
  stops.push_back(hover_point);
  size_t next = 0;
  ASSERT_TRUE(pilot->goto_point(stops[next], 0.5f, false, false, false));
  EXPECT_TRUE(heli->loco->moving);
  EXPECT_FALSE(pilot->loco->moving) << "the pilot's order went to the helicopter";

  bool through_east_door = false;
  float lowest_in_hall = 10.0f;
  size_t flying_from = 0;
  std::vector<float> fly_volume(fly_heard.size(), 0.0f);
  std::vector<std::string> loops{engine_loop()};
  vector3d was = heli_body.get_abs_position();
  int n = 0;
  for (; n < 60 * 40 && heli->loco->moving; ++n) {
    frame();
    if (!heli->loco->moving && next + 1 < stops.size()) {
      ++next;
      pilot->goto_point(stops[next], next + 1 < stops.size() ? 0.5f : 0.2f, false, false, false);
    }
    const vector3d at = heli_body.get_abs_position();
    // The seat goes wherever the helicopter flies.
    const vector3d seat = heli_body.get_abs_po()->xform_point(seat_offset);
    ASSERT_LT((pilot_body.get_abs_position() - seat).length(), 1e-3f) << "frame " << n;
    if (was.x >= 4.0f && at.x < 4.0f) {
      through_east_door = true;
      EXPECT_LT(std::fabs(at.z), 2.0f - 0.6f) << "clear of the door frame";
      EXPECT_GT(at.y, 1.5f) << "in the rooms' upper half";
    }
    if (at.x < 4.0f) lowest_in_hall = std::min(lowest_in_hall, at.y);
    fly_volume.push_back(fly->loop_volume);
    if (engine_loop() != loops.back()) {
      loops.push_back(engine_loop());
      if (loops.back() == "HELI_FLY") flying_from = fly_heard.size() - 1;
    }
    was = at;
  }
  ASSERT_FALSE(heli->loco->moving) << "arrived in " << n << " frames";
  EXPECT_EQ(next + 1, stops.size()) << "every stop flown to";
  EXPECT_TRUE(through_east_door);
  EXPECT_GT(lowest_in_hall, 1.5f);
  const vector3d at = heli_body.get_abs_position();
  EXPECT_LT(flat_distance(at, hover_point), 0.6f) << at.x << " " << at.z;
  EXPECT_NEAR(at.y, hover_point.y, 0.3f) << "above the hero";
  EXPECT_GT(at.y - 2.0f, 0.0f) << "clear of the capsule's top";
  EXPECT_EQ(current(heli), "VEHICLE");
  // Once the speeding up played, the fly loop took over from the hover loop.
  EXPECT_EQ(loops, (std::vector<std::string>{"HELI_HOVER", "HELI_FLY"}));
  // The fly loop fades in as the hover loop did.
  ASSERT_GT(flying_from, 0u);
  ASSERT_LT(flying_from + 30, fly_volume.size());
  EXPECT_NEAR(fly_volume[flying_from + 30], 0.25f, 0.03f);
  EXPECT_NEAR(fly_heard[flying_from + 30] / fly_heard[flying_from + 15], 2.0f, 0.2f);

  // It slows to a stop within its deceleration (3 u/s at 6 u/s2: 0.75 units on) and hovers there,
  // the engine slowed down into the hover loop again.
  for (int k = 0; k < 60; ++k) frame();
  const vector3d settled = heli_body.get_abs_position();
  EXPECT_LT(flat_distance(settled, hover_point), 0.2f + 0.8f);
  for (int k = 0; k < 120; ++k) frame();
  EXPECT_LT((heli_body.get_abs_position() - settled).length(), 1e-3f);
  EXPECT_NEAR(heli_body.get_abs_position().y, hover_point.y, 0.3f);
  EXPECT_EQ(engine_loop(), "HELI_HOVER");
  EXPECT_EQ(current(heli), "VEHICLE");

  const vector3d sat = pilot_body.get_abs_position();
  dismount_vehicle(*pilot);
  EXPECT_EQ(pilot_body.link->parent, nullptr);
  EXPECT_LT((pilot_body.get_abs_position() - sat).length(), 1e-4f);
  run_frames(10);
  EXPECT_NE(current(heli), "VEHICLE");
}

TEST_F(SampleLevelRiders, the_brute_carries_the_civilian_and_throws_him_and_he_lands_and_gets_up) {
  ASSERT_NE(brute, nullptr);
  ASSERT_NE(civilian, nullptr);
  entity& civ = *civilian->owner;
  entity& carrier = *brute->owner;
  run_frames(10);
  ASSERT_EQ(current(brute), "IDLE");
  ASSERT_EQ(current(civilian), "IDLE");

  auto* lift = start_on<grapple_pickup_action>(brute);
  lift->set_partner(civilian);
  brute->current_goal->start_action(lift);
  // Both play the lift; the body goes into the hand once it played out.
  run_frames(3);
  EXPECT_TRUE(civilian->is_held());
  EXPECT_EQ(current(civilian), "GRAPPLE");
  EXPECT_EQ(playing(carrier, 11), "grapple_pickup.anml");
  EXPECT_EQ(playing(civ, 11), "grapple_pickup.anml");
  int lifted = 3;
  for (; lifted < 120 && !lift->attached; ++lifted) run_frames(1);
  EXPECT_GE(lifted, 34) << "the 0.6 s lift played out first";
  run_frames(3);
  ASSERT_TRUE(civilian->is_held());
  EXPECT_EQ(civ.link->parent, &carrier);
  EXPECT_EQ(playing(carrier, 11), "grapple_loop.anml");
  EXPECT_EQ(playing(civ, 11), "grapple_loop.anml");
  const vector3d hand = carrier.get_abs_po()->xform_point(vector3d(0, 1, 0.5f));
  EXPECT_LT((civ.get_abs_position() - hand).length(), 1e-3f) << "hung in the hand";
  EXPECT_NE(civ.flag_word2 & F2_INVULNERABLE, 0u);
  run_frames(60);
  EXPECT_LT((civ.get_abs_position() - hand).length(), 1e-3f) << "held still";
  EXPECT_EQ(playing(carrier, 11), "grapple_loop.anml") << "the carry loops";

  auto* toss = start_on<grapple_throw_action>(brute);
  toss->set_throw(vector3d(0.6f, 0.8f, 0.0f), 6.0f, 0);
  brute->current_goal->start_action(toss);
  std::vector<std::string> sequence{current(civilian)};
  float highest = civ.get_abs_position().y;
  bool threw = false;
  for (int n = 0; n < 60 * 8; ++n) {
    frame();
    threw = threw || playing(carrier, 12) == "grapple_throw.anml";
    if (current(civilian) != sequence.back()) sequence.push_back(current(civilian));
    highest = std::max(highest, civ.get_abs_position().y);
  }
  EXPECT_TRUE(threw);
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
  ASSERT_NE(flier, nullptr);
  entity& body = *flier->owner;
  // The placeholder flier is a walking body: its walking physics (the step and the floor under
  // it) is switched off, so that only its flight moves it.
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
  run_frames(2);  // its first frame stops it where it was placed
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
