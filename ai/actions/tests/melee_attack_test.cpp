// The melee attack: the move each attack type asks for with its fallback, the reaction bits held
// and put back, victims chosen by team id and enemy mask, the reach and arcs, multi-hit moves
// testing every 0.05 s and hitting each victim once, the blow's amount, kind, prone time and combo
// breaker, chained moves and the conditions that cancel them, and the early endings.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/actions/melee_actions.h"
#include "ai/combos/combo_table.h"
#include "ai/goals/ai_goal.h"
#include "ai/radio/radio_receiver.h"
#include "ai/testing/ai_fixture.h"
#include "ai/testing/recording_parts.h"
#include "ai/testing/recording_sound.h"
#include "core/config/startup_options.h"
#include "core/testing/scoped_install.h"
#include "entity/damage/damage_interface.h"
#include "visual/entity_anim.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using testing_support::ai_test;
using testing_support::install_recording_parts;

// A team value joins a side bit such as these with a small id in the low bits. The enemy mask is
// compared with the side, while the id marks team-mates.
constexpr uint32_t EVIL = 0x01000000u;
constexpr uint32_t GOOD = 0x00010000u;

// A goal that scales blows and can take them over.
class fighter_goal : public ai_goal {
public:
  explicit fighter_goal(ai_component* ai) : ai_goal(ai) {}
  ai_goal* clone(ai_component* new_owner) override { return new fighter_goal(new_owner); }
  float compute_priority(float) override { return priority = 1.0f; }
  float melee_damage_factor(int32_t, const combo_move*, entity*) override { return factor; }
  bool delivers_own_hits() const override { return own_hits; }
  // Notes the blow and returns the amount unchanged without touching the victim's hit points, so a
  // test that turns own_hits on reads the recorded values and not the victim's health. The amount
  // and kind are those of the last blow.
  int32_t deliver_hit(int32_t, const combo_move*, entity* victim, int32_t amount, int32_t kind,
                      const vector3d&) override {
    delivered.push_back(victim);
    delivered_amount = amount;
    delivered_kind = kind;
    return amount;
  }
  float factor = 1.0f;
  bool own_hits = false;
  std::vector<entity*> delivered;
  int32_t delivered_amount = 0;
  int32_t delivered_kind = 0;
};

// A brawler in a small level whose AI has a combo table, recording parts and a goal the test
// controls. Tests fill the table with moves, place victims and call the attack's start, update and
// stop themselves; most never advance the world, so the clip's time stands still unless a test
// sets it.
class MeleeAttack : public ai_test {
protected:
  // The initialisers depend on each other: the level is installed by running, the AI is found from
  // the body, and the recording parts go into that AI. The members must stay declared in this
  // order.
  MeleeAttack() : running(level), body(make_entity("BRAWLER")), ai(ai_of(body)), parts(install_recording_parts(ai)) {
    goal = new fighter_goal(&ai);
    ai.goals.push_back(goal);
    // The tests add moves straight into this table, so it must exist before the first add_move.
    ai.ensure_combo_table();
    ai.team = EVIL | 2;
    ai.enemy_teams = GOOD;
    for (const char* m : {"punch", "kick", "punch_l", "jab", "cross"}) clip(body, m, m, 0.5f);
  }
  // A move of the table playing its clip, with those flags.
  combo_move& add_move(const char* name, const char* anim, uint32_t move_flags = 0, int32_t damage = 10) {
    // The lookup creates a move that is not there yet. For a name already in the table only the
    // animation, flags and damage are overwritten, and other fields keep what an earlier row gave
    // them.
    combo_move& m = ai.combos->find_move(packed_name(name));
    m.anim = anim != nullptr ? packed_name((std::string(anim) + ".anml").c_str()) : packed_name();
    m.flags = move_flags;
    m.damage = damage;
    return m;
  }
  // A damageable body at p in the level's region, with an AI of team (none for team 0 and
  // no_ai).
  entity* victim(const char* name, const vector3d& p, uint32_t team, bool with_ai = true) {
    entity* v = with_ai ? make_entity(name) : plain(name);
    v->set_abs_position(p);
    v->set_visible(true);
    create_damage_interface(*v);
    if (with_ai) ai_of(v).team = team;
    // The attack looks for victims in the region, so a body left out of it could stand in reach
    // and not be found.
    level.entry()->get_region()->add_entity(v);
    return v;
  }
  entity* plain(const char* name) {
    entities.push_back(std::make_unique<entity>(entity_id(name), entity_flavor::ENTITY, uint32_t{0}));
    return entities.back().get();
  }
  // Works only for a body with a damage interface, as victim() makes; there they start with 1000
  // hit points.
  static int hp(entity* e) { return static_cast<damage_interface*>(e->damage.base())->hit_points.value; }
  // Takes an attack from the pool and chooses its move but does not start it, so a test can still
  // change the move or queue in between.
  melee_attack_action* attack(int32_t type, bool allow9 = false, bool allow25 = false) {
    auto* a = melee_attack_action::cache::acquire(goal);
    a->choose_move(type, 0, allow9, allow25);
    return a;
  }
  // The clip in slot 7, lower case ("" for none).
  std::string slot7() const {
    entity_anim* a = body->get_anim(7);
    std::string name = a != nullptr ? a->name.c_str() : "";
    // Lower-cased so that the expected names do not depend on the case in which the animation's
    // name is stored.
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    return name;
  }
  void finish() { body->get_anim(7)->set_time(10.0f); }

  testing_support::box_world level;
  testing_support::box_level::installed running;
  entity* body;
  ai_component& ai;
  testing_support::recording_parts parts;
  fighter_goal* goal;
};

TEST_F(MeleeAttack, an_attack_type_plays_its_move_or_falls_back_to_the_plain_one_and_turns_only_when_undirected) {
  // Type 6 without PUNCH_L plays PUNCH and becomes type 0, while with PUNCH_L it stays 6 and does
  // not turn. Type 10 falls back to KICK as type 1. Types 4 and 15 have no fallback and play
  // nothing, and 13 plays PUNCH under its own number.
  struct row {
    int32_t type;
    std::vector<const char*> moves;  // of the table, with their clips
    const char* played;              // "" for none
    int32_t type_after;
    bool turns;
  } rows[] = {
      {0, {"PUNCH"}, "punch.anml", 0, true},
      {6, {"PUNCH"}, "punch.anml", 0, true},
      {6, {"PUNCH", "PUNCH_L"}, "punch_l.anml", 6, false},
      {10, {"KICK"}, "kick.anml", 1, true},
      {4, {"PUNCH"}, "", 4, true},
      {13, {"PUNCH"}, "punch.anml", 13, true},
      {15, {"PUNCH"}, "", 15, true},
  };
  entity* target = victim("TARGET", vector3d(1.0f, 0.0f, 0.0f), GOOD);
  for (const row& r : rows) {
    SCOPED_TRACE(r.type);
    // Emptied for each row, or a move added for an earlier row would be found and hide the
    // fallback.
    ai.combos->clear();
    for (const char* m : r.moves) {
      std::string clip_name = m;
      for (char& c : clip_name) c = static_cast<char>(std::tolower(c));
      add_move(m, clip_name.c_str());
    }
    parts.loco->faced.clear();
    // Set again for each row because stopping an attack clears it.
    ai.melee_partner = target;
    melee_attack_action* a = attack(r.type);
    EXPECT_EQ(a->attack_type, r.type_after);
    // Asking for a move adds it to the table, so being listed there does not mean that it has an
    // animation to play.
    EXPECT_EQ(ai.combos->moves.count(packed_name(melee_attack_action::move_name(r.type))), 1u)
        << "the move asked for is in the table now, missing or not";
    a->start();
    EXPECT_EQ(slot7(), r.played);
    const bool done = a->update(0.1f);
    EXPECT_EQ(done, *r.played == '\0') << "a move without animation ends at the first update";
    if (*r.played != '\0') {
      EXPECT_EQ(parts.loco->faced.size(), r.turns ? 1u : 0u) << "faces the target";
    }
    a->stop();
    a->release();
  }
}

TEST_F(MeleeAttack, the_reaction_bits_are_held_down_unless_allowed_and_come_back_with_the_attack_marks_cleared) {
  struct row {
    bool allow9, allow25;
  } rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  add_move("PUNCH", "punch");
  for (const row& r : rows) {
    ai.flags = 0x200 | 0x2000000;
    melee_attack_action* a = attack(0, r.allow9, r.allow25);
    a->start();
    EXPECT_EQ((ai.flags & 0x200) != 0, r.allow9);
    EXPECT_EQ((ai.flags & 0x2000000) != 0, r.allow25);
    EXPECT_EQ(ai.flags & (0x40000 | 0x8000000), 0x40000u | 0x8000000u);
    a->stop();
    // Compares the whole word and not just the four bits, so any other flag left behind by the
    // attack fails too.
    EXPECT_EQ(ai.flags, 0x200u | 0x2000000u);
    a->release();
  }
}

TEST_F(MeleeAttack, team_mates_are_spared_by_a_shared_non_zero_team_id_and_everyone_else_by_the_enemy_mask) {
  // The third row is the telling one: the victim's side is in the enemy mask, yet the shared id 2
  // still spares it. In the first row both ids are 0, which does not count as shared.
  struct row {
    uint32_t own_id;
    uint32_t victim_team;
    bool hit;
  } rows[] = {
      {0, GOOD | 0, true},   // id 0 spares nobody
      {0, EVIL | 0, false},  // not in the enemy mask
      {2, GOOD | 2, false},  // the same id
      {2, GOOD | 3, true},
  };
  add_move("PUNCH", "punch", COMBO_MULTI_HIT | COMBO_TARGET_IGNORE_ARC);
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(n);
    ai.team = EVIL | r.own_id;
    entity* v = victim(("MATE" + std::to_string(n++)).c_str(), vector3d(0.0f, 0.0f, 1.0f), r.victim_team);
    melee_attack_action* a = attack(0);
    a->start();
    body->raise_signal(entity::ATTACK);
    a->update(0.1f);
    EXPECT_EQ(hp(v) < 1000, r.hit);
    a->stop();
    a->release();
    // The body stays in the region, so it is moved far out of reach to keep it out of the next
    // row's swing.
    v->set_abs_position(vector3d(0.0f, 0.0f, 50.0f));
  }
}

TEST_F(MeleeAttack, a_blow_needs_the_attack_signal_the_reach_and_a_front_arc) {
  struct row {
    vector3d at;
    bool signal;
    bool hit;
  } rows[] = {
      {vector3d(0.0f, 0.0f, 0.5f), true, true},
      {vector3d(0.0f, 0.0f, 0.5f), false, false},
      {vector3d(0.0f, 0.0f, -0.5f), true, false},  // behind
      {vector3d(0.0f, 0.0f, 2.5f), true, false},   // out of reach
  };
  add_move("PUNCH", "punch", 0, 25);
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(n);
    entity* v = victim(("FOE" + std::to_string(n++)).c_str(), r.at, GOOD);
    v->set_radius(0.5f);
    body->set_radius(0.5f);
    // Puts the attacker back at the default place and facing, so the front arc means the same in
    // each row whatever the last attack did to it.
    body->set_abs_po(po());
    ai.melee_partner = v;
    melee_attack_action* a = attack(0);
    a->start();
    if (r.signal) body->raise_signal(entity::ATTACK);
    a->update(0.016f);
    EXPECT_EQ(hp(v), r.hit ? 975 : 1000);
    // The attack lowers the signal whether or not it hit. Left raised, it would count as a new hit
    // window at the next update.
    EXPECT_FALSE(body->test_raised(entity::ATTACK));
    if (r.hit) {
      body->raise_signal(entity::ATTACK);
      a->update(0.016f);
      EXPECT_EQ(hp(v), 950) << "each raise is a hit window of its own";
    }
    a->stop();
    a->release();
    v->set_abs_position(vector3d(0.0f, 0.0f, 50.0f));
  }
}

TEST_F(MeleeAttack, a_non_signal_multi_hit_tests_every_005_s_and_hits_each_victim_once_per_move) {
  // No ATTACK signal is raised in this test; COMBO_NON_SIGNAL makes the move look for victims on
  // its own timer.
  add_move("PUNCH", "punch", COMBO_MULTI_HIT | COMBO_NON_SIGNAL | COMBO_TARGET_IGNORE_ARC, 10);
  entity* first = victim("FIRST", vector3d(0.0f, 0.0f, 1.0f), GOOD);
  entity* second = victim("SECOND", vector3d(1.0f, 0.0f, 0.0f), GOOD);
  entity* late = victim("LATE", vector3d(0.0f, 0.0f, 40.0f), GOOD);
  melee_attack_action* a = attack(0);
  a->start();
  std::vector<int> hits_at;
  for (int step = 1; step <= 10; ++step) {
    // The third victim walks in at step 2, between two tests, so it is not hit until the next one
    // at step 4.
    if (step == 2) late->set_abs_position(vector3d(-1.0f, 0.0f, 0.0f));
    const size_t before = a->hits.size();
    a->update(0.02f);
    // The list grows by one entry for each new victim, so its growth over an update gives the step
    // of each hit.
    for (size_t i = before; i < a->hits.size(); ++i) hits_at.push_back(step);
  }
  EXPECT_EQ(hits_at, (std::vector<int>{1, 1, 4})) << "tests at 0, 0.05 (step 4, after 0.06 s) ...";
  // All three stay in reach for the later tests, and 1000 - 10 = 990 shows that none was struck
  // twice.
  EXPECT_EQ(hp(first), 990);
  EXPECT_EQ(hp(second), 990);
  EXPECT_EQ(hp(late), 990);
  a->stop();
  a->release();
}

TEST_F(MeleeAttack, a_reused_attack_that_finds_no_combo_table_keeps_nothing_of_its_last_move) {
  add_move("PUNCH", "punch", COMBO_MULTI_HIT | COMBO_NON_SIGNAL | COMBO_TARGET_IGNORE_ARC, 10);
  entity* near = victim("NEAR", vector3d(0.0f, 0.0f, 1.0f), GOOD);
  melee_attack_action* a = attack(0);
  a->start();
  a->update(0.02f);
  a->stop();
  a->release();
  ASSERT_EQ(hp(near), 990);
  // Without a table the next choose_move finds no move. If the reused action kept its old one,
  // which needs no signal, its first update would strike again and leave 980.
  combo_table* table = std::exchange(ai.combos, nullptr);
  melee_attack_action* again = attack(0);
  // The test proves something only if the same object comes back, so this is asserted before going
  // on.
  ASSERT_EQ(again, a) << "the pool hands the same action out again";
  again->start();
  again->update(0.02f);
  EXPECT_EQ(hp(near), 990) << "no blow of the last use's move";
  again->stop();
  again->release();
  // Gives the AI its table back before the fixture is taken down.
  ai.combos = table;
}

TEST_F(MeleeAttack, a_blow_scales_its_damage_picks_its_kind_stores_the_prone_time_and_breaks_combos) {
  struct row {
    uint32_t move_flags;
    float factor;
    int32_t amount;
    int32_t kind;
  } rows[] = {{0, 1.0f, 10, 3}, {COMBO_EXPLOSIVE, 1.0f, 10, 6}, {0, 1.25f, 13, 3}, {0, 1.24f, 12, 3}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.factor);
    combo_move& m = add_move("PUNCH", "punch", r.move_flags | COMBO_COMBO_BREAKER, 10);
    m.prone_time = 2.0f;
    goal->factor = r.factor;
    // The goal takes the blows itself here, so the final amount and kind can be read from it
    // directly.
    goal->own_hits = true;
    m.code_combo = 1;
    entity* v = victim("STRUCK", vector3d(0.0f, 0.0f, 1.0f), GOOD);
    ai_of(v).flags = 0x8000000;  // in an attack of its own
    melee_attack_action* a = attack(0);
    a->start();
    // Called directly, which skips the signal, the reach and the arc, so only what a blow does is
    // tested.
    a->strike(v, vector3d(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(goal->delivered_amount, r.amount);
    EXPECT_EQ(goal->delivered_kind, r.kind);
    EXPECT_NE(ai_of(v).flags & 0x20000000u, 0u) << "prone time stored";
    EXPECT_EQ(ai_of(v).prone_time, 2.0f) << "no variance";
    EXPECT_NE(ai_of(v).flags2 & 0x1000u, 0u) << "the combo breaker ends its attack";
    EXPECT_TRUE(a->hit_something);
    a->stop();
    a->release();
    // Removed and not just moved away, since the next row makes a victim of the same name.
    remove(v);
  }
}

TEST_F(MeleeAttack, a_radio_cancel_or_a_combo_breakers_hit_ends_the_attack_at_once) {
  add_move("PUNCH", "punch");
  for (int way = 0; way < 2; ++way) {
    melee_attack_action* a = attack(0);
    a->start();
    // Shows that the attack would go on by itself, so the end after the next update is due to the
    // cancel.
    EXPECT_FALSE(a->update(0.01f));
    if (way == 0) {
      ai.receiver->held.type = 10;
      ai.receiver->held.pending = true;
    } else {
      // The same bit that a combo breaker's blow sets on a victim caught in an attack.
      ai.flags2 |= 0x1000;
    }
    EXPECT_TRUE(a->update(0.01f));
    a->stop();
    a->release();
    // Both causes are cleared, or the message left from the first pass would end the second one
    // before its own cause is set.
    ai.receiver->held = radio_message();
    ai.flags2 = 0;
  }
}

TEST_F(MeleeAttack, a_queued_move_follows_at_its_time_unless_its_target_or_hit_condition_fails) {
  // A living target lets the move follow. A dead one stops it, unless the move needs no target or
  // the tester option is on. COMBO_REQUIRE_HIT asks in addition that the running move has hit
  // something.
  struct row {
    uint32_t to_flags;
    bool target_alive;
    bool hit_first;
    bool tester;
    bool chains;
  } rows[] = {
      {0, true, false, false, true},
      {0, false, false, false, false},
      {COMBO_NON_REQUIRE_TARGET, false, false, false, true},
      {0, false, false, true, true},  // COMBO_TESTER
      {COMBO_REQUIRE_HIT, true, false, false, false},
      {COMBO_REQUIRE_HIT, true, true, false, true},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(n);
    testing_support::scoped_instance<startup_options> options{startup_options::defaults_only{}};
    options->flags[startup_flag::COMBO_TESTER] = r.tester;
    add_move("JAB", "jab");
    add_move("CROSS", "cross", r.to_flags);
    add_move("PUNCH", "jab");
    entity* target = victim(("TARGET" + std::to_string(n++)).c_str(), vector3d(0.0f, 0.0f, 0.5f), GOOD);
    if (!r.target_alive) static_cast<damage_interface*>(target->damage.base())->hit_points.value = 0;
    ai.melee_partner = target;
    melee_attack_action* a = attack(0);
    // The attack was chosen as PUNCH and is switched to JAB before it starts, so the chain runs
    // from a known move without flags.
    a->move = ai.combos->find_move(packed_name("JAB"));
    a->start();
    // JAB waits for an ATTACK signal that is never raised here, so this call is the only way the
    // first move can have hit.
    if (r.hit_first) a->strike(target, vector3d(0.0f, 0.0f, 1.0f));
    combo_link link;
    // The clip's time is set by hand to either side of 0.25: at 0.2 the link must wait and at 0.3
    // it is due.
    link.anim_time = 0.25f;
    link.button = 1;
    link.to_move = packed_name("CROSS");
    a->queue.push_back(link);
    body->get_anim(7)->set_time(0.2f);
    a->update(0.01f);
    EXPECT_EQ(slot7(), "jab.anml") << "not before its time";
    body->get_anim(7)->set_time(0.3f);
    a->update(0.01f);
    EXPECT_EQ(slot7(), r.chains ? "cross.anml" : "jab.anml");
    // A link whose time has come is used up even if its conditions fail. The jab then simply plays
    // on, and the count stays at 1.
    EXPECT_TRUE(a->queue.empty());
    EXPECT_EQ(a->combo_count, r.chains ? 2 : 1);
    if (r.chains) {
      // The new attack type is the button stored in the link.
      EXPECT_EQ(a->attack_type, 1);
      EXPECT_TRUE(a->hits.empty()) << "each move starts with no victims";
    }
    a->stop();
    a->release();
    target->set_abs_position(vector3d(0.0f, 0.0f, 60.0f));
  }
}

TEST_F(MeleeAttack, its_stop_empties_slot_7_and_the_queue_and_forgets_the_target) {
  add_move("PUNCH", "punch");
  entity* target = victim("TARGET", vector3d(0.0f, 0.0f, 0.5f), GOOD);
  ai.melee_partner = target;
  testing_support::recording_sound& sound = testing_support::record_sounds(*body);
  melee_attack_action* a = attack(0);
  a->start();
  EXPECT_EQ(sound.groups, std::vector<std::string>{"ATTACK"});
  EXPECT_EQ(body->get_anim(7)->timescale, 0.9f);
  // A link is left waiting on purpose, so that the empty queue below is the work of stop and not
  // of a chain.
  a->queue.push_back(combo_link());
  a->stop();
  EXPECT_EQ(slot7(), "");
  EXPECT_TRUE(a->queue.empty());
  EXPECT_EQ(ai.melee_partner.get(), nullptr);
  // A running attack counts its first move as 1, so 0 means that the next use starts a new combo.
  EXPECT_EQ(a->combo_count, 0);
  a->release();
}

}  // namespace
}  // namespace zv
