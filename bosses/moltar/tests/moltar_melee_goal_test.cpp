// The moltar's melee goal: keys and named values, priority, the required machete, the strike draw
// in both columns, closing in and the blocked way ahead, knives, the potion and berserk, dodges and
// the pit throw, and the callback gone with the goal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/actions/grapple_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/actions/weapon_actions.h"
#include "bosses/moltar/tests/moltar_fixture.h"
#include "core/signal/signal.h"
#include "entity/base/tests/entity_support.h"
#include "entity/physics/physical_interface.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"

namespace zv {
namespace {

using testing_support::fatal_text;
using testing_support::moltar_hooks;

// Puts the melee goal into a prepared situation, runs one think or a few ticks, and reads its
// decision from the newest listed action, the last walking order, the timers and the board. Chance
// is controlled by searching for a seed whose next draws meet a condition, so these tests rely on
// the order in which the goal draws: an added or moved draw changes their outcome. A think of 0
// seconds keeps the timers from running during the decision. The grenade tests at the end build on
// the same setup and also try the rifle goal.
constexpr uint32_t seen = moltar_melee_goal::TARGET_SEEN;

// The kind of attack an action is, most derived first.
std::string attack_of(const ai_action* a) {
  if (a == nullptr) return "none";
  if (dynamic_cast<const melee_item_action*>(a) != nullptr) return "machete";
  if (auto* s = dynamic_cast<const melee_strike_action*>(a)) return s->anim_name.c_str();
  if (auto* c = dynamic_cast<const moltar_impact_action*>(a)) return c->anim_name.c_str();
  if (dynamic_cast<const moltar_360_machete_action*>(a) != nullptr) return "spin";
  if (dynamic_cast<const moltar_berserk_action*>(a) != nullptr) return "potion";
  // A cast to a base class succeeds for derived actions too, so those that should get another name
  // are tested above. The lunge and the long jump can stand below because they aren't animation
  // actions; otherwise they would be named by their set.
  if (auto* r = dynamic_cast<const anim_action*>(a)) return r->anim_name.c_str();
  if (dynamic_cast<const grapple_action*>(a) != nullptr) return "grapple";
  if (dynamic_cast<const item_fan_launch_action*>(a) != nullptr) return "knives";
  if (dynamic_cast<const moltar_lunge_action*>(a) != nullptr) return "lunge";
  if (dynamic_cast<const moltar_long_jump_action*>(a) != nullptr) return "long jump";
  return "other";
}

// melee() gives a goal that is ready to decide at once. Tests of activation or of the keys build
// theirs directly, since melee() has already activated its goal and pushed its timers away.
class MoltarMeleeGoal : public testing_support::moltar_test {
protected:
  // The goal active, its draw done, no potion, taunt or repositioning due.
  moltar_melee_goal& melee(const std::string& keys = "") {
    // A goal of the same type would be reused by the reader: each case starts from a new one.
    drop_moltar_goals();
    auto& g = goal<moltar_melee_goal>("moltar_melee:", keys);
    ai().current_goal = &g;
    g.activate();
    // Activation starts drawing the machete. Releasing that action leaves the list empty, so
    // whatever is listed later was started by the think under test.
    g.release_all_actions();
    // At 100 seconds none of these comes due within a test unless the test sets the timer itself.
    g.potion_timer = g.taunt_timer = g.move_timer = 100.0f;
    ai().flags |= seen;
    return g;
  }
  std::string started(const moltar_melee_goal& g) const {
    // Started actions are appended, so the last one is the newest.
    return g.actions.empty() ? "none" : attack_of(g.actions.back());
  }
  // The value -1 stands for no order at all, as a real radius isn't negative.
  float last_goto_radius() const { return loco->orders.empty() ? -1.0f : loco->orders.back().radius; }
};

TEST_F(MoltarMeleeGoal, the_thirteen_keys_read_back_by_name_and_the_spin_damage_truncates) {
  const char* keys[] = {"reload_time",     "reload_time_var", "move_time",       "move_time_var",
                        "potion_time",     "potion_time_var", "potion_wait",     "potion_wait_var",
                        "rage_damage_mod", "rage_reload_mod", "dodge_chance",    "max_dist_for_long_jump",
                        "machette_spin_damage"};
  std::string block;
  int n = 20;
  // Builds "reload_time 20 reload_time_var 21" and so on up to "machette_spin_damage 32", a
  // different value for each key, so that two swapped fields would show.
  for (const char* k : keys) block += std::string(k) + " " + std::to_string(n++) + " ";
  auto& g = goal<moltar_melee_goal>("moltar_melee:", block);
  n = 20;
  for (const char* k : keys) {
    std::string name(k);
    // The named values are the keys in capitals. The cast to unsigned char is needed because
    // toupper is undefined for negative char values.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    float out = -1.0f;
    ASSERT_TRUE(g.get_num(packed_name(name.c_str()), out)) << name;
    EXPECT_FLOAT_EQ(out, static_cast<float>(n++)) << name;
  }
  EXPECT_EQ(reports.debug_output.find("Unknown chunk"), std::string::npos);
  EXPECT_TRUE(g.set_num(packed_name("MACHETTE_SPIN_DAMAGE"), 12.7f));
  // The field is an integer, so 12.7 is cut to 12 and not rounded to 13.
  EXPECT_EQ(g.machette_spin_damage, 12);
  float out = 0.0f;
  EXPECT_FALSE(g.get_num(packed_name("NO_SUCH_VALUE"), out));
  goal<moltar_melee_goal>("moltar_melee:", "machete_spin_damage 5");
  EXPECT_NE(reports.debug_output.find("Unknown chunk 'machete_spin_damage'"), std::string::npos)
      << "only the goal's own spelling is known";
}

TEST_F(MoltarMeleeGoal, rage_level_and_damage_taken_read_their_shares_and_zero_over_nothing) {
  auto& g = goal<moltar_melee_goal>("moltar_melee:");
  struct row {
    const char* name;
    float timer, duration;
    int hp, max;
    float rage, taken;
  };
  // Rage is the time left over the drawn length, 4 / 8 = 0.5. Damage taken is the lost share in
  // percent, (1000 - 750) / 1000 = 25 and (40 - 10) / 40 = 75. A length of zero or less, or a
  // maximum of 0, gives 0 instead of a division.
  const row rows[] = {{"just drunk, unhurt", 8.0f, 8.0f, 1000, 1000, 1.0f, 0.0f},
                      {"halfway, three quarters", 4.0f, 8.0f, 750, 1000, 0.5f, 25.0f},
                      {"a drawn length of 0, no maximum", 1.0f, 0.0f, 0, 0, 0.0f, 0.0f},
                      {"a negative length", 1.0f, -2.0f, 10, 40, 0.0f, 75.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    g.berserk_timer = r.timer;
    g.berserk_duration = r.duration;
    body->damage.base()->hit_points.max = r.max;
    body->damage.base()->hit_points.value = r.hp;
    float rage = -1.0f, taken = -1.0f;
    ASSERT_TRUE(g.get_num(packed_name("RAGE_LEVEL"), rage));
    ASSERT_TRUE(g.get_num(packed_name("DMG_TAKEN"), taken));
    EXPECT_FLOAT_EQ(rage, r.rage);
    EXPECT_FLOAT_EQ(taken, r.taken);
  }
}

TEST_F(MoltarMeleeGoal, the_priority_is_0_without_a_live_target_1002_with_a_reaction_pending_else_1) {
  auto& g = goal<moltar_melee_goal>("moltar_melee:");
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 1.0f);
  g.hit_reaction = true;
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 1002.0f);
  // The reaction is still pending here, so the 0 shows that a dead target outweighs it. The empty
  // handle after it must give the same.
  hero->damage.base()->hit_points.set(0);
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 0.0f);
  ai().threat.target = entity_handle();
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 0.0f);
}

TEST_F(MoltarMeleeGoal, activation_needs_the_machete_draws_it_and_lets_the_first_potion_come_at_once) {
  auto& g = goal<moltar_melee_goal>("moltar_melee:");
  g.activate();
  EXPECT_TRUE(g.armed);
  EXPECT_FLOAT_EQ(g.potion_timer, 0.0f) << "an undrawn machete";
  EXPECT_NE(listed<draw_weapon_action>(g), nullptr);
  EXPECT_EQ(slot(0), "combat_idle");
  // The draw has to be gone, and the taunt put off, before the think is free to choose the potion.
  g.release_all_actions();
  g.taunt_timer = 100.0f;
  g.think(dt);
  EXPECT_EQ(started(g), "potion");

  // The machete is still carried but its id no longer matches, and the goal treats that as a
  // missing item: activation is fatal rather than going on unarmed.
  machete->item_id = pooled_string("r_machete_lost");
  auto& bare = goal<moltar_melee_goal>("moltar_melee:");
  const std::string report = fatal_text([&] { bare.activate(); });
  EXPECT_NE(report.find("Goal 'moltar_melee' of entity 'GRUNT' needs item 'r_machette'"), std::string::npos) << report;
}

TEST_F(MoltarMeleeGoal, the_strike_draw_maps_k_to_the_attack_of_its_column) {
  // Indexed by k, the draw modulo 8. Plain gives punch 3 in 8, machete 3 in 8, combo and spin 1 in
  // 8 each; berserk drops the punch for machete 4 in 8, combo and spin 2 in 8 each.
  const char* plain[] = {"PUNCH", "PUNCH", "PUNCH", "machete", "machete", "machete", "ATTACK_COMBO", "spin"};
  const char* berserk[] = {"machete", "machete", "machete", "machete", "ATTACK_COMBO", "ATTACK_COMBO", "spin", "spin"};
  put_hero({0, 0.5f, 1.5f});
  for (bool rage : {false, true}) {
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE((rage ? "berserk k=" : "k=") + std::to_string(k));
      auto& g = melee();
      if (rage) {
        // Bit and timer go together: with the timer at 0 the rage would count as run out.
        ai().goal_flags |= moltar::berserk_bit;
        g.berserk_timer = 100.0f;
      }
      g.reload_timer = 0.0f;
      // The reload time is drawn before the attack, so the condition throws one draw away and
      // tests the second.
      zv_srand(seed_where([k] {
        zv_rand();  // the reload's draw
        return zv_rand() % 8 == k;
      }));
      g.think(0.0f);
      EXPECT_EQ(started(g), rage ? berserk[k] : plain[k]);
      EXPECT_EQ(ai().melee_partner.get(), hero);
      EXPECT_GT(g.reload_timer, 0.0f);
      // The reload lasts at most 3 seconds, and while berserk it is scaled by 0.65, so at most
      // 1.95. The small margin covers float rounding.
      EXPECT_LE(g.reload_timer, rage ? 3.0f * 0.65f + 1e-5f : 3.0f);
      if (auto* punch = dynamic_cast<melee_strike_action*>(g.actions.back())) {
        EXPECT_EQ(punch->channel, 7);
        EXPECT_EQ(punch->damage_kind, 3);
      }
      if (auto* spin = dynamic_cast<moltar_360_machete_action*>(g.actions.back())) {
        EXPECT_EQ(spin->damage, 30);
      }
      g.release_all_actions();
      ai().goal_flags = 0;
    }
  }
}

// Striking distance is compared squared and inclusive: 1.75 * 1.75 = 3.0625 still strikes, while 2
// * 2 = 4 doesn't. Rage shortens the range in which the moltar closes in, so at 7 it approaches to
// 0.5 instead of 1.5.
TEST_F(MoltarMeleeGoal, beyond_striking_distance_it_closes_in_and_with_the_way_ahead_blocked_it_only_rearms) {
  struct row {
    const char* name;
    vector3d hero_at;
    bool wall;
    bool rage;
    std::string attack;
    float goto_radius;
  };
  const row rows[] = {
      {"d2 exactly 3.0625: strikes", {0, 0.5f, 1.75f}, false, false, "any", -1.0f},
      {"2 m away, clear: closes in to 1.5", {0, 0.5f, 2.0f}, false, false, "none", 1.5f},
      {"7 m away: still in range, closes in", {0, 0.5f, 7.0f}, false, false, "none", 1.5f},
      {"7 m away while berserk: out of range, approaches to 0.5", {0, 0.5f, 7.0f}, false, true, "none", 0.5f},
      {"2 m away, blocked ahead: re-armed, nothing started", {0, 0.5f, 2.0f}, true, false, "none", -1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t boxes = level.boxes.size();
    // The wall stands between 1.2 and 1.4 ahead, before the hero at 2, so the way is blocked
    // although the distance would call for closing in.
    if (r.wall) level.add_box({-1, 0.2f, 1.2f}, {1, 3, 1.4f});
    put_hero(r.hero_at);
    auto& g = melee();
    if (r.rage) {
      ai().goal_flags |= moltar::berserk_bit;
      g.berserk_timer = 100.0f;
    }
    g.reload_timer = 0.0f;
    loco->orders.clear();
    // Not jockeying: the close-in roll lands below 0.8.
    zv_srand(seed_where([] { return zv_rand_unit() < 0.8f; }));
    g.think(0.0f);
    if (r.attack == "any") {
      EXPECT_NE(started(g), "none");
    } else {
      EXPECT_EQ(started(g), r.attack);
    }
    EXPECT_FLOAT_EQ(last_goto_radius(), r.goto_radius);
    // Nothing is started and no order given, so the new reload time is the one sign that the
    // strike step was reached.
    if (r.wall) {
      EXPECT_GT(g.reload_timer, 0.0f) << "the strike step ran";
    }
    g.release_all_actions();
    ai().goal_flags = 0;
    // Cuts the level back to its earlier box count, so the wall is gone for later rows.
    level.boxes.resize(boxes);
  }
}

TEST_F(MoltarMeleeGoal, knives_fly_in_a_fan_of_three_at_a_target_out_of_reach_inside_the_cone) {
  testing_support::fake_item* knives = carry("KNIVES", moltar::knife_id, false);
  struct row {
    const char* name;
    vector3d hero_at;
    bool knives;
  };
  // Being out of reach can come from height as well as distance: at y = 3 the hero is 2.5 above
  // the moltar's 0.5 and gets knives at 3 ahead, where a hero on the level doesn't.
  const row rows[] = {{"12 m ahead", {0, 0.5f, 12}, true},
                      {"3 m ahead but 2.5 above", {0, 3.0f, 3}, true},
                      {"3 m ahead on the level: close, no knives", {0, 0.5f, 3}, false},
                      {"12 m behind: outside the cone", {0, 0.5f, -12}, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put_hero(r.hero_at);
    auto& g = melee();
    g.reload_timer = 0.0f;
    // The trigger list grows over the rows, so only entries past this count belong to the present
    // think.
    const size_t before = weapons.triggers.size();
    zv_srand(7);
    g.think(0.0f);
    // The fan may be done within the think: the last one released is the first on its free list.
    auto* fan = listed<item_fan_launch_action>(g);
    if (fan == nullptr && !item_fan_launch_action::cache::free_list().empty()) {
      fan = static_cast<item_fan_launch_action*>(item_fan_launch_action::cache::free_list().front());
    }
    const bool thrown = weapons.triggers.size() > before;
    EXPECT_EQ(thrown, r.knives);
    if (thrown) {
      for (size_t i = before; i < weapons.triggers.size(); ++i) EXPECT_EQ(weapons.triggers[i], knives);
      ASSERT_NE(fan, nullptr);
      EXPECT_EQ(fan->count, 3);
      // 0.3490659 radians are 20 degrees, and the upright axis checked next spreads the knives
      // sideways.
      EXPECT_FLOAT_EQ(fan->spread, 0.3490659f);
      EXPECT_NEAR(fan->axis.y, 1.0f, 1e-5f);
      EXPECT_GT(g.reload_timer, 0.0f);
    }
    g.release_all_actions();
  }
}

TEST_F(MoltarMeleeGoal, the_potion_turns_berserk_on_its_second_cue_and_the_rage_runs_out_again) {
  auto& g = melee();
  g.potion_timer = 0.0f;
  g.think(dt);
  auto* potion = listed<moltar_berserk_action>(g);
  ASSERT_NE(potion, nullptr);
  EXPECT_GE(g.berserk_duration, 8.0f);
  EXPECT_LE(g.berserk_duration, 12.0f);
  EXPECT_FALSE(g.ready);
  // One cue per tick: the first must leave the berserk bit alone and the second sets it.
  action_frame();
  tick(g);
  EXPECT_EQ(ai().goal_flags & moltar::berserk_bit, 0u);
  action_frame();
  tick(g);
  EXPECT_NE(ai().goal_flags & moltar::berserk_bit, 0u);
  float rage = 0.0f;
  g.get_num(packed_name("RAGE_LEVEL"), rage);
  // The margin allows for time already run off: a tick of 0.05 takes at most 0.05 / 8, or about
  // 0.006, from the share.
  EXPECT_NEAR(rage, 1.0f, 0.02f);
  // Twenty ticks make one second of rage, long enough to show that the potion line is said once
  // and not repeated each tick.
  for (int i = 0; i < 20; ++i) tick(g);
  EXPECT_FLOAT_EQ(damage_of(body).damage_mod, 0.5f);
  EXPECT_EQ(std::count(speech->lines.begin(), speech->lines.end(), "say POTION_VO"), 1);
  EXPECT_EQ(ai().flags & moltar::wound_bits, 0u);
  EXPECT_EQ(moltar_hooks, (std::vector<std::string>{"moltar_begin_berserk"}));
  // Less than one tick of 0.05 is left, so the next tick ends the rage, calls the end hook and
  // gives the wound bits back.
  g.berserk_timer = 0.01f;
  tick(g);
  EXPECT_EQ(ai().goal_flags & moltar::berserk_bit, 0u);
  EXPECT_TRUE(board.has("killing berserk!"));
  EXPECT_EQ(moltar_hooks.back(), "moltar_end_berserk");
  EXPECT_EQ(ai().flags & moltar::wound_bits, moltar::wound_bits);
  // The wait for the next potion is drawn anew when the rage ends. At least 8 is expected, less up
  // to two ticks of countdown: 7.9.
  EXPECT_GE(g.potion_timer, 8.0f - 2 * dt);
  tick(g);
  // The damage modifier is read one tick after the berserk bit was cleared, when it must be back
  // from 0.5 to 1.
  EXPECT_FLOAT_EQ(damage_of(body).damage_mod, 1.0f);
}

TEST_F(MoltarMeleeGoal, a_heavy_hit_is_dodged_at_the_chance_and_the_next_think_rolls_to_a_free_side) {
  struct row {
    const char* name;
    int kind, flags;
    bool prone;
    bool below_chance;
    bool dodged;
  };
  // Kind 6 or flag 0x2000 makes a hit worth dodging. A plain blow of kind 3 is dodged only while
  // the prone goal is the current one, and a draw up to 0.75 is needed as well.
  const row rows[] = {{"kind 6 under the chance", 6, 0, false, true, true},
                      {"kind 6 over the chance", 6, 0, false, false, false},
                      {"flag 0x2000", 3, 0x2000, false, true, true},
                      {"a plain blow standing", 3, 0, false, true, false},
                      {"a plain blow while prone", 3, 0, true, true, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto& g = melee();
    ai_goal* prone = nullptr;
    if (r.prone) {
      read(ai(), "goals: prone: chunkend chunkend");
      prone = ai().goals.back();
      ai().current_goal = prone;
      // With the prone goal in charge the melee goal isn't active, yet its damage callback must
      // still answer the hit.
      g.active = false;
    }
    zv_srand(seed_where([&] { return (zv_rand_unit() <= 0.75f) == r.below_chance; }));
    const int lost_hp = hit_moltar(r.kind, 10, r.flags);
    // A dodge takes the whole damage away at the moment of the hit. The roll itself is left to the
    // next think, for which hit_reaction is the note.
    EXPECT_EQ(lost_hp, r.dodged ? 0 : 10);
    EXPECT_EQ(g.hit_reaction, r.dodged);
    // The hit points and the pending reaction are put back so that the next row starts unhurt and
    // with nothing to react to.
    set_hit_points(1000);
    g.hit_reaction = false;
    if (prone != nullptr) {
      ai().current_goal = &g;
      g.active = true;
    }
  }
}

TEST_F(MoltarMeleeGoal, the_roll_goes_to_plus_x_first_then_minus_x_and_nowhere_between_two_walls) {
  struct row {
    const char* name;
    bool wall_plus_x, wall_minus_x;
    std::string roll;
  };
  const row rows[] = {{"both free", false, false, "ROLL_L"},
                      {"+x walled", true, false, "ROLL_R"},
                      {"both walled", true, true, "none"}};
  put_hero({0, 0.5f, 6});  // beyond 3: never a pit throw
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t boxes = level.boxes.size();
    // The walls begin 2 to either side of the moltar at the origin, in the path of a roll. The
    // side at +x is tried first, so ROLL_R appears only when that one is blocked.
    if (r.wall_plus_x) level.add_box({2, 0.1f, -1}, {3, 3, 1});
    if (r.wall_minus_x) level.add_box({-3, 0.1f, -1}, {-2, 3, 1});
    auto& g = melee();
    auto* punch = anim_action::cache::acquire(&g);
    punch->init(pooled_string("PUNCH"), 7, pooled_string(), false, false, false, true, false, 1.0f);
    // A punch in progress shows that a reaction may break off an attack while the goal is ready.
    // It is gone even when both sides are walled and no roll follows.
    g.start_action(punch);
    g.hit_reaction = true;
    g.think(0.0f);
    EXPECT_EQ(g.actions.empty() ? "none" : listed_anim(g), r.roll) << "the punch was released";
    EXPECT_LE(g.actions.size(), 1u);
    EXPECT_FALSE(g.hit_reaction);
    EXPECT_FALSE(g.ready);
    if (auto* roll = listed<anim_action>(g)) {
      EXPECT_EQ(roll->channel, 9);
      EXPECT_TRUE(roll->tween);
    }
    g.release_all_actions();
    level.boxes.resize(boxes);
  }
}

TEST_F(MoltarMeleeGoal, a_hit_while_an_attack_runs_unready_is_not_reacted_to) {
  auto& g = melee();
  g.ready = false;
  // The draw would allow a dodge, so it is ready alone that prevents it.
  zv_srand(seed_where([] { return zv_rand_unit() <= 0.75f; }));
  EXPECT_EQ(hit_moltar(6), 10) << "not ready: no dodge";
  EXPECT_FALSE(g.hit_reaction);
  auto* combo = moltar_impact_action::cache::acquire(&g);
  combo->init(pooled_string("ATTACK_COMBO"), 7, pooled_string());
  g.start_action(combo);
  // Set by hand, as the callback refuses to do it while unready. The think must clear it without
  // releasing the combo; a reaction left pending would fire late.
  g.hit_reaction = true;
  g.think(0.0f);
  EXPECT_EQ(listed<moltar_impact_action>(g), combo) << "the reaction is dropped, the attack goes on";
  EXPECT_FALSE(g.hit_reaction);
  g.release_all_actions();
}

TEST_F(MoltarMeleeGoal, a_close_hero_is_thrown_toward_a_pit_in_reach_and_sight_else_the_moltar_rolls) {
  struct row {
    const char* name;
    bool pit;
    float pit_y;
    float pit_z;
    std::string reaction;
  };
  // The row without a pit has to come first: the marker is created once and then only moved, so
  // later rows can't be without one.
  const row rows[] = {{"no pit", false, 0, 0, "ROLL_L"},
                      {"pit level and in sight", true, 0.5f, 8, "grapple"},
                      {"pit 2.5 above", true, 3.0f, 8, "ROLL_L"},
                      {"pit out of sight behind a wall", true, 0.5f, -8, "ROLL_L"}};
  put_hero({0, 0.5f, 2});
  // The wall lies between the moltar and the pit at z = -8, so that pit is hidden, while the one
  // at z = 8 is in plain view.
  level.add_box({-3, 0.1f, -5}, {3, 5, -4});  // hides the space behind the moltar
  entity* pit = nullptr;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.pit) {
      if (pit == nullptr) pit = marker("THROW_PIT_TARGET", {0, r.pit_y, r.pit_z});
      put(pit, {0, r.pit_y, r.pit_z});
    }
    auto& g = melee();
    g.hit_reaction = true;
    // A remainder of 2 is the draw that allows the throw. It is the same for each row, so only the
    // pit decides between grapple and roll.
    zv_srand(seed_where([] { return zv_rand() % 3 == 2; }));
    const int grapples = grapple_action::cache::count();
    g.think(0.0f);
    if (r.reaction == "grapple") {
      // The throw itself belongs to the grapple (its victim needs the hero's grab rig): it was taken.
      EXPECT_TRUE(g.pit_throw);
      // The pool is counted because the grapple may no longer be listed after the think. At least
      // one instance must exist by then, and no fewer than before.
      EXPECT_GE(grapple_action::cache::count(), std::max(grapples, 1));
      EXPECT_FALSE(g.ready);
    } else {
      EXPECT_EQ(started(g), r.reaction);
      EXPECT_FALSE(g.pit_throw);
    }
    g.release_all_actions();
  }
}

TEST_F(MoltarMeleeGoal, out_of_sight_it_walks_up_close_and_from_afar_lunges_jumps_or_runs) {
  ai().flags &= ~seen;
  struct row {
    const char* name;
    vector3d hero_at;
    int n;
    std::string action;
    float goto_radius;
  };
  // Within 10 the moltar walks up without this draw. At 12 the remainder of 3 picks lunge, jump or
  // run, and 30 is too far for a leap; n of -1 or 3 means that the row sets no seed.
  const row rows[] = {{"within 10", {0, 0.5f, 9}, -1, "none", 0.5f},
                      {"12 away, n 0: lunge", {0, 0.5f, 12}, 0, "lunge", -1.0f},
                      {"12 away, n 1: long jump 4 short", {0, 0.5f, 12}, 1, "long jump", -1.0f},
                      {"12 away, n 2: runs", {0, 0.5f, 12}, 2, "none", 5.0f},
                      {"30 away: runs", {0, 0.5f, 30}, 3, "none", 5.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put_hero(r.hero_at);
    auto& g = melee();
    // melee() has just set the seen bit again, so it has to be cleared after that call for each
    // row.
    ai().flags &= ~seen;
    g.reload_timer = 0.0f;
    loco->orders.clear();
    if (r.n >= 0 && r.n < 3) zv_srand(seed_where([&] { return zv_rand() % 3 == r.n; }));
    g.think(0.0f);
    EXPECT_EQ(started(g), r.action);
    EXPECT_FLOAT_EQ(last_goto_radius(), r.goto_radius);
    if (auto* jump = listed<moltar_long_jump_action>(g)) {
      // The target is at 12 and the jump aims 4 short, at 8. Only the direction is compared, as
      // the started jump keeps a unit vector in point.
      vector3d expect = ai().compute_launch_velocity({0, 0.5f, 8}, 15.0f);
      expect.normalize();
      EXPECT_NEAR(jump->point.z, expect.z, 1e-4f)
          << "toward 4 short of the target";
    }
    if (r.action == "lunge") {
      // A lunge sets a fixed reload of 2 seconds.
      EXPECT_FLOAT_EQ(g.reload_timer, 2.0f);
    }
    g.release_all_actions();
  }
}

TEST_F(MoltarMeleeGoal, while_reloading_it_walks_up_or_sidesteps_back_and_aside) {
  put_hero({0, 0.5f, 6});
  struct row {
    const char* name;
    bool walk;  // the 75 % roll toward the target
  };
  const row rows[] = {{"walks up to 2", true}, {"sidesteps", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto& g = melee();
    // A running reload rules out an attack, and the move timer at 0 makes a change of place due.
    g.reload_timer = 1.0f;
    g.move_timer = 0.0f;
    ai().stop_moving(true);  // a walk still going takes no sidestep
    loco->orders.clear();
    // Draws: the side of the path choice and its chance (no path graph here), then the walk roll.
    zv_srand(seed_where([&] {
      zv_rand();
      zv_rand();
      return (zv_rand_unit() < 0.75f) == r.walk;
    }));
    g.think(0.0f);
    if (r.walk) {
      EXPECT_FLOAT_EQ(last_goto_radius(), 2.0f);
      // Walking up leaves the timer at 0, so the choice is due again at the next think. A sidestep
      // draws a pause between 0.5 and 1.5 seconds.
      EXPECT_FLOAT_EQ(g.move_timer, 0.0f);
    } else {
      EXPECT_TRUE(ai().is_jockeying());
      EXPECT_GE(g.move_timer, 0.5f);
      EXPECT_LE(g.move_timer, 1.5f);
    }
    EXPECT_TRUE(g.actions.empty());
  }
}

TEST_F(MoltarMeleeGoal, a_fresh_hit_taunts_a_quarter_of_the_time_unless_the_voice_is_busy) {
  auto& g = goal<moltar_melee_goal>("moltar_melee:");
  struct row {
    const char* name;
    bool hit, speaking, high_draw;
    int said;
  };
  const row rows[] = {{"hit, high draw", true, false, true, 1},
                      {"hit, low draw", true, false, false, 0},
                      {"hit while speaking", true, true, true, 0},
                      {"no hit", false, false, true, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    speech->lines.clear();
    speech->speaking = r.speaking;
    ai().set_flags(moltar_melee_goal::HIT_RECEIVED, r.hit);
    // The taunt needs a draw of 0.75 or more, which is a quarter of the range. The rows for a busy
    // voice and for no hit use such a high draw too, so the silence there has another cause than
    // chance.
    zv_srand(seed_where([&] { return (zv_rand_unit() >= 0.75f) == r.high_draw; }));
    g.update_timers(dt);
    EXPECT_EQ(std::count(speech->lines.begin(), speech->lines.end(), "say TAUNT_WOUNDED"), r.said);
  }
}

TEST_F(MoltarMeleeGoal, the_damage_callback_goes_with_the_goal) {
  auto* g = &melee();
  signal* s = body->find_signal(entity::DAMAGED);
  ASSERT_NE(s, nullptr);
  // The id is copied out because the goal is deleted before it is used. A nonzero id shows that
  // the callback was registered.
  const int32_t id = g->damage_callback.id();
  ASSERT_NE(id, 0);
  drop_goal(g);
  // Removing an id that is no longer there returns false, so the goal's destruction must have
  // taken the callback off the body's signal. One left behind would run on a deleted goal at the
  // next hit.
  EXPECT_FALSE(s->remove_callback(id)) << "already removed";
  EXPECT_EQ(hit_moltar(6), 10);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Adds grenades in flight to the melee setup. The fixture owns them through its vector, while the
// global list holds only entries that refer to them.
class MoltarIncomingGrenades : public MoltarMeleeGoal {
protected:
  // The list is global and outlives the test. A destructor's body runs before its members are
  // destroyed, so the entries go before the grenades they refer to.
  ~MoltarIncomingGrenades() override { flying_grenades().clear(); }
  // A grenade in flight at p; moving with velocity v when given (a body), else bodiless.
  grenade* flying(const vector3d& p, const vector3d* v = nullptr) {
    grenades.push_back(std::make_unique<grenade>(entity_id::make_unique()));
    grenade* g = grenades.back().get();
    g->set_rel_position(p);
    // Without a physical body a grenade has no velocity to judge, so its distance alone decides;
    // with one, the direction of flight counts too.
    if (v != nullptr) {
      physical_interface& moving = create_physical_interface(*g);
      moving.velocity = *v;
    }
    flying_grenades().emplace_back(g);
    return g;
  }
  std::vector<std::unique_ptr<grenade>> grenades;
};

TEST_F(MoltarIncomingGrenades, a_grenade_heading_in_within_four_is_dodged_at_the_chance_or_always_while_berserk) {
  // The moltar stands at z = 0 and the grenades at positive z, so a negative z velocity brings
  // them in.
  const vector3d toward(0, 0, -5), away(0, 0, 5);
  struct row {
    const char* name;
    vector3d at;
    const vector3d* velocity;
    bool rage;
    bool below_chance;
    bool reacts;
  };
  const row rows[] = {{"bodiless at 3, under the chance", {0, 0.5f, 3}, nullptr, false, true, true},
                      {"bodiless at 3, over the chance", {0, 0.5f, 3}, nullptr, false, false, false},
                      {"over the chance while berserk", {0, 0.5f, 3}, nullptr, true, false, true},
                      {"flying in at 3.5", {0, 0.5f, 3.5f}, &toward, false, true, true},
                      {"flying away at 3.5", {0, 0.5f, 3.5f}, &away, true, true, false},
                      {"bodiless at 5: out of reach", {0, 0.5f, 5}, nullptr, true, true, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Takes the previous row's grenade out of the list, though it stays owned by the vector, so
    // each check sees exactly one.
    flying_grenades().clear();
    flying(r.at, r.velocity);
    auto& g = melee();
    if (r.rage) ai().goal_flags |= moltar::berserk_bit;
    zv_srand(seed_where([&] { return (zv_rand_unit() <= 0.75f) == r.below_chance; }));
    g.check_incoming();
    EXPECT_EQ(g.hit_reaction, r.reacts);
    ai().goal_flags = 0;
  }
  // The rifle phase dodges every incoming grenade.
  flying_grenades().clear();
  flying({0, 0.5f, 3});
  drop_moltar_goals();
  auto& rifle = goal<moltar_rifle_goal>("moltar_rifle:");
  // No seed is set, because the rifle goal's reaction doesn't depend on a draw.
  rifle.check_incoming();
  EXPECT_TRUE(rifle.hit_reaction);
}

}  // namespace
}  // namespace zv
