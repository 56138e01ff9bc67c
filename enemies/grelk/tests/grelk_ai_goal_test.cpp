/*
 * Drives the grelk's base attack goal by hand and checks which weapon starts, how long it runs and
 * what it leaves behind. An attack can enter through consider_attack, which hands over the target
 * relation and rolls under the mode's timer, through do_attack, which goes straight to one weapon,
 * or as a forced attack that waits for think. think then advances the running weapon, and the
 * fixture's logs of triggers, launches, speech and script calls show what came out. Mounted and
 * hand-held weapons keep separate state, which tests clear where it would disturb the next attack.
 */
#include "enemies/grelk/grelk_ai_goal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/actions/weapon_actions.h"
#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "enemies/grelk/tests/grelk_fixture.h"
#include "items/thrown/thrown_item.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using g = grelk_ai_goal;
using testing_support::fatal_text;
using testing_support::grelk_hook_log;

// The helpers work on the goal's public fields, so a test can fix the odds of a choice and then
// watch the chosen weapon frame by frame.
class GrelkAiGoal : public testing_support::grelk_test {
protected:
  // The rider's base goal with his items, riding the glider's weapons, activated.
  grelk_ai_goal& rider() {
    grelk_ai_goal& goal = base_goal();
    give_rider_items();
    goal.find_thrown_weapons(body);
    goal.find_glider_weapons(make_glider());
    goal.activate();
    return goal;
  }
  // Takes the goal made last out of the AI and deletes it.
  void drop(grelk_ai_goal& goal) {
    // Pass only the goal added last, since the list is popped without looking at what it holds.
    // current_goal is cleared as well, so that the AI keeps no pointer to the deleted goal.
    ai().goals.pop_back();
    if (ai().current_goal == &goal) ai().current_goal = nullptr;
    delete &goal;
  }
  // Every chance 0 but the one weapon's.
  static void only(grelk_ai_goal& goal, uint32_t bit) {
    // With a single nonzero weight the pick can land only on that weapon, or on none when its
    // conditions fail, so the outcome no longer depends on luck.
    for (float& c : goal.weapon_chance) c = 0.0f;
    goal.weapon_chance[g::weapon_of(bit)->slot] = 1.0f;
  }
  // Frames of dt until the goal's mounted weapon ends (at most limit seconds).
  void run_mounted(grelk_ai_goal& goal, float dt, float limit, std::vector<float>* times = nullptr,
                   const char* item_id = nullptr) {
    // The limit keeps a weapon that does not end from hanging the test. Each new trigger is
    // stamped with the start time of its frame, so two in one frame get equal times. The count
    // starts at 0, so triggers from before the call would be stamped in the first frame. item_id
    // is required whenever times is given.
    float t = 0.0f;
    int before = 0;
    for (; t < limit && goal.glider_weapon != g::NO_MOUNTED; t += dt) {
      goal.think(dt);
      if (times != nullptr) {
        const int now = triggers_of(item_id);
        for (; before < now; ++before) times->push_back(t);
      }
    }
  }
};

// Each listed key gets its own number, from 100 up, so a key wired to the wrong field reads back a
// wrong value. The file keys are lower case, the run-time names upper case.
TEST_F(GrelkAiGoal, every_key_reads_back_by_its_name_but_the_slide_chance) {
  const char* keys[] = {
      "rocket_blades_chance", "machine_guns_chance", "proximity_grenade_chance", "guided_gourdel_chance",
      "mirv_grenade_chance", "proximity_mine_chance", "flash_bang_chance", "smoke_screen_chance",
      "hallucination_grenade_chance", "napalm_run_chance", "gourdel_pie_chance", "gourdel_missile_chance",
      "rocket_blades_cooldown", "machine_guns_cooldown", "proximity_grenade_cooldown", "guided_gourdel_cooldown",
      "mirv_grenade_cooldown", "proximity_mine_cooldown", "gourdel_missile_cooldown", "flash_bang_cooldown",
      "smoke_screen_cooldown", "hallucination_grenade_cooldown", "napalm_run_cooldown", "gourdel_pie_cooldown",
      "glider_machine_gun_duration", "glider_smoke_screen_duration", "glider_blade_salvo_num",
      "glider_blade_salvo_size", "glider_blade_salvo_reload_time", "glider_blade_reload_time",
      "glider_blade_launch_force", "glider_napalm_salvo_size", "glider_napalm_salvo_reload_time",
      "proximity_mine_thrust_duration", "proximity_mine_launch_force", "prox_mine_dist", "escape_attack_chance",
      "strafe_attack_chance", "dog_fight_attack_chance", "hover_attack_chance", "escape_attack_time",
      "strafe_attack_time", "strafe_slide_attack_time", "dog_fight_attack_time", "hover_attack_time",
      "attack_time_variance", "ultra_close", "too_close", "kinda_close", "kinda_middle", "kinda_far", "too_far",
      "ultra_far", "forward_facing_fudge_factor", "taunt_time", "taunt_variance", "taunt_chance",
      "vision_taunt_chance", "heavy_taunt_chance"};
  std::string text = "strafe_slide_attack_chance 0.25 fidget_time 9 ";
  float value = 100.0f;
  for (const char* k : keys) text += std::string(k) + " " + std::to_string(value++) + " ";
  grelk_ai_goal& goal = base_goal();
  chunk_file file;
  file.open(pooled_string(write_case(text + "chunkend").c_str()), chunk_file::open_read | chunk_file::text_only);
  goal.read_chunk(file);
  value = 100.0f;
  for (const char* k : keys) {
    std::string name(k);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    float out = -1.0f;
    EXPECT_TRUE(goal.get_num(packed_name(name.c_str()), out)) << name;
    EXPECT_EQ(out, value) << name;
    // The added 0.5 shows that set_num writes the field that get_num reads. These values are exact
    // in a float, so plain equality is enough.
    EXPECT_TRUE(goal.set_num(packed_name(name.c_str()), value + 0.5f)) << name;
    goal.get_num(packed_name(name.c_str()), out);
    EXPECT_EQ(out, value + 0.5f) << name;
    ++value;
  }
  // The weapon tables line up with the weapons' bits.
  EXPECT_EQ(goal.weapon_chance[g::weapon_of(g::GOURDEL_MISSILE)->slot], 111.5f);
  // flash_bang_cooldown has index 19 in the list, so the file gave it 119 and the set_num pass
  // made it 119.5. The missile's chance, at index 11, became 111.5 in the same way.
  EXPECT_EQ(goal.weapon_cooldown_time[g::weapon_of(g::FLASH_BANG)->slot], 119.5f);
  EXPECT_EQ(goal.mode_attack_chance[g::STRAFE_SLIDE_MODE], 0.25f) << "a file key";
  float out = 0.0f;
  EXPECT_FALSE(goal.get_num(packed_name("STRAFE_SLIDE_ATTACK_CHANCE"), out)) << "with no run-time name";
  EXPECT_TRUE(goal.get_num(packed_name("FIDGET_TIME"), out));
  EXPECT_EQ(out, 9.0f);
  EXPECT_EQ(reports.debug_output.find("Unknown chunk"), std::string::npos);
}

// The result of set_str tells whether the key is known, not whether the weapon name was good:
// BANANA returns true, prints a warning and leaves the earlier choice in place, while the unknown
// key ATTACK returns false.
TEST_F(GrelkAiGoal, do_attack_now_takes_weapon_names_and_warns_about_others) {
  grelk_ai_goal& goal = base_goal();
  EXPECT_TRUE(goal.set_str(packed_name("DO_ATTACK_NOW"), pooled_string("MIRV_GRENADE")));
  EXPECT_EQ(goal.forced_attack, g::MIRV_GRENADE);
  EXPECT_TRUE(goal.set_str(packed_name("DO_ATTACK_NOW"), pooled_string("GOURDEL_MISSILE")));
  EXPECT_EQ(goal.forced_attack, g::GOURDEL_MISSILE) << "a second one replaces the first";
  EXPECT_TRUE(goal.set_str(packed_name("DO_ATTACK_NOW"), pooled_string("BANANA")));
  EXPECT_EQ(goal.forced_attack, g::GOURDEL_MISSILE);
  EXPECT_NE(reports.debug_output.find("Unknown attack BANANA, for do_attack_now for grelk_ai_goal"), std::string::npos);
  EXPECT_FALSE(goal.set_str(packed_name("ATTACK"), pooled_string("MIRV_GRENADE")));
  EXPECT_EQ(goal.forced_attack, g::GOURDEL_MISSILE);
  EXPECT_NE(reports.debug_output.find("Unknown string ATTACK, for set_str for grelk_ai_goal"), std::string::npos);
}

TEST_F(GrelkAiGoal, each_weapon_fires_only_while_its_conditions_hold) {
  // Several rows sit on either side of a limit: the proximity grenade goes at 24.9 but not at 25,
  // the flash bang at 14 but not at 15. A 0 in both expected columns means that nothing may start.
  struct row {
    const char* what;
    uint32_t bit;
    uint32_t mask;
    float distance;
    bool target_faces_grelk;
    float height;
    bool target_on_floor;
    bool glider_ai;
    int glider_weapon;  // expected
    int throw_kind;     // expected
  };
  const row rows[] = {
      {"blades from behind the target", g::ROCKET_BLADES, g::escape_mask, 10, false, 0, true, false, g::BLADES_RUNNING, 0},
      {"no blades in its front half", g::ROCKET_BLADES, g::escape_mask, 10, true, 0, true, false, 0, 0},
      {"guns from behind", g::MACHINE_GUNS, g::hover_mask, 10, false, 0, true, false, g::GUNS_RUNNING, 0},
      {"the glider fires its guns", g::MACHINE_GUNS, g::hover_mask, 10, false, 0, true, true, g::GUNS_RUNNING, 0},
      {"proximity grenade near", g::PROXIMITY_GRENADE, g::escape_mask, 24.9f, true, 0, true, false, 0, g::THROW},
      {"proximity grenade not at the middle", g::PROXIMITY_GRENADE, g::escape_mask, 25, true, 0, true, false, 0, 0},
      {"the glider never throws", g::PROXIMITY_GRENADE, g::escape_mask, 10, true, 0, true, true, 0, 0},
      {"mirv from the middle on", g::MIRV_GRENADE, g::escape_mask, 25, true, 0, true, false, 0, g::THROW},
      {"no mirv near", g::MIRV_GRENADE, g::escape_mask, 20, true, 0, true, false, 0, 0},
      {"mine from the middle on", g::PROXIMITY_MINE, g::dog_fight_mask, 30, true, 0, true, false, 0, g::LAUNCH},
      {"guided gourdel at any range", g::GUIDED_GOURDEL, g::hover_mask, 90, true, 0, true, false, 0, g::LAUNCH},
      {"flash bang near", g::FLASH_BANG, g::escape_mask, 14, true, 0, true, false, 0, g::THROW},
      {"no flash bang at kinda_close", g::FLASH_BANG, g::escape_mask, 15, true, 0, true, false, 0, 0},
      {"smoke near", g::SMOKE_SCREEN, g::escape_mask, 14, true, 0, true, false, g::SMOKE_RUNNING, 0},
      {"no smoke far", g::SMOKE_SCREEN, g::escape_mask, 16, true, 0, true, false, 0, 0},
      {"hallucination near, any other mask", g::HALLUCINATION_GRENADE, g::HALLUCINATION_GRENADE, 10, true, 0, true,
       false, 0, g::THROW},
      {"napalm on a standing target", g::NAPALM_RUN, g::strafe_mask, 20, true, 0, true, false, g::NAPALM_RUNNING, 0},
      {"no napalm on a target off the floor", g::NAPALM_RUN, g::strafe_mask, 20, true, 0, false, false, 0, 0},
      {"no napalm on a target 3 below", g::NAPALM_RUN, g::strafe_mask, 20, true, -3, true, false, 0, 0},
      {"gourdel pie near", g::GOURDEL_PIE, g::strafe_slide_mask, 10, true, 0, true, false, 0, g::THROW},
      {"a weapon outside the mask", g::NAPALM_RUN, g::escape_mask, 20, true, 0, true, false, 0, 0},
      {"the missile is never weighed", g::GOURDEL_MISSILE, g::GOURDEL_MISSILE | g::escape_mask, 30, true, 0, true,
       false, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh goal for each row keeps the cooldowns, timers and started weapons of one row out of
    // the next.
    grelk_ai_goal& goal = rider();
    goal.is_glider = r.glider_ai;
    only(goal, r.bit);
    // A chance of 1 makes the mode's roll certain, so that the row's own conditions alone decide
    // whether the weapon starts.
    for (float& c : goal.mode_attack_chance) c = 1.0f;
    target_physics->on_floor = r.target_on_floor;
    put_target(r.distance, r.target_faces_grelk, r.height);
    goal.consider_attack(r.mask, &relation);
    EXPECT_EQ(goal.glider_weapon, r.glider_weapon);
    EXPECT_EQ(goal.throw_kind, r.throw_kind);
    drop(goal);
  }
}

TEST_F(GrelkAiGoal, the_mode_timer_gates_the_roll_and_is_rearmed_whatever_the_roll) {
  struct row {
    const char* what;
    uint32_t mask;
    int mode;
    float chance;
    bool weights;
    float lo, hi;  // the re-armed timer
    bool attacks;
  };
  // The timer ranges are a mode's attack time plus or minus 0.5: escape lies around 5, hover and
  // dog fight around 3, both strafes around 0.
  const row rows[] = {
      {"escape rolls and attacks", g::escape_mask, g::ESCAPE_MODE, 1.0f, true, 4.5f, 5.5f, true},
      {"a failed roll still re-arms", g::escape_mask, g::ESCAPE_MODE, 0.0f, true, 4.5f, 5.5f, false},
      {"all weights 0 pick nothing but re-arm", g::escape_mask, g::ESCAPE_MODE, 1.0f, false, 4.5f, 5.5f, false},
      {"hover", g::hover_mask, g::HOVER_MODE, 1.0f, true, 2.5f, 3.5f, true},
      {"dog fight", g::dog_fight_mask, g::DOG_FIGHT_MODE, 1.0f, true, 2.5f, 3.5f, true},
      {"strafe around 0", g::strafe_mask, g::STRAFE_MODE, 1.0f, true, -0.5f, 0.5f, true},
      {"strafe slide around 0", g::strafe_slide_mask, g::STRAFE_SLIDE_MODE, 1.0f, true, -0.5f, 0.5f, true},
      {"any other mask: escape's chance, a new time of 0", g::ROCKET_BLADES, g::ESCAPE_MODE, 1.0f, true, 0.0f, 0.0f,
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    grelk_ai_goal& goal = rider();
    // Weights of 0 let the mode's roll succeed with no weapon left to pick. That is a different
    // path from a failed roll, and both must still re-arm the timer.
    for (float& c : goal.weapon_chance) c = r.weights ? 1.0f : 0.0f;
    goal.mode_attack_chance[r.mode] = r.chance;
    put_target(10.0f);
    goal.consider_attack(r.mask, &relation);
    const float armed = goal.mode_attack_timer[r.mode];
    EXPECT_GE(armed, r.lo);
    EXPECT_LE(armed, r.hi);
    EXPECT_EQ(goal.glider_weapon != 0 || goal.throw_kind != 0, r.attacks);
    // Strafe's new timer can fall on either side of 0, so its rows may take either branch from one
    // run to the next. The row with the single-weapon mask gets exactly 0 and takes the second.
    if (armed > 0.0f) {
      // While the timer runs nothing is considered.
      goal.glider_weapon = goal.throw_kind = 0;
      goal.consider_attack(r.mask, &relation);
      EXPECT_EQ(goal.mode_attack_timer[r.mode], armed);
      EXPECT_EQ(goal.glider_weapon, 0);
    } else {
      // A timer at or below 0 is counted to 0 by the next think.
      goal.think(0.01f);
      EXPECT_EQ(goal.mode_attack_timer[r.mode], 0.0f);
    }
    drop(goal);
  }
}

TEST_F(GrelkAiGoal, the_pick_follows_the_weights_and_the_cooldowns) {
  grelk_ai_goal& goal = rider();
  for (float& c : goal.weapon_chance) c = 0.0f;
  goal.weapon_chance[g::weapon_of(g::ROCKET_BLADES)->slot] = 3.0f;
  goal.weapon_chance[g::weapon_of(g::MACHINE_GUNS)->slot] = 1.0f;
  put_target(10.0f);
  // choose_weapon is called directly, past the mode's timer and roll, so the relation that
  // consider_attack would hand over is set by hand.
  goal.target_relation = &relation;
  int blades = 0, guns = 0;
  for (int i = 0; i < 400; ++i) {
    // Cleared before each pick, so that a weapon left from the previous round is not counted
    // twice.
    goal.glider_weapon = g::NO_MOUNTED;
    goal.choose_weapon(g::escape_mask);
    blades += goal.glider_weapon == g::BLADES_RUNNING;
    guns += goal.glider_weapon == g::GUNS_RUNNING;
  }
  EXPECT_EQ(blades + guns, 400);
  // Weights of 3 and 1 give the blades three quarters of 400 picks, so 300 are expected. The
  // standard deviation is about 8.7, which puts the bounds roughly 3.5 deviations away on each
  // side.
  EXPECT_GT(blades, 270);
  EXPECT_LT(blades, 330);
  // A weapon in its cooldown is out of the choice until it is over.
  goal.glider_weapon = g::NO_MOUNTED;
  goal.weapon_cooldown_time[g::weapon_of(g::ROCKET_BLADES)->slot] = 2.0f;
  goal.do_attack(g::ROCKET_BLADES, nullptr);
  EXPECT_EQ(goal.weapon_cooldown[g::weapon_of(g::ROCKET_BLADES)->slot], 2.0f);
  // No think runs in between, so the 2 s cooldown does not count down. Were the blades still in
  // the choice, twenty gun picks in a row would have a chance of 0.25 to the power of 20.
  for (int i = 0; i < 20; ++i) {
    goal.glider_weapon = g::NO_MOUNTED;
    goal.choose_weapon(g::escape_mask);
    EXPECT_EQ(goal.glider_weapon, g::GUNS_RUNNING);
  }
}

TEST_F(GrelkAiGoal, rocket_blades_fire_three_salvos_of_three_pairs) {
  grelk_ai_goal& goal = rider();
  put_target(10.0f);
  goal.do_attack(g::ROCKET_BLADES, &relation);
  std::vector<float> left;
  // Frames of 0.1 s match the spacing inside a salvo, so each of its frames launches one pair. The
  // nine launches span about 2 s, well inside the 5 s limit.
  run_mounted(goal, 0.1f, 5.0f, &left, "l_blade");
  EXPECT_EQ(goal.glider_weapon, g::NO_MOUNTED);
  EXPECT_EQ(triggers_of("r_blade"), 9);
  ASSERT_EQ(left.size(), 9u);
  // 0.1 s between the launches of a salvo; between salvos the frame that closes one, then the 0.5 s
  // pause (give or take a frame of rounding).
  for (size_t i = 1; i < 9; ++i) {
    const float gap = left[i] - left[i - 1];
    if (i % 3 != 0) {
      EXPECT_NEAR(gap, 0.1f, 1e-3f) << i;
    } else {
      EXPECT_GT(gap, 0.6f - 1e-3f) << i;
      EXPECT_LT(gap, 0.7f + 1e-3f) << i;
    }
  }
  EXPECT_EQ(goal.salvos_done, 3);
}

TEST_F(GrelkAiGoal, napalm_drops_ten_bombs_left_then_right_every_three_tenths) {
  grelk_ai_goal& goal = rider();
  put_target(10.0f);
  goal.do_attack(g::NAPALM_RUN, &relation);
  std::vector<float> times;
  // Frames of 0.05 s are finer than the 0.3 s spacing, so a drop comes at most one frame late. Ten
  // bombs have nine gaps, at most 9 * 0.35 = 3.15 s together, which fits the 5 s limit.
  for (float t = 0.0f; t < 5.0f && goal.glider_weapon != g::NO_MOUNTED; t += 0.05f) {
    const size_t before = weapons.triggers.size();
    goal.think(0.05f);
    // One time per frame is enough because the drops lie about six frames apart, and this keeps
    // times and triggers in step by index.
    if (weapons.triggers.size() > before) times.push_back(t);
  }
  EXPECT_EQ(goal.glider_weapon, g::NO_MOUNTED);
  ASSERT_EQ(weapons.triggers.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(id_of(weapons.triggers[i]), i % 2 == 0 ? "l_napalm" : "r_napalm") << i;
    if (i > 0) {
      const float gap = times[i] - times[i - 1];
      EXPECT_GT(gap, 0.3f - 1e-3f) << i;
      EXPECT_LT(gap, 0.35f + 1e-3f) << i;
    }
  }
}

TEST_F(GrelkAiGoal, machine_guns_fire_both_guns_for_two_seconds) {
  grelk_ai_goal& goal = rider();
  put_target(10.0f);
  goal.do_attack(g::MACHINE_GUNS, &relation);
  goal.think(0.1f);
  std::vector<std::string> guns;
  // Each gun has its own fire action, the left one first. The frame just run has already been
  // taken off time_left, so adding its 0.1 s back must give the full 2 s.
  for (ai_action* a : goal.actions) {
    if (auto* f = dynamic_cast<gun_fire_action*>(a)) {
      guns.push_back(id_of(f->gun.get()));
      EXPECT_FLOAT_EQ(f->time_left + 0.1f, 2.0f);
    }
  }
  EXPECT_EQ(guns, (std::vector<std::string>{"l_ac", "r_ac"}));
  float t = 0.1f;
  for (; t < 5.0f && goal.glider_weapon != g::NO_MOUNTED; t += 0.1f) goal.think(0.1f);
  // t starts at 0.1 for the frame already run, so 2 s of fire end near 2.1. The tolerance allows
  // for one frame more or less and some rounding.
  EXPECT_NEAR(t, 2.1f, 0.15f) << "the weapon ends once its 2 s are over";
}

TEST_F(GrelkAiGoal, the_smoke_screen_calls_its_hook_and_lasts_three_seconds) {
  grelk_ai_goal& goal = rider();
  put_target(10.0f);
  goal.do_attack(g::SMOKE_SCREEN, &relation);
  goal.think(0.1f);
  // A single call of the hook leaves two log entries, the duration with two decimals and then
  // GLIDER, so a second call would show as four.
  ASSERT_EQ(grelk_hook_log.size(), 2u);
  EXPECT_EQ(grelk_hook_log[0], "3.00");
  EXPECT_EQ(grelk_hook_log[1], "GLIDER");
  float t = 0.1f;
  for (; t < 6.0f && goal.glider_weapon != g::NO_MOUNTED; t += 0.1f) goal.think(0.1f);
  EXPECT_NEAR(t, 3.1f, 0.15f);
  EXPECT_EQ(grelk_hook_log.size(), 2u) << "called once";
  // Without the hook in the level the timer still runs.
  global_script_object = nullptr;
  goal.do_attack(g::SMOKE_SCREEN, &relation);
  goal.think(0.1f);
  EXPECT_EQ(goal.glider_weapon, g::SMOKE_RUNNING);
  // The first think after do_attack takes nothing off the timer, which therefore still holds the
  // full 3 s after a frame of 0.1 s.
  EXPECT_FLOAT_EQ(goal.weapon_timer, 3.0f);
}

TEST_F(GrelkAiGoal, a_mounted_weapon_without_its_items_does_not_start_but_cools_down) {
  grelk_ai_goal& goal = base_goal();
  goal.activate();
  put_target(10.0f);
  // The cooldown starts with the attempt, not with the first shot: without a glider none of these
  // weapons starts, yet each one gets the 4 s set here.
  for (uint32_t bit : {g::ROCKET_BLADES, g::MACHINE_GUNS, g::SMOKE_SCREEN, g::NAPALM_RUN}) {
    goal.weapon_cooldown_time[g::weapon_of(bit)->slot] = 4.0f;
    goal.do_attack(bit, &relation);
    EXPECT_EQ(goal.glider_weapon, g::NO_MOUNTED) << bit;
    EXPECT_EQ(goal.weapon_cooldown[g::weapon_of(bit)->slot], 4.0f) << bit;
  }
  // With the glider but a chance of 0.
  goal.find_glider_weapons(make_glider());
  // The guns are present now, but a chance of 0 keeps a mounted weapon from starting even when
  // do_attack names it. A forced mirv differs: it is thrown in spite of a chance of 0.
  goal.weapon_chance[g::weapon_of(g::MACHINE_GUNS)->slot] = 0.0f;
  goal.do_attack(g::MACHINE_GUNS, &relation);
  EXPECT_EQ(goal.glider_weapon, g::NO_MOUNTED);
  // A thrown weapon the grelk does not carry is never drawn.
  goal.do_attack(g::MIRV_GRENADE, &relation);
  EXPECT_EQ(goal.throw_kind, g::NO_THROW);
  EXPECT_TRUE(goal.actions.empty());
  // The throw that could not start still costs the mirv its default cooldown of 1 s.
  EXPECT_EQ(goal.weapon_cooldown[g::weapon_of(g::MIRV_GRENADE)->slot], 1.0f);
}

TEST_F(GrelkAiGoal, a_forced_mirv_is_drawn_then_thrown_from_the_side_the_target_is_on) {
  struct row {
    const char* what;
    float target_z;
    const char* throw_anim;
  };
  const row rows[] = {{"target ahead", 10.0f, "front_throw.anml"}, {"target behind", -10.0f, "back_throw.anml"}};
  // Each clip lasts 0.3 s, or six frames of 0.05 s, so the loops of 20 frames below leave ample
  // room for the draw and then for the throw.
  clips({"DRAW", "FRONT_THROW", "BACK_THROW"}, 0.3f);
  // The animations play through the world's frames; the goal thinks only here.
  ai().set_flags(ai_interface::ACTIVE, false);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    grelk_ai_goal& goal = rider();
    put_target(30.0f);
    // This pose replaces the one from put_target. The grelk faces +z from the origin, so a z of 10
    // is in front of it and -10 behind.
    po p;
    p.set_position({0.0f, 0.0f, r.target_z});
    target->set_rel_po(p);
    goal.set_str(packed_name("DO_ATTACK_NOW"), pooled_string("MIRV_GRENADE"));
    goal.think(0.05f);
    EXPECT_EQ(goal.forced_attack, g::MIRV_GRENADE) << "no relation yet: the attack waits";
    EXPECT_EQ(goal.throw_kind, g::NO_THROW);
    goal.weapon_chance[g::weapon_of(g::MIRV_GRENADE)->slot] = 0.0f;  // forced, never rolled
    // This call supplies the missing relation; the think after it takes up the waiting attack,
    // clears forced_attack and begins the draw.
    goal.consider_attack(g::escape_mask, &relation);
    goal.think(0.05f);
    EXPECT_EQ(goal.forced_attack, 0u);
    EXPECT_EQ(goal.throw_kind, g::THROW);
    EXPECT_EQ(slot(7), "draw.anml");
    EXPECT_EQ(goal.weapon_cooldown[g::weapon_of(g::MIRV_GRENADE)->slot], 1.0f);
    for (int i = 0; i < 20 && goal.throw_kind != g::NO_THROW; ++i) {
      goal.think(0.05f);
      frames(1, 0.05f);
    }
    EXPECT_EQ(goal.throw_kind, g::NO_THROW);
    // throw_kind is back to NO_THROW while the throw action is still listed, so it does not tell
    // that the throw is over. The second loop therefore waits for the action list to empty.
    EXPECT_EQ(listed<glider_throw_action>(goal), 1);
    EXPECT_EQ(slot(7), r.throw_anim);
    for (int i = 0; i < 20 && !goal.actions.empty(); ++i) {
      goal.think(0.05f);
      frames(1, 0.05f);
    }
    // The trigger log is kept across the rows, so the count is 1 after the first row and 2 after
    // the second.
    EXPECT_EQ(triggers_of("mirv_grenade"), &r == rows ? 1 : 2);
    goal.release_all_actions();
    drop(goal);
  }
}

TEST_F(GrelkAiGoal, a_forced_attack_on_the_glider_is_kept_and_never_run) {
  grelk_ai_goal& goal = base_goal();
  // The grelk carries his items here, so it is the glider's role and not a missing grenade that
  // keeps the attack from running.
  give_rider_items();
  goal.find_thrown_weapons(body);
  // activate derives is_glider from the link's name, so the name has to be set before it. The
  // whole name must match: GRELK_GLIDER2 clears the flag at the next activation.
  ai().ensure_vehicle_link().name = pooled_string("GRELK_GLIDER");
  goal.activate();
  EXPECT_TRUE(goal.is_glider);
  put_target(30.0f);
  goal.set_str(packed_name("DO_ATTACK_NOW"), pooled_string("MIRV_GRENADE"));
  goal.consider_attack(g::escape_mask, &relation);
  for (int i = 0; i < 10; ++i) goal.think(0.1f);
  EXPECT_EQ(goal.forced_attack, g::MIRV_GRENADE);
  EXPECT_EQ(goal.throw_kind, g::NO_THROW);
  EXPECT_TRUE(goal.actions.empty());
  // A link of another name is not the glider.
  ai().vehicle_link->name = pooled_string("GRELK_GLIDER2");
  goal.activate();
  EXPECT_FALSE(goal.is_glider);
}

TEST_F(GrelkAiGoal, a_forced_launch_waits_for_the_running_weapon) {
  grelk_ai_goal& goal = rider();
  put_target(30.0f);
  // This hands over the relation but may also start an attack by chance. The three lines after it
  // undo that, leaving the guns as the only running weapon.
  goal.consider_attack(g::escape_mask, &relation);
  goal.glider_weapon = g::NO_MOUNTED;
  goal.throw_kind = g::NO_THROW;
  goal.release_all_actions();
  goal.do_attack(g::MACHINE_GUNS, &relation);
  goal.set_str(packed_name("DO_ATTACK_NOW"), pooled_string("GUIDED_GOURDEL"));
  goal.think(0.1f);
  EXPECT_EQ(goal.forced_attack, g::GUIDED_GOURDEL) << "the guns still run";
  // Thirty frames of 0.1 s outlast the guns' 2 s. Once they end, the pending launch is taken up
  // and forced_attack goes back to 0.
  for (int i = 0; i < 30 && goal.forced_attack != 0; ++i) goal.think(0.1f);
  EXPECT_EQ(goal.forced_attack, 0u);
  EXPECT_EQ(goal.throw_kind, g::LAUNCH);
  // The launch kind is set before the gourdel is triggered, so two more frames are run before the
  // trigger is looked for.
  goal.think(0.1f);
  goal.think(0.1f);
  EXPECT_EQ(triggers_of("guided_gourdel"), 1);
  ASSERT_FALSE(weapons.launches.empty());
  EXPECT_EQ(weapons.launches.back().target, target);
}

TEST_F(GrelkAiGoal, a_hand_attack_still_held_blocks_the_next_and_is_cleared_once_done) {
  grelk_ai_goal& goal = rider();
  put_target(10.0f);
  entity* pie = goal.rider_item(g::weapon_of(g::GOURDEL_PIE)->slot);
  // False covers both an attack just begun and one still pending, so the caller has to look at
  // throw_kind to tell them apart. The refused launch below leaves the kind at THROW.
  EXPECT_FALSE(goal.start_throw(pie, target->get_abs_position(), true));
  EXPECT_EQ(goal.throw_kind, g::THROW);
  EXPECT_FALSE(goal.start_launch(pie, true)) << "pending";
  EXPECT_EQ(goal.throw_kind, g::THROW);
  // An activation clears the kind but keeps the item: the next start only clears it.
  goal.activate();
  // True reports that the old attack is finished and its item let go, not that a launch began: the
  // kind stays NO_THROW, and launching the pie would take another call.
  EXPECT_TRUE(goal.start_launch(pie, true));
  EXPECT_FALSE(goal.item_in_hand.is_set());
  EXPECT_EQ(goal.throw_kind, g::NO_THROW);
}

TEST_F(GrelkAiGoal, the_proximity_mine_is_aimed_ahead_of_the_target) {
  grelk_ai_goal& goal = base_goal();
  auto* mine = new thrown_item(entity_id("proximity_mine"), 0u);
  mine->item_id = pooled_string("proximity_mine");
  body->add_item(mine);
  goal.find_thrown_weapons(body);
  goal.activate();
  // The target 30 ahead, facing sideways: the mine goes 40 along its facing.
  po p;
  p.make_rotate_y(1.57079632679f);
  p.set_position({0.0f, 0.0f, 30.0f});
  target->set_rel_po(p);
  ai().threat.target = entity_handle(target);
  relation.set_other(target);
  // The goal keeps the relation passed here, which is why do_attack can be given a null one on the
  // next line and still find the target.
  goal.consider_attack(g::escape_mask, &relation);
  goal.do_attack(g::PROXIMITY_MINE, nullptr);
  EXPECT_EQ(goal.throw_kind, g::LAUNCH);
  EXPECT_FALSE(goal.throw_front);
  const vector3d facing = target->get_abs_po()->get_z_facing();
  // Only the size is checked, as the sign depends on the sense of the rotation; the expected
  // vector is built from the facing itself and so follows either sign.
  ASSERT_NEAR(std::fabs(facing.x), 1.0f, 1e-4f);
  // Seen from the grelk at the origin the aim point is (40, 0, 30), or -40 in x, at a distance of
  // 50. The unit launch vector is then (0.8, 0, 0.6), with the sign of x following the facing.
  const vector3d expected = (vector3d(0.0f, 0.0f, 30.0f) + facing * 40.0f) * (1.0f / 50.0f);
  EXPECT_NEAR(mine->launch_vec.x, expected.x, 1e-4f);
  EXPECT_NEAR(mine->launch_vec.z, expected.z, 1e-4f);
  EXPECT_EQ(mine->launch_force, 3.0f);
  EXPECT_EQ(mine->thrust_duration, 3.0f);
  goal.release_all_actions();
}

TEST_F(GrelkAiGoal, the_hit_taunt_needs_a_hero_hit_last_frame_and_a_silent_voice) {
  struct row {
    const char* what;
    bool hero;
    bool hit;
    bool speaking;
    float chance;
    bool says;
  };
  // Only the first row meets every condition. Each of the others breaks a single one, so a line
  // spoken there points straight at the check that failed.
  const row rows[] = {
      {"the hero just hit", true, true, false, 1.0f, true},
      {"not the hero", false, true, false, 1.0f, false},
      {"no hit last frame", true, false, false, 1.0f, false},
      {"already speaking", true, true, true, 1.0f, false},
      {"a failed roll", true, true, false, 0.0f, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    grelk_ai_goal& goal = base_goal();
    goal.taunt_chance = r.chance;
    // The target counts as the hero by standing in the world's hero list, so an empty slot turns
    // the same entity into an ordinary target.
    world->heroes[0] = r.hero ? target : nullptr;
    damage_interface* d = target->damage.get();
    if (r.hit) {
      d->flags |= damage_interface::HIT_LAST_FRAME;
    } else {
      d->flags &= static_cast<uint16_t>(~damage_interface::HIT_LAST_FRAME);
    }
    speech->speaking = r.speaking;
    // The speech log is shared by all rows, so it is emptied before this row's lines are counted.
    speech->said.clear();
    put_target(10.0f);
    goal.taunt(0.1f, &relation, g::NO_TAUNT);
    ASSERT_EQ(speech->said.size(), r.says ? 1u : 0u);
    if (r.says) {
      EXPECT_EQ(speech->said[0].event, 11);
      // A spoken line arms the timer at 1 s plus or minus 0.5. An attempt that says nothing leaves
      // it at 0, so silence does not delay the next try.
      EXPECT_GE(goal.taunt_timer, 0.5f);
      EXPECT_LE(goal.taunt_timer, 1.5f);
      // Nothing more while the timer runs.
      goal.taunt(0.1f, &relation, g::NO_TAUNT);
      EXPECT_EQ(speech->said.size(), 1u);
    } else {
      EXPECT_EQ(goal.taunt_timer, 0.0f) << "tried again next frame";
    }
    drop(goal);
  }
}

TEST_F(GrelkAiGoal, heavy_and_vision_lines_come_before_their_weapons) {
  grelk_ai_goal& goal = rider();
  goal.vision_taunt_chance = 1.0f;
  goal.heavy_taunt_chance = 1.0f;
  put_target(10.0f);
  goal.do_attack(g::SMOKE_SCREEN, &relation);
  goal.do_attack(g::NAPALM_RUN, &relation);
  goal.do_attack(g::GUIDED_GOURDEL, &relation);
  // With both chances at 1 the rolls cannot fail, yet three attacks give only two lines, the
  // vision line of the smoke screen first and one heavy line after it.
  EXPECT_EQ(speech->lines, (std::vector<std::string>{"say VISION", "say HEAVY"}));
  goal.heavy_taunt_chance = 0.0f;
  // The hand is emptied and its actions dropped so that the mirv is not held up by the gourdel.
  // The silence that follows then comes from the chance of 0.
  goal.release_all_actions();
  goal.throw_kind = g::NO_THROW;
  goal.item_in_hand.reset();
  goal.do_attack(g::MIRV_GRENADE, &relation);
  EXPECT_EQ(speech->lines.size(), 2u) << "a chance of 0 says nothing";
  goal.release_all_actions();
}

TEST_F(GrelkAiGoal, glider_actions_go_back_to_their_own_pools) {
  grelk_ai_goal& goal = base_goal();
  // The count is compared with this starting value, so actions already in use elsewhere do not
  // upset the test.
  const int throws = glider_throw_action::cache::used_count();
  glider_throw_action* t = glider_throw_action::cache::acquire(&goal);
  glider_launch_action* l = glider_launch_action::cache::acquire(&goal);
  EXPECT_EQ(glider_throw_action::cache::used_count(), throws + 1);
  // The glider's throw must not be drawn from the pool of item_throw_action, or releasing it would
  // put it back among objects of another type.
  EXPECT_EQ(item_throw_action::cache::used_count(), 0);
  t->release();
  l->release();
  EXPECT_EQ(glider_throw_action::cache::used_count(), throws);
  // A second release of the same action is a fatal error rather than a silent no-op, so whoever
  // releases an action must drop the pointer.
  EXPECT_EQ(fatal_text([&] { t->release(); }), "Tried to release an unused ai_action\n");
}

TEST_F(GrelkAiGoal, a_gone_glider_or_item_reads_as_missing) {
  grelk_ai_goal& goal = rider();
  put_target(10.0f);
  entity* glider = goal.glider.get();
  remove(glider);
  // The goal holds the glider by handle, so a removed entity reads as null instead of leaving a
  // stale pointer, and the guns then fail to start as if there had been no glider.
  EXPECT_EQ(goal.glider.get(), nullptr);
  goal.do_attack(g::MACHINE_GUNS, &relation);
  EXPECT_EQ(goal.glider_weapon, g::NO_MOUNTED);
  // A clone keeps the idle settings and the weapon defaults.
  goal.fidget_time = 2.0f;
  goal.weapon_chance[0] = 7.0f;
  ai_goal* copy = goal.clone(&ai());
  auto* c = dynamic_cast<grelk_ai_goal*>(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->fidget_time, 2.0f);
  // The 7 set on the original is not carried over: the clone starts with the default weight of 3,
  // so weapon tuning must be applied to each clone anew.
  EXPECT_EQ(c->weapon_chance[0], 3.0f);
  // The clone was not put in the AI's goal list, so the test has to delete it.
  delete copy;
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Adds a world with real collision shapes, so that the line query made while aiming the mine has
// something to hit.
class GrelkAiGoalWalls : public testing_support::grelk_test {
protected:
  // level is declared before running, so it is built first and destroyed last; the installed world
  // is thus alive for as long as running refers to it.
  GrelkAiGoalWalls() : running(level) {}
  testing_support::box_world level;
  testing_support::box_level::installed running;
};

TEST_F(GrelkAiGoalWalls, a_wall_before_the_mine_point_turns_the_mine_off_it_by_half_its_normal) {
  // A wall across the way at z 10..11: its near face looks back along -z.
  level.add_box({-50.0f, -50.0f, 10.0f}, {50.0f, 50.0f, 11.0f});
  grelk_ai_goal& goal = *new grelk_ai_goal(&ai());
  ai().add_goal(&goal);
  auto* mine = new thrown_item(entity_id("proximity_mine"), 0u);
  mine->item_id = pooled_string("proximity_mine");
  body->add_item(mine);
  goal.find_thrown_weapons(body);
  goal.activate();
  po p;
  p.set_position({0.0f, 0.0f, 30.0f});
  target->set_rel_po(p);  // facing +z: the point lies 70 ahead of the grelk
  ai().threat.target = entity_handle(target);
  relation.set_other(target);
  goal.consider_attack(grelk_ai_goal::escape_mask, &relation);
  goal.do_attack(grelk_ai_goal::PROXIMITY_MINE, nullptr);
  // The list must be known to hold a query before back() is read, since back() on an empty vector
  // is undefined.
  ASSERT_FALSE(level.queries.empty());
  EXPECT_EQ(level.queries.back().filter, 0x2003u);
  // (0, 0, 1) + 0.5 (0, 0, -1): still ahead, at half the length, normalised.
  EXPECT_NEAR(mine->launch_vec.z, 1.0f, 1e-4f);
  EXPECT_NEAR(mine->launch_vec.x, 0.0f, 1e-4f);
  // A wall at a slant shows the half normal.
  goal.release_all_actions();
  // The first mine still counts as a pending hand attack. Without clearing the kind and the item,
  // the second do_attack would not aim a new launch.
  goal.throw_kind = grelk_ai_goal::NO_THROW;
  goal.item_in_hand.reset();
  // The box is taken away so that the slanted plane is the only surface the query can hit.
  level.boxes.clear();
  level.add_half_space(vector3d(0.0f, 0.0f, -1.0f) + vector3d(-1.0f, 0.0f, 0.0f), -10.0f);
  goal.do_attack(grelk_ai_goal::PROXIMITY_MINE, nullptr);
  // With a unit normal of about (-0.71, 0, -0.71), half of it added to (0, 0, 1) gives (-0.35, 0,
  // 0.65), and normalising makes x about -0.48, well past the bound.
  EXPECT_LT(mine->launch_vec.x, -0.1f) << "pushed along the slanted wall's normal";
  goal.release_all_actions();
}

}  // namespace
}  // namespace zv
