/*
 * Exercises commando_goal by putting a soldier, its items and a target into a known state, calling
 * the goal directly and reading its fields, its listed actions and the AI's flags. The weapon
 * tests follow one path: activation sorts carried items into lists by arm and category, scoring
 * and choosing set the wanted weapon, and a think starts the draw, reload or holster action that
 * changes the hand. Because the lists are built at activation, items have to be given, and drawn
 * where needed, before activate is called. Releasing the goal's actions stands in for an animation
 * that has finished, so the next call sees the action as over. Separate groups cover the text keys
 * and named values, a held weapon being destroyed, and what deactivation resets.
 */
#include "enemies/soldiers/commando_goal.h"

#include <gtest/gtest.h>

#include <set>

#include "ai/actions/weapon_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/goals/goal_bits.h"
#include "enemies/soldiers/tests/commando_fixture.h"
#include "entity/base/entity_id.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/melee/melee_item.h"

namespace zv {
namespace {

using testing_support::test_grenade;

class CommandoGoal : public testing_support::commando_test {};

// Feeds a single block holding the whole table to the reader, then asks for each value by its
// upper-case name. Most rows carry a number of their own, so a key stored in a neighbouring field
// shows up as a wrong value.
TEST_F(CommandoGoal, every_key_reads_back_by_its_named_value) {
  struct row {
    const char* key;
    const char* name;
    const char* value;
    float back;
  };
  const row rows[] = {
      {"clips", "NUM_CLIPS", "3", 3.0f},
      {"aim_speed", "AIM_SPEED", "0.8", 0.8f},
      {"boldness", "BOLDNESS", "0.5", 0.5f},
      {"accuracy", "ACCURACY", "0.9", 0.9f},
      {"gun_pref", "GUN_PREF", "2", 2.0f},
      {"melee_pref", "MELEE_PREF", "3", 3.0f},
      {"grenade_pref", "GRENADE_PREF", "4", 4.0f},
      {"rocket_pref", "ROCKET_PREF", "5", 5.0f},
      {"l_arm_reload_time", "L_ARM_RELOAD_TIME", "6", 6.0f},
      {"l_arm_reload_time_var", "L_ARM_RELOAD_TIME_VAR", "7", 7.0f},
      {"r_arm_reload_time", "R_ARM_RELOAD_TIME", "8", 8.0f},
      {"r_arm_reload_time_var", "R_ARM_RELOAD_TIME_VAR", "9", 9.0f},
      {"boldness_time", "BOLDNESS_TIME", "10", 10.0f},
      {"boldness_time_var", "BOLDNESS_TIME_VAR", "11", 11.0f},
      {"flush_chance", "FLUSH_CHANCE", "0.25", 0.25f},
      {"hiding_time", "HIDING_TIME", "12", 12.0f},
      {"hiding_time_var", "HIDING_TIME_VAR", "13", 13.0f},
      {"flush_time", "FLUSH_TIME", "14", 14.0f},
      {"flush_time_var", "FLUSH_TIME_VAR", "15", 15.0f},
      {"weapon_hold_time", "WEAPON_HOLD_TIME", "16", 16.0f},
      {"weapon_hold_time_var", "WEAPON_HOLD_TIME_VAR", "17", 17.0f},
      {"friendly_fire", "FRIENDLY_FIRE", "1", 1.0f},
      {"low_ammo_percent", "LOW_AMMO_PERCENT", "0.3", 0.3f},
      {"auto_pistol_rounds", "AUTO_PISTOL_ROUNDS", "18", 18.0f},
      {"auto_pistol_rounds_var", "AUTO_PISTOL_ROUNDS_VAR", "19", 19.0f},
      {"pistol_rounds", "PISTOL_ROUNDS", "20", 20.0f},
      {"pistol_rounds_var", "PISTOL_ROUNDS_VAR", "21", 21.0f},
      {"auto_rifle_rounds", "AUTO_RIFLE_ROUNDS", "22", 22.0f},
      {"auto_rifle_rounds_var", "AUTO_RIFLE_ROUNDS_VAR", "23", 23.0f},
      {"rifle_rounds", "RIFLE_ROUNDS", "24", 24.0f},
      {"rifle_rounds_var", "RIFLE_ROUNDS_VAR", "25", 25.0f},
      {"auto_shotgun_rounds", "AUTO_SHOTGUN_ROUNDS", "26", 26.0f},
      {"auto_shotgun_rounds_var", "AUTO_SHOTGUN_ROUNDS_VAR", "27", 27.0f},
      {"shotgun_rounds", "SHOTGUN_ROUNDS", "28", 28.0f},
      {"shotgun_rounds_var", "SHOTGUN_ROUNDS_VAR", "29", 29.0f},
      {"close_melee_only", "CLOSE_MELEE_ONLY", "0", 0.0f},
      {"sniper_chance", "SNIPER_CHANCE", "0.4", 0.4f},
      {"sniper_chance_time", "SNIPER_CHANCE_TIME", "30", 30.0f},
      {"sniper_chance_time_var", "SNIPER_CHANCE_TIME_VAR", "31", 31.0f},
      {"sniper_bored_time", "SNIPER_BORED_TIME", "-1", -1.0f},
      {"sniper_bored_time_var", "SNIPER_BORED_TIME_VAR", "32", 32.0f},
      {"sniper_bored_chance", "SNIPER_BORED_CHANCE", "0.6", 0.6f},
  };
  // Joins the table into one line of text such as "clips 3 aim_speed 0.8 ", so keys are also shown
  // to leave the reader at the start of the next key.
  std::string keys;
  for (const row& r : rows) keys += std::string(r.key) + " " + r.value + " ";
  // The value-less keys, each pair's last word winning, and a key of the melee soldier's.
  commando_goal& g = commando(keys + "non_commander commander hunter non_hunter reload_time 4 chunkend");
  for (const row& r : rows) {
    // No row expects -100, so a get_num that reports success without writing its result fails the
    // comparison that follows.
    float out = -100.0f;
    EXPECT_TRUE(g.get_num(packed_name(r.name), out)) << r.name;
    EXPECT_FLOAT_EQ(out, r.back) << r.name;
  }
  float out = -1.0f;
  EXPECT_TRUE(g.get_num(packed_name("COMMANDER"), out));
  EXPECT_EQ(out, 1.0f);
  EXPECT_TRUE(g.get_num(packed_name("HUNTER"), out));
  EXPECT_EQ(out, 0.0f);
  EXPECT_TRUE(g.get_num(packed_name("RELOAD_TIME"), out));
  EXPECT_EQ(out, 4.0f);
  EXPECT_EQ(g.type_name, packed_name("COMMANDO"));
  // Covers the names that have no row as well: a key the reader did not recognise would be
  // reported in the debug output.
  EXPECT_EQ(reports.debug_output.find("Unknown chunk"), std::string::npos);
  // A copy for another AI keeps every tuning value.
  ai_goal* copy = g.clone(&ai());
  for (const row& r : rows) {
    EXPECT_TRUE(copy->get_num(packed_name(r.name), out)) << r.name;
    EXPECT_FLOAT_EQ(out, r.back) << r.name;
  }
  // The clone belongs to the caller, so the test deletes it itself.
  delete copy;
}

// Named values travel as floats, while counts and flags are stored as whole numbers. The fraction
// is cut towards zero, so 2.7 becomes 2 and -1.5 becomes -1. Flags are cut first and tested
// afterwards: 0.5 turns into 0 and reads as off, while -2 is non-zero and reads back as 1.
TEST_F(CommandoGoal, named_values_truncate_integers_and_flags) {
  commando_goal& g = commando();
  struct row {
    const char* name;
    float set;
    float back;
  };
  const row rows[] = {
      {"NUM_CLIPS", 2.7f, 2.0f},          {"NUM_CLIPS", -1.5f, -1.0f},   {"FRIENDLY_FIRE", 0.5f, 0.0f},
      {"FRIENDLY_FIRE", -2.0f, 1.0f},     {"COMMANDER", 1.0f, 1.0f},     {"PISTOL_ROUNDS", 3.99f, 3.0f},
      {"HUNTER", 0.0f, 0.0f},             {"ACCURACY", 0.25f, 0.25f},
  };
  for (const row& r : rows) {
    EXPECT_TRUE(g.set_num(packed_name(r.name), r.set)) << r.name;
    float out = -100.0f;
    EXPECT_TRUE(g.get_num(packed_name(r.name), out));
    EXPECT_FLOAT_EQ(out, r.back) << r.name << " " << r.set;
  }
  // A name that belongs to the melee soldier must still be accepted through the commando and reach
  // the inherited field.
  EXPECT_TRUE(g.set_num(packed_name("MOVE_TIME"), 9.0f)) << "the melee soldier's values";
  EXPECT_FLOAT_EQ(g.move_time, 9.0f);
}

// Priority is 0 without a target and 1 with one. A running action also keeps it at 1 after the
// target is gone, so that the goal is not dropped halfway through an animation.
TEST_F(CommandoGoal, priority_holds_while_an_action_runs) {
  commando_goal& g = commando();
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  aim_at_target();
  EXPECT_EQ(g.compute_priority(0.1f), 1.0f);
  // An empty handle takes the target away again, which leaves the action as the remaining reason
  // for a priority of 1.
  ai().threat.target = entity_handle();
  clips({"WAVE"});
  g.start_action(anim_action::cache::acquire(&g));
  EXPECT_EQ(g.compute_priority(0.1f), 1.0f) << "no target, an action to finish";
}

// The arm comes from the limb the item is drawn to: 1 for the left hand's exact bone name and 0,
// the right, for the other names tried. A stray L is not enough, as "BIP01 L R HAND" and "LHAND"
// show. The category comes from the item's class.
TEST_F(CommandoGoal, records_sort_by_drawn_limb_and_kind) {
  struct row {
    const char* limb;
    int arm;
  };
  const row rows[] = {{"BIP01 R HAND", 0}, {"BIP01 L HAND", 1}, {"BIP01 L R HAND", 0}, {"LHAND", 0}, {"", 0}};
  for (const row& r : rows) {
    gun g(entity_id::make_unique(), 0u);
    g.drawn_limb = pooled_string(r.limb);
    EXPECT_EQ(weapon_record(&g).arm, r.arm) << r.limb;
  }
  gun g(entity_id::make_unique(), 0u);
  melee_item m(entity_id::make_unique(), 0u);
  test_grenade t(entity_id::make_unique(), 0u);
  handheld_item plain(entity_id::make_unique(), 0u);
  EXPECT_EQ(weapon_record(&g).category, weapon_record::GUN);
  EXPECT_EQ(weapon_record(&m).category, weapon_record::MELEE);
  EXPECT_EQ(weapon_record(&t).category, weapon_record::GRENADE);
  EXPECT_EQ(weapon_record(&plain).category, weapon_record::NONE) << "no record kind";
}

// Activation files four carried items: a gun for either hand, a club, and a plain handheld item
// that has no category and is therefore not counted. The count of 3 and the list sizes depend on
// that exclusion.
TEST_F(CommandoGoal, lists_are_built_by_arm_and_category) {
  gun* right = pistol();
  gun* left = pistol("BIP01 L HAND");
  melee_item* m = club();
  give<handheld_item>(0.0f, 10.0f, handheld_item::AI_MID);
  // Drawn before activation, because that is when the goal looks for what is already in the hands.
  draw(left);
  commando_goal& g = commando();
  g.activate();
  EXPECT_EQ(g.weapon_count, 3);
  ASSERT_EQ(g.list(0, weapon_record::GUN).size(), 1u);
  EXPECT_EQ(g.list(0, weapon_record::GUN)[0].get_item(), right);
  ASSERT_EQ(g.list(1, weapon_record::GUN).size(), 1u);
  EXPECT_EQ(g.list(1, weapon_record::GUN)[0].get_item(), left);
  ASSERT_EQ(g.list(0, weapon_record::MELEE).size(), 1u);
  EXPECT_EQ(g.list(0, weapon_record::MELEE)[0].get_item(), m);
  EXPECT_EQ(g.held[1].get_item(), left) << "the drawn item is found in its hand";
  EXPECT_EQ(g.held[0].get_item(), nullptr);
  // An item given later is never listed.
  pistol();
  // A second activation keeps the lists of the first, so the count stays at 3 although the soldier
  // now carries another pistol.
  g.deactivate();
  g.activate();
  EXPECT_EQ(g.weapon_count, 3);
}

// The score is 1 at the preferred distance, falls in a straight line to 0 at the limits of the
// range, and is -1 outside them. The preferred point lies 15% into the range for the near class,
// 50% for mid and 85% for far. For the rifle that is 5 + 0.85 * 55 = 51.75, so at 30 the score is
// 1 - (51.75 - 30) / (51.75 - 5), about 0.53. A negative distance means none is known and gives
// full marks.
TEST_F(CommandoGoal, score_by_range_band) {
  commando_goal& g = commando();
  struct row {
    const char* what;
    float lo, hi;
    uint32_t range_class;
    float distance;
    float score;
  };
  const row rows[] = {
      {"pistol at 30: out of range", 0.0f, 15.0f, handheld_item::AI_NEAR, 30.0f, -1.0f},
      {"pistol at its preferred 2.25", 0.0f, 15.0f, handheld_item::AI_NEAR, 2.25f, 1.0f},
      {"pistol at its far limit", 0.0f, 15.0f, handheld_item::AI_NEAR, 15.0f, 0.0f},
      {"rifle at 30", 5.0f, 60.0f, handheld_item::AI_FAR, 30.0f, 1.0f - 21.75f / 46.75f},
      {"mid class at the middle", 0.0f, 10.0f, handheld_item::AI_MID, 5.0f, 1.0f},
      {"mid class half way down", 0.0f, 10.0f, handheld_item::AI_MID, 2.5f, 0.5f},
      {"no distance", 0.0f, 10.0f, handheld_item::AI_MID, -1.0f, 1.0f},
      {"band of no width, on it", 10.0f, 10.0f, handheld_item::AI_MID, 10.0f, 1.0f},
      {"band of no width, off it", 10.0f, 10.0f, handheld_item::AI_MID, 9.0f, -1.0f},
  };
  for (const row& r : rows) {
    gun it(entity_id::make_unique(), 0u);
    it.min_range = r.lo;
    it.max_range = r.hi;
    it.ai_flags = handheld_item::AI_PISTOL | r.range_class;
    weapon_record rec(&it);
    EXPECT_NEAR(rec.score(r.distance, g), r.score, 1e-5f) << r.what;
    // The record remembers its result, so last_score has to match the returned value, refusals
    // included.
    EXPECT_NEAR(rec.last_score, r.score, 1e-5f) << r.what;
  }
}

// A weapon with nothing to fire scores -1 whatever the distance. An empty gun still counts while
// there are clips to reload from, and a negative clip count stands for an endless supply.
TEST_F(CommandoGoal, score_refuses_empty_weapons) {
  commando_goal& g = commando();
  gun it(entity_id::make_unique(), 0u);
  empty_clip(&it);
  weapon_record rec(&it);
  g.clips = 0;
  EXPECT_EQ(rec.score(5.0f, g), -1.0f) << "no clip to reload with";
  g.clips = -1;
  EXPECT_GT(rec.score(5.0f, g), 0.0f) << "endless clips";
  test_grenade t(entity_id::make_unique(), 0u);
  // The limit lies beyond the distance of 5, so being too far away cannot be the reason for the
  // refusal below.
  t.max_range = 20.0f;
  t.set_count(0);
  EXPECT_EQ(weapon_record(&t).score(5.0f, g), -1.0f) << "no grenades left";
  weapon_record gone;
  EXPECT_EQ(gone.score(5.0f, g), -1.0f) << "no item";
}

// At 30 metres the pistol is past its limit of 15 and scores -1, which leaves the rifle. A single
// think has to carry this from choice to action.
TEST_F(CommandoGoal, chooses_the_rifle_at_thirty_metres_and_draws_it) {
  clips({"DRAW"});
  pistol();
  gun* r = rifle();
  commando_goal& g = commando();
  g.activate();
  think_at(g, 30.0f);
  EXPECT_EQ(g.wanted_weapon[0].get_item(), r);
  // The hand's record is filled as soon as the draw starts, while the action is still listed, so
  // held means claimed by the hand and not yet ready to fire.
  EXPECT_EQ(g.held[0].get_item(), r);
  auto* d = listed_action<draw_weapon_action>(g);
  ASSERT_NE(d, nullptr) << "the draw runs";
  EXPECT_EQ(d->item.get(), r);
  // The hold time is rolled when the weapon is chosen and keeps the goal from changing its mind on
  // the next think.
  EXPECT_GE(g.weapon_hold_timer[0], 8.0f);
  EXPECT_LE(g.weapon_hold_timer[0], 12.0f);
  EXPECT_EQ(g.combat_mode, commando_goal::FIGHT);
}

// The left pistol would be usable at 10 metres, since its range ends at 15, so the refusal has to
// come from the rifle in the right hand. The wanted weapon must stay empty as well, or a later
// think could draw into a hand that is in use.
TEST_F(CommandoGoal, a_two_handed_gun_keeps_the_left_hand_free) {
  draw(rifle());
  pistol("BIP01 L HAND");
  commando_goal& g = commando();
  g.activate();
  EXPECT_FALSE(g.choose_weapon(1, 10.0f, weapon_record::GUN));
  EXPECT_EQ(g.wanted_weapon[1].get_item(), nullptr);
}

TEST_F(CommandoGoal, dual_pistols_are_held_together) {
  gun* right = pistol();
  gun* left = pistol("BIP01 L HAND");
  // Both guns need the dual flag here. The right hand chooses first, and its choice must not block
  // the left one.
  right->ai_flags |= handheld_item::AI_DUAL;
  left->ai_flags |= handheld_item::AI_DUAL;
  commando_goal& g = commando();
  g.activate();
  EXPECT_TRUE(g.choose_weapon(0, 3.0f, weapon_record::GUN));
  EXPECT_TRUE(g.choose_weapon(1, 3.0f, weapon_record::GUN));
  EXPECT_EQ(g.wanted_weapon[0].get_item(), right);
  EXPECT_EQ(g.wanted_weapon[1].get_item(), left);
}

// Shows the three meanings of the clip count with an empty gun in hand: 2 reloads and drops to 1,
// -1 reloads and stays at -1, and 0 cannot reload, so the gun is holstered.
TEST_F(CommandoGoal, an_empty_gun_reloads_or_goes_away_by_clips) {
  struct row {
    int clips;
    bool reloads;
  };
  int n = 0;
  for (const row r : {row{2, true}, row{-1, true}, row{0, false}}) {
    // Every row gets a body under a new name, so items and actions from the row before do not
    // carry over.
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    clips({"RELOAD_GUN", "HOLSTER"});
    commando_goal& g = commando("clips " + std::to_string(r.clips) + " chunkend");
    gun* p = pistol();
    draw(p);
    empty_clip(p);
    g.activate();
    // Wanting the gun already in hand, with time left on the hold timer, keeps the goal from
    // choosing afresh, so the think has to deal with the empty gun itself.
    g.wanted_weapon[0] = g.held[0];
    g.weapon_hold_timer[0] = 5.0f;
    think_at(g, 5.0f);
    EXPECT_EQ(listed_action<reload_action>(g) != nullptr, r.reloads) << r.clips;
    EXPECT_EQ(listed_action<holster_weapon_action>(g) != nullptr, !r.reloads) << r.clips;
    if (!r.reloads) {
      EXPECT_EQ(g.held[0].get_item(), nullptr) << "the hand is emptied";
      EXPECT_EQ(g.list(0, weapon_record::GUN)[0].score(5.0f, g), -1.0f);
      g.deactivate();
      continue;
    }
    EXPECT_EQ(g.reloading_gun.get(), p);
    // The reload ends: a clip is used, an endless supply stays endless.
    g.release_all_actions();
    // The reload was released and not played through, so the test fills the gun by hand. The next
    // think then sees a finished reload and charges the clip for it.
    p->rounds_left = 10;
    think_at(g, 5.0f);
    EXPECT_EQ(g.clips, r.clips > 0 ? r.clips - 1 : r.clips);
    EXPECT_EQ(g.reloading_gun.get(), nullptr);
    g.deactivate();
  }
}

// At 20 metres the pistol is beyond its limit of 15. The remaining hold time does not save it: the
// holster action starts, and both the held and the wanted record are cleared in the same think,
// before the animation is over.
TEST_F(CommandoGoal, a_weapon_out_of_its_band_is_put_away) {
  clips({"HOLSTER"});
  gun* p = pistol();
  draw(p);
  commando_goal& g = commando();
  g.activate();
  g.wanted_weapon[0] = g.held[0];
  g.weapon_hold_timer[0] = 5.0f;
  think_at(g, 20.0f);
  auto* h = listed_action<holster_weapon_action>(g);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->item.get(), p);
  EXPECT_EQ(g.held[0].get_item(), nullptr);
  EXPECT_EQ(g.wanted_weapon[0].get_item(), nullptr);
}

// Deactivation starts a countdown of 5 seconds that runs inside compute_priority, which is called
// on the goal while it is inactive. When it expires, the goal holsters the gun and asks for
// priority until that is done.
TEST_F(CommandoGoal, weapons_are_put_away_five_seconds_out_of_combat) {
  clips({"HOLSTER"});
  gun* p = pistol();
  draw(p);
  commando_goal& g = commando();
  ai().current_goal = &g;
  g.activate();
  g.deactivate();
  EXPECT_FLOAT_EQ(g.holster_delay, 5.0f);
  // 49 steps of 0.1 make 4.9 seconds, just short of the delay. The next step lands on about 5.0,
  // where rounding decides, so the one after it is 0.11 to go clearly past the end.
  for (int i = 0; i < 49; ++i) g.compute_priority(0.1f);
  EXPECT_TRUE(g.actions.empty()) << "not yet";
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  g.compute_priority(0.11f);
  auto* h = listed_action<holster_weapon_action>(g);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->item.get(), p);
  EXPECT_TRUE(g.holstering);
  EXPECT_EQ(g.compute_priority(0.1f), 1.0f) << "kept to finish putting it away";
  // Once the holster ends the goal lets go.
  g.release_all_actions();
  // The goal notices that the holster action is gone during its next priority call, so one more
  // call is needed before the flag drops.
  g.compute_priority(0.1f);
  EXPECT_FALSE(g.holstering);
}

TEST_F(CommandoGoal, in_combat_the_weapons_stay_out) {
  gun* p = pistol();
  draw(p);
  commando_goal& g = commando();
  g.activate();
  g.deactivate();
  // Set after deactivate, because deactivation clears this flag. The 60 steps below make 6
  // seconds, longer than the holster delay, so the flag is what keeps the gun out.
  ai().flags |= slugger2_goal::IN_COMBAT;
  for (int i = 0; i < 60; ++i) g.compute_priority(0.1f);
  EXPECT_TRUE(g.actions.empty());
}

// Melee mode needs a soldier without a gun. One with a club also needs the target to be near its
// own level: 2.5 above still counts and 3 does not. With a gun it fights normally even at arm's
// length.
TEST_F(CommandoGoal, melee_mode_by_weapons_and_height) {
  struct row {
    const char* what;
    bool gun, melee;
    float height;
    int mode;
  };
  const row rows[] = {
      {"melee items only, level", false, true, 0.0f, commando_goal::MELEE_MODE},
      {"melee items only, 2.5 above", false, true, 2.5f, commando_goal::MELEE_MODE},
      {"melee items only, 3 above", false, true, 3.0f, commando_goal::FIGHT},
      {"no weapons", false, false, 1.0f, commando_goal::MELEE_MODE},
      {"a gun", true, false, 0.0f, commando_goal::FIGHT},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    if (r.gun) pistol();
    if (r.melee) club();
    commando_goal& g = commando();
    g.activate();
    think_at(g, 2.0f, r.height);
    EXPECT_EQ(g.combat_mode, r.mode) << r.what;
  }
}

// With equal preferences both categories turn up while fighting, but a flush rules melee out
// entirely, since a target behind cover is not within reach of a club.
TEST_F(CommandoGoal, flushing_doubles_grenades_and_drops_melee) {
  club();
  give<test_grenade>(0.0f, 30.0f, handheld_item::AI_HAND_GRENADE);
  commando_goal& g = commando("melee_pref 1 grenade_pref 1 chunkend");
  g.activate();
  std::set<int> fighting, flushing;
  int grenades_in_flush = 0;
  // With two equally likely categories, 200 draws make it practically impossible for one of them
  // not to appear, so the set comparison is stable although the choice is random.
  for (int i = 0; i < 200; ++i) {
    g.combat_mode = commando_goal::FIGHT;
    fighting.insert(g.choose_category(0));
    g.combat_mode = commando_goal::FLUSH;
    const int c = g.choose_category(0);
    flushing.insert(c);
    grenades_in_flush += c == weapon_record::GRENADE;
  }
  EXPECT_EQ(fighting, (std::set<int>{weapon_record::MELEE, weapon_record::GRENADE}));
  EXPECT_EQ(flushing, (std::set<int>{weapon_record::GRENADE}));
  EXPECT_EQ(grenades_in_flush, 200);
  // Nothing to choose from: no category.
  EXPECT_EQ(g.choose_category(1), weapon_record::NONE);
}

// With both preferences at 1, grenades take 1 / (1 + 1), a half, in a fight and 2 / (1 + 2), about
// 0.67, in a flush. Over 3000 draws the spread is below 0.01, so the bounds sit several deviations
// away from chance and still keep the two modes apart.
TEST_F(CommandoGoal, flushing_weighs_grenades_twice_against_guns) {
  pistol();
  give<test_grenade>(0.0f, 30.0f, handheld_item::AI_HAND_GRENADE);
  commando_goal& g = commando("gun_pref 1 grenade_pref 1 chunkend");
  g.activate();
  struct row {
    int mode;
    double lo, hi;  // the share of grenades
  };
  for (const row r : {row{commando_goal::FIGHT, 0.45, 0.55}, row{commando_goal::FLUSH, 0.62, 0.71}}) {
    g.combat_mode = r.mode;
    int grenades = 0;
    const int draws = 3000;
    for (int i = 0; i < draws; ++i) grenades += g.choose_category(0) == weapon_record::GRENADE;
    const double share = static_cast<double>(grenades) / draws;
    EXPECT_GT(share, r.lo) << r.mode;
    EXPECT_LT(share, r.hi) << r.mode;
  }
}

// Runs the goal first without a target and then with a target but no items, so the empty lists and
// empty hands are walked through by think, manage_weapons and choose_weapon.
TEST_F(CommandoGoal, no_target_and_no_weapons_do_not_trouble_it) {
  commando_goal& g = commando();
  g.activate();
  g.think(0.1f);
  aim_at_target();
  put_target({0.0f, 0.0f, 4.0f});
  g.think(0.1f);
  g.manage_weapons(0.1f, 0.0f, 4.0f);
  EXPECT_FALSE(g.choose_weapon(0, 4.0f, weapon_record::GUN));
  // A bare number in place of a category constant must also come back as no choice.
  EXPECT_FALSE(g.choose_weapon(0, 4.0f, 7));
  g.deactivate();
  EXPECT_EQ(ai().flags & slugger2_goal::IN_COMBAT, 0u);
}

// The aim error is renewed from compute_priority while a gun is in hand. At an accuracy of 0.5 it
// stays within 1.5 on each axis and is not zero.
TEST_F(CommandoGoal, aim_error_follows_accuracy_while_a_gun_is_held) {
  draw(pistol());
  commando_goal& g = commando("accuracy 0.5 chunkend");
  g.activate();
  g.compute_priority(0.1f);
  EXPECT_FLOAT_EQ(g.aim_error_timer, 0.35f);
  EXPECT_LE(std::fabs(g.aim_error.x), 1.5f);
  EXPECT_LE(std::fabs(g.aim_error.y), 1.5f);
  EXPECT_LE(std::fabs(g.aim_error.z), 1.5f);
  EXPECT_GT(g.aim_error.length2(), 0.0f);
  // An empty record takes the gun out of the hand without a holster action, so the timer's return
  // to 0 depends on the hand alone.
  g.held[0] = weapon_record();
  g.compute_priority(0.1f);
  EXPECT_EQ(g.aim_error_timer, 0.0f) << "no gun held";
}

// Tries a word where a number belongs in three readers: the melee soldier's, the commando's and
// the user commando's. In the last one a key without a value comes first, so the bad value is met
// in the middle of the block. The report has to name the text file so that its writer can find the
// mistake.
TEST_F(CommandoGoal, a_word_for_a_number_is_the_readers_fatal_report) {
  struct row {
    const char* label;
    const char* keys;
  };
  const row rows[] = {
      {"slugger2:", "reload_time quickly"},
      {"commando:", "clips many"},
      {"user_commando:", "hunter aim_speed fast"},
  };
  for (const row& r : rows) {
    const std::string report = testing_support::fatal_text([&] { goal<ai_goal>(r.label, r.keys); });
    EXPECT_FALSE(report.empty()) << r.label;
    EXPECT_NE(report.find(".TXT'"), std::string::npos) << r.label << ": names the file: " << report;
  }
}

// Goes through the label in the text and not the class, so the cast checks that "commando:" is
// tied to the right type. The first fire check falls within 0.1 seconds.
TEST_F(CommandoGoal, the_factory_makes_a_commando) {
  ai_goal* g = &goal<ai_goal>("commando:", "clips 2 aim_speed 0.8 accuracy 0.9 non_hunter rifle_rounds 2 rifle_rounds_var 2 chunkend");
  auto* c = dynamic_cast<commando_goal*>(g);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->clips, 2);
  EXPECT_FALSE(c->hunter);
  EXPECT_EQ(c->rifle_rounds_var, 2);
  EXPECT_GE(c->fire_check_timer, 0.0f);
  EXPECT_LE(c->fire_check_timer, 0.1f);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

class CommandoGoalScrub : public testing_support::soldier_test {};

// The goal's records must notice when their item is destroyed elsewhere: they read as null at
// once, and the listed record scores -1. The following think and priority call then have to clear
// the hand, and the goal must also keep running after its target has been removed.
TEST_F(CommandoGoalScrub, a_weapon_destroyed_while_held_reads_as_gone) {
  auto* p = new gun(entity_id::make_unique(), 0u);
  // Carried and drawn flags are set by hand before activation, so that activate lists the gun and
  // finds it in the right hand.
  p->item_flags |= carried_item::BRAIN_WEAPON;
  p->flags |= handheld_item::DRAWN;
  body->add_item(p);
  commando_goal& g = goal<commando_goal>("commando:");
  g.activate();
  ASSERT_EQ(g.held[0].get_item(), p);
  delete p;
  EXPECT_EQ(g.held[0].get_item(), nullptr);
  EXPECT_EQ(g.list(0, weapon_record::GUN)[0].score(5.0f, g), -1.0f);
  aim_at_target();
  put_target({0.0f, 0.0f, 5.0f});
  g.think(0.1f);
  g.compute_priority(0.1f);
  // Looks at the handle itself and not at what it resolves to, since get_item already gave null
  // before the goal had run.
  EXPECT_FALSE(g.held[0].item.is_set()) << "the hand is emptied";
  g.deactivate();
  remove(target);
  g.compute_priority(0.1f);
  g.think(0.1f);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

class CommandoGoalLifecycle : public testing_support::soldier_test {};

// Puts aimers, arm animations, aim flags and combat mode out of their resting state and expects
// deactivate to restore them. Whatever it left behind would go on moving the arms under the next
// goal.
TEST_F(CommandoGoalLifecycle, deactivation_stands_the_arms_down) {
  for (const char* n : {"R_ARM", "L_ARM", "CHEST"}) {
    auto* a = new aimer(&ai(), packed_name(n));
    a->enabled = true;
    // Differs from the resting speed of 1.0 so that the reset can be seen below.
    a->speed_scale = 0.65f;
    ai().aimers.push_back(a);
  }
  clips({"COMBAT_IDLE", "AIM_R", "AIM_L"});
  commando_goal& g = goal<commando_goal>("commando:");
  aim_at_target();
  g.activate();
  EXPECT_FLOAT_EQ(g.attack_timer, 0.2f) << "a first strike waits a little";
  EXPECT_EQ(g.combat_mode, commando_goal::FIGHT);
  goal_bits::play(g, "AIM_R", 4, 0xA05);
  goal_bits::play(g, "AIM_L", 5, 0xA05);
  ASSERT_EQ(slot(4), "aim_r.anml");
  ASSERT_EQ(slot(5), "aim_l.anml");
  g.aiming[0] = g.aim_paused[1] = true;
  g.combat_mode = commando_goal::HIDE;
  ai().flags |= commando_goal::TWO_HANDED_AIM;
  g.deactivate();
  for (int s : {0, 4, 5}) EXPECT_EQ(slot(s), "") << s;
  for (aimer* a : ai().aimers) {
    EXPECT_FALSE(a->enabled) << a->name.c_str();
    EXPECT_FLOAT_EQ(a->speed_scale, 1.0f) << a->name.c_str();
  }
  EXPECT_FALSE(g.aiming[0]);
  EXPECT_FALSE(g.aim_paused[1]);
  EXPECT_EQ(g.combat_mode, commando_goal::FIGHT);
  EXPECT_EQ(ai().flags & (commando_goal::TWO_HANDED_AIM | slugger2_goal::IN_COMBAT), 0u);
  EXPECT_FLOAT_EQ(g.holster_delay, 5.0f);
  // Already putting weapons away: the next try comes at once.
  g.activate();
  // Set by hand to stand for a deactivation that interrupts the holstering. The retry then waits
  // 0.1 seconds in place of the full 5.
  g.holstering = true;
  g.deactivate();
  EXPECT_FLOAT_EQ(g.holster_delay, 0.1f);
  EXPECT_FALSE(g.holstering);
}

// With a newly acquired threat, one think marks a hunter as engaged. The mark is cleared and the
// hunter setting turned off before the second think, so a mark found afterwards could only have
// come from that think.
TEST_F(CommandoGoalLifecycle, a_hunter_takes_up_a_new_target_as_engaged) {
  commando_goal& g = goal<commando_goal>("commando:");
  aim_at_target();
  ai().flags |= ai_component::THREAT_ACQUIRED;
  g.think(0.0f);
  EXPECT_NE(ai().flags & ai_component::ENGAGED, 0u);
  ai().clear_engaged();
  g.hunter = false;
  g.think(0.0f);
  EXPECT_EQ(ai().flags & ai_component::ENGAGED, 0u) << "a non-hunter is left as it was";
}

}  // namespace
}  // namespace zv
