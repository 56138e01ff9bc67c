// The grelk's goals on foot: the melee goal's move choice, heavy move, counter and evasion; the hide
// goal's spells of fighting and hiding, its close attacks and dodges.
#include <gtest/gtest.h>

#include <string>

#include "ai/actions/anim_actions.h"
#include "ai/actions/melee_actions.h"
#include "core/base/random.h"
#include "enemies/grelk/grelk_hide_goal.h"
#include "enemies/grelk/grelk_melee_actions.h"
#include "enemies/grelk/grelk_melee_goal.h"
#include "enemies/grelk/install_grelk_goals.h"
#include "enemies/grelk/tests/grelk_foot_fixture.h"

namespace zv {
namespace {

using testing_support::foot_dt;

// Each test reads its goal from text and then calls think() and compute_priority() itself, so one
// call is one frame and nothing else picks the goal. Chances are given as 0 or 1 in the keys
// wherever a random roll would make the outcome uncertain.
class GrelkFootGoals : public testing_support::grelk_foot_test {
protected:
  GrelkFootGoals() {
    install_grelk_goals();
    create_damage_interface(*grelk);
    // grelk_lost() subtracts from this same 1000, so the two numbers must change together.
    grelk->damage.base()->hit_points.set(1000);
  }
  // Reads one goal from text and takes the last in the AI's list as the new one. Goals from
  // earlier calls stay in the list, so a test can hold several at once. The first chunkend closes
  // the goal's own keys, the second the goals block.
  template <class Goal>
  Goal& goal(const char* label, const std::string& keys = "") {
    read(grelk_ai, std::string("goals: ") + label + " " + keys + " chunkend chunkend");
    auto* g = dynamic_cast<Goal*>(grelk_ai.goals.back());
    EXPECT_NE(g, nullptr);
    // The AI's current goal is set by hand before activate(), because no goal selection runs in
    // these tests.
    grelk_ai.current_goal = g;
    g->activate();
    return *g;
  }
  // Sends a hit through the grelk's damage interface, where the active goal may cancel it, counter
  // it or count it. Position and direction are fixed; with no attacker given, from is null.
  void hit(int amount, int kind, uint32_t flags = 0, entity* from = nullptr) {
    auto* d = static_cast<damage_interface*>(grelk->damage.base());
    d->apply_damage(from, amount, kind, vector3d(0, 0.5f, 1), vector3d(0, 0, -1), static_cast<int>(flags), packed_name(),
                    vector3d(0, 0, 0));
  }
  int grelk_lost() const { return 1000 - grelk->damage.base()->hit_points.value; }
  template <class A>
  static A* first(ai_goal& g) {
    // The cast also accepts classes derived from A, and the goal's own order decides which match
    // comes first. The result is null when the goal runs no such action.
    for (ai_action* a : g.actions) {
      if (auto* x = dynamic_cast<A*>(a)) return x;
    }
    return nullptr;
  }
};

TEST_F(GrelkFootGoals, the_melee_goal_chooses_its_move_by_sight_height_distance_and_angle) {
  // The last row lies at atan(0.85 / 1.47), about 30 degrees, and about 1.7 away, still inside the
  // default short range of 2. Its grab chance is 1 and MELEE still comes out, so the angle alone
  // rules out the grab.
  const struct {
    const char* what;
    vector3d at;
    float grab_chance;
    int state;
  } cases[] = {
      {"5 higher", {0, 5.6f, 3}, 0.0f, grelk_melee_goal::FAR_AWAY},
      {"beyond long range", {0, 0.5f, 31}, 0.0f, grelk_melee_goal::FAR_AWAY},
      {"beyond medium range", {0, 0.5f, 9}, 0.0f, grelk_melee_goal::FAR_AWAY},
      {"closing distance", {0, 0.5f, 5}, 0.0f, grelk_melee_goal::MELEE},
      {"striking distance, ahead, the roll says grab", {0, 0.5f, 1.5f}, 1.0f, grelk_melee_goal::GRAB},
      {"striking distance, ahead, the roll says no", {0, 0.5f, 1.5f}, 0.0f, grelk_melee_goal::MELEE},
      {"striking distance, 30 degrees off", {0.85f, 0.5f, 1.47f}, 1.0f, grelk_melee_goal::MELEE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hero->set_rel_position(c.at);
    auto& g = goal<grelk_melee_goal>("grelk_melee:", "blur_attack_chance 0 grab_chance " + std::to_string(c.grab_chance));
    // The flag sits on the AI and not on the goal, so it would outlast a row's goal and carry over
    // into the next row's choice.
    grelk_ai.flags &= ~slugger2_goal::REACHED;
    g.melee_state = grelk_melee_goal::CHOOSE;
    g.think(foot_dt);
    EXPECT_EQ(g.melee_state, c.state);
    if (c.state == grelk_melee_goal::GRAB) {
      EXPECT_NE(first<grelk_grab_action>(g), nullptr);
    }
    g.deactivate();
  }
  // Behind a wall: no sight.
  level.add_box(vector3d(-3, 0, 4), vector3d(3, 4, 5));
  // The box fills z 4 to 5 and x -3 to 3 up to height 4, so the straight line to z 10 runs through
  // it.
  hero->set_rel_position({0, 0.5f, 10});
  auto& g = goal<grelk_melee_goal>("grelk_melee:");
  g.melee_state = grelk_melee_goal::CHOOSE;
  g.think(foot_dt);
  EXPECT_EQ(g.melee_state, grelk_melee_goal::NO_SIGHT);
  g.deactivate();
}

TEST_F(GrelkFootGoals, enough_damage_close_in_starts_the_ground_zero_at_priority_1002) {
  hero->set_rel_position({0, 0.5f, 2.5f});
  auto& g = goal<grelk_melee_goal>("grelk_melee:", "evasion_chance 0");
  EXPECT_FLOAT_EQ(g.compute_priority(foot_dt), 1.0f);
  // 100 and 50 add up to exactly the default melee_threshhold of 150, so reaching the threshold is
  // enough. With evasion_chance 0 both hits land and are counted.
  hit(100, DAMAGE_GUN);
  hit(50, DAMAGE_GUN);
  EXPECT_FLOAT_EQ(g.damage_taken, 150.0f);
  EXPECT_FLOAT_EQ(g.compute_priority(foot_dt), grelk_melee_goal::heavy_priority);
  hit(30, DAMAGE_GUN);
  EXPECT_FLOAT_EQ(g.damage_taken, 150.0f) << "not counted at 1002";
  g.think(foot_dt);
  EXPECT_NE(first<grelk_ground_zero_action>(g), nullptr);
  EXPECT_TRUE(board.has("DOING GROUND ZERO ATTACK!"));
  // Starting the heavy move spends the total; left at 150, it would call for the next heavy move
  // at once.
  EXPECT_FLOAT_EQ(g.damage_taken, 0.0f);
  g.deactivate();

  // Far from the target the heavy move is a blur rush, or a melee move without the blur attack.
  hero->set_rel_position({0, 0.5f, 6.0f});
  auto& far = goal<grelk_melee_goal>("grelk_melee:", "evasion_chance 0");
  // Priority and damage are set by hand in place of hits and compute_priority(). The distance of 6
  // instead of 2.5 is what turns the heavy move away from the ground zero.
  far.priority = 1.0f;
  far.damage_taken = 150.0f;
  far.think(foot_dt);
  EXPECT_EQ(far.melee_state, grelk_melee_goal::MELEE);
  far.deactivate();
}

TEST_F(GrelkFootGoals, a_direct_jump_punch_is_countered_and_cancelled_while_a_busy_grelk_is_not_touched) {
  auto& g = goal<grelk_melee_goal>("grelk_melee:", "evasion_chance 0");
  hero->set_rel_position({0, 0.5f, 1.5f});
  g.think(foot_dt);
  // think() has already started a move, so its actions are dropped and ready is set by hand; a
  // goal that is not ready lets the hit through, as the second half of the test shows.
  g.release_all_actions();
  g.ready = true;
  hit(40, DAMAGE_MELEE, 0x200000 | 0x20, hero);
  EXPECT_EQ(grelk_lost(), 0) << "cancelled";
  EXPECT_TRUE(g.countering);
  EXPECT_TRUE(board.has("flying JUMP PUNCH"));
  auto* counter = first<grelk_counter_action>(g);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->counter_kind, grelk_counter_action::PUNCH);
  EXPECT_EQ(counter->strike_damage, 20);
  // The 40 points counted are far below the threshold of 150, so it is countering that holds the
  // heavy priority here.
  EXPECT_FLOAT_EQ(g.compute_priority(foot_dt), grelk_melee_goal::heavy_priority);
  EXPECT_FLOAT_EQ(g.damage_taken, 40.0f) << "counted as it came";
  g.release_all_actions();

  // Busy (not ready): neither evaded, nor countered, nor counted.
  g.countering = false;
  // The same hit is repeated with only the goal's state changed. The first one cost nothing, so a
  // loss of exactly 40 is this hit alone.
  g.ready = false;
  g.damage_taken = 0.0f;
  hit(40, DAMAGE_MELEE, 0x200000 | 0x20, hero);
  EXPECT_EQ(grelk_lost(), 40);
  EXPECT_FLOAT_EQ(g.damage_taken, 0.0f);
  g.deactivate();
}

TEST_F(GrelkFootGoals, an_evaded_hit_rolls_aside_and_is_not_counted) {
  auto& g = goal<grelk_melee_goal>("grelk_melee:", "evasion_chance 1");
  g.release_all_actions();
  g.ready = true;
  hit(30, DAMAGE_GUN);
  EXPECT_EQ(grelk_lost(), 0);
  EXPECT_FLOAT_EQ(g.damage_taken, 0.0f);
  auto* roll = first<anim_action>(g);
  ASSERT_NE(roll, nullptr);
  // The side is left to chance, so either roll passes.
  EXPECT_TRUE(roll->anim_name == "ROLL_L" || roll->anim_name == "ROLL_R");
  EXPECT_EQ(roll->channel, 9);
  EXPECT_TRUE(roll->hold);
  EXPECT_FALSE(g.ready);
  g.deactivate();
}

TEST_F(GrelkFootGoals, the_melee_keys_read_back_and_a_clone_keeps_the_defaults) {
  auto& g = goal<grelk_melee_goal>("grelk_melee:",
                                   "melee_threshhold 120 allow_blur_attack 1 short_range 3 reload_time 9 disallow_hide boldness 0.5");
  float out = 0.0f;
  // Keys are written in lower case in the goal text but asked for in upper case here.
  ASSERT_TRUE(g.get_num(packed_name("MELEE_THRESHHOLD"), out));
  EXPECT_FLOAT_EQ(out, 120.0f);
  EXPECT_FALSE(g.allow_hide);
  // The value goes through an integer, so 0.7 is stored as 0.
  EXPECT_TRUE(g.set_num(packed_name("ALLOW_GROUND_ZERO"), 0.7f));
  EXPECT_FLOAT_EQ(g.allow_ground_zero, 0.0f) << "truncated";
  EXPECT_TRUE(g.set_num(packed_name("DISALLOW_HIDE"), 1.0f));
  EXPECT_TRUE(g.allow_hide) << "the name carries the flag as stored";
  // set_num() still answers true for a read-only name, so its result doesn't prove that a value
  // was stored.
  EXPECT_TRUE(g.set_num(packed_name("STUCK_TIMER"), 5.0f));
  EXPECT_FLOAT_EQ(g.stuck_timer, 0.0f) << "read only";
  EXPECT_FLOAT_EQ(g.grenade_pref, 1.0f);
  ai_goal* copy = g.clone(&grelk_ai);
  auto* c = dynamic_cast<grelk_melee_goal*>(copy);
  ASSERT_NE(c, nullptr);
  // The source goal was read with 120 and 3, yet the clone has 150 and 2: it starts from the
  // defaults and doesn't copy the keys.
  EXPECT_FLOAT_EQ(c->melee_threshhold, 150.0f);
  EXPECT_FLOAT_EQ(c->short_range, 2.0f);
  delete copy;
  g.deactivate();
}

TEST_F(GrelkFootGoals, the_hide_goal_hides_after_its_fighting_spell_with_boldness_0_and_gives_both_back) {
  zv_srand(4);
  hero->set_rel_position({0, 0.5f, 10});
  auto& g = goal<grelk_hide_goal>("grelk_hide:", "evasion_chance 0");
  const float boldness = g.boldness, hiding = g.hiding_time;
  g.fight_timer = 1.0f;
  g.think(foot_dt);
  EXPECT_NE(g.hide_state, grelk_hide_goal::HIDING);
  // One think() has already run, so the count starts at one frame and not at zero.
  float t = foot_dt;
  while (g.hide_state != grelk_hide_goal::HIDING && t < 3.0f) {
    // Dropping the actions before each frame leaves the fight timer to decide when hiding begins.
    g.release_all_actions();
    g.think(foot_dt);
    t += foot_dt;
  }
  ASSERT_EQ(g.hide_state, grelk_hide_goal::HIDING);
  EXPECT_NEAR(t, 1.0f, 2 * foot_dt);
  EXPECT_FLOAT_EQ(g.boldness, 0.0f);
  // A hiding spell lasts 15 to 25 seconds; the lower bound allows for the one frame that may
  // already have been taken off.
  EXPECT_GE(g.hide_timer, 15.0f - foot_dt);
  EXPECT_LE(g.hide_timer, 25.0f);
  EXPECT_FLOAT_EQ(g.hiding_time, g.hide_timer);
  // With a single frame left, the next think() ends the spell, and boldness and hiding_time must
  // return to the values saved at the start.
  g.hide_timer = foot_dt;
  g.release_all_actions();
  g.think(foot_dt);
  EXPECT_FLOAT_EQ(g.boldness, boldness);
  EXPECT_FLOAT_EQ(g.hiding_time, hiding);
  EXPECT_GE(g.fight_timer, 2.0f - foot_dt) << "a new fighting spell of 5 +- 3";
  g.deactivate();
}

TEST_F(GrelkFootGoals, enough_damage_sends_him_hiding_at_1002_and_force_in_service_holds_1002_without_a_target) {
  auto& g = goal<grelk_hide_goal>("grelk_hide:", "evasion_chance 0");
  // A long fighting spell keeps the timer from sending him into hiding, so the damage must be the
  // cause.
  g.fight_timer = 100.0f;
  hit(90, DAMAGE_GUN);
  EXPECT_FLOAT_EQ(g.damage_taken, 90.0f);
  EXPECT_FLOAT_EQ(g.compute_priority(foot_dt), grelk_hide_goal::heavy_priority);
  g.release_all_actions();
  g.think(foot_dt);
  EXPECT_EQ(g.hide_state, grelk_hide_goal::HIDING);
  EXPECT_FLOAT_EQ(g.damage_taken, 0.0f);
  grelk_ai.threat.target = nullptr;
  // Without a target the goal scores 0, even in the middle of hiding; FORCE_IN_SERVICE then lifts
  // the same state to the heavy priority.
  EXPECT_FLOAT_EQ(g.compute_priority(foot_dt), 0.0f);
  EXPECT_TRUE(g.set_num(packed_name("FORCE_IN_SERVICE"), 1.0f));
  EXPECT_FLOAT_EQ(g.compute_priority(foot_dt), grelk_hide_goal::heavy_priority);
  float out = -1.0f;
  EXPECT_TRUE(g.get_num(packed_name("FORCE_IN_SERVICE"), out));
  EXPECT_FLOAT_EQ(out, 1.0f);
  // Three names differ between setting and reading.
  EXPECT_TRUE(g.set_num(packed_name("TUNABLE_COMFORT_THRESHHOLD"), 7.0f));
  EXPECT_TRUE(g.get_num(packed_name("COMFORT_THRESHHOLD"), out));
  EXPECT_FLOAT_EQ(out, 7.0f);
  g.deactivate();
}

TEST_F(GrelkFootGoals, dead_he_leaves_the_fight_to_death_whatever_holds_him_in_it) {
  auto& hide = goal<grelk_hide_goal>("grelk_hide:", "evasion_chance 0");
  auto& melee = goal<grelk_melee_goal>("grelk_melee:");
  grelk_ai.threat.target = nullptr;
  EXPECT_TRUE(hide.set_num(packed_name("FORCE_IN_SERVICE"), 1.0f));
  melee.start_action(melee_attack_action::cache::acquire(&melee));  // the counter's blow
  melee.countering = true;
  EXPECT_FLOAT_EQ(hide.compute_priority(foot_dt), grelk_hide_goal::heavy_priority);
  EXPECT_FLOAT_EQ(melee.compute_priority(foot_dt), grelk_melee_goal::heavy_priority);
  grelk->damage.base()->hit_points.set(0);
  // Set again so that both readings start from the same state and only the hit points differ.
  melee.countering = true;
  EXPECT_LT(hide.compute_priority(foot_dt), 1000.0f) << "below DEATH";
  EXPECT_LT(melee.compute_priority(foot_dt), 1000.0f);
  melee.release_all_actions();
}

TEST_F(GrelkFootGoals, close_in_he_punches_or_combos_and_with_both_sides_blocked_a_dodge_becomes_an_attack) {
  hero->set_rel_position({0, 0.5f, 1.5f});
  clips(grelk, {"PUNCH"}, 2.0f);
  // 0 and 1 make the combo roll certain, so each pass covers one branch.
  for (float combo : {0.0f, 1.0f}) {
    SCOPED_TRACE(combo);
    auto& g = goal<grelk_hide_goal>("grelk_hide:", "evasion_chance 0 combo_chance " + std::to_string(combo));
    g.fight_timer = 100.0f;
    g.release_all_actions();
    g.think(foot_dt);
    EXPECT_EQ(g.hide_state, grelk_hide_goal::CLOSE);
    if (combo == 0.0f) {
      auto* punch = first<melee_strike_action>(g);
      ASSERT_NE(punch, nullptr);
      EXPECT_EQ(punch->anim_name, "PUNCH");
    } else {
      EXPECT_NE(g.combo_action, nullptr) << "a combo taken (it ends at once without a combo table)";
    }
    EXPECT_TRUE(grelk_hide_goal::close_attack_flag());
    g.deactivate();
  }
  // Walls on both sides: the dodge resets the damage and attacks.
  level.add_box(vector3d(1.5f, 0, -3), vector3d(2.5f, 3, 3));
  level.add_box(vector3d(-2.5f, 0, -3), vector3d(-1.5f, 3, 3));
  auto& g = goal<grelk_hide_goal>("grelk_hide:", "evasion_chance 1 combo_chance 0");
  g.release_all_actions();
  // A total above zero beforehand makes the reset visible. The hit is still cancelled although no
  // dodge follows it.
  g.damage_taken = 40.0f;
  g.evade_ready = true;
  hit(20, DAMAGE_GUN);
  EXPECT_EQ(grelk_lost(), 0) << "evaded";
  EXPECT_FLOAT_EQ(g.damage_taken, 0.0f);
  EXPECT_NE(first<melee_strike_action>(g), nullptr) << "attacks instead";
  g.deactivate();
}

}  // namespace
}  // namespace zv
