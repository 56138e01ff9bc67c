/*
 * Checks what a locomotion does for its AI: reading settings, turning, sidestepping, taking or
 * refusing move orders, planning over the navigation mesh, refiling the body in regions and
 * scaling bones. Orders given to an ai_component go down from driver to vehicle and reach the
 * locomotion at the end of that chain, while orders that start something are refused by an AI that
 * is being carried. Move, turn and sidestep orders set state, and frame_advance then carries them
 * out, so many tests count its steps. Levels and services are local doubles, and a body filed in a
 * level's regions is removed before the level goes.
 */
#include "ai/locomotion/locomotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "ai/links/link_records.h"
#include "ai/testing/ai_fixture.h"
#include "ai/testing/nav_meshes.h"
#include "core/math/po.h"
#include "core/testing/math_expect.h"
#include "entity/kinds/conglomerate.h"
#include "frontend/testing/frontend_double.h"
#include "visual/testing/visual_services_double.h"
#include "world/game/bonus_table.h"
#include "world/testing/box_world.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::call_log;

constexpr float pi = 3.1415927f;

class Locomotion : public testing_support::ai_test {
protected:
  // An AI whose "locomotion:" block is text (after its "type").
  ai_component& walker(const std::string& keys = "", const char* name = "WALKER") {
    ai_component& ai = make_ai(name);
    read(ai, "locomotion: type walk " + keys + " chunkend chunkend");
    return ai;
  }
  // An AI with a base locomotion (the kinds' own steps left out).
  ai_component& base_ai(const char* name = "BASE") {
    ai_component& ai = make_ai(name);
    // The pointer is overwritten, so the old object goes first; make_ai can leave it null, and
    // deleting null does nothing.
    delete ai.loco;
    ai.loco = new locomotion(&ai);
    return ai;
  }
  // The yaw is 0 along +z and positive towards -x, so facing (-1, 0, 0) gives pi / 2.
  static float heading(entity* e) { return locomotion::yaw_of(e->get_abs_po()->get_z_facing()); }
};

TEST_F(Locomotion, settings_keys_and_their_synonyms) {
  struct row {
    const char* keys;
    float locomotion::*number;
    float want;
  };
  // Each row names the member it should change, so one loop covers them all. Two spellings of a
  // key get different numbers, which shows that both reach the same member.
  const row numbers[] = {
      {"walk_speed 3", &locomotion::walk_speed, 3},        {"ai_walk_speed 3.5", &locomotion::walk_speed, 3.5f},
      {"run_speed 8", &locomotion::run_speed, 8},          {"ai_run_speed 9", &locomotion::run_speed, 9},
      {"turn_rate 2", &locomotion::turn_rate, 2},          {"max_turn_rate 2.5", &locomotion::turn_rate, 2.5f},
      {"patrol_radius 4", &locomotion::patrol_radius, 4},  {"jockey_speed 1.5", &locomotion::jockey_speed, 1.5f},
      {"speed_modifier 0", &locomotion::speed_modifier, 0},  // stored as read
      {"run_stuck_distance 0.7", &locomotion::run_stuck_distance, 0.7f},
      {"walk_stuck_distance 0.3", &locomotion::walk_stuck_distance, 0.3f},
      {"repulsion_radius 2", &locomotion::repulsion_radius, 2},
      // An unknown key reads nothing: its number is taken as the next key, and skipped too.
      {"stride_length 5 walk_speed 7", &locomotion::walk_speed, 7},
  };
  int n = 0;
  for (const row& r : numbers) {
    SCOPED_TRACE(r.keys);
    ai_component& ai = walker(r.keys, ("N" + std::to_string(n++)).c_str());
    EXPECT_FLOAT_EQ(ai.loco->*r.number, r.want);
  }
  struct flag_row {
    const char* keys;
    bool locomotion::*flag;
    bool want;
  };
  // Keys act in the order read and the last one wins. The pairs set the opposite first, so that
  // the second key has something to change even where its value is also the default.
  const flag_row flags[] = {
      {"xz_movement", &locomotion::xz_movement, true},
      {"ignore_cliffs", &locomotion::ignore_cliffs, true},
      {"no_45_jockey_anims", &locomotion::use_45_jockey_anims, false},
      {"no_45_jockey_anims use_45_jockey_anims", &locomotion::use_45_jockey_anims, true},
      {"blended_jockey", &locomotion::blended_jockey, true},
      {"blended_jockey non_blended_jockey", &locomotion::blended_jockey, false},
      {"dont_use_poly_paths", &locomotion::use_poly_paths, false},
      {"no_poly_paths", &locomotion::use_poly_paths, false},
      {"no_poly_paths use_poly_paths", &locomotion::use_poly_paths, true},
      {"dont_path_cache", &locomotion::path_cache, false},
      {"no_path_cache path_cache", &locomotion::path_cache, true},
      {"no_path_cache", &locomotion::path_cache, false},
      {"path_limited_movement", &locomotion::path_limited, true},
      {"limit_to_path", &locomotion::path_limited, true},
      {"limit_to_path path_unlimited_movement", &locomotion::path_limited, false},
      {"limit_to_path not_limit_to_path", &locomotion::path_limited, false},
  };
  for (const flag_row& r : flags) {
    SCOPED_TRACE(r.keys);
    ai_component& ai = walker(r.keys, ("F" + std::to_string(n++)).c_str());
    EXPECT_EQ(ai.loco->*r.flag, r.want);
  }
}

TEST_F(Locomotion, named_values) {
  locomotion& l = *walker().loco;
  float out = -1;
  EXPECT_TRUE(l.set_num(packed_name("PATROL_RADIUS"), 3));
  EXPECT_TRUE(l.get_num(packed_name("PATROL_RADIUS"), out));
  EXPECT_EQ(out, 3);
  EXPECT_TRUE(l.set_num(packed_name("SPEED_MODIFIER"), 0));  // ignored, still known
  // Unlike the file key, which stores a 0 as it stands, the named value leaves the factor alone
  // when given 0.
  EXPECT_EQ(l.speed_modifier, 1.0f);
  EXPECT_TRUE(l.set_num(packed_name("SPEED_MODIFIER"), 1.5f));
  EXPECT_EQ(l.speed_modifier, 1.5f);
  // A flag takes this nonzero number as on and keeps no more than that, so 0.25 reads back as 1.
  EXPECT_TRUE(l.set_num(packed_name("IGNORE_CLIFFS"), 0.25f));
  EXPECT_TRUE(l.get_num(packed_name("IGNORE_CLIFFS"), out));
  EXPECT_EQ(out, 1.0f);
  EXPECT_TRUE(l.set_num(packed_name("TURN_SPEED_MOD"), 2));
  EXPECT_TRUE(l.set_num(packed_name("JOCKEY_SPEED"), 4));
  EXPECT_TRUE(l.get_num(packed_name("JOCKEY_SPEED"), out));
  EXPECT_EQ(out, 4);
  out = -1;
  // WALK_SPEED is a key of the file but not a named value: both calls fail, out keeps its -1 and
  // the speed its default of 2.
  EXPECT_FALSE(l.set_num(packed_name("WALK_SPEED"), 9));
  EXPECT_FALSE(l.get_num(packed_name("WALK_SPEED"), out));
  EXPECT_EQ(out, -1);
  EXPECT_EQ(l.walk_speed, 2.0f);

  // A clone takes the file's settings but not the speed factor.
  l.walk_speed = 3;
  // clone hands over a new object, which the unique_ptr deletes. The factor stands at 1.5 here,
  // and the copy starts again at 1.
  std::unique_ptr<locomotion> copy(l.clone(&make_ai("COPY")));
  EXPECT_EQ(copy->walk_speed, 3);
  EXPECT_EQ(copy->speed_modifier, 1.0f);
  EXPECT_EQ(copy->kind, locomotion::WALK);
  EXPECT_EQ(copy->get_max_speed(), 0.0f);
}

TEST_F(Locomotion, turns_run_at_turn_rate_times_the_factor_and_snap_onto_the_direction) {
  ai_component& ai = base_ai();
  locomotion& l = *ai.loco;
  // Within five degrees no turn starts.
  EXPECT_FALSE(l.face_direction(vector3d(std::sin(0.08f), 0, std::cos(0.08f)), 1.0f));
  // 0.08 radians are 4.6 degrees, so the call was answered without starting a turn.
  EXPECT_FALSE(l.turning);
  // Along the up axis no yaw reaches it.
  EXPECT_FALSE(l.face_direction(vector3d(0.01f, 1, 0.05f), 1.0f));

  struct row {
    float mod, dt;
    int frames;  // until the turn ends
  };
  // With a turn_rate of 5, a frame of 0.1 s turns 0.5 radians, and 1.571 / 0.5 = 3.14 makes 4
  // frames. Twice the factor needs 1.57, so 2; half the time step needs 6.28, so 7.
  const row rows[] = {{1.0f, 0.1f, 4}, {2.0f, 0.1f, 2}, {1.0f, 0.05f, 7}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.mod);
    ai.owner->set_abs_po(po());
    ASSERT_TRUE(l.face_direction(vector3d(-1, 0, 0), r.mod));  // 90 degrees: yaw +pi/2
    int frames = 0;
    float last = 0;
    while (l.turning && frames < 50) {
      l.frame_advance(r.dt);
      ++frames;
      const float h = heading(ai.owner);
      // The last frame is left out: it covers only what remains, 0.071 radians in the first row
      // after three frames of 0.5, and puts the body on the direction.
      if (l.turning) {
        EXPECT_NEAR(h - last, l.turn_rate * r.mod * r.dt, 1e-4f);
      }
      last = h;
    }
    EXPECT_EQ(frames, r.frames);
    EXPECT_NEAR(heading(ai.owner), pi / 2, 1e-4f);
    EXPECT_TRUE(vec_near(ai.owner->get_abs_po()->get_z_facing(), vector3d(-1, 0, 0), 1e-4f));
  }
}

TEST_F(Locomotion, sidestep_animation_sets_by_direction) {
  struct row {
    float yaw;
    bool use_45;
    int a, b;
    float t;
  };
  // Negative yaw is to the right. With the 45 degree sets, neighbours are 45 degrees apart, so
  // -67.5 lies halfway from FR at -45 to R at -90 and t is 0.5. Without them neighbours are 90
  // apart, and -45 lies halfway from F to R. At pi the pair is BL and B with t at 1, which is
  // wholly the second set.
  const row rows[] = {
      {0.0f, true, locomotion::JOCKEY_F, locomotion::JOCKEY_FL, 0.0f},
      {-3 * pi / 8, true, locomotion::JOCKEY_FR, locomotion::JOCKEY_R, 0.5f},
      {3 * pi / 8, true, locomotion::JOCKEY_FL, locomotion::JOCKEY_L, 0.5f},
      {-5 * pi / 8, true, locomotion::JOCKEY_R, locomotion::JOCKEY_BR, 0.5f},
      {7 * pi / 8, true, locomotion::JOCKEY_BL, locomotion::JOCKEY_B, 0.5f},
      {pi, true, locomotion::JOCKEY_BL, locomotion::JOCKEY_B, 1.0f},
      {-pi / 4, false, locomotion::JOCKEY_F, locomotion::JOCKEY_R, 0.5f},
      {3 * pi / 4, false, locomotion::JOCKEY_L, locomotion::JOCKEY_B, 0.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.yaw);
    const auto c = locomotion::choose_jockey_anims(r.yaw, r.use_45);
    EXPECT_EQ(c.a, r.a);
    EXPECT_EQ(c.b, r.b);
    EXPECT_NEAR(c.t, r.t, 1e-5f);
  }
}

TEST_F(Locomotion, sidesteps_end_by_time_by_distance_or_when_stuck) {
  ai_component& ai = base_ai();
  locomotion& l = *ai.loco;
  l.start_jockey(vector3d(1, 0, 0), 0.25f);
  ASSERT_TRUE(l.jockeying);
  int frames = 0;
  while (l.jockeying && frames < 10) {
    l.frame_advance(0.1f);
    ++frames;
  }
  // 0.25 s runs out in the third frame, at 0.3. That frame ends the sidestep without moving the
  // body, so only two steps of 0.2 show in the position below.
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(l.jockey_anim_a, locomotion::IDLE);
  // 2 units per second for 0.2 s of steps, in the plane.
  EXPECT_NEAR(ai.owner->get_abs_position().x, 0.4f, 1e-4f);

  l.jockey_to_point(ai.owner->get_abs_position() + vector3d(0.04f, 0, 0));  // within 0.05: not started
  EXPECT_FALSE(l.jockeying);

  // No progress: a zero speed leaves the body inside its anchor's 0.5 until 0.75 s have passed.
  l.jockey_speed = 0;
  // Five seconds outlast the 20 frames allowed, so only the stuck test can end this one, in the
  // eighth frame, when 0.8 s exceed 0.75.
  l.start_jockey(vector3d(0, 0, 1), 5.0f);
  frames = 0;
  while (l.jockeying && frames < 20) {
    l.frame_advance(0.1f);
    ++frames;
  }
  EXPECT_EQ(frames, 8);
}

TEST_F(Locomotion, move_orders_and_the_forced_rule) {
  locomotion& l = *base_ai().loco;
  // Already inside the radius: done at once, nothing moving.
  EXPECT_TRUE(l.goto_point(vector3d(0.5f, 0, 0), 1.0f, true, false, false));
  EXPECT_FALSE(l.moving);
  EXPECT_TRUE(l.run);
  EXPECT_TRUE(l.goto_point(vector3d(10, 0, 0), 1.0f, false, false, true));
  EXPECT_TRUE(l.moving);
  EXPECT_TRUE(l.forced);
  // A forced order is under way, so a plain one is turned down and the target stays.
  EXPECT_FALSE(l.goto_point(vector3d(-10, 0, 0), 1.0f, false, false, false));
  EXPECT_TRUE(vec_near(l.move_target, vector3d(10, 0, 0)));
  // The base arrives in its first step, which ends the forced order.
  EXPECT_TRUE(l.frame_advance(0.1f));
  EXPECT_FALSE(l.moving);
  EXPECT_FALSE(l.forced);
  // The same order as the refused one; with forced cleared on arrival it is accepted.
  EXPECT_TRUE(l.goto_point(vector3d(-10, 0, 0), 1.0f, false, false, false));
}

// A point from a script's 0 / 0 or 1 / 0 used to reach the kinds' steering, which put the body at
// NaN within a frame.
TEST_F(Locomotion, a_move_order_to_a_point_that_is_not_finite_is_refused_with_a_warning) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct row {
    const char* type;
    vector3d point;
    const char* name;
  };
  const row rows[] = {
      {"walk", vector3d(nan, 0, 0), "WALK_NAN"},       {"direct", vector3d(0, inf, 0), "DIRECT_INF"},
      {"direct", vector3d(nan, nan, nan), "DIRECT_NAN"}, {"heli", vector3d(0, 0, -inf), "HELI_MINUS_INF"},
      {"heli", vector3d(nan, 5, 0), "HELI_NAN"},         {"winged", vector3d(inf, 0, 0), "WINGED_INF"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ai_component& ai = make_ai(r.name);
    read(ai, std::string("locomotion: type ") + r.type + " chunkend chunkend");
    ASSERT_NE(ai.loco, nullptr);
    ASSERT_TRUE(ai.goto_point(vector3d(0, 0, 20), 1.0f, true, false, false));
    const bool moving = ai.loco->moving;
    // Drops what earlier calls reported, so the text found below comes from the refused order.
    reports.debug_output.clear();
    // Sent as forced, which does not get it past the check.
    EXPECT_FALSE(ai.goto_point(r.point, 1.0f, true, true, true));
    // The order in hand goes on.
    EXPECT_TRUE(vec_near(ai.loco->move_target, vector3d(0, 0, 20)));
    EXPECT_EQ(ai.loco->moving, moving);
    EXPECT_FALSE(ai.loco->forced);
    EXPECT_NE(reports.debug_output.find(std::string(r.name) + ": move order to"), std::string::npos)
        << reports.debug_output;
    EXPECT_NE(reports.debug_output.find("refused, the point is not a finite number"), std::string::npos);
    for (int i = 0; i < 5; ++i) ai.loco->frame_advance(0.1f);
    const vector3d p = ai.owner->get_abs_position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LE(p.z, 20.0f);
  }
}

TEST_F(Locomotion, orders_go_down_the_driven_chain_and_are_refused_while_held) {
  ai_component& driver = walker("", "DRIVER");
  ai_component& vehicle = walker("", "CAR");
  driver.ensure_vehicle_link().vehicle = &vehicle;
  vehicle.owner->set_abs_position(vector3d(15, 0, 0));
  // The driver stands 20 from the goal, the vehicle 5: each gets its own reached flag.
  EXPECT_TRUE(driver.goto_point(vector3d(20, 0, 0), 10.0f, true, true, false));
  // 20 away with a radius of 10 is not reached, 5 away is. Both AIs of the chain keep the flag,
  // but only the vehicle takes the target, so the driver's own move_target stays at zero.
  EXPECT_EQ(driver.get_flags() & ai_component::DESTINATION_REACHED, 0u);
  EXPECT_NE(vehicle.get_flags() & ai_component::DESTINATION_REACHED, 0u);
  EXPECT_TRUE(vec_near(vehicle.loco->move_target, vector3d(20, 0, 0)));
  EXPECT_TRUE(vec_near(driver.loco->move_target, vector3d(0, 0, 0)));
  // This point is straight behind the vehicle, which stands at (15, 0, 0) facing +z, so the turn
  // lies far outside the five degrees that are ignored.
  EXPECT_TRUE(driver.face_point(vector3d(15, 0, -10), 1.0f));
  EXPECT_TRUE(vehicle.loco->turning || vehicle.loco->moving);

  // A held vehicle refuses what its driver passes on.
  ai_component& carrier = walker("", "CARRIER");
  // Being carried is what makes the vehicle held. The refusal is the vehicle's, and the driver
  // hands it back as its own answer.
  vehicle.ensure_grapple_link().carried_by = &carrier;
  EXPECT_FALSE(driver.goto_point(vector3d(-20, 0, 0), 1.0f, true, true, false));
  EXPECT_TRUE(vec_near(vehicle.loco->move_target, vector3d(20, 0, 0)));
}

TEST_F(Locomotion, sidesteps_and_cruise_go_down_the_chain_and_stop_at_a_held_ai) {
  ai_component& driver = base_ai("DRIVER");
  ai_component& vehicle = base_ai("CAR");
  driver.ensure_vehicle_link().vehicle = &vehicle;
  driver.jockey(vector3d(1, 0, 0), 1.0f);
  EXPECT_TRUE(vehicle.loco->jockeying);
  EXPECT_FALSE(driver.loco->jockeying);
  EXPECT_TRUE(driver.is_jockeying() || vehicle.is_jockeying());
  driver.stop_jockey();
  EXPECT_FALSE(vehicle.loco->jockeying);
  driver.start_cruise(true);
  EXPECT_TRUE(vehicle.loco->cruising);
  EXPECT_TRUE(driver.is_cruising());
  driver.stop_cruise();
  EXPECT_FALSE(vehicle.loco->cruising);

  ai_component& carrier = base_ai("CARRIER");
  vehicle.ensure_grapple_link().carried_by = &carrier;
  driver.jockey(vector3d(1, 0, 0), 1.0f);
  driver.start_cruise(false);
  // rotate_yaw would act at once, so the vehicle's heading shows whether it was refused; the two
  // orders before it show in flags.
  driver.rotate_yaw(1.0f, true);
  EXPECT_FALSE(vehicle.loco->jockeying);
  EXPECT_FALSE(vehicle.loco->cruising);
  EXPECT_NEAR(locomotion::yaw_of(vehicle.owner->get_abs_po()->get_z_facing()), 0.0f, 1e-6f);
  driver.stop_cruise();  // no held rule: passes on
}

TEST_F(Locomotion, an_ai_without_a_locomotion_answers_for_its_entity) {
  ai_component& ai = make_ai("STATUE");
  ASSERT_EQ(ai.loco, nullptr);
  // Answered true although nothing can carry it out, while face_point below answers false.
  EXPECT_TRUE(ai.goto_point(vector3d(5, 0, 0), 1.0f, false, false, false));
  EXPECT_FALSE(ai.face_point(vector3d(5, 0, 0), 1.0f));
  EXPECT_TRUE(vec_near(ai.get_facing_target(), vector3d(0, 0, 0)));
  EXPECT_NEAR(ai.yaw_to_point(vector3d(-5, 0, 0)), pi / 2, 1e-5f);
  EXPECT_TRUE(ai.within_yaw_of_point(vector3d(-5, 0, 5), pi / 2 + 0.01f));
  EXPECT_FLOAT_EQ(ai.path_length(vector3d(3, 0, 4)), 5.0f);
  EXPECT_FLOAT_EQ(ai.raw_path_length_squared(vector3d(3, 0, 4)), 25.0f);
  EXPECT_EQ(ai.get_patrol_radius(), 0.0f);
  ai.rotate_yaw(pi / 2, false);
  EXPECT_TRUE(vec_near(ai.owner->get_abs_po()->get_z_facing(), vector3d(-1, 0, 0), 1e-5f));
  // The body's offset from the pivot is (0, 0, -1). The turn that takes +z to -x takes it to (1,
  // 0, 0), and adding the pivot gives (1, 0, 1); the facing goes on from -x to -z.
  ai.rotate_yaw_about(pi / 2, vector3d(0, 0, 1), false);
  // A quarter turn about (0, 0, 1) carries the body from the origin to (1, 0, 1).
  EXPECT_TRUE(vec_near(ai.owner->get_abs_position(), vector3d(1, 0, 1), 1e-5f));
  EXPECT_TRUE(vec_near(ai.owner->get_abs_po()->get_z_facing(), vector3d(0, 0, -1), 1e-5f));
}

TEST_F(Locomotion, the_debug_line_tells_the_order_and_draws_to_its_target) {
  testing_support::visual_services_double visuals;
  ai_component& ai = base_ai();
  locomotion& l = *ai.loco;
  call_log().clear();
  l.goto_point(vector3d(1, 2, 3), 0.5f, true, false, false);
  // The text follows the state: this flag decides between target and arrival, and a driven vehicle
  // comes before the target. The flag is set by hand to pick each text in turn.
  ai.set_flags(ai_component::DESTINATION_REACHED, false);
  EXPECT_EQ(std::string(l.debug_text(false, false).c_str()), "<1.00, 2.00, 3.00> fast");
  EXPECT_EQ(call_log(), (std::vector<std::string>{"debug_draw_line(0,0,0,1,2,3,80FFFF00,0.1)"}));
  ai.set_flags(ai_component::DESTINATION_REACHED, true);
  EXPECT_EQ(std::string(l.debug_text(false, false).c_str()), "Reached dest");
  ai.set_flags(ai_component::DESTINATION_REACHED, false);
  ai.ensure_vehicle_link().vehicle = &base_ai("CAR");
  EXPECT_EQ(std::string(l.debug_text(false, false).c_str()), "Driving Vehicle [CAR]");
  // Still one line: of these texts, only the one that names the target draws to it.
  EXPECT_EQ(call_log().size(), 1u);
}

TEST_F(Locomotion, patrol_points_without_a_path_graph_answer_the_point_given) {
  ai_component& ai = base_ai();
  vector3d out;
  // The answer is false without a graph, yet out is still filled: with the second point here, and
  // with the only point given in the next call.
  EXPECT_FALSE(ai.next_patrol_point(vector3d(1, 0, 0), vector3d(2, 0, 0), out));
  EXPECT_TRUE(vec_near(out, vector3d(2, 0, 0)));
  EXPECT_FALSE(ai.nearest_patrol_point(vector3d(3, 0, 0), out));
  EXPECT_TRUE(vec_near(out, vector3d(3, 0, 0)));
  EXPECT_EQ(ai.get_path(), nullptr);
  // The scene reader's assignment binds the graph to the AI's locomotion.
  path_graph* graph = reinterpret_cast<path_graph*>(0x40);
  // The address is only a mark to compare with. Nothing may follow it, so the pointer is cleared
  // again before the AI is torn down.
  get_ai_services().assign_path(ai.owner, graph);
  EXPECT_EQ(ai.get_path(), graph);
  ai.loco->path = nullptr;
}

TEST_F(Locomotion, reached_waypoint_counts_height_only_when_it_is_large) {
  locomotion& l = *walker().loco;
  struct row {
    const char* name;
    vector3d target, position, previous;
    float radius;
    bool flat, want;
  };
  // In the second row the way from x = 1.5 to 2.5 crosses the target's x = 2. In the third, height
  // counts and the distance is the root of 0.25 + 2.25, about 1.58, outside the radius of 1; flat
  // leaves the height out, and 0.5 is inside. A negative radius is not reached even on the point
  // itself.
  const row rows[] = {
      {"0.9 above, 2 away", vector3d(2, 0.9f, 0), vector3d(0, 0, 0), vector3d(-1, 0, 0), 1, false, false},
      {"passed between two calls", vector3d(2, 0.9f, 0), vector3d(2.5f, 0, 0), vector3d(1.5f, 0, 0), 1, false, true},
      {"1.5 above counts", vector3d(0.5f, 1.5f, 0), vector3d(0, 0, 0), vector3d(0, 0, 0), 1, false, false},
      {"1.5 above, flat", vector3d(0.5f, 1.5f, 0), vector3d(0, 0, 0), vector3d(0, 0, 0), 1, true, true},
      {"negative radius", vector3d(0, 0, 0), vector3d(0, 0, 0), vector3d(0, 0, 0), -1, false, false},
  };
  for (const row& r : rows) EXPECT_EQ(l.reached_waypoint(r.target, r.position, r.previous, r.radius, r.flat), r.want) << r.name;
}

TEST_F(Locomotion, cliff_ahead_finds_the_drop_past_a_floor_edge) {
  testing_support::box_world level;
  testing_support::box_level::installed running(level);
  level.add_box(vector3d(-10, -5, -10), vector3d(1, 0, 10));  // the floor ends at x = 1
  locomotion& l = *walker().loco;
  const vector3d at(0, 0.5f, 0);
  EXPECT_FALSE(l.cliff_ahead(at, vector3d(-1, 0, 0), 0.8f, false, nullptr));  // floor that way
  // From x = 0 the probe reaches 1.5, half a unit past the floor's end at x = 1.
  EXPECT_TRUE(l.cliff_ahead(at, vector3d(1, 0, 0), 1.5f, false, nullptr));
  EXPECT_FALSE(l.cliff_ahead(at, vector3d(0, 1, 0), 1.5f, false, nullptr));  // no horizontal part
  // With the face check the probe back toward the body meets the floor's side, which faces away.
  vector3d normal;
  EXPECT_TRUE(l.cliff_ahead(at, vector3d(1, 0, 0), 1.5f, true, &normal));
  EXPECT_TRUE(vec_near(normal, vector3d(1, 0, 0)));
  l.ignore_cliffs = true;
  EXPECT_FALSE(l.cliff_ahead(at, vector3d(1, 0, 0), 1.5f, false, nullptr));
}

TEST_F(Locomotion, plan_path_routes_over_the_mesh_or_reports_the_straight_way) {
  world->navigation_mesh = testing_support::mesh_of(testing_support::l_shape()).release();  // the world deletes it

  ai_component& ai = walker();
  locomotion& l = *ai.loco;
  ai.owner->set_abs_position(vector3d(8, 0, 2));
  EXPECT_TRUE(l.plan_path(vector3d(18, 0, 12), false, false));
  // The return value says whether there is a route to follow. straight_way is not its opposite: it
  // is true here as well as for the straight answer below, and false once the mesh is not used.
  EXPECT_TRUE(l.straight_way);
  // The way from one arm of the L to the other goes round its inner corner, so the path has at
  // least the start, the corner and the goal.
  EXPECT_GE(l.planned_path.nodes.size(), 3u);
  ASSERT_NE(l.nav_cell, nullptr);
  EXPECT_TRUE(l.nav_cell->contains_xz(vector3d(8, 0, 2)));

  EXPECT_FALSE(l.plan_path(vector3d(5, 0, 15), false, false));  // straight over the mesh
  EXPECT_TRUE(l.straight_way);
  // replan takes no point: it plans to move_target, so that must be set first.
  l.move_target = vector3d(18, 0, 12);
  EXPECT_EQ(l.replan(false, false), 1);
  EXPECT_TRUE(l.on_planned_path);

  // Without polygon paths no route is planned, and the lengths are plain distances: z from 2 to 12
  // is 10, squared 100.
  l.use_poly_paths = false;
  EXPECT_FALSE(l.plan_path(vector3d(18, 0, 12), false, false));
  EXPECT_FALSE(l.straight_way);
  EXPECT_FLOAT_EQ(l.path_length(vector3d(8, 0, 12)), 10.0f);
  EXPECT_FLOAT_EQ(l.raw_path_length_squared(vector3d(8, 0, 12)), 100.0f);
}

// A ground snap can leave a body's feet a hair under the floor's plane; the cell under it is still
// the one that holds it, found afresh and followed from the one it had.
TEST_F(Locomotion, the_cell_under_a_body_standing_on_the_floor_holds_it) {
  tools::polypath_description floors;
  floors.add_floor(-11.5f, -5.5f, -4.5f, 5.5f, 0, 1);
  world->navigation_mesh = testing_support::mesh_of(floors).release();  // the world deletes it
  ai_component& ai = walker();
  locomotion& l = *ai.loco;
  struct row {
    const char* name;
    vector3d at;
  } rows[] = {
      {"on the floor", vector3d(-7.68f, 0, 1.4f)},
      {"a hair under it", vector3d(-7.68f, -7.5e-9f, 1.4f)},
      {"a hair under it, further on", vector3d(-10.2f, -1e-6f, -2.7f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ai.owner->set_abs_position(r.at);
    for (bool cached : {false, true}) {
      // The first pass forgets the cell and searches afresh; the second starts from the cell that
      // search found. Both ways must accept a foot height slightly below the floor.
      if (!cached) l.reset_nav_cell();
      ASSERT_NE(l.update_nav_cell(), nullptr);
      EXPECT_TRUE(l.nav_cell->contains_xz(r.at)) << (cached ? "followed" : "afresh");
    }
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A flying kind's physics as the AI component sees it.
class recording_physics : public locomotion {
public:
  using locomotion::locomotion;
  // Counts calls as well as keeping the state, so a call that sets the same value again still
  // shows.
  void set_physics_mode(bool on) override {
    mode = on;
    ++mode_calls;
  }
  bool is_physics_mode() const override { return mode; }
  void set_max_speed(float s) override { max_speed = s; }
  float get_max_speed() const override { return max_speed; }
  // A fixed number, so that the driver's answer can be traced to the vehicle.
  float get_speed() const override { return 3.5f; }
  bool mode = false;
  int mode_calls = 0;
  float max_speed = 0.0f;
};

TEST_F(Locomotion, physics_mode_and_speeds_reach_the_driven_target_and_only_switching_on_passes) {
  ai_component& driver = base_ai("DRIVER");
  ai_component& vehicle = make_ai("CAR");
  delete vehicle.loco;
  auto* physics = new recording_physics(&vehicle);
  vehicle.loco = physics;
  driver.ensure_vehicle_link().vehicle = &vehicle;

  driver.set_physics_mode(true);
  EXPECT_TRUE(physics->mode);
  EXPECT_TRUE(driver.is_physics_mode());
  // The count would be 2 had this been passed on. The mode therefore stays on, and whoever needs
  // it off must tell the locomotion itself.
  driver.set_physics_mode(false);  // never reaches the locomotion
  EXPECT_EQ(physics->mode_calls, 1);
  EXPECT_TRUE(driver.is_physics_mode());
  driver.set_max_speed(7.0f);
  EXPECT_FLOAT_EQ(physics->max_speed, 7.0f);
  EXPECT_FLOAT_EQ(driver.get_max_speed(), 7.0f);
  EXPECT_FLOAT_EQ(driver.get_speed(), 3.5f);

  // Held: switching on is refused, the queries still answer.
  ai_component& carrier = base_ai("CARRIER");
  vehicle.ensure_grapple_link().carried_by = &carrier;
  // Set on the object directly, as the component does not pass on a switch-off.
  physics->mode = false;
  driver.set_physics_mode(true);
  EXPECT_EQ(physics->mode_calls, 1);
  physics->mode = true;
  EXPECT_TRUE(driver.is_physics_mode());

  ai_component& statue = make_ai("STATUE");
  delete statue.loco;
  statue.loco = nullptr;
  statue.set_physics_mode(true);
  EXPECT_FALSE(statue.is_physics_mode());
  EXPECT_EQ(statue.get_max_speed(), 0.0f);
  EXPECT_EQ(statue.get_speed(), 0.0f);
}

TEST_F(Locomotion, a_flying_or_direct_sidestep_slides_along_what_it_would_hit) {
  testing_support::box_world level;
  testing_support::box_level::installed running(level);
  level.add_box(vector3d(1, -5, -10), vector3d(2, 5, 10));  // a wall whose face is x = 1
  // Unit length, so a second at 2 units a second is a step of 2, or 1.414 along each axis.
  const vector3d diagonal = vector3d(1, 0, 1) * (1.0f / std::sqrt(2.0f));
  struct row {
    int32_t kind;
    // The part of the step that runs into the wall is dropped as a whole, not cut short at the
    // face: x stays 0 while z gets its full 1.414.
    vector3d ends_at;
  } rows[] = {
      {locomotion::DIRECT, vector3d(0, 0, std::sqrt(2.0f))},
      {locomotion::WINGED, vector3d(0, 0, std::sqrt(2.0f))},
      {locomotion::HELICOPTER, vector3d(0, 0, std::sqrt(2.0f))},
      {locomotion::BASE, vector3d(std::sqrt(2.0f), 0, std::sqrt(2.0f))},  // not clipped
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    ai_component& ai = base_ai();
    // The kind is written onto a plain locomotion, so the choice to clip rests on this field and
    // not on the class.
    ai.loco->kind = r.kind;
    entity* body = ai.owner;
    body->enable_collisions(true, false);
    // One step of 2 units a second for a second: 1.41 along x would go 0.41 into the wall.
    ai.loco->jockey_step(diagonal, 1.0f);
    EXPECT_TRUE(vec_near(body->get_abs_position(), r.ends_at, 1e-4f));
    EXPECT_TRUE(body->are_collisions_enabled());  // switched back on
    remove(body);
  }
}

TEST_F(Locomotion, the_region_is_found_again_only_near_a_portal_or_while_holding_the_frame_token) {
  testing_support::fake_level level;
  testing_support::fake_level::installed running(level);
  auto* west = level.add_region("WEST", vector3d(-20, -5, -10), vector3d(0, 10, 10));
  auto* east = level.add_region("EAST", vector3d(0, -5, -10), vector3d(20, 10, 10));
  // A door of half size 2 in the plane x = 0: it reaches 2.83 + 1 from its centre, 0.1 + 1 from
  // its plane (a body's reach is at least 1).
  level.add_portal(west, east, vector3d(0, 1, 0), vector3d(1, 0, 0), 2.0f);
  ai_component& ai = base_ai();
  locomotion& l = *ai.loco;
  entity* body = ai.owner;
  body->set_abs_position(vector3d(-10, 1, 0));
  body->flag_word2 |= F2_REFILE_PENDING;
  l.update_region(nullptr, vector3d(), body->get_abs_position());  // no region: always
  EXPECT_EQ(level.sector_lookups, 1);
  EXPECT_EQ(body->flag_word2 & F2_REFILE_PENDING, 0u);
  EXPECT_EQ(body->get_primary_region(), west);

  // A lookup near the door needs both reaches to hold. x = -2 is near the centre but 2 from the
  // plane, over 1.1; z = 6 is near the plane but over 3.83 from the centre. (0.5, 1, 0.5) is 0.5
  // from the plane and 0.71 from the centre and passes both. The last row is far off, and the
  // token alone brings about its lookup.
  struct row {
    const char* what;
    vector3d at;
    bool token;
    bool refiled;
  } rows[] = {
      {"far from the door", vector3d(-8, 1, 0), false, false},
      {"near the door's centre, off its plane", vector3d(-2, 1, 0), false, false},
      {"in the door's plane, beyond its reach", vector3d(-0.5f, 1, 6), false, false},
      {"through the door", vector3d(0.5f, 1, 0.5f), false, true},
      {"far, holding the frame's token", vector3d(8, 1, 3), true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const int before = level.sector_lookups;
    ai.frame_token = r.token;
    body->set_abs_position(r.at);
    l.update_region(body->get_primary_region(), vector3d(), r.at);
    EXPECT_EQ(level.sector_lookups - before, r.refiled ? 1 : 0);
  }
  EXPECT_EQ(body->get_primary_region(), east);
  remove(body);  // filed in the level's regions, which go first
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(Locomotion, big_heads_scale_the_head_and_feet_of_visible_bodies_other_than_the_hero) {
  testing_support::frontend_double front;
  testing_support::box_world level;
  testing_support::box_level::installed running(level);
  // The head turned a little off rigid, as an animation may leave it.
  po turned_head = identity_po;
  // The first axis gets length 1.1, which scale_of reads. Elements 12 and 13 belong to the
  // position, which scaling must leave in place.
  turned_head.m[0] = 1.1f;
  turned_head.m[12] = 0.5f;
  turned_head.m[13] = 1.7f;
  auto scale_of = [](entity* member) { return vector3d(member->rel_po.m[0], member->rel_po.m[1], member->rel_po.m[2]).length(); };
  // Only the left foot is given, so adjust_bones must also cope with a body that lacks the other
  // one. HAND is there to show that further members keep their size.
  auto walker = [&](const char* name) {
    conglomerate* c = make_conglomerate(name, {"BIP01 HEAD", "BIP01 L FOOT", "HAND"});
    c->flag_word1 |= F1_VISIBLE;
    ai_component& ai = ai_of(c);
    delete ai.loco;
    ai.loco = new locomotion(&ai);
    c->get_member(pooled_string("BIP01 HEAD"))->set_rel_po(turned_head);
    return c;
  };
  struct row {
    const char* what;
    bool bonus, visible, hero;
    // 1.1 means the head was left alone. 3 replaces the animated scale; multiplying it would give
    // 3.3.
    float head_scale;
  } rows[] = {
      {"bonus off", false, true, false, 1.1f},
      {"bonus on", true, true, false, 3.0f},
      {"an invisible body", true, false, false, 1.1f},
      {"the hero", true, true, true, 1.1f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    front.bonus[bonus_big_heads] = r.bonus ? 1 : 0;
    conglomerate* c = walker(r.what);
    if (!r.visible) c->flag_word1 &= ~F1_VISIBLE;
    if (r.hero) level.heroes.push_back(c);
    entity* head = c->get_member(pooled_string("BIP01 HEAD"));
    // Every frame: the scale does not compound.
    for (int frame = 0; frame < 3; ++frame) ai_of(c).loco->adjust_bones(0.0f);
    // Multiplying in each of the three frames would end at 1.1 * 27 = 29.7 instead of 3.
    EXPECT_NEAR(scale_of(head), r.head_scale, 1e-5f);
    EXPECT_TRUE(vec_near(head->rel_po.get_position(), vector3d(0.5f, 1.7f, 0), 1e-6f));
    EXPECT_NEAR(scale_of(c->get_member(pooled_string("BIP01 L FOOT"))), r.head_scale == 3.0f ? 3.0f : 1.0f, 1e-5f);
    EXPECT_NEAR(scale_of(c->get_member(pooled_string("HAND"))), 1.0f, 1e-6f);  // not one of the three
    // Without this the hero list would carry over from one row to the next.
    level.heroes.clear();
  }
}

}  // namespace
}  // namespace zv
