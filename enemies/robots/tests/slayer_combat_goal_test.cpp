/*
 * Tests the slayer's combat goal by calling its steps directly (activate, think, attack, move and
 * can_attack) without running the goal choice. Chance is kept out by giving one attack a chance of
 * 1 and the others 0, or by checking bounds instead of exact values. The target's place reaches
 * can_attack and move through target_relation, so a test that skips think has to fill it first.
 * Results are read from the goal's actions and timers, the recorded moves, the sidestep target and
 * the damages noted by the fixture's weapon hooks.
 */
#include "enemies/robots/slayer_combat_goal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/actions/anim_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/weapon_actions.h"
#include "ai/locomotion/crawl_locomotion.h"
#include "core/math/po.h"
#include "entity/base/tests/entity_support.h"
#include "enemies/robots/tests/robots_b_fixture.h"

namespace zv {
namespace {

// A crawling body whose wall and zip answers the test sets.
class clinging_crawl : public crawl_locomotion {
public:
  using crawl_locomotion::crawl_locomotion;
  // Both answers come from plain fields, so a test can put the body on a wall or into a zip
  // without geometry or a crawl command.
  bool is_on_wall() const override { return on_wall; }
  bool current_command_is_zip() const override { return zip; }
  bool on_wall = false;
  bool zip = false;
};

class SlayerCombatGoal : public testing_support::robots_b_test {
protected:
  SlayerCombatGoal() {
    // Activation needs both arm aimers. They are added to the first body only, so a body made
    // later in a test has none.
    right = add_aimer("R_ARM");
    left = add_aimer("L_ARM");
  }
  slayer_combat_goal& slayer(const std::string& keys = "") { return goal<slayer_combat_goal>("slayer_combat:", keys); }
  // The range tables rest on these numbers: the guns' 4 to 20, for instance, allows attacks from
  // 0.9 x 4 = 3.6 to 1.25 x 20 = 25. Changing a range here moves the limits that the rows test.
  void arm_fully() {
    give("l_flamer", 0.0f, 10.0f);
    give("r_flamer", 0.0f, 10.0f);
    give("l_gun", 4.0f, 20.0f);
    give("r_gun", 4.0f, 20.0f);
    give("grenade", 0.0f, 12.0f);
    give("taser", 0.0f, 6.0f);
  }
  // The target straight ahead (or at yaw from the robot's facing), then one think.
  void target_at(float distance, float yaw = 0.0f) {
    aim_at_target();
    // Yaw 0 is straight along +z and a positive yaw goes toward +x: distance 5 at 90 degrees gives
    // (5, 0, 0). Only the threat and the position are set, so callers run activate or think
    // themselves.
    put_target({distance * std::sin(yaw), 0.0f, distance * std::cos(yaw)});
  }
  bool possible(slayer_combat_goal& g, int attack) {
    // can_attack judges distance and angle through target_relation, which is filled by hand
    // because no think need have run.
    g.target_relation.self = body;
    g.target_relation.set_other(target);
    return g.can_attack(attack);
  }
  aimer* right = nullptr;
  aimer* left = nullptr;
};

TEST_F(SlayerCombatGoal, the_upper_case_block_is_read_whole_and_reads_back_by_its_named_values) {
  slayer_combat_goal& g = slayer(
      "ACCURACY 0.9 RELOAD_TIME 3 RELOAD_TIME_VAR 0.5 NUM_GUN_SHOTS 7.9 NUM_GUN_SHOTS_VAR -2.7 "
      "FLAMER_CHANCE 0.1 GUN_CHANCE 0.2 GRENADE_CHANCE 0.3 TASER_CHANCE 0.4 MELEE_CHANCE 0.5 "
      "FLAMER_DAMAGE 11 GUN_DAMAGE 12 GRENADE_DAMAGE 13 TASER_DAMAGE 14 MELEE_DAMAGE 15");
  EXPECT_EQ(reports.debug_output.find("Unknown chunk"), std::string::npos) << reports.debug_output;
  struct row {
    const char* name;
    float value;
  };
  // NUM_GUN_SHOTS 7.9 is read as 7 and NUM_GUN_SHOTS_VAR -2.7 as -2: the fraction is dropped
  // toward zero, where rounding down would give -3.
  const row rows[] = {
      {"ACCURACY", 0.9f},       {"RELOAD_TIME", 3.0f},    {"RELOAD_TIME_VAR", 0.5f}, {"NUM_GUN_SHOTS", 7.0f},
      {"NUM_GUN_SHOTS_VAR", -2.0f}, {"FLAMER_CHANCE", 0.1f}, {"GUN_CHANCE", 0.2f},    {"GRENADE_CHANCE", 0.3f},
      {"TASER_CHANCE", 0.4f},   {"MELEE_CHANCE", 0.5f},   {"FLAMER_DAMAGE", 11.0f},  {"GUN_DAMAGE", 12.0f},
      {"GRENADE_DAMAGE", 13.0f}, {"TASER_DAMAGE", 14.0f}, {"MELEE_DAMAGE", 15.0f},
  };
  std::unique_ptr<ai_goal> copy(g.clone(&ai()));
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The start value is none of the expected ones, so a get_num that returns true without writing
    // is caught.
    float out = -99.0f;
    ASSERT_TRUE(g.get_num(packed_name(r.name), out));
    EXPECT_FLOAT_EQ(out, r.value);
    ASSERT_TRUE(copy->get_num(packed_name(r.name), out));
    EXPECT_FLOAT_EQ(out, r.value) << "the clone keeps the tuning";
  }
  // Whole numbers set by name are truncated toward zero.
  ASSERT_TRUE(g.set_num(packed_name("NUM_GUN_SHOTS"), -3.8f));
  EXPECT_EQ(g.num_gun_shots, -3);
  // PRIORITY_MOD can be set by name although it is not among the keys above, while COMFORT is
  // refused.
  ASSERT_TRUE(g.set_num(packed_name("PRIORITY_MOD"), 2.0f));
  EXPECT_FALSE(g.set_num(packed_name("COMFORT"), 2.0f));
  // A key no class knows still warns.
  slayer("FLAMER_RANGE 3");
  // The warning prints the key in lower case and the goal's name in upper case, so the search text
  // differs from the key as written.
  EXPECT_NE(reports.debug_output.find("Unknown chunk 'flamer_range' in goal 'SLAYER_COMBAT'"), std::string::npos);
}

TEST_F(SlayerCombatGoal, with_every_chance_at_zero_it_only_keeps_its_distance) {
  arm_fully();
  slayer_combat_goal& g =
      slayer("FLAMER_CHANCE 0 GUN_CHANCE 0 GRENADE_CHANCE 0 TASER_CHANCE 0 MELEE_CHANCE 0");
  struct row {
    float distance;
    const char* what;
  };
  // The sidesteps first: a go-to keeps the body moving, which no sidestep interrupts.
  const row rows[] = {{2.0f, "back off"}, {6.0f, "sidestep"}, {9.5f, "sidestep"}, {12.0f, "goto"}, {10.5f, "goto"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    target_at(r.distance);
    g.activate();
    // Back-off and sidestep points are known only within bounds, so each distance is tried three
    // times.
    for (int i = 0; i < 3; ++i) {
      loco->orders.clear();
      // Every round begins without orders, without a running sidestep and with REACHED raised, so
      // whatever is found afterwards was ordered by this think.
      ai().stop_jockey();
      ai().flags |= slayer_combat_goal::REACHED;
      g.think(0.1f);
      EXPECT_TRUE(g.actions.empty());
      EXPECT_EQ(g.current_attack, slayer_combat_goal::NONE);
      const auto orders = moves();
      if (std::string(r.what) == "goto") {
        ASSERT_EQ(orders.size(), 1u);
        // The go-to sets in somewhere between 9.5 and 10.5, yet its radius is 4, so the approach
        // goes well past the distance that starts it.
        EXPECT_FLOAT_EQ(orders[0].radius, 4.0f);
        EXPECT_FLOAT_EQ(orders[0].point.z, r.distance);
      } else {
        ASSERT_TRUE(ai().is_jockeying());
        const vector3d to = loco->jockey_target;
        if (std::string(r.what) == "back off") {
          // The body stands at the origin with the target toward +z, so backing off means a
          // negative z: 3 to 6 back and at most 2 aside.
          EXPECT_GE(-to.z, 3.0f);
          EXPECT_LE(-to.z, 6.0f);
          EXPECT_LE(std::fabs(to.x), 2.0f);
        } else {
          // A sidestep never goes backward: it ends 0 to 2 nearer along z and up to 3 to either
          // side.
          EXPECT_GE(to.z, 0.0f);
          EXPECT_LE(to.z, 2.0f);
          EXPECT_LE(std::fabs(to.x), 3.0f);
        }
      }
    }
    g.deactivate();
  }
}

TEST_F(SlayerCombatGoal, each_attack_is_possible_only_within_its_range_and_angle_with_its_equipment) {
  arm_fully();
  slayer_combat_goal& g = slayer();
  g.activate();
  struct row {
    int attack;
    float distance;
    float yaw_degrees;
    bool possible;
  };
  // Pairs of rows straddle each limit: 74 and 76 degrees for the flamers, 59 and 61 for the
  // grenade, 44 and 46 for the taser. The punch reaches 1.25 x 1.5 = 1.875, so 1.85 passes and 1.9
  // fails. The small gaps keep float rounding from deciding a row.
  const row rows[] = {
      {slayer_combat_goal::FLAMERS, 7.5f, 0.0f, true},   // 0.75 x 10
      {slayer_combat_goal::FLAMERS, 7.6f, 0.0f, false},
      {slayer_combat_goal::FLAMERS, 5.0f, 74.0f, true},
      {slayer_combat_goal::FLAMERS, 5.0f, 76.0f, false},
      {slayer_combat_goal::GUNS, 25.0f, 0.0f, true},     // 1.25 x 20
      {slayer_combat_goal::GUNS, 25.2f, 0.0f, false},
      {slayer_combat_goal::GUNS, 3.5f, 0.0f, false},     // below 0.9 x 4
      {slayer_combat_goal::GUNS, 3.7f, 0.0f, true},
      {slayer_combat_goal::GRENADE, 8.0f, 59.0f, true},
      {slayer_combat_goal::GRENADE, 8.0f, 61.0f, false},
      {slayer_combat_goal::TASER, 3.0f, 44.0f, true},
      {slayer_combat_goal::TASER, 3.0f, 46.0f, false},
      {slayer_combat_goal::TASER, 7.6f, 0.0f, false},    // 1.25 x 6 = 7.5
      {slayer_combat_goal::MELEE, 1.85f, 0.0f, true},     // 1.25 x 1.5
      {slayer_combat_goal::MELEE, 1.9f, 0.0f, false},
      {slayer_combat_goal::MELEE, 1.0f, 46.0f, false},
      {slayer_combat_goal::NONE, 1.0f, 0.0f, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.attack << " at " << r.distance << " yaw " << r.yaw_degrees);
    target_at(r.distance, r.yaw_degrees * 3.14159265f / 180.0f);
    EXPECT_EQ(possible(g, r.attack), r.possible);
  }
  // The preferred ranges: the near band, the middle, the punch.
  EXPECT_FLOAT_EQ(g.preferred_range(slayer_combat_goal::GUNS), 12.0f);
  EXPECT_FLOAT_EQ(g.preferred_range(slayer_combat_goal::MELEE), 0.75f);
}

TEST_F(SlayerCombatGoal, a_missing_one_of_a_pair_makes_its_attack_impossible) {
  give("l_flamer", 0.0f, 10.0f);
  give("r_gun", 0.0f, 20.0f);
  slayer_combat_goal& g = slayer();
  g.activate();
  // Three straight ahead is within reach of a full pair of flamers or of these guns, so only the
  // missing partner can rule them out.
  target_at(3.0f);
  EXPECT_FALSE(possible(g, slayer_combat_goal::FLAMERS));
  EXPECT_FALSE(possible(g, slayer_combat_goal::GUNS));
  EXPECT_FALSE(possible(g, slayer_combat_goal::TASER));
  // Without items the ranges fall back to the sight rule.
  EXPECT_FLOAT_EQ(g.max_range(slayer_combat_goal::TASER), 10.0f);
  EXPECT_FLOAT_EQ(g.preferred_range(slayer_combat_goal::TASER), 6.0f);
}

TEST_F(SlayerCombatGoal, clinging_to_a_wall_or_zipping_rules_out_all_but_the_guns_and_the_upside_down_grenade) {
  delete ai().loco;
  auto* crawl = new clinging_crawl(&ai());
  crawl->kind = locomotion::CRAWL;
  // From here on crawl is the body's locomotion, and the test steers it through this pointer
  // instead of the fixture's loco.
  ai().loco = crawl;
  arm_fully();
  slayer_combat_goal& g = slayer();
  g.activate();
  target_at(1.5f);
  struct row {
    bool on_wall, zip, upside_down;
    bool flamers, guns, grenade, taser, melee;
  };
  // At 1.5, upright and on the ground, everything but the guns is possible. The wall or a zip
  // takes the rest away, and hanging upside down on the wall gives back the grenade alone.
  const row rows[] = {
      {false, false, false, true, false, true, true, true},
      {true, false, false, false, false, false, false, false},
      {false, true, false, false, false, false, false, false},
      {true, false, true, false, false, true, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.on_wall << r.zip << r.upside_down);
    crawl->on_wall = r.on_wall;
    crawl->zip = r.zip;
    po p;
    // Half a turn about z puts the body upside down but leaves it facing +z, so the angle to the
    // target stays 0 and only the up direction differs.
    if (r.upside_down) p.make_rotate_z(3.14159265f);
    body->set_rel_po(p);
    target_at(1.5f);
    EXPECT_EQ(possible(g, slayer_combat_goal::FLAMERS), r.flamers);
    EXPECT_EQ(possible(g, slayer_combat_goal::GRENADE), r.grenade);
    EXPECT_EQ(possible(g, slayer_combat_goal::TASER), r.taser);
    EXPECT_EQ(possible(g, slayer_combat_goal::MELEE), r.melee);
    EXPECT_FALSE(possible(g, slayer_combat_goal::GUNS)) << "1.5 is below 0.9 x 4";
  }
  // The guns ignore the wall.
  crawl->on_wall = true;
  // The body is upright again but still on the wall, and zip is off since the last row. Ten lies
  // between the guns' limits of 3.6 and 25.
  body->set_rel_po(po());
  target_at(10.0f);
  EXPECT_TRUE(possible(g, slayer_combat_goal::GUNS));
}

TEST_F(SlayerCombatGoal, the_flamers_burst_for_085_s_standing_with_their_damage) {
  arm_fully();
  slayer_combat_goal& g = slayer("FLAMER_CHANCE 1 GUN_CHANCE 0 GRENADE_CHANCE 0 TASER_CHANCE 0 MELEE_CHANCE 0 "
                                 "FLAMER_DAMAGE 9");
  // Five is inside the flamers' limit of 7.5 and the other chances are 0, so the first think has
  // to flame.
  target_at(5.0f);
  g.activate();
  loco->orders.clear();
  // A step of zero length starts the bursts without using up time, so time_left still shows the
  // full 0.85.
  g.think(0.0f);
  const auto fires = listed<gun_fire_action>(g);
  ASSERT_EQ(fires.size(), 2u);
  for (gun_fire_action* f : fires) {
    EXPECT_FLOAT_EQ(f->time_left, 0.85f);
    EXPECT_EQ(f->rounds, -1);
  }
  EXPECT_EQ(damages(), (std::vector<std::string>{"l_flamer=9", "r_flamer=9"}));
  EXPECT_TRUE(g.flaming);
  EXPECT_EQ(g.last_attack, slayer_combat_goal::FLAMERS);
  // The reload is set when the burst starts, not when it ends: the flamers still have 0.85 s to
  // run here.
  EXPECT_GE(g.reload_timer, 3.0f);
  EXPECT_LE(g.reload_timer, 5.0f);
  bool stopped = false;
  // One order with radius 100 is enough to count as the stop, wherever it stands among the
  // recorded orders.
  for (const auto& o : loco->orders) stopped |= o.radius == 100.0f;
  EXPECT_TRUE(stopped);
  // While flaming the aimers hold still.
  const vector3d held = right->get_aim_point();
  // The target moves from (0, 0, 5) to (1, 0, 4), which would shift the aim point if think still
  // updated it.
  put_target({1.0f, 0.0f, 4.0f});
  g.think(0.1f);
  EXPECT_FLOAT_EQ(right->get_aim_point().x, held.x);
  EXPECT_FLOAT_EQ(right->get_aim_point().z, held.z);
}

TEST_F(SlayerCombatGoal, the_guns_fire_equal_bursts_and_the_punch_strikes_the_target) {
  arm_fully();
  slayer_combat_goal& g = slayer("FLAMER_CHANCE 0 GUN_CHANCE 1 GRENADE_CHANCE 0 TASER_CHANCE 0 MELEE_CHANCE 0");
  target_at(10.0f);
  g.activate();
  g.think(0.1f);
  const auto guns = listed<gun_fire_action>(g);
  ASSERT_EQ(guns.size(), 2u);
  // The number of rounds is checked only within bounds, but both guns must have the same one, so
  // that they stop together.
  EXPECT_EQ(guns[0]->rounds, guns[1]->rounds);
  EXPECT_GE(guns[0]->rounds, 1);
  EXPECT_LE(guns[0]->rounds, 9);
  EXPECT_TRUE(damages().empty()) << "-1 leaves the guns' own damage";
  g.deactivate();

  clips({"PUNCH"});
  slayer_combat_goal& m = slayer("GUN_CHANCE 0 MELEE_CHANCE 1");
  // Cleared so that a reload cannot hold back the punch in the only think that follows.
  m.reload_timer = 0.0f;
  target_at(1.0f);
  m.activate();
  m.think(0.1f);
  const auto punches = listed<melee_strike_action>(m);
  ASSERT_EQ(punches.size(), 1u);
  EXPECT_EQ(ai().melee_partner.get(), target);
  EXPECT_EQ(punches[0]->damage_kind, 3);
}

TEST_F(SlayerCombatGoal, an_attack_not_possible_for_five_seconds_of_tested_frames_is_chosen_again) {
  arm_fully();
  slayer_combat_goal& g = slayer();
  target_at(30.0f);  // out of reach of every attack
  g.activate();
  // Called only to fill target_relation for the attack calls below; the answer for NONE is false
  // and is dropped.
  possible(g, slayer_combat_goal::NONE);
  // The taser reaches 7.5 and the target is at 30, so this choice stays impossible however often
  // it is tested.
  g.current_attack = slayer_combat_goal::TASER;
  g.choice_timer = 5.0f;
  // A reload does not count against the wait.
  g.reload_timer = 10.0f;
  for (int i = 0; i < 5; ++i) g.attack(1.0f);
  EXPECT_FLOAT_EQ(g.choice_timer, 5.0f);
  g.reload_timer = 0.0f;
  // Five calls of 1 s take the timer from 5 to 0. The taser is kept even in the call that reaches
  // 0; only the next one chooses again.
  for (int i = 0; i < 5; ++i) {
    g.attack(1.0f);
    EXPECT_EQ(g.current_attack, slayer_combat_goal::TASER);
  }
  EXPECT_FLOAT_EQ(g.choice_timer, 0.0f);
  // With these four at 0 only the guns are left to choose. Their limit of 25 is short of 30 as
  // well, so an attack can be chosen while it is out of reach.
  g.attack_chance[slayer_combat_goal::TASER] = 0.0f;
  g.attack_chance[slayer_combat_goal::MELEE] = 0.0f;
  g.attack_chance[slayer_combat_goal::GRENADE] = 0.0f;
  g.attack_chance[slayer_combat_goal::FLAMERS] = 0.0f;
  g.attack(1.0f);
  EXPECT_EQ(g.current_attack, slayer_combat_goal::GUNS) << "chosen again";
  // The new choice gets 5 s and the same call already takes its 1 s, which leaves 4.
  EXPECT_FLOAT_EQ(g.choice_timer, 4.0f);
}

TEST_F(SlayerCombatGoal, activation_aims_both_arms_and_a_body_without_arm_aimers_is_bad_data) {
  arm_fully();
  slayer_combat_goal& g = slayer();
  target_at(6.0f);
  g.activate();
  EXPECT_TRUE(right->is_enabled());
  EXPECT_TRUE(left->is_enabled());
  g.think(0.1f);
  const vector3d aimed = right->get_aim_point();
  EXPECT_NEAR(aimed.z, 6.0f, 0.9f + 1e-4f) << "within the aim error of accuracy 0.7";
  g.deactivate();
  EXPECT_FALSE(right->is_enabled());
  EXPECT_FALSE(left->is_enabled());
  std::unique_ptr<ai_goal> copy(g.clone(&ai()));
  // A clone starts with priority 0 and gets 1 from compute_priority, here with the AI's threat
  // still naming the target.
  EXPECT_EQ(copy->priority, 0.0f);
  EXPECT_FLOAT_EQ(copy->compute_priority(0.1f), 1.0f);

  // This body has neither aimers nor items. Missing items only make attacks impossible, while a
  // missing aimer is fatal on activation, and the right one is reported.
  make_body("BARE");
  slayer_combat_goal& bare = slayer();
  const std::string text = testing_support::fatal_text([&] { bare.activate(); });
  EXPECT_NE(text.find("Goal 'slayer_combat' of entity 'BARE' needs aimer 'R_ARM'"), std::string::npos) << text;
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A suite name of its own over the same rig, for keeping the chosen attack's distance and for
// items that vanish.
class SlayerDistance : public SlayerCombatGoal {};

TEST_F(SlayerDistance, a_chosen_attack_closes_to_its_preferred_range_or_backs_away_inside_it) {
  arm_fully();  // guns 4 to 20: preferred 12, approached from 18
  slayer_combat_goal& g = slayer();
  g.activate();
  struct row {
    float distance;
    const char* what;
  };
  // The approach starts at 1.5 x 12 = 18, so 19 is walked in from. At 14 the body is beyond its
  // preferred 12 but short of 18 and stays put; at 5 it is too close and backs off.
  const row rows[] = {{5.0f, "back off"}, {14.0f, "stay"}, {19.0f, "goto"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    target_at(r.distance);
    g.target_relation.self = body;
    g.target_relation.set_other(target);
    // move() is called without a think, so the chosen attack is set by hand, like target_relation
    // above.
    g.current_attack = slayer_combat_goal::GUNS;
    g.last_attack = slayer_combat_goal::NONE;
    loco->orders.clear();
    ai().stop_jockey();
    g.move();
    const std::string what = r.what;
    if (what == "goto") {
      ASSERT_EQ(moves().size(), 1u);
      // The radius is the preferred 12 and not the 18 that starts the approach, so the body ends
      // well inside the band where it stays put.
      EXPECT_FLOAT_EQ(moves()[0].radius, 12.0f);
    } else if (what == "back off") {
      ASSERT_TRUE(ai().is_jockeying());
      EXPECT_FLOAT_EQ(loco->jockey_target.z, -3.0f);
      EXPECT_LE(std::fabs(loco->jockey_target.x), 2.0f);
    } else {
      EXPECT_TRUE(moves().empty());
      EXPECT_FALSE(ai().is_jockeying());
    }
  }
  // The move animation runs at 1.5.
  clips({"WALK"});
  // move() changes the timescale of the animation it finds in slot 6, so one has to be playing
  // there before the call.
  ASSERT_TRUE(ai().play_anim(packed_name("WALK"), 6, 0xA05, nullptr, nullptr, nullptr, nullptr, false));
  g.move();
  ASSERT_NE(body->get_anim(6), nullptr);
  EXPECT_FLOAT_EQ(body->get_anim(6)->timescale, 1.5f);
}

TEST_F(SlayerDistance, items_gone_after_activation_are_never_read_again) {
  arm_fully();
  slayer_combat_goal& g = slayer("FLAMER_CHANCE 0 GUN_CHANCE 1 GRENADE_CHANCE 0 TASER_CHANCE 0 MELEE_CHANCE 0");
  g.activate();
  entity* gun = g.left_gun.get();
  ASSERT_NE(gun, nullptr);
  // The gun leaves the body's items before it is deleted, so the body keeps no pointer to it. The
  // goal is not told and has to notice through its own handle.
  body->forget_item(gun);
  delete gun;
  target_at(10.0f);
  // Ten is within range and the right gun is still there, so the refusal comes from the lost left
  // gun alone.
  EXPECT_FALSE(possible(g, slayer_combat_goal::GUNS));
  for (int i = 0; i < 5; ++i) g.think(0.1f);
  // The guns are the only attack with a chance, so five thinks must pass without a single action,
  // not even a burst from the remaining gun.
  EXPECT_TRUE(g.actions.empty());
}

}  // namespace
}  // namespace zv
