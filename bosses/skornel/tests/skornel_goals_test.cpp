// The skornel's defensive, circle and test goals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ai/actions/item_actions.h"
#include "bosses/skornel/skornel_actions.h"
#include "bosses/skornel/skornel_goals.h"
#include "bosses/skornel/tests/skornel_fixture.h"
#include "core/base/random.h"
#include "core/signal/signal.h"

namespace zv {
namespace {

// Drives real skornel goals by hand on the fixture's AI. A test builds and activates a goal, then
// steps it frame by frame and reads its listed actions, the locomotion orders, the animation slots
// and the speech lines. Random choices are pinned by seeding just before the think that draws.
class SkornelGoals : public testing_support::skornel_test {
protected:
  // Armed by default. SkornelUnarmedGoals passes false to get a skornel without its feather
  // missile.
  explicit SkornelGoals(bool armed = true) : skornel_test(armed) {}
  // Builds the goal from its label and keys, then makes it the AI's current goal before activating
  // it, so activation already runs with the AI pointing at it.
  template <class Goal>
  Goal& active(const std::string& label, const std::string& keys = "") {
    Goal& g = goal<Goal>(label, keys);
    ai().current_goal = &g;
    g.activate();
    return g;
  }
  // The goal ends and leaves the AI.
  void drop(ai_goal& g) {
    // A test may have deactivated the goal already, so it is deactivated only if still active.
    if (g.active) g.deactivate();
    if (ai().current_goal == &g) ai().current_goal = nullptr;
    // Only the newest goal can be dropped, because the list is popped from the back. If another
    // goal is last, the assertion returns here and nothing is deleted.
    ASSERT_EQ(ai().goals.back(), &g);
    ai().goals.pop_back();
    delete &g;
  }
  // One frame of the goal: the animations advance, the goal thinks, the hooks run.
  void think(ai_goal& g, float frame = dt) {
    advance_anims(frame);
    g.compute_priority(frame);
    g.think(frame);
    run_script();
  }
  // Runs the function and hands back the debug output once a fatal trap is caught. If nothing
  // traps, the test is marked failed and the empty text makes the caller's searches fail too.
  std::string fatal_of(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const fatal_trap&) {
      return reports.debug_output;
    }
    ADD_FAILURE() << "no fatal report";
    return {};
  }
  // A seed after which the next unit draw lies above the threshold (or at most at it).
  static void seed_next_draw(bool above, float threshold) {
    // Tries up to 4999 seeds and takes the first whose opening draw falls on the wanted side. The
    // comparison is strict, so a draw equal to the threshold counts as not above it.
    for (unsigned s = 1; s < 5000; ++s) {
      zv_srand(s * 7919u);
      const bool is_above = zv_rand_unit() > threshold;
      if (is_above == above) {
        // The trial draw has used up the first number, so the same seed is set again. The caller
        // must let the code under test make the very next draw.
        zv_srand(s * 7919u);
        return;
      }
    }
    ADD_FAILURE() << "no seed found";
  }
  template <class A>
  int count_listed(const ai_goal& g) const {
    int n = 0;
    // The cast also accepts classes derived from A, and null results add nothing.
    for (ai_action* a : g.actions) n += dynamic_cast<A*>(a) != nullptr ? 1 : 0;
    return n;
  }
  // Records the order of the boss signals raised on the skornel.
  void record_boss_signals() {
    // The callbacks capture nothing and reach the list through this static pointer. It is aimed at
    // the current fixture's list on each call, because every test has a new fixture object.
    static std::vector<std::string>* sink = nullptr;
    sink = &boss_signals;
    body->get_signal(entity::AI_BOSS_SIGNAL_1)->add_callback([](signaller*, void*) { sink->push_back("1"); }, nullptr,
                                                             false);
    body->get_signal(entity::AI_BOSS_SIGNAL_2)->add_callback([](signaller*, void*) { sink->push_back("2"); }, nullptr,
                                                             false);
  }
  // The skornel arrives where it was sent.
  void arrive_at(const vector3d& p) {
    put_skornel(p);
    ai().set_flags(ai_interface::DESTINATION_REACHED, true);
  }
  std::vector<std::string> boss_signals;
};

// --- Keys --------------------------------------------------------------------------------------------

TEST_F(SkornelGoals, the_keys_read_back_by_their_named_values) {
  struct row {
    const char* label;
    const char* keys;
    std::vector<std::pair<const char*, float>> values;
  } rows[] = {
      {"skornel_defensive:", "fire_delay 2.5 accuracy 4 max_dist 70 num_feathers 8",
       {{"FIRE_DELAY", 2.5f}, {"ACCURACY", 4.0f}, {"MAX_DIST", 70.0f}, {"NUM_FEATHERS", 8.0f}}},
      {"skornel_defensive:", "", {{"FIRE_DELAY", 1.5f}, {"ACCURACY", 3.0f}, {"MAX_DIST", 60.0f}, {"NUM_FEATHERS", 6.0f}}},
      {"skornel_circle:",
       "attack_delay 2 shield_time 9 accuracy 5 max_dist 40 num_feathers 4 ram_velocity 30 ram_turn_rate 1.25 "
       "ram_height 12 ram_percent 1.7",
       {{"ATTACK_DELAY", 2.0f},
        {"SHIELD_TIME", 9.0f},
        {"ACCURACY", 5.0f},
        {"MAX_DIST", 40.0f},
        {"NUM_FEATHERS", 4.0f},
        {"RAM_VELOCITY", 30.0f},
        {"RAM_TURN_RATE", 1.25f},
        {"RAM_HEIGHT", 12.0f},
        {"RAM_PERCENT", 1.0f}}},
      {"skornel_circle:", "ram_percent -0.5 ram_turn_rate_deg 90", {{"RAM_PERCENT", 0.0f}, {"RAM_TURN_RATE", 1.5707964f}}},
      {"skornel_circle:", "",
       {{"ATTACK_DELAY", 1.5f},
        {"SHIELD_TIME", 15.0f},
        {"MAX_DIST", 60.0f},
        {"RAM_VELOCITY", 25.0f},
        {"RAM_TURN_RATE", 0.7853982f},
        {"RAM_HEIGHT", 10.0f},
        {"RAM_PERCENT", 0.25f}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.label) + " " + r.keys);
    ai_goal& g = goal<ai_goal>(r.label, r.keys);
    for (const auto& [name, value] : r.values) {
      // No row expects -1, so a lookup that claims success without writing its result would still
      // fail the comparison.
      float out = -1.0f;
      ASSERT_TRUE(g.get_num(packed_name(name), out)) << name;
      EXPECT_NEAR(out, value, 1e-6f) << name;
    }
    drop(g);
  }
}

// Setting by name skips the clamping that the keys get: 1.7 stays 1.7 here but becomes 1 as a key.
// Feather counts lose their fraction, 7.9 giving 7 and 3.6 giving 3.
TEST_F(SkornelGoals, named_values_are_stored_as_given_and_integers_truncated) {
  auto& circle = goal<skornel_circle_goal>("skornel_circle:");
  EXPECT_TRUE(circle.set_num(packed_name("RAM_PERCENT"), 1.7f));
  EXPECT_FLOAT_EQ(circle.ram_percent, 1.7f) << "not clamped by name";
  EXPECT_TRUE(circle.set_num(packed_name("NUM_FEATHERS"), 7.9f));
  EXPECT_EQ(circle.num_feathers, 7);
  // The degree form exists only as a key. By name the rate is set in radians through
  // RAM_TURN_RATE, so this name is refused.
  EXPECT_FALSE(circle.set_num(packed_name("RAM_TURN_RATE_DEG"), 90.0f));
  auto& defensive = goal<skornel_defensive_goal>("skornel_defensive:");
  EXPECT_TRUE(defensive.set_num(packed_name("NUM_FEATHERS"), 3.6f));
  EXPECT_EQ(defensive.num_feathers, 3);
}

class SkornelUnarmedGoals : public SkornelGoals {
protected:
  SkornelUnarmedGoals() : SkornelGoals(false) {}
};

TEST_F(SkornelUnarmedGoals, a_skornel_without_the_feather_missile_is_reported_at_its_first_activation) {
  for (const char* label : {"skornel_defensive:", "skornel_circle:", "skornel_test:"}) {
    SCOPED_TRACE(label);
    ai_goal& g = goal<ai_goal>(label);
    // Building the goal must not trap. The check runs in activate, so only that call is wrapped.
    const std::string text = fatal_of([&] { g.activate(); });
    EXPECT_NE(text.find("needs item 'SKORNEL_FEATHER_MISSILE'"), std::string::npos) << text;
    EXPECT_NE(text.find("'GRUNT'"), std::string::npos) << text;
  }
}

// --- Defensive ---------------------------------------------------------------------------------------

TEST_F(SkornelGoals, the_defensive_skornel_fires_feathers_or_throws_every_fire_delay_in_range) {
  testing_support::fake_item* grenade = carry("GRENADE", "skrn_gren");
  struct row {
    const char* name;
    bool grenade;
    bool above_half;
    const char* expected;  // the attack of the first turn
  } rows[] = {
      {"a draw above 0.5 fires feathers", true, true, "feathers"},
      {"a draw at most 0.5 throws the grenade", true, false, "grenade"},
      {"without the grenade that turn passes", false, false, "nothing"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The one carried item changes its id instead of being removed, so a search for the grenade
    // finds nothing in the last row while the inventory stays the same.
    grenade->item_id = pooled_string(r.grenade ? "skrn_gren" : "other_gren");
    auto& g = active<skornel_defensive_goal>("skornel_defensive:");
    EXPECT_FLOAT_EQ(g.compute_priority(dt), 1.2f) << "the hero is within 60";
    // Seeded after activation and the priority check, so that the draw inside think is the first
    // one to use the seed.
    seed_next_draw(r.above_half, 0.5f);
    g.think(dt);
    // Exactly one action of a kind must be listed. Any other mix reads as "?" and matches no row.
    const std::string got = count_listed<skornel_feather_action>(g) == 1   ? "feathers"
                            : count_listed<item_throw_action>(g) == 1     ? "grenade"
                            : g.actions.empty()                           ? "nothing"
                                                                          : "?";
    EXPECT_EQ(got, r.expected);
    // The timer is refilled to the default fire_delay even when the turn passed without an attack,
    // so a skornel without a grenade does not try again on the next frame.
    EXPECT_FLOAT_EQ(g.fire_timer, 1.5f);
    if (auto* v = first_listed<skornel_feather_action>(g)) {
      // Six feathers and a spread of 3 are the defaults of num_feathers and accuracy. All six are
      // still left, since the action is listed but has not fired yet.
      EXPECT_EQ(v->missiles_left, 6);
      EXPECT_FLOAT_EQ(v->spread, 3.0f);
    }
    drop(g);
  }
}

// The running attack, not the distance, keeps the priority up. Otherwise a hero who steps out of
// range could cut a volley short by letting another goal take over.
TEST_F(SkornelGoals, the_defensive_priority_holds_while_an_attack_runs_even_out_of_range) {
  auto& g = active<skornel_defensive_goal>("skornel_defensive:");
  seed_next_draw(true, 0.5f);
  g.think(dt);
  ASSERT_FALSE(g.actions.empty());
  // 200 away is far beyond the default max_dist of 60, so only the listed action can explain the
  // 1.2 that follows.
  put_target(vector3d(0.0f, 5.0f, 200.0f));
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1.2f);
  g.release_all_actions();
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 0.0f);
}

// The skornel hovers at (0, 5, 0) looking along +z. A hero behind it at (3, 5, -20) is mirrored
// through that position to (-3, 5, 20), so it turns its back to him squarely.
TEST_F(SkornelGoals, a_hero_behind_makes_the_skornel_face_the_point_opposite_him) {
  struct row {
    const char* name;
    vector3d hero;
    vector3d faced;
  } rows[] = {
      {"ahead", {3.0f, 5.0f, 20.0f}, {3.0f, 5.0f, 20.0f}},
      {"behind", {3.0f, 5.0f, -20.0f}, {-3.0f, 5.0f, 20.0f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put_target(r.hero);
    auto& g = active<skornel_defensive_goal>("skornel_defensive:");
    // Cleared after activation, so the last faced point comes from the think below and not from an
    // earlier row.
    loco->faced.clear();
    seed_next_draw(true, 0.5f);
    g.think(dt);
    ASSERT_FALSE(loco->faced.empty());
    EXPECT_NEAR((loco->faced.back() - r.faced).length(), 0.0f, 1e-4f);
    g.deactivate();
  }
}

// --- Circle ------------------------------------------------------------------------------------------

TEST_F(SkornelGoals, the_circle_skornel_rams_a_hero_far_above_or_below_and_otherwise_by_ram_percent) {
  struct row {
    const char* name;
    float dy;
    bool draw_above;
    bool ram;
  } rows[] = {
      {"11 above rams whatever the draw", 11.0f, true, true},
      {"11 below rams whatever the draw", -11.0f, true, true},
      {"10 above, a draw above 0.25 fires feathers", 10.0f, true, false},
      {"level, a draw at most 0.25 rams", 0.0f, false, true},
      {"level, a draw above 0.25 fires feathers", 0.0f, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The skornel hovers at height 5, so dy 11 puts the hero at height 16 and dy -11 at -6.
    put_target(vector3d(0.0f, 5.0f + r.dy, 20.0f));
    auto& g = active<skornel_circle_goal>("skornel_circle:");
    seed_next_draw(r.draw_above, 0.25f);
    g.think(dt);
    EXPECT_EQ(count_listed<skornel_dive_bomb_action>(g), r.ram ? 1 : 0);
    EXPECT_EQ(count_listed<skornel_feather_action>(g), r.ram ? 0 : 1);
    EXPECT_FLOAT_EQ(g.fire_timer, 1.5f);
    // A listed attack lifts the priority from 1.2 to 1002. Deactivating must take that hold away,
    // or the goal would keep outbidding the others after it ended.
    EXPECT_FLOAT_EQ(g.compute_priority(dt), 1002.0f) << "while its attack runs";
    g.deactivate();
    EXPECT_FLOAT_EQ(g.compute_priority(dt), 1.2f);
  }
}

// A landing marker gives a place, not a height: the chosen point lies 2.055 above the ground found
// below it. With the nearer marker at height 12 the ground is out of reach of the 10 long probe,
// so the one 30 away, 6 above the ground, is taken.
TEST_F(SkornelGoals, the_nearer_land_marker_is_used_unless_no_ground_lies_within_10_below_it) {
  auto& g = active<skornel_circle_goal>("skornel_circle:");
  struct row {
    const char* name;
    float near_height;
    vector3d expected;
  } rows[] = {
      {"ground 5 below the nearer one", 5.0f, {10.0f, 2.055f, 0.0f}},
      {"the nearer one 12 above the ground", 12.0f, {-30.0f, 2.055f, 0.0f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity* near = add_marker("SKORNEL_LAND_A", vector3d(10.0f, r.near_height, 0.0f));
    entity* far = add_marker("SKORNEL_LAND_B", vector3d(-30.0f, 6.0f, 0.0f));
    ASSERT_TRUE(g.choose_point(skornel_circle_goal::LAND));
    EXPECT_NEAR((g.chosen_point - r.expected).length(), 0.0f, 1e-3f);
    // No FACE marker was added, so the choice reports failure.
    EXPECT_FALSE(g.choose_point(skornel_circle_goal::FACE));
    // Both markers go before the next row, or the old nearer one at height 5 would still win
    // there.
    remove(near);
    remove(far);
  }
}

TEST_F(SkornelGoals, markers_whose_squared_distances_differ_by_less_than_1_keep_their_order) {
  auto& g = active<skornel_circle_goal>("skornel_circle:");
  // The skornel hovers at (0, 5, 0); the first marker is filed before the second.
  struct row {
    const char* name;
    // Worked squares against the second marker's 100: 10.04 gives about 100.8, less than 1 apart,
    // so filing order decides. 10.1 gives about 102, so the second goes first. 9 gives 81, so the
    // first wins on distance.
    vector3d first, second;
    bool first_chosen;
  } rows[] = {
      {"the later one nearer by 0.8: equal, the first stays first", {0.0f, 5.0f, 10.04f}, {10.0f, 5.0f, 0.0f}, true},
      {"the later one nearer by 2: it goes first", {0.0f, 5.0f, 10.1f}, {10.0f, 5.0f, 0.0f}, false},
      {"the first one nearer", {0.0f, 5.0f, 9.0f}, {10.0f, 5.0f, 0.0f}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity* first = add_marker("SKORNEL_PREP_A", r.first);
    entity* second = add_marker("SKORNEL_PREP_B", r.second);
    ASSERT_TRUE(g.choose_point(skornel_circle_goal::PREP));
    // Unlike a landing point, a PREP point is the marker's own position, with no drop to the
    // ground.
    EXPECT_NEAR((g.chosen_point - (r.first_chosen ? r.first : r.second)).length(), 0.0f, 1e-4f);
    remove(first);
    remove(second);
  }
}

// Walks the whole cycle in order: fly to PREP, settle, fly to LAND, play the landing, shield while
// the armour refills, take off, fly on. Each stage hands over inside think, so the test moves the
// skornel and counts frames between the checks.
TEST_F(SkornelGoals, a_stripped_suit_flies_the_landing_cycle_and_takes_off_with_full_armour) {
  record_boss_signals();
  set_armour(100, 100);
  add_marker("SKORNEL_PREP_000", vector3d(0.0f, 8.0f, -30.0f));
  add_marker("SKORNEL_LAND_000", vector3d(0.0f, 3.0f, -40.0f));
  add_marker("SKORNEL_FACE_000", vector3d(20.0f, 3.0f, -40.0f));
  // A shield time of 1 s keeps the shield stage well inside the 400 frames allowed for it below.
  auto& g = active<skornel_circle_goal>("skornel_circle:", "shield_time 1");
  // Set by hand so that their removal at the start of the cycle, and their return after take-off,
  // can both be seen.
  ai().flags |= skornel_circle_goal::flight_flags;
  damage_of(body).armor_points.set(0);
  // Emptied so that the last order read below is the one given by this think.
  loco->orders.clear();
  think(g);
  EXPECT_TRUE(g.to_prep);
  EXPECT_TRUE(g.actions.empty()) << "no attack once the suit failed";
  EXPECT_EQ(speech->lines.back(), "say SUIT_DAMAGED");
  // The flight down and the landing are invulnerable. The flag is lifted for the shield, set again
  // for take-off and lifted at its end.
  EXPECT_NE(body->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(ai().flags & skornel_circle_goal::flight_flags, 0u);
  ASSERT_FALSE(loco->orders.empty());
  EXPECT_NEAR((loco->orders.back().point - vector3d(0.0f, 8.0f, -30.0f)).length(), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(loco->orders.back().radius, 3.0f);
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1002.0f);

  arrive_at(vector3d(0.0f, 8.0f, -30.0f));
  think(g);  // settling starts
  think(g);  // within 0.3: on to the landing point
  EXPECT_FALSE(g.to_prep);
  ASSERT_TRUE(g.to_land);
  // The marker stands at height 3 and the point is lowered to 2.055 above the ground, so the
  // arrival must use the lowered point, not the marker.
  const vector3d land(0.0f, 2.055f, -40.0f);
  EXPECT_NEAR((g.chosen_point - land).length(), 0.0f, 1e-3f);
  arrive_at(land);
  think(g);
  think(g);
  ASSERT_TRUE(g.landed);
  // Slot 7 plays the one-off landing and take-off, while slot 3 carries the idle loop underneath
  // from touchdown until take-off.
  EXPECT_EQ(slot(7), "land.anml");
  EXPECT_EQ(slot(3), "idle.anml");
  EXPECT_NE(physics->flags & skornel_circle_goal::landed_physical_flag, 0u);
  EXPECT_TRUE(boss_signals.empty());

  // The frame limits here and below turn a stage that never ends into a failed check instead of an
  // endless loop.
  int frames = 0;
  while (g.landed && frames++ < 100) think(g);
  EXPECT_EQ(boss_signals, (std::vector<std::string>{"1"})) << "when the LAND animation ends";
  EXPECT_NEAR((loco->faced.back() - vector3d(20.0f, 3.0f, -40.0f)).length(), 0.0f, 1e-4f) << "the FACE marker";
  // The landing's end and the shield's start fall in different frames, so one more think is
  // needed.
  think(g);
  ASSERT_TRUE(g.shielding);
  EXPECT_EQ(body->flag_word2 & F2_INVULNERABLE, 0u) << "hits reach it while shielded";
  EXPECT_EQ(armour(), 55) << "the shield's 55 % at once";

  // Drops the "1" of the landing, so the signals read next belong to the shield stage alone.
  boss_signals.clear();
  frames = 0;
  while (g.shielding && frames++ < 400) think(g);
  ASSERT_TRUE(g.taking_off);
  // Only the last two signals are compared: "2" and then "1" as the shield closes. Earlier ones
  // are allowed.
  ASSERT_GE(boss_signals.size(), 2u);
  EXPECT_EQ(boss_signals[boss_signals.size() - 2], "2");
  EXPECT_EQ(boss_signals.back(), "1");
  EXPECT_EQ(armour(), 100);
  EXPECT_NE(body->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(slot(7), "takeoff.anml");
  EXPECT_EQ(slot(3), "") << "the IDLE loop was released";
  EXPECT_EQ(speech->lines.back(), "say TAKEOFF");

  frames = 0;
  while (g.taking_off && frames++ < 100) think(g);
  EXPECT_FALSE(g.taking_off);
  EXPECT_EQ(physics->flags & skornel_circle_goal::landed_physical_flag, 0u);
  EXPECT_EQ(body->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(ai().flags & skornel_circle_goal::flight_flags, skornel_circle_goal::flight_flags);
  EXPECT_FLOAT_EQ(g.fire_timer, 1.5f);
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1.2f);
}

// Both blows land on full hit points, where 210 passes the fifth and 150 does not. Such a blow
// closes the shield early, and the skornel goes straight to take-off.
TEST_F(SkornelGoals, blows_during_the_shield_reach_the_hit_points_and_a_fifth_of_them_ends_it) {
  constexpr int melee_blow = 3;  // the damage kind of a melee strike
  const struct {
    const char* name;
    int blow;  // one blow while the shield runs
    bool ends_early;
  } rows[] = {{"a fifth and more: the shield ends at once", 210, true}, {"less: it holds", 150, false}};
  add_marker("SKORNEL_PREP_000", vector3d(0.0f, 8.0f, -30.0f));
  add_marker("SKORNEL_LAND_000", vector3d(0.0f, 3.0f, -40.0f));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    set_armour(100, 100);
    // Hit points, armour and position are put back for each row, so the second blow is not added
    // to the damage of the first.
    damage_of(body).hit_points.set(damage_of(body).hit_points.max);
    put_skornel(vector3d(0.0f, 5.0f, 0.0f));
    auto& g = active<skornel_circle_goal>("skornel_circle:", "shield_time 10");
    damage_of(body).armor_points.set(0);
    // This think starts the flight to PREP. After each arrival one think begins the settling and
    // the next moves on, first to the landing point and then to touchdown.
    think(g);
    arrive_at(vector3d(0.0f, 8.0f, -30.0f));
    think(g);
    think(g);
    arrive_at(vector3d(0.0f, 2.055f, -40.0f));
    think(g);
    think(g);
    for (int frames = 0; !g.shielding && frames < 200; ++frames) think(g);
    ASSERT_TRUE(g.shielding);
    for (int frames = 0; frames < 20; ++frames) think(g);  // into the shield's loop
    const int before = damage_of(body).hit_points.value;
    damage_of(body).apply_damage(target, r.blow, melee_blow, vector3d(0, 5, 1), vector3d(0, 0, -1), 0, packed_name(),
                                 vector3d(0, 0, 0));
    // The whole blow must come off the hit points although the shield is refilling the armour:
    // ARMOR_OFF keeps the armour out of use until the shield ends.
    EXPECT_EQ(damage_of(body).hit_points.value, before - r.blow) << "the blow reached the hit points";
    // At most 60 frames have passed since the shield began, about 3 s of its 10, so its own timer
    // cannot be what ends it.
    for (int frames = 0; g.shielding && frames < 40; ++frames) think(g);
    EXPECT_EQ(g.taking_off, r.ends_early) << "within 2 s of the blow, of a 10 s shield";
    if (r.ends_early) {
      EXPECT_EQ(damage_of(body).flags & damage_interface::ARMOR_OFF, 0) << "the armour is back in use";
    } else {
      EXPECT_NE(damage_of(body).flags & damage_interface::ARMOR_OFF, 0);
    }
    drop(g);
  }
}

// The stages of the landing cycle claim 1002, which would outbid DEATH at 1000. Without hit points
// the goal must give that claim up, or the body would go on flying its cycle.
TEST_F(SkornelGoals, a_dead_circle_skornel_leaves_every_stage_to_death) {
  add_marker("SKORNEL_PREP_000", vector3d(0.0f, 8.0f, -30.0f));
  auto& g = active<skornel_circle_goal>("skornel_circle:");
  damage_of(body).armor_points.set(0);
  think(g);
  ASSERT_TRUE(g.to_prep);
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1002.0f);
  damage_of(body).hit_points.set(0);
  EXPECT_LT(g.compute_priority(dt), 1000.0f) << "below DEATH";
}

TEST_F(SkornelGoals, between_attacks_the_circle_skornel_closes_on_a_hero_beyond_max_dist) {
  struct row {
    const char* name;
    float distance;
    bool closes;
  } rows[] = {{"70 away", 70.0f, true}, {"50 away", 50.0f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put_target(vector3d(0.0f, 5.0f, r.distance));
    auto& g = active<skornel_circle_goal>("skornel_circle:");
    // Holds the next attack back, so that the think below can only decide about movement.
    g.fire_timer = 5.0f;
    // Marks the last flight as finished, so nothing is under way that could hold back a new order.
    ai().set_flags(ai_interface::DESTINATION_REACHED, true);
    loco->orders.clear();
    think(g);
    EXPECT_TRUE(g.actions.empty());
    ASSERT_EQ(loco->orders.empty(), !r.closes);
    if (r.closes) {
      // Stopping within 30 of the hero brings it well inside the default max_dist of 60.
      EXPECT_FLOAT_EQ(loco->orders.back().radius, 30.0f);
      EXPECT_NEAR((loco->orders.back().point - target->get_abs_position()).length(), 0.0f, 1e-4f);
    }
    drop(g);
  }
}

// Without a PREP marker the cycle cannot begin, so to_prep stays false for all 100 frames. The
// priority stays at 1002 and attacks stay off, because the suit is still stripped.
TEST_F(SkornelGoals, without_markers_a_stripped_suit_keeps_flying_without_attacking) {
  set_armour(0, 100);
  auto& g = active<skornel_circle_goal>("skornel_circle:");
  for (int i = 0; i < 100; ++i) think(g);
  EXPECT_FALSE(g.to_prep);
  EXPECT_TRUE(g.actions.empty());
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1002.0f);
}

// --- Test --------------------------------------------------------------------------------------------

TEST_F(SkornelGoals, the_test_volley_comes_10_s_after_activation_and_then_every_10_s_plus_its_length) {
  // This goal aims at the world's first hero, so the target is entered there for the run and taken
  // out before the final checks.
  world->heroes[0] = target;
  auto& g = active<skornel_test_goal>("skornel_test:");
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 10.0f);
  std::vector<float> starts;
  float t = 0.0f;
  bool was_busy = false;
  // Two volleys need about 21 s, 10 for the first and 11 more for the second, which 500 frames of
  // 0.05 s cover.
  for (int frame = 0; frame < 500 && starts.size() < 2; ++frame) {
    think(g);
    t += dt;
    const bool busy = !g.actions.empty();
    // Counts only the change from idle to busy, so a volley that stays listed for many frames is
    // one start.
    if (busy && !was_busy) {
      starts.push_back(t);
      auto* v = first_listed<skornel_feather_action>(g);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->missiles_left, 6);
      EXPECT_FLOAT_EQ(v->spread, 6.0f);
      EXPECT_NEAR((v->point - target->get_abs_position()).length(), 0.0f, 1e-4f);
    }
    was_busy = busy;
  }
  world->heroes[0] = nullptr;
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NEAR(starts[0], 10.0f, 2 * dt);
  // The volley's 1 s animation and its last frames are counted out of the timer.
  EXPECT_NEAR(starts[1] - starts[0], 11.0f, 3 * dt);
}

}  // namespace
}  // namespace zv
