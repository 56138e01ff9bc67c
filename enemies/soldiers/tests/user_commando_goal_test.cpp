/*
 * Feeds scripted controls to a user_commando_goal and checks the actions, turns and moves that
 * come out. The fixture puts a hero in the world's first slot and installs its own input manager;
 * driven builds and activates the goal, and frame scores it before letting it think. Presses
 * vanish after one frame, while held controls stay until a test clears them. Tables that draw,
 * turn or walk make a new body for each row, so that held guns, facing and orders do not carry
 * over.
 */
#include "enemies/soldiers/user_commando_goal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/actions/melee_actions.h"
#include "ai/actions/weapon_actions.h"
#include "enemies/soldiers/tests/commando_fixture.h"
#include "hwl/input/testing/scripted_input.h"

namespace zv {
namespace {

// The player drives the grunt; the hero stands in the world's first hero slot.
class UserCommandoGoal : public testing_support::commando_test {
protected:
  UserCommandoGoal() {
    hero = make_entity("HERO");
    world->heroes[0] = hero;
    loco->kind = locomotion::DIRECT;
    clips({"AIM_GUN", "DRAW", "HOLSTER", "RELOAD_GUN", "COCK_GUN", "PUNCH"});
  }
  // Runs before the base fixture destroys the entities, so the world is not left pointing at a
  // destroyed hero.
  ~UserCommandoGoal() override { world->heroes[0] = nullptr; }

  user_commando_goal& driven(const std::string& keys = "") {
    user_commando_goal& g = goal<user_commando_goal>("user_commando:", keys);
    g.activate();
    return g;
  }
  // One frame of the goal with the controls as given; presses last one frame.
  void frame(user_commando_goal& g, float dt = 0.1f) {
    // Scoring comes first because the commando's timers advance there, and think relies on them.
    g.compute_priority(dt);
    g.think(dt);
    input.deltas.clear();
  }
  void press(int32_t control) { input.set_delta(control, 1.0f); }
  void hold(int32_t control, float value = 1.0f) { input.set_state(control, value); }
  int hero_disables() const { return ai_of(hero).disable_count; }
  // The angle is 0 when facing +z and grows toward +x, in radians.
  float facing_angle() const {
    const vector3d f = body->get_abs_po()->get_z_facing();
    return std::atan2(f.x, f.z);
  }

  entity* hero = nullptr;
  testing::scripted_input_manager input;
  // Declared after the input it points to, so it is taken down first.
  testing::scoped_input_manager installed{&input};
};

TEST_F(UserCommandoGoal, the_first_scored_frame_disables_the_hero_until_the_goal_is_gone) {
  user_commando_goal& g = driven();
  ASSERT_NE(dynamic_cast<user_commando_goal*>(ai().goals.back()), nullptr) << "the factory makes the real goal";
  EXPECT_EQ(g.type_name, packed_name("user_commando"));
  EXPECT_FLOAT_EQ(g.aim_speed, 1.0f);
  // Activation alone leaves the hero enabled; the disable comes with the first scoring.
  EXPECT_EQ(hero_disables(), 0);
  EXPECT_EQ(g.compute_priority(0.1f), 1.0f) << "no target: still the player's";
  EXPECT_EQ(hero_disables(), 1);
  g.compute_priority(0.1f);
  EXPECT_EQ(hero_disables(), 1) << "one disable, not one a frame";
  g.deactivate();
  EXPECT_EQ(hero_disables(), 1) << "the hero stays disabled after the goal ends";
  // A copy for another AI is a plain commando.
  ai_goal* copy = g.clone(&ai());
  EXPECT_EQ(dynamic_cast<user_commando_goal*>(copy), nullptr);
  EXPECT_EQ(copy->type_name, packed_name("COMMANDO"));
  delete copy;
  // The soldier goes, and its goal with it: the disable it left is lifted.
  remove(body);
  EXPECT_EQ(hero_disables(), 0);
}

TEST_F(UserCommandoGoal, destroying_the_goal_lifts_only_a_disable_still_there) {
  user_commando_goal& g = driven();
  g.compute_priority(0.1f);
  ASSERT_EQ(hero_disables(), 1);
  // The count is back at 0, so the destructor must not pop again and take it below.
  ai_of(hero).pop_disable();  // a script lifted it meanwhile
  remove(body);
  EXPECT_EQ(hero_disables(), 0);
  // A hero that is gone first is not touched.
  make_body("SECOND");
  user_commando_goal& second = driven();
  // Scoring finds the hero enabled again and pushes a new disable, which this second goal would
  // lift when destroyed.
  second.compute_priority(0.1f);
  // The slot is emptied before the hero goes, and the hero goes before the soldier, so the goal's
  // handle finds nothing when its destructor runs.
  world->heroes[0] = nullptr;
  remove(hero);
  remove(body);
}

TEST_F(UserCommandoGoal, the_draw_control_toggles_each_hand) {
  struct row {
    const char* what;
    int arm;
    const char* limb;
    bool draws;
  };
  // In the last row the gun hangs on the other hand's limb, so the press must leave the hand empty
  // and start no action.
  const row rows[] = {
      {"right hand, a right-hand gun", 0, "BIP01 R HAND", true},
      {"left hand, a left-hand gun", 1, "BIP01 L HAND", true},
      {"right hand, only a left-hand gun", 0, "BIP01 L HAND", false},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("DRIVEN" + std::to_string(++n)).c_str());
    clips({"DRAW", "HOLSTER"});
    gun* p = pistol(r.limb);
    p->needs_cock = false;
    user_commando_goal& g = driven();
    press(user_commando_goal::draw_control[r.arm]);
    frame(g, 0.0f);
    EXPECT_EQ(g.held[r.arm].get_item() == p, r.draws) << r.what;
    EXPECT_EQ(listed_action<draw_weapon_action>(g) != nullptr, r.draws) << r.what;
    // The chosen gun has moved from the wanted record to the held one, and the wanted record is
    // blank again.
    EXPECT_EQ(g.wanted_weapon[r.arm].get_item(), nullptr) << r.what;
    if (!r.draws) {
      EXPECT_TRUE(g.actions.empty()) << r.what;
      continue;
    }
    // The hands are driven only while no action runs, so the draw is released before the next
    // control can count.
    g.release_all_actions();
    // No control is pressed in this frame; the gun must stay, as a press toggles only once.
    frame(g, 0.0f);
    EXPECT_EQ(g.held[r.arm].get_item(), p) << r.what << ": held without a new press";
    press(user_commando_goal::draw_control[r.arm]);
    frame(g, 0.0f);
    EXPECT_EQ(g.held[r.arm].get_item(), nullptr) << r.what << ": put away";
    EXPECT_NE(listed_action<holster_weapon_action>(g), nullptr) << r.what;
  }
}

TEST_F(UserCommandoGoal, holding_fire_fires_a_round_each_time_the_gun_may_fire_again) {
  gun* p = pistol();
  draw(p);
  user_commando_goal& g = driven();
  hold(user_commando_goal::fire_control[0]);
  // Cocking starts ahead of the hands and fills the action list, so the held trigger has no effect
  // in this frame.
  frame(g);
  EXPECT_NE(listed_action<cock_action>(g), nullptr) << "a gun that needs cocking is cocked first";
  EXPECT_EQ(listed_action<gun_fire_action>(g), nullptr);
  g.release_all_actions();
  p->needs_cock = false;
  struct row {
    float refire;
    bool fires;
  };
  // The trigger stays down throughout. A refire timer of 0 gives one round, 0.3 gives none, and 0
  // gives one again.
  for (const row r : {row{0.0f, true}, row{0.3f, false}, row{0.0f, true}}) {
    p->refire_timer = r.refire;
    frame(g);
    auto* f = listed_action<gun_fire_action>(g);
    EXPECT_EQ(f != nullptr, r.fires) << r.refire;
    if (f != nullptr) {
      EXPECT_EQ(f->rounds, 1);
    }
    g.release_all_actions();
  }
  // Let go of the trigger: nothing more.
  input.states.clear();
  frame(g);
  EXPECT_TRUE(g.actions.empty());
}

TEST_F(UserCommandoGoal, fire_with_an_empty_hand_punches_a_target_in_reach) {
  user_commando_goal& g = driven();
  aim_at_target();
  // At 1 m the target is close enough for the punch that an empty hand's trigger falls back to.
  put_target({0.0f, 0.0f, 1.0f});
  hold(user_commando_goal::fire_control[0]);
  frame(g);
  EXPECT_NE(listed_action<melee_strike_action>(g), nullptr);
}

TEST_F(UserCommandoGoal, the_reload_control_reloads_the_held_gun) {
  gun* p = pistol();
  draw(p);
  p->needs_cock = false;
  user_commando_goal& g = driven("clips 2 chunkend");
  empty_clip(p);
  hold(user_commando_goal::reload_control[0]);
  frame(g);
  ASSERT_NE(listed_action<reload_action>(g), nullptr);
  EXPECT_EQ(g.reloading_gun.get(), p);
  // The reload done: a clip is used.
  g.release_all_actions();
  // Filling the gun by hand plays the finished reload; the next think notices it, takes one clip
  // from the two and forgets the gun.
  p->rounds_left = 10;
  input.states.clear();
  frame(g);
  EXPECT_EQ(g.clips, 1);
  EXPECT_EQ(g.reloading_gun.get(), nullptr);
}

TEST_F(UserCommandoGoal, the_turn_control_turns_a_quarter_turn_a_second) {
  // The reference: the AI's own turn by a quarter turn a second, clockwise seen from above.
  make_body("REFERENCE");
  loco->kind = locomotion::DIRECT;
  // A tenth of a second at a quarter turn a second is about 0.157 radians, and the rows are
  // compared with this by sign only.
  ai().rotate_yaw(-1.5707964f * 0.1f, false);
  const float reference = facing_angle();
  ASSERT_NE(reference, 0.0f);
  struct row {
    float value;
    float sign;
  };
  int n = 0;
  // The control acts as a switch: 0.5 and 1.0 turn equally fast, and 0.49 to either side does not
  // turn at all.
  for (const row r : {row{0.5f, 1.0f}, row{1.0f, 1.0f}, row{-0.5f, -1.0f}, row{0.49f, 0.0f}, row{-0.49f, 0.0f}}) {
    make_body(("TURNER" + std::to_string(++n)).c_str());
    loco->kind = locomotion::DIRECT;
    user_commando_goal& g = driven();
    hold(user_commando_goal::turn_control, r.value);
    frame(g, 0.1f);
    EXPECT_NEAR(facing_angle(), r.sign * reference, 1e-4f) << r.value;
  }
}

TEST_F(UserCommandoGoal, the_walk_control_walks_runs_steps_back_or_stops) {
  struct row {
    float value;
    bool walks, runs, backs;
  };
  // The limits differ by side: -0.25 still stands while 0.25 already steps back, and -0.65 is the
  // first value that runs.
  const row rows[] = {
      {-0.3f, true, false, false}, {-0.65f, true, true, false}, {-1.0f, true, true, false},
      {0.25f, false, false, true}, {0.2f, false, false, false}, {-0.25f, false, false, false},
  };
  int n = 0;
  for (const row& r : rows) {
    make_body(("WALKER" + std::to_string(++n)).c_str());
    loco->kind = locomotion::DIRECT;
    user_commando_goal& g = driven();
    hold(user_commando_goal::walk_control, r.value);
    frame(g);
    EXPECT_EQ(!moves().empty(), r.walks) << r.value;
    if (r.walks) {
      // The walk aims 5 m ahead of the body, which stands at the origin facing +z.
      EXPECT_NEAR(moves().back().point.z, 5.0f, 1e-4f) << r.value;
      EXPECT_FLOAT_EQ(moves().back().radius, 0.25f) << r.value;
      EXPECT_EQ(moves().back().run, r.runs) << r.value;
    }
    EXPECT_EQ(loco->is_jockeying(), r.backs) << r.value;
    if (r.backs) {
      EXPECT_LT(loco->jockey_dir.z, -0.99f) << r.value;
    }
  }
}

TEST_F(UserCommandoGoal, guns_aim_only_with_a_target) {
  add_aimer("R_ARM");
  gun* p = pistol();
  draw(p);
  p->needs_cock = false;
  user_commando_goal& g = driven();
  frame(g);
  // Without a target the aiming step is skipped, so the arm's slot stays empty even with a drawn
  // gun.
  EXPECT_FALSE(g.aiming[0]);
  EXPECT_EQ(slot(4), "");
  aim_at_target();
  put_target({0.0f, 0.0f, 8.0f});
  frame(g);
  EXPECT_TRUE(g.aiming[0]);
  EXPECT_EQ(slot(4), "aim_gun.anml");
  ASSERT_NE(g.held[0].arm_aimer, nullptr);
  EXPECT_FLOAT_EQ(g.held[0].arm_aimer->speed_scale, 1.0f);
  EXPECT_EQ(ai().flags & ai_component::ENGAGED, 0u) << "the player's soldier is never engaged";
}

}  // namespace
}  // namespace zv
