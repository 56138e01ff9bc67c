// The web spikes: the create animation on channel 9, the cost, the grow hook with four or eight
// gloves, and the goal's clean-up hook once the spiked hits are used up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hero/abilities/tests/ability_fixture.h"
#include "hero/abilities/web_spikes_action.h"

namespace zv {
namespace {

using testing_support::hook_log;

class WebSpikesAction : public testing_support::ability_test {};

TEST_F(WebSpikesAction, plain_and_advanced_spikes_cost_and_grow_their_gloves) {
  // The two rows differ in cost and glove set. The advanced hook is handed all eight gloves, the
  // plain four included, so its list ends the same way as the plain one.
  const struct {
    bool advanced;
    float cost;
    const char* anim;
    std::vector<std::string> hook;  // numbers, then entities, each last first
  } rows[] = {
      {false, 10.0f, "web_spikes_create", {"0", "GLOVE_RL", "GLOVE_RU", "GLOVE_LL", "GLOVE_LU", "HERO"}},
      {true, 15.0f, "adv_web_spikes_create",
       {"0", "ADV_GLOVE_RL", "ADV_GLOVE_RU", "ADV_GLOVE_LL", "ADV_GLOVE_LU", "GLOVE_RL", "GLOVE_RU", "GLOVE_LL",
        "GLOVE_LU", "HERO"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.anim);
    // Drops the previous row's hero, so that each row starts from a full 100 of webbing.
    entities.clear();
    zelvan_ai_goal& g = dome_hero();
    give_gloves(g);
    clip(hero, "WEB_SPIKES_CREATE", "web_spikes_create", 0.5f);
    clip(hero, "ADV_WEB_SPIKES_CREATE", "adv_web_spikes_create", 0.5f);
    hook_log.clear();
    auto* a = static_cast<web_spikes_action*>(g.start_web_spikes(r.advanced));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->play_flags(), 0x4A09u);
    EXPECT_EQ(on(9), r.anim);
    EXPECT_EQ(g.webbing(), 100.0f - r.cost);
    EXPECT_EQ(g.spike_hits, 5);
    EXPECT_EQ(loco().controls_suspended, 1);
    // The hook reaches the log when the script executor runs, so starting the ability is not
    // enough to see it.
    exe->run(0.05f, false);
    EXPECT_EQ(hook_log, r.hook);
    // 0.6 s outlasts the 0.5 s create clip.
    run(g, 0.6f);
    EXPECT_TRUE(g.actions.empty()) << "done with its animation";
    EXPECT_EQ(loco().controls_suspended, 0);
  }
}

TEST_F(WebSpikesAction, the_gloves_come_off_through_the_level_once_the_spiked_hits_are_used_up) {
  zelvan_ai_goal& g = dome_hero();
  give_gloves(g);
  g.update(0.05f);
  exe->run(0.05f, false);
  EXPECT_TRUE(hook_log.empty()) << "hidden gloves: nothing to take off";

  g.start_web_spikes(true);
  // One visible glove of the eight is enough for the clean-up to take all of them off.
  g.spike_gloves[5]->flag_word1 |= F1_VISIBLE;  // the level's script showed them
  exe->run(0.05f, false);
  hook_log.clear();
  // Each call uses up one of the 5 spiked hits, so four calls leave one.
  for (int i = 0; i < 4; ++i) g.melee_damage_factor(DAMAGE_NONE, nullptr, nullptr);
  g.update(0.05f);
  exe->run(0.05f, false);
  EXPECT_TRUE(hook_log.empty()) << "one spiked hit left";
  // The last spiked hit still counts triple. The clean-up follows with the next goal update and
  // script run.
  EXPECT_FLOAT_EQ(g.melee_damage_factor(DAMAGE_NONE, nullptr, nullptr), 3.0f);
  g.update(0.05f);
  exe->run(0.05f, false);
  // Two numbers, eight gloves and the hero make 11 entries.
  ASSERT_EQ(hook_log.size(), 11u);
  EXPECT_EQ(hook_log[0], "1") << "advanced, the last argument";
  EXPECT_EQ(hook_log[1], "0") << "not nuked";
  EXPECT_EQ(hook_log.back(), "HERO");
  EXPECT_FALSE(g.spikes_advanced);
}

}  // namespace
}  // namespace zv
