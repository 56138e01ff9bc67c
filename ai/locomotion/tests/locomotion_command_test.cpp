/*
 * Drives the goto, path goto, face and zip commands of a crawling body by hand and checks when
 * they end, how far they turn and which animation they play. A test takes a command from its
 * static pool, sets it, then calls start, update and stop itself, and releases it last so that the
 * pool gets it back. A command acts on the crawler it was acquired for, so results are read from
 * that body's heading and animation channel 2 or from the command's own fields.
 */
#include "ai/locomotion/locomotion_command.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/actions/zip_action.h"
#include "ai/locomotion/tests/crawl_fixture.h"
#include "core/testing/math_expect.h"
#include "core/testing/report_capture.h"

namespace zv {
namespace {

using test::vec_near;

class LocomotionCommand : public testing_support::crawl_test {
protected:
  LocomotionCommand() { floor_slab(); }
  // Clips are named body name plus set, so a body G0 gets G0RUN, G0WALK and G0FACING, and the name
  // found on a channel tells both the body and the gait.
  crawl_locomotion& body_with_gaits(const char* name = "CRAWLER", const vector3d& up = {0, 1, 0},
                                    const vector3d& forward = {0, 0, 1}) {
    crawl_locomotion& c = crawler(name, vector3d(0, 0.05f, 0), forward, up);
    for (const char* set : {"RUN", "WALK", "FACING"}) clip(c.get_entity(), set, (std::string(name) + set).c_str(), 2.0f);
    return c;
  }
};

TEST_F(LocomotionCommand, a_prefill_counts_the_free_and_the_used_commands) {
  // No AI yet, so the pools start empty.
  using cache = goto_command::cache;
  ASSERT_EQ(cache::count(), 0);
  std::vector<goto_command*> taken;
  for (int i = 0; i < 13; ++i) taken.push_back(cache::acquire(nullptr));
  for (int i = 0; i < 10; ++i) taken[static_cast<size_t>(i)]->release();
  ASSERT_EQ(cache::used_count(), 3);
  // The number given is the wanted total, used ones included: 13 were made and 10 came back, so 15
  // - 13 = 2 are added and 12 lie free.
  cache::top_up(15);
  EXPECT_EQ(cache::count(), 15) << "3 used and 10 free make 2 more";
  EXPECT_EQ(cache::free_list().size(), 12u);
  // The three still out go back first, so that none is in use when the pools are released.
  for (int i = 10; i < 13; ++i) taken[static_cast<size_t>(i)]->release();
  release_command_caches();
}

TEST_F(LocomotionCommand, a_goto_after_a_goto_keeps_the_gait_and_another_name_restarts_it) {
  struct row {
    const char* next;
    bool keeps;
  };
  const row rows[] = {{"GOTO", true}, {"PATH_GOTO", false}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.next);
    crawl_locomotion& c = body_with_gaits(("G" + std::to_string(n++)).c_str());
    entity* body = c.get_entity();
    goto_command* first = goto_command::cache::acquire(&c);
    first->set(vector3d(0, 0, 10), true, 1.0f, true);
    first->start(nullptr);
    ASSERT_EQ(on_channel(body, 2), std::string(body->id.get_name().c_str()) + "RUN");
    // The time serves as a mark: a gait that carries on still stands at 0.5, a restarted one does
    // not. Nothing advances the clip in between, so the exact comparison below holds.
    body->get_anim(2)->set_time(0.5f);
    goto_command* next = std::string(r.next) == "GOTO" ? goto_command::cache::acquire(&c)
                                                       : path_goto_command::cache::acquire(&c);
    next->set(vector3d(0, 0, 20), true, 1.0f, true);
    // The old command is stopped first and told its successor, then the new one is started and
    // told its predecessor. A stop with nullptr, as at the end of the row, clears the channel
    // instead.
    first->stop(next);
    next->start(first);
    ASSERT_NE(body->get_anim(2), nullptr);
    EXPECT_EQ(body->get_anim(2)->time == 0.5f, r.keeps);
    next->stop(nullptr);
    EXPECT_EQ(body->get_anim(2), nullptr);
    first->release();
    next->release();
  }
}

TEST_F(LocomotionCommand, a_goto_plays_the_gait_of_its_surface_or_else_the_other) {
  struct row {
    const char* name;
    vector3d up, forward;
    const char* clips[2];
    const char* plays;
  };
  // The second body stands on a wall whose surface faces -z and has a clip for it. The third
  // stands the same way without a RUN_WALL clip and falls back to RUN.
  const row rows[] = {
      {"FLOOR", {0, 1, 0}, {0, 0, 1}, {"RUN", "RUN_WALL"}, "RUN"},
      {"WALL", {0, 0, -1}, {0, 1, 0}, {"RUN", "RUN_WALL"}, "RUN_WALL"},
      {"WALL_NO_CLIP", {0, 0, -1}, {0, 1, 0}, {"RUN", "WALK"}, "RUN"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    crawl_locomotion& c = crawler(r.name, vector3d(0, 0.05f, 0), r.forward, r.up);
    for (const char* set : r.clips) clip(c.get_entity(), set, (std::string(r.name) + "_" + set).c_str());
    goto_command* g = goto_command::cache::acquire(&c);
    g->set(vector3d(0, 5, 5), true, 1.0f, true);
    g->start(nullptr);
    EXPECT_EQ(on_channel(c.get_entity(), 2), std::string(r.name) + "_" + r.plays);
    g->stop(nullptr);
    g->release();
  }
}

TEST_F(LocomotionCommand, a_goto_ends_on_arrival_and_a_passed_target_counts) {
  struct row {
    const char* name;
    vector3d target, previous;
    bool done;
  };
  // The body stands at z = 0 and the radius is 1. In the last row it is 2 from the target, outside
  // the radius, but the way from z = -3 to 0 crosses z = -2, which counts as arrival.
  const row rows[] = {
      {"far ahead", {0, 0.05f, 10}, {0, 0.05f, -0.1f}, false},
      {"within the radius", {0, 0.05f, 0.8f}, {0, 0.05f, 0}, true},
      {"passed since the last frame", {0, 0.05f, -2}, {0, 0.05f, -3}, true},
  };
  crawl_locomotion& c = body_with_gaits();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    goto_command* g = goto_command::cache::acquire(&c);
    g->set(r.target, true, 1.0f, true);
    g->start(nullptr);
    c.move_start = r.previous;
    c.move_target = r.target;
    // update puts move_start at the body afterwards; the test runs the arrival test first.
    EXPECT_EQ(g->update(0.0f), r.done);
    g->stop(nullptr);
    g->release();
  }
}

TEST_F(LocomotionCommand, the_turn_limit_grows_near_the_target_and_keeps_one_inside_the_radius) {
  struct row {
    float h2, radius;
    bool running;
    float limit;
  };
  // h2 is a squared distance. For 101 and radius 1 the factor is 1 + 1 / (101 - 1) = 1.01, so the
  // limit is 1.01 * 5 * 0.1 = 0.505 radians, and three quarters of that, about 0.379, when not
  // running.
  const row rows[] = {
      {101.0f, 1.0f, true, (1.0f + 1.0f / 100.0f) * 5.0f * 0.1f},
      {101.0f, 1.0f, false, 0.75f * (1.0f + 1.0f / 100.0f) * 5.0f * 0.1f},
      {2.0f, 1.0f, true, 2.0f * 5.0f * 0.1f},
      // At the radius and within it the factor stays 1 (no division by zero, no inverted clamp).
      {1.0f, 1.0f, true, 5.0f * 0.1f},
      {0.25f, 1.0f, true, 5.0f * 0.1f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.h2);
    const float limit = command_turn_limit(r.h2, r.radius, 5.0f, 0.1f, r.running);
    EXPECT_TRUE(std::isfinite(limit));
    EXPECT_NEAR(limit, r.limit, 1e-5f);
  }
}

TEST_F(LocomotionCommand, a_goto_inside_the_final_radius_turns_at_the_plain_rate) {
  crawl_locomotion& c = body_with_gaits();
  entity* body = c.get_entity();
  c.move_target = body->get_abs_position();  // h2 = r2 = 0 with radius 0
  c.run = true;
  goto_command* g = goto_command::cache::acquire(&c);
  g->set(vector3d(-10, 0.05f, 0), true, 0.0f, true);  // 90 degrees to the left
  g->start(nullptr);
  g->test_arrival = false;
  // Of the quarter turn's 1.571 radians this takes 0.5 and leaves about 1.071.
  g->update(0.1f);
  // turn_rate 5 for 0.1 s.
  EXPECT_NEAR(std::fabs(c.yaw_to_point(vector3d(-10, 0.05f, 0))), 1.5707964f - 0.5f, 1e-4f);
  g->stop(nullptr);
  g->release();
}

TEST_F(LocomotionCommand, a_face_turns_at_its_own_rate_and_skips_what_yaw_cannot_reach) {
  struct row {
    const char* name;
    vector3d point;
    float speed;
    int updates;     // until done
    bool plays;      // FACING
  };
  // At 0.1 radians an update the quarter turn needs 1.571 / 0.1 = 15.7, so 16 updates. The other
  // two rows have no turn to make and end in their first update without the animation.
  const row rows[] = {
      {"a quarter turn at 1 rad/s", {-10, 0.05f, 0}, 1.0f, 16, true},
      {"speed 0", {-10, 0.05f, 0}, 0.0f, 1, false},
      {"straight above", {0, 20, 0}, 1.0f, 1, false},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    crawl_locomotion& c = body_with_gaits(("F" + std::to_string(n++)).c_str());
    face_command* f = face_command::cache::acquire(&c);
    f->set_point(r.point, r.speed);
    f->start(nullptr);
    EXPECT_EQ(f->anim_started, r.plays);
    // Starts at 1 because the loop body does not count the update that returns true; the cap ends
    // the loop if a face does not finish.
    int updates = 1;
    while (!f->update(0.1f) && updates < 100) ++updates;
    EXPECT_EQ(updates, r.updates);
    f->stop(nullptr);
    f->release();
  }
}

TEST_F(LocomotionCommand, only_a_zip_stays_when_the_body_has_stopped) {
  crawl_locomotion& c = body_with_gaits();
  locomotion_command* commands[] = {goto_command::cache::acquire(&c), path_goto_command::cache::acquire(&c),
                                    face_command::cache::acquire(&c), zip_command::cache::acquire(&c)};
  const bool expected[] = {true, true, true, false};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(commands[i]->ends_when_stopped(), expected[i]) << commands[i]->name.c_str();
    commands[i]->release();
  }
}

TEST_F(LocomotionCommand, releasing_a_command_twice_is_fatal) {
  crawl_locomotion& c = body_with_gaits();
  goto_command* g = goto_command::cache::acquire(&c);
  g->release();
  EXPECT_NE(testing_support::fatal_text([&] { g->release(); }).find("Tried to release an unused ai_action"),
            std::string::npos);
}

TEST_F(LocomotionCommand, a_zip_to_a_point_with_nothing_behind_it_warns_and_aims_at_the_point) {
  crawl_locomotion& c = body_with_gaits();
  zip_command* z = zip_command::cache::acquire(&c);
  // Straight up into open sky: the 500-unit line meets nothing.
  z->set_point(vector3d(0, 30, 0), pooled_string(""), nullptr, nullptr, 25.0f, 15.0f, false);
  test_support::report_capture capture;
  z->start(nullptr);
  EXPECT_NE(capture.debug_output.find("Zipping to a location w/o a collision target!"), std::string::npos);
  ASSERT_NE(z->action, nullptr);
  EXPECT_TRUE(vec_near(z->action->target.hit_point, vector3d(0, 30, 0)));
  // With no surface to take it from, the normal points back along the line, which runs straight
  // up.
  EXPECT_TRUE(vec_near(z->action->target.hit_normal, vector3d(0, -1, 0)));
  z->stop(nullptr);
  EXPECT_EQ(z->action, nullptr);
  z->release();
}

TEST_F(LocomotionCommand, a_zip_to_a_point_takes_the_surface_its_line_meets) {
  // Its underside is at y = 10, beyond the point at y = 5: the line runs on past the point, and
  // the place it hits becomes the target.
  level.add_box(vector3d(-10, 10, -10), vector3d(10, 12, 10));  // a ceiling
  crawl_locomotion& c = body_with_gaits();
  zip_command* z = zip_command::cache::acquire(&c);
  z->set_point(vector3d(0, 5, 0), pooled_string(""), nullptr, nullptr, 25.0f, 15.0f, false);
  z->start(nullptr);
  ASSERT_NE(z->action, nullptr);
  EXPECT_TRUE(vec_near(z->action->target.hit_point, vector3d(0, 10, 0)));
  EXPECT_TRUE(vec_near(z->action->target.hit_normal, vector3d(0, -1, 0)));
  z->stop(nullptr);
  z->release();
}

}  // namespace
}  // namespace zv
