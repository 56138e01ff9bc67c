/*
 * Tests how a crawler moves over floors, walls and ceilings in worlds built of boxes. An order
 * through goto_point only marks a replan; replan_commands then turns it into a queue of FACE, GOTO
 * and ZIP commands, and kind_step runs the front one and hands over to the next. While a GOTO
 * runs, the same step also looks for corners and carries the body round them. Some tests call one
 * helper of the locomotion directly, some stop at the planned queue, and others step the body
 * through it. Boxes have to stand before the call that probes them.
 */
#include "ai/locomotion/crawl_locomotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/locomotion/tests/crawl_fixture.h"
#include "core/testing/math_expect.h"
#include "core/testing/report_capture.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using test::vec_near;
using strings = std::vector<std::string>;

class CrawlLocomotion : public testing_support::crawl_test {
protected:
  // Entities go first, while the graph is still alive, and then the world's pointer is cleared,
  // because the graph member is destroyed as soon as this body ends.
  ~CrawlLocomotion() override {
    entities.clear();
    if (world != nullptr) world->aux_crawl_path = nullptr;
  }
  // A crawl path graph of those nodes joined in order.
  void crawl_graph(std::initializer_list<vector3d> nodes) {
    graph = std::make_unique<path_graph>();
    for (const vector3d& p : nodes) graph->add_node(p, 0);
    for (int i = 0; i + 1 < static_cast<int>(nodes.size()); ++i) {
      graph->add_edge(graph->node_at(i), graph->node_at(i + 1), 0, 1.0f);
    }
    world->aux_crawl_path = graph.get();
  }
  // A move order as a goal gives it, then the plan the next step makes (before its first command
  // runs).
  static void send(crawl_locomotion& c, const vector3d& target, float radius = 1.0f) {
    // Planning is called by hand here, so a test can read the queue before kind_step starts or
    // finishes any of it. A failed ASSERT returns from this helper alone; the calling test carries
    // on.
    ASSERT_TRUE(c.goto_point(target, radius, true, false, false));
    ASSERT_TRUE(c.replan_pending);
    c.replan_commands();
    ASSERT_FALSE(c.replan_pending);
  }
  // Owns the graph that world->aux_crawl_path refers to by raw pointer, so that pointer has to be
  // cleared or replaced whenever this one lets its graph go.
  std::unique_ptr<path_graph> graph;
};

TEST_F(CrawlLocomotion, keys_set_the_settings_and_synonyms_switch_them) {
  struct row {
    const char* keys;
    float min_zip, max_zip, zip_speed, line_speed, int_start, ext_finish;
    bool allow, show, force;
  };
  // The first row, with no keys, pins the defaults. The fourth gives each switch followed by its
  // opposite and expects the defaults again. A row that sets only switches must leave the
  // distances and speeds at 5, 50, 25, 15, 1 and 1.
  const row rows[] = {
      {"", 5, 50, 25, 15, 1, 1, true, true, false},
      {"min_zip_dist 2 max_zip_dist 30 zip_speed 40 line_speed 9 int_start_dist 0.5 ext_finish_dist 2", 2, 30, 40, 9,
       0.5f, 2, true, true, false},
      {"no_zip no_zip_line force_zip_use_path", 5, 50, 25, 15, 1, 1, false, false, true},
      {"disallow_zip allow_zip hide_zip_line show_zip_line force_zip_use_path unforce_zip_use_path", 5, 50, 25, 15, 1,
       1, true, true, false},
      {"non_zip", 5, 50, 25, 15, 1, 1, false, true, false},
  };
  // Numbers the entities K0, K1 and so on, so each row's crawler has a name of its own.
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    crawl_locomotion& c = crawler(("K" + std::to_string(n++)).c_str(), vector3d(0, 0.05f, 0), {0, 0, 1}, {0, 1, 0}, r.keys);
    EXPECT_EQ(c.kind, locomotion::CRAWL);
    EXPECT_EQ(c.min_zip_dist, r.min_zip);
    EXPECT_EQ(c.max_zip_dist, r.max_zip);
    EXPECT_EQ(c.zip_speed, r.zip_speed);
    EXPECT_EQ(c.line_speed, r.line_speed);
    EXPECT_EQ(c.int_start_dist, r.int_start);
    EXPECT_EQ(c.ext_finish_dist, r.ext_finish);
    EXPECT_EQ(c.allow_zip, r.allow);
    EXPECT_EQ(c.show_zip_line, r.show);
    EXPECT_EQ(c.force_zip_use_path, r.force);
  }
}

// Zero is refused as well as negatives: both values leave the default of 25 in place, and the
// warning has to name the key.
TEST_F(CrawlLocomotion, a_zip_speed_that_is_not_positive_warns_and_keeps_the_speed) {
  for (const char* value : {"0", "-3"}) {
    SCOPED_TRACE(value);
    // Must exist before the crawler is made, since the settings are read, and the warning given,
    // inside crawler().
    test_support::report_capture capture;
    crawl_locomotion& c = crawler((std::string("Z") + value).c_str(), vector3d(0, 0.05f, 0), {0, 0, 1}, {0, 1, 0},
                                  std::string("zip_speed ") + value);
    EXPECT_EQ(c.zip_speed, 25.0f);
    EXPECT_NE(capture.debug_output.find("zip_speed"), std::string::npos);
  }
}

// make_ai gives an entity without the physical interface that crawler() would have created, so
// reading the locomotion block itself has to fail, and the message has to name the entity.
TEST_F(CrawlLocomotion, a_crawler_without_a_physical_interface_is_fatal) {
  ai_component& ai = make_ai("NOPHYS");
  const std::string report = testing_support::fatal_text([&] { read(ai, "locomotion: type crawl chunkend chunkend"); });
  EXPECT_NE(report.find("Crawl locomotion needs a physical interface for entity 'NOPHYS'"), std::string::npos);
}

// Between the limits the chance is linear: at 30, with limits 5 and 50, it is (30 - 5) / (50 - 5)
// = 25/45, about 0.56. At or beyond a limit it is set just outside 0..1, at -0.001 or 1.001, so a
// draw from 0 to 1 cannot go the other way.
TEST_F(CrawlLocomotion, the_zip_chance_runs_from_never_to_always_between_the_distances) {
  crawl_locomotion& c = crawler("C", vector3d(0, 0.05f, 0));
  const struct {
    float d, chance;
  } rows[] = {{0.0f, -0.001f}, {5.0f, -0.001f}, {30.0f, 25.0f / 45.0f}, {50.0f, 1.001f}, {80.0f, 1.001f}};
  for (const auto& r : rows) EXPECT_NEAR(c.zip_chance(r.d), r.chance, 1e-6f) << r.d;
}

// Non-default values are used so that a clone built with fresh defaults would fail: zip_speed
// would read 25 and the zip line would show. Commands belong to the original's running plan, so
// the clone starts with an empty queue.
TEST_F(CrawlLocomotion, a_clone_owns_its_own_settings) {
  crawl_locomotion& c = crawler("C", vector3d(0, 0.05f, 0), {0, 0, 1}, {0, 1, 0}, "zip_speed 30 no_zip_line int_finish_dist 3");
  entity* other = make_entity("OTHER");
  create_physical_interface(*other);
  std::unique_ptr<locomotion> copy(c.clone(&ai_of(other)));
  auto* crawl = dynamic_cast<crawl_locomotion*>(copy.get());
  ASSERT_NE(crawl, nullptr);
  EXPECT_EQ(crawl->zip_speed, 30.0f);
  EXPECT_FALSE(crawl->show_zip_line);
  EXPECT_EQ(crawl->int_finish_dist, 3.0f);
  EXPECT_TRUE(crawl->commands.empty());
}

// The body starts 0.2 above the floor and has to end at height 0 in a single step, marked as on
// the floor, with its surface flagged as floor and gravity off. The idle clip is there so the step
// has a pose to play; channel 2 must be empty again afterwards.
TEST_F(CrawlLocomotion, the_first_frame_poses_the_body_on_its_surface) {
  floor_slab();
  crawl_locomotion& c = crawler("POSE", vector3d(0, 0.2f, 0));
  entity* body = c.get_entity();
  clip(body, "IDLE", "pose_idle");
  // Undoes what crawler() set up, which otherwise skips the first frame and puts the body on the
  // floor; gravity is turned on so the test can see the step clear it.
  c.first_frame = true;
  phys(c).on_floor = false;
  phys(c).set_flag(physical_interface::GRAVITY, true);
  c.kind_step(0.1f);
  EXPECT_FALSE(c.first_frame);
  EXPECT_TRUE(phys(c).on_floor);
  EXPECT_NEAR(body->get_abs_position().y, 0.0f, 1e-4f);
  EXPECT_NE(phys(c).flags & physical_interface::SURFACE_FLOOR, 0u);
  EXPECT_EQ(phys(c).flags & physical_interface::GRAVITY, 0u);
  EXPECT_EQ(body->get_anim(2), nullptr) << "the idle pose is stopped again";
}

// A GOTO running toward a point ahead: the state in which the step looks for corners.
goto_command* walk_ahead(crawl_locomotion& c, const vector3d& target, float radius = 1.0f) {
  // Starts the GOTO directly and fills in the move state by hand, so no planner runs and the
  // command stays a plain GOTO even where a plan would hold other commands.
  goto_command* g = c.append_goto(target, radius);
  g->start(nullptr);
  c.moving = true;
  c.move_target = target;
  c.target_normal = vector3d(0, 1, 0);
  return g;
}

// Follows one inner corner from start to end: the step that finds the wall begins the clip and a
// slide back to the approach point, the slide ends partway through the clip, and the clip's end
// turns the body onto the wall. The wall's normal becomes the new up and the old up the new
// forward. Floor following is off in between, as the body leaves the floor's plane.
TEST_F(CrawlLocomotion, a_wall_ahead_starts_the_inner_corner_and_the_clip_end_puts_the_body_on_it) {
  floor_slab();
  level.add_box(vector3d(-100, 0, 0.8f), vector3d(100, 20, 10));  // its face 0.8 ahead
  crawl_locomotion& c = crawler("INNER", vector3d(0, 0.05f, 0));
  entity* body = c.get_entity();
  clip(body, "INT_TRANS", "int_trans", 2.0f);
  body->update_last_po();
  walk_ahead(c, vector3d(0, 1, 0.8f), 0.5f);  // up the wall
  c.kind_step(0.1f);
  ASSERT_TRUE(c.in_transition);
  EXPECT_TRUE(c.is_on_wall());
  EXPECT_EQ(on_channel(body, 9), "int_trans");
  EXPECT_TRUE(vec_near(c.transition_up, vector3d(0, 0, -1)));
  EXPECT_TRUE(vec_near(c.transition_forward, vector3d(0, 1, 0)));
  // The face is at z = 0.8 and the turn starts int_start_dist, 1 by default, in front of it: 0.8 -
  // 1 = -0.2, so the body has to back up by 0.2.
  EXPECT_TRUE(vec_near(c.approach_point, vector3d(0, 0.05f, -0.2f)));
  // The 0.2 slide takes 35 % of the clip's 2 s.
  EXPECT_NEAR(c.approach_time, 0.7f, 1e-5f);
  EXPECT_NEAR(c.approach_speed, 0.2f / 0.7f, 1e-5f);
  EXPECT_EQ(phys(c).flags & physical_interface::FLOOR_FOLLOWING, 0u);
  // Seven steps of 0.1 s make up the 0.7 s slide. The clip is advanced by hand alongside, because
  // nothing else in this test plays it.
  for (int i = 0; i < 7; ++i) {
    body->get_anim(9)->frame_advance(0.1f, false);
    c.kind_step(0.1f);
  }
  EXPECT_NEAR(c.approach_left, 0.0f, 1e-5f);
  EXPECT_TRUE(vec_near(body->get_abs_position(), vector3d(0, 0.05f, -0.2f), 1e-4f));
  // Runs out the rest of the clip without stepping the crawler, so the single step below is the
  // one that sees the finished clip and ends the transition.
  while (!body->anim_finished(9)) {
    body->get_anim(9)->frame_advance(0.1f, false);
  }
  c.kind_step(0.1f);
  EXPECT_FALSE(c.in_transition);
  EXPECT_TRUE(vec_near(body->get_abs_po()->get_y_facing(), vector3d(0, 0, -1), 1e-4f));
  EXPECT_TRUE(vec_near(body->get_abs_po()->get_z_facing(), vector3d(0, 1, 0), 1e-4f));
  EXPECT_NE(phys(c).flags & physical_interface::FLOOR_FOLLOWING, 0u);
}

// A corner is taken only if there is room for the body on the far side. The 0.5 high wall and the
// 0.5 thick slab offer too little face, and the box just past the edge stands in the way; only the
// edge over the 10 deep face starts the outer clip.
TEST_F(CrawlLocomotion, corners_that_cannot_be_taken_start_no_transition) {
  struct row {
    const char* name;
    std::vector<std::pair<vector3d, vector3d>> boxes;
    bool transition;
    const char* clip;
  };
  const row rows[] = {
      {"a face too low to climb", {{{-100, -10, -100}, {100, 0, 100}}, {{-100, 0, 0.8f}, {100, 0.5f, 10}}}, false, ""},
      {"an edge over a deep face", {{{-100, -10, -100}, {100, 0, 0.5f}}}, true, "ext_trans"},
      {"an edge with nothing below", {{{-100, -0.5f, -100}, {100, 0, 0.5f}}}, false, ""},
      {"an edge with something on it", {{{-100, -10, -100}, {100, 0, 0.5f}}, {{-100, 0.1f, 0.6f}, {100, 0.3f, 0.8f}}},
       false, ""},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row gets its own world, installed over the fixture's for one pass. It is declared
    // before the installer, so the installer is undone first and never outlives the world it
    // refers to.
    testing_support::box_world world_of_row;
    testing_support::box_level::installed here{world_of_row};
    for (const auto& b : r.boxes) world_of_row.add_box(b.first, b.second);
    crawl_locomotion& c = crawler(("E" + std::to_string(n++)).c_str(), vector3d(0, 0.05f, 0));
    entity* body = c.get_entity();
    clip(body, "INT_TRANS", "int_trans");
    clip(body, "EXT_TRANS", "ext_trans");
    body->update_last_po();
    walk_ahead(c, vector3d(0, 0.05f, 10));
    c.kind_step(0.1f);
    EXPECT_EQ(c.in_transition, r.transition);
    EXPECT_EQ(on_channel(body, 9), r.clip);
    if (r.transition) {
      // Over an edge the axes turn the other way than at a wall: the new up is the old forward and
      // the new forward points down the face. The edge is at z = 0.5 and the approach point 1
      // short of it, at -0.5.
      EXPECT_TRUE(vec_near(c.transition_up, vector3d(0, 0, 1)));
      EXPECT_TRUE(vec_near(c.transition_forward, vector3d(0, -1, 0)));
      EXPECT_TRUE(vec_near(c.approach_point, vector3d(0, 0.05f, -0.5f)));
    } else {
      EXPECT_TRUE(vec_near(body->get_abs_position(), vector3d(0, 0.05f, 0)));
    }
    // The move is ended and the body removed while the row's world still stands, so the next row
    // starts with no crawler left over.
    c.end_move();
    remove(body);
  }
}

// With no INT_TRANS clip there is no time to spread the slide over, so the first step puts the
// body on the approach point, 0.2 back, in one go. The transition still lasts until the next step,
// which turns the body onto the wall.
TEST_F(CrawlLocomotion, a_missing_transition_clip_takes_the_corner_at_once) {
  floor_slab();
  level.add_box(vector3d(-100, 0, 0.8f), vector3d(100, 20, 10));
  crawl_locomotion& c = crawler("NOCLIP", vector3d(0, 0.05f, 0));
  entity* body = c.get_entity();
  body->update_last_po();
  walk_ahead(c, vector3d(0, 0.05f, 10));
  c.kind_step(0.1f);
  ASSERT_TRUE(c.in_transition);
  EXPECT_TRUE(vec_near(body->get_abs_position(), vector3d(0, 0.05f, -0.2f), 1e-4f));
  c.kind_step(0.1f);
  EXPECT_FALSE(c.in_transition);
  EXPECT_TRUE(vec_near(body->get_abs_po()->get_y_facing(), vector3d(0, 0, -1), 1e-4f));
}

// The level holds no boxes, so a body posed as if on a wall finds nothing to cling to. With an
// empty queue the step has to stand it upright and turn gravity on instead of leaving it hanging.
TEST_F(CrawlLocomotion, a_body_that_loses_its_surface_with_nothing_to_do_falls_upright) {
  crawl_locomotion& c = crawler("FALL", vector3d(0, 3, 4.95f), {0, 1, 0}, {0, 0, -1});
  entity* body = c.get_entity();
  phys(c).on_floor = false;
  EXPECT_TRUE(c.kind_step(0.1f));
  EXPECT_TRUE(vec_near(body->get_abs_po()->get_y_facing(), vector3d(0, 1, 0), 1e-4f));
  EXPECT_NE(phys(c).flags & physical_interface::GRAVITY, 0u);
  EXPECT_TRUE(c.commands.empty());
}

// Gravity tells whether the body let go; the up axis must end as world up in every row. An upright
// body on the floor has nothing to drop from, yet the WALL_CLING flag alone is enough to make it
// let go.
TEST_F(CrawlLocomotion, drop_upright_lets_go_off_the_floor_or_when_clinging) {
  struct row {
    const char* name;
    vector3d up, forward;
    bool clinging, drops;
  };
  const row rows[] = {
      {"upright", {0, 1, 0}, {0, 0, 1}, false, false},
      {"upright and clinging", {0, 1, 0}, {0, 0, 1}, true, true},
      {"on a wall", {0, 0, -1}, {0, 1, 0}, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    crawl_locomotion& c = crawler(r.name, vector3d(0, 3, 0), r.forward, r.up);
    if (r.clinging) ai_of(c.get_entity()).flags |= ai_component::WALL_CLING;
    c.drop_upright();
    EXPECT_EQ((phys(c).flags & physical_interface::GRAVITY) != 0, r.drops);
    EXPECT_TRUE(vec_near(c.get_entity()->get_abs_po()->get_y_facing(), vector3d(0, 1, 0), 1e-4f));
  }
}

// Each row plans one order in its own world and compares only the names of the queued commands, in
// order. The rows vary the surface under the body, the one under the target, the zip keys and the
// crawl graph.
TEST_F(CrawlLocomotion, the_planner_turns_each_situation_into_its_command_list) {
  struct row {
    const char* name;
    std::vector<std::pair<vector3d, vector3d>> boxes;
    vector3d at, forward, up, target;
    const char* keys;
    std::vector<vector3d> graph_nodes;
    strings expected;
  };
  const std::pair<vector3d, vector3d> floor{{-100, -10, -100}, {100, 0, 100}};
  const std::pair<vector3d, vector3d> ceiling{{-100, 10, -100}, {100, 12, 100}};
  // never_zip and always_zip settle only the zip by chance: about 10 units lie far below a minimum
  // of 1000 and far above a maximum of 0.2. From the ceiling to the floor a zip is planned even
  // under never_zip, and only no_zip reduces it to a GOTO. The last row sets limits that would
  // make the chance certain, and no_zip still wins.
  const row rows[] = {
      {"same floor, no zip by chance", {floor}, {0, 0.05f, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0.1f, 10}, never_zip, {},
       {"GOTO"}},
      {"same floor, a zip by chance", {floor}, {0, 0.05f, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0.1f, 10}, always_zip, {},
       {"ZIP", "GOTO"}},
      {"same floor, target behind", {floor}, {0, 0.05f, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0.1f, -10}, never_zip, {},
       {"FACE", "GOTO"}},
      {"target on a wall ahead", {floor, {{-100, 0, 5}, {100, 20, 10}}}, {0, 0.05f, 0}, {0, 0, 1}, {0, 1, 0},
       {0, 3, 5}, never_zip, {}, {"GOTO", "GOTO"}},
      {"ceiling to floor", {floor, ceiling}, {0, 9.95f, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0.1f, 0}, never_zip, {},
       {"ZIP", "GOTO"}},
      {"ceiling to floor without zips", {floor, ceiling}, {0, 9.95f, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0.1f, 0},
       "no_zip", {}, {"GOTO"}},
      {"wall to floor with the line blocked",
       {floor, ceiling, {{5, 0, -100}, {10, 10, 100}}, {{-0.5f, 1.8f, -100}, {0.5f, 2.3f, 100}}},
       {4.95f, 3, 0}, {0, -1, 0}, {-1, 0, 0}, {-5, 0.1f, 0}, never_zip, {}, {"ZIP", "ZIP", "GOTO"}},
      {"a gap in the body's plane",
       {{{-100, -10, -100}, {100, 0, 4}}, {{-100, -10, 6}, {100, 0, 100}}}, {0, 0.05f, 0}, {0, 0, 1}, {0, 1, 0},
       {0, 0.1f, 10}, never_zip, {{0, 0.05f, 3}, {0, 0.05f, 7}}, {"FACE", "GOTO", "ZIP", "FACE", "GOTO"}},
      {"a gap without zips still zips along the graph",
       {{{-100, -10, -100}, {100, 0, 4}}, {{-100, -10, 6}, {100, 0, 100}}}, {0, 0.05f, 0}, {0, 0, 1}, {0, 1, 0},
       {0, 0.1f, 10}, "no_zip", {{0, 0.05f, 3}, {0, 0.05f, 7}}, {"FACE", "GOTO", "ZIP", "FACE", "GOTO"}},
      {"same floor without zips", {floor}, {0, 0.05f, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0.1f, 10},
       "no_zip min_zip_dist 0.1 max_zip_dist 0.2", {}, {"GOTO"}},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    testing_support::box_world world_of_row;
    testing_support::box_level::installed here{world_of_row};
    for (const auto& b : r.boxes) world_of_row.add_box(b.first, b.second);
    // Cleared before the old graph is replaced below, and so that a row without nodes plans with
    // no graph at all.
    world->aux_crawl_path = nullptr;
    // In the gap rows the floor is missing from z = 4 to 6 and the two nodes stand on either side,
    // at 3 and 7. The plan walks to the first, zips to the second and walks on, even with no_zip.
    if (!r.graph_nodes.empty()) {
      graph = std::make_unique<path_graph>();
      for (const vector3d& p : r.graph_nodes) graph->add_node(p, 0);
      for (int i = 0; i + 1 < static_cast<int>(r.graph_nodes.size()); ++i) {
        graph->add_edge(graph->node_at(i), graph->node_at(i + 1), 0, 1.0f);
      }
      world->aux_crawl_path = graph.get();
    }
    crawl_locomotion& c = crawler(("P" + std::to_string(n++)).c_str(), r.at, r.forward, r.up, r.keys);
    send(c, r.target);
    EXPECT_EQ(names(c), r.expected);
    // Commands and crawler go before the row's world is torn down; the graph stays owned by the
    // fixture, but the world must not hand it to the next row.
    c.clear_commands(true);
    remove(c.get_entity());
    world->aux_crawl_path = nullptr;
  }
}

TEST_F(CrawlLocomotion, the_surface_route_to_a_wall_target_places_the_inner_corner) {
  floor_slab();
  level.add_box(vector3d(-100, 0, 5), vector3d(100, 20, 10));
  crawl_locomotion& c = crawler("ROUTE", vector3d(0, 0.05f, 0), {0, 0, 1}, {0, 1, 0}, "int_finish_dist 1.5");
  crawl_locomotion::surface_route route;
  // The route lists the points after the start, ending with the target, each with its surface
  // normal. Here that is one corner point and the target; the 1.5 of int_finish_dist puts the
  // first at height 3 + 1.5 = 4.5 on the wall.
  ASSERT_TRUE(c.trace_surface_route(route, vector3d(0, 0.05f, 0), vector3d(0, 1, 0), vector3d(0, 3, 5),
                                    vector3d(0, 0, -1)));
  ASSERT_EQ(route.size(), 2u);
  // Met at the target's height, then int_finish_dist up the wall.
  EXPECT_TRUE(vec_near(route[0].position, vector3d(0, 4.5f, 5), 1e-4f));
  EXPECT_TRUE(vec_near(route[0].normal, vector3d(0, 0, -1)));
  EXPECT_TRUE(vec_near(route[1].position, vector3d(0, 3, 5)));
  // A line free from the start, or one along the body's own up, is no route.
  EXPECT_FALSE(c.trace_surface_route(route, vector3d(0, 0.05f, 0), vector3d(0, 1, 0), vector3d(0, 0.05f, 4),
                                     vector3d(0, 1, 0)));
  EXPECT_TRUE(route.empty());
  EXPECT_FALSE(c.trace_surface_route(route, vector3d(0, 0.05f, 0), vector3d(0, 1, 0), vector3d(0, 8, 0),
                                     vector3d(0, -1, 0)));
}

// Guards against a visible hitch: the new plan replaces the GOTO object, but its RUN clip has to
// carry on from where it was. The new target lies 5 from the old one, outside the goal circle of
// radius 1, so the order is a real change.
TEST_F(CrawlLocomotion, a_replan_during_a_goto_keeps_the_gait_running) {
  floor_slab();
  crawl_locomotion& c = crawler("REPLAN", vector3d(0, 0.05f, 0), {0, 0, 1}, {0, 1, 0}, never_zip);
  entity* body = c.get_entity();
  clip(body, "RUN", "replan_run");
  send(c, vector3d(0, 0.1f, 20));
  ASSERT_EQ(names(c), strings{"GOTO"});
  locomotion_command* before = c.commands.front();
  ASSERT_EQ(on_channel(body, 2), "replan_run");
  // A recognisable time: a clip started afresh would not read 0.75.
  body->get_anim(2)->set_time(0.75f);
  ASSERT_TRUE(c.goto_point(vector3d(5, 0.1f, 20), 1.0f, true, false, true));
  // A step of zero length lets the replan happen without adding any time to the clip.
  c.kind_step(0.0f);
  ASSERT_EQ(names(c), strings{"GOTO"});
  EXPECT_NE(c.commands.front(), before);
  EXPECT_TRUE(c.commands.front()->active);
  ASSERT_NE(body->get_anim(2), nullptr);
  EXPECT_EQ(body->get_anim(2)->time, 0.75f);
}

// The offset is drawn at random on each survey, so many draws are checked against the bounds of
// 0.6 and 1.4 times the move radius: 1.2 to 2.8 for a radius of 2.
TEST_F(CrawlLocomotion, the_scatter_spreads_within_its_bounds) {
  floor_slab();
  crawl_locomotion& c = crawler("SCATTER", vector3d(0, 0.05f, 0));
  c.move_target = vector3d(0, 0.1f, 10);
  c.move_radius = 2.0f;
  for (int i = 0; i < 200; ++i) {
    c.survey_target();
    const float l = c.scatter.length();
    EXPECT_GE(l, 0.6f * 2.0f - 1e-4f);
    EXPECT_LE(l, 1.4f * 2.0f + 1e-4f);
  }
}

// The new circle, radius 1 and centred 1 away, reaches at most 2 from the old centre and so lies
// inside the running circle of 3. The order is accepted, but target, queue and command object stay
// as they are.
TEST_F(CrawlLocomotion, an_order_inside_the_running_goal_circle_changes_nothing) {
  floor_slab();
  crawl_locomotion& c = crawler("CIRCLE", vector3d(0, 0.05f, 0), {0, 0, 1}, {0, 1, 0}, never_zip);
  send(c, vector3d(0, 0.1f, 20), 3.0f);
  locomotion_command* first = c.commands.front();
  EXPECT_TRUE(c.goto_point(vector3d(1, 0.1f, 20), 1.0f, true, false, false));
  EXPECT_FALSE(c.replan_pending);
  EXPECT_EQ(c.move_target.x, 0.0f);
  EXPECT_EQ(c.commands.front(), first);
}

// Covers the answers face_direction can give: true with nothing to do, false for a direction with
// no part along the surface, true for a new or redirected FACE, and false whenever a move order is
// pending or planned.
TEST_F(CrawlLocomotion, face_direction_queues_one_face_and_refuses_while_a_plan_runs) {
  floor_slab();
  crawl_locomotion& c = crawler("FACER", vector3d(0, 0.05f, 0), {0, 0, 1}, {0, 1, 0}, never_zip);
  EXPECT_TRUE(c.face_direction(vector3d(0, 0, 1), 1.0f)) << "within 5 degrees: nothing queued";
  EXPECT_TRUE(c.commands.empty());
  EXPECT_FALSE(c.face_direction(vector3d(0, 1, 0), 1.0f)) << "toward its own up";
  EXPECT_TRUE(c.face_direction(vector3d(-1, 0, 0), 1.0f));
  EXPECT_EQ(names(c), strings{"FACE"});
  EXPECT_TRUE(c.face_direction(vector3d(1, 0, 0), 1.0f)) << "the one FACE takes the new direction";
  EXPECT_EQ(names(c), strings{"FACE"});
  c.clear_commands(true);
  ASSERT_TRUE(c.goto_point(vector3d(0, 0.1f, -20), 1.0f, true, false, false));
  EXPECT_FALSE(c.face_direction(vector3d(-1, 0, 0), 1.0f)) << "a replan is pending";
  // Turns the pending order into its two commands; with no time passing, the FACE cannot finish
  // and leave the queue.
  c.kind_step(0.0f);
  ASSERT_EQ(names(c), (strings{"FACE", "GOTO"}));
  EXPECT_FALSE(c.face_direction(vector3d(-1, 0, 0), 1.0f)) << "two commands queued";
}

TEST_F(CrawlLocomotion, a_finished_command_hands_over_to_the_next) {
  floor_slab();
  crawl_locomotion& c = crawler("HAND", vector3d(0, 0.05f, 0), {0, 0, 1}, {0, 1, 0}, never_zip);
  send(c, vector3d(0, 0.1f, -20));
  ASSERT_EQ(names(c), (strings{"FACE", "GOTO"}));
  EXPECT_TRUE(c.current_command_is_goto() == false);
  int steps = 0;
  // The limit of 100 steps turns a FACE that never finishes into a failed check instead of an
  // endless loop.
  while (c.commands.size() == 2 && steps < 100) {
    c.kind_step(0.1f);
    ++steps;
  }
  ASSERT_EQ(names(c), strings{"GOTO"});
  EXPECT_TRUE(c.current_command_is_goto());
  EXPECT_FALSE(c.current_command_is_zip());
  EXPECT_TRUE(c.commands.front()->active);
  // pi at turn_rate 5 per second in steps of 0.1 s.
  EXPECT_EQ(steps, 7);
}

// With the target's normal pointing down, a body under it counts as arrived although 9.85 of
// height is left and the radius is only 1. The same call fails once a slab between 5 and 6 cuts
// the line.
TEST_F(CrawlLocomotion, a_target_overhead_counts_as_reached_from_below_when_the_line_is_free) {
  floor_slab();
  crawl_locomotion& c = crawler("BELOW", vector3d(0, 0.05f, 0));
  c.target_normal = vector3d(0, -1, 0);
  EXPECT_TRUE(c.reached_waypoint(vector3d(0, 9.9f, 0), vector3d(0, 0.05f, 0), vector3d(0, 0.05f, 0), 1.0f, true));
  level.add_box(vector3d(-10, 5, -10), vector3d(10, 6, 10));
  EXPECT_FALSE(c.reached_waypoint(vector3d(0, 9.9f, 0), vector3d(0, 0.05f, 0), vector3d(0, 0.05f, 0), 1.0f, true));
}

TEST_F(CrawlLocomotion, the_debug_text_lists_the_commands) {
  floor_slab();
  crawl_locomotion& c = crawler("DEBUG", vector3d(0, 0.05f, 0), {0, 0, 1}, {0, 1, 0}, never_zip);
  send(c, vector3d(0, 0.1f, -20));
  const std::string text = c.debug_text(false, false).c_str();
  // Searching backwards from position 0 can only match at the very start, so this checks the
  // prefix. The 2 counts the FACE and the GOTO.
  EXPECT_EQ(text.rfind("Cmd List: 2 :-) ", 0), 0u) << text;
}

}  // namespace
}  // namespace zv
