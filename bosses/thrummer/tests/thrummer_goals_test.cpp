// The thrummer's battle, rampage and destroyer goals: keys and bands, the state choice, dodges and
// rage, routes over the jump points, the attack choice; the rampage's object choice, its jump or walk
// and its rings; the destroyer's priority and volleys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bosses/thrummer/install_thrummer_goals.h"
#include "bosses/thrummer/tests/thrummer_fixture.h"
#include "bosses/thrummer/thrummer_goals.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/testing/math_expect.h"
#include "entity/damage/damage_interface.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

// Shared ground for the goal tests. Each starts with the hero as the boss's threat target, 30
// units off along z. Goals are read from level text by goal(), while battle() also makes its goal
// current and activates it. The tests then mostly skip the AI's own update: they set flags, states
// and positions by hand, call think() or travel() directly, and deal damage through hit() so that
// the goal's damage callback takes part.
class ThrummerGoals : public testing_support::thrummer_test {
protected:
  ThrummerGoals() {
    install_thrummer_goals();
    hero = victim("HERO", {0.0f, 0.5f, 30.0f});
    boss_ai.threat.target = hero;
    // Well above the default enraged threshold of 30, so a battle goal does not begin enraged.
    boss->damage.base()->hit_points.set(500);
    // The fatal reports on missing jump points quote this scene name, and a test below matches it
    // literally.
    world->scene_file_name = pooled_string("levels\\arena.scn");
  }
  // Each call appends another goal to the boss's list. A test that loops over this must pop and
  // delete the goal itself.
  thrummer_battle_goal& battle(const std::string& keys = "") {
    thrummer_battle_goal& g = goal<thrummer_battle_goal>("thrummer_battle:", keys);
    boss_ai.current_goal = &g;
    g.activate();
    return g;
  }
  // The first chunkend closes the goal's own keys and the second closes the goals list. The new
  // goal is taken from the back of the list with an unchecked cast, so the label must name the
  // same type as Goal.
  template <class Goal>
  Goal& goal(const std::string& label, const std::string& keys = "") {
    read(boss_ai, "goals: " + label + " " + keys + " chunkend chunkend");
    return *static_cast<Goal*>(boss_ai.goals.back());
  }
  // Without an AI interface the entity is just a named position, which is all a jump point needs.
  entity* marker(const char* name, const vector3d& at) {
    entity* e = make_entity(name);
    e->delete_ai_interface();
    e->set_rel_position(at);
    return e;
  }
  // Points run along x, 10 apart, with a three-digit suffix: n = 2 with base JUMP_LOWER gives
  // JUMP_LOWER_000 at x = 0 and JUMP_LOWER_001 at x = 10. The suffix is what pairs an upper point
  // with its lower one, so both sets have to be numbered alike.
  void markers(const char* base, int n, float y, float z0) {
    for (int i = 0; i < n; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s_%03d", base, i);
      marker(name, {static_cast<float>(i) * 10.0f, y, z0});
    }
  }
  // Goes through apply_damage instead of setting hit points, because the goal counts damage and
  // dodges from inside that call. The cast result is not checked: it relies on the fixture having
  // given the boss a damage interface.
  void hit(int amount, int kind) {
    auto* d = dynamic_cast<damage_interface*>(boss->damage.base());
    d->apply_damage(nullptr, amount, kind, vector3d(0, 0.5f, 1), vector3d(0, 0, -1), 0, packed_name(), vector3d(0, 0, 0));
  }
  // Runs fn, which must raise a fatal report, and returns the debug output at that moment. If fn
  // returns normally the test is marked failed and the result is empty; an exception of another
  // type passes through.
  std::string fatal_of(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const fatal_trap&) {
      return reports.debug_output;
    }
    ADD_FAILURE() << "no fatal report";
    return {};
  }

  entity* hero;
};

TEST_F(ThrummerGoals, the_battle_keys_read_back_by_their_named_values_and_keep_their_defaults) {
  thrummer_battle_goal& plain = battle();
  // A sample of the defaults, not the whole key set. 1.5707964 is a quarter turn in radians.
  const std::map<std::string, float> defaults = {
      {"COMFORT_THRESHHOLD", 10.0f}, {"ENRAGED_THRESHHOLD", 30.0f}, {"MELEE_THRESHHOLD", 50.0f},
      {"SHOOTY_PATIENCE_DELAY", 1.0f}, {"SHOOTY_NUMBER", 4.0f},     {"WEAK_BLAST_DAMAGE", 10.0f},
      {"WEAK_BLAST_RADIUS", 3.0f},     {"GAUNTLET_SHAKE_TIME", 1.0f}, {"MELEE_ESCAPE_SPREAD_IN_RADIANS", 1.5707964f}};
  for (const auto& [name, value] : defaults) {
    // No default in the table is -1, so a get_num that returned true without writing its result
    // would still fail.
    float out = -1.0f;
    ASSERT_TRUE(plain.get_num(packed_name(name.c_str()), out)) << name;
    EXPECT_FLOAT_EQ(out, value) << name;
  }
  // The order matters: each key is given 100 plus its position as its value, and the checks below
  // count through the list in the same order.
  const char* keys[] = {"comfort_threshhold", "enraged_threshhold", "melee_threshhold", "melee_timeout",
                        "melee_distance_scalifier", "melee_escape_multiplier", "melee_escape_spread_in_radians",
                        "melee_dodge_chance", "explosive_dodge_chance", "train_jump_chance", "potshot_delay",
                        "potshot_delay_var", "shooty_reload_delay", "shooty_reload_delay_var", "shooty_patience",
                        "shooty_patience_var", "shooty_number", "shooty_variance", "blast_ring_hit_frequency",
                        "spinner_duration", "spinner_variance", "dizzy_duration", "dizzy_variance",
                        "spinner_hit_frequency", "spinner_damage", "spinner_radius", "spinner_force",
                        "spinner_shake_falloff", "spinner_shakeosity", "spinner_shake_time",
                        "strong_blast_shake_falloff", "strong_blast_shakeosity", "strong_blast_shake_time",
                        "strong_blast_damage", "strong_blast_radius", "strong_blast_force", "weak_blast_shake_falloff",
                        "weak_blast_shakeosity", "weak_blast_shake_time", "weak_blast_damage", "weak_blast_radius",
                        "weak_blast_force", "gauntlet_shake_falloff", "gauntlet_shakeosity", "gauntlet_shake_time"};
  std::string block;
  int n = 100;
  // Distinct values expose two keys wired to each other's field, which a shared value would hide.
  for (const char* k : keys) block += std::string(k) + " " + std::to_string(n++) + " ";
  thrummer_battle_goal& g = goal<thrummer_battle_goal>("thrummer_battle:", block);
  n = 100;
  for (const char* k : keys) {
    std::string name(k);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // These two keys are read back under a longer name than the one the level text uses; the
    // others differ only in case.
    if (name == "SHOOTY_PATIENCE") name = "SHOOTY_PATIENCE_DELAY";
    if (name == "SHOOTY_PATIENCE_VAR") name = "SHOOTY_PATIENCE_DELAY_VAR";
    float out = -1.0f;
    ASSERT_TRUE(g.get_num(packed_name(name.c_str()), out)) << name;
    EXPECT_FLOAT_EQ(out, static_cast<float>(n++)) << name;
  }
  // spinner_shake_falloff is at position 27 counting from 0, hence 100 + 27. This looks at the
  // field itself, not the named value.
  EXPECT_FLOAT_EQ(g.spinner_shake.falloff, 127.0f);
  EXPECT_TRUE(g.spinner_shake.enabled) << "no key switches a shake off";
  EXPECT_TRUE(g.set_num(packed_name("SHOOTY_NUMBER"), 6.9f));
  EXPECT_EQ(g.shooty_number, 6) << "integers truncate";
  EXPECT_EQ(reports.debug_output.find("Unknown chunk"), std::string::npos);
}

TEST_F(ThrummerGoals, the_priority_is_0_without_a_live_target_1002_with_a_dodge_pending_else_1) {
  thrummer_battle_goal& g = battle();
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1.0f);
  g.dodge_pending = true;
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1002.0f);
  // The dodge is still pending here, so the 0 shows that a missing target outweighs it.
  boss_ai.threat.target = nullptr;
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 0.0f);
}

TEST_F(ThrummerGoals, the_boss_wants_melee_inside_the_scalified_comfort_distance_and_never_blocks) {
  // The boss stands at the origin of x and z, so the distance is the hero's z. The limit is half
  // the squared comfort distance of 10, which is 50: 7.0 squared is 49 and inside, 7.2 squared is
  // 51.84 and outside.
  const struct {
    float distance;
    bool melee;
  } cases[] = {{3.0f, true}, {7.0f, true}, {7.2f, false}, {9.0f, false}};
  // A block chance of 1 would show up at once if the boss could ask for a block. The train jump is
  // ruled out because this floor has no train points, and looking for them would end in a fatal
  // report.
  thrummer_battle_goal& g = battle("base_block_chance 1.0 train_jump_chance 0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    hero->set_rel_position({0.0f, 0.5f, c.distance});
    // One goal serves all the cases, so what the last think left behind is cleared first. The
    // timer must be zero because its being started is the sign that melee was chosen.
    g.release_all_actions();
    g.melee_timer = 0.0f;
    g.state = thrummer_battle_goal::IDLE;
    g.think(dt);
    EXPECT_EQ(g.melee_timer > 0.0f, c.melee) << "d2 < 0.5 x 100";
    if (c.melee) {
      EXPECT_EQ(g.state, thrummer_battle_goal::MELEE);
    }
    EXPECT_FALSE(g.block_requested);
  }
}

TEST_F(ThrummerGoals, an_idle_choice_goes_to_shooty_only_with_the_target_seen_and_not_near_else_train_or_move) {
  // The train jump needs all four pairs; a missing one is a fatal report, not a skipped choice.
  markers("TOP_TRAIN_UPPER", 4, 6.0f, -40.0f);
  markers("TOP_TRAIN_LOWER", 4, 0.5f, -30.0f);
  // A fixed seed makes the tallies repeatable; the wide tolerances below keep the test from
  // depending on an exact sequence.
  zv_srand(7);
  for (bool seen : {true, false}) {
    SCOPED_TRACE(seen ? "seen" : "unseen");
    std::map<std::string, int> chosen;
    for (int i = 0; i < 400; ++i) {
      thrummer_battle_goal& g = battle();
      // Set after battle() and straight on the AI, since no sensing pass runs here to decide it.
      if (seen) boss_ai.flags |= thrummer_battle_goal::TARGET_SEEN;
      else boss_ai.flags &= ~thrummer_battle_goal::TARGET_SEEN;
      g.release_all_actions();
      g.state = thrummer_battle_goal::IDLE;
      g.think(dt);
      ++chosen[g.status_text.c_str()];
      g.release_all_actions();
      // Popped before the delete so that the list never holds a dead pointer. Without this, 800
      // goals would pile up on one boss.
      boss_ai.goals.pop_back();
      delete &g;
    }
    const int shooty = chosen["SHOOTY"], train = chosen["TRAIN_JUMP"], move = chosen["MOVE"];
    EXPECT_EQ(shooty + train + move, 400);
    if (seen) {
      // One choice in five: 400 / 5 = 80.
      EXPECT_NEAR(shooty, 80, 30);
    } else {
      EXPECT_EQ(shooty, 0);
    }
    // The train takes a fifth of what shooty leaves: about (400 - 80) / 5 = 64 when seen, and 400
    // / 5 = 80 when unseen.
    EXPECT_NEAR(train, (400 - shooty) / 5, 30);
  }
}

TEST_F(ThrummerGoals, melee_hits_past_the_threshold_are_dodged_and_the_boss_escapes_with_an_attack) {
  thrummer_battle_goal& g = battle("melee_dodge_chance 1.0");
  // Outside the melee distance (15 squared is 225, against a limit of 50), so the think below is
  // not drawn into melee by nearness.
  hero->set_rel_position({0.0f, 0.5f, 15.0f});
  // The threshold of 50 is compared with the total before each hit. The totals run 0, 30, 49, 59:
  // the third hit still finds 49 and lands, and the fourth finds 59 and is dodged, with certainty
  // at a chance of 1.0.
  hit(30, DAMAGE_MELEE);
  hit(19, DAMAGE_MELEE);
  EXPECT_EQ(g.accumulated_damage, 49u) << "counted while below 50";
  EXPECT_FALSE(g.dodge_pending);
  hit(10, DAMAGE_MELEE);
  EXPECT_EQ(g.accumulated_damage, 59u) << "49 is below the threshold: counted, not dodged";
  const int before = boss->damage.base()->hit_points.value;
  hit(25, DAMAGE_MELEE);
  EXPECT_TRUE(g.dodge_pending);
  EXPECT_TRUE(board.has("AVOIDING DAMAGE!"));
  EXPECT_EQ(boss->damage.base()->hit_points.value, before) << "the dodge voids the hit";
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1002.0f);
  g.think(dt);
  EXPECT_TRUE(g.state == thrummer_battle_goal::ESCAPE || g.state == thrummer_battle_goal::MOVE)
      << "a blast jump away moves on at once";
  EXPECT_TRUE(board.has("Yikes!!\n"));
  EXPECT_FALSE(g.actions.empty()) << "an attack of the six";
}

TEST_F(ThrummerGoals, a_dodge_is_refused_while_the_spinner_runs_and_blasts_dodge_by_their_own_chance) {
  thrummer_battle_goal& g = battle("melee_dodge_chance 1.0 explosive_dodge_chance 1.0");
  // Already past the threshold of 50, so only the spinner can be the reason the next melee hit is
  // not dodged.
  g.accumulated_damage = 100;
  auto* spin = thrummer_spinner_action::cache::acquire(&g);
  spin->setup(0, 0.5f, 0, 5, 0, 1, 0, 0.25f, nullptr, 0, 0.1f, 0);
  g.start_action(spin);
  // Set by hand because the action is started directly here and not through the goal's own attack
  // choice.
  g.current_action = spin;
  hit(10, DAMAGE_MELEE);
  EXPECT_FALSE(g.dodge_pending);
  // A refused dodge still adds the hit to the total: 100 + 10.
  EXPECT_EQ(g.accumulated_damage, 110u);
  hit(10, DAMAGE_HEAVY);
  EXPECT_FALSE(g.dodge_pending);
  g.release_all_actions();
  // Zeroed so that any start of the timer by the blast dodge would show in the last check.
  g.melee_timer = 0.0f;
  hit(10, DAMAGE_HEAVY);
  EXPECT_TRUE(g.dodge_pending) << "a blast with the spinner over";
  EXPECT_FLOAT_EQ(g.melee_timer, 0.0f) << "a blast dodge leaves the melee timer";
}

TEST_F(ThrummerGoals, below_the_enraged_threshold_the_boss_idles_for_ever_and_says_so_each_think) {
  thrummer_battle_goal& g = battle();
  // Equal to the default threshold. The comparison is strict: 30 is not enraged, 29 is.
  boss->damage.base()->hit_points.set(30);
  g.think(dt);
  EXPECT_NE(g.state, thrummer_battle_goal::ENRAGED) << "exactly at the threshold is not enraged";
  g.release_all_actions();
  boss->damage.base()->hit_points.set(29);
  board.notices.clear();
  for (int i = 0; i < 5; ++i) {
    // Raised again on every pass to show that rage comes before a pending dodge: the state stays
    // IDLE and no escape attack starts.
    g.dodge_pending = true;
    g.think(dt);
    EXPECT_EQ(g.state, thrummer_battle_goal::IDLE);
  }
  EXPECT_EQ(board.count("Oooh, I'm really mad!\n"), 5);
  EXPECT_TRUE(g.actions.empty()) << "no attack while enraged";
}

TEST_F(ThrummerGoals, a_route_up_takes_the_nearest_upper_point_and_its_partner_and_a_level_route_goes_directly) {
  markers("JUMP_UPPER", 2, 10.5f, 20.0f);  // (0, 10.5, 20) and (10, 10.5, 20)
  markers("JUMP_LOWER", 2, 0.5f, 10.0f);
  thrummer_battle_goal& g = battle();
  // The goal point is 10 above the boss, so a jump is needed. On the plane JUMP_UPPER_001 is about
  // 5.4 away from it and JUMP_UPPER_000 is 13 away, so 001 wins and its suffix selects
  // JUMP_LOWER_001 as the place to jump from.
  g.plan_route({12.0f, 10.5f, 25.0f}, "JUMP", g.jump_upper, g.jump_lower, 6.0f, {12.0f, 10.5f, 25.0f});
  ASSERT_NE(g.jump_to.get(), nullptr);
  EXPECT_STREQ(g.jump_to.get()->id.get_name().c_str(), "JUMP_UPPER_001");
  EXPECT_STREQ(g.jump_from.get()->id.get_name().c_str(), "JUMP_LOWER_001");
  EXPECT_EQ(g.travel_stage, 0);
  EXPECT_TRUE(g.travel_started);
  // Walk to the jump-off point, jump, walk on, arrive.
  boss_ai.flags &= ~slugger2_goal::REACHED;
  g.travel();
  EXPECT_TRUE(g.moving);
  // Nothing walks the boss in this test, so the arrival is staged: it is moved to the point and
  // REACHED is raised.
  boss->set_rel_position(g.jump_from.get()->get_abs_position());
  boss_ai.flags |= slugger2_goal::REACHED;
  g.travel();
  EXPECT_EQ(g.travel_stage, 1);
  g.travel();
  EXPECT_TRUE(g.jumping) << "within 6 of the jump-off point";
  // Stands in for the end of the jump. With no action left, the next travel() moves on to stage 2.
  g.release_all_actions();
  g.travel();
  EXPECT_EQ(g.travel_stage, 2);
  g.travel();
  EXPECT_TRUE(g.moving);
  boss_ai.flags |= slugger2_goal::REACHED;  // there
  g.travel();
  EXPECT_EQ(g.travel_stage, 3);
  EXPECT_TRUE(g.travel());

  // The boss was left at height 0.5, as its jump was released before any update, so this point is
  // only 3.5 higher. The route starts at stage 2, the final walk, and skips the jump-off point and
  // the jump.
  g.plan_route({5.0f, 4.0f, -5.0f}, "JUMP", g.jump_upper, g.jump_lower, 6.0f, boss->get_abs_position());
  EXPECT_EQ(g.travel_stage, 2) << "within the height tolerance";
}

TEST_F(ThrummerGoals, a_jump_point_without_its_partner_or_a_short_train_is_bad_level_data) {
  markers("JUMP_UPPER", 2, 10.5f, 20.0f);
  // Only JUMP_LOWER_000 exists, while the destination below is nearest to JUMP_UPPER_001.
  markers("JUMP_LOWER", 1, 0.5f, 10.0f);
  thrummer_battle_goal& g = battle();
  EXPECT_EQ(fatal_of([&] {
              g.plan_route({12.0f, 10.5f, 25.0f}, "JUMP", g.jump_upper, g.jump_lower, 6.0f, {12.0f, 10.5f, 25.0f});
            }).find("Thrummer THRUMMER: scene 'levels\\arena.scn' has no JUMP_LOWER_001"),
            0u);
  markers("TOP_TRAIN_UPPER", 4, 6.0f, -40.0f);
  // Points 000 and 001 exist, so 002 is the first one found missing. The report is searched for
  // anywhere in the output, since the first fatal report may still stand before it.
  markers("TOP_TRAIN_LOWER", 2, 0.5f, -30.0f);
  thrummer_battle_goal& t = battle("train_jump_chance 1.0");
  t.state = thrummer_battle_goal::TRAIN_JUMP;
  EXPECT_NE(fatal_of([&] { t.think(dt); }).find("has no TOP_TRAIN_LOWER_002"), std::string::npos);
}

TEST_F(ThrummerGoals, a_destroyed_goal_leaves_no_callback_and_a_removed_fight_target_reads_as_gone) {
  thrummer_battle_goal& g = battle();
  EXPECT_EQ(g.fight_target.get(), hero);
  // fight_target must be a handle that notices the removal; a plain pointer would still hold the
  // old address.
  remove(hero);
  EXPECT_EQ(g.fight_target.get(), nullptr);
  g.state = thrummer_battle_goal::SHOOTY;
  g.think(dt);
  EXPECT_EQ(g.state, thrummer_battle_goal::IDLE) << "no one to shoot at";
  boss_ai.goals.pop_back();
  delete &g;
  hit(10, DAMAGE_MELEE);  // would reach the deleted goal if its callback were left
  // 500 - 10: the hit lands in full, with no goal left to count or void it.
  EXPECT_EQ(boss->damage.base()->hit_points.value, 490);
}

TEST_F(ThrummerGoals, the_attack_choice_never_repeats_its_last_pick) {
  thrummer_battle_goal& g = battle();
  zv_srand(3);
  std::vector<std::string> picks;
  for (int i = 0; i < 200; ++i) {
    // Cleared before each pick so that the front notice is the one this pick posted; its text
    // serves as the pick's identity.
    board.notices.clear();
    g.choose_attack(4);
    g.release_all_actions();
    ASSERT_FALSE(board.notices.empty());
    picks.push_back(board.notices.front().text);
  }
  for (size_t i = 1; i < picks.size(); ++i) EXPECT_NE(picks[i], picks[i - 1]) << i;
  EXPECT_NE(std::find(picks.begin(), picks.end(), "Spinner of Shocking Death!!!\n"), picks.end());
  EXPECT_NE(std::find(picks.begin(), picks.end(), "Blast jump away!!\n"), picks.end());
}

// --- Rampage ---

class ThrummerRampage : public ThrummerGoals {
protected:
  // Unlike a marker this has hit points, which the rampage ranks its objects by. It has no AI, so
  // it is a thing to smash and not a creature.
  entity* object(const char* name, const vector3d& at, int hp) {
    entity* e = make_entity(name);
    e->delete_ai_interface();
    place(e, at);
    create_damage_interface(*e);
    e->damage.base()->hit_points.set(hp);
    return e;
  }
};

TEST_F(ThrummerRampage, the_boss_picks_one_of_the_four_strongest_objects) {
  boss_ai.threat.target = nullptr;
  remove(hero);
  std::vector<entity*> objects;
  // Hit points fall from 100 to 40 in steps of 10, so the four strongest hold 100, 90, 80 and 70.
  // Any pick below 70 is wrong, and four distinct values over 200 draws show that the choice is
  // not always the strongest.
  for (int i = 0; i < 7; ++i) objects.push_back(object(("CRATE" + std::to_string(i)).c_str(), {float(i), 0.5f, 8}, 100 - 10 * i));
  auto& g = goal<thrummer_rampage_goal>("thrummer_rampage:");
  zv_srand(11);
  std::map<int, int> picked;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(g.choose_target());
    ++picked[g.target.get()->damage.base()->hit_points.value];
  }
  for (const auto& [hp, n] : picked) EXPECT_GE(hp, 70) << "hit points " << hp;
  EXPECT_EQ(picked.size(), 4u);
}

TEST_F(ThrummerRampage, an_object_30_m_away_is_reached_by_a_blast_jump_and_a_nearer_one_on_foot) {
  boss_ai.threat.target = nullptr;
  remove(hero);
  // The boss is at z = 0, so z is the distance. The limit itself belongs to the jump: 30.0 jumps
  // and 29.9 walks.
  const struct {
    float z;
    bool jump;
  } cases[] = {{30.0f, true}, {29.9f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z);
    entity* crate = object("CRATE", {0.0f, 0.5f, c.z}, 100);
    auto& g = goal<thrummer_rampage_goal>("thrummer_rampage:");
    g.activate();
    g.think(dt);
    EXPECT_EQ(g.target.get(), crate);
    EXPECT_EQ(g.jumping, c.jump);
    // The height is measured from the floor, whose top is at 0, and not from the crate's own 0.5.
    EXPECT_TRUE(test::vec_near(g.destination, vector3d(0.0f, 1.0f, c.z), 1e-3f)) << "1 m above its ground";
    if (c.jump) {
      EXPECT_EQ(g.actions.size(), 1u);
    } else {
      EXPECT_TRUE(g.actions.empty());
    }
    g.release_all_actions();
    g.deactivate();
    // The crate has to go before the next case, or that goal would have two objects to choose
    // from.
    remove(crate);
  }
}

TEST_F(ThrummerRampage, a_failed_search_drops_the_priority_until_a_region_is_named) {
  boss_ai.threat.target = nullptr;
  remove(hero);
  auto& g = goal<thrummer_rampage_goal>("thrummer_rampage:");
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 0.2f);
  g.activate();
  // The floor holds no object, so this search fails and clears has_targets.
  g.think(dt);
  EXPECT_FALSE(g.has_targets);
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 0.0f);
  // No think() runs between this and the next check, so naming the region must by itself make the
  // goal eligible for another search.
  EXPECT_TRUE(g.set_str(packed_name("REGION"), pooled_string("HALL")));
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 0.2f);
  pooled_string region;
  EXPECT_TRUE(g.get_str(packed_name("REGION"), region));
  EXPECT_STREQ(region.c_str(), "HALL");
}

TEST_F(ThrummerRampage, an_enemy_within_3_m_draws_one_weak_ring_at_a_time) {
  hero->set_rel_position({0.0f, 0.5f, 2.0f});
  auto& g = goal<thrummer_rampage_goal>("thrummer_rampage:");
  g.activate();
  g.think(dt);
  // The first ring is still in the action list, so this second think must not add another.
  g.think(dt);
  ASSERT_EQ(g.actions.size(), 1u);
  EXPECT_NE(dynamic_cast<thrummer_ring_blast_action*>(g.actions.front()), nullptr);
  EXPECT_TRUE(static_cast<thrummer_ring_blast_action*>(g.actions.front())->weak);
  g.release_all_actions();
}

// --- Destroyer ---

TEST_F(ThrummerGoals, a_dead_thrummer_leaves_its_fights_to_death) {
  // The goals that can score at or above DEATH's 1000: each below it once the thrummer is dead.
  auto& destroyer = goal<thrummer_destroyer_goal>("thrummer_destroyer:");
  // Made with goal() and not battle(), so it is never activated; its priority is asked for
  // directly.
  auto& battle = goal<thrummer_battle_goal>("thrummer_battle:");
  boss_ai.desired_threat = entity_handle(hero);
  boss_ai.threat.target = entity_handle(hero);
  battle.dodge_pending = true;
  EXPECT_FLOAT_EQ(destroyer.compute_priority(dt), 1000.0f);
  EXPECT_FLOAT_EQ(battle.compute_priority(dt), 1002.0f);
  // The desired threat, the target and the pending dodge all stay in place, so only the boss's
  // death can lower the two priorities. They must fall below 1000, as an equal score could still
  // compete with DEATH.
  boss->damage.base()->hit_points.set(0);
  EXPECT_LT(destroyer.compute_priority(dt), 1000.0f);
  EXPECT_LT(battle.compute_priority(dt), 1000.0f);
}

TEST_F(ThrummerGoals, the_destroyer_takes_over_while_a_threat_is_desired_and_fires_both_gauntlets_on_its_clock) {
  testing_support::weapon_double weapons;
  // Static so that the lambdas below can reach them without a capture. They outlive a single run
  // of the test, hence the explicit reset.
  static std::vector<std::string> shots;
  static int triggers;
  shots.clear();
  triggers = 0;
  // Starts from the current table and replaces two entries, leaving the other queries as they
  // were.
  weapon_queries t = get_weapon_queries();
  t.set_launch = [](entity& gun, entity* at, const vector3d&, const vector3d&) {
    if (at != nullptr) shots.push_back(gun.id.get_name().c_str());
  };
  // The use alone records nothing more than the use: each gauntlet's trigger must be pulled.
  t.activate = [](entity&, entity* user) { triggers += user != nullptr ? 1 : 0; };
  set_weapon_queries(t);
  for (const char* name : {"THRUMMER_GAUNTLETL", "THRUMMER_GAUNTLETR"}) {
    auto* gun = new testing_support::fake_item(entity_id(name), 0, true);
    gun->item_name = pooled_string(name);
    boss->add_item(gun);
  }
  auto& g = goal<thrummer_destroyer_goal>("thrummer_destroyer:");
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 0.0f);
  boss_ai.desired_threat = entity_handle(hero);
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1000.0f);
  g.activate();
  std::vector<float> volleys;
  float t_now = 0.0f;
  // 200 frames of 0.05 s make 10 s. With a first volley at about 1 s and gaps of at most about 1.5
  // s, at least six volleys fit, so the four demanded below leave room.
  for (int i = 0; i < 200; ++i) {
    const size_t before = shots.size();
    g.think(dt);
    t_now += dt;
    if (shots.size() > before) {
      // Both gauntlets must fire within the same think; a volley split over two frames would count
      // 1 here.
      EXPECT_EQ(shots.size() - before, 2u);
      EXPECT_EQ(shots[before], "THRUMMER_GAUNTLETL") << "left first";
      volleys.push_back(t_now);
    }
  }
  ASSERT_GE(volleys.size(), 4u);
  // Every launch at a target must be matched by one trigger pull with a user.
  EXPECT_EQ(triggers, static_cast<int>(shots.size()));
  EXPECT_NEAR(volleys[0], 1.0f, dt + 1e-4f);
  for (size_t i = 1; i < volleys.size(); ++i) {
    // Volleys are seen only at whole frames, so each bound is widened by one dt.
    EXPECT_GE(volleys[i] - volleys[i - 1], 0.5f - dt);
    EXPECT_LE(volleys[i] - volleys[i - 1], 1.5f + dt);
  }
  EXPECT_TRUE(g.set_num(packed_name("GUN_EFFECTS_ENABLED"), 0.5f));
  EXPECT_TRUE(g.gun_effects_enabled) << "0.5 counts as on";
  g.set_num(packed_name("GUN_EFFECTS_ENABLED"), 0.0f);
  const size_t quiet = shots.size();
  // 60 frames are 3 s, twice the longest gap, so a volley would have come due if the effects were
  // still on.
  for (int i = 0; i < 60; ++i) g.think(dt);
  EXPECT_EQ(shots.size(), quiet);
  boss_ai.desired_threat = entity_handle();
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 0.0f);
  g.deactivate();
}

}  // namespace
}  // namespace zv
