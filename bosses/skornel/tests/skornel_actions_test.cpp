// The skornel's dive bomb, feather volley and shield.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bosses/skornel/skornel_actions.h"
#include "bosses/skornel/tests/skornel_fixture.h"
#include "core/signal/signal.h"
#include "entity/physics/physical_interface.h"

namespace zv {
namespace {

using testing_support::skornel_hooks;

// Flies, fires and shields with one action at a time, outside the boss's own goal, and checks the
// effects on a small box level. Each action is acquired from its cache for the holder goal,
// initialised, started, stepped in frames of 0.05 s and finally ended. A step advances the
// animations, updates the action and then runs the script, so its step counter, timers and
// recorded hooks can be read after every frame. Ending runs the script once more, which lets the
// end hook appear in the record.
class SkornelDiveBombAction : public testing_support::skornel_test {
protected:
  // Aims at the entity, which the dive then follows, or at the point where the target stands now.
  // The default turn of 0.7853982 is 45 degrees, in radians per second.
  skornel_dive_bomb_action* dive(bool at_target, float speed = 25.0f, float turn = 0.7853982f) {
    ai_goal* g = holder.get();
    auto* a = skornel_dive_bomb_action::cache::acquire(g);
    if (at_target) {
      a->init_at_entity(target, speed, turn);
    } else {
      a->init_at_point(target->get_abs_position(), speed, turn);
    }
    a->start();
    run_script();
    return a;
  }
  // Steps until the dive is in its flight (step 3).
  void to_flight(skornel_dive_bomb_action* a) {
    for (int i = 0; i < 100 && a->step < 3; ++i) step(a);
    ASSERT_EQ(a->step, 3);
  }
  int hp(entity* e) { return e->damage.base()->hit_points.value; }
};

TEST_F(SkornelDiveBombAction, the_flight_time_is_distance_over_speed_plus_1_5_with_a_target) {
  struct row {
    const char* name;
    bool at_target;
    float speed;
    // The skornel starts at z 0 and the target stands at z 20, so 25 units a second give 20 / 25 =
    // 0.8 s, or 2.3 s with the target's extra 1.5 s.
    float flight_time;
  } rows[] = {
      {"at the target", true, 25.0f, 20.0f / 25.0f + 1.5f},
      {"at its point", false, 25.0f, 20.0f / 25.0f},
      {"a speed of 0 flies at the smallest ram speed", false, 0.0f, 20.0f / skornel_dive_bomb_action::min_ram_speed},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    skornel_hooks.clear();
    auto* a = dive(r.at_target, r.speed);
    step(a);
    step(a);
    EXPECT_EQ(a->step, 2);
    // The tolerance is a thousandth of the expected time, so the row divided by min_ram_speed is
    // held to the same relative accuracy as the others.
    EXPECT_NEAR(a->flight_time, r.flight_time, 1e-3f * r.flight_time);
    EXPECT_NEAR(a->heading.z, 1.0f, 1e-5f);
    EXPECT_TRUE(std::isfinite(a->flight_time));
    end(a);
    EXPECT_EQ(skornel_hooks, (std::vector<std::string>{"skornel_begin_dive_bomb", "skornel_end_dive_bomb"}));
  }
  ASSERT_FALSE(speech->lines.empty());
  EXPECT_EQ(speech->lines.front(), "say RAM_SCREAM");
}

TEST_F(SkornelDiveBombAction, the_heading_turns_toward_the_target_by_at_most_the_turn_rate) {
  auto* a = dive(true, 10.0f, 0.5f);
  to_flight(a);
  // The target jumps from straight ahead to far off the side, so the wanted turn is much larger
  // than one frame allows: 0.5 * 0.05 = 0.025 radians.
  put_target(vector3d(20.0f, 5.0f, 5.0f));
  const vector3d before = a->heading;
  step(a);
  // Rounding can push the dot product of two unit vectors just over 1, where acos gives NaN; fmin
  // prevents that.
  const float turned = std::acos(std::fmin(1.0f, vector3d_dot(before, a->heading)));
  EXPECT_NEAR(turned, 0.5f * dt, 1e-4f);
  EXPECT_GT(a->heading.x, 0.0f) << "toward the target's side";
  EXPECT_NEAR(a->heading.length(), 1.0f, 1e-5f);
  end(a);
}

TEST_F(SkornelDiveBombAction, a_wall_ends_the_dive_in_a_crash_unless_the_skornel_is_invulnerable) {
  level.add_box(vector3d(-20, 0, 8), vector3d(20, 20, 9));
  // The point lies behind the wall, which fills z 8 to 9. Unhindered, 12 / 25 = 0.48 s of flight
  // carries the skornel to about z 12, so the invulnerable row ends beyond the wall by time.
  put_target(vector3d(0.0f, 5.0f, 12.0f));
  set_armour(0, 100);
  for (bool invulnerable : {false, true}) {
    SCOPED_TRACE(invulnerable ? "invulnerable" : "vulnerable");
    put_skornel(vector3d(0.0f, 5.0f, 0.0f));
    body->flag_word2 = invulnerable ? body->flag_word2 | F2_INVULNERABLE : body->flag_word2 & ~F2_INVULNERABLE;
    ai().flags2 = 0;
    sounds->groups.clear();
    set_hit_points(1000);
    auto* a = dive(false);
    to_flight(a);
    while (a->step == 3) step(a);
    if (!invulnerable) {
      EXPECT_EQ(hp(body), 980);
      EXPECT_EQ(damage_of(body).last_hit.kind, 6);
      EXPECT_NE(ai().flags2 & 0x8u, 0u);
      EXPECT_EQ(played("RAM_HIT"), 1);
      EXPECT_LT(body->get_abs_position().z, 8.0f);
    } else {
      EXPECT_EQ(hp(body), 1000);
      EXPECT_EQ(ai().flags2 & 0x8u, 0u);
      EXPECT_GT(body->get_abs_position().z, 9.0f) << "flew through";
    }
    EXPECT_EQ(a->step, 4);
    end(a);
  }
}

TEST_F(SkornelDiveBombAction, each_entity_in_reach_is_rammed_once_and_hitting_the_target_ends_the_dive) {
  // One unit beside the path and well short of the target, so it is rammed in passing while the
  // dive goes on. The hit list keeps both victims, and each loses 20 of its 100 hit points.
  entity* by = bystander("BYSTANDER", vector3d(1.0f, 5.0f, 8.0f));
  auto* a = dive(true);
  to_flight(a);
  int frames = 0;
  while (a->step == 3 && frames++ < 200) step(a);
  EXPECT_EQ(hp(by), 80) << "hit once however long it stayed in reach";
  EXPECT_EQ(hp(target), 80);
  EXPECT_EQ(damage_of(target).last_hit.kind, 6);
  EXPECT_EQ(a->hit_list.size(), 2u);
  EXPECT_EQ(a->step, 4) << "ended by the target's hit, not by time";
  EXPECT_GT(a->flight_time, 0.0f);
  EXPECT_EQ(played("RAM_HIT"), 2);
  int taunts = 0;
  for (const auto& l : speech->said) taunts += l.event == ai_voice::TAUNT && l.delay == 0.3f ? 1 : 0;
  EXPECT_EQ(taunts, 2) << "both victims have an AI";
  EXPECT_EQ(physics->velocity.length2(), 0.0f);
  end(a);
}

TEST_F(SkornelDiveBombAction, a_target_behind_breaks_the_dive_off_only_beyond_4_units) {
  struct row {
    const char* name;
    vector3d behind;
    bool breaks;
  } rows[] = {
      {"6 units behind", {0.0f, 0.0f, -6.0f}, true},
      {"3 units behind", {0.0f, 0.0f, -3.0f}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put_skornel(vector3d(0.0f, 5.0f, 0.0f));
    put_target(vector3d(0.0f, 5.0f, 20.0f));
    board.notices.clear();
    auto* a = dive(true, 10.0f, 0.1f);
    to_flight(a);
    put_target(body->get_abs_position() + r.behind);
    step(a);
    EXPECT_EQ(board.has("Break off dive early"), r.breaks);
    EXPECT_EQ(a->step, r.breaks ? 4 : 3);
    end(a);
  }
}

TEST_F(SkornelDiveBombAction, a_target_removed_mid_dive_leaves_the_dive_flying_to_its_last_point) {
  auto* a = dive(true);
  to_flight(a);
  const vector3d last = a->point;
  remove(target);
  target = nullptr;
  ai().threat.target = entity_handle();
  int frames = 0;
  // Ending in time leaves frames at 200 or less; reaching the cap leaves 201, because the failed
  // comparison still increments it. The check below depends on that.
  while (!step(a) && frames++ < 200) {
  }
  EXPECT_EQ((a->point - last).length2(), 0.0f);
  EXPECT_TRUE(a->hit_list.empty());
  EXPECT_LE(frames, 200) << "ended by its flight time";
  end(a);
}

class SkornelFeatherAction : public testing_support::skornel_test {
protected:
  skornel_feather_action* volley(int count) {
    auto* a = skornel_feather_action::cache::acquire(holder.get());
    a->init_at_entity(target, 3.0f, count);
    a->start();
    return a;
  }
};

TEST_F(SkornelFeatherAction, five_missiles_leave_as_right_left_right_left_right_one_volley_every_0_15_s) {
  auto* a = volley(5);
  EXPECT_TRUE(a->front);
  EXPECT_EQ(slot(7), "feather_fire_f.anml");
  body->raise_signal(entity::ANIM_ACTION);
  std::vector<std::pair<float, size_t>> volleys;
  std::vector<std::string> last_hand;
  float t = 0.0f;
  // Twelve frames are 0.6 s, enough for three volleys whose first and last are 0.3 s apart. Five
  // missiles split into 2, 2 and 1, and only the last limb of each volley is kept, hence left,
  // left, right.
  for (int i = 0; i < 12; ++i) {
    const size_t before = weapons.launches.size();
    step(a);
    t += dt;
    if (weapons.launches.size() != before) {
      volleys.emplace_back(t, weapons.launches.size() - before);
      last_hand.emplace_back(weapons.states[feathers].limb.c_str());
    }
  }
  ASSERT_EQ(volleys.size(), 3u);
  EXPECT_EQ(volleys[0].second, 2u);
  EXPECT_EQ(volleys[1].second, 2u);
  EXPECT_EQ(volleys[2].second, 1u);
  EXPECT_NEAR(volleys[1].first - volleys[0].first, 0.15f, dt + 1e-4f);
  EXPECT_NEAR(volleys[2].first - volleys[1].first, 0.15f, dt + 1e-4f);
  EXPECT_EQ(last_hand, (std::vector<std::string>{"BIP01 L FINGER21", "BIP01 L FINGER21", "BIP01 R FINGER21"}));
  for (const auto& l : weapons.launches) {
    EXPECT_EQ(l.target, target);
    EXPECT_TRUE(l.globals_set);
    EXPECT_NEAR(l.velocity.length(), 30.0f, 1e-3f) << "at the item's own speed";
    EXPECT_GT(l.velocity.z, 0.0f);
  }
  EXPECT_EQ(a->missiles_left, 0);
  end(a);
}

TEST_F(SkornelFeatherAction, missiles_left_when_the_animation_ends_stay_unfired) {
  // Twenty missiles are ten pairs, and their nine gaps of 0.15 s take 1.35 s, longer than the 1 s
  // clip.
  auto* a = volley(20);
  int frames = 0;
  while (!step(a) && frames++ < 100) {
  }
  EXPECT_GT(a->missiles_left, 0);
  EXPECT_LT(weapons.launches.size(), 20u);
  EXPECT_EQ(weapons.launches.size() + static_cast<size_t>(a->missiles_left), 20u);
  end(a);
}

TEST_F(SkornelFeatherAction, a_target_behind_plays_the_backward_volley) {
  put_target(vector3d(0.0f, 5.0f, -20.0f));
  auto* a = skornel_feather_action::cache::acquire(holder.get());
  // The side is chosen at init, from a point at z -20 while the skornel faces +z, so front can be
  // checked before start.
  a->init_at_point(target->get_abs_position(), 3.0f, 2);
  EXPECT_FALSE(a->front);
  a->start();
  EXPECT_EQ(slot(7), "feather_fire_b.anml");
  end(a);
  EXPECT_EQ(slot(7), "");
}

class SkornelShieldAction : public testing_support::skornel_test {
protected:
  SkornelShieldAction() {
    signal* s = body->get_signal(entity::AI_BOSS_SIGNAL_1);
    s->add_callback([](signaller*, void* n) { ++*static_cast<int*>(n); }, &boss_signals, false);
  }
  skornel_shield_action* shield(float seconds) {
    auto* a = skornel_shield_action::cache::acquire(holder.get());
    a->set_time(seconds);
    a->start();
    run_script();
    return a;
  }
  int boss_signals = 0;
};

TEST_F(SkornelShieldAction, an_empty_suit_gets_55_percent_at_once_and_regenerates_to_full_over_the_shield_time) {
  set_armour(0, 200);
  physics->flags &= ~skornel_shield_action::shield_physical_flag;
  auto* a = shield(2.0f);
  // No frame has passed, so start itself gives 55 percent of 200. The rate is 200 / 2 = 100 a
  // second, which fills the missing 90 in 0.9 s; the shield still lasts its full 2 s, about 40
  // frames.
  EXPECT_EQ(armour(), 110);
  EXPECT_NE(physics->flags & skornel_shield_action::shield_physical_flag, 0u);
  EXPECT_FLOAT_EQ(a->regen_rate, 100.0f);
  int regen_frames = 0;
  while (!step(a) && regen_frames < 400) {
    if (a->step == 1) ++regen_frames;
  }
  EXPECT_EQ(armour(), 200);
  EXPECT_NEAR(regen_frames * dt, 2.0f, 2 * dt);
  EXPECT_GE(boss_signals, regen_frames) << "raised at every regeneration frame";
  end(a);
  EXPECT_EQ(physics->flags & skornel_shield_action::shield_physical_flag, 0u) << "given back";
  EXPECT_EQ(skornel_hooks, (std::vector<std::string>{"skornel_begin_shield", "skornel_end_shield"}));
}

TEST_F(SkornelShieldAction, losing_more_than_a_fifth_of_the_hit_points_ends_it_early) {
  set_armour(100, 100);
  set_hit_points(1000);
  // Sixty seconds keep the time from ending the shield, so that only the loss of hit points can:
  // from 1000, 800 is a loss of exactly 200 and 799 one of 201.
  auto* a = shield(60.0f);
  while (a->step == 0) step(a);
  step(a);
  EXPECT_EQ(a->step, 1);
  set_hit_points(800);
  step(a);
  EXPECT_EQ(a->step, 1) << "exactly a fifth is not more";
  set_hit_points(799);
  step(a);
  EXPECT_EQ(a->step, 2);
  EXPECT_EQ(a->shield_time, 0.0f);
  EXPECT_EQ(slot(9), "end_shield.anml");
  end(a);
}

TEST_F(SkornelShieldAction, a_shield_time_of_zero_ends_at_its_first_regeneration_frame) {
  set_armour(0, 200);
  auto* a = shield(0.0f);
  // A zero time yields a rate of 0 instead of a division by zero, so the suit keeps the 110 it got
  // at the start.
  EXPECT_EQ(a->regen_rate, 0.0f);
  while (a->step == 0) step(a);
  EXPECT_EQ(a->step, 1);
  step(a);
  EXPECT_EQ(a->step, 2);
  EXPECT_EQ(armour(), 110);
  end(a);
}

}  // namespace
}  // namespace zv
