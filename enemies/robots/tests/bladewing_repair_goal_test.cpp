/*
 * Checks how the bladewing's repair goal finds web-trapped victims and wraps them. Scoring picks a
 * victim from a list that the repair goals share, activation sends the bat to it, and think grows
 * the web or drops the victim. The list is gathered at the first scoring and lasts until the last
 * repair goal is gone, so the tests create their victims before they first score.
 */
#include "enemies/robots/bladewing_repair_goal.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/goals/goal_factory.h"

#include "enemies/robots/tests/robots_b_fixture.h"
#include "hero/goal/web_trap_goal.h"

namespace zv {
namespace {

class BladewingRepairGoal : public testing_support::robots_b_test {
protected:
  bladewing_repair_goal& repairer() {
    auto* g = new bladewing_repair_goal(&ai());
    ai().add_goal(g);
    return *g;
  }
  // A character held in a web at the point.
  web_trap_goal& victim(const char* name, const vector3d& at) {
    entity* v = make_entity(name);
    // A victim that is not visible is passed over, so the flag is set here and the selection test
    // clears it where needed.
    v->flag_word1 |= F1_VISIBLE;
    v->set_abs_position(at);
    ai_component& their = ai_of(v);
    auto* trap = new web_trap_goal(&their);
    // The trap belongs to the victim's AI, so the returned reference holds only until that entity
    // is removed.
    their.add_goal(trap);
    trap->activate();
    return *trap;
  }
  static entity* victim_of(const bladewing_repair_goal& g) { return g.victim.victim.get(); }
};

// Each of the first four victims fails one condition: distance, full web, visibility or
// targetability. CHOSEN at 15 wins over LATER at 12, so list order decides and not nearness.
TEST_F(BladewingRepairGoal, it_takes_the_first_unfinished_usable_victim_within_twenty) {
  web_trap_goal& far = victim("FAR", {0.0f, 0.0f, 25.0f});
  web_trap_goal& full = victim("FULL", {0.0f, 0.0f, 10.0f});
  full.full = true;
  web_trap_goal& hidden = victim("HIDDEN", {0.0f, 0.0f, 8.0f});
  hidden.get_entity()->flag_word1 &= ~F1_VISIBLE;
  web_trap_goal& untargetable = victim("UNTARGETABLE", {0.0f, 0.0f, 9.0f});
  untargetable.get_entity()->flag_word2 |= F2_NOT_TARGETABLE;
  web_trap_goal& chosen = victim("CHOSEN", {0.0f, 0.0f, 15.0f});
  victim("LATER", {0.0f, 0.0f, 12.0f});
  bladewing_repair_goal& g = repairer();
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.01f);
  EXPECT_EQ(victim_of(g), chosen.get_entity());
  EXPECT_EQ(g.victim.trap, &chosen);
  ASSERT_NE(bladewing_repair_goal::shared_list(), nullptr);
  // Unusable victims stay in the list; they are filtered at each choice, so one can qualify later.
  EXPECT_EQ(bladewing_repair_goal::shared_list()->size(), 6u);
  // Activation sends the bat there; between 3.25 and 20 the web does not grow.
  g.activate();
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_FLOAT_EQ(moves()[0].radius, 2.0f);
  EXPECT_FLOAT_EQ(moves()[0].point.z, 15.0f);
  const float before = chosen.web_amount;
  ai().flags |= bladewing_repair_goal::REACHED;
  EXPECT_FLOAT_EQ(g.think(0.5f), 1.01f);
  EXPECT_FLOAT_EQ(chosen.web_amount, before);
  EXPECT_EQ(moves().size(), 2u) << "reached yet still 2.5 or more away: sent again";
  // A freshly activated trap holds a hundredth of its trap time, and the unchosen one still has
  // exactly that.
  EXPECT_FLOAT_EQ(far.web_amount, far.trap_time * 0.01f);
}

TEST_F(BladewingRepairGoal, within_reach_the_wrap_grows_until_full_then_the_victim_is_dropped) {
  web_trap_goal& trap = victim("WRAPPED", {0.0f, 0.0f, 3.2f});
  bladewing_repair_goal& g = repairer();
  g.compute_priority(0.0f);
  g.activate();
  const float start = trap.web_amount;
  g.think(0.5f);
  // The web grows by one per second of think time, so a step of 0.5 adds 0.5.
  EXPECT_FLOAT_EQ(trap.web_amount, start + 0.5f);
  EXPECT_EQ(victim_of(g), trap.get_entity());
  for (int i = 0; i < 3; ++i) g.think(0.5f);
  EXPECT_TRUE(trap.full);
  EXPECT_EQ(victim_of(g), nullptr) << "the wrap answered false";
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 0.0f) << "a full web is not chosen again";
  // Beyond 3.25 nothing grows.
  trap.full = false;
  trap.web_amount = 0.0f;
  trap.get_entity()->set_abs_position(vector3d(0.0f, 0.0f, 3.3f));
  ASSERT_FLOAT_EQ(g.compute_priority(0.1f), 1.01f);
  g.think(0.5f);
  EXPECT_FLOAT_EQ(trap.web_amount, 0.0f);
}

TEST_F(BladewingRepairGoal, a_broken_out_victim_is_chosen_and_dropped_at_the_first_step) {
  web_trap_goal& trap = victim("BROKEN", {0.0f, 0.0f, 2.0f});
  trap.broken = true;
  // A full web alone would rule the victim out; being broken as well makes it eligible again.
  trap.full = true;
  bladewing_repair_goal& g = repairer();
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.01f) << "broken is not finished";
  g.think(0.1f);
  EXPECT_EQ(victim_of(g), nullptr);
}

TEST_F(BladewingRepairGoal, the_list_is_gathered_once_per_generation_and_gone_victims_are_dropped) {
  web_trap_goal& first = victim("FIRST", {0.0f, 0.0f, 5.0f});
  bladewing_repair_goal& g = repairer();
  ASSERT_FLOAT_EQ(g.compute_priority(0.1f), 1.01f);
  web_trap_goal& late = victim("LATE", {0.0f, 0.0f, 4.0f});
  // The chosen victim's entity goes: dropped, never read again.
  remove(first.get_entity());
  // FIRST was the only entry, and LATE is not looked for while the list exists, so no victim
  // remains.
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 0.0f) << "LATE came after the gathering";
  EXPECT_EQ(g.think(0.1f), 0.0f);
  EXPECT_TRUE(bladewing_repair_goal::shared_list()->empty()) << "the gone entry is dropped";
  // A second bat shares the list; only when every repair goal is gone is it gathered anew.
  make_body("BAT2");
  bladewing_repair_goal& second = repairer();
  EXPECT_FLOAT_EQ(second.compute_priority(0.1f), 0.0f);
  remove(entities.front().get());  // the first bat and its goal
  EXPECT_NE(bladewing_repair_goal::shared_list(), nullptr);
  // BAT3 has no repair goal yet, so removing BAT2 takes away the last one and the list goes with
  // it. BAT3 is added first, which makes BAT2 the second to last entity.
  make_body("BAT3");
  remove(entities[entities.size() - 2].get());  // BAT2
  EXPECT_EQ(bladewing_repair_goal::shared_list(), nullptr);
  bladewing_repair_goal& third = repairer();
  // The new goal gathers a fresh list, and this time LATE is in it.
  EXPECT_FLOAT_EQ(third.compute_priority(0.1f), 1.01f);
  EXPECT_EQ(third.victim.trap, &late);
  std::unique_ptr<ai_goal> copy(third.clone(&ai()));
  EXPECT_EQ(copy->type_name, packed_name("BLADEWING_REPAIR"));
}

TEST_F(BladewingRepairGoal, the_installed_robots_make_the_real_goal_by_its_type) {
  // What the glider rider's goal asks for its bats: no label, only the type.
  std::unique_ptr<ai_goal> g(make_goal_of_type(ai(), "BLADEWING_REPAIR"));
  // The cast proves the class itself, which a matching type name alone would not.
  EXPECT_NE(dynamic_cast<bladewing_repair_goal*>(g.get()), nullptr);
  EXPECT_EQ(g->type_name, packed_name("BLADEWING_REPAIR"));
  EXPECT_EQ(find_goal_label("bladewing_repair:"), nullptr) << "still no label";
}

}  // namespace
}  // namespace zv
