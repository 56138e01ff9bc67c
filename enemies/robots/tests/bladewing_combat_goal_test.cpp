/*
 * Drives the bladewing's combat goal by hand and checks its speed, dives, bites and choice of
 * points. The fixture swaps in hero and world tables that answer from hero_state and the world's
 * hero slot, so a test can put the hero in any movement mode or commitment. A typical test aims
 * the bat at its target, places the target, activates the goal, sets the timers it cares about and
 * then calls think. Results are read from the recorded moves, speech lines, level hooks and the
 * target's hit points.
 */
#include "enemies/robots/bladewing_combat_goal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/actions/melee_actions.h"
#include "ai/testing/recording_parts.h"
#include "core/math/po.h"
#include "enemies/robots/tests/robots_b_fixture.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/hero_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"

namespace zv {
namespace {

// The hero as the bat sees him: his movement mode and his goal's commit flag.
struct hero_state {
  static inline int32_t mode = 1;  // RUN
  static inline bool committed = false;
};

// Holds the replaced service tables for the length of one test. The hero_state values are static
// and outlive a test, so the constructor resets them; otherwise a committed hero would leak into
// the next one.
class BladewingCombatGoal : public testing_support::robots_b_test {
protected:
  BladewingCombatGoal() : heroes_(hero_table()), world_hooks_(world_table()) {
    hero_state::mode = 1;
    hero_state::committed = false;
    speech->speaking = false;
  }
  // Empties the hero slot before the base fixture is torn down, so the world keeps no pointer to a
  // target that is about to go.
  ~BladewingCombatGoal() override { world->heroes[0] = nullptr; }

  static hero_services hero_table() {
    // Starts from a copy of the current table, so the entries not replaced below keep their
    // behaviour.
    hero_services h = get_hero_services();
    h.locomotion_mode = [](entity*) { return hero_state::mode; };
    h.goal_action_committed = [](entity*) { return hero_state::committed; };
    return h;
  }
  static world_hooks world_table() {
    world_hooks w = get_world_hooks();
    // The lambda captures nothing, so it reaches the world through its static instance. It ignores
    // the index and gives the first hero, or null without a world.
    w.get_hero = [](int) { return world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->heroes[0] : nullptr; };
    return w;
  }
  bladewing_combat_goal& bat(const std::string& keys = "") { return goal<bladewing_combat_goal>("bladewing_combat:", keys); }
  // The target becomes the world's hero: a hero locomotion and a ZELVANX goal.
  void make_target_the_hero() {
    world->heroes[0] = target;
    ai_component& their = ai_of(target);
    // The old locomotion is freed before its pointer is overwritten. The HERO kind matters: with
    // another kind the goal does not take the movement mode into account, as the speed test shows.
    delete their.loco;
    their.loco = new locomotion(&their);
    their.loco->kind = locomotion::HERO;
    their.add_goal(new testing_support::scored_goal(&their, "ZELVANX", 0.0f));
  }
  std::vector<std::string> said() const { return speech->lines; }

  testing_support::scoped_hooks<get_hero_services, set_hero_services> heroes_;
  testing_support::scoped_hooks<get_world_hooks, set_world_hooks> world_hooks_;
};

TEST_F(BladewingCombatGoal, its_keys_read_back_and_a_clone_keeps_them) {
  bladewing_combat_goal& g =
      bat("comfort_threshhold 12 attack_time 3 attack_time_var 0.5 attack_speed 2 damage_amount 5.9");
  // An empty search result means each key in the block was claimed by the goal or its bases.
  EXPECT_EQ(reports.debug_output.find("Unknown chunk"), std::string::npos) << reports.debug_output;
  struct row {
    const char* name;
    float value;
  };
  const row rows[] = {{"COMFORT_THRESHHOLD", 12.0f}, {"ATTACK_TIME", 3.0f}, {"ATTACK_TIME_VAR", 0.5f},
                      {"ATTACK_SPEED", 2.0f},        {"DAMAGE_AMOUNT", 5.9f}};
  // The clone is not added to the AI, so the unique_ptr frees it.
  std::unique_ptr<ai_goal> copy(g.clone(&ai()));
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    float out = 0.0f;
    ASSERT_TRUE(g.get_num(packed_name(r.name), out));
    // Damage reads back as 5.9, fraction included; truncation happens only when a bite is dealt,
    // where 2.9 costs 2 points.
    EXPECT_FLOAT_EQ(out, r.value);
    ASSERT_TRUE(copy->get_num(packed_name(r.name), out));
    EXPECT_FLOAT_EQ(out, r.value);
  }
  // The glider rider's settings on a summoned bat.
  ASSERT_TRUE(g.set_num(packed_name("ATTACK_TIME_VAR"), 1.0f));
  ASSERT_TRUE(g.set_num(packed_name("DAMAGE_AMOUNT"), 5.0f));
  EXPECT_FLOAT_EQ(g.damage_amount, 5.0f);
  EXPECT_FALSE(g.set_num(packed_name("REPOSITION_TIME"), 1.0f)) << "no key or name sets it";
}

TEST_F(BladewingCombatGoal, the_speed_follows_the_heros_swinging_or_zipping_and_the_dive) {
  make_target_the_hero();
  bladewing_combat_goal& g = bat();
  struct row {
    int32_t mode;
    bool attacking;
    float modifier;
    bool fast;
  };
  // Modes 3 and 4 give 4.0 whether or not the bat is diving, so they outrank the dive's 1.5. In
  // the other modes the dive alone decides between 1.5 and 1.0.
  const row rows[] = {
      {3, false, 4.0f, true}, {3, true, 4.0f, true}, {4, false, 4.0f, true},
      {4, true, 4.0f, true},  {2, false, 1.0f, false}, {1, true, 1.5f, false},
  };
  aim_at_target();
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.mode << r.attacking);
    hero_state::mode = r.mode;
    g.attacking = r.attacking;
    g.update_speed();
    EXPECT_FLOAT_EQ(loco->speed_modifier, r.modifier);
    EXPECT_EQ(g.fast, r.fast);
  }
  // A target without the hero's locomotion changes nothing; no target is 1.0.
  ai_of(target).loco->kind = locomotion::WALK;
  // The last row left the modifier at 1.5 with attacking still set. If mode 3 were still
  // consulted, the result would be 4.0.
  hero_state::mode = 3;
  g.update_speed();
  EXPECT_FLOAT_EQ(loco->speed_modifier, 1.5f);
  ai().threat.target = entity_handle();
  g.update_speed();
  EXPECT_FLOAT_EQ(loco->speed_modifier, 1.0f);
}

TEST_F(BladewingCombatGoal, a_dive_bites_within_reach_once_with_its_hooks_voice_and_damage) {
  // Only functions listed here exist in the level script double; a hook missing from the list is
  // not called.
  testing_support::level_script_double::functions = {"bladewing_attack_start(entity)",
                                                     "bladewing_attack_bite(entity)"};
  bladewing_combat_goal& g = bat("damage_amount 2.9");
  aim_at_target();
  // Exactly on the edge of the reach: 2.25 still bites, while the next test's 2.56 does not.
  put_target({0.0f, 0.0f, 1.5f});  // d squared 2.25
  g.activate();
  EXPECT_NE(ai().flags & ai_component::ENGAGED, 0u);
  // An attack timer at zero makes the dive start on the next think. The bite needs a further
  // think, even though the target is within reach from the start.
  g.attack_timer = 0.0f;
  g.think(0.1f);
  EXPECT_TRUE(g.attacking);
  EXPECT_EQ(hooks_called(), std::vector<std::string>{"bladewing_attack_start(entity)"});
  ASSERT_FALSE(moves().empty());
  // A dive asks to arrive within 1.5, whereas a move to a waiting point uses 1.0.
  EXPECT_FLOAT_EQ(moves().back().radius, 1.5f);
  g.think(0.1f);
  EXPECT_EQ(hooks_called(),
            (std::vector<std::string>{"bladewing_attack_start(entity)", "bladewing_attack_bite(entity)"}));
  EXPECT_EQ(testing_support::level_script_double::spawned.back().second, body);
  EXPECT_EQ(said(), (std::vector<std::string>{"say ZIP", "say BITE"}));
  // The target starts with 100 hit points.
  EXPECT_EQ(target->damage.base()->hit_points.value, 98) << "2.9 truncated";
  EXPECT_EQ(target->damage.get()->last_hit.kind, 2);
  EXPECT_FALSE(g.attacking);
  EXPECT_FALSE(g.zip_said);
  EXPECT_TRUE(g.repositioning);
  // The bite also draws the wait for the next dive, somewhere from 4 to 8.
  EXPECT_GE(g.attack_timer, 4.0f);
  EXPECT_LE(g.attack_timer, 8.0f);
  g.deactivate();
  EXPECT_EQ(ai().flags & ai_component::ENGAGED, 0u);
}

TEST_F(BladewingCombatGoal, a_dive_out_of_reach_is_given_up_when_the_reposition_time_runs_out) {
  testing_support::level_script_double::functions = {"bladewing_attack_bite(entity)"};
  bladewing_combat_goal& g = bat();
  aim_at_target();
  put_target({0.0f, 0.0f, 1.6f});  // d squared 2.56: just beyond
  g.activate();
  g.attack_timer = 0.0f;
  // Steps of 0.1 leave 0.25, 0.15 and 0.05, so the dive lasts three thinks; the fourth takes the
  // timer below zero and ends it.
  g.reposition_timer = 0.35f;
  for (int i = 0; i < 3; ++i) {
    g.think(0.1f);
    EXPECT_TRUE(g.attacking) << i;
  }
  g.think(0.1f);
  EXPECT_FALSE(g.attacking);
  EXPECT_TRUE(hooks_called().empty()) << "no bite, and the level lacks the start hook";
  EXPECT_EQ(said(), std::vector<std::string>{"say ZIP"}) << "once per dive";
  EXPECT_EQ(target->damage.base()->hit_points.value, 100);
  EXPECT_GE(g.attack_timer, 4.0f);
}

TEST_F(BladewingCombatGoal, no_dive_starts_at_a_committed_hero_and_points_lie_by_the_hero) {
  make_target_the_hero();
  hero_state::committed = true;
  bladewing_combat_goal& g = bat();
  aim_at_target();
  put_target({0.0f, 0.0f, 3.0f});
  g.activate();
  // The dive is due at once, which leaves the hero's commitment as the thing holding it back.
  g.attack_timer = 0.0f;
  for (int i = 0; i < 20; ++i) {
    g.think(0.1f);
    EXPECT_FALSE(g.attacking);
    // The committed hero's points lie behind him, 2.5 from him.
    const vector3d p = moves().back().point;
    const vector3d off = p - target->get_abs_position();
    // The target faces +z here, so a point behind him has an offset with z at or below zero. The
    // distance is flat; height is checked separately, from 1.5 below his top point to 3 above it.
    EXPECT_NEAR(std::sqrt(off.x * off.x + off.z * off.z), 2.5f, 1e-3f);
    EXPECT_LE(off.z, 1e-4f);
    const float top = ai_entity_top_point(target, true).y;
    EXPECT_GE(p.y, top - 1.5f - 1e-4f);
    EXPECT_LE(p.y, top + 3.0f + 1e-4f);
  }
  EXPECT_TRUE(speech->lines.empty());
  // Not committed, swinging: the points lie 4.5 from him, in front.
  hero_state::committed = false;
  hero_state::mode = 3;
  // pick_point is called directly below, so the goal's speed state is first brought in line with
  // mode 3.
  g.update_speed();
  for (int i = 0; i < 10; ++i) {
    const vector3d off = g.pick_point() - target->get_abs_position();
    EXPECT_NEAR(std::sqrt(off.x * off.x + off.z * off.z), 4.5f, 1e-3f);
    EXPECT_GE(off.z, -1e-4f);
  }
  // Any other target: 2 to 4 from it, whatever the hero.
  world->heroes[0] = nullptr;
  for (int i = 0; i < 10; ++i) {
    const vector3d off = g.pick_point() - target->get_abs_position();
    const float flat = std::sqrt(off.x * off.x + off.z * off.z);
    EXPECT_GE(flat, 2.0f - 1e-4f);
    EXPECT_LE(flat, 4.0f + 1e-4f);
    // Each pick also restarts the reposition timer at 4.
    EXPECT_FLOAT_EQ(g.reposition_timer, 4.0f);
  }
}

TEST_F(BladewingCombatGoal, the_hero_goal_committed_to_its_combo_holds_the_dive_back_until_the_combo_ends) {
  // The hero with his real goal, read through the real hero services (the fixture gives the table
  // back).
  world->heroes[0] = target;
  ai_component& their = ai_of(target);
  delete their.loco;
  their.loco = new locomotion(&their);
  their.loco->kind = locomotion::HERO;
  auto* hero_goal = new zelvan_ai_goal(&their, false, false, false);
  their.add_goal(hero_goal);
  // Must follow the fixture's constructor, whose stub it replaces. hero_state::committed stays
  // false in this test, so a dive held back can only come from the real goal's answer.
  install_zelvan_ai_goal();
  hero_goal->start_attack(melee_attack_action::cache::acquire(hero_goal));
  ASSERT_TRUE(hero_goal->action_committed());
  bladewing_combat_goal& g = bat();
  aim_at_target();
  put_target({0.0f, 0.0f, 3.0f});
  g.activate();
  for (int i = 0; i < 5; ++i) {
    // Reset on each pass, so an unexpired timer cannot be what prevents the dive.
    g.attack_timer = 0.0f;
    g.think(0.1f);
    EXPECT_FALSE(g.attacking) << "no dive at a committed hero";
  }
  // Distance and timer are the same as in the loop; only the commitment has ended, so the dive
  // that follows is due to that.
  hero_goal->release_all_actions();
  g.attack_timer = 0.0f;
  g.think(0.1f);
  EXPECT_TRUE(g.attacking) << "the combo is over";
}

TEST_F(BladewingCombatGoal, waiting_it_faces_the_target_and_moves_on_when_its_time_runs_out) {
  bladewing_combat_goal& g = bat();
  aim_at_target();
  put_target({0.0f, 0.0f, 6.0f});
  g.activate();
  // Keeps a dive out of the way. The reposition timer of 0.15 has 0.05 left after the first think
  // and runs out in the second, which is when the single move appears.
  g.attack_timer = 10.0f;
  g.reposition_timer = 0.15f;
  ai().flags |= bladewing_combat_goal::REACHED;
  g.think(0.1f);
  EXPECT_TRUE(moves().empty());
  EXPECT_FALSE(loco->faced.empty());
  g.think(0.1f);
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_FLOAT_EQ(moves()[0].radius, 1.0f);
  EXPECT_TRUE(g.repositioning);
  // No target: priority 0 and the speed back to 1.
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.0f);
  ai().threat.target = entity_handle();
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 0.0f);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class BladewingWaiting : public BladewingCombatGoal {};

TEST_F(BladewingWaiting, in_front_of_a_committed_hero_it_picks_a_new_point_on_about_half_of_the_frames) {
  make_target_the_hero();
  hero_state::committed = true;
  bladewing_combat_goal& g = bat();
  aim_at_target();
  // The target faces +z and stands at -3, so the bat at the origin is in front of him; the earlier
  // tests at +3 had it behind.
  put_target({0.0f, 0.0f, -3.0f});  // the hero faces the bat
  g.activate();
  int picks = 0;
  for (int i = 0; i < 200; ++i) {
    // Both timers are set far from zero and the flag is cleared on each frame, so a set flag
    // afterwards means a chance pick in that frame and not a dive or a timeout.
    g.attack_timer = 100.0f;
    g.reposition_timer = 100.0f;
    g.repositioning = false;
    g.think(0.01f);
    picks += g.repositioning ? 1 : 0;
  }
  // Half of 200 is 100 with a standard deviation of about 7, so the bounds lie more than four
  // deviations out and a chance failure is rare.
  EXPECT_GT(picks, 70);
  EXPECT_LT(picks, 130);
  // 60 degrees off the hero's facing: on the side of the positive signed angle it never happens;
  // on the other side, below 20 degrees on the signed angle, it does.
  int sides_seen = 0;
  for (float yaw : {1.0471976f, -1.0471976f}) {
    SCOPED_TRACE(yaw);
    put_target({0.0f, 0.0f, -3.0f}, yaw);
    picks = 0;
    for (int i = 0; i < 100; ++i) {
      g.attack_timer = 100.0f;
      g.reposition_timer = 100.0f;
      g.repositioning = false;
      g.think(0.01f);
      picks += g.repositioning ? 1 : 0;
    }
    // The sign is read from the relation and not assumed from the yaw, so the test does not depend
    // on which way yaw turns.
    const float angle = g.target_relation.angle_from_target();
    ASSERT_NEAR(std::fabs(angle), 1.0471976f, 1e-3f);
    if (angle > 0.0f) {
      EXPECT_EQ(picks, 0);
      sides_seen |= 1;
    } else {
      EXPECT_GT(picks, 30);
      EXPECT_LT(picks, 70);
      sides_seen |= 2;
    }
  }
  // Bit 1 marks the positive side and bit 2 the negative, so 3 proves that the two yaws covered
  // both branches.
  EXPECT_EQ(sides_seen, 3);
}

TEST_F(BladewingWaiting, a_target_removed_during_a_dive_is_never_read_again) {
  bladewing_combat_goal& g = bat();
  aim_at_target();
  // At 6 away the dive cannot bite at once, so it is still under way when the target is removed.
  put_target({0.0f, 0.0f, 6.0f});
  g.activate();
  g.attack_timer = 0.0f;
  g.think(0.1f);
  ASSERT_TRUE(g.attacking);
  remove(target);
  // The fixture's own pointer is cleared too, since the entity it named is gone.
  target = nullptr;
  for (int i = 0; i < 3; ++i) g.think(0.1f);
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 0.0f);
}

}  // namespace
}  // namespace zv
