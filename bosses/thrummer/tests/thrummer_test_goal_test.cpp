// The thrummer's test goal: its fixed cycle of attacks, each after a pause counted from the end of
// the last action, the first 5 s in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bosses/thrummer/install_thrummer_goals.h"
#include "bosses/thrummer/tests/thrummer_fixture.h"
#include "bosses/thrummer/thrummer_actions.h"
#include "bosses/thrummer/thrummer_goals.h"

namespace zv {
namespace {

class ThrummerTestGoal : public testing_support::thrummer_test {};

TEST_F(ThrummerTestGoal, the_cycle_is_strong_ring_weak_ring_spinner_volley_and_two_empty_turns_after_5_s) {
  install_thrummer_goals();
  read(boss_ai, "goals: thrummer_test: chunkend chunkend");
  auto* g = dynamic_cast<thrummer_test_goal*>(boss_ai.goals.back());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type_name, packed_name("THRUMMER_TEST"));
  EXPECT_FLOAT_EQ(g->compute_priority(dt), 1.0f);
  struct start {
    std::string what;
    float at;
  };
  std::vector<start> starts;
  float t = 0.0f;
  for (int frame = 0; frame < 1200 && starts.size() < 5; ++frame) {
    for (int slot = 0; slot < 15; ++slot) {
      if (entity_anim* a = boss->get_anim(slot)) a->frame_advance(dt, false);
    }
    board.notices.clear();
    g->think(dt);
    run_script();
    for (const auto& n : board.notices) {
      if (n.text.find("!!!") != std::string::npos) starts.push_back({n.text, t});
    }
    t += dt;
  }
  ASSERT_EQ(starts.size(), 5u);
  EXPECT_EQ(starts[0].what, "Strong Blast Ring Action!!!\n");
  EXPECT_NEAR(starts[0].at, 5.0f, 2 * dt);
  EXPECT_EQ(starts[1].what, "Weak Blast Ring Action!!!\n");
  EXPECT_EQ(starts[2].what, "Spinner Action!!!\n");
  EXPECT_EQ(starts[3].what, "Shock Blast!!!\n");
  EXPECT_EQ(starts[4].what, "Strong Blast Ring Action!!!\n") << "after the two empty turns";
  // A ring whose charge never signals gives up after 2.5 s; then the 2 s pause.
  EXPECT_NEAR(starts[1].at - starts[0].at, 2.5f + 2.0f, 3 * dt);
  // Two empty turns of 2 s each after the volley's own pause.
  EXPECT_GT(starts[4].at - starts[3].at, 6.0f);
}

}  // namespace
}  // namespace zv
