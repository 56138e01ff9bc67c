/*
 * Checks how a turret goal opens, aims, fires and closes, with a small assembled level supplying
 * the three script functions it calls. Most tests advance in frames: the AI chooses and thinks,
 * then a script pass runs the calls just listed, so the goal learns that a call has ended only in
 * a later think. Where a test calls think alone, a listed call keeps running. Script state is
 * reached through global pointers, so set-up and teardown must keep their order.
 */
#include "enemies/robots/generic_turret_goal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/actions/anim_actions.h"
#include "core/signal/signal_manager.h"
#include "enemies/robots/tests/robots_b_fixture.h"
#include "entity/physics/physical_interface.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"

namespace zv {
namespace {

// The level's three turret functions: each ends in the script pass after its call.
constexpr const char* level_source =
    "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n"
    "func turret_open(entity)\n  RET\n"
    "func turret_fire(entity,entity)\n  RET\n"
    "func turret_close(entity)\n  RET\n";

class GenericTurretGoal : public testing_support::robots_b_test {
protected:
  // The script library is in place and its parents are resolved before the level is loaded. Both
  // global pointers are then taken from the loaded executable, so they hold only as long as exe
  // does.
  GenericTurretGoal() {
    clips({"TURRET_AIM"});
    turret_aimer = add_aimer("TURRET");
    install_script_library();
    get_scriptlib_services().register_script_library();
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    testing_support::load_assembled(*exe, folder, level_source);
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
  }
  // Entities belong to the base fixture, whose members are destroyed after exe, so they are
  // cleared here while the scripts still exist. The global pointers lead into exe and are nulled
  // before it is freed.
  ~GenericTurretGoal() override {
    entities.clear();
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
  }
  // A caller's keys replace the default string as a whole: a test that passes only a fire_script
  // gets no open call and no max_dist of 40.
  generic_turret_goal& turret(const std::string& keys =
                                  "activate_script turret_open fire_script turret_fire deactivate_script turret_close "
                                  "attack_span 0.5 max_dist 40") {
    return goal<generic_turret_goal>("generic_turret:", keys);
  }
  // The signatures of the calls the goal lists, with their turret and target.
  std::vector<std::string> calls(ai_goal& g) {
    std::vector<std::string> out;
    // A fire call reads as "turret_fire(entity,entity) turret target"; a wrong entity shows as a
    // question mark. The second entity is looked at only for layout 4, the two-entity form.
    for (script_call_action* c : listed<script_call_action>(g)) {
      std::string s = c->signature.c_str();
      s += c->entity_a.get() == body ? " turret" : " ?";
      if (c->layout == 4) s += c->entity_b.get() == target ? " target" : " ?";
      out.push_back(s);
    }
    return out;
  }
  // One frame of the AI's goal choice and think, then the level's script pass.
  void frame(float dt) {
    ai().choose_goal(dt);
    exe->run(dt, false);
  }
  // The turret opened on a target 10 ahead, then the frame after that target is lost.
  generic_turret_goal& opened_then_lost() {
    generic_turret_goal& g = turret();
    aim_at_target();
    put_target({0.0f, 0.0f, 10.0f});
    frame(0.1f);
    frame(0.1f);
    EXPECT_TRUE(g.is_open());
    ai().threat.target = entity_handle();
    frame(0.1f);
    return g;
  }

  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
  aimer* turret_aimer = nullptr;
};

TEST_F(GenericTurretGoal, its_keys_read_back_and_a_clone_keeps_the_names_and_the_timing) {
  generic_turret_goal& g = turret(
      "activate_script turret_open fire_script turret_fire deactivate_script turret_close attack_span 0.5 "
      "max_dist 40 wait_to_close_time 3 distance_to_threat 2 reload_time 1.5 reload_var 0.25");
  EXPECT_EQ(reports.debug_output.find("Unknown chunk"), std::string::npos) << reports.debug_output;
  std::unique_ptr<ai_goal> copy_goal(g.clone(&ai()));
  auto& copy = static_cast<generic_turret_goal&>(*copy_goal);
  struct row {
    const char* name;
    float value;
  };
  const row rows[] = {{"WAIT_TO_CLOSE_TIME", 3.0f}, {"DISTANCE_TO_THREAT", 2.0f}, {"RELOAD_TIME", 1.5f},
                      {"RELOAD_VAR", 0.25f},        {"MAX_DIST", 40.0f},          {"ATTACK_SPAN", 0.5f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    float out = 0.0f;
    ASSERT_TRUE(g.get_num(packed_name(r.name), out));
    EXPECT_NEAR(out, r.value, 1e-5f);
    ASSERT_TRUE(copy.get_num(packed_name(r.name), out));
    EXPECT_NEAR(out, r.value, 1e-5f);
  }
  EXPECT_FLOAT_EQ(g.attack_span_cos, std::cos(0.5f)) << "the span is kept as its cosine";
  for (const char* n : {"ACTIVATE_SCRIPT", "FIRE_SCRIPT", "DEACTIVATE_SCRIPT"}) {
    pooled_string a, b;
    ASSERT_TRUE(g.get_script_name(packed_name(n), a));
    ASSERT_TRUE(copy.get_script_name(packed_name(n), b));
    EXPECT_EQ(a, b);
  }
  pooled_string out;
  EXPECT_TRUE(g.get_script_name(packed_name("FIRE_SCRIPT"), out));
  EXPECT_STREQ(out.c_str(), "turret_fire");
  EXPECT_FALSE(g.set_script_name(packed_name("OPEN_SCRIPT"), out));
  // The default span is a right angle.
  make_body("SECOND");
  generic_turret_goal& plain = turret("");
  float span = 0.0f;
  ASSERT_TRUE(plain.get_num(packed_name("ATTACK_SPAN"), span));
  EXPECT_NEAR(span, 1.5707964f, 1e-5f);
}

TEST_F(GenericTurretGoal, it_opens_waits_for_the_call_then_aims_and_fires_in_sight_within_range) {
  generic_turret_goal& g = turret();
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 0.0f);
  aim_at_target();
  put_target({0.0f, 0.0f, 10.0f});
  // This one frame activates the goal, lists the open call and runs it. The goal has not thought
  // since, so opening still holds and the aimer stays off.
  frame(0.1f);
  EXPECT_TRUE(g.active);
  EXPECT_TRUE(g.is_open());
  EXPECT_TRUE(g.opening);
  EXPECT_FALSE(turret_aimer->is_enabled()) << "the activate call still runs";
  // The call ended in the script pass; the think lets it go, and the next one aims.
  g.think(0.1f);
  EXPECT_TRUE(g.opening);
  EXPECT_TRUE(g.actions.empty());
  g.think(0.1f);
  EXPECT_EQ(slot(4), "turret_aim.anml");
  EXPECT_TRUE(turret_aimer->is_enabled());
  EXPECT_FALSE(g.opening);
  EXPECT_FLOAT_EQ(turret_aimer->get_aim_point().z, 10.0f);
  // The first due shot meets an aimer that has not aimed yet: no call, but a new reload.
  EXPECT_TRUE(calls(g).empty());
  EXPECT_GE(g.reload_timer, 0.5f);
  EXPECT_LE(g.reload_timer, 1.5f);
  turret_aimer->aim_alignment = 1.0f;
  int waited = 0;
  // At 0.1 s a think, a reload of 0.5 to 1.5 s takes about 5 to 15 thinks. No script pass runs
  // here, so the fire call is still running for the check below.
  while (calls(g).empty() && waited < 20) {
    g.think(0.1f);
    ++waited;
  }
  EXPECT_EQ(calls(g), std::vector<std::string>{"turret_fire(entity,entity) turret target"});
  EXPECT_GE(waited, 5);
  EXPECT_LE(waited, 16);
  // A running call holds the reload until it ends.
  const float held = g.reload_timer;
  g.think(0.1f);
  EXPECT_FLOAT_EQ(g.reload_timer, held);
}

TEST_F(GenericTurretGoal, a_due_shot_needs_the_range_and_the_alignment) {
  struct row {
    float max_dist;
    float distance;
    float span;
    float alignment;
    bool fires;
  };
  // Alignment 0.9 lies above the cosine of the span and 0.8 below it. A negative max_dist sets no
  // limit, so 500 still fires, while 0 rules out even a target at 1. A span of pi has the cosine
  // -1, which an aimer turned right away still meets.
  const row rows[] = {
      {40.0f, 10.0f, 0.5f, 0.9f, true},     {40.0f, 41.0f, 0.5f, 0.9f, false}, {-1.0f, 500.0f, 0.5f, 0.9f, true},
      {0.0f, 1.0f, 0.5f, 1.0f, false},      {40.0f, 10.0f, 0.5f, 0.8f, false},  // cos 0.5 is 0.878
      {40.0f, 10.0f, 3.14159265f, -1.0f, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.max_dist << " " << r.distance << " " << r.alignment);
    generic_turret_goal& g = turret();
    g.max_dist = r.max_dist;
    g.set_attack_span(r.span);
    aim_at_target();
    put_target({0.0f, 0.0f, r.distance});
    // Marked open before it activates, the goal does not start with the open call; with opening
    // cleared and the reload at zero, the single think below meets a due shot.
    ai().set_flags(generic_turret_goal::OPEN, true);
    g.activate();
    g.opening = false;
    g.reload_timer = 0.0f;
    turret_aimer->aim_alignment = r.alignment;
    g.think(0.1f);
    EXPECT_EQ(calls(g).size(), r.fires ? 1u : 0u);
    // The row with alignment 0.8 matters here: no call is made, yet the reload is drawn again. The
    // zero range and the rows at 41 and 500 are left unchecked.
    if (r.max_dist != 0.0f && r.distance <= 40.0f) {
      EXPECT_GT(g.reload_timer, 0.0f) << "a due shot redraws";
    }
    g.deactivate();
  }
}

TEST_F(GenericTurretGoal, after_five_seconds_open_without_a_target_it_closes) {
  generic_turret_goal& g = opened_then_lost();
  EXPECT_FALSE(g.active);
  EXPECT_FALSE(turret_aimer->is_enabled());
  for (int i = 0; i < 49; ++i) frame(0.1f);
  EXPECT_FALSE(g.active);
  EXPECT_LT(g.close_timer, 5.0f);
  // Found again before the time: still open, not opened again.
  aim_at_target();
  frame(0.1f);
  EXPECT_TRUE(g.active);
  EXPECT_TRUE(g.is_open());
  for (const std::string& c : calls(g)) EXPECT_NE(c.rfind("turret_open", 0), 0u) << "not opened again";
  EXPECT_TRUE(turret_aimer->is_enabled()) << "the aim animation and the aimer start again at once";
  ai().threat.target = entity_handle();
  int waited = 0;
  // The goal asks for 1002 when it wants to close. The wait starts afresh after the reactivation:
  // had the earlier 4.9 s counted, this loop would end within a few frames.
  while (g.priority != 1002.0f && waited < 60) {
    frame(0.1f);
    ++waited;
  }
  EXPECT_NEAR(waited * 0.1f, 5.1f, 0.15f) << "5 s open and inactive, counted from the frame after the loss";
  EXPECT_TRUE(g.active);
  EXPECT_FALSE(g.is_open());
  EXPECT_EQ(calls(g), std::vector<std::string>{"turret_close(entity) turret"});
  // Once the close call has ended the timer is back at zero, so the goal does not ask to close
  // again.
  for (int i = 0; i < 3; ++i) frame(0.1f);
  EXPECT_FLOAT_EQ(g.close_timer, 0.0f);
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 0.0f);
}

TEST_F(GenericTurretGoal, dead_and_open_it_never_takes_over_from_death_to_close) {
  generic_turret_goal& g = opened_then_lost();
  g.close_timer = 10.0f;  // open and inactive long past the wait
  // Read while alive, the timer alone gives the closing priority; only the hit points change
  // before the second reading.
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1002.0f);
  if (body->damage == nullptr) create_damage_interface(*body);
  body->damage.base()->hit_points.set(0);
  EXPECT_LT(g.compute_priority(0.1f), 1000.0f) << "below DEATH";
}

TEST_F(GenericTurretGoal, empty_names_skip_their_calls_and_the_body_is_pinned) {
  physical_interface& p = *physics;
  // A span of pi accepts any alignment, so the aim cannot be what holds the shot back.
  generic_turret_goal& g = turret("fire_script \"\" attack_span 3.14159265");
  EXPECT_NE(p.flags & generic_turret_goal::pinned_physics, 0u);
  aim_at_target();
  put_target({0.0f, 0.0f, 10.0f});
  frame(0.1f);
  EXPECT_TRUE(g.is_open());
  EXPECT_TRUE(g.actions.empty());
  frame(0.1f);
  EXPECT_TRUE(turret_aimer->is_enabled());
  // Two seconds outlast the longest default reload of 1.5 s, so a shot has come due by then.
  for (int i = 0; i < 20; ++i) frame(0.1f);
  EXPECT_TRUE(calls(g).empty());
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(GenericTurretGoal, without_a_turret_aimer_it_opens_but_never_fires) {
  make_body("BARE");
  clips({"TURRET_AIM"});
  generic_turret_goal& g = turret("activate_script turret_open fire_script turret_fire attack_span 3.14159265");
  aim_at_target();
  put_target({0.0f, 0.0f, 10.0f});
  // Three seconds cover two of the longest default reloads. Without an aimer the goal still
  // finishes opening and plays its aim clip, but lists no fire call.
  for (int i = 0; i < 30; ++i) {
    frame(0.1f);
    for (const std::string& c : calls(g)) EXPECT_NE(c.rfind("turret_fire", 0), 0u);
  }
  EXPECT_TRUE(g.is_open());
  EXPECT_FALSE(g.opening);
  EXPECT_EQ(slot(4), "turret_aim.anml");
}

}  // namespace
}  // namespace zv
