// The generic goals on the sample level, run headless at FRAME_LOCK 60 the way the program runs the
// level: IDLER_HALL, given EXPLODED and PRONE, is blasted by area damage, thrown at the hall's
// wall, bounced back, left lying and gets up again to idle; IDLER_EAST, left with few hit points,
// is shoved off the east room's platform, falls, dies of the fall and fades out, its death
// reported once to the level script; IDLER_EAST, its DEATH handed to the level script's
// guard_died(entity), has the function called once in the next script pass, then fades out at
// once; a patrol walks
// HALL_WALK; the level script's noise sends IDLER_HALL to look around and IDLER_WEST, once its own
// look ends, to the hall's alarm switch, which it throws; a thug threatens and punches a bystander,
// who runs behind the hall's post or lever each time.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/goals/alert_goals.h"
#include "ai/goals/bystander_goals.h"
#include "ai/radio/radio_receiver.h"
#include "ai/goals/reaction_goals.h"
#include "ai/goals/standing_goals.h"
#include "core/files/chunk_file.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/switch_obj.h"
#include "entity/physics/physical_interface.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_ai.h"
#include "hwl/tests/sample_level_fixture.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

class SampleLevelGoals : public testing_support::sample_level_test {
protected:
  ai_component& ai_of(const char* name) { return testing_support::ai_of(named(name), name); }
  // Reads an "ai:" section's text into the AI, as a level's instance would, through a file of this
  // process's own beside the level's AI files, removed once read.
  void read(ai_component& ai, const std::string& text) {
    testing_support::read_ai_text(*files, ai, "goals_test_", text);
  }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
  }
  static std::string current(const ai_component& ai) { return testing_support::current_goal_of(ai); }

  testing_support::platform_double platform;
};

TEST_F(SampleLevelGoals, a_guard_blasted_by_area_damage_is_thrown_bounces_off_the_wall_lies_down_and_gets_up_to_idle) {
  ai_component& ai = ai_of("IDLER_HALL");  // a unit from the hall's south wall, z = -6
  entity& body = *ai.owner;
  read(ai, "goals: exploded: chunkend prone: chunkend chunkend chunkend");
  create_damage_interface(body);
  run_frames(10);
  ASSERT_EQ(current(ai), "IDLE");
  auto& blast = *static_cast<exploded_goal*>(ai.find_goal(packed_name("EXPLODED")));
  physical_interface* p = get_physical_interface(body);
  ASSERT_NE(p, nullptr);
  const vector3d start = body.get_abs_position();
  // Off on the guard's north side: it is thrown south, at the wall.
  world->apply_radius_damage(start + vector3d(0.0f, 0.0f, 1.0f), 3.0f, 10.0f, false);
  std::vector<std::string> sequence{current(ai)};
  float highest = start.y, nearest_wall = start.z;
  bool came_back = false;  // moving north again while still in the air
  int prone_at = -1, up_at = -1;
  auto& lie = *static_cast<prone_goal*>(ai.find_goal(packed_name("PRONE")));
  float lying_time = 0.0f, counted = 0.0f, timer_before = 0.0f;
  for (int n = 0; n < 60 * 6; ++n) {
    frame();
    if (current(ai) != sequence.back()) sequence.push_back(current(ai));
    const vector3d at = body.get_abs_position();
    highest = std::max(highest, at.y);
    nearest_wall = std::min(nearest_wall, at.z);
    if (!p->on_floor && p->velocity.z > 0.0f) came_back = true;
    if (prone_at < 0 && current(ai) == "PRONE") {
      prone_at = n;
      lying_time = lie.prone_timer + frame_step();  // its first frame counted already
      counted = frame_step();
    } else if (prone_at >= 0 && lie.prone_timer < timer_before) {
      counted += timer_before - lie.prone_timer;
    }
    timer_before = lie.prone_timer;
    if (prone_at >= 0 && up_at < 0 && (ai.flags & (0x4000 | 0x8000)) == 0) up_at = n;
  }
  EXPECT_EQ(sequence, (std::vector<std::string>{"IDLE", "EXPLODED", "PRONE", "IDLE"}));
  // Away from the blast and up off its feet, back off the wall once, and down before it lay.
  EXPECT_LT(blast.launch_velocity.z, 0.0f);
  EXPECT_GT(blast.launch_velocity.y, 0.0f);
  EXPECT_GT(highest - start.y, 1.0f) << "thrown off its feet";
  EXPECT_TRUE(came_back) << "the wall threw it back";
  EXPECT_EQ(blast.flight_count, 2) << "one bounce, then the landing";
  EXPECT_GT(nearest_wall, -6.0f) << "kept out of the wall";
  // It lay for the time PRONE drew, 1.25 +- 0.25 s (counted while nothing plays in slot 12), and
  // then got up.
  ASSERT_GE(prone_at, 0);
  ASSERT_GE(up_at, 0);
  EXPECT_GE(lying_time, 1.0f - 1e-3f);
  EXPECT_LE(lying_time, 1.5f + 1e-3f);
  EXPECT_NEAR(counted, lying_time, 1e-3f);
  EXPECT_GE(static_cast<float>(up_at - prone_at) * frame_step(), lying_time - frame_step());
  EXPECT_EQ(ai.flags & (0x4000 | 0x8000), 0u) << "up again";
  EXPECT_TRUE(p->on_floor);
  EXPECT_NEAR(body.get_abs_position().y, 0.0f, 0.01f);
  EXPECT_TRUE(body.is_alive());
  EXPECT_EQ(body.damage.base()->hit_points.value, 990);
}

TEST_F(SampleLevelGoals, a_weak_guard_pushed_off_the_east_platform_dies_of_the_fall_fades_and_the_script_hears_it_once) {
  ai_component& ai = ai_of("IDLER_EAST");
  entity& body = *ai.owner;
  read(ai, "goals: falling: chunkend death: death_script guard_died chunkend chunkend chunkend");
  create_damage_interface(body);
  body.damage.base()->hit_points.set(100);
  entity* top = named("PLATFORM_EAST");  // 2 x 4.5 x 2, centred on (10, 0, 0)
  ASSERT_NE(top, nullptr);
  body.set_rel_position(vector3d(10.0f, 4.5f, 0.0f));
  body.compute_sector(world->get_terrain(), false);
  physical_interface* p = get_physical_interface(body);
  ASSERT_NE(p, nullptr);
  std::vector<std::string> sequence;
  auto note = [&] {
    if (!current(ai).empty() && (sequence.empty() || sequence.back() != current(ai))) sequence.push_back(current(ai));
  };
  for (int n = 0; n < 60; ++n) {
    frame();
    note();
  }
  // It stands on the platform's top, which carries it.
  EXPECT_NEAR(body.get_abs_position().y, 4.5f, 0.01f);
  EXPECT_TRUE(p->on_floor);
  EXPECT_EQ(p->floor_entity.get(), top);
  script_object* level = world->level_script_object;
  ASSERT_NE(level, nullptr);
  auto calls = [&] {
    uint32_t w;
    std::memcpy(&w, level->static_data.buffer.get() + 144, 4);
    return vm_stack::to_float(w);
  };
  EXPECT_EQ(calls(), 0.0f);
  // A shove north, up and over the edge.
  p->apply_force(vector3d(0.0f, 3.0f, 5.0f), true);
  int died_at = -1, faded_at = -1;
  float died_z = 0.0f;
  for (int n = 0; n < 60 * 5; ++n) {
    frame();
    note();
    if (died_at < 0 && !body.is_alive()) {
      died_at = n;
      died_z = body.get_abs_position().z;
    }
    if (faded_at < 0 && body.test_raised(entity::FADED_OUT)) faded_at = n;
  }
  EXPECT_EQ(sequence, (std::vector<std::string>{"IDLE", "FALLING", "DEATH"})) << "and dead it stays";
  ASSERT_GE(died_at, 0) << "the fall killed it";
  EXPECT_EQ(body.damage.get()->last_hit.kind, 1) << "fall damage";
  EXPECT_GT(died_z, 1.0f) << "off the platform";
  EXPECT_NEAR(body.get_abs_position().y, 0.0f, 0.01f) << "on the room's floor";
  EXPECT_GT(faded_at, died_at) << "faded out after the death";
  EXPECT_EQ(calls(), 1.0f) << "the level script's death function, once";
}

TEST_F(SampleLevelGoals, a_death_handed_to_the_level_script_calls_its_function_once_and_then_fades_out) {
  ai_component& ai = ai_of("IDLER_EAST");
  entity& body = *ai.owner;
  read(ai, "goals: death: death_script guard_died chunkend chunkend chunkend");
  create_damage_interface(body);
  run_frames(10);
  script_object* level = world->level_script_object;
  ASSERT_NE(level, nullptr);
  auto calls = [&] {
    uint32_t w;
    std::memcpy(&w, level->static_data.buffer.get() + 144, 4);
    return vm_stack::to_float(w);
  };
  EXPECT_EQ(calls(), 0.0f);
  body.damage.base()->hit_points.set(0);
  frame();
  EXPECT_EQ(current(ai), "DEATH");
  int faded_at = -1;
  for (int n = 1; n < 120; ++n) {
    frame();
    if (faded_at < 0 && body.test_raised(entity::FADED_OUT)) faded_at = n;
  }
  EXPECT_EQ(calls(), 1.0f);
  EXPECT_GE(faded_at, 1) << "after the script pass that ran the function";
  EXPECT_LE(faded_at, 2);
  EXPECT_EQ(current(ai), "DEATH");
}

TEST_F(SampleLevelGoals, a_patrol_walks_hall_walk_point_after_point_through_the_doors_and_back) {
  ai_component& ai = ai_of("IDLER_HALL");
  entity& body = *ai.owner;
  read(ai, "goals: patrol: chunkend chunkend chunkend");
  path_graph* hall_walk = world->find_path_graph(pooled_string("HALL_WALK"));
  ASSERT_NE(hall_walk, nullptr);
  get_ai_services().assign_path(&body, hall_walk);
  auto& g = *static_cast<patrol_goal*>(ai.find_goal(packed_name("PATROL")));
  std::vector<float> xs;
  std::vector<float> left_at;  // how far from each point it was when it chose the next
  for (int n = 0; n < 60 * 40 && xs.size() < 6; ++n) {
    frame();
    if (ai.current_goal != &g) continue;
    if (xs.empty() || xs.back() != g.target.x) {
      if (!xs.empty()) left_at.push_back(std::fabs(body.get_abs_position().x - xs.back()));
      xs.push_back(g.target.x);
    }
  }
  // From the middle point, nearest, to one end, back through the middle to the other end and back.
  ASSERT_EQ(xs.size(), 6u);
  for (size_t i = 0; i < xs.size(); i += 2) EXPECT_EQ(xs[i], 0.0f) << i;
  EXPECT_EQ(std::fabs(xs[1]), 8.0f);
  EXPECT_EQ(xs[3], -xs[1]);
  EXPECT_EQ(xs[5], xs[1]);
  for (float d : left_at) EXPECT_LE(d, 1.5f + 1e-3f) << "each point was walked to";
}

TEST_F(SampleLevelGoals, the_level_scripts_noise_sends_guards_to_look_around_and_one_then_runs_to_throw_the_alarm) {
  ai_component& looker = ai_of("IDLER_HALL");
  ai_component& pusher = ai_of("IDLER_WEST");
  read(looker, "goals: investigate: chunkend chunkend chunkend");
  read(pusher, "goals: investigate: chunkend alarm_pusher: chunkend chunkend chunkend");
  auto* alarm = dynamic_cast<switch_obj*>(named("ALARM_HALL"));
  ASSERT_NE(alarm, nullptr);
  ASSERT_TRUE(alarm->alarm);
  auto& investigation = *static_cast<investigate_goal*>(looker.find_goal(packed_name("INVESTIGATE")));
  std::vector<std::string> looked, pushed;
  auto note = [](std::vector<std::string>& seq, const std::string& goal) {
    if (!goal.empty() && (seq.empty() || seq.back() != goal)) seq.push_back(goal);
  };
  vector3d searched_at(1e9f, 0.0f, 0.0f);
  int thrown_at = -1;
  float thrown_from = -1.0f;
  for (int n = 0; n < 60 * 25; ++n) {
    frame();
    note(looked, current(looker));
    note(pushed, current(pusher));
    if (investigation.searching && searched_at.x > 1e8f) searched_at = looker.owner->get_abs_position();
    if (thrown_at < 0 && alarm->state == 1) {
      thrown_at = n;
      thrown_from = (pusher.owner->get_abs_position() - alarm->get_abs_position()).length();
    }
  }
  // The hall's "HELLO" cue wakes it, the louder noise takes its place on the way: it goes there,
  // looks around and gives up.
  EXPECT_EQ(looked, (std::vector<std::string>{"IDLE", "INVESTIGATE", "IDLE"}));
  EXPECT_TRUE(investigation.done) << "it gave up";
  ASSERT_LT(searched_at.x, 1e8f) << "the noise asked for a look around";
  EXPECT_LT(std::hypot(searched_at.x + 2.0f, searched_at.z + 2.0f), 1.6f) << "at the noise";
  // The west room's guard, once its first look ends, runs to the hall's alarm and throws it.
  EXPECT_EQ(pushed, (std::vector<std::string>{"INVESTIGATE", "ALARM_PUSHER", "IDLE"}));
  ASSERT_GE(thrown_at, 0) << "the alarm was thrown";
  EXPECT_LE(thrown_from, 2.5f);
  EXPECT_EQ(alarm->pressed_by.get(), pusher.owner);
  EXPECT_EQ(alarm_pusher_goal::claim(0), nullptr) << "its claim given up";
}

TEST_F(SampleLevelGoals, a_thug_walks_up_to_a_bystander_punches_and_threatens_it_and_the_bystander_flees) {
  ai_component& thug = ai_of("IDLER_HALL");
  ai_component& bystander = ai_of("IDLER_EAST");
  read(thug, "goals: threaten: chunkend chunkend chunkend");
  read(bystander, "goals: coward: min_fear_run 3 min_fear_cower 500 chunkend chunkend chunkend");
  entity& victim = *bystander.owner;
  create_damage_interface(victim);
  // The bystander strolls into the hall, three units from the thug; the nodes of its path, behind
  // the hall's post and its lever, are the places it can run to.
  victim.set_rel_position(vector3d(-1.0f, 0.0f, -5.0f));
  victim.compute_sector(world->get_terrain(), false);
  path_graph hiding_places;
  hiding_places.add_node(vector3d(2.0f, 1.0f, 3.45f), 0);
  hiding_places.add_node(vector3d(-3.3f, 0.6f, 2.45f), 0);
  get_ai_services().assign_path(&victim, &hiding_places);
  auto& threat = *static_cast<threaten_goal*>(thug.find_goal(packed_name("THREATEN")));
  std::vector<std::string> thugged, fled;
  auto note = [](std::vector<std::string>& seq, const std::string& goal) {
    if (!goal.empty() && (seq.empty() || seq.back() != goal)) seq.push_back(goal);
  };
  bool threatened = false;
  int punched_at = -1, fled_at = -1;
  bool took_cover = false;
  const int start_hp = victim.damage.base()->hit_points.value;
  for (int n = 0; n < 60 * 12; ++n) {
    frame();
    note(thugged, current(thug));
    note(fled, current(bystander));
    if (bystander.receiver->held.type == threaten_goal::threatened_message) threatened = true;
    if (punched_at < 0 && victim.damage.base()->hit_points.value < start_hp) punched_at = n;
    if (fled_at < 0 && current(bystander) == "COWARD") fled_at = n;
    const vector3d at = victim.get_abs_position();
    for (const vector3d& spot : {vector3d(2.0f, 0.0f, 3.45f), vector3d(-3.3f, 0.0f, 2.45f)}) {
      if (std::hypot(at.x - spot.x, at.z - spot.z) < 1.6f) took_cover = true;
    }
  }
  EXPECT_EQ(thugged, (std::vector<std::string>{"THREATEN"})) << "it keeps after its victim";
  EXPECT_EQ(threat.victim.get(), &victim);
  EXPECT_TRUE(threatened) << "the victim heard the threat";
  EXPECT_GE(punched_at, 0) << "a punch landed";
  ASSERT_GE(fled_at, 0);
  // Frightened by each blow it runs behind the post or the lever; its fear fades there, the thug
  // comes after it and it runs again.
  ASSERT_GE(fled.size(), 3u);
  for (size_t i = 0; i < fled.size(); ++i) EXPECT_EQ(fled[i], i % 2 == 0 ? "IDLE" : "COWARD") << i;
  EXPECT_TRUE(took_cover);
  get_ai_services().assign_path(&victim, nullptr);  // the nodes go with this test
}

}  // namespace
}  // namespace zv
