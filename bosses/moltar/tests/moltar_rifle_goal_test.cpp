// The moltar's rifle goal: keys and named values, priority, the jump-point pairs and their mismatch,
// activation, one-round shots and their waits, relocation by the farthest pair, the rifle break,
// the roll on a heavy hit, and the callback gone with the goal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/actions/weapon_actions.h"
#include "ai/testing/recording_parts.h"
#include "bosses/moltar/tests/moltar_fixture.h"
#include "core/signal/signal.h"
#include "core/testing/math_expect.h"
#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

using testing_support::fake_item;
using testing_support::fatal_text;
using testing_support::moltar_hooks;

// The tests write these bits straight into ai().flags to pose the moltar: seen for a target in
// sight, reached for a walk that has ended. Clearing reached makes it count as on the move.
constexpr uint32_t seen = moltar_melee_goal::TARGET_SEEN;
constexpr uint32_t reached = moltar_melee_goal::REACHED;

// Gives each test a moltar that carries a rifle, and a chest aimer that records what the goal asks
// of it. Tests build their goal through rifle_goal(), set shot_timer or the flags by hand, run a
// frame and read the effects from the logs of triggers, walk orders and speech lines.
class MoltarRifleGoal : public testing_support::moltar_test {
protected:
  MoltarRifleGoal() {
    rifle = carry("RIFLE", moltar::rifle_id, true);
    chest = new testing_support::recording_aimer(&ai(), packed_name("CHEST"));
    ai().aimers.push_back(chest);
    weapons[*rifle].refire_delay = 0.5f;
  }
  // A new goal (the reader would reuse one of the same type), active, target seen, at rest.
  moltar_rifle_goal& rifle_goal(const std::string& keys = "") {
    drop_moltar_goals();
    auto& g = goal<moltar_rifle_goal>("moltar_rifle:", keys);
    ai().current_goal = &g;
    g.activate();
    // Set after activate(), so the first frame starts at rest with the target seen, whatever
    // activation does to the flags.
    ai().flags |= seen | reached;
    return g;
  }
  // Places the landing points (A) and the take-off points (B) under zero-padded names counted from
  // 000. The counts are separate so that a test can make them differ; each vector must hold at
  // least its count, since the indexing is unchecked.
  void pairs(int n_a, int n_b, const std::vector<vector3d>& a_at, const std::vector<vector3d>& b_at) {
    for (int i = 0; i < n_a; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "MOLTAR_JUMP_A_%03d", i);
      marker(name, a_at[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < n_b; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "MOLTAR_JUMP_B_%03d", i);
      marker(name, b_at[static_cast<size_t>(i)]);
    }
  }
  // The trigger log runs on through a whole test, so tests that loop over rows compare this with a
  // count taken before the frame.
  int shots() const { return static_cast<int>(std::count(weapons.triggers.begin(), weapons.triggers.end(), rifle)); }
  // Frames of the goal with the moltar kept at rest with the target in sight.
  void rest_frames(moltar_rifle_goal& g, int n) {
    for (int i = 0; i < n; ++i) {
      ai().flags |= seen | reached;
      tick(g);
    }
  }

  fake_item* rifle = nullptr;
  testing_support::recording_aimer* chest = nullptr;
};

TEST_F(MoltarRifleGoal, the_five_keys_read_back_and_damage_taken_reads_fifteen_at_85_percent) {
  auto& g = goal<moltar_rifle_goal>("moltar_rifle:",
                                    "reload_time 3 reload_time_var 0.5 aim_speed_mod 0.4 accuracy 0.6 "
                                    "rifle_multiplicative 0.7");
  const std::pair<const char*, float> expect[] = {{"RELOAD_TIME", 3.0f},
                                                  {"RELOAD_TIME_VAR", 0.5f},
                                                  {"AIM_SPEED_MOD", 0.4f},
                                                  {"ACCURACY", 0.6f},
                                                  {"RIFLE_MULTIPLICATIVE", 0.7f}};
  for (const auto& [name, value] : expect) {
    // -1 differs from all five expected values, so a lookup that succeeds without writing its
    // result still fails the comparison.
    float out = -1.0f;
    ASSERT_TRUE(g.get_num(packed_name(name), out)) << name;
    EXPECT_FLOAT_EQ(out, value) << name;
  }
  EXPECT_EQ(reports.debug_output.find("Unknown chunk"), std::string::npos);
  // 850 hit points stand for 85 percent here, so the share lost is 100 - 85 = 15.
  set_hit_points(850);
  float taken = 0.0f;
  ASSERT_TRUE(g.get_num(packed_name("DMG_TAKEN"), taken));
  EXPECT_FLOAT_EQ(taken, 15.0f);
  float rounds = -1.0f;
  EXPECT_TRUE(g.get_num(packed_name("NUM_ROUNDS"), rounds));
}

TEST_F(MoltarRifleGoal, activation_ends_on_unequal_jump_point_counts) {
  // Points pair up by index, so the second landing has no take-off to go with it. fatal_text()
  // catches the report, which must name both counts.
  pairs(2, 1, {{0, 0.5f, 20}, {5, 0.5f, 20}}, {{0, 0.5f, 15}});
  auto& g = goal<moltar_rifle_goal>("moltar_rifle:");
  const std::string report = fatal_text([&] { g.activate(); });
  EXPECT_NE(report.find("Mismatch in jump point array sizes (a(2) vs. b(1)"), std::string::npos) << report;
}

TEST_F(MoltarRifleGoal, activation_aims_from_the_chest_and_says_in_sights_once) {
  auto& g = rifle_goal();
  EXPECT_EQ(slot(4), "aim_huntrifle_r");
  EXPECT_EQ(slot(0), "combat_idle");
  EXPECT_FLOAT_EQ(g.shot_timer, 0.75f);
  EXPECT_FLOAT_EQ(chest->speed_scale, 0.65f);
  EXPECT_NE(ai().flags & moltar::busy_in_attack, 0u);
  g.deactivate();
  EXPECT_FLOAT_EQ(chest->speed_scale, 1.0f);
  EXPECT_FALSE(chest->enabled);
  EXPECT_EQ(ai().flags & moltar::busy_in_attack, 0u);
  // The first activation left 0.75 here. With the timer cleared, a second activation that added
  // the wait again would show as a nonzero value.
  g.shot_timer = 0.0f;
  g.activate();
  EXPECT_FLOAT_EQ(g.shot_timer, 0.0f) << "IN_SIGHTS and its wait come once per goal";
  EXPECT_EQ(std::count(speech->lines.begin(), speech->lines.end(), "say IN_SIGHTS"), 1);
}

TEST_F(MoltarRifleGoal, the_priority_is_1_5_with_a_rifle_and_a_live_target_and_0_once_the_break_has_ended) {
  auto& g = goal<moltar_rifle_goal>("moltar_rifle:");
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 1.5f);
  ai().threat.target = entity_handle();
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 0.0f);
  ai().threat.target = entity_handle(hero);
  // Both ways to a rifle are closed: the carried item no longer answers to the rifle's id, and the
  // goal's own handle is emptied.
  rifle->item_id = pooled_string("r_stick");
  g.rifle = entity_handle();
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 0.0f) << "no rifle carried";
}

TEST_F(MoltarRifleGoal, one_round_goes_off_within_thirty_degrees_once_the_timer_is_out) {
  struct row {
    const char* name;
    vector3d hero_at;
    bool fires;
  };
  // The sideways offsets are 20 ahead times a tangent: 9.326 / 20 is tan 25 degrees and 16.78 / 20
  // is tan 40, one on either side of the thirty-degree limit.
  const row rows[] = {{"straight ahead", {0, 0.5f, 20}, true},
                      {"25 degrees off", {9.326f, 0.5f, 20}, true},
                      {"40 degrees off", {16.78f, 0.5f, 20}, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put_hero(r.hero_at);
    auto& g = rifle_goal();
    g.shot_timer = 0.0f;
    const int before = shots();
    zv_srand(3);
    tick(g);
    EXPECT_EQ(shots() - before, r.fires ? 1 : 0);
    EXPECT_EQ(g.just_fired, r.fires);
    if (r.fires) {
      EXPECT_EQ(ai().melee_partner.get(), hero);
      // The wait set after a shot lies between 1 and 3 seconds. The lower bound gives way by dt,
      // in case this frame has already been taken off it.
      EXPECT_GE(g.shot_timer, 1.0f - dt);
      EXPECT_LE(g.shot_timer, 3.0f);
    }
    g.deactivate();
  }
}

TEST_F(MoltarRifleGoal, the_shot_waits_at_least_0_7_while_busy_or_with_the_target_outside_ninety_degrees) {
  struct row {
    const char* name;
    vector3d hero_at;
    bool busy;
  };
  // Ninety degrees is the whole cone, 45 to each side: 23.8 across at 20 ahead is about 50
  // degrees, just outside it. The first row has the hero dead ahead, so there the running action
  // is the reason for the wait.
  const row rows[] = {{"ahead, an action runs", {0, 0.5f, 20}, true}, {"50 degrees off", {23.8f, 0.5f, 20}, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put_hero(r.hero_at);
    auto& g = rifle_goal();
    g.shot_timer = 0.0f;
    ai().flags &= ~reached;
    if (r.busy) {
      auto* wait = anim_action::cache::acquire(&g);
      wait->init(pooled_string("PUNCH"), 7, pooled_string(), false, false, false, true, false, 1.0f);
      g.start_action(wait);
    }
    const int before = shots();
    g.think(dt);
    EXPECT_FLOAT_EQ(g.shot_timer, 0.7f);
    EXPECT_EQ(shots(), before);
    g.deactivate();
  }
}

TEST_F(MoltarRifleGoal, on_the_move_with_the_target_in_sight_it_snaps_a_shot_half_the_time_else_stops) {
  put_hero({16.78f, 0.5f, 20});  // 40 degrees off: no aimed shot
  for (bool snap : {true, false}) {
    SCOPED_TRACE(snap ? "snap shot" : "stops");
    auto& g = rifle_goal();
    g.shot_timer = 0.0f;
    ai().flags &= ~reached;
    loco->orders.clear();
    const int before = shots();
    // Three draws of the fresh jitter, then the snap-shot roll.
    zv_srand(seed_where([&] {
      for (int i = 0; i < 3; ++i) zv_rand();
      return (zv_rand_unit() <= 0.5f) == snap;
    }));
    g.think(0.0f);
    EXPECT_EQ(shots() - before, snap ? 1 : 0);
    EXPECT_EQ(g.just_fired, snap);
    // A stop is recognised by a walk order of radius 100, which is why the order log is cleared
    // before the frame.
    EXPECT_EQ(!loco->orders.empty() && loco->orders.back().radius == 100.0f, !snap) << "the stop";
    EXPECT_EQ(chest->enabled, !snap) << "the snap shot lowers the chest aimer; aiming leaves it up";
    g.deactivate();
  }
}

TEST_F(MoltarRifleGoal, after_a_shot_it_walks_to_the_take_off_of_the_pair_landing_farthest_from_the_hero_and_jumps) {
  // From the hero at (-10, 20) the first landing is about 12.6 away (4 across, 12 along) and the
  // second 20 (16 across, 12 along). The second pair wins, so the walk goes to its take-off at (3,
  // 4) and the jump to (6, 8).
  pairs(2, 2, {{-6, 0.5f, 8}, {6, 0.5f, 8}}, {{-3, 0.5f, 4}, {3, 0.5f, 4}});
  put_hero({-10, 0.5f, 20});
  auto& g = rifle_goal();
  g.just_fired = true;
  loco->orders.clear();
  tick(g);
  ASSERT_FALSE(loco->orders.empty());
  EXPECT_TRUE(test::vec_near(loco->orders.back().point, {3, 0.5f, 4}));
  EXPECT_FLOAT_EQ(loco->orders.back().radius, 2.0f);
  EXPECT_TRUE(g.heading_for_jump);
  EXPECT_TRUE(test::vec_near(g.jump_landing, {6, 0.5f, 8}));
  EXPECT_FALSE(g.just_fired);
  // Without reached the goal must keep waiting. Setting the bit again stands in for the arrival
  // and lets the next tick start the jump.
  ai().flags &= ~reached;
  tick(g);
  EXPECT_EQ(listed<moltar_long_jump_action>(g), nullptr) << "still walking";
  ai().flags |= reached;
  tick(g);
  auto* jump = listed<moltar_long_jump_action>(g);
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(jump->mode, moltar_long_jump_action::TO_POINT);
  EXPECT_FALSE(g.heading_for_jump);
  EXPECT_FALSE(chest->enabled);
}

TEST_F(MoltarRifleGoal, the_relocation_goes_straight_to_a_near_landing_jumps_at_once_from_the_take_off_and_backs_off_without_points) {
  struct row {
    const char* name;
    bool points;
    // a is the landing and b the take-off, as in the A and B marker names.
    vector3d a, b;
    bool jumps;
    vector3d expect;  // the jump's target point or the goto's point
  };
  // The row without points has to come first: markers made for the second row stay in the world
  // and are just moved for later rows. With the moltar at the origin and the hero at z = 3, away
  // means -z, hence the target at z = -10. The last take-off is about 0.7 from the moltar.
  const row rows[] = {
      {"no points: leaps 10 away from the hero", false, {}, {}, true, {0, 0.5f, -10}},
      {"landing within 3: walks there", true, {0, 0.5f, 2}, {0, 0.5f, 10}, false, {0, 0.5f, 2}},
      {"landing 1.8 above: walks there", true, {0, 2.3f, 10}, {0, 0.5f, 5}, false, {0, 2.3f, 10}},
      {"standing on the take-off: jumps at once", true, {0, 0.5f, 10}, {0.5f, 0.5f, 0.5f}, true, {0, 0.5f, 10}},
  };
  entity* a = nullptr;
  entity* b = nullptr;
  put_hero({0, 0.5f, 3});  // within 5: relocates without a shot
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.points && a == nullptr) {
      a = marker("MOLTAR_JUMP_A_000", r.a);
      b = marker("MOLTAR_JUMP_B_000", r.b);
    }
    if (r.points) {
      put(a, r.a);
      put(b, r.b);
    }
    auto& g = rifle_goal();
    loco->orders.clear();
    g.think(0.0f);
    auto* jump = listed<moltar_long_jump_action>(g);
    // The jump may already be over when think() returns. Its instance is then taken from the front
    // of the cache's free list, where the speed it was given can still be read.
    if (jump == nullptr && r.jumps && !moltar_long_jump_action::cache::free_list().empty()) {
      jump = static_cast<moltar_long_jump_action*>(moltar_long_jump_action::cache::free_list().front());
    }
    if (r.jumps) {
      ASSERT_NE(jump, nullptr);
      EXPECT_TRUE(loco->orders.empty() || loco->orders.back().radius != 2.0f);
      // The target point is checked indirectly: the jump's speed must equal the length of the
      // launch velocity worked out for the expected point.
      const vector3d v = ai().compute_launch_velocity(r.expect, 15.0f);
      EXPECT_NEAR(jump->speed, v.length(), 1e-3f);
    } else {
      EXPECT_EQ(listed<moltar_long_jump_action>(g), nullptr);
      ASSERT_FALSE(loco->orders.empty());
      EXPECT_TRUE(test::vec_near(loco->orders.front().point, r.expect));
      EXPECT_FALSE(g.heading_for_jump);
    }
    g.deactivate();
  }
}

TEST_F(MoltarRifleGoal, a_jump_point_removed_after_activation_reads_as_gone_and_the_rifle_too) {
  pairs(1, 1, {{0, 0.5f, 10}}, {{0, 0.5f, 6}});
  put_hero({0, 0.5f, 3});
  auto& g = rifle_goal();
  ASSERT_EQ(g.jump_points_a.size(), 1u);
  // Resetting the slot removes the entity while the goal still holds a handle to it. A slot may be
  // empty, hence the null test before the name is read.
  for (auto& e : entities) {
    if (e.get() != nullptr && std::string(e->id.get_name().c_str()) == "MOLTAR_JUMP_A_000") e.reset();
  }
  EXPECT_EQ(g.jump_points_a[0].get(), nullptr);
  vector3d landing, take_off;
  // With its landing gone the pair drops out, although the take-off marker still stands, and the
  // moltar's own position serves as take-off.
  g.choose_jump_pair(hero->get_abs_position(), landing, take_off);
  EXPECT_TRUE(test::vec_near(landing, {0, 0.5f, -10})) << "as without points: 10 away from the hero";
  EXPECT_TRUE(test::vec_near(take_off, {0, 0.5f, 0}));
  // The body is told to forget the item before the delete, so that it isn't left with a pointer to
  // freed memory.
  body->forget_item(rifle);
  delete rifle;
  rifle = nullptr;
  EXPECT_EQ(g.rifle.get(), nullptr);
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 0.0f);
  // A frame and a deactivation must both get through with neither rifle nor landing point.
  tick(g);
  g.deactivate();
}

TEST_F(MoltarRifleGoal, at_85_percent_it_says_no_guns_once_and_breaks_the_rifle_then_gives_way) {
  auto& g = rifle_goal();
  // One point above the limit, 85.1 percent, must leave the rifle whole; 850 is the limit itself
  // and counts as reached.
  set_hit_points(851);
  tick(g);
  EXPECT_FALSE(g.rifle_broken);
  set_hit_points(850);
  tick(g);
  EXPECT_TRUE(g.rifle_broken);
  auto* breaking = listed<moltar_break_rifle_action>(g);
  ASSERT_NE(breaking, nullptr);
  EXPECT_EQ(breaking->rifle.get(), rifle);
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 1.5f) << "while the break runs";
  action_frame();
  tick(g);
  EXPECT_EQ(moltar_hooks, (std::vector<std::string>{"moltar_break_rifle"}));
  // The cap of 40 frames turns a break that doesn't end into a failed check instead of an endless
  // loop.
  for (int i = 0; i < 40 && !g.actions.empty(); ++i) tick(g);
  EXPECT_TRUE(g.actions.empty());
  // With the log emptied, the hide that follows comes from compute_priority() itself: asking for
  // the priority also puts the broken rifle out of sight.
  rifle->events.clear();
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 0.0f);
  EXPECT_EQ(rifle->events, (std::vector<std::string>{"hide"}));
  tick(g);
  EXPECT_EQ(std::count(speech->lines.begin(), speech->lines.end(), "say NO_GUNS"), 1);
  float taken = 0.0f;
  g.get_num(packed_name("DMG_TAKEN"), taken);
  EXPECT_FLOAT_EQ(taken, 15.0f);
}

TEST_F(MoltarRifleGoal, a_dry_rifle_breaks_too) {
  auto& g = rifle_goal();
  // Hit points aren't touched in this test, so the empty weapon alone has to bring on the break.
  weapons[*rifle].empty = true;
  tick(g);
  EXPECT_TRUE(g.rifle_broken);
  EXPECT_NE(listed<moltar_break_rifle_action>(g), nullptr);
}

TEST_F(MoltarRifleGoal, every_heavy_hit_while_idle_is_cancelled_and_answered_with_a_roll) {
  auto& g = rifle_goal();
  put_hero({0, 0.5f, 20});
  EXPECT_EQ(hit_moltar(3), 10) << "a plain blow standing";
  // The hit itself does no damage and leaves hit_reaction set; the next tick clears the flag and
  // starts the roll. The test accepts either side. While the roll is listed the goal counts as
  // busy, and the same kind of hit does its full 10.
  EXPECT_EQ(hit_moltar(6), 0);
  EXPECT_TRUE(g.hit_reaction);
  tick(g);
  EXPECT_FALSE(g.hit_reaction);
  const std::string roll = listed_anim(g);
  EXPECT_TRUE(roll == "ROLL_L" || roll == "ROLL_R") << roll;
  EXPECT_EQ(hit_moltar(6), 10) << "busy rolling: no reaction";
}

TEST_F(MoltarRifleGoal, the_damage_callback_goes_with_the_goal) {
  moltar_rifle_goal* g = &rifle_goal();
  signal* s = body->find_signal(entity::DAMAGED);
  ASSERT_NE(s, nullptr);
  // The id is copied while the goal exists, since g dangles after drop_goal(). A false from
  // remove_callback() shows that the id is no longer registered, and the heavy hit doing its full
  // 10 confirms it.
  const int32_t id = g->damage_callback.id();
  drop_goal(g);
  EXPECT_FALSE(s->remove_callback(id));
  EXPECT_EQ(hit_moltar(6), 10);
}

}  // namespace
}  // namespace zv
