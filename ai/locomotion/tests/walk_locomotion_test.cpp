#include "ai/locomotion/walk_locomotion.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/goals/standing_goals.h"
#include "ai/links/link_records.h"
#include "ai/testing/ai_fixture.h"
#include "ai/testing/nav_meshes.h"
#include "core/math/po.h"
#include "core/testing/math_expect.h"
#include "entity/physics/physical_interface.h"
#include "visual/anim/keyframe_anim.h"
#include "visual/entity_anim.h"
#include "world/collision/testing/terrain_box_level.h"
#include "world/paths/path_graph.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using test::vec_near;

constexpr float degree = 3.1415927f / 180.0f;

class WalkLocomotion : public testing_support::ai_test {
protected:
  WalkLocomotion() { level.add_box(vector3d(-100, -10, -100), vector3d(100, 0, 100)); }  // the floor, top at 0
  // Walking files the bodies in the level's region, which goes before the fixture's entities.
  ~WalkLocomotion() override { entities.clear(); }
  walk_locomotion& walker(const char* name = "WALKER", const std::string& keys = "") {
    ai_component& ai = make_ai(name);
    read(ai, "locomotion: type walk " + keys + " chunkend chunkend");
    return *static_cast<walk_locomotion*>(ai.loco);
  }
  // A point 10 units away at that angle off the body's facing (+z), to the left.
  static vector3d off_facing(float degrees) {
    return vector3d(-10 * std::sin(degrees * degree), 0, 10 * std::cos(degrees * degree));
  }
  // The level's mesh: the L of three squares (the world deletes it).
  void l_mesh() { world->navigation_mesh = testing_support::mesh_of(testing_support::l_shape()).release(); }

  static std::string on_channel(entity* body, int channel) {
    entity_anim* a = body->get_anim(channel);
    return a != nullptr ? a->name.c_str() : "";
  }

  testing_support::box_world level;
  testing_support::box_level::installed running{level};
};

TEST_F(WalkLocomotion, the_type_makes_the_walk_kind) {
  walk_locomotion& w = walker();
  EXPECT_EQ(w.kind, locomotion::WALK);
  std::unique_ptr<locomotion> copy(w.clone(&make_ai("COPY")));
  EXPECT_NE(dynamic_cast<walk_locomotion*>(copy.get()), nullptr);
}

TEST_F(WalkLocomotion, a_steer_point_far_off_the_facing_turns_the_body_in_place) {
  struct row {
    float degrees;
    bool fresh;  // right after the goto, or once moving
    bool stops;
  };
  const row rows[] = {{99, true, false}, {101, true, true}, {110, false, false}, {121, false, true}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.degrees);
    walk_locomotion& w = walker(("W" + std::to_string(n++)).c_str());
    ASSERT_TRUE(w.goto_point(off_facing(r.degrees), 1.0f, true, false, false));
    ASSERT_TRUE(w.moving);
    w.fresh_move = r.fresh;
    w.frame_advance(0.1f);
    EXPECT_EQ(!w.moving, r.stops);
    EXPECT_EQ(w.begin_after_turn, r.stops);
    EXPECT_EQ(w.turning, r.stops);
  }
}

TEST_F(WalkLocomotion, the_turn_in_place_ends_and_the_walk_resumes) {
  walk_locomotion& w = walker();
  w.goto_point(off_facing(150), 1.0f, false, false, false);
  int frames = 0;
  EXPECT_FALSE(w.frame_advance(0.1f)) << "a turn in place is no arrival";
  ASSERT_TRUE(w.begin_after_turn);
  while (!w.moving && frames < 50) {
    EXPECT_FALSE(w.frame_advance(0.1f)) << "a turn in place is no arrival";
    ++frames;
  }
  EXPECT_TRUE(w.moving);
  EXPECT_FALSE(w.begin_after_turn);
  // 150 degrees (2.618 rad) at 5 radians a second: the stopping frame turns 0.5 already, then four
  // more of 0.5 and the remainder, in whose frame the walk begins again.
  EXPECT_EQ(frames, 5);
  EXPECT_TRUE(w.within_yaw_of_point(off_facing(150), 10 * degree));
}

TEST_F(WalkLocomotion, it_walks_along_its_facing_and_stops_within_its_radius) {
  walk_locomotion& w = walker();
  entity* body = w.get_entity();
  w.goto_point(vector3d(0, 0, 10), 1.05f, false, false, false);
  int frames = 0;
  while (w.moving && frames < 100) {
    w.frame_advance(0.1f);
    ++frames;
  }
  // 2 units a second: 9 units, inside the radius, in 45 frames; the 46th finds it there.
  EXPECT_EQ(frames, 46);
  EXPECT_NEAR(body->get_abs_position().z, 9.0f, 1e-3f);
  EXPECT_FALSE(w.moving);
  // Each step went to the body's motion of the frame; nothing started a new frame meanwhile.
  ASSERT_NE(body->move, nullptr);
  EXPECT_TRUE(vec_near(body->move->frame_motion, vector3d(0, 0, 9), 1e-3f));
}

TEST_F(WalkLocomotion, a_body_without_physics_is_snapped_to_the_ground) {
  walk_locomotion& w = walker();
  entity* body = w.get_entity();
  body->set_abs_position(vector3d(0, 0.5f, 0));
  w.goto_point(vector3d(0, 0, 10), 1.0f, true, false, false);
  w.frame_advance(0.1f);
  // The goto clears the measured offset, so the body stands on the floor's top.
  EXPECT_NEAR(body->get_abs_position().y, 0.0f, 1e-4f);
  EXPECT_NEAR(body->get_abs_position().z, 0.6f, 1e-4f);
}

TEST_F(WalkLocomotion, no_progress_plans_again_then_gives_up) {
  struct row {
    bool use_path;
    int frames;  // until the move ends: the first frame takes the anchor (the goto put it at the
                 // origin), then each stuck period is three frames of 0.25 s
  };
  const row rows[] = {{false, 13}, {true, 10}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.use_path);
    walk_locomotion& w = walker(("S" + std::to_string(n++)).c_str(), "walk_speed 0");
    entity* body = w.get_entity();
    create_physical_interface(*body);
    body->set_abs_position(vector3d(0, 0.5f, 0));
    ASSERT_TRUE(w.goto_point(vector3d(0, 0.5f, 10), 1.0f, false, r.use_path, false));
    int frames = 0;
    while (w.moving && frames < 40) {
      w.frame_advance(0.25f);
      ++frames;
    }
    EXPECT_EQ(frames, r.frames);
    EXPECT_EQ(w.plan_count, 3);
    EXPECT_FLOAT_EQ(body->get_abs_position().y, 0.5f);  // with physics, never snapped
  }
}

TEST_F(WalkLocomotion, path_lengths_follow_the_route_over_the_mesh) {
  l_mesh();
  walk_locomotion& w = walker();
  w.get_entity()->set_abs_position(vector3d(8, 0, 2));
  const vector3d round_the_corner(18, 0, 12);
  const float straight = (round_the_corner - vector3d(8, 0, 2)).length();
  EXPECT_GT(w.path_length(round_the_corner), straight + 0.5f);
  EXPECT_GE(w.raw_path_length(round_the_corner), w.path_length(round_the_corner) - 1e-4f);
  EXPECT_GT(w.path_length_squared(round_the_corner), 0.0f);
  // Straight over the mesh: the plain distance.
  EXPECT_FLOAT_EQ(w.path_length(vector3d(5, 0, 15)), (vector3d(5, 0, 15) - vector3d(8, 0, 2)).length());
  w.use_poly_paths = false;
  EXPECT_FLOAT_EQ(w.path_length(round_the_corner), straight);
}

TEST_F(WalkLocomotion, a_body_held_to_the_mesh_is_put_back_when_it_walks_off) {
  l_mesh();
  walk_locomotion& w = walker("WALKER", "limit_to_path");
  entity* body = w.get_entity();
  body->set_abs_position(vector3d(5, 0, 9.9f));
  body->update_last_po();
  w.update_nav_cell();
  ASSERT_NE(w.nav_cell, nullptr);
  // Heading south-east off the mesh: the first step crosses the border into the missing square.
  w.goto_point(vector3d(11, 0, 9.9f), 0.5f, true, false, false);
  body->set_abs_position(vector3d(10.5f, 0, 9.0f));
  w.frame_advance(0.01f);
  EXPECT_TRUE(vec_near(body->get_abs_position(), vector3d(5, 0, 9.9f), 1e-4f));
  // Inside the mesh nothing moves it back.
  body->update_last_po();
  body->set_abs_position(vector3d(5.5f, 0, 9.9f));
  w.frame_advance(0.01f);
  EXPECT_GT(body->get_abs_position().x, 5.5f);
}

TEST_F(WalkLocomotion, a_drop_ahead_ends_the_move) {
  testing_support::box_world ledge;
  testing_support::box_level::installed on_ledge(ledge);
  ledge.add_box(vector3d(-10, -10, -10), vector3d(10, 0, 2));  // the floor ends at z = 2
  walk_locomotion& w = walker();
  w.get_entity()->set_abs_position(vector3d(0, 0, 0));
  // The goto itself probes one unit ahead: the edge is two away, so the walk starts.
  ASSERT_TRUE(w.goto_point(vector3d(0, 0, 10), 1.0f, false, false, false));
  ASSERT_TRUE(w.moving);
  int frames = 0;
  while (w.moving && frames < 100) {
    EXPECT_TRUE(w.frame_advance(0.1f) == !w.moving);
    ++frames;
  }
  // Steps of 0.2: it stops after the first that brings the edge nearer than 0.8 (a probe exactly
  // over the floor's edge still meets the floor).
  EXPECT_LT(frames, 100);
  EXPECT_NEAR(w.get_entity()->get_abs_position().z, 1.4f, 1e-4f);
  remove(w.get_entity());  // filed in the ledge's region, which goes first
}

// A body standing on the floor has its origin on the floor's plane. On the real terrain no region
// holds a point of that plane, so a probe starting there finds nothing below and a straight walk
// over open floor would end at once.
TEST_F(WalkLocomotion, a_body_standing_on_the_floor_walks_straight_until_the_drop) {
  struct row {
    const char* level;
    float floor_end;   // z where the floor ends
    float stops_at;    // z where the walk ends
  };
  const row rows[] = {
      {"box world", 100, 9.0f},
      {"terrain", 100, 9.0f},
      // Steps of 0.2: the first that brings the edge nearer than 0.8 ends it; on the terrain a probe
      // exactly over the edge (from 1.2) already misses the floor, on the box world it meets it.
      {"box world", 2, 1.4f},
      {"terrain", 2, 1.2f},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.level << ", floor to z " << r.floor_end);
    walk_locomotion& w = walker(("S" + std::to_string(n++)).c_str());
    std::unique_ptr<testing_support::box_level> ground =
        std::string(r.level) == "terrain" ? testing_support::make_terrain_level()
                                          : std::make_unique<testing_support::box_world>();
    ground->add_box(vector3d(-100, -10, -100), vector3d(100, 0, r.floor_end));
    {
      testing_support::box_level::installed on(*ground);
      ground->get_terrain();                 // the terrain reads its file through a file manager of its own
      file_manager::instance = files.get();  // the fixture's again
      w.get_entity()->set_abs_position(vector3d(0, 0, 0));
      ASSERT_TRUE(w.goto_point(vector3d(0, 0, 10), 1.05f, false, false, false));
      EXPECT_TRUE(w.moving) << "open floor lies ahead";
      for (int frames = 0; w.moving && frames < 100; ++frames) w.frame_advance(0.1f);
      EXPECT_FALSE(w.moving);
      EXPECT_NEAR(w.get_entity()->get_abs_position().z, r.stops_at, 1e-3f);
      remove(w.get_entity());  // filed in the level's region, which goes first
    }
  }
}

TEST_F(WalkLocomotion, a_planned_route_takes_the_body_round_the_corner) {
  l_mesh();
  walk_locomotion& w = walker();
  entity* body = w.get_entity();
  body->set_abs_position(vector3d(5, 0, 2));
  ASSERT_TRUE(w.goto_point(vector3d(15, 0, 15), 1.0f, true, true, false));
  EXPECT_TRUE(w.on_planned_path);
  int frames = 0;
  while ((w.moving || w.turning || w.begin_after_turn) && frames < 400) {
    w.frame_advance(0.05f);
    ++frames;
    const vector3d p = body->get_abs_position();
    // Never over the missing south-east square (with a little slack for the turning circle).
    EXPECT_FALSE(p.x > 10.5f && p.z < 9.5f) << p.x << " " << p.z;
  }
  EXPECT_LT(frames, 400);
  EXPECT_LE((body->get_abs_position() - vector3d(15, 0, 15)).length(), 1.0f + 1e-3f);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(WalkLocomotion, a_crouched_body_walks_in_its_crouch_gait_when_it_has_one) {
  struct row {
    const char* what;
    bool crouched, run, has_crouch_gaits;
    const char* plays;
  } rows[] = {
      {"upright walk", false, false, true, "walk.anml"},
      {"upright run", false, true, true, "run.anml"},
      {"crouched walk", true, false, true, "crouch_walk.anml"},
      {"crouched run", true, true, true, "crouch_run.anml"},
      {"crouched without crouch gaits", true, true, false, "run.anml"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    walk_locomotion& w = walker(r.what);
    entity* body = w.get_entity();
    clip(body, "WALK", "walk");
    clip(body, "RUN", "run");
    if (r.has_crouch_gaits) {
      clip(body, "CROUCH_WALK", "crouch_walk");
      clip(body, "CROUCH_RUN", "crouch_run");
    }
    w.owner->set_flags(ai_component::CROUCHED, r.crouched);
    w.speed_modifier = 0.5f;
    ASSERT_TRUE(w.goto_point(vector3d(0, 0, 10), 0.5f, r.run, false, false));
    EXPECT_EQ(on_channel(body, 2), r.plays);
    ASSERT_NE(body->get_anim(2), nullptr);
    EXPECT_FLOAT_EQ(body->get_anim(2)->timescale, 0.5f);
  }
}

TEST_F(WalkLocomotion, the_speed_modifier_scales_the_gait_and_the_sidestep_of_the_walking_kinds_only) {
  walk_locomotion& w = walker();
  entity* body = w.get_entity();
  clip(body, "WALK", "walk");
  clip(body, "JOCKEY_R", "jockey_r");
  ASSERT_TRUE(w.goto_point(vector3d(0, 0, 10), 0.5f, false, false, false));
  w.set_speed_modifier(1.5f);
  EXPECT_FLOAT_EQ(w.speed_modifier, 1.5f);
  EXPECT_FLOAT_EQ(body->get_anim(2)->timescale, 1.5f);
  // A value that is not above zero is ignored.
  for (float ignored : {0.0f, -2.0f, std::nanf("")}) {
    w.set_speed_modifier(ignored);
    EXPECT_FLOAT_EQ(w.speed_modifier, 1.5f);
  }
  // The sidestep's set on channel 6 follows too.
  w.goto_point(body->get_abs_position(), 1.0f, false, false, false);
  w.start_jockey(vector3d(1, 0, 0), 2.0f);
  ASSERT_EQ(on_channel(body, 6), "jockey_r.anml");
  w.set_speed_modifier(0.75f);
  EXPECT_FLOAT_EQ(body->get_anim(6)->timescale, 0.75f);

  // A kind that does not walk keeps its clips' scales.
  ai_component& other = make_ai("FLOATER");
  delete other.loco;
  other.loco = new locomotion(&other);
  clip(other.owner, "WALK", "walk");
  ASSERT_TRUE(other.play_anim(packed_name("WALK"), 2, 0x4805, nullptr, nullptr, nullptr, nullptr, false));
  other.loco->set_speed_modifier(3.0f);
  EXPECT_FLOAT_EQ(other.loco->speed_modifier, 3.0f);
  EXPECT_FLOAT_EQ(other.owner->get_anim(2)->timescale, 1.0f);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(WalkLocomotion, a_vehicles_driver_plays_its_gait_and_sidestep_in_step_under_the_links_prefix) {
  struct row {
    const char* prefix;
    const char* driver_walk;
    const char* driver_jockey;
  } rows[] = {
      {"BIKE", "BIKE_WALK", "BIKE_JOCKEY_R"},
      {"", "WALK", "JOCKEY_R"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.prefix);
    walk_locomotion& w = walker("CAR");
    entity* body = w.get_entity();
    clip(body, "WALK", "walk");
    clip(body, "JOCKEY_R", "jockey_r");
    ai_component& driver = make_ai("DRIVER");
    clip(driver.owner, r.driver_walk, "driver_walk");
    clip(driver.owner, r.driver_jockey, "driver_jockey");
    w.owner->ensure_vehicle_link().driver = &driver;
    w.owner->vehicle_link->name = pooled_string(r.prefix);
    driver.ensure_vehicle_link().vehicle = w.owner;

    w.speed_modifier = 0.8f;
    ASSERT_TRUE(w.goto_point(vector3d(0, 0, 10), 0.5f, false, false, false));
    EXPECT_EQ(on_channel(driver.owner, 2), "driver_walk.anml");
    ASSERT_NE(driver.owner->get_anim(2), nullptr);
    EXPECT_FLOAT_EQ(driver.owner->get_anim(2)->timescale, 0.8f);
    EXPECT_FLOAT_EQ(driver.owner->get_anim(2)->time, body->get_anim(2)->time);
    w.end_move();
    EXPECT_EQ(on_channel(driver.owner, 2), "");

    w.start_jockey(vector3d(1, 0, 0), 2.0f);
    EXPECT_EQ(on_channel(driver.owner, 6), "driver_jockey.anml");
    w.stop_jockey();
    EXPECT_EQ(on_channel(driver.owner, 6), "");
    remove(driver.owner);
    remove(body);
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(WalkLocomotion, a_blended_sidestep_reweights_its_pair_and_restarts_when_the_pair_changes) {
  walk_locomotion& w = walker("WALKER", "blended_jockey");
  ASSERT_TRUE(w.blended_jockey);
  entity* body = w.get_entity();
  for (const char* set : {"JOCKEY_F", "JOCKEY_FL", "JOCKEY_L"}) {
    std::string file(set);
    for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    clip(body, set, file.c_str());
  }
  auto left_of_facing = [](float degrees) {
    return vector3d(-std::sin(degrees * degree), 0, std::cos(degrees * degree));
  };
  auto weight_b = [&] { return static_cast<keyframe_anim*>(body->get_anim(6))->weight_b(); };

  w.jockey_step(left_of_facing(22.5f), 0.0f);
  ASSERT_EQ(on_channel(body, 6), "(jockey_f.anml+jockey_fl.anml)");
  EXPECT_NEAR(weight_b(), 0.5f, 1e-5f);
  entity_anim* first = body->get_anim(6);
  // The same pair: the playing blend takes the new weights.
  w.jockey_step(left_of_facing(30.0f), 0.0f);
  EXPECT_EQ(body->get_anim(6), first);
  EXPECT_NEAR(weight_b(), 30.0f / 45.0f, 1e-5f);
  // The next pair: a new blend.
  w.jockey_step(left_of_facing(60.0f), 0.0f);
  EXPECT_EQ(on_channel(body, 6), "(jockey_fl.anml+jockey_l.anml)");
  EXPECT_NEAR(weight_b(), 15.0f / 45.0f, 1e-5f);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(WalkLocomotion, a_winged_sidestep_hovers_in_its_idle_from_channel_sixs_time) {
  ai_component& ai = make_ai("BAT");
  delete ai.loco;
  ai.loco = new locomotion(&ai);
  ai.loco->kind = locomotion::WINGED;
  entity* body = ai.owner;
  clip(body, "FLY_IDLE", "fly_idle");
  clip(body, "JOCKEY_R", "jockey_r");
  ASSERT_TRUE(ai.play_anim(packed_name("JOCKEY_R"), 6, 0x4805, nullptr, nullptr, nullptr, nullptr, false));
  body->get_anim(6)->set_time(0.5f);
  ai.loco->speed_modifier = 1.25f;
  ai.loco->jockey_step(vector3d(1, 0, 0), 0.0f);
  EXPECT_EQ(on_channel(body, 6), "fly_idle.anml");
  EXPECT_EQ(ai.loco->jockey_anim_a, locomotion::FLY_IDLE);
  EXPECT_FLOAT_EQ(body->get_anim(6)->time, 0.5f);
  EXPECT_FLOAT_EQ(body->get_anim(6)->timescale, 1.25f);
  // Still hovering: the idle is not started again.
  entity_anim* hovering = body->get_anim(6);
  hovering->set_time(1.0f);
  ai.loco->jockey_step(vector3d(0, 0, 1), 0.0f);
  EXPECT_EQ(body->get_anim(6), hovering);
  EXPECT_FLOAT_EQ(hovering->time, 1.0f);
}


// A patrol over a zigzag, each corner sharper than the fresh-move arc so that the walker turns in
// place at every point: the turn is no arrival, so every point is visited in order.
class WalkPatrol : public WalkLocomotion {
protected:
  void give_zigzag(ai_component& ai) {
    const std::string name = write_case(
        "zigzag\n node 0 0 0 0\n node 6 0 0 0\n node 0.5 0 3 0\n node 6 0 5 0\n edge 0 1 1 256\n edge 1 2 1 256\n"
        " edge 2 3 1 256\nchunkend\n");
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    pooled_string token;
    file.read_string(token);
    path = std::make_unique<path_graph>();
    path->read(file, token);
    get_ai_services().assign_path(ai.owner, path.get());
  }
  ~WalkPatrol() override { entities.clear(); }
  std::unique_ptr<path_graph> path;
};

TEST_F(WalkPatrol, a_patrol_visits_every_point_of_a_short_path_in_order) {
  ai_component& ai = make_ai("PATROLLER");
  read(ai, "locomotion: type walk chunkend goals: patrol: force_walk chunkend chunkend");
  give_zigzag(ai);
  auto* g = static_cast<patrol_goal*>(ai.goals.back());
  std::vector<vector3d> targets;
  for (int frame = 0; frame < 60 * 40 && targets.size() < 7; ++frame) {
    world->frame_advance(1.0f / 60.0f);
    if (ai.current_goal == g && (targets.empty() || !vec_near(targets.back(), g->target, 1e-4f))) {
      targets.push_back(g->target);
    }
  }
  const vector3d expected[] = {{0, 0, 0}, {6, 0, 0}, {0.5f, 0, 3}, {6, 0, 5}, {0.5f, 0, 3}, {6, 0, 0}, {0, 0, 0}};
  ASSERT_EQ(targets.size(), std::size(expected));
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_TRUE(vec_near(targets[i], expected[i], 1e-4f))
        << i << ": " << targets[i].x << " " << targets[i].y << " " << targets[i].z;
  }
}

}  // namespace
}  // namespace zv
