// The skornel's circle-2x fight: its keys, attack weights, speed modifiers, room test, marker
// points and stage machine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/actions/item_actions.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/winged_locomotion.h"
#include "bosses/skornel/skornel_actions.h"
#include "bosses/skornel/skornel_circle2x_goal.h"
#include "bosses/skornel/tests/skornel_fixture.h"
#include "core/base/random.h"
#include "core/signal/signal.h"

namespace zv {
namespace {

// Runs the whole fight goal, read from text keys, and checks its decisions one by one and then
// through a full landing cycle. active() makes the goal current; think() then plays one AI frame
// in a fixed order: animations, priority, thinking, script. Because the usual locomotion only
// records its orders, arrive_at() places the skornel and marks the destination as reached by hand.
// Random choices are made repeatable by seeding the generator just before the call under test, so
// nothing may draw a number in between. The stage goes from flight to prep, to land, landed,
// taking off and back to flight.
class SkornelCircle2xGoal : public testing_support::skornel_test {
protected:
  skornel_circle2x_goal& active(const std::string& keys = "") {
    read(ai(), "goals: skornel_circle2x: " + keys + " chunkend chunkend");
    auto& g = *static_cast<skornel_circle2x_goal*>(ai().goals.back());
    ai().current_goal = &g;
    g.activate();
    return g;
  }
  void think(skornel_circle2x_goal& g, float frame = dt) {
    advance_anims(frame);
    // Priority is computed before thinking, so a stage change made by think shows in the priority
    // only after another compute_priority.
    g.compute_priority(frame);
    g.think(frame);
    run_script();
  }
  void arrive_at(const vector3d& p) {
    put_skornel(p);
    ai().set_flags(ai_interface::DESTINATION_REACHED, true);
  }
  // A fatal report reaches the test as a fatal_trap; its text is taken from the recorded debug
  // output. If nothing is thrown, the failure is noted and the empty text makes the caller's
  // search fail as well.
  std::string fatal_of(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const fatal_trap&) {
      return reports.debug_output;
    }
    ADD_FAILURE() << "no fatal report";
    return {};
  }
  // A seed whose next unit draw lies strictly inside (lo, hi).
  static void seed_draw_between(float lo, float hi) {
    for (unsigned s = 1; s < 20000; ++s) {
      zv_srand(s * 7919u);
      const float u = zv_rand_unit();
      if (u > lo && u < hi) {
        // Trying the draw used it up, so the same seed is set again and the code under test gets
        // that value next.
        zv_srand(s * 7919u);
        return;
      }
    }
    ADD_FAILURE() << "no seed found";
  }
  winged_locomotion& give_wings() {
    // Has to come before active(), because the goal has already looked for its wings once it is
    // active. The recording locomotion is gone after this, so loco is nulled and its orders can no
    // longer be read.
    delete ai().loco;
    loco = nullptr;
    auto* w = new winged_locomotion(&ai());
    ai().loco = w;
    return *w;
  }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& n : board.notices) out.push_back(n.text);
    return out;
  }
};

TEST_F(SkornelCircle2xGoal, its_keys_read_back_by_their_named_values) {
  auto& g = active(
      "reload_time 3 reload_time_var 0.5 shield_time 7 shield_time_var 1 ram_recharge_time 6 ram_recharge_time_var 2 "
      "accuracy 4 max_dist 35 min_feather_dist 8 num_feathers 5 taunt_time 5 taunt_time_var 1 taunt_chance 0.5 "
      "ram_velocity 30 ram_turn_rate_deg 90 ram_chance 0.1 feather_chance 0.2 grenade_chance 0.3");
  const std::vector<std::pair<const char*, float>> values = {
      {"RELOAD_TIME", 3.0f},       {"RELOAD_TIME_VAR", 0.5f},  {"SHIELD_TIME", 7.0f},
      {"SHIELD_TIME_VAR", 1.0f},   {"RAM_RECHARGE_TIME", 6.0f}, {"RAM_RECHARGE_TIME_VAR", 2.0f},
      {"ACCURACY", 4.0f},          {"MAX_DIST", 35.0f},         {"MIN_FEATHER_DIST", 8.0f},
      {"NUM_FEATHERS", 5.0f},      {"TAUNT_TIME", 5.0f},        {"TAUNT_TIME_VAR", 1.0f},
      {"TAUNT_CHANCE", 0.5f},      {"RAM_VELOCITY", 30.0f},     {"RAM_TURN_RATE", 1.5707964f},
      {"RAM_CHANCE", 0.1f},        {"FEATHER_CHANCE", 0.2f},    {"GRENADE_CHANCE", 0.3f}};
  for (const auto& [name, value] : values) {
    float out = -1.0f;
    ASSERT_TRUE(g.get_num(packed_name(name), out)) << name;
    EXPECT_NEAR(out, value, 1e-6f) << name;
  }
  float unused = 0.0f;
  // The key is given in degrees but kept in radians, 90 becoming 1.5707964, and only the name
  // without _DEG can be read back.
  EXPECT_FALSE(g.get_num(packed_name("RAM_TURN_RATE_DEG"), unused));
  // With the keys just read, 3 plus or minus 0.5, a draw could be as low as 2.5 and no higher than
  // 3.5; the 3 to 5 checked here belong to the defaults.
  EXPECT_GE(g.reload_timer, 3.0f) << "the constructor's timers come from the default times";
  EXPECT_LE(g.reload_timer, 5.0f);
}

TEST_F(SkornelCircle2xGoal, the_attack_is_chosen_by_the_weights_of_the_allowed_attacks) {
  carry("GRENADE", "skrn_gren");
  auto& g = active();
  g.relation.self = body;
  struct row {
    const char* name;
    // The draw is multiplied by the sum of the allowed weights: 0.25 for the ram, 0.75 for
    // feathers and 0.35 for the grenade. A draw of 0.5 gives 0.675, past the ram's 0.25 and below
    // 1.0, so feathers. Without the ram the sum is 1.1 and feathers reach up to 0.75 / 1.1, about
    // 0.68.
    float lo, hi;  // the unit draw
    float recharge;
    float min_dist;
    int32_t expected;
  } rows[] = {
      {"u x 1.35 at most 0.25 rams", 0.0f, 0.25f / 1.35f, 0.0f, 0.0f, skornel_circle2x_goal::RAM},
      {"up to 1.0 fires feathers", 0.25f / 1.35f, 1.0f / 1.35f, 0.0f, 0.0f, skornel_circle2x_goal::FEATHERS},
      {"above 1.0 throws", 1.0f / 1.35f, 1.0f, 0.0f, 0.0f, skornel_circle2x_goal::GRENADE},
      {"a recharging ram leaves feathers at 0.25 of 1.1", 0.0f, 0.75f / 1.1f, 2.0f, 0.0f,
       skornel_circle2x_goal::FEATHERS},
      {"a target nearer than min_feather_dist gets no feathers", 0.3f, 0.7f, 0.0f, 25.0f,
       skornel_circle2x_goal::GRENADE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    g.ram_recharge_timer = r.recharge;
    g.min_feather_dist = r.min_dist;
    g.relation.set_other(target);
    seed_draw_between(r.lo, r.hi);
    EXPECT_EQ(g.choose_attack(skornel_circle2x_goal::FLIGHT), r.expected);
  }
  EXPECT_EQ(g.choose_attack(skornel_circle2x_goal::TO_PREP), skornel_circle2x_goal::NO_ATTACK);
  g.ram_chance = g.feather_chance = g.grenade_chance = 0.0f;
  EXPECT_EQ(g.choose_attack(skornel_circle2x_goal::FLIGHT), skornel_circle2x_goal::NO_ATTACK);
}

TEST_F(SkornelCircle2xGoal, a_ram_recharges_for_5_plus_or_minus_1_s_counted_only_after_the_ram) {
  auto& g = active();
  g.relation.self = body;
  g.relation.set_other(target);
  ASSERT_TRUE(g.start_attack(skornel_circle2x_goal::RAM));
  EXPECT_NE(g.ram_action_id, 0);
  const float recharge = g.ram_recharge_timer;
  EXPECT_GE(recharge, 4.0f);
  EXPECT_LE(recharge, 6.0f);
  EXPECT_FALSE(g.start_attack(skornel_circle2x_goal::FEATHERS)) << "one attack at a time";
  g.update(1.0f);
  EXPECT_FLOAT_EQ(g.ram_recharge_timer, recharge) << "not while the ram runs";
  // Releasing the actions ends the ram; the next update both clears its id and takes the first
  // second off the recharge.
  g.release_all_actions();
  g.update(1.0f);
  EXPECT_EQ(g.ram_action_id, 0);
  EXPECT_FLOAT_EQ(g.ram_recharge_timer, recharge - 1.0f);
  // At least 3 s of recharge remain. Draws below 0.1 would choose the ram if it were allowed,
  // since it takes everything up to 0.25 / 1.35, about 0.185.
  for (int i = 0; i < 50; ++i) {
    seed_draw_between(0.0f, 0.1f);
    EXPECT_NE(g.choose_attack(skornel_circle2x_goal::FLIGHT), skornel_circle2x_goal::RAM);
  }
}

TEST_F(SkornelCircle2xGoal, the_flight_fits_the_winged_speed_modifiers_to_the_distance_and_height) {
  winged_locomotion& w = give_wings();
  auto& g = active();
  ASSERT_EQ(g.wings, &w);
  struct row {
    const char* name;
    vector3d target;
    // The skornel is at height 5, so targets at 16 and -6 are 11 above and below it. In each row
    // turn is 1.5 times forward, and climb and descent change only their own modifier.
    float forward, turn, up, down;
  } rows[] = {
      {"45 units away", {0.0f, 5.0f, 45.0f}, 2.0f, 3.0f, 1.0f, 1.0f},
      {"a climb of 11", {0.0f, 16.0f, 20.0f}, 1.0f, 1.5f, 5.0f, 1.0f},
      {"a descent of 11", {0.0f, -6.0f, 20.0f}, 1.0f, 1.5f, 1.0f, 1.2f},
      {"far away the forward modifier stops at 3", {0.0f, 5.0f, 200.0f}, 3.0f, 4.5f, 1.0f, 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put_target(r.target);
    g.steer(dt);
    EXPECT_NEAR(w.mods.forward_speed, r.forward, 1e-5f);
    EXPECT_NEAR(w.mods.turn_factor, r.turn, 1e-5f);
    EXPECT_NEAR(w.mods.up_speed, r.up, 1e-5f);
    EXPECT_NEAR(w.mods.down_speed, r.down, 1e-5f);
  }
  // The modifiers belong to the locomotion and outlast the goal's activity, so deactivating must
  // put them back to 1.
  g.deactivate();
  EXPECT_EQ(w.mods.forward_speed, 1.0f);
  EXPECT_EQ(w.mods.turn_factor, 1.0f);
}

TEST_F(SkornelCircle2xGoal, without_wings_the_flight_writes_no_modifiers_and_still_steers) {
  auto& g = active();
  EXPECT_EQ(g.wings, nullptr);
  put_target(vector3d(0.0f, 5.0f, 45.0f));
  g.relation.self = body;
  g.relation.set_other(target);
  loco->orders.clear();
  g.steer(dt);
  ASSERT_FALSE(loco->orders.empty());
  EXPECT_FLOAT_EQ(loco->orders.back().radius, 15.0f) << "closing to half of max_dist";
}

TEST_F(SkornelCircle2xGoal, the_room_test_fails_near_terrain_and_passes_in_open_air) {
  auto& g = active();
  struct row {
    const char* name;
    vector3d at;
    bool room;
  } rows[] = {
      {"open air", {0.0f, 10.0f, 0.0f}, true},
      {"3 above the floor", {0.0f, 3.0f, 0.0f}, false},
      {"2 from a wall", {48.0f, 10.0f, 0.0f}, false},
  };
  level.add_box(vector3d(50, 0, -20), vector3d(52, 30, 20));
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put_skornel(r.at);
    EXPECT_EQ(g.has_room(), r.room);
  }
}

TEST_F(SkornelCircle2xGoal, the_land_point_lies_0_9_along_the_ground_normal_below_the_nearest_clear_marker) {
  add_marker("SKORNEL_LAND_000", vector3d(0.0f, 4.0f, -10.0f));
  add_marker("SKORNEL_LAND_001", vector3d(0.0f, 4.0f, 30.0f));
  add_marker("SKORNEL_PREP_000", vector3d(5.0f, 8.0f, 0.0f));
  auto& g = active();
  // From (0, 5, 0) the marker at z -10 is nearer than the one at z 30. Its height of 4 is dropped
  // to the floor at 0 and raised by 0.9 along the upward normal, giving y 0.9.
  ASSERT_TRUE(g.choose_point(skornel_circle2x_goal::LAND));
  EXPECT_NEAR((g.chosen_point - vector3d(0.0f, 0.9f, -10.0f)).length(), 0.0f, 1e-4f);
  level.add_box(vector3d(-5, 0, -6), vector3d(5, 20, -5));  // hides the nearer one
  ASSERT_TRUE(g.choose_point(skornel_circle2x_goal::LAND));
  EXPECT_NEAR((g.chosen_point - vector3d(0.0f, 0.9f, 30.0f)).length(), 0.0f, 1e-4f);
  ASSERT_TRUE(g.choose_point(skornel_circle2x_goal::PREP));
  EXPECT_NEAR((g.chosen_point - vector3d(5.0f, 8.0f, 0.0f)).length(), 0.0f, 1e-4f);
}

TEST_F(SkornelCircle2xGoal, a_removed_marker_is_skipped) {
  entity* prep = add_marker("SKORNEL_PREP_000", vector3d(5.0f, 8.0f, 0.0f));
  auto& g = active();
  ASSERT_TRUE(g.choose_point(skornel_circle2x_goal::PREP));
  remove(prep);
  // choose_point only returns false here; the fatal report comes from the thinking that needs the
  // point.
  EXPECT_FALSE(g.choose_point(skornel_circle2x_goal::PREP));
}

TEST_F(SkornelCircle2xGoal, a_needed_marker_point_missing_is_a_fatal_report) {
  struct row {
    const char* name;
    bool prep;
    const char* report;
  } rows[] = {
      {"no prep marker", false, "No valid prep points for Skornel!"},
      {"no land marker", true, "No valid land points for Skornel!"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity* prep = r.prep ? add_marker("SKORNEL_PREP_000", vector3d(0.0f, 8.0f, -30.0f)) : nullptr;
    auto& g = active();
    set_armour(0, 100);
    // Without a prep marker the first think traps and the rest of the lambda is skipped. With one,
    // that think sends the skornel to prep, and the trap comes on arrival, when a land point is
    // sought.
    const std::string text = fatal_of([&] {
      think(g);
      arrive_at(vector3d(0.0f, 8.0f, -30.0f));
      think(g);
    });
    EXPECT_NE(text.find(r.report), std::string::npos) << text;
    // The next row reads a new goal, so this one is deactivated, cleared as current and taken off
    // the list before it is deleted; otherwise the AI would keep a dangling pointer.
    g.deactivate();
    ai().current_goal = nullptr;
    ai().goals.pop_back();
    delete &g;
    if (prep != nullptr) remove(prep);
    set_armour(100, 100);
    ai().set_flags(ai_interface::DESTINATION_REACHED, false);
  }
}

TEST_F(SkornelCircle2xGoal, a_stripped_suit_goes_to_prep_lands_shields_takes_off_in_a_jet_and_resumes) {
  std::vector<std::string> signals_seen;
  // A static can be used without a capture, so the callbacks stay captureless and still reach this
  // test's local list.
  static std::vector<std::string>* sink = nullptr;
  sink = &signals_seen;
  body->get_signal(entity::AI_BOSS_SIGNAL_1)->add_callback([](signaller*, void*) { sink->push_back("1"); }, nullptr,
                                                           false);
  body->get_signal(entity::AI_BOSS_SIGNAL_2)->add_callback([](signaller*, void*) { sink->push_back("2"); }, nullptr,
                                                           false);
  add_marker("SKORNEL_PREP_000", vector3d(0.0f, 8.0f, -30.0f));
  add_marker("SKORNEL_LAND_000", vector3d(0.0f, 3.0f, -40.0f));
  auto& g = active("shield_time 1");
  think(g);
  EXPECT_EQ(g.stage, skornel_circle2x_goal::FLIGHT);
  EXPECT_NE(damage_of(body).flags & damage_interface::ARMOR_ONLY, 0u) << "the suit alone takes hits in flight";
  EXPECT_EQ(damage_of(body).flags & damage_interface::ARMOR_OFF, 0u) << "the suit is not switched off";
  {
    const int hit_points = damage_of(body).hit_points.value;
    damage_of(body).apply_damage(target, 30, 1, vector3d(0, 5, 0), vector3d(0, 0, 1), 0, packed_name(), vector3d());
    EXPECT_EQ(armour(), 70) << "a hit in flight wears the suit";
    // The suit has 70 left against a hit of 90; the surplus 20 are lost and not passed on to the
    // hit points.
    damage_of(body).apply_damage(target, 90, 1, vector3d(0, 5, 0), vector3d(0, 0, 1), 0, packed_name(), vector3d());
    EXPECT_EQ(armour(), 0);
    EXPECT_EQ(damage_of(body).hit_points.value, hit_points) << "and never gets through it";
    set_armour(100, 100);
  }
  EXPECT_EQ(g.priority, 1.2f);
  g.release_all_actions();

  set_armour(0, 100);
  board.notices.clear();
  think(g);
  EXPECT_EQ(g.stage, skornel_circle2x_goal::TO_PREP);
  EXPECT_EQ(speech->lines.back(), "say SUIT_DAMAGED");
  EXPECT_EQ(ai().flags & skornel_circle2x_goal::flight_flags, 0u);
  EXPECT_FLOAT_EQ(loco->orders.back().radius, 1.0f);
  g.compute_priority(dt);
  EXPECT_EQ(g.priority, 1002.0f);

  arrive_at(vector3d(0.0f, 8.0f, -30.0f));
  think(g);
  ASSERT_EQ(g.stage, skornel_circle2x_goal::TO_LAND);
  const vector3d land(0.0f, 0.9f, -40.0f);
  EXPECT_NEAR((g.chosen_point - land).length(), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(loco->orders.back().radius, 5.0f);
  EXPECT_TRUE((body->flag_word1 & F1_CHARACTER_COLLISION) != 0);

  arrive_at(land);
  think(g);
  ASSERT_EQ(g.stage, skornel_circle2x_goal::LANDED);
  EXPECT_EQ(slot(7), "land.anml");
  EXPECT_EQ(slot(3), "idle.anml");
  EXPECT_NE(physics->flags & skornel_circle2x_goal::landed_physical_flag, 0u);

  int frames = 0;
  while (g.stage == skornel_circle2x_goal::LANDED && frames++ < 400) {
    think(g);
    // While the shield runs, the two flags are the reverse of those in flight: the suit is
    // bypassed as it regenerates. That makes it possible to hurt the skornel enough to end the
    // shield early.
    if (g.shield_action_id != 0) {
      EXPECT_EQ(damage_of(body).flags & damage_interface::ARMOR_ONLY, 0u) << "hits reach through while shielded";
      EXPECT_NE(damage_of(body).flags & damage_interface::ARMOR_OFF, 0u) << "straight to the hit points";
    }
  }
  ASSERT_EQ(g.stage, skornel_circle2x_goal::TAKING_OFF);
  EXPECT_EQ(armour(), 100) << "regenerated by the shield";
  EXPECT_NE(body->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(slot(7), "takeoff.anml");
  EXPECT_EQ(speech->lines.back(), "say TAKEOFF");
  // Signal 1 is raised for each regeneration frame, so the count varies; only the first and the
  // last two entries are fixed, and a minimum of three keeps those apart.
  ASSERT_GE(signals_seen.size(), 3u);
  EXPECT_EQ(signals_seen.front(), "1") << "the shield begins";
  EXPECT_EQ(signals_seen[signals_seen.size() - 2], "2");
  EXPECT_EQ(signals_seen.back(), "1");

  frames = 0;
  while (g.stage == skornel_circle2x_goal::TAKING_OFF && frames++ < 600) think(g);
  EXPECT_EQ(g.stage, skornel_circle2x_goal::FLIGHT);
  EXPECT_EQ(body->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(ai().flags & skornel_circle2x_goal::flight_flags, skornel_circle2x_goal::flight_flags);
  std::vector<std::string> stages;
  for (const std::string& n : notices()) {
    // Other notices may be on the board, so only the stage texts are kept; their order and any
    // repeat then decide the comparison.
    if (n == "Go to prep" || n == "Go to land" || n == "Go to shield" || n == "begin shield" || n == "takeoff" ||
        n == "jet" || n == "resume normal") {
      stages.push_back(n);
    }
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"Go to prep", "Go to land", "Go to shield", "begin shield", "takeoff",
                                              "jet", "resume normal"}));
  // The collision flag set on the way to land is cleared by thinking in flight, so one more frame
  // is played after the stage has changed back.
  think(g);
  EXPECT_FALSE((body->flag_word1 & F1_CHARACTER_COLLISION) != 0) << "characters pass only during a landing";
}

TEST_F(SkornelCircle2xGoal, a_freshly_hurt_hero_is_taunted_by_chance_once_the_taunt_timer_has_run_out) {
  auto& g = active();
  damage_of(target).flags |= damage_interface::HIT_LAST_FRAME;
  struct row {
    const char* name;
    float lo, hi;
    bool taunts;
  } rows[] = {
      {"a draw below 0.6 taunts", 0.0f, 0.55f, true},
      {"a draw above 0.6 waits for the next frame", 0.65f, 1.0f, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    speech->said.clear();
    g.taunt_timer = 0.0f;
    // Draws close to the chance of 0.6 are avoided. On success the timer is drawn anew, between 2
    // and 6 s; on failure it stays at 0, so the next frame can try again.
    seed_draw_between(r.lo, r.hi);
    g.taunt(dt);
    const bool taunted = !speech->said.empty() && speech->said.back().event == ai_voice::TAUNT;
    EXPECT_EQ(taunted, r.taunts);
    if (r.taunts) {
      EXPECT_GE(g.taunt_timer, 2.0f);
      EXPECT_LE(g.taunt_timer, 6.0f);
    } else {
      EXPECT_EQ(g.taunt_timer, 0.0f);
    }
  }
  speech->said.clear();
  g.taunt_timer = 0.0f;
  damage_of(target).flags &= static_cast<uint16_t>(~damage_interface::HIT_LAST_FRAME);
  // This draw would taunt, so silence can only come from the cleared hit flag.
  seed_draw_between(0.0f, 0.1f);
  g.taunt(dt);
  EXPECT_TRUE(speech->said.empty()) << "an unhurt hero is not taunted";
}

TEST_F(SkornelCircle2xGoal, riding_a_vehicle_holds_the_attacks_and_a_landing_or_a_stripped_suit_dismounts) {
  entity* mount = make_entity("GLIDER");
  ai_component& v = ai_of(mount);
  testing_support::install_recording_parts(v);
  create_physical_interface(*mount);
  put(mount, vector3d(10.0f, 5.0f, 0.0f));
  read(v, "goals: vehicle: chunkend chunkend");
  v.ensure_vehicle_link().name = pooled_string("GLIDER");
  read(ai(), "goals: vehicle: chunkend chunkend");
  ai_goal* riding = ai().find_goal(packed_name("VEHICLE"));
  ASSERT_NE(riding, nullptr);
  auto& g = active();
  struct row {
    const char* name;
    bool active;
    int32_t stage;
    int armour;
    bool dismounts;
  } rows[] = {
      {"active in flight stays on", true, skornel_circle2x_goal::FLIGHT, 100, false},
      {"active and landing gets off", true, skornel_circle2x_goal::TO_PREP, 100, true},
      {"inactive with its suit gone gets off", false, skornel_circle2x_goal::FLIGHT, 0, true},
      {"inactive with its suit on stays on", false, skornel_circle2x_goal::FLIGHT, 100, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A row that dismounted leaves the skornel on foot, so the next one mounts again.
    if (ai().vehicle_link == nullptr || ai().vehicle_link->vehicle == nullptr) {
      ASSERT_TRUE(mount_vehicle(ai(), &v));
    }
    g.active = r.active;
    g.stage = r.stage;
    set_armour(r.armour, 100);
    // Each frame of 10 s would run the reload timer out; instead it is drawn anew, so no attack
    // comes due while riding.
    for (int i = 0; i < 3 && !r.dismounts; ++i) {
      g.reload_timer = 0.0f;
      g.compute_priority(10.0f);
      EXPECT_GE(g.reload_timer, 3.0f) << "drawn afresh while riding";
    }
    g.compute_priority(dt);
    EXPECT_EQ(ai().vehicle_link->vehicle == nullptr, r.dismounts);
  }
  g.active = true;
  set_armour(100, 100);
  g.stage = skornel_circle2x_goal::TO_PREP;
  // think is called without compute_priority, which does the dismounting above, so the riding
  // goal's priority_mod can be seen going to 0 for the landing and back to 1 in flight.
  g.think(dt);
  EXPECT_EQ(riding->priority_mod, 0.0f);
  g.stage = skornel_circle2x_goal::FLIGHT;
  g.think(dt);
  EXPECT_EQ(riding->priority_mod, 1.0f);
  if (ai().vehicle_link != nullptr && ai().vehicle_link->vehicle != nullptr) dismount_vehicle(ai());
}

}  // namespace
}  // namespace zv
