// The generic goals on the sample level, run headless at FRAME_LOCK 60 the way the program runs the
// level: IDLER_HALL, given EXPLODED and PRONE, is blasted by area damage, thrown, left lying and
// gets up again to idle; IDLER_EAST, its DEATH handed to the level script's guard_died(entity),
// has the function called once in the next script pass, then fades out at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/goals/standing_goals.h"
#include "core/files/chunk_file.h"
#include "entity/damage/damage_interface.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

class SampleLevelGoals : public testing_support::sample_level_test {
protected:
  ai_component& ai_of(const char* name) {
    entity* e = named(name);
    EXPECT_NE(e, nullptr) << name;
    return *dynamic_cast<ai_component*>(e->ai.base());
  }
  // Reads an "ai:" section's text into the AI, as a level's instance would, through a file of this
  // process's own beside the level's AI files, removed once read.
  void read(ai_component& ai, const std::string& text) {
    const std::string name = "goals_test_" + std::to_string(getpid());
    const std::string path = std::string(ZV_GAME_DIR) + "/data/M1sample/ai/" + name + ".txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    files->reset_level();
    chunk_file file;
    file.open(pooled_string(("M1sample\\ai\\" + name + ".txt").c_str()), chunk_file::open_read | chunk_file::text_only);
    ai.read_ai_file(file);
    std::remove(path.c_str());
  }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
  }
  static std::string current(const ai_component& ai) {
    return ai.current_goal != nullptr ? ai.current_goal->type_name.c_str() : "";
  }

  testing_support::platform_double platform;
};

TEST_F(SampleLevelGoals, a_guard_blasted_by_area_damage_is_thrown_lies_down_and_gets_up_to_idle) {
  ai_component& ai = ai_of("IDLER_HALL");
  entity& body = *ai.owner;
  read(ai, "goals: exploded: chunkend prone: chunkend chunkend chunkend");
  create_damage_interface(body);
  run_frames(10);
  ASSERT_EQ(current(ai), "IDLE");
  world->apply_radius_damage(body.get_abs_position() + vector3d(0.0f, 0.0f, -1.0f), 3.0f, 10.0f, false);
  std::vector<std::string> sequence{current(ai)};
  bool lay = false;
  for (int n = 0; n < 60 * 6; ++n) {
    frame();
    if (current(ai) != sequence.back()) sequence.push_back(current(ai));
    if ((ai.flags & (0x4000 | 0x8000)) != 0) lay = true;
  }
  EXPECT_EQ(sequence, (std::vector<std::string>{"IDLE", "EXPLODED", "PRONE", "IDLE"}));
  EXPECT_TRUE(lay);
  EXPECT_EQ(ai.flags & (0x4000 | 0x8000), 0u) << "up again";
  EXPECT_TRUE(body.is_alive());
  EXPECT_EQ(body.damage.base()->hit_points.value, 990);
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
  EXPECT_EQ(xs, (std::vector<float>{0.0f, 8.0f, 0.0f, -8.0f, 0.0f, 8.0f}));
  for (float d : left_at) EXPECT_LE(d, 1.5f + 1e-3f) << "each point was walked to";
}

}  // namespace
}  // namespace zv
