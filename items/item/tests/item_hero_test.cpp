// Web fluid and power-up items used by the hero: they go through his goal (type ZELVANX).
#include <gtest/gtest.h>

#include "hero/goal/tests/goal_fixture.h"
#include "items/item/item.h"

namespace zv {
namespace {

// Uses items on a hero and checks that the effect lands in the fields of his goal. Each test makes
// the hero together with his goal and adds him to the level before any item is used, since the
// item reaches the goal through the hero. The items are built in memory by pack, without a file.
class ItemHero : public testing_support::goal_test {
protected:
  std::unique_ptr<item> pack(item_usage usage, int n) {
    auto i = std::make_unique<item>(entity_id::make_unique(), 0u);
    i->usage = usage;
    i->count = n;
    return i;
  }
};

TEST_F(ItemHero, web_fluid_fills_the_goals_webbing_up_to_its_maximum_and_a_full_hero_refuses_it) {
  struct ammo_case {
    float webbing;
    int count;
    float webbing_after;
    int count_after;
  } cases[] = {{50.0f, 30, 80.0f, 0}, {90.0f, 30, 100.0f, 0}, {100.0f, 30, 100.0f, 30}};
  zelvan_ai_goal& g = make_goal_hero();
  level.add_hero(*hero);
  ASSERT_TRUE(hero->is_hero());
  ASSERT_NE(ai_component::ai_of_entity(hero), nullptr);
  ASSERT_EQ(ai_component::ai_of_entity(hero)->find_goal(packed_name("ZELVANX")), &g);
  // 50 + 30 gives 80; 90 + 30 would be 120, stops at 100 and still spends all 30; at 100 nothing
  // is taken, so the count stays 30 and PICKUP is not raised.
  for (const ammo_case& c : cases) {
    g.set_webbing(c.webbing);
    auto refill = pack(item_usage::AMMO, c.count);
    EXPECT_FALSE(refill->use(*hero));
    EXPECT_FLOAT_EQ(g.webbing_value, c.webbing_after) << c.webbing;
    EXPECT_EQ(refill->get_count(), c.count_after) << c.webbing;
    EXPECT_EQ(refill->test_raised(item::PICKUP), c.count_after == 0) << c.webbing;
  }
}

TEST_F(ItemHero, power_ups_start_the_goals_timers_at_their_durations) {
  zelvan_ai_goal& g = make_goal_hero("nuke_web_duration 12 strength_duration 7");
  level.add_hero(*hero);
  auto energy = pack(item_usage::ENERGY, 1);
  energy->use(*hero);
  EXPECT_FLOAT_EQ(g.nuke_web_time, 12.0f);
  EXPECT_EQ(energy->get_count(), 0);
  auto strength = pack(item_usage::STRENGTH, 1);
  strength->use(*hero);
  EXPECT_FLOAT_EQ(g.strength_time, 7.0f);
  EXPECT_TRUE(strength->is_picked_up());
}

}  // namespace
}  // namespace zv
