/*
 * Drives the boss thug's combat goal by hand and checks what it leaves behind: actions listed on
 * the goal, flags on the body and the AI, board messages, spoken lines and calls of a level script
 * hook. Both fixtures build on thug_test, which supplies the thug, his target, his equipment and
 * the recorders. A typical case writes the goal's fields directly, places the target, picks a seed
 * whose next draw falls on a known side of a chance, and runs a think of 0.1 s. Rows of a table
 * share one world, so each row first resets what the row before may have changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/actions/anim_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/component/ai_component.h"
#include "ai/senses/ai_scanner.h"
#include "bosses/thug/tests/thug_fixture.h"
#include "core/signal/signal_manager.h"
#include "core/testing/math_expect.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"

namespace zv {
namespace {

// Radians in one degree: 20 * degree is about 0.349, the goal's face_angle.
constexpr float degree = 0.017453292f;

// Brings the combat goal to the point where a single think or hit decides the outcome, and
// measures angles the way the goal does.
class BossthugCombatGoal : public testing_support::thug_test {
protected:
  // The combat goal, active, with its first attack due.
  bossthug_combat_goal& fighting(const std::string& keys = "") {
    auto& g = goal<bossthug_combat_goal>("bossthug_combat:", keys);
    g.activate();
    // Written after activate, so nothing the activation does to the timer can delay the first
    // attack.
    g.attack_timer = 0.0f;
    // Without this flag a hit is neither dodged nor counted, as the end of the damage case shows.
    ai().set_flags(ai_interface::DESTINATION_REACHED, true);
    return g;
  }
  // The target at distance d from the thug (who faces +z), turned by angle about up, at height h.
  void target_at(float d, float angle = 0.0f, float h = 0.0f) {
    // The position is taken from the world's origin, not from the thug, so it is right only while
    // he stands there. For d 12 and 20 degrees it gives x 4.10 and z 11.28. The height comes on
    // top, so d is the flat distance.
    put_target({d * std::sin(angle), h, d * std::cos(angle)});
  }
  // The AI core's sight of the target for this frame, as its threat update sets it from the eye: the
  // commando's movement reads this flag, the thug's own steps ask the eye.
  void sense() {
    // A thug without an eye counts as seeing nothing, and the flag is then cleared rather than
    // left as it was. Call this after placing the target, since it records the sight of that
    // moment.
    ai().set_flags(ai_component::SEES_TARGET, ai().eye != nullptr && ai().eye->can_sense_entity(target, 10.0f));
  }
  // The thug's signed angle to the target as the goal's relation measures it.
  float signed_angle() {
    // A fresh relation is used, so the result doesn't depend on what the goal's own relation last
    // measured.
    entity_relation r;
    r.self = body;
    r.set_other(target);
    return r.angle_to_target();
  }
};

// Loads the keys as text, then reads, changes and reads each one again by name. The clone is made
// after the changes, so it must show the raised values.
TEST_F(BossthugCombatGoal, the_six_keys_read_back_by_name_and_only_they_go_to_a_clone) {
  auto& g = goal<bossthug_combat_goal>(
      "bossthug_combat:",
      "melee_threshhold 50 hide_time 10 hide_time_var 2 berserk_chance 0.3 explosive_dodge_chance 0.2 "
      "melee_dodge_chance 0.1 reload_time 7");
  struct row {
    const char* name;
    float value;
  };
  const row rows[] = {{"MELEE_THRESHHOLD", 50}, {"HIDE_TIME", 10},           {"HIDE_TIME_VAR", 2},
                      {"BERSERK_CHANCE", 0.3f}, {"EXPLOSIVE_DODGE_CHANCE", 0.2f}, {"MELEE_DODGE_CHANCE", 0.1f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    float out = -1.0f;
    ASSERT_TRUE(g.get_num(packed_name(r.name), out));
    EXPECT_FLOAT_EQ(out, r.value);
    // Adding 1 makes the second read differ from the loaded value, 50 becoming 51 for instance, so
    // a set that did nothing would be noticed.
    EXPECT_TRUE(g.set_num(packed_name(r.name), r.value + 1.0f));
    ASSERT_TRUE(g.get_num(packed_name(r.name), out));
    EXPECT_FLOAT_EQ(out, r.value + 1.0f);
  }
  EXPECT_EQ(g.reload_time, 7.0f) << "the slugger2 key still reaches its base";
  EXPECT_EQ(g.gun_pref, 1.0f);
  EXPECT_EQ(g.melee_pref + g.grenade_pref + g.rocket_pref, 0.0f);
  auto* copy = static_cast<bossthug_combat_goal*>(g.clone(&ai()));
  EXPECT_EQ(copy->melee_threshhold, 51.0f);
  EXPECT_EQ(copy->melee_dodge_chance, 1.1f);
  // The original holds 7 from its key while the clone holds 2, which shows that copy_settings
  // leaves the base class values alone.
  EXPECT_EQ(copy->reload_time, 2.0f) << "the commando tuning keeps its constructor values";
  // The clone is never put among the AI's goals, so it has to be deleted here; its destructor also
  // takes its damage callback off the thug.
  delete copy;
}

TEST_F(BossthugCombatGoal, priority_is_urgent_with_a_dodge_or_enough_damage_else_one_with_a_target) {
  auto& g = fighting();
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 1.0f);
  g.dodge_requested = true;
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 1002.0f);
  g.dodge_requested = false;
  // Exactly the default melee_threshhold: reaching the threshold is enough, it needn't be passed.
  g.damage_taken = 90.0f;
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 1002.0f);
  // The damage is still 90 here, so the 0 shows that having no target outranks the urgent score.
  ai().threat.target = entity_handle();
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 0.0f);
}

TEST_F(BossthugCombatGoal, only_melee_and_heavy_hits_count_and_a_dodged_one_counts_nothing) {
  struct row {
    const char* name;
    int kind;
    float melee_chance, explosive_chance;
    bool urgent;
    bool dodged;
    float counted;
  };
  // A chance of 1 forces the dodge and -1 rules it out. In the first four rows the other kind's
  // chance is set the opposite way, so reading the wrong one would flip the result. The gun shot
  // has both at 1 and still isn't dodged.
  const row rows[] = {
      {"melee, dodged", 3, 1.0f, -1.0f, false, true, 0.0f},
      {"melee, taken", 3, -1.0f, 1.0f, false, false, 10.0f},
      {"heavy, dodged", 6, -1.0f, 1.0f, false, true, 0.0f},
      {"heavy, taken", 6, 1.0f, -1.0f, false, false, 10.0f},
      {"gun shot: neither", 5, 1.0f, 1.0f, false, false, 0.0f},
      {"melee while urgent: not counted", 3, -1.0f, -1.0f, true, false, 0.0f},
  };
  auto& g = fighting();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    set_hit_points(100);
    // Clears the dodge bits a dodged row leaves, which would otherwise make the next row look
    // dodged.
    ai().flags2 = 0;
    g.damage_taken = 0.0f;
    g.dodge_requested = false;
    g.melee_dodge_chance = r.melee_chance;
    g.explosive_dodge_chance = r.explosive_chance;
    // The damage callback goes by the score stored in the goal, so it is written directly instead
    // of being computed from a threat.
    g.priority = r.urgent ? 1002.0f : 1.0f;
    hit_thug(r.kind);
    // A hit takes 10 points. Only a dodge voids it: the gun shot and the urgent hit still cost the
    // thug 10, though neither is counted.
    EXPECT_EQ(hit_points(), r.dodged ? 100 : 90);
    EXPECT_EQ(g.dodge_requested, r.dodged);
    // 0x50 is both bits of F2_DODGE_BITS together, 0x10 and 0x40; one alone doesn't pass.
    EXPECT_EQ((ai().flags2 & 0x50) == 0x50, r.dodged);
    EXPECT_FLOAT_EQ(g.damage_taken, r.counted);
  }
  // The default chance of 0.4 for both kinds: a draw at most 0.4 dodges, one above it does not.
  for (const int kind : {3, 6}) {
    for (const bool above : {false, true}) {
      SCOPED_TRACE(std::to_string(kind) + (above ? " above 0.4" : " at most 0.4"));
      set_hit_points(100);
      g.damage_taken = 0.0f;
      g.dodge_requested = false;
      g.melee_dodge_chance = g.explosive_dodge_chance = 0.4f;
      g.priority = 1.0f;
      // Seeded right before the hit, because any draw in between would use up the chosen number.
      zv_srand(seed_with_next_draw(above, 0.4f));
      hit_thug(kind);
      EXPECT_EQ(g.dodge_requested, !above);
      EXPECT_FLOAT_EQ(g.damage_taken, above ? 10.0f : 0.0f);
    }
  }
  // Busy, or not at its destination: the hit is taken whole and counts nothing.
  g.melee_dodge_chance = 1.0f;
  g.damage_taken = 0.0f;
  g.dodge_requested = false;
  ai().set_flags(ai_interface::DESTINATION_REACHED, false);
  hit_thug(3);
  EXPECT_FALSE(g.dodge_requested);
  EXPECT_FLOAT_EQ(g.damage_taken, 0.0f);
}

// The draw decides first between rolling and shooting: at most 0.75 rolls, above it shoots. The
// side of the roll then depends on the probe towards +x.
TEST_F(BossthugCombatGoal, the_think_after_a_dodge_rolls_right_when_clear_left_when_blocked_or_shoots_falling_back) {
  struct row {
    const char* name;
    bool wall_on_right;
    bool shoots;
    const char* expected;
  };
  const row rows[] = {
      {"+x clear: ROLL_R", false, false, "ROLL_R"},
      {"+x blocked: ROLL_L", true, false, "ROLL_L"},
      {"above 0.75: the fall-back shot", false, true, "FALL_BACK_SHOOT"},
  };
  level.add_box({101, -5, -5}, {102, 5, 5});  // a wall 1 m to the right of (100, 0, 0)
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto& g = fighting();
    g.release_all_actions();
    // At x 100 the wall begins 1 m away; at x 0 it is 101 m off, so the same level serves the
    // clear rows too.
    const float x = r.wall_on_right ? 100.0f : 0.0f;
    place({x, 0, 0});
    put_target({x, 0, 10});
    g.dodge_requested = true;
    zv_srand(seed_with_next_draw(r.shoots, 0.75f));
    g.think(0.1f);
    // The request is used up by the think that answers it; left set, it would keep the score at
    // 1002 and start another dodge.
    EXPECT_FALSE(g.dodge_requested);
    EXPECT_FALSE(g.ready) << "busy with the dodge";
    if (r.shoots) {
      auto* shot = first_listed<item_anim_action>(g);
      ASSERT_NE(shot, nullptr);
      EXPECT_EQ(std::string(shot->anim_name.c_str()), r.expected);
      EXPECT_EQ(shot->item.get(), pistol);
    } else {
      auto* roll = first_listed<anim_action>(g);
      ASSERT_NE(roll, nullptr);
      EXPECT_EQ(std::string(roll->anim_name.c_str()), r.expected);
      EXPECT_EQ(roll->channel, 9);
      EXPECT_EQ(std::string(roll->sound_group.c_str()), "ATTACK");
      EXPECT_TRUE(roll->tween);
      EXPECT_TRUE(roll->hold);
    }
    g.release_all_actions();
  }
}

// Follows one hiding spell from the hit that sets it off to its end, checking that what the spell
// took away is given back.
TEST_F(BossthugCombatGoal, ninety_counted_damage_throws_the_flashbang_and_hides_for_twenty_give_or_take_five) {
  auto& g = fighting();
  target_at(5.0f);
  // The field starts at 20, so clearing it proves that the 20 read after the think was written by
  // the spell.
  g.hide_timer = 0.0f;
  g.damage_taken = 90.0f;
  // Read before the think, which moves it into saved_boldness and leaves 0 in its place.
  const float boldness = g.boldness;
  g.think(0.1f);
  EXPECT_EQ(g.thug_state, bossthug_combat_goal::HIDE_STATE);
  EXPECT_EQ(g.special_action, bossthug_combat_goal::FLASHBANG);
  EXPECT_FLOAT_EQ(g.damage_taken, 0.0f);
  auto* t = first_listed<item_anim_action>(g);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t->anim_name.c_str()), "THROW_GRENADE");
  EXPECT_EQ(t->item.get(), flashbang);
  EXPECT_NE(body->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(ai().flags & (ai_component::START_BIT | ai_component::EXPLOSION_REACTS), 0u);
  EXPECT_EQ(g.boldness, 0.0f);
  EXPECT_EQ(g.saved_boldness, boldness);
  EXPECT_EQ(g.hide_timer, 20.0f);
  // hiding_time is drawn within hide_time plus or minus hide_time_var, 20 - 5 to 20 + 5, whereas
  // hide_timer gets the plain 20.
  EXPECT_GE(g.hiding_time, 15.0f);
  EXPECT_LE(g.hiding_time, 25.0f);
  EXPECT_EQ(board(), (std::vector<std::string>{"post_message(Throwing flashbang!,2)"}));
  // The hide ends when its timer runs out: the commando's nerve comes back.
  g.release_all_actions();
  // Seeing the target would end the hiding early, and the boldness would then come back for
  // another reason than the timer.
  put_target({0, 0, -30});  // out of sight behind him
  ai().set_flags(ai_interface::DESTINATION_REACHED, false);
  // 201 steps of 0.1 s make 20.1 s, one step more than hide_timer holds, which leaves room for
  // rounding.
  for (int i = 0; i < 201; ++i) g.think(0.1f);
  EXPECT_EQ(g.thug_state == bossthug_combat_goal::HIDE_STATE, false);
  EXPECT_EQ(g.boldness, boldness);
  EXPECT_EQ(body->flag_word2 & F2_INVULNERABLE, 0u);
}

// Guards the nerve_saved flag: saved_boldness starts at 0, so giving it back before any spell has
// saved a value would leave the thug without boldness for good.
TEST_F(BossthugCombatGoal, damage_that_comes_while_an_action_runs_hides_him_only_later_and_keeps_his_nerve) {
  auto& g = fighting();
  target_at(5.0f);
  const float boldness = g.boldness;
  // With a boldness of 0 the checks below couldn't tell a kept nerve from a lost one.
  ASSERT_GT(boldness, 0.0f);
  // An action runs: the hiding is decided but its spell cannot start yet.
  auto* busy = anim_action::cache::acquire(&g);
  busy->init(pooled_string("THROW_GRENADE"), 9, pooled_string(), true, false, false, false, false, 1.0f);
  g.start_action(busy);
  g.hide_timer = 0.0f;
  g.damage_taken = 90.0f;
  g.think(0.1f);
  EXPECT_EQ(g.thug_state, bossthug_combat_goal::HIDE_STATE);
  // The state is already HIDE_STATE but no spell has begun, so this is the think in which an
  // unguarded restore would write 0.
  g.think(0.1f);
  EXPECT_FLOAT_EQ(g.boldness, boldness) << "nothing was saved, so nothing is given back";
  g.release_all_actions();
  // With the action gone the spell can start within these thinks, and it must find the untouched
  // boldness to save.
  for (int i = 0; i < 3; ++i) g.think(0.1f);
  EXPECT_FLOAT_EQ(g.saved_boldness, boldness) << "the spell that starts saves his real nerve";
  g.release_all_actions();
  // Ends the spell by hand; this time there is a saved value, so the boldness returns.
  g.hide_timer = 0.0f;
  g.think(0.1f);
  EXPECT_FLOAT_EQ(g.boldness, boldness);
}

TEST_F(BossthugCombatGoal, a_hidden_thug_who_sees_the_target_again_comes_out_at_once) {
  auto& g = fighting();
  // These fields are the state a started spell leaves behind, written by hand. Without nerve_saved
  // the boldness would stay 0 at the end.
  g.thug_state = bossthug_combat_goal::HIDE_STATE;
  g.hide_timer = 10.0f;
  g.saved_boldness = 0.85f;  // as a hiding spell saved it
  g.nerve_saved = true;
  g.boldness = 0.0f;
  g.combat_mode = commando_goal::HIDE;
  target_at(5.0f);
  sense();
  ASSERT_NE(ai().flags & ai_component::SEES_TARGET, 0u);
  g.boldness_timer = 1.0f;  // the commando's next nerve check is not due in this think
  g.think(0.1f);
  // Counting down one think would leave 9.9, so the 0 shows that the sighting cut the hiding
  // short.
  EXPECT_EQ(g.hide_timer, 0.0f);
  EXPECT_EQ(g.combat_mode, commando_goal::FIGHT) << "out of hiding, and the commando fights on in sight";
  EXPECT_EQ(g.boldness, 0.85f);
}

TEST_F(BossthugCombatGoal, the_far_shot_needs_the_target_level_ahead_and_in_sight) {
  struct row {
    const char* name;
    float distance, angle, height;
    float attack_timer;
    bool shoots;
  };
  // The 20 and 25 degree rows lie on either side of cap_angle, 22.5 degrees, and the last row
  // stands at 7.9, just short of far_range 8. In the timer row 1.0 less one think of 0.1 still
  // leaves 0.9 to wait. Each refused row breaks a single condition of the first one.
  const row rows[] = {
      {"12 m dead ahead", 12.0f, 0.0f, 0.0f, 0.0f, true},
      {"20 degrees off", 12.0f, 20.0f * degree, 0.0f, 0.0f, true},
      {"25 degrees off", 12.0f, 25.0f * degree, 0.0f, 0.0f, false},
      {"2.5 above", 12.0f, 0.0f, 2.5f, 0.0f, false},
      {"timer running", 12.0f, 0.0f, 0.0f, 1.0f, false},
      {"8 m is not far", 7.9f, 0.0f, 0.0f, 0.0f, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto& g = fighting();
    g.release_all_actions();
    g.attack_timer = r.attack_timer;
    target_at(r.distance, r.angle, r.height);
    g.think(0.1f);
    auto* shot = first_listed<item_anim_action>(g);
    // Another item action may be started instead, so the name is compared too; a null shot counts
    // as no far shot.
    EXPECT_EQ(shot != nullptr && std::string(shot->anim_name.c_str()) == "CAP_YO_ASS", r.shoots);
    if (r.shoots) {
      EXPECT_EQ(shot->item.get(), pistol);
      EXPECT_EQ(g.special_action, bossthug_combat_goal::PISTOL_SHOT);
      EXPECT_GT(g.attack_timer, 0.0f) << "the timers are reset";
    }
    g.release_all_actions();
  }
}

TEST_F(BossthugCombatGoal, close_in_he_punches_or_fires_berserk_turning_first_beyond_twenty_degrees_on_one_side) {
  target_at(1.5f, 25.0f * degree);
  // The relation's sign convention is measured, not assumed: the target is put at 25 degrees and
  // the sign that comes back tells which side the rows call positive.
  const float side = signed_angle() > 0.0f ? 1.0f : -1.0f;  // the side whose angle is positive
  struct row {
    const char* name;
    float angle;  // signed, as the relation measures it
    float berserk_chance;
    const char* expected;  // "" none
    bool faces;
  };
  // The turning test compares the signed angle with 20 degrees: 25 is above it and turns him,
  // while -25 and even -35 are below it and let him fire. A berserk chance of -1 forces the punch,
  // 1 the shot.
  const row rows[] = {
      {"r above the chance: a punch", 0.0f, -1.0f, "PUNCH", false},
      {"r at most the chance: BERSERK", 0.0f, 1.0f, "BERSERK", false},
      {"25 degrees on the positive side: turns only", 25.0f, 1.0f, "", true},
      {"25 degrees on the other side: fires at once", -25.0f, 1.0f, "BERSERK", false},
      {"35 degrees on the other side: the signed test lets it fire", -35.0f, 1.0f, "BERSERK", false},
      {"35 degrees on the positive side: turns, no strike", 35.0f, 1.0f, "", true},
  };
  // Activated once: each activation clears the soldier's wanted weapon while his hold timer runs,
  // and he would put the pistol away at the next think.
  auto& g = fighting();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    g.release_all_actions();
    g.attack_timer = 0.0f;
    g.berserk_chance = r.berserk_chance;
    target_at(1.5f, side * r.angle * degree);
    sense();
    // The AI last saw the hero a little farther out on the same bearing: the commando's movement
    // faces that point at the end of every fighting think, the thug's own turns face the hero.
    const vector3d hero = target->get_abs_position();
    // For a hero at (0, 0, 1.5) this gives (0, 0, 1.8): the same bearing, but a point 0.3 away
    // that the comparison below can tell from the hero himself.
    ai().last_target_pos = hero * 1.2f;
    loco->faced.clear();
    g.think(0.1f);
    std::string started;
    // The punch is a melee strike and the shot an item action, so both kinds are looked up; the
    // string stays empty when the thug merely turns.
    if (auto* s = first_listed<melee_strike_action>(g)) started = s->anim_name.c_str();
    if (auto* s = first_listed<item_anim_action>(g)) started = s->anim_name.c_str();
    EXPECT_EQ(started, r.expected);
    bool thug_turned = false;
    // Several points may be faced in one think, so one of them at the hero's own position is
    // enough.
    for (const vector3d& p : loco->faced) thug_turned = thug_turned || test::vec_near(p, hero);
    EXPECT_EQ(thug_turned, r.faces);
    // A row that starts no attack says nothing about special_action, so it is checked only after
    // one.
    if (!started.empty()) {
      EXPECT_EQ(g.special_action, started == "PUNCH" ? bossthug_combat_goal::PUNCH : bossthug_combat_goal::PISTOL_SHOT);
    }
    EXPECT_EQ(board(), (std::vector<std::string>{"post_message(Close range combat!,2)"}));
    // Emptied for the next row, which expects exactly one message of its own.
    testing_support::call_log().clear();
    g.release_all_actions();
  }
}

TEST_F(BossthugCombatGoal, taunts_follow_the_hit_on_the_target_and_the_last_special_action) {
  struct row {
    const char* name;
    bool target_hit;
    int special;
    bool draw_above;  // the chance roll's draw
    float height;
    const char* line;  // "event" for the TAUNT event, "" for nothing
    bool redrawn;
  };
  // The special column holds the goal's own values: 1 punch, 2 pistol shot, 3 flashbang. The
  // height row and the last row differ in height alone, so it is the 8 that brings out the
  // terrified line. The last row says nothing and yet draws a new wait, while the two spoken lines
  // after a miss leave the timer at 0.
  const row rows[] = {
      {"hit after a punch, r < 0.5", true, 1, false, 0.0f, "say gun_empty", true},
      {"hit after a punch, r >= 0.5", true, 1, true, 0.0f, "event", true},
      {"hit after a pistol shot, r < 0.4", true, 2, false, 0.0f, "say gun_shoot", true},
      {"hit after the flashbang", true, 3, false, 0.0f, "say flashbang", true},
      {"hit after nothing special", true, 0, false, 0.0f, "event", true},
      {"missed, hero 8 above", false, 1, false, 8.0f, "say terrified", false},
      {"missed after the flashbang", false, 3, false, 0.0f, "say flashbang", false},
      {"missed after a punch", false, 1, false, 0.0f, "", true},
  };
  auto& g = fighting();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    speech->lines.clear();
    speech->said.clear();
    damage_interface& d = damage_of(target);
    d.flags = r.target_hit ? damage_interface::HIT_LAST_FRAME : 0;
    g.special_action = r.special;
    target_at(5.0f, 0.0f, r.height);
    g.taunt_timer = 0.0f;
    // A taunt after a pistol shot rolls against 0.4, one after a punch against 0.5; for the other
    // actions the roll doesn't change the expected line.
    const float threshold = r.special == 2 ? 0.4f : 0.5f;
    // The helper's lower side includes the limit itself, so 0.001 is taken off to land strictly
    // below it: at most 0.499 for a limit of 0.5.
    zv_srand(seed_with_next_draw(r.draw_above, r.draw_above ? threshold : threshold - 0.001f));
    g.taunt();
    std::string got;
    // Spoken lines and speech events are recorded in separate lists; an event, if there is one,
    // replaces the line in the result.
    if (!speech->lines.empty()) got = speech->lines.back();
    if (!speech->said.empty()) {
      EXPECT_EQ(speech->said.back().event, 11);
      got = "event";
    }
    EXPECT_EQ(got, r.line);
    EXPECT_EQ(g.taunt_timer > 0.0f, r.redrawn);
    if (r.redrawn) {
      // The new wait lies within 2 s of taunt_interval: 8 - 2 to 8 + 2.
      EXPECT_GE(g.taunt_timer, 6.0f);
      EXPECT_LE(g.taunt_timer, 10.0f);
    }
  }
}

TEST_F(BossthugCombatGoal, the_taunt_waits_for_a_free_voice_and_a_hero_target) {
  auto& g = fighting();
  target_at(5.0f);
  g.special_action = bossthug_combat_goal::FLASHBANG;
  g.taunt_timer = 0.0f;
  speech->speaking = true;
  g.think(0.1f);
  EXPECT_TRUE(speech->lines.empty());
  speech->speaking = false;
  // Two thinks with a free voice give two lines, because the flashbang taunt doesn't draw a new
  // wait.
  g.think(0.1f);
  g.think(0.1f);
  EXPECT_EQ(speech->lines, (std::vector<std::string>{"say flashbang", "say flashbang"})) << "repeats while free";
}

TEST_F(BossthugCombatGoal, a_destroyed_goal_leaves_no_callback_on_the_thugs_damage_signal) {
  auto& g = fighting();
  // With a sure dodge, a callback left on the signal would show itself by voiding the hit and
  // keeping the points at 100.
  g.melee_dodge_chance = 1.0f;
  for (ai_goal* each : ai().goals) delete each;
  // The pointers in the list and current_goal dangle after the deletes, so both are cleared before
  // anything can use them.
  ai().goals.clear();
  ai().current_goal = nullptr;
  (void)g;
  hit_thug(3);
  EXPECT_EQ(hit_points(), 90) << "nobody voided the hit";
}

}  // namespace
}  // namespace zv


namespace zv {
namespace {

// Kept at namespace scope so that the lambda bound to rec_ent needs no capture; the fixture
// empties it for each case.
std::vector<std::string> hook_log;

// The thug with a level script whose flashbang hook records the entity it is called with.
class BossthugFlashbangHook : public testing_support::thug_test {
protected:
  BossthugFlashbangHook() {
    hook_log.clear();
    install_script_library();
    get_scriptlib_services().register_script_library();
    // Names are logged instead of pointers, with "0" for a null entity, so the expected calls can
    // be written as plain strings.
    bind_global("rec_ent(entity)", [](entity* e) { hook_log.push_back(e != nullptr ? e->id.get_name().c_str() : "0"); });
    table.resolve_parents();
  }
  ~BossthugFlashbangHook() override {
    // The entities go first, while the script objects still exist. The two globals point into exe
    // and are cleared before it is freed.
    entities.clear();
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
  }
  void load_level_script(bool with_hook) {
    std::string source = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";
    // The hook hands its argument straight on to rec_ent, so the log shows the very entity the
    // goal passed.
    if (with_hook) source += "func bossthug_throw_flashbang(entity)\n  BSL LFR _global_slc rec_ent(entity)\n  RET\n";
    exe = std::make_unique<script_executable>();
    testing_support::load_assembled(*exe, folder, source);
    // Both globals must point into the executable just loaded, since the level hook is looked for
    // through them.
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
  }

  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
};

// Both rows throw the flashbang; they differ in whether the level script defines the hook, so the
// second shows that its absence doesn't stop the throw.
TEST_F(BossthugFlashbangHook, each_flashbang_calls_the_level_hook_with_the_thug_and_a_level_without_it_skips_it) {
  struct row {
    const char* name;
    bool with_hook;
    std::vector<std::string> calls;
  };
  const row rows[] = {{"hook defined", true, {"GRUNT"}}, {"hook missing", false, {}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    load_level_script(r.with_hook);
    hook_log.clear();
    auto& g = goal<bossthug_combat_goal>("bossthug_combat:");
    g.activate();
    g.release_all_actions();
    g.hide_timer = 0.0f;
    // Above the default threshold of 90, so the think below decides on the flashbang.
    g.damage_taken = 100.0f;
    put_target({0, 0, 5});
    g.think(0.1f);
    EXPECT_EQ(g.special_action, bossthug_combat_goal::FLASHBANG);
    // Gives the script a step before the log is read, so a hook call still waiting to run is done
    // by then.
    exe->run(0.1f, false);
    EXPECT_EQ(hook_log, r.calls);
    g.release_all_actions();
    // Cleared before exe is freed, as in the destructor, so nothing points into the old script
    // until the next row loads its own.
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
  }
}

}  // namespace
}  // namespace zv
