/*
 * Drives a commando goal by hand, without a game loop: a grunt gets weapons, aimers and clips, the
 * target is put at a chosen distance, and think, fight, aim_weapons or use_weapon is called
 * directly. The checks then read the goal's listed actions, its per-hand state (held weapon,
 * aiming flag, burst, timer) and the aimers' own switches. Where an aimer takes part, two thinks
 * are needed: the first hands the aimer to the weapon, the test then writes its alignment, and the
 * second decides whether to fire. Table tests build a new body for each row, so no timer or action
 * carries over from the row before.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ai/actions/fight_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/actions/weapon_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/goals/goal_bits.h"
#include "enemies/soldiers/commando_goal.h"
#include "enemies/soldiers/tests/commando_fixture.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using testing_support::test_grenade;

// Gives its tests the aiming clip and a way to start a gun fight with nothing left to wait for. A
// test that calls make_body must call clips again for the new body, as the table tests here do.
class CommandoFight : public testing_support::commando_test {
protected:
  CommandoFight() { clips({"AIM_GUN"}); }
  // A drawn gun, held and wanted, with the goal active.
  commando_goal& armed(gun* g, const std::string& keys = "") {
    // The gun is drawn and its cocking cleared before activate, so the goal starts with a weapon
    // ready to fire. The strike timer is zeroed after activate, so that whatever activation leaves
    // in it cannot delay a punch.
    draw(g);
    g->needs_cock = false;
    commando_goal& c = commando(keys);
    c.activate();
    c.attack_timer = 0.0f;
    return c;
  }
};

TEST_F(CommandoFight, a_two_handed_gun_waits_for_the_chest_aimer_to_line_up) {
  struct row {
    const char* what;
    bool chest;
    float alignment;
    float distance;
    bool fires;
  };
  // The third row has the same hopeless alignment as the first, so only its 2.5 m distance can
  // explain the shot. The last row shows that a missing aimer lets the gun fire instead of
  // blocking it for good.
  const row rows[] = {
      {"not lined up", true, -1.0f, 30.0f, false},
      {"just lined up", true, 0.75f, 30.0f, true},
      {"within 3 m nothing is waited for", true, -1.0f, 2.5f, true},
      {"no chest aimer: unaimed fire", false, -1.0f, 30.0f, true},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    clips({"AIM_GUN"});
    aimer* chest = r.chest ? add_aimer("CHEST") : nullptr;
    gun* g = give<gun>(0.0f, 60.0f, handheld_item::AI_RIFLE | handheld_item::AI_AUTOMATIC);
    commando_goal& c = armed(g);
    // This think switches the weapon to aiming and attaches the chest aimer. An alignment written
    // earlier would belong to an aimer the goal had not yet taken up.
    think_at(c, r.distance);
    // The aimer turns (its update measures the alignment), and the next think decides.
    if (chest != nullptr) chest->aim_alignment = r.alignment;
    think_at(c, r.distance);
    EXPECT_TRUE(c.aiming[0]) << r.what;
    EXPECT_EQ(slot(4), "aim_gun.anml") << r.what;
    if (chest != nullptr) {
      EXPECT_TRUE(chest->enabled) << r.what;
      EXPECT_EQ(c.held[0].arm_aimer, chest) << r.what;
      EXPECT_FLOAT_EQ(chest->speed_scale, 0.65f) << r.what;
      EXPECT_NE(ai().flags & commando_goal::TWO_HANDED_AIM, 0u) << r.what;
      // The target has an AI: aimed at its chest, with the error and the hand's offset.
      const float scale = r.distance <= 10.0f ? r.distance * 0.1f : 1.0f;
      // The aim error grows with distance up to 10 m and is full beyond: at 2.5 m a quarter of it
      // is expected, at 30 m all of it.
      const vector3d want = ai_entity_aim_point(target, true) + c.aim_error * scale + vector3d(0.05f, 0.0f, 0.0f);
      EXPECT_NEAR((chest->aim_point - want).length(), 0.0f, 1e-4f) << r.what;
    }
    auto* f = listed_action<gun_fire_action>(c);
    EXPECT_EQ(f != nullptr, r.fires) << r.what;
    if (f != nullptr) {
      EXPECT_EQ(f->rounds, 3) << "an automatic rifle's burst";
      EXPECT_EQ(c.fire_action[0], f);
      EXPECT_GE(c.arm_attack_timer[0], 1.0f) << r.what;
    }
    c.deactivate();
  }
}

TEST_F(CommandoFight, a_turned_back_or_an_upper_body_action_lowers_every_weapon) {
  struct row {
    const char* what;
    float yaw;
    bool upper_body;
  };
  // The first yaw is a quarter turn exactly, so the limit itself already counts as turned away.
  // The third row faces the target squarely, which leaves the upper-body clip as the sole reason
  // to lower the weapons.
  const row rows[] = {{"target behind", 1.5707964f, false},
                      {"target behind on the left", -2.0f, false},
                      {"a reload plays", 0.0f, true}};
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    clips({"AIM_GUN", "RELOAD_GUN"});
    aimer* right = add_aimer("R_ARM");
    aimer* left = add_aimer("L_ARM");
    gun* a = pistol();
    gun* b = pistol("BIP01 L HAND");
    // With the dual flag each pistol is worked by its own arm and aimer, so both hands must aim
    // and fire separately below. Here b is drawn by the test, while armed draws a.
    a->ai_flags |= handheld_item::AI_DUAL;
    b->ai_flags |= handheld_item::AI_DUAL;
    draw(b);
    commando_goal& c = armed(a);
    think_at(c, 5.0f);
    right->aim_alignment = left->aim_alignment = 1.0f;
    think_at(c, 5.0f);
    ASSERT_TRUE(c.aiming[0] && c.aiming[1]) << r.what;
    ASSERT_NE(c.fire_action[0], nullptr) << r.what;
    ASSERT_NE(c.fire_action[1], nullptr) << r.what;
    EXPECT_NE(c.arm_attack_timer[0], c.arm_attack_timer[1]) << "each hand keeps its own rhythm";
    // The bursts are remembered before the weapons are lowered, because the check needs the
    // actions themselves even if the goal drops its pointers. Ending a burst means its remaining
    // rounds go to zero, not that the action vanishes at once.
    gun_fire_action* bursts[2] = {c.fire_action[0], c.fire_action[1]};
    if (r.upper_body) goal_bits::play(c, "RELOAD_GUN", 7, 0xA01);
    // Called directly so that the yaw is the row's own; think would work it out from the target,
    // which stands straight ahead.
    c.aim_weapons(0.0f, r.yaw, 5.0f);
    for (int arm = 0; arm < 2; ++arm) {
      EXPECT_FALSE(c.aiming[arm]) << r.what;
      EXPECT_EQ(c.held[arm].arm_aimer, nullptr) << r.what;
      EXPECT_EQ(bursts[arm]->rounds, 0) << r.what << ": the burst ends";
    }
    EXPECT_EQ(slot(4), "") << r.what;
    EXPECT_EQ(slot(5), "") << r.what;
    EXPECT_FALSE(right->enabled || left->enabled) << r.what;
    c.deactivate();
  }
}

TEST_F(CommandoFight, close_in_a_pistol_soldier_punches_and_a_rifleman_shoots) {
  struct row {
    const char* what;
    bool two_handed;
    bool close_melee_only;
    float attack_timer;
    float distance;
    bool punches, fires;
  };
  // With close_melee_only set, a pistol soldier within 1.5 m holds fire even while the strike is
  // not ready; with it off, he shoots in the meantime. The limit is inclusive: 1.5 m punches, 1.6
  // m fires. A rifle ignores the rule.
  const row rows[] = {
      {"pistol within 1.5 m", false, true, 0.0f, 1.2f, true, false},
      {"pistol at exactly 1.5 m", false, true, 0.0f, 1.5f, true, false},
      {"pistol, strike not ready: neither", false, true, 1.0f, 1.2f, false, false},
      {"pistol beyond 1.5 m", false, true, 0.0f, 1.6f, false, true},
      {"rifle within 1.5 m", true, true, 0.0f, 1.2f, false, true},
      {"pistol, close melee off, strike ready", false, false, 0.0f, 1.2f, true, false},
      {"pistol, close melee off, strike not ready", false, false, 1.0f, 1.2f, false, true},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    clips({"AIM_GUN", "PUNCH"});
    gun* g = r.two_handed ? give<gun>(0.0f, 60.0f, handheld_item::AI_RIFLE) : pistol();
    commando_goal& c = armed(g, std::string("close_melee_only ") + (r.close_melee_only ? "1" : "0") + " chunkend");
    // Replaces the zero set by armed. The think below runs with a zero time step, so a timer of
    // 1.0 cannot run out before the choice is made.
    c.attack_timer = r.attack_timer;
    think_at(c, r.distance);
    auto* strike = listed_action<melee_strike_action>(c);
    EXPECT_EQ(strike != nullptr, r.punches) << r.what;
    EXPECT_EQ(listed_action<gun_fire_action>(c) != nullptr, r.fires) << r.what;
    c.deactivate();
  }
}

TEST_F(CommandoFight, the_burst_by_gun_kind_in_its_order) {
  commando_goal& c = commando();
  struct row {
    const char* what;
    uint32_t kind;
    int lo, hi;
  };
  const uint32_t A = handheld_item::AI_AUTOMATIC;
  // Flags can be combined, so the order of the tests in rounds_for matters. The last row would
  // also pass for a plain rifle, as both give 1 to 3; the automatic rows are where pistol (4 to 8)
  // and rifle (3) differ.
  const row rows[] = {
      {"automatic pistol", handheld_item::AI_PISTOL | A, 4, 8},
      {"pistol", handheld_item::AI_PISTOL, 1, 3},
      {"automatic rifle", handheld_item::AI_RIFLE | A, 3, 3},
      {"rifle", handheld_item::AI_RIFLE, 1, 3},
      {"automatic shotgun", handheld_item::AI_SHOTGUN | A, 1, 3},
      {"shotgun", handheld_item::AI_SHOTGUN, 1, 1},
      {"launcher", handheld_item::AI_LAUNCHER, 1, 1},
      {"pistol and rifle: the pistol's", handheld_item::AI_PISTOL | handheld_item::AI_RIFLE, 1, 3},
  };
  for (const row& r : rows) {
    gun it(entity_id::make_unique(), 0u);
    it.ai_flags = r.kind;
    // The record refers to the gun on the stack and is declared after it, so it is destroyed
    // first.
    weapon_record rec(&it);
    // The start values lie outside every expected range, so the first draw replaces both. Both
    // ends must really turn up, not merely bound the results, hence the many draws for ranges at
    // most five values wide.
    int lo = 1000, hi = -1;
    for (int i = 0; i < 300; ++i) {
      const int rounds = c.rounds_for(rec);
      lo = std::min(lo, rounds);
      hi = std::max(hi, rounds);
    }
    EXPECT_EQ(lo, r.lo) << r.what;
    EXPECT_EQ(hi, r.hi) << r.what;
  }
  weapon_record none;
  EXPECT_EQ(c.rounds_for(none), 1) << "no item";
}

TEST_F(CommandoFight, the_last_grenade_leaves_the_hand_empty) {
  clips({"THROW"});
  for (int count : {1, 3}) {
    make_body(("THROWER" + std::to_string(count)).c_str());
    clips({"THROW"});
    auto* t = give<test_grenade>(0.0f, 30.0f, handheld_item::AI_HAND_GRENADE);
    t->set_count(count);
    draw(t);
    commando_goal& c = commando();
    c.activate();
    // The wish is set after activate to match what is held. A throw empties the hand in both
    // cases, but the wish survives when grenades remain: a count of 3 keeps it, a count of 1
    // clears it.
    c.wanted_weapon[0] = c.held[0];
    ASSERT_EQ(c.held[0].category, weapon_record::GRENADE);
    c.use_weapon(0, true, {0.0f, 0.0f, 10.0f});
    EXPECT_NE(listed_action<item_throw_action>(c), nullptr) << count;
    EXPECT_EQ(c.held[0].get_item(), nullptr) << "the grenade has left the hand";
    EXPECT_EQ(c.wanted_weapon[0].get_item() == nullptr, count == 1) << count;
    c.deactivate();
  }
}

TEST_F(CommandoFight, a_rocket_flies_at_a_target_in_sight_else_at_the_point) {
  struct row {
    const char* what;
    bool at_point, sees;
    bool at_entity;
    float point_z;
  };
  // An entity target needs both a given point and a target in sight; the third row sees the target
  // and still gets none. A point_z of 0 means the point is not checked.
  const row rows[] = {
      {"target in sight", true, true, true, 0.0f},
      {"target out of sight: the point", true, false, false, 12.0f},
      {"no point: along its own aim", false, true, false, 0.0f},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("LAUNCHER" + std::to_string(++n)).c_str());
    clips({"LAUNCH"});
    auto* launcher = give<test_grenade>(0.0f, 60.0f, handheld_item::AI_LAUNCHER);
    draw(launcher);
    commando_goal& c = commando();
    c.activate();
    aim_at_target();
    put_target({0.0f, 0.0f, 20.0f});
    // Set by hand to take the rocket path, since the item used here reports itself as a thrown
    // one. It must follow activate, which fills the held records.
    c.held[0].category = weapon_record::ROCKET;
    ai().flags = r.sees ? ai().flags | ai_component::SEES_TARGET : ai().flags & ~ai_component::SEES_TARGET;
    // The point lies at 12 m and the target at 20 m, so a rocket sent to the point cannot be
    // mistaken for one sent to the target.
    c.use_weapon(0, r.at_point, {0.0f, 0.0f, 12.0f});
    auto* l = listed_action<item_launch_action>(c);
    ASSERT_NE(l, nullptr) << r.what;
    EXPECT_EQ(l->target_entity.get() == target, r.at_entity) << r.what;
    EXPECT_EQ(l->direction_given, !r.at_point) << r.what;
    if (r.point_z != 0.0f) {
      EXPECT_EQ(l->target_point.z, r.point_z) << r.what;
    }
    EXPECT_EQ(c.held[0].get_item(), launcher) << r.what << ": a launcher stays in the hand";
    c.deactivate();
  }
}

TEST_F(CommandoFight, melee_mode_strikes_with_the_melee_item_then_punches_bare_handed) {
  clips({"AIM_GUN", "PUNCH", "SWING"});
  melee_item* m = club();
  draw(m);
  commando_goal& c = commando();
  c.activate();
  c.attack_timer = 0.0f;
  think_at(c, 1.0f);
  ASSERT_EQ(c.combat_mode, commando_goal::MELEE_MODE);
  auto* swing = listed_action<melee_item_action>(c);
  ASSERT_NE(swing, nullptr) << "the item strikes";
  EXPECT_EQ(swing->item.get(), m);
  EXPECT_GE(c.arm_attack_timer[0], 1.0f);
  // Bare hands: the punch.
  make_body("BARE");
  clips({"PUNCH"});
  commando_goal& bare = commando();
  bare.activate();
  bare.attack_timer = 0.0f;
  think_at(bare, 1.0f);
  ASSERT_EQ(bare.combat_mode, commando_goal::MELEE_MODE);
  EXPECT_NE(listed_action<melee_strike_action>(bare), nullptr);
  EXPECT_EQ(listed_action<melee_item_action>(bare), nullptr);
  // A target behind is not struck.
  bare.release_all_actions();
  // The earlier punch is released and the timer zeroed again, so the yaw of 2.0, more than a
  // quarter turn, is all that can hold back the strike.
  bare.attack_timer = 0.0f;
  bare.fight(0.0f, 2.0f, 1.0f);
  EXPECT_TRUE(bare.actions.empty());
}

TEST_F(CommandoFight, a_requested_block_ends_the_burst_and_pauses_the_aim) {
  clips({"AIM_GUN", "BLOCK"});
  aimer* chest = add_aimer("CHEST");
  commando_goal& c = armed(give<gun>(0.0f, 60.0f, handheld_item::AI_RIFLE));
  think_at(c, 20.0f);
  chest->aim_alignment = 1.0f;
  think_at(c, 20.0f);
  ASSERT_NE(listed_action<gun_fire_action>(c), nullptr);
  c.block_requested = true;
  // The request is consumed by this single call: the block replaces the burst, the aimer is
  // switched off, and the paused mark records that the aim is to be resumed.
  c.fight(0.0f, 0.0f, 20.0f);
  EXPECT_NE(listed_action<block_action>(c), nullptr);
  EXPECT_EQ(listed_action<gun_fire_action>(c), nullptr) << "every other action was released";
  EXPECT_TRUE(c.aim_paused[0]);
  EXPECT_FALSE(chest->enabled);
  EXPECT_FALSE(c.block_requested);
  // The default reload is 1.5 with a variance of 0.5, so the random time falls between 1.0 and
  // 2.0; the check uses the lower end.
  EXPECT_GE(c.block_reload_timer, 1.0f);
  // The block over, the aim comes back.
  c.release_all_actions();
  think_at(c, 20.0f);
  EXPECT_TRUE(chest->enabled);
  EXPECT_FALSE(c.aim_paused[0]);
}

// The line of fire in a level: a second soldier steps in front.
class CommandoFightLine : public CommandoFight {
protected:
  // The level must be declared before its installation, which refers to it; on destruction the
  // installation then goes first.
  testing_support::box_world level;
  testing_support::box_level::installed running{level};

  entity* bystander(uint32_t team) {
    entity* b = make_entity(("BYSTANDER" + std::to_string(++bystanders_)).c_str());
    ai_of(b).team = team;
    b->set_visible(true);
    b->enable_collisions(true, false);
    b->flag_word2 |= F2_BEAMABLE;
    level.add_entity_box(*b, {-0.5f, -1.0f, -0.5f}, {0.5f, 2.0f, 0.5f});
    // Starts 20 m to the side, clear of the line from the soldier to a target straight ahead. A
    // test moves it to x = 0 to block that line.
    move(b, {20.0f, 0.0f, 5.0f});
    return b;
  }
  void move(entity* e, const vector3d& at) {
    po p;
    p.set_position(at);
    e->set_rel_po(p);
  }
  int bystanders_ = 0;
};

TEST_F(CommandoFightLine, a_friend_stepping_in_ends_the_burst_within_a_tenth_of_a_second) {
  struct row {
    const char* what;
    uint32_t team;
    const char* keys;
    bool ends;
  };
  // The enemy mask set below is 0x1000000. It shares a bit with 0x1000002 and none with 0x101,
  // which makes the first an enemy and the second not.
  const uint32_t good_1 = 0x101, evil_2 = 0x1000002;
  const row rows[] = {
      {"a friend", good_1, "", true},
      {"an enemy", evil_2, "", false},
      {"a friend, friendly fire allowed", good_1, "friendly_fire 1", false},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("SOLDIER" + std::to_string(++n)).c_str());
    clips({"AIM_GUN"});
    ai().team = good_1;
    ai().enemy_teams = 0x1000000;
    entity* other = bystander(r.team);
    commando_goal& c = armed(pistol(), std::string(r.keys) + " chunkend");
    think_at(c, 10.0f, 0.0f, 0.05f);
    ASSERT_NE(listed_action<gun_fire_action>(c), nullptr) << r.what;
    for (int i = 0; i < 4; ++i) think_at(c, 10.0f, 0.0f, 0.05f);
    ASSERT_NE(listed_action<gun_fire_action>(c), nullptr) << r.what << ": a clear line";
    move(other, {0.0f, 0.0f, 5.0f});
    // Two steps of 0.05 s make the tenth of a second within which the burst must end. A single
    // step is not enough to demand it, as the line need not be tested every frame.
    for (int i = 0; i < 2; ++i) think_at(c, 10.0f, 0.0f, 0.05f);
    EXPECT_EQ(listed_action<gun_fire_action>(c) == nullptr, r.ends) << r.what;
    if (r.ends) {
      // The next burst waits for a clear line.
      c.arm_attack_timer[0] = 0.0f;
      think_at(c, 10.0f, 0.0f, 0.05f);
      EXPECT_EQ(listed_action<gun_fire_action>(c), nullptr) << r.what;
      // A blocked line does not use up the arm's turn: the timer stays at zero, so the shot comes
      // in the first think after the line clears.
      EXPECT_EQ(c.arm_attack_timer[0], 0.0f) << "the arm waits";
      move(other, {20.0f, 0.0f, 5.0f});
      think_at(c, 10.0f, 0.0f, 0.05f);
      EXPECT_NE(listed_action<gun_fire_action>(c), nullptr) << r.what;
    }
    c.deactivate();
    // Bystanders from earlier rows stay in the level, and in the rows where the burst goes on this
    // one still stands at x = 0. It has to leave, or it would block the next row's line.
    move(other, {-20.0f, 0.0f, 5.0f});
  }
}

TEST_F(CommandoFightLine, a_wall_just_ahead_holds_the_fire) {
  // The wall spans 2.5 to 3 m ahead, well short of the target at 10 m. As with a friend in the
  // way, the timer must stay at zero.
  level.add_box({-2.0f, -1.0f, 2.5f}, {2.0f, 3.0f, 3.0f});
  commando_goal& c = armed(pistol());
  think_at(c, 10.0f);
  EXPECT_EQ(listed_action<gun_fire_action>(c), nullptr);
  EXPECT_EQ(c.arm_attack_timer[0], 0.0f);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

class CommandoFightScrub : public testing_support::commando_test {};

TEST_F(CommandoFightScrub, a_target_removed_mid_burst_leaves_nothing_behind) {
  clips({"AIM_GUN"});
  aimer* right = add_aimer("R_ARM");
  gun* p = pistol();
  draw(p);
  p->needs_cock = false;
  commando_goal& c = commando();
  c.activate();
  aim_at_target();
  // At 2 m the pistol is beyond the 1.5 m punching distance, so a burst is what starts.
  put_target({0.0f, 0.0f, 2.0f});
  c.think(0.0f);
  right->aim_alignment = 1.0f;
  c.think(0.0f);
  ASSERT_NE(c.fire_action[0], nullptr);
  remove(target);
  // Each entry point runs several times after the removal, with a yaw and distance as if the
  // target were still there, so none may rely on the entity that think last saw.
  for (int i = 0; i < 3; ++i) {
    c.compute_priority(0.1f);
    c.think(0.1f);
    c.maneuver(0.1f, 0.0f, 2.0f);
    c.fight(0.1f, 0.0f, 2.0f);
  }
  // The burst let go by the goal is no longer the arm's.
  c.release_all_actions();
  c.fight(0.1f, 0.0f, 2.0f);
  EXPECT_EQ(c.fire_action[0], nullptr);
  c.deactivate();
  EXPECT_FALSE(right->enabled);
}

}  // namespace
}  // namespace zv
