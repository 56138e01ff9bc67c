/*
 * Drives a slugger2_goal through a recording rig and checks what each decision leaves behind: its
 * priority, its listed actions, the moves and sidesteps ordered, its timers and the effects
 * spawned. Most tests build the goal from chunk text, name the target as the threat, place it, and
 * then call a single step such as approach, attack or think. The distance handed to approach and
 * attack is passed in by the test, so it has to agree with where put_target placed the target.
 * Flags on the AI outlive a single row of a table, so the tables set or clear them before each
 * call.
 */
#include "enemies/soldiers/slugger2_goal.h"

#include <gtest/gtest.h>

#include "ai/actions/fight_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/goals/goal_factory.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "enemies/soldiers/tests/soldier_fixture.h"
#include "entity/kinds/conglomerate.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

class Slugger2Goal : public testing_support::soldier_test {
protected:
  // Keys are name and value pairs of chunk text; a test that passes any closes them with chunkend.
  slugger2_goal& soldier(const std::string& keys = "") { return goal<slugger2_goal>("slugger2:", keys); }
};

TEST_F(Slugger2Goal, factory_makes_the_goal_for_its_label) {
  slugger2_goal& g = soldier("reload_time 3 chunkend");
  EXPECT_EQ(g.type_name, packed_name("SLUGGER2"));
  EXPECT_FLOAT_EQ(g.reload_time, 3.0f);
  // The clone has to carry both a number read from the chunk and the hit effect's name. The caller
  // owns it, hence the delete below.
  ai_goal* copy = g.clone(&ai());
  auto* s = dynamic_cast<slugger2_goal*>(copy);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->reload_time, 3.0f);
  EXPECT_EQ(s->hit_effect_b.entity_name, pooled_string("fx\\zvgothitreactb"));
  delete copy;
}

TEST_F(Slugger2Goal, every_key_reads_back_by_its_named_value) {
  struct row {
    const char* key;
    const char* name;
  };
  const row rows[] = {
      {"reload_time", "RELOAD_TIME"},
      {"reload_time_var", "RELOAD_TIME_VAR"},
      {"move_time", "MOVE_TIME"},
      {"move_time_var", "MOVE_TIME_VAR"},
      {"melee_attack_speed", "MELEE_ATTACK_SPEED"},
      {"melee_damage_mod", "MELEE_DAMAGE_MOD"},
      {"movement_speed", "MOVEMENT_SPEED"},
      {"base_block_chance", "BASE_BLOCK_CHANCE"},
      {"max_block_chance", "MAX_BLOCK_CHANCE"},
      {"block_time", "BLOCK_TIME"},
      {"block_time_var", "BLOCK_TIME_VAR"},
      {"block_damage_mod", "BLOCK_DAMAGE_MOD"},
      {"block_reload_time", "BLOCK_RELOAD_TIME"},
      {"block_reload_time_var", "BLOCK_RELOAD_TIME_VAR"},
  };
  std::string keys;
  // The 14 rows get 10, 11 and so on up to 23, so two keys wired to the same field, or swapped,
  // read back a wrong number.
  float v = 10.0f;
  for (const row& r : rows) keys += std::string(r.key) + " " + std::to_string(v++) + " ";
  // priority_mod is checked through its field, while bogus_key has to show up in the debug output.
  slugger2_goal& g = soldier(keys + "priority_mod 2 bogus_key 1 chunkend");
  v = 10.0f;
  for (const row& r : rows) {
    // Starts at a value outside 10 to 23, so a lookup that writes nothing cannot pass the
    // comparison.
    float out = -1.0f;
    EXPECT_TRUE(g.get_num(packed_name(r.name), out)) << r.name;
    EXPECT_FLOAT_EQ(out, v++) << r.name;
  }
  EXPECT_FLOAT_EQ(g.priority_mod, 2.0f);
  EXPECT_NE(reports.debug_output.find("Unknown chunk 'bogus_key' in goal"), std::string::npos);
  // Writing by name must reach the same field that the chunk key filled, here replacing 19 with
  // 7.5.
  EXPECT_TRUE(g.set_num(packed_name("BLOCK_TIME"), 7.5f));
  EXPECT_FLOAT_EQ(g.block_time, 7.5f);
  float out = 0.0f;
  EXPECT_FALSE(g.get_num(packed_name("NO_SUCH_VALUE"), out));
}

TEST_F(Slugger2Goal, priority_follows_the_target) {
  slugger2_goal& g = soldier();
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "no target";
  aim_at_target();
  EXPECT_EQ(g.compute_priority(0.1f), 0.75f) << "a live target";
  // The flag is raised by hand, so the step from 0.75 to 1.0 comes from the flag alone; the target
  // stays the same.
  ai().flags |= ai_component::THREAT_ACQUIRED;
  EXPECT_EQ(g.compute_priority(0.1f), 1.0f) << "acquired this frame";
  ai().flags &= ~ai_component::THREAT_ACQUIRED;
  // The entity still exists and the threat still names it; zero hit points alone bring the
  // priority down to 0.
  target->damage.base()->hit_points.set(0);
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "a dead target";
}

// The footwork by distance and height, the soldier at the origin facing +z, arrived and still.
TEST_F(Slugger2Goal, footwork_by_distance_and_height) {
  struct row {
    const char* what;
    vector3d at;
    bool goes;      // a run of radius 5 to the target
    bool jockeys;   // sidesteps toward the target
    bool closing;   // closing_in afterwards
  };
  // Exactly 7 m still belongs to closing in. In the last row the straight distance is about 10.4
  // m, well past 7, yet the 3 m of height rules out the run.
  const row rows[] = {
      {"10 m flat: run to it", {0.0f, 0.0f, 10.0f}, true, false, false},
      {"6 m: close in", {0.0f, 0.0f, 6.0f}, false, true, true},
      {"exactly 7 m: close in, no run", {0.0f, 0.0f, 7.0f}, false, true, true},
      {"10 m and 3 m up: close in", {0.0f, 3.0f, 10.0f}, false, true, true},
  };
  for (const row& r : rows) {
    slugger2_goal& g = soldier();
    aim_at_target();
    put_target(r.at);
    // The rows share one AI and one locomotion, so earlier orders and sidesteps are wiped before
    // the next decision.
    ai().stop_moving(true);
    loco->orders.clear();
    ai().stop_jockey();
    g.closing_in = false;
    // Starts true so that the check after a run proves approach cleared it.
    g.path_moving = true;
    ai().flags |= slugger2_goal::REACHED;
    // The soldier stands at the origin, so the length of the target's position is its distance.
    g.approach(0.1f, 0.0f, r.at.length());
    const auto m = moves();
    // The run is recognised by its radius of 5, its run flag and its end at the target's z.
    const bool went = !m.empty() && m.back().radius == 5.0f && m.back().run && m.back().point.z == r.at.z;
    EXPECT_EQ(went, r.goes) << r.what;
    if (r.goes) {
      EXPECT_FALSE(g.path_moving) << r.what;
    }
    EXPECT_EQ(loco->is_jockeying(), r.jockeys) << r.what;
    if (r.jockeys) {
      EXPECT_EQ(loco->jockey_target.z, r.at.z) << r.what;
    }
    EXPECT_EQ(g.closing_in, r.closing) << r.what;
  }
}

TEST_F(Slugger2Goal, near_band_starts_at_five_metres) {
  slugger2_goal& g = soldier();
  aim_at_target();
  put_target({0.0f, 0.0f, 5.0f});
  ai().flags |= slugger2_goal::REACHED;
  // The move timer is still running here, unlike in the sidestep test below, where it stands at 0
  // and the soldier backs away.
  g.move_timer = 10.0f;
  g.approach(0.1f, 0.0f, 5.0f);
  EXPECT_TRUE(loco->is_jockeying()) << "d2 25 is near and beyond 4 m: jockey to the target";
  EXPECT_EQ(loco->jockey_target.z, 5.0f);
  EXPECT_TRUE(moves().empty()) << "no run";
  // Closing in within 2.5 m stops the sidestep.
  put_target({0.0f, 0.0f, 2.0f});
  // Set by hand as if an earlier frame had begun closing in; at 2 m the approach has to end both
  // the flag and the sidestep.
  g.closing_in = true;
  g.approach(0.1f, 0.0f, 2.0f);
  EXPECT_FALSE(loco->is_jockeying());
  EXPECT_FALSE(g.closing_in);
}

TEST_F(Slugger2Goal, sidestep_goes_back_and_aside) {
  // With no variation the restarted move timer is exactly 2, so it can be compared as a plain
  // value.
  slugger2_goal& g = soldier("move_time 2 move_time_var 0 chunkend");
  aim_at_target();
  put_target({0.0f, 0.0f, 3.0f});
  ai().flags |= slugger2_goal::REACHED;
  // A timer that has run out is what lets the soldier pick a new sidestep.
  g.move_timer = 0.0f;
  g.approach(0.1f, 0.0f, 3.0f);
  ASSERT_TRUE(loco->is_jockeying());
  const vector3d p = loco->jockey_target;
  // Facing +z from the origin, back is negative z. The chosen point is checked by range: z from -5
  // to -2.5 and x at most 2.5 to either side, with 0.001 for rounding.
  EXPECT_LE(p.z, -2.5f * 1.0f + 0.001f) << "at least 2.5 m back";
  EXPECT_GE(p.z, -5.0f - 0.001f);
  EXPECT_LE(std::fabs(p.x), 2.5f + 0.001f);
  EXPECT_FLOAT_EQ(g.move_timer, 2.0f);
}

TEST_F(Slugger2Goal, strikes_a_target_within_reach_and_not_one_standing_high) {
  struct row {
    float height;
    bool strikes;
  };
  clips({"PUNCH"});
  // The target stays 1 m ahead in each row. With the height added, the straight distances are 1 m,
  // about 1.56 m and about 2.24 m.
  for (const row r : {row{0.0f, true}, row{1.2f, true}, row{2.0f, false}}) {
    slugger2_goal& g = soldier("melee_damage_mod 1.5 melee_attack_speed 1.25 chunkend");
    g.release_all_actions();
    speech->said.clear();
    aim_at_target();
    put_target({0.0f, r.height, 1.0f});
    g.activate();
    // Cleared first, so finding it true afterwards shows that the strike itself asked for the
    // retreat.
    g.retreat_pending = false;
    // A step of zero seconds runs the decision without letting time pass.
    g.think(0.0f);
    auto* strike = listed_action<melee_strike_action>(g);
    EXPECT_EQ(strike != nullptr, r.strikes) << r.height;
    // A row without a strike has nothing further to read. Only the last row ends here, so the
    // skipped deactivate affects no later row.
    if (strike == nullptr) continue;
    EXPECT_EQ(strike->anim_name, pooled_string("PUNCH"));
    EXPECT_EQ(strike->channel, 7);
    EXPECT_EQ(strike->damage_kind, 3);
    EXPECT_FLOAT_EQ(strike->damage_mod, 1.5f);
    EXPECT_FLOAT_EQ(strike->time_scale, 1.25f);
    EXPECT_EQ(ai().melee_partner.get(), target);
    ASSERT_FALSE(speech->said.empty());
    EXPECT_EQ(speech->said.back().event, 11);
    EXPECT_FLOAT_EQ(speech->said.back().volume, 1.0f);
    EXPECT_FLOAT_EQ(speech->said.back().delay, -1.0f);
    EXPECT_TRUE(g.retreat_pending);
    // The wait for the next attack varies, so it is checked as a range of 1 to 3.
    EXPECT_GE(g.attack_timer, 1.0f);
    EXPECT_LE(g.attack_timer, 3.0f);
    g.deactivate();
  }
}

TEST_F(Slugger2Goal, beyond_reach_jockeys_in_and_the_attack_timer_waits_for_idle) {
  slugger2_goal& g = soldier();
  aim_at_target();
  put_target({0.0f, 0.0f, 1.9f});
  // attack is called directly, so neither the priority nor the footwork of think plays a part in
  // the result.
  g.attack(target, 0.1f, 0.0f, 1.9f, nullptr);
  EXPECT_TRUE(g.actions.empty()) << "1.9 m is beyond a punch's 1.75";
  EXPECT_TRUE(loco->is_jockeying());
  // The timer counts down only while the goal runs no action.
  g.attack_timer = 1.0f;
  g.active = true;
  // The kind of action does not matter, only that the list is not empty. The timer stays at 1.0
  // through the first half second and drops to 0.5 in the second.
  g.start_action(anim_action::cache::acquire(&g));
  g.update_timers(0.5f);
  EXPECT_FLOAT_EQ(g.attack_timer, 1.0f);
  g.release_all_actions();
  g.update_timers(0.5f);
  EXPECT_FLOAT_EQ(g.attack_timer, 0.5f);
}

// A strike the target announces on the radio: blocked only with a block chance, from the target.
TEST_F(Slugger2Goal, blocks_a_strike_its_target_announces) {
  struct row {
    const char* what;
    float chance;
    bool crouched;
    bool from_target;
    const char* block;  // null: no block
  };
  // Chances of 0 and 1 take the luck out of the roll. The last row keeps the certain chance and
  // changes only the sender, so the refusal comes from who sent the message.
  const row rows[] = {
      {"no block chance", 0.0f, false, true, nullptr},
      {"standing", 1.0f, false, true, "BLOCK"},
      {"crouched", 1.0f, true, true, "CROUCH_BLOCK"},
      {"another sender", 1.0f, false, false, nullptr},
  };
  clips({"BLOCK", "CROUCH_BLOCK"});
  ai_component& other = make_ai("OTHER");
  for (const row& r : rows) {
    slugger2_goal& g = soldier("base_block_chance " + std::to_string(r.chance) + " chunkend");
    // The block test needs a finished reload and no request waiting, or the row would be decided
    // before the message is read.
    g.block_reload_timer = 0.0f;
    g.block_requested = false;
    aim_at_target();
    // The blocking bit lives in the AI's flags, which the rows share, so it is dropped before each
    // row.
    ai().flags2 &= ~slugger2_goal::F2_BLOCKING;
    // Set or cleared outright, because the crouched row would otherwise leave the bit on for the
    // row after it.
    ai().flags = r.crouched ? ai().flags | ai_component::CROUCHED : ai().flags & ~ai_component::CROUCHED;
    ai_component* sender = r.from_target ? &ai_of(target) : &other;
    radio_message m(sender, slugger2_goal::strike_radio, 1.0f);
    m.pending = true;
    // The message is placed straight in the receiver, marked pending, so no sending or travel is
    // involved.
    radio->held = m;
    // The answer is decided while scoring: an accepted strike lifts the priority from 0.75 to 1.0
    // and raises the blocking bit, and the following think starts the block action.
    const float p = g.compute_priority(0.1f);
    EXPECT_EQ(p, r.block != nullptr ? 1.0f : 0.75f) << r.what;
    EXPECT_EQ((ai().flags2 & slugger2_goal::F2_BLOCKING) != 0, r.block != nullptr) << r.what;
    // The message is withdrawn before think, so the block must come from what scoring already
    // noted.
    radio->held.pending = false;
    // Gives the block something to release; the list must then hold the block alone.
    g.start_action(anim_action::cache::acquire(&g));
    g.think(0.0f);
    auto* b = listed_action<block_action>(g);
    EXPECT_EQ(b != nullptr, r.block != nullptr) << r.what;
    if (b == nullptr) continue;
    EXPECT_EQ(b->anim_name, pooled_string(r.block)) << r.what;
    EXPECT_EQ(g.actions.size(), 1u) << "the block released the other action";
    EXPECT_GE(g.block_reload_timer, 1.0f);
    EXPECT_FALSE(g.can_block()) << "the block reloads";
    g.release_all_actions();
  }
}

TEST_F(Slugger2Goal, melee_hit_spawns_its_effect_on_the_victim) {
  struct row {
    const char* what;
    int kind;
    uint32_t flags;
    const char* effect;
  };
  // Kind 6 or flag 0x10 selects the second effect, but flag 0x800 brings the first one back even
  // for kind 6.
  const row rows[] = {
      {"plain blow", 3, 0x0, "fx\\zvgothitreacta"},
      {"kind 6", 6, 0x0, "fx\\zvgothitreactb"},
      {"heavy strike flag", 3, 0x10, "fx\\zvgothitreactb"},
      {"kind 6 but flag 0x800", 6, 0x800, "fx\\zvgothitreacta"},
  };
  slugger2_goal& g = soldier();
  put_target({0.0f, 0.0f, 2.0f});
  for (const row& r : rows) {
    // The list is static and shared, so it is emptied to count only this hit's spawn.
    spawned().clear();
    g.on_hit_delivered(target, 10, r.kind, r.flags);
    ASSERT_EQ(spawned().size(), 1u) << r.what;
    const testing_support::recorded_spawn& s = spawned().front();
    EXPECT_EQ(s.effect, r.effect) << r.what;
    EXPECT_EQ(s.attach, target) << r.what;
    EXPECT_EQ(s.source, body) << r.what;
    // The victim's sphere is met 0.5 short of its centre; the effect sits 0.01 off it.
    EXPECT_NEAR(s.position.z, 1.49f, 1e-4f) << r.what;
    // The direction points from the victim back to the soldier at the origin, which is along -z.
    EXPECT_NEAR(s.direction.z, -1.0f, 1e-4f) << r.what;
  }
  spawned().clear();
  // Kind 6 would select an effect if there were a victim, so the empty list is due to the null
  // one.
  g.on_hit_delivered(nullptr, 10, 6, 0);
  EXPECT_TRUE(spawned().empty()) << "no victim";
}

TEST_F(Slugger2Goal, melee_hit_takes_the_striking_limb) {
  // Only a right hand is made, so the left-hand flag has no limb to find.
  conglomerate* c = make_conglomerate("BRAWLER", {"BIP01 R HAND"});
  // Must come before the goal is built, so that the goal belongs to the brawler's AI instead of
  // the fixture's first soldier.
  ai_ptr = &ai_of(c);
  entity* hand = c->get_member(pooled_string("BIP01 R HAND"));
  po p;
  // The hand is level with the target and 2 m to its side, so the line between them runs along x.
  // The sphere's radius of 0.5 plus the 0.01 offset gives x 0.51.
  p.set_position({2.0f, 0.0f, 2.0f});
  hand->set_rel_po(p);
  put_target({0.0f, 0.0f, 2.0f});
  slugger2_goal& g = goal<slugger2_goal>("slugger2:");
  spawned().clear();
  g.on_hit_delivered(target, 10, 3, 0x20);
  ASSERT_EQ(spawned().size(), 1u);
  EXPECT_NEAR(spawned()[0].position.x, 0.51f, 1e-4f) << "met from the hand's side";
  spawned().clear();
  // Flag 0x20 took the right hand; 0x40 asks for the left one and falls back to the body at the
  // origin, giving z 2 - 0.5 - 0.01 = 1.49.
  g.on_hit_delivered(target, 10, 3, 0x40);
  ASSERT_EQ(spawned().size(), 1u);
  EXPECT_NEAR(spawned()[0].position.z, 1.49f, 1e-4f) << "no left hand: from the body";
}

TEST_F(Slugger2Goal, activation_puts_the_soldier_in_combat) {
  // Both clips are offered, so the slot shows that the combat idle is preferred.
  clips({"COMBAT_IDLE", "IDLE"});
  slugger2_goal& g = soldier();
  // Raised beforehand so that activation has something to clear.
  ai().flags |= slugger2_goal::LYING_BACK;
  g.activate();
  EXPECT_EQ(slot(0), "combat_idle.anml");
  EXPECT_NE(ai().flags & slugger2_goal::IN_COMBAT, 0u);
  EXPECT_EQ(ai().flags & slugger2_goal::LYING_BACK, 0u);
  g.deactivate();
  EXPECT_EQ(slot(0), "");
  EXPECT_EQ(ai().flags & slugger2_goal::IN_COMBAT, 0u);
}

TEST_F(Slugger2Goal, activation_falls_back_to_idle) {
  // Without COMBAT_IDLE the same slot takes the ordinary idle.
  clips({"IDLE"});
  slugger2_goal& g = soldier();
  g.activate();
  EXPECT_EQ(slot(0), "idle.anml");
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

class Slugger2GoalScrub : public testing_support::soldier_test {};

TEST_F(Slugger2GoalScrub, a_target_removed_mid_fight_is_forgotten) {
  clips({"PUNCH"});
  slugger2_goal& g = goal<slugger2_goal>("slugger2:");
  aim_at_target();
  put_target({0.0f, 0.0f, 1.0f});
  g.activate();
  g.think(0.0f);
  ASSERT_FALSE(g.actions.empty()) << "a strike runs";
  // Removed while the strike still runs, the moment when the AI and the goal refer to it most.
  remove(target);
  // The fixture's raw pointer does not clear itself as the entity handles do.
  target = nullptr;
  EXPECT_EQ(ai().melee_partner.get(), nullptr);
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  // The remaining calls have no expectations of their own; the test holds if each one copes with a
  // target that is gone.
  g.think(0.1f);
  g.approach(0.1f, 0.0f, 1.0f);
  g.on_hit_delivered(nullptr, 10, 6, 0);
  g.deactivate();
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

class Slugger2GoalWalls : public testing_support::soldier_test {
protected:
  // Declared before the installation made from it, so the level is built first and destroyed last.
  testing_support::box_world level;
  testing_support::box_level::installed running{level};
};

TEST_F(Slugger2GoalWalls, a_wall_in_the_line_of_reach_sends_it_round_unless_arrived) {
  // The box fills z 0.8 to 1.0 between the soldier and a target at 1.5 m. That distance is within
  // the punch's 1.75, so only the wall can prevent the strike.
  level.add_box({-2.0f, -1.0f, 0.8f}, {2.0f, 3.0f, 1.0f});
  slugger2_goal& g = goal<slugger2_goal>("slugger2:");
  aim_at_target();
  put_target({0.0f, 0.0f, 1.5f});
  ai().flags |= slugger2_goal::REACHED;
  g.attack(target, 0.1f, 0.0f, 1.5f, nullptr);
  EXPECT_TRUE(g.actions.empty()) << "no strike through the wall";
  EXPECT_TRUE(moves().empty()) << "arrived: nothing more";
  // The same attack with the arrived flag dropped now orders a run to within 1 m and marks the
  // path as moving.
  ai().flags &= ~slugger2_goal::REACHED;
  g.attack(target, 0.1f, 0.0f, 1.5f, nullptr);
  EXPECT_TRUE(g.actions.empty());
  ASSERT_FALSE(moves().empty());
  EXPECT_EQ(moves().back().radius, 1.0f);
  EXPECT_TRUE(moves().back().run);
  EXPECT_TRUE(g.path_moving);
}

}  // namespace
}  // namespace zv
