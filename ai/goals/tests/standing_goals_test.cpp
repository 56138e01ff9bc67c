// GUARD's post (taken where it first stands, moved by a radio message of type 13 while another goal
// runs), PATROL's walk over its path's points with its run rule and its IDLE behaviour without a
// path, FOLLOW's dormancy, catching up, stopping within 0.75 x max_dist and its unknown leader.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/goals/standing_goals.h"
#include "ai/testing/goal_fixture.h"
#include "core/testing/math_expect.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using testing_support::goal_test;
using testing_support::scored_goal;
using test::vec_near;

// Raised by hand to report an arrival, or cleared to keep a walk going; the body need not be
// anywhere near the ordered point.
constexpr uint32_t reached = 0x40;

// --- GUARD ------------------------------------------------------------------------------------------

class GuardGoal : public goal_test {
protected:
  GuardGoal() { clips({"GUARD", "IDLE"}); }
};

// The post is taken only once: the second activation, from (9, 0, 9), must keep (3, 0, 4) and
// order a walk there rather than adopt the new spot.
TEST_F(GuardGoal, the_first_activation_takes_the_spot_and_a_later_one_walks_back_to_it) {
  auto& g = goal<guard_goal>("guard:");
  place({3, 0, 4}, 1.0f);
  g.activate();
  EXPECT_TRUE(vec_near(g.post, vector3d(3, 0, 4)));
  EXPECT_TRUE(vec_near(g.post_facing, body->get_abs_po()->get_z_facing()));
  EXPECT_TRUE(moves().empty()) << "it walks nowhere";
  EXPECT_EQ(slot(0), "guard.anml");
  g.deactivate();
  place({9, 0, 9});
  g.activate();
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_TRUE(vec_near(moves()[0].point, vector3d(3, 0, 4)));
  EXPECT_EQ(moves()[0].radius, 2.0f);
  EXPECT_TRUE(moves()[0].run);
  EXPECT_TRUE(g.returning);
  // The body still stands at (9, 0, 9), so it is the flag and not the distance that ends the
  // return.
  ai().flags |= reached;
  g.think(0.1f);
  EXPECT_FALSE(g.returning) << "at the post it turns to the post's facing";
  g.deactivate();
}

TEST_F(GuardGoal, a_type_13_message_moves_the_post_while_another_goal_runs_and_the_walk_starts_when_guard_thinks) {
  auto& g = goal<guard_goal>("guard:");
  frames(1);  // the post is taken where it stands
  // The test keeps the bare pointer after handing the goal to the AI, so that it can lower the
  // score later and let GUARD win.
  auto* busy = new scored_goal(&ai(), "BUSY", 1.0f);
  ai().add_goal(busy);
  frames(1);
  ASSERT_EQ(ai().current_goal, busy);
  radio->held.type = 13;
  // The message is pending for one frame only. Clearing it afterwards keeps the later frame from
  // taking the same message again, so new_post can be seen to fall when the walk starts.
  radio->held.pending = true;
  radio->held.position_a = vector3d(5, 0, -5);
  radio->held.position_b = vector3d(1, 0, 0);
  frames(1);
  radio->held.pending = false;
  EXPECT_TRUE(vec_near(g.post, vector3d(5, 0, -5)));
  EXPECT_TRUE(vec_near(g.post_facing, vector3d(1, 0, 0)));
  EXPECT_TRUE(g.new_post);
  EXPECT_TRUE(moves().empty()) << "not while another goal runs";
  // With BUSY at 0 GUARD becomes current, and only then is the order given. The arrival is held
  // back so that the walk is not finished in the frame that begins it.
  busy->give = 0.0f;
  loco->arrived = false;
  frames(1);
  ASSERT_EQ(ai().current_goal, &g);
  ASSERT_FALSE(moves().empty());
  EXPECT_TRUE(vec_near(moves().back().point, vector3d(5, 0, -5)));
  EXPECT_FALSE(g.new_post);
}

// --- PATROL -----------------------------------------------------------------------------------------

class PatrolGoal : public goal_test {
protected:
  PatrolGoal() { clips({"IDLE"}); }
  // A patrol of three points along x, its edges on patrol 0, given as the scene reader gives a
  // "paths:" assignment.
  void give_path() {
    const std::string name =
        write_case("hall_walk\n node 0 0 0 0\n node 10 0 0 0\n node 20 0 0 0\n edge 0 1 1 256\n edge 1 2 1 256\nchunkend\n");
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    pooled_string token;
    // The path's name, hall_walk, is the first word of the text; it is read off here and passed to
    // read(), which carries on from the nodes.
    file.read_string(token);
    path = std::make_unique<path_graph>();
    path->read(file, token);
    get_ai_services().assign_path(body, path.get());
  }
  std::unique_ptr<path_graph> path;
};

TEST_F(PatrolGoal, without_a_path_it_idles_as_idle_does_at_0_02) {
  auto& g = goal<patrol_goal>("patrol:");
  EXPECT_EQ(g.compute_priority(0.1f), 0.02f);
  frames(2);
  EXPECT_EQ(ai().current_goal, &g);
  EXPECT_EQ(slot(0), "idle.anml");
  EXPECT_TRUE(moves().empty());
}

// force_walk wins over force_run here when it comes second, and the table of the next test has the
// two the other way round with the same outcome. A key it does not know is reported in the debug
// output and leaves the field at its default.
TEST_F(PatrolGoal, only_its_four_keys_and_priority_mod_are_its_own) {
  auto& g = goal<patrol_goal>("patrol:", "force_run force_walk allow_walk priority_mod 2 fidget_time 3");
  EXPECT_TRUE(g.force_walk);
  EXPECT_FALSE(g.force_run);
  EXPECT_EQ(g.priority_mod, 2.0f);
  EXPECT_EQ(g.fidget_time, 6.0f) << "IDLE's key is not read";
  EXPECT_NE(reports.debug_output.find("Unknown chunk 'fidget_time' in goal 'PATROL'"), std::string::npos);
}

TEST_F(PatrolGoal, it_joins_the_path_at_the_nearest_point_running_only_from_far_unless_forced) {
  struct row {
    const char* keys;
    vector3d from;
    bool run;
  } rows[] = {
      {"", {1, 0, 2}, false},
      {"", {1, 0, 9}, true},        // more than 4 away horizontally from the old target
      {"", {1, 4.5f, 0}, true},     // more than 4 vertically
      {"force_run", {1, 0, 2}, true},
      {"force_walk", {1, 0, 9}, false},
      {"force_walk force_run", {1, 0, 9}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.keys << " from " << r.from.x << "," << r.from.y << "," << r.from.z);
    // The old body goes before give_path() replaces the graph it was assigned. The new one needs
    // its clips and path given again, and it is placed before activation because the nearest point
    // is sought from where it stands.
    remove(body);
    make_body("PATROLLER");
    clips({"IDLE"});
    give_path();
    auto& g = goal<patrol_goal>("patrol:", r.keys);
    place(r.from);
    g.activate();
    g.think(0.1f);
    ASSERT_EQ(moves().size(), 1u);
    EXPECT_TRUE(vec_near(moves()[0].point, vector3d(0, 0, 0))) << "the nearest point";
    EXPECT_EQ(moves()[0].run, r.run);
    EXPECT_TRUE(moves()[0].use_path) << "re-joining";
    g.deactivate();
  }
}

// Each frame lets the AI give its order, then the body is put on the ordered point so that the
// next frame finds it arrived.
TEST_F(PatrolGoal, each_point_reached_sends_it_on_to_the_next_along_the_path) {
  give_path();
  goal<patrol_goal>("patrol:");
  place({0, 0, 1});
  std::vector<float> xs;
  for (int i = 0; i < 6; ++i) {
    frames(1);
    const auto m = moves();
    // moves() keeps the earlier orders too, so only the last is looked at, and it is noted only
    // when its x differs from the one before; a repeated order to the same point is no step along
    // the path.
    if (!m.empty() && (xs.empty() || xs.back() != m.back().point.x)) xs.push_back(m.back().point.x);
    place(m.empty() ? vector3d(0, 0, 1) : m.back().point);
  }
  ASSERT_GE(xs.size(), 4u);
  EXPECT_EQ(xs[0], 0.0f);
  EXPECT_EQ(xs[1], 10.0f);
  EXPECT_EQ(xs[2], 20.0f);
  EXPECT_EQ(xs[3], 10.0f) << "back along the patrol from its end";
}

// --- FOLLOW -----------------------------------------------------------------------------------------

// An eye that sees every point.
class seeing_eye : public eye_scanner {
public:
  using eye_scanner::eye_scanner;
  // Overriding this takes view and obstacles out of the question, so the leader counts as seen at
  // any distance.
  bool can_sense_point(const vector3d&, float, entity*) override { return true; }
};

class FollowGoal : public goal_test {
protected:
  // The entity is BOSS while the tests write "leader boss": the name is matched without regard to
  // case.
  FollowGoal() : leader(make_entity("BOSS")) {
    // ai().eye is a bare pointer, so the eye it had must be deleted before another is put in its
    // place.
    delete ai().eye;
    ai().eye = new seeing_eye(&ai());
  }
  void place_leader(const vector3d& at) {
    po p;
    p.set_position(at);
    leader->set_rel_po(p);
  }
  entity* leader;
};

// FIGHT's 0.2 is above the limit, so thirty frames leave the timer untouched with the leader 100
// away. At 0.1 the timer runs again, and FOLLOW's 0.15 beats it.
TEST_F(FollowGoal, a_current_goal_above_0_15_keeps_it_dormant_however_far_the_leader_goes) {
  auto& g = goal<follow_goal>("follow:", "leader boss");
  auto* fight = new scored_goal(&ai(), "FIGHT", 0.2f);
  ai().add_goal(fight);
  place_leader({100, 0, 0});
  frames(1);  // the first choice has no current goal yet
  const float timer = g.recheck_timer;
  frames(30);
  EXPECT_EQ(ai().current_goal, fight);
  EXPECT_EQ(g.recheck_timer, timer) << "the timer does not even run";
  fight->give = 0.1f;
  loco->arrived = false;
  frames(16);
  EXPECT_EQ(ai().current_goal, &g) << "at 0.15 or less the checks resume and the far leader wins on its next check";
  ASSERT_FALSE(loco->orders.empty());
  EXPECT_TRUE(vec_near(loco->orders.back().point, vector3d(100, 0, 0)));
  // A radius of 3 as half of max_dist makes the default 6, so running starts beyond 12, and 100 is
  // well past that.
  EXPECT_TRUE(loco->orders.back().run) << "beyond twice max_dist";
  EXPECT_EQ(loco->orders.back().radius, 3.0f) << "half max_dist when seen";
}

// Three quarters of 6 is 4.5, and exactly 4.5 still stops. The leader stands 3 higher, which makes
// the first row about 5.3 away in a straight line, yet it stops: height is not counted.
TEST_F(FollowGoal, within_three_quarters_of_max_dist_it_stops_where_it_stands_and_keeps_looking) {
  struct row {
    float distance;
    bool stops;
  } rows[] = {{4.4f, true}, {4.5f, true}, {4.6f, false}, {5.9f, false}};
  auto& g = goal<follow_goal>("follow:", "leader boss max_dist 6");
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    place({0, 0, 0});
    place_leader({r.distance, 3, 0});
    g.compute_priority(0.1f);
    g.activate();
    // The order given on activation is dropped, so that what remains is think()'s own. A stop
    // shows as one order to the spot it stands on, with a radius it is already within.
    loco->orders.clear();
    ai().flags &= ~reached;
    g.think(0.1f);
    if (r.stops) {
      ASSERT_EQ(loco->orders.size(), 1u);
      EXPECT_TRUE(vec_near(loco->orders[0].point, vector3d(0, 0, 0)));
      EXPECT_EQ(loco->orders[0].radius, 25.0f);
      EXPECT_FALSE(loco->orders[0].run);
    } else {
      EXPECT_TRUE(loco->orders.empty());
    }
    // The look at the leader is held whether it stops or walks on, and deactivate() has to give it
    // up.
    EXPECT_NE(ai().flags & ai_component::HEAD_LOOK_AT, 0u);
    g.deactivate();
    EXPECT_EQ(ai().flags & ai_component::HEAD_LOOK_AT, 0u);
  }
}

TEST_F(FollowGoal, a_leader_name_that_names_no_entity_is_fatal_and_no_name_never_scores) {
  auto& g = goal<follow_goal>("follow:");
  // The step is as long as ten seconds so that the 0 is not merely a recheck still pending.
  EXPECT_EQ(g.compute_priority(10.0f), 0.0f);
  g.set_str(packed_name("LEADER"), pooled_string("nobody"));
  const std::string report = testing_support::fatal_text([&] { g.compute_priority(0.1f); });
  EXPECT_NE(report.find("'NOBODY' is not a valid leader entity (follow goal)"), std::string::npos) << report;
}

TEST_F(FollowGoal, a_leader_that_goes_is_let_go) {
  auto& g = goal<follow_goal>("follow:", "leader boss");
  place_leader({50, 0, 0});
  g.recheck_timer = 0.0f;
  EXPECT_EQ(g.compute_priority(0.1f), 0.15f);
  remove(leader);
  // The goal must notice that the entity is gone both when scored and when thinking; neither call
  // may count on a leader found earlier.
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  g.think(0.1f);
  EXPECT_EQ(ai().flags & ai_component::HEAD_LOOK_AT, 0u);
}

}  // namespace
}  // namespace zv
