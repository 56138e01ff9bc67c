// The venkar's combat goal: its required aimer, the mode switches and their paths, the damage
// reactions (ranged hits, jump attacks, combo breaking, the one dodge), the counter-combo and its
// limb trails, the attack choice and feasibility, the laser's shots by mode, and the movement of
// both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ai/actions/melee_actions.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/testing/recording_parts.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/hero_services.h"
#include "bosses/venkar/install_venkar_goals.h"
#include "bosses/venkar/tests/venkar_fixture.h"
#include "bosses/venkar/venkar_goals.h"
#include "core/base/error_report.h"
#include "items/item/handheld_item.h"
#include "core/testing/math_expect.h"
#include "items/testing/fake_item.h"

namespace zv {
namespace {

using testing_support::venkar_hooks;
using G = venkar_combat_goal;

class VenkarCombat : public testing_support::venkar_test {
protected:
  VenkarCombat() {
    install_venkar_goals();
    hero = victim("HERO", {0.0f, 0.05f, 8.0f});
    boss_ai->threat.target = hero;
  }
  G& combat() {
    read(*boss_ai, "goals: venkar_combat: chunkend chunkend");
    auto& g = *static_cast<G*>(boss_ai->goals.back());
    boss_ai->current_goal = &g;
    g.activate();
    return g;
  }
  void put_hero(const vector3d& p) { hero->set_rel_position(p); }
  // A hit on the boss as its damage interface records it: amount, kind, strike flags, who dealt it.
  void hit(int amount, int kind, int flags = 0, entity* attacker = nullptr) {
    damage_of(boss).apply_damage(attacker, amount, kind, boss->get_abs_position(), vector3d(0, 0, -1), flags,
                                 packed_name(), vector3d(0, 0, 0));
  }
  // The boss's laser: the hand-held "vnk_laser" of range 0-30, and the two guns it fires.
  handheld_item* give_laser() {
    auto* laser = new handheld_item(entity_id::make_unique(), 0u);
    laser->item_id = pooled_string("vnk_laser");
    laser->item_name = pooled_string("VNK_LASER_HAND");
    laser->min_range = 0.0f;
    laser->max_range = 30.0f;
    boss->add_item(laser);
    for (const char* name : {"VENKAR_LASER", "VENKAR_ENERGY_BLASTER"}) {
      auto* gun = new testing_support::fake_item(entity_id::make_unique(), 0u, true, true);
      gun->item_name = pooled_string(name);
      boss->add_item(gun);
    }
    return laser;
  }
  std::string used_item() {
    entity* it = boss->get_extension().current_item;
    return it != nullptr ? dynamic_cast<carried_item*>(it)->item_name.c_str() : "";
  }
  void think(G& g, float frame = dt) {
    g.compute_priority(frame);
    g.think(frame);
    run_script();
  }
  std::string fatal_of(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const fatal_trap&) {
      return reports.debug_output;
    }
    ADD_FAILURE() << "no fatal report";
    return {};
  }
  static int count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
  }

  entity* hero;
};

TEST_F(VenkarCombat, a_boss_without_its_horizontal_aimer_is_fatal_at_the_first_activation) {
  boss_ai->aimers.clear();
  delete laser_aimer;
  read(*boss_ai, "goals: venkar_combat: chunkend chunkend");
  auto& g = *static_cast<G*>(boss_ai->goals.back());
  const std::string text = fatal_of([&] { g.activate(); });
  EXPECT_NE(text.find("Goal 'venkar_combat' of entity 'VENKAR' needs aimer 'VNK_HORIZONTAL'"), std::string::npos)
      << text;
}

TEST_F(VenkarCombat, the_priority_is_1_for_a_live_boss_with_a_target) {
  G& g = combat();
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1.0f);
  boss_ai->threat.target = nullptr;
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 0.0f);
}

TEST_F(VenkarCombat, two_hundred_damage_in_melee_mode_switches_to_tarvo_at_once_and_restarts_the_count) {
  path_graph* tarvo = graph("TARVO_CRAWL_PATH", {{10, 4, 10}, {-10, 4, 10}});
  G& g = combat();
  put_hero({0.0f, 0.05f, 3.0f});
  think(g);
  ASSERT_TRUE(g.melee_time_armed);
  EXPECT_GT(g.melee_mode_time, 9.9f);
  hit(120, 3);
  hit(80, 3);
  EXPECT_EQ(g.mode, G::MELEE);
  think(g);
  EXPECT_EQ(g.mode, G::TARVO);
  EXPECT_EQ(g.damage_taken, 0);
  EXPECT_EQ(boss_ai->get_path(), tarvo);
  EXPECT_GE(g.tarvo_mode_time, 12.5f);
  EXPECT_LE(g.tarvo_mode_time, 17.5f);
  EXPECT_TRUE(board.has("Ending Melee mode..."));
  EXPECT_EQ(reports.debug_output.find("has no path"), std::string::npos);
}

TEST_F(VenkarCombat, a_mode_switch_to_a_path_the_level_lacks_warns_once_and_leaves_no_path) {
  graph("MELEE_CRAWL_PATH", {{5, 0.05f, 5}});
  G& g = combat();
  for (int i = 0; i < 2; ++i) {
    g.end_melee_mode();
    EXPECT_EQ(g.mode, G::TARVO);
    EXPECT_EQ(boss_ai->get_path(), nullptr);
    g.end_tarvo_mode();
    EXPECT_NE(boss_ai->get_path(), nullptr);
  }
  const std::string& out = reports.debug_output;
  const std::string text = "Venkar VENKAR: scene 'levels\\lair.scn' has no path 'TARVO_CRAWL_PATH'";
  const size_t first = out.find(text);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(text, first + 1), std::string::npos) << "told once";
}

TEST_F(VenkarCombat, a_ranged_hit_ends_tarvo_mode_and_a_melee_hit_does_not) {
  auto* gun = new testing_support::fake_item(entity_id::make_unique(), 0u, true, true);
  hero->add_item(gun);
  const struct {
    bool ranged;
    int32_t mode_after;
  } cases[] = {{true, G::MELEE}, {false, G::TARVO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ranged);
    G& g = combat();
    g.end_melee_mode();
    ASSERT_EQ(g.mode, G::TARVO);
    hit(10, c.ranged ? 2 : 3, 0, c.ranged ? static_cast<entity*>(gun) : hero);
    EXPECT_EQ(g.mode, c.mode_after);
    g.deactivate();
  }
}

TEST_F(VenkarCombat, a_jump_punch_or_kick_on_a_floored_boss_is_cancelled_and_answered_with_the_big_tail_blast) {
  const struct {
    int flags;
    const char* notice;
  } cases[] = {{0x200020, "flying JUMP PUNCH"}, {0x200080, "flying JUMP KICK"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    G& g = combat();
    put_hero({0.0f, 0.05f, 1.5f});
    const int hp = boss->damage.base()->hit_points.value;
    hit(25, 3, c.flags, hero);
    EXPECT_EQ(boss->damage.base()->hit_points.value, hp) << "the hit is cancelled";
    EXPECT_TRUE(board.has(c.notice));
    ASSERT_EQ(g.actions.size(), 1u);
    auto* blast = dynamic_cast<venkar_tail_blast_action*>(g.actions.front());
    ASSERT_NE(blast, nullptr);
    EXPECT_FLOAT_EQ(blast->radius, 10.0f);
    EXPECT_FLOAT_EQ(blast->damage, 30.0f);
    EXPECT_FLOAT_EQ(blast->push, 9.0f);
    EXPECT_GE(blast->duration, 1.5f);
    EXPECT_LE(blast->duration, 3.0f);
    g.deactivate();
  }
}

TEST_F(VenkarCombat, combos_are_broken_with_a_counter_that_pulls_a_near_hero_in_front_half_of_the_time) {
  G& g = combat();
  int pulled = 0;
  const int trials = 60;
  for (int i = 0; i < trials; ++i) {
    put_hero({0.0f, 0.05f, 1.8f});
    g.relation.set_other(hero);
    g.counter_attack();
    ASSERT_NE(g.counter_action, nullptr);
    if (std::fabs(hero->get_abs_position().z - 1.2f) < 1e-3f) ++pulled;
    g.release_all_actions();
    g.counter_action = nullptr;
  }
  EXPECT_GT(pulled, trials / 4);
  EXPECT_LT(pulled, trials * 3 / 4);
  ai_component& hero_ai = ai_of(hero);
  hero_ai.update_radio(dt);
  ASSERT_TRUE(hero_ai.has_radio_message());
  EXPECT_EQ(hero_ai.current_radio_message().type, 10);
  EXPECT_FLOAT_EQ(hero_ai.current_radio_message().value, 1000.0f);

  put_hero({0.0f, 0.05f, 4.0f});
  g.relation.set_other(hero);
  g.counter_attack();
  EXPECT_FLOAT_EQ(hero->get_abs_position().z, 4.0f) << "a hero beyond 2 is never pulled";
}

TEST_F(VenkarCombat, a_melee_hit_breaks_the_combo_with_a_counter_and_a_six_second_notice) {
  G& g = combat();
  put_hero({0.0f, 0.05f, 1.5f});
  seed_where([] { return zv_rand_unit() < 0.3f; });
  hit(5, 3, 0x20, hero);
  EXPECT_TRUE(g.counter_running());
  ASSERT_TRUE(board.has("Breaking your combo"));
  for (const auto& n : board.notices) {
    if (n.text == "Breaking your combo") {
      EXPECT_FLOAT_EQ(n.seconds, 6.0f);
    }
  }
}

TEST_F(VenkarCombat, the_counter_combo_trails_the_struck_limbs_in_the_boss_colours) {
  G& g = combat();
  put_hero({0.0f, 0.05f, 4.0f});
  g.relation.set_other(hero);
  g.counter_attack();
  ASSERT_TRUE(g.counter_running());
  entity* right_hand = g.limb_markers[0].get();
  entity* left_hand = g.limb_markers[2].get();
  ASSERT_NE(right_hand, nullptr);
  g.counter_action->move.flags = 0x20;
  think(g);
  EXPECT_TRUE(right_hand->has_motion_trail());
  EXPECT_FALSE(left_hand->has_motion_trail());
  g.release_all_actions();
  g.counter_attack();
  g.counter_action->move.flags = 0x40;
  think(g);
  EXPECT_FALSE(right_hand->has_motion_trail());
  EXPECT_TRUE(left_hand->has_motion_trail());
  EXPECT_EQ(g.trail_colors[0].word, color32(0x51, 0x74, 0xC7, 255).word);
  EXPECT_EQ(g.trail_colors[1].word, color32(0x41, 0x8A, 0x3E, 255).word);
  g.release_all_actions();
  think(g);
  EXPECT_EQ(g.counter_action, nullptr);
  EXPECT_FALSE(left_hand->has_motion_trail()) << "the combo over, every trail goes";
  EXPECT_NE(boss_ai->flags & 0x2000000, 0u);
}

TEST_F(VenkarCombat, after_one_dodge_the_damage_reactions_stay_off_until_the_goal_is_activated_again) {
  G& g = combat();
  put_hero({0.0f, 0.05f, 1.5f});
  g.dodge(false);
  EXPECT_FALSE(g.damage_reactions_on);
  g.release_all_actions();
  const int hp = boss->damage.base()->hit_points.value;
  hit(25, 3, 0x200020, hero);
  EXPECT_TRUE(g.actions.empty()) << "no tail blast";
  EXPECT_EQ(boss->damage.base()->hit_points.value, hp - 25);
  EXPECT_EQ(g.damage_taken, 0);
  g.deactivate();
  g.activate();
  hit(25, 3, 0x200020, hero);
  EXPECT_FALSE(g.actions.empty());
}

TEST_F(VenkarCombat, a_dodge_rolls_to_the_free_side_or_not_at_all) {
  const struct {
    bool wall_right;
    bool wall_left;
    const char* roll;
  } cases[] = {{false, false, "roll_r"}, {true, false, "roll_l"}, {true, true, ""}};
  // The walls stand from their case on (the cases add them in turn).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roll);
    if (c.wall_right) level.add_box({1.5f, -1.0f, -0.5f}, {2.5f, 1.0f, 0.5f});
    if (c.wall_left) level.add_box({-2.5f, -1.0f, -0.5f}, {-1.5f, 1.0f, 0.5f});
    G& g = combat();
    boss->kill_anim(9);
    g.dodge(false);
    EXPECT_EQ(slot(boss, 9), c.roll);
    g.deactivate();
  }
}

// --- Attacks ---------------------------------------------------------------------------------------

TEST_F(VenkarCombat, the_attack_choice_follows_distance_signed_angle_stance_and_draws) {
  G& g = combat();
  // The hero's place at distance d and yaw a (radians) from the boss's facing (+z).
  auto place = [&](float d, float a) {
    put_hero({d * std::sin(a), 0.05f, d * std::cos(a)});
    g.relation.set_other(hero);
  };
  place(2.0f, 1.0f);
  const float side = g.relation.angle_to_target() < 0.0f ? 1.0f : -1.0f;  // the yaw that reads negative
  const struct {
    float d;
    float yaw;
    bool upright;
    float r_lo, r_hi;    // the first draw
    float r2_lo, r2_hi;  // the second
    bool allow_tail;
    int32_t kind;
  } cases[] = {
      {8.0f, 0.0f, true, 0.0f, 1.0f, 0.0f, 1.0f, true, G::TAIL},
      {8.0f, 0.0f, true, 0.0f, 1.0f, 0.0f, 1.0f, false, G::LASER},
      {2.0f, 0.0f, false, 0.0f, 1.0f, 0.0f, 1.0f, true, G::LASER},
      {2.5f, 0.0f, true, 0.0f, 0.4f, 0.0f, 0.4f, true, G::GRAB},
      {2.5f, 0.0f, true, 0.0f, 0.4f, 0.41f, 1.0f, true, G::COUNTER},
      {4.0f, 0.0f, true, 0.0f, 0.4f, 0.0f, 0.4f, true, G::COUNTER},
      {2.5f, side * 1.0472f, true, 0.0f, 0.4f, 0.0f, 0.4f, true, G::GRAB},
      {2.5f, -side * 1.0472f, true, 0.0f, 0.4f, 0.0f, 1.0f, true, G::GROUND_PUNCH},
      {4.5f, 0.0f, true, 0.41f, 0.5f, 0.0f, 1.0f, true, G::GROUND_PUNCH},
      {5.5f, 0.0f, true, 0.41f, 0.5f, 0.0f, 1.0f, false, G::TAIL},
      {4.5f, 0.0f, true, 0.51f, 0.9f, 0.0f, 1.0f, false, G::TAIL},
      {4.5f, 0.0f, true, 0.91f, 1.0f, 0.0f, 1.0f, false, G::LASER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d << " " << c.yaw << " " << c.upright << " " << c.r_lo << " " << c.r2_lo);
    stand(boss, {0, 0, 1}, c.upright ? vector3d(0, 1, 0) : vector3d(1, 0, 0));
    place(c.d, c.yaw);
    seed_where([&] {
      const float r = zv_rand_unit(), r2 = zv_rand_unit();
      return r >= c.r_lo && r <= c.r_hi && r2 >= c.r2_lo && r2 <= c.r2_hi;
    });
    EXPECT_EQ(g.choose_attack(c.allow_tail), c.kind);
  }
}

TEST_F(VenkarCombat, each_attack_is_feasible_only_in_its_range_angle_and_stance) {
  G& g = combat();
  give_laser();
  g.deactivate();
  g.equipment_checked = false;
  g.activate();
  // A wall behind the boss: a hero there is out of sight of a boss turned toward him.
  level.add_box({-1.0f, -1.0f, -1.2f}, {1.0f, 2.0f, -1.0f});
  const struct {
    int32_t kind;
    float d;
    float yaw;
    bool floored;
    bool blocked;
    bool feasible;
  } cases[] = {
      {G::TAIL, 2.4f, 0.0f, true, false, true},        {G::TAIL, 2.6f, 0.0f, true, false, false},
      {G::TAIL, 2.0f, 0.9f, true, false, false},       {G::TAIL, 2.0f, 0.0f, false, false, false},
      {G::GRAB, 3.7f, 1.4f, false, false, true},       {G::GRAB, 3.8f, 0.0f, true, false, false},
      {G::GRAB, 3.0f, 1.7f, true, false, false},       {G::COUNTER, 2.4f, 0.4f, true, false, true},
      {G::COUNTER, 2.4f, 0.6f, true, false, false},    {G::TAIL_BLAST, 11.2f, 3.0f, true, false, true},
      {G::TAIL_BLAST, 11.3f, 0.0f, true, false, false}, {G::GROUND_PUNCH, 6.2f, 0.0f, true, true, true},
      {G::GROUND_PUNCH, 6.3f, 0.0f, true, false, false}, {G::LASER, 40.0f, 0.5f, true, false, true},
      {G::LASER, 20.0f, 0.9f, true, false, false},     {G::LASER, 20.0f, 0.0f, true, true, false},
      {G::TAIL, 2.4f, 0.0f, true, true, false},        {G::NONE, 1.0f, 0.0f, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.d << " " << c.yaw);
    boss->physical.get()->on_floor = c.floored;
    const float way = c.blocked ? -1.0f : 1.0f;
    stand(boss, {0.0f, 0.0f, way}, {0.0f, 1.0f, 0.0f});
    put_hero({c.d * std::sin(c.yaw) * way, 0.05f, c.d * std::cos(c.yaw) * way});
    g.relation.set_other(hero);
    EXPECT_EQ(g.attack_feasible(c.kind), c.feasible);
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(VenkarCombat, a_laser_picked_while_the_attack_cooldown_runs_is_dropped_and_picked_again) {
  G& g = combat();
  put_hero({0.0f, 6.05f, 6.0f});  // 6 above: no tail
  g.relation.set_other(hero);
  g.attack_cooldown = 1.0f;
  g.tail_cooldown = 0.0f;
  g.update_attack(dt);
  EXPECT_EQ(g.chosen_attack, G::NONE);
  g.attack_cooldown = 0.0f;
  g.update_attack(dt);
  EXPECT_EQ(g.chosen_attack, G::LASER) << "no laser item: picked but never feasible";
  EXPECT_FLOAT_EQ(g.attack_hold, 3.0f - dt);
}

TEST_F(VenkarCombat, an_unfeasible_attack_waits_three_seconds_counted_only_on_tested_frames) {
  G& g = combat();
  put_hero({0.0f, 0.05f, 8.0f});
  g.relation.set_other(hero);
  g.attack_cooldown = g.tail_cooldown = 0.0f;
  g.update_attack(0.5f);
  ASSERT_EQ(g.chosen_attack, G::TAIL);
  EXPECT_FLOAT_EQ(g.attack_hold, 2.5f);
  g.attack_cooldown = g.tail_cooldown = 10.0f;
  for (int i = 0; i < 4; ++i) g.update_attack(0.5f);
  EXPECT_FLOAT_EQ(g.attack_hold, 2.5f) << "not tested while both cooldowns run";
  g.attack_cooldown = g.tail_cooldown = 0.0f;
  for (int i = 0; i < 5; ++i) g.update_attack(0.5f);
  EXPECT_FLOAT_EQ(g.attack_hold, 0.0f);
  g.chosen_attack = G::GRAB;  // replaced at the next test
  g.update_attack(0.5f);
  EXPECT_EQ(g.chosen_attack, G::TAIL);
  EXPECT_FLOAT_EQ(g.attack_hold, 2.5f);
}

TEST_F(VenkarCombat, a_charged_melee_shot_at_a_target_within_15_fires_without_waiting_for_its_charge) {
  const struct {
    float distance;
    bool fires;
  } cases[] = {{10.0f, true}, {20.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    G& g = combat();
    if (g.laser_item.get() == nullptr) {
      give_laser();
      g.deactivate();
      g.equipment_checked = false;
      g.activate();
    }
    put_hero({0.0f, 0.05f, c.distance});
    g.relation.set_other(hero);
    g.laser_aiming = true;
    g.advanced_charge = true;
    g.laser_charge = 2.0f;
    boss->get_extension().current_item = nullptr;
    g.update_attack(dt);
    EXPECT_EQ(g.laser_aiming, !c.fires);
    EXPECT_EQ(used_item(), c.fires ? "VENKAR_ENERGY_BLASTER" : "");
    g.deactivate();
  }
}

TEST_F(VenkarCombat, tarvo_shots_are_charged_blasts_from_a_perch_and_plain_laser_shots_between_perches) {
  give_laser();
  G& g = combat();
  put_hero({0.0f, 0.05f, 20.0f});
  g.end_melee_mode();
  const struct {
    bool perched;
    const char* item;
    bool charge_hook;
  } cases[] = {{true, "VENKAR_ENERGY_BLASTER", true}, {false, "VENKAR_LASER", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    venkar_hooks.clear();
    g.relation.set_other(hero);
    g.perched = c.perched;
    g.attack_cooldown = 0.0f;
    g.update_attack(dt);
    run_script();
    ASSERT_TRUE(g.laser_aiming);
    EXPECT_EQ(g.advanced_charge, c.perched);
    EXPECT_FLOAT_EQ(g.laser_charge, c.perched ? g.charge_time : 0.0f);
    char charge[96];
    std::snprintf(charge, sizeof charge, "venkar_laser_blast_advanced_charge %.2f", g.charge_time);
    EXPECT_EQ(count(venkar_hooks, charge), c.charge_hook ? 1 : 0);
    g.laser_charge = 0.0f;
    g.update_attack(dt);
    run_script();
    EXPECT_FALSE(g.laser_aiming);
    EXPECT_EQ(used_item(), c.item);
    EXPECT_GE(g.attack_cooldown, 0.5f);
    EXPECT_LE(g.attack_cooldown, 1.5f);
    EXPECT_EQ(count(venkar_hooks, "venkar_kill_laser_blast_advanced_charge"), c.charge_hook ? 1 : 0);
  }
}

// --- Movement --------------------------------------------------------------------------------------

TEST_F(VenkarCombat, a_tarvo_jump_ending_on_a_floor_jumps_again_and_one_on_a_wall_perches) {
  const struct {
    bool on_wall;
    int starts;
    int finishes;
    bool perched;
  } cases[] = {{false, 2, 0, false}, {true, 1, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.on_wall);
    G& g = combat();
    put_hero({0.0f, 0.05f, 20.0f});
    g.end_melee_mode();
    g.moving = g.perched = false;
    venkar_hooks.clear();
    stand(boss, {0, 0, 1}, {0, 1, 0});
    g.relation.set_other(hero);
    g.update_movement(dt);
    EXPECT_TRUE(g.moving);
    stand(boss, {0, 0, 1}, c.on_wall ? vector3d(1, 0, 0) : vector3d(0, 1, 0));
    boss_ai->flags |= ai_interface::DESTINATION_REACHED;
    g.relation.set_other(hero);
    g.update_movement(dt);
    run_script();
    EXPECT_EQ(count(venkar_hooks, "venkar_jump_start"), c.starts);
    EXPECT_EQ(count(venkar_hooks, "venkar_jump_finish"), c.finishes);
    EXPECT_EQ(g.perched, c.perched);
    if (c.perched) {
      EXPECT_GE(g.jump_delay, 6.0f);
      EXPECT_LE(g.jump_delay, 10.0f);
      EXPECT_NE(boss->flag_word2 & F2_INVULNERABLE, 0u);
    }
    g.deactivate();
    boss->flag_word2 &= ~F2_INVULNERABLE;
    boss_ai->flags &= ~ai_interface::DESTINATION_REACHED;
  }
}

TEST_F(VenkarCombat, a_hero_within_8_in_sight_of_a_perch_sets_off_an_evasive_leap_that_halves_the_tarvo_time) {
  G& g = combat();
  g.end_melee_mode();
  const struct {
    float distance;
    bool evades;
  } cases[] = {{9.0f, false}, {7.5f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    put_hero({0.0f, 0.05f, c.distance});
    g.relation.set_other(hero);
    g.perched = true;
    g.moving = false;
    g.jump_delay = 5.0f;
    g.tarvo_mode_time = 100.0f;
    venkar_hooks.clear();
    g.update_movement(dt);
    run_script();
    EXPECT_EQ(g.moving, c.evades);
    EXPECT_EQ(count(venkar_hooks, "venkar_jump_start"), c.evades ? 1 : 0);
    if (c.evades) {
      EXPECT_GE(g.tarvo_mode_time, 6.25f);
      EXPECT_LE(g.tarvo_mode_time, 8.75f);
    } else {
      EXPECT_FLOAT_EQ(g.tarvo_mode_time, 100.0f);
    }
  }
}

TEST_F(VenkarCombat, the_melee_sidestep_goes_1_5_to_a_side_or_back_never_forward) {
  G& g = combat();
  put_hero({0.0f, 0.05f, 3.0f});
  const vector3d me = boss->get_abs_position();
  for (int i = 0; i < 40; ++i) {
    boss_ai->stop_jockey();
    g.sidestep_timer = 0.0f;
    g.moving = false;
    g.relation.set_other(hero);
    g.update_movement(dt);
    const vector3d step = boss_ai->loco->jockey_target - me;
    EXPECT_NEAR(std::sqrt(step.x * step.x + step.z * step.z), 1.5f, 0.6f) << i;
    EXPECT_LE(step.z, 1e-4f) << i;
    EXPECT_GE(g.sidestep_timer, 2.5f);
    EXPECT_LE(g.sidestep_timer, 3.5f);
  }
}

TEST_F(VenkarCombat, a_far_target_more_than_4_above_is_reached_through_the_path_one_level_with_the_boss_directly) {
  graph("MELEE_CRAWL_PATH", {{-3, 0.05f, 9}, {3, 0.05f, 9}, {0, 0.05f, 12}});
  G& g = combat();
  g.end_melee_mode();
  g.end_tarvo_mode();
  ASSERT_NE(boss_ai->get_path(), nullptr);
  const struct {
    vector3d hero_at;
    bool by_path;
  } cases[] = {{{0.0f, 6.05f, 8.0f}, true}, {{0.0f, 0.05f, 10.0f}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.by_path);
    put_hero(c.hero_at);
    g.relation.set_other(hero);
    g.moving = false;
    g.update_movement(dt);
    EXPECT_TRUE(g.moving);
    const vector3d to = boss_ai->loco->move_target;
    if (c.by_path) {
      EXPECT_NEAR(to.z, 9.0f + (to.x == 0.0f ? 3.0f : 0.0f), 1e-3f);
    } else {
      EXPECT_NEAR(to.z, 10.0f, 1e-3f);
      EXPECT_NEAR(boss_ai->loco->move_radius, g.preferred_distance(G::NONE), 1e-4f);
    }
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(VenkarCombat, melee_mode_time_counts_only_while_the_hero_is_within_10_and_less_than_5_above) {
  G& g = combat();
  const struct {
    vector3d at;
    bool counts;
  } cases[] = {{{0.0f, 0.05f, 3.0f}, true}, {{0.0f, 0.05f, 10.5f}, false}, {{0.0f, 5.5f, 3.0f}, false}};
  g.melee_time_armed = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.y << " " << c.at.z);
    put_hero(c.at);
    g.melee_mode_time = 10.0f;
    g.update_timers(1.0f);
    EXPECT_FLOAT_EQ(g.melee_mode_time, c.counts ? 9.0f : 10.0f);
  }
}

TEST_F(VenkarCombat, the_laser_aim_jitters_by_1_5_or_4_times_the_aim_error_left_and_aims_ahead_out_of_sight) {
  G& g = combat();
  laser_aimer->set_enabled(true);
  const struct {
    float d;
    float a;
  } cases[] = {{3.0f, 1.5f * 0.4f}, {8.0f, 4.0f * 0.4f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    put_hero({0.0f, 0.05f, c.d});
    for (int i = 0; i < 20; ++i) {
      g.aim_jitter_timer = 0.0f;
      g.relation.set_other(hero);
      g.update_aim();
      EXPECT_LE(std::fabs(g.aim_offset.x), c.a + 1e-5f);
      EXPECT_LE(std::fabs(g.aim_offset.y), c.a + 1e-5f);
      EXPECT_LE(std::fabs(g.aim_offset.z), c.a + 1e-5f);
      EXPECT_FLOAT_EQ(g.aim_jitter_timer, 0.4f);
      EXPECT_TRUE(test::vec_near(laser_aimer->aim_point, hero->get_abs_position() + g.aim_offset, 1e-4f));
    }
  }
  level.add_box({-1.0f, -1.0f, 1.0f}, {1.0f, 2.0f, 1.2f});
  g.relation.set_other(hero);
  g.update_aim();
  EXPECT_TRUE(test::vec_near(laser_aimer->aim_point, hero->get_abs_position() + vector3d(0.1f, 0.0f, 500.0f), 1e-3f));
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

bool hero_commits = false;

TEST_F(VenkarCombat, a_hero_committing_to_an_attack_in_melee_mode_sets_off_a_dodge) {
  hero_services h = get_hero_services();
  h.goal_action_committed = [](entity*) { return hero_commits; };
  testing_support::scoped_hooks<get_hero_services, set_hero_services> heroes(h);
  level.add_hero(*hero);
  ai_component& hero_ai = ai_of(hero);
  hero_ai.add_goal(new testing_support::scored_goal(&hero_ai, "ZELVANX", 0.0f));
  ASSERT_TRUE(hero->is_hero());
  G& g = combat();
  put_hero({0.0f, 0.05f, 3.0f});
  hero_commits = false;
  g.update_timers(dt);
  EXPECT_TRUE(g.damage_reactions_on);
  hero_commits = true;
  g.update_timers(dt);
  EXPECT_EQ(boss_ai->flags2 & 0x250u, 0x250u);
  EXPECT_FALSE(g.damage_reactions_on);
  EXPECT_FALSE(g.actions.empty()) << "a roll, a ground punch or a tail blast";
  hero_commits = false;
}

TEST_F(VenkarCombat, the_hero_goals_own_combo_in_melee_mode_sets_off_a_dodge) {
  testing_support::scoped_hooks<get_hero_services, set_hero_services> heroes(get_hero_services());
  level.add_hero(*hero);
  ai_component& hero_ai = ai_of(hero);
  auto* hero_goal = new zelvan_ai_goal(&hero_ai, false, false, false);
  hero_ai.add_goal(hero_goal);
  install_zelvan_ai_goal();  // the real goal_action_committed
  G& g = combat();
  put_hero({0.0f, 0.05f, 3.0f});
  g.update_timers(dt);
  EXPECT_TRUE(g.damage_reactions_on) << "he has not attacked yet";
  hero_goal->start_attack(melee_attack_action::cache::acquire(hero_goal));
  g.update_timers(dt);
  EXPECT_EQ(boss_ai->flags2 & 0x250u, 0x250u);
  EXPECT_FALSE(g.damage_reactions_on);
  EXPECT_FALSE(g.actions.empty()) << "a roll, a ground punch or a tail blast";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(VenkarCombat, a_long_fight_with_hits_of_every_kind_keeps_its_modes_and_hands_every_action_back) {
  graph("MELEE_CRAWL_PATH", {{-4, 0.05f, 4}, {4, 0.05f, 4}, {0, 0.05f, 10}});
  graph("TARVO_CRAWL_PATH", {{-6, 0.05f, -6}, {6, 0.05f, -6}});
  give_laser();
  laser_aimer->set_enabled(true);
  G& g = combat();
  auto* gun = new testing_support::fake_item(entity_id::make_unique(), 0u, true, true);
  hero->add_item(gun);
  int switches = 0;
  int32_t last_mode = g.mode;
  for (int frame = 0; frame < 1200; ++frame) {
    const float t = static_cast<float>(frame) * dt;
    put_hero({6.0f * std::sin(t * 0.3f), 0.05f, 1.0f + 7.0f * std::fabs(std::cos(t * 0.2f))});
    if (frame % 37 == 0) hit(15, 3, (frame % 74 == 0) ? 0x200020 : 0x20, hero);
    if (frame % 101 == 0) hit(30, 2, 0, gun);
    if (frame % 59 == 0) hit(40, 6);
    if (frame % 23 == 0) boss->raise_signal(entity::ANIM_ACTION);
    if (frame % 29 == 0) boss->raise_signal(entity::ATTACK);
    if (frame % 17 == 0) boss_ai->flags |= ai_interface::DESTINATION_REACHED;
    advance_anims(boss);
    advance_anims(hero);
    think(g);
    damage_of(hero).frame_advance(dt);
    damage_of(boss).frame_advance(dt);
    ASSERT_TRUE(g.mode == G::MELEE || g.mode == G::TARVO);
    if (g.mode != last_mode) ++switches;
    last_mode = g.mode;
  }
  EXPECT_GT(switches, 0);
  g.deactivate();
  EXPECT_TRUE(g.actions.empty());
  EXPECT_EQ(boss->flag_word2 & F2_INVULNERABLE, 0u);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(VenkarCombat, a_ranged_hit_in_melee_mode_is_dodged_six_times_in_ten) {
  auto* gun = new testing_support::fake_item(entity_id::make_unique(), 0u, true, true);
  hero->add_item(gun);
  const struct {
    float r_lo, r_hi;
    bool dodges;
  } cases[] = {{0.0f, 0.59f, true}, {0.6f, 1.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dodges);
    G& g = combat();
    boss->kill_anim(9);
    const int hp = boss->damage.base()->hit_points.value;
    seed_where([&] {
      const float r = zv_rand_unit();
      return r >= c.r_lo && r <= c.r_hi;
    });
    hit(10, 2, 0, gun);
    EXPECT_EQ(boss->damage.base()->hit_points.value, c.dodges ? hp : hp - 10);
    EXPECT_EQ(slot(boss, 9), c.dodges ? "roll_r" : "");
    EXPECT_EQ(g.mode, G::MELEE);
    g.deactivate();
  }
}

TEST_F(VenkarCombat, an_evasive_leap_goes_to_a_node_farther_from_the_hero_never_to_the_perch_it_leaves) {
  // The perch the boss clings to, and a node beyond it, away from the hero.
  graph("TARVO_CRAWL_PATH", {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, -6.0f}});
  G& g = combat();
  g.end_melee_mode();
  put_hero({0.0f, 0.05f, 7.5f});
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    g.perched = true;
    g.moving = false;
    g.jump_delay = 5.0f;
    g.relation.set_other(hero);
    g.update_movement(dt);
    ASSERT_TRUE(g.moving) << "it leaps";
    EXPECT_TRUE(test::vec_near(boss_ai->loco->move_target, vector3d(0.0f, 1.0f, -6.0f), 1e-3f));
    boss_ai->stop_moving(true);
  }
}

TEST_F(VenkarCombat, in_melee_mode_a_boss_near_the_hero_stops_running_only_when_upright_not_on_its_way_down) {
  const struct {
    vector3d up;
    bool stops;
  } cases[] = {{{0, 1, 0}, true}, {{0, -1, 0}, false}, {{1, 0, 0}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.up.y);
    G& g = combat();
    put_hero({0.0f, 0.05f, 5.5f});
    stand(boss, {0, 0, 1}, c.up);
    ASSERT_TRUE(boss_ai->goto_point(vector3d(3.0f, 0.05f, 0.0f), 0.5f, true, false, false));
    g.moving = true;
    g.sidestep_timer = 10.0f;
    g.relation.set_other(hero);
    g.update_movement(dt);
    EXPECT_EQ(boss_ai->loco->moving, !c.stops);
    boss_ai->stop_moving(true);
    g.deactivate();
  }
}

TEST_F(VenkarCombat, deactivation_drops_the_perch_invulnerability_the_charge_and_the_damage_callback) {
  G& g = combat();
  g.laser_aiming = true;
  boss->flag_word2 |= F2_INVULNERABLE;
  venkar_hooks.clear();
  g.deactivate();
  run_script();
  EXPECT_EQ(boss->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_FALSE(g.laser_aiming);
  EXPECT_EQ(count(venkar_hooks, "venkar_kill_laser_blast_advanced_charge"), 1);
  hit(300, 3);
  EXPECT_EQ(g.damage_taken, 0) << "no callback after deactivation";
}

}  // namespace
}  // namespace zv
