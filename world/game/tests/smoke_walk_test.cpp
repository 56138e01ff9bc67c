/*
 * Runs the game on test doubles, frame by frame, until it asks to quit, and compares the levels
 * seen running with the smoke test's own list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/smoke_test.h"
#include "world/game/game.h"
#include "world/game/game_parts_impl.h"
#include "world/game/tests/game_fixture.h"

namespace zv {
namespace {

// With SMOKE_TEST on the game walks the whole level list without a window and then ends.
TEST(SmokeWalk, the_game_walks_every_level_of_the_list_headless_and_ends) {
  testing_support::game_doubles doubles;
  testing_support::logged_input_manager input;
  testing::scoped_input_manager installed_input{&input};
  install_game_parts();
  // The options must be set before the game is built, since the smoke test instance is expected
  // right after construction.
  doubles.options->flags[startup_flag::SMOKE_TEST] = true;
  doubles.options->ints[startup_int::SOAK_SMOKE] = 1;
  auto the_game = std::make_unique<game>();
  ASSERT_NE(smoke_test::instance, nullptr);

  std::vector<std::string> walked;
  int frames = 0;
  float played = 0.0f;
  // The bound keeps a stuck walk from looping forever; 20000 steps of 0.1 s are 2000 s of game
  // time.
  for (; frames < 20000 && !the_game->quit_requested; ++frames) {
    doubles.platform.advance_seconds(0.1f);
    the_game->frame_step();
    // Only a change of path is recorded, so a list of A, A, B is walked as A, B.
    if (the_game->level_running && (walked.empty() || walked.back() != the_game->level_path.c_str())) {
      walked.push_back(the_game->level_path.c_str());
    }
    if (the_game->level_running) played += the_game->last_dt;
  }
  ASSERT_TRUE(the_game->quit_requested) << frames << " frames";
  std::vector<std::string> listed;
  for (const smoke_level* l = smoke_test_levels; l->level_path != nullptr; ++l) listed.push_back(l->level_path);
  // The fifteen arena rounds load the same level one after another.
  std::vector<std::string> distinct_listed;
  for (const std::string& l : listed) {
    if (distinct_listed.empty() || distinct_listed.back() != l) distinct_listed.push_back(l);
  }
  EXPECT_EQ(walked, distinct_listed);
  // Repeated rounds count here: 20 listed entries would need 18 s of running time.
  EXPECT_GE(played, static_cast<float>(listed.size()) * 0.9f);
  the_game.reset();
  EXPECT_EQ(smoke_test::instance, nullptr);
}

}  // namespace
}  // namespace zv
