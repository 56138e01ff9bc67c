/*
 * Puts a hero on the floor in RUN, feeds the mode machine stick positions, button presses and
 * timers, and checks the clips it plays, the flags it keeps and the mode it ends in. The fixture's
 * runner() builds the hero, frames() steps the machine and then the animations, and in_run_loop()
 * skips the start by placing the loop at a chosen phase. Tests that need an exact phase or timer
 * call the locomotion methods directly and leave the animations where they are. Each table row
 * runs on a newly made hero, because the machine keeps its state in the hero's locomotion object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {
namespace {

using M = zelvan_mode;
// One frame at 60 a second. The expected turns and times are worked out from it, so 30 frames make
// 0.5 s.
constexpr float dt = 1.0f / 60;
// Three quarters of pi, or 135 degrees: the narrowest stick angle that gives the standing 180. On
// the other side the band ends at two_pi less this, 225 degrees.
constexpr float about_turn = 2.35619455575943f;

class ZelvanRunMode : public testing_support::hero_test {
protected:
  // The frontend services are global and first_person_view() replaces them, so they are saved
  // before a test and put back after it. Otherwise the view would leak into the next test.
  ZelvanRunMode() : saved_frontend_(get_frontend_services()) {}
  ~ZelvanRunMode() override { set_frontend_services(saved_frontend_); }

  // The hero standing in RUN on the floor with the movement clips.
  zelvan_locomotion& runner(const std::string& keys = "", const char* name = "HERO") {
    // The keys carry settings as a name and a value, such as max_x 25. A test may make several
    // heroes under different names; the fixture's hero pointer then means the newest, so an
    // earlier one must be kept by the test itself.
    zelvan_locomotion& l = make_hero(keys, name);
    movement_clips();
    // previous_mode starts as RUN too, so a way out that leaves something else there, as the
    // hurdle's does with JUMP, shows up.
    l.current_mode = l.previous_mode = M::RUN;
    return l;
  }
  // Frames of the machine with the animations advancing between them.
  void frames(zelvan_locomotion& l, int n) {
    for (int i = 0; i < n; ++i) {
      // The machine goes first, so a clip started in a frame already advances in that frame.
      l.update_modes(dt);
      advance_anims(dt);
    }
  }
  // Running in the loop: RUN on slot 2 at that phase.
  void in_run_loop(zelvan_locomotion& l, float phase) {
    stick(l, 0, -1);
    stick(l, 0, -1);
    // The clip is put on the slot by hand, so run_anim_playing must be raised to match. Its name
    // keeps the path, which tells it from the plain "run" that the machine starts itself.
    hero->play_anim(2, pooled_string("anims\\run"), 0.0f, 0x205, 0);
    l.run_anim_playing = 1;
    at_phase(2, phase);
  }
  void first_person_view() {
    frontend_services f = get_frontend_services();
    // Bonus 21 is reported as held and the others are not. That makes char_rel_movement() answer
    // true, which the steering test asserts before relying on it.
    f.get_bonus = [](int i) -> uint8_t { return i == 21 ? 1 : 0; };
    set_frontend_services(f);
  }
  // The angle is 0 facing +z and grows toward +x. It jumps between pi and -pi when he faces -z, so
  // half turns are compared by absolute value or through wrap_angle_pi.
  float heading() { return std::atan2(hero->get_abs_po()->get_z_facing().x, hero->get_abs_po()->get_z_facing().z); }

private:
  frontend_services saved_frontend_;
};

TEST_F(ZelvanRunMode, a_start_from_standstill_plays_the_start_then_the_run_loop) {
  zelvan_locomotion& l = runner();
  stick(l, 0, -1);
  frames(l, 1);
  // The start has slot 3 to itself. The loop may not take slot 2 until the start has played, even
  // though the stick is already fully forward.
  EXPECT_EQ(on(3), "idle_to_run");
  EXPECT_EQ(on(2), "");
  EXPECT_EQ(l.run_start_playing, 1);
  EXPECT_EQ(l.current_mode, M::RUN);
  frames(l, 29);  // 0.5 s: the start plays out
  stick(l, 0, -1);
  frames(l, 1);
  EXPECT_EQ(on(2), "run");
  EXPECT_EQ(l.run_start_playing, 0);
  EXPECT_EQ(l.run_anim_playing, 1);
}

TEST_F(ZelvanRunMode, walking_plays_the_walk_loop_at_once) {
  zelvan_locomotion& l = runner();
  stick(l, 0, -0.3f);
  // A deflection of 0.3 walks: there is no start clip to wait for, and run_anim_playing stays 0
  // because it marks the run loop, not the walk.
  frames(l, 1);
  EXPECT_EQ(on(2), "walk");
  EXPECT_EQ(on(3), "");
  EXPECT_EQ(l.run_anim_playing, 0);
}

TEST_F(ZelvanRunMode, the_stop_is_chosen_by_the_loop_phase) {
  // The loop is split at odd eighths. From 0.375 to 0.625 the stop is the left one, up to 0.125
  // and from 0.875 it is the right one, and strictly between those it is the middle one. The
  // bounds belong to the left and right stops: 0.125 gives right, 0.126 gives mid.
  const struct {
    float phase;
    const char* stop;
  } rows[] = {{0.5f, "run_to_idle_left"},    {0.25f, "run_to_idle_mid"},  {0.7f, "run_to_idle_mid"},
              {0.1f, "run_to_idle_right"},   {0.9f, "run_to_idle_right"}, {0.125f, "run_to_idle_right"},
              {0.375f, "run_to_idle_left"},  {0.625f, "run_to_idle_left"}, {0.875f, "run_to_idle_right"},
              {0.126f, "run_to_idle_mid"},   {0.374f, "run_to_idle_mid"}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.phase);
    zelvan_locomotion& l = runner("", ("H" + std::to_string(n++)).c_str());
    in_run_loop(l, r.phase);
    stick(l, 0, 0);
    // The machine runs without advancing the animations, so the loop is judged at exactly the
    // phase of the row.
    l.update_modes(dt);
    EXPECT_EQ(on(3), r.stop);
    EXPECT_EQ(on(2), "");
    EXPECT_EQ(l.stop_anim_playing, 1);
    EXPECT_EQ(l.run_anim_playing, 0);
    // Once the stop has played out, the idle pose starts again from its beginning.
    at_phase(0, 0.5f);
    // This also moves slot 0 on from its half way point, so a time of exactly 0 afterwards can
    // come only from a restart in the update that follows.
    advance_anims(0.4f);
    l.update_modes(dt);
    EXPECT_EQ(l.stop_anim_playing, 0);
    EXPECT_FLOAT_EQ(hero->get_anim(0)->time, 0.0f);
  }
}

TEST_F(ZelvanRunMode, a_start_let_go_late_ends_with_the_right_foot_stop_and_early_just_stops) {
  // The bound is 0.875 of the start clip and belongs to the stop: at 0.874 slot 3 is simply
  // emptied, at 0.875 the right foot stop replaces the start.
  const struct {
    float phase;
    const char* slot3;
  } rows[] = {{0.8f, ""}, {0.874f, ""}, {0.875f, "run_to_idle_right"}, {0.95f, "run_to_idle_right"}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.phase);
    zelvan_locomotion& l = runner("", ("H" + std::to_string(n++)).c_str());
    stick(l, 0, -1);
    l.update_modes(dt);
    ASSERT_EQ(on(3), "idle_to_run");
    at_phase(3, r.phase);
    stick(l, 0, 0);
    l.update_modes(dt);
    EXPECT_EQ(on(3), r.slot3);
    EXPECT_EQ(l.run_start_playing, 0);
  }
}

TEST_F(ZelvanRunMode, a_wide_turn_plays_the_standing_180_and_a_narrower_one_turns_at_one_turn_a_second) {
  // Both ends of the band from 135 to 225 degrees count as wide; 0.01 short of the lower end
  // already steers normally.
  const struct {
    float stick_angle;
    bool turn_180;
  } rows[] = {{about_turn, true}, {pi_f, true}, {two_pi - about_turn, true}, {about_turn - 0.01f, false},
              {0.5f, false}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stick_angle);
    zelvan_locomotion& l = runner("", ("H" + std::to_string(n++)).c_str());
    // Angle 0 is the stick pushed forward, where stick_y is -1. The angle is written beside its
    // components instead of being computed from them, so rounding cannot move the row off the
    // bound.
    l.stick_x = std::sin(r.stick_angle);
    l.stick_y = -std::cos(r.stick_angle);
    l.stick_angle = r.stick_angle;
    l.stick_magnitude = 1;
    l.running = l.was_running = 1;
    const float turn = l.update_turning(dt);
    EXPECT_EQ(l.turn_180_active, r.turn_180);
    EXPECT_EQ(l.turn_180_standing, r.turn_180);
    if (r.turn_180) {
      EXPECT_EQ(on(3), "idle_180_turn");
      EXPECT_NEAR(heading(), 0.0f, 1e-6f);  // not turned yet
    } else {
      // One turn a second is 2 pi / 60, about 0.105 rad or 6 degrees a frame. Both narrow rows ask
      // for more than that, so the rate decides. The returned turn has the opposite sign to the
      // change in heading.
      const float expected = std::fmin(two_pi * dt, r.stick_angle);
      EXPECT_NEAR(turn, -expected, 1e-5f);
      EXPECT_NEAR(heading(), expected, 1e-4f);  // toward the stick, to the right
    }
  }
}

TEST_F(ZelvanRunMode, the_standing_180_turns_only_once_it_has_played) {
  zelvan_locomotion& l = runner();
  stick(l, 0, 1);  // pulled back
  stick(l, 0, 1);
  l.update_modes(dt);
  ASSERT_EQ(on(3), "idle_180_turn");
  // No animation time passes between the two updates, so the clip is still at its beginning and
  // the heading must not have moved.
  l.update_modes(dt);
  EXPECT_NEAR(heading(), 0.0f, 1e-6f);
  // This takes the clip past its end, and the next update then drops both 180 flags.
  advance_anims(0.6f);
  l.update_modes(dt);
  EXPECT_EQ(l.turn_180_active, 0);
  EXPECT_EQ(l.turn_180_standing, 0);
}

TEST_F(ZelvanRunMode, the_end_of_a_facing_turn_leaves_the_movement_loop_playing) {
  const struct {
    const char* what;
    bool loop;
    const char* slot2_after;
  } rows[] = {{"running in the loop", true, "anims\\run"}, {"standing", false, ""}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = runner("", ("H" + std::to_string(n++)).c_str());
    if (r.loop) in_run_loop(l, 0.2f);
    // A facing turn had its clip on slot 2 when the loop took the slot over.
    l.facing_anim_on = true;
    // With the loop running, update_run has to give up the facing turn's claim on slot 2. If the
    // claim stayed, the end of the turn would stop the run loop.
    l.update_run(dt);
    EXPECT_EQ(l.facing_anim_on, !r.loop) << "the slot is the loop's, not the turn's";
    // Facing where he already faces leaves nothing to turn, so the turn ends in this very call.
    l.face_direction(hero->get_abs_po()->get_z_facing(), 1.0f);  // the turn ends where he faces
    EXPECT_EQ(on(2), r.slot2_after);
  }
}

TEST_F(ZelvanRunMode, the_ways_out_of_run) {
  const struct {
    const char* what;
    // Prepares one cause on a hero standing in RUN; a single update then has to decide the mode.
    std::function<void(zelvan_locomotion&)> set;
    M mode;
    const char* slot;  // what then plays: slot 2 for FALL, slot 9 for SWING
  } rows[] = {
      {"a jump press", [](zelvan_locomotion& l) { press(l.jump_button); }, M::JUMP, ""},
      {"the goal's jump while idle", [this](zelvan_locomotion& l) {
         // The jump comes in through jump_pressed with no press on jump_button, and the goal's
         // button 185 is down.
         l.jump_pressed = 1;
         goal->buttons_down = {185};
       }, M::JUMP, ""},
      {"the goal's jump while busy", [this](zelvan_locomotion& l) {
         l.jump_pressed = 1;
         goal->buttons_down = {186};
         // any_actions is what makes the goal busy, and a busy goal keeps the hero in RUN.
         goal->any_actions = true;
       }, M::RUN, ""},
      {"a jump press with the web modifier held: the goal's yank", [](zelvan_locomotion& l) {
         press(l.jump_button);
         // With the modifier down the press belongs to the goal, so the machine must not jump as
         // well. Classic controls lift that rule in the next row.
         press(l.web_modifier_button);
       }, M::RUN, ""},
      {"a jump press with the web modifier held in classic controls", [](zelvan_locomotion& l) {
         press(l.jump_button);
         press(l.web_modifier_button);
         l.classic_controls = 1;
       }, M::JUMP, ""},
      {"a jump press while carrying", [this](zelvan_locomotion& l) {
         press(l.jump_button);
         goal->carried = make_entity("CRATE");
       }, M::RUN, ""},
      {"no floor for 0.1 s", [this](zelvan_locomotion& l) {
         phys().on_floor = false;
         // The count starts one frame short of the limit and he stays in RUN; the next row starts
         // at the limit and falls.
         l.no_floor_time = 0.1f - dt;
       }, M::RUN, ""},
      {"no floor for longer", [this](zelvan_locomotion& l) {
         phys().on_floor = false;
         l.no_floor_time = 0.1f;
       }, M::FALL, "falling"},
      {"a swing press running", [this](zelvan_locomotion& l) {
         press(l.swing_button);
         stick(l, 0, -1);
       }, M::SWING, "run_to_swing"},
      {"a swing press standing", [](zelvan_locomotion& l) { press(l.swing_button); }, M::SWING,
       "idle_to_swing"},
      {"a swing press above the height limit", [](zelvan_locomotion& l) {
         press(l.swing_button);
         // The limit is set so low that a hero standing on the floor already counts as above it.
         l.max_height = 1.0f;
       }, M::RUN, ""},
      // Out of bounds heading out the press starts no swing of its own: the bounds swing does.
      {"a swing press out of bounds heading out", [](zelvan_locomotion& l) {
         press(l.swing_button);
         // He faces +z, so an upper edge at -1 leaves him outside and heading further out.
         l.max_z = -1.0f;
       }, M::SWING, "idle_to_swing"},
      {"a swing press out of bounds heading in", [](zelvan_locomotion& l) {
         press(l.swing_button);
         // A lower edge at 1 also leaves him outside, but the same facing now leads back in, and
         // his own press starts the swing.
         l.min_z = 1.0f;
       }, M::SWING, "idle_to_swing"},
      {"a wall pushed into", [](zelvan_locomotion& l) { l.wall_push_time = l.crawl_transition_time; },
       M::CRAWL, ""},
      {"a wall pushed into, crawling off", [](zelvan_locomotion& l) {
         l.wall_push_time = 1.0f;
         // The push time is well past the limit here, so it is this switch that holds him in RUN.
         l.disable_crawl = 1;
       }, M::RUN, ""},
      {"a wall pushed into not long enough", [](zelvan_locomotion& l) { l.wall_push_time = 0.24f; },
       M::RUN, ""},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = runner("", ("H" + std::to_string(n++)).c_str());
    r.set(l);
    l.update_modes(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    if (r.mode != M::RUN) {
      EXPECT_EQ(l.previous_mode, M::RUN);
    }
    // The clip is checked for FALL and SWING, each on its own slot; the rows ending in JUMP or RUN
    // check the mode.
    if (r.mode == M::FALL) {
      EXPECT_EQ(on(2), r.slot);
    }
    if (r.mode == M::SWING) {
      EXPECT_EQ(on(9), r.slot);
      EXPECT_EQ(l.in_special_move, 1);
      EXPECT_EQ(phys().velocity.y, 0.0f);
    }
  }
}

TEST_F(ZelvanRunMode, a_jump_with_the_goals_punch_or_kick_held_is_the_dragon_attack) {
  // The punch wins over the kick, and a busy goal gets neither request, though the jump itself
  // still happens.
  const struct {
    const char* what;
    std::set<int32_t> held;  // the goal's buttons: 186 punch, 185 kick
    bool busy;
    const char* attack;  // what the goal was asked to start, "" for a plain jump
  } rows[] = {
      {"punch held", {186}, false, "punch"},
      {"kick held", {185}, false, "kick"},
      {"both held: the punch", {185, 186}, false, "punch"},
      {"nothing held: a plain jump", {}, false, ""},
      {"punch held while the goal is busy: a plain jump", {186}, true, ""},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = runner("", ("DRAGON" + std::to_string(n++)).c_str());
    press(l.jump_button);
    goal->buttons_down = r.held;
    goal->any_actions = r.busy;
    l.update_modes(dt);
    ASSERT_EQ(l.current_mode, M::JUMP);
    // The whole list is compared, so with both buttons held a second attack after the punch would
    // fail the row.
    EXPECT_EQ(goal->dragon_attacks, std::string(r.attack).empty() ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{r.attack});
    // The requests are raised and used up within the same update. The sum is 0 only if neither is
    // left to start a second attack in a later frame.
    EXPECT_EQ(l.dragon_punch_request + l.dragon_kick_request, 0) << "taken by the jump's first frame";
    if (!std::string(r.attack).empty()) {
      EXPECT_EQ(l.takeoff_pending, 1) << "he leaves the ground when the attack says so";
      EXPECT_EQ(on(3), "") << "no takeoff animation of his own";
    }
  }
}

TEST_F(ZelvanRunMode, a_crouch_held_past_its_time_crawls_where_the_floor_takes_it) {
  const struct {
    const char* what;
    float held;
    vector3d at;
    bool noncrawl;
    M mode;
  } rows[] = {{"held 0.4 s", 0.4f, {0, 1, 0}, false, M::RUN},
              {"held longer", 0.41f, {0, 1, 0}, false, M::CRAWL},
              {"on a noncrawl slab", 0.41f, {10, 1.5f, 0}, true, M::RUN},
              {"on a crawlable slab", 0.41f, {20, 1.5f, 0}, false, M::CRAWL},
              {"outside the play area", 0.41f, {30, 1, 0}, false, M::RUN}};
  // The slabs are 0.5 high, so the rows at y 1.5 put his origin 1 above the slab, the same as over
  // the floor at y 1.
  solid_entity("NONCRAWL", vector3d(10, 0, 0), vector3d(-1, 0, -1), vector3d(1, 0.5f, 1))->flag_word2 |= F2_NONCRAWL;
  solid_entity("CRAWLABLE", vector3d(20, 0, 0), vector3d(-1, 0, -1), vector3d(1, 0.5f, 1));
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The edge at 25 keeps both slabs, at x 10 and 20, inside the play area and puts the last row,
    // at x 30, outside.
    zelvan_locomotion& l = runner("max_x 25", ("H" + std::to_string(n++)).c_str());
    hero->set_abs_position(r.at);
    l.crouch_button.down = 1;
    l.crouch_button.held_time = r.held;
    l.update_modes(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    EXPECT_EQ(l.crouch_entered, r.mode == M::CRAWL);
  }
}

TEST_F(ZelvanRunMode, the_wall_push_keeps_the_crawl_direction_by_the_stick) {
  // A stick pulled back, stick_y 1, flips the crawl direction he had, and one pushed forward keeps
  // it. So true with 1 becomes false, and true with -1 stays true.
  const struct {
    bool reverse_before;
    float stick_y;
    bool reverse_after;
  } rows[] = {{false, 1, true}, {false, -1, false}, {true, -1, true}, {true, 1, false}};
  int n = 0;
  for (const auto& r : rows) {
    zelvan_locomotion& l = runner("", ("H" + std::to_string(n++)).c_str());
    l.crawl_reverse = r.reverse_before;
    l.stick_y = r.stick_y;
    l.wall_push_time = 0.3f;
    l.transition_from_run(dt);
    EXPECT_EQ(l.current_mode, M::CRAWL);
    EXPECT_EQ(l.crawl_reverse, r.reverse_after);
  }
}

TEST_F(ZelvanRunMode, a_heavy_load_runs_as_a_jockey_and_blocks_the_moves) {
  zelvan_locomotion& l = runner();
  // Anything carried counts as heavy until carried_light is set.
  goal->carried = make_entity("CRATE");
  stick(l, 0, -1);
  frames(l, 1);
  EXPECT_EQ(on(2), "jockey_f");
  EXPECT_EQ(on(3), "");
  press(l.swing_button);
  // The swing press, the crouch and the obstacle are all offered in one update, each past its
  // limit: 1.0 s of crouch against 0.4, and 0.5 s of obstacle against 0.2.
  l.crouch_button.down = 1;
  l.crouch_button.held_time = 1.0f;
  l.obstacle_time = 0.5f;
  l.update_modes(dt);
  EXPECT_EQ(l.current_mode, M::RUN);
  EXPECT_EQ(on(9), "");  // no vault either
  // A light one does not slow him down.
  goal->carried_light = true;
  // The jockey loop is cleared so that he sets off from a standstill again and the start clip can
  // play.
  hero->kill_anim(2);
  stick(l, 0, -1);
  stick(l, 0, -1);
  l.update_modes(dt);
  EXPECT_EQ(on(3), "idle_to_run");
}

TEST_F(ZelvanRunMode, an_obstacle_ahead_long_enough_starts_the_vault) {
  // A ledge needs 0.1 s ahead and a hurdle 0.2 s. The limits themselves are enough.
  const struct {
    bool ledge;
    float time;
    const char* slot9;
  } rows[] = {{true, 0.1f, "run_1m_ledge"}, {true, 0.09f, ""}, {false, 0.2f, "run_1m_hurdle"}, {false, 0.19f, ""}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.time);
    zelvan_locomotion& l = runner("", ("H" + std::to_string(n++)).c_str());
    l.obstacle_is_ledge = r.ledge;
    l.obstacle_time = r.time;
    l.update_modes(dt);
    EXPECT_EQ(on(9), r.slot9);
    const bool vaults = *r.slot9 != '\0';
    EXPECT_EQ(l.in_special_move, vaults);
    EXPECT_EQ(l.vault_active, vaults);
    EXPECT_EQ(l.landed_running, vaults);
    // Starting the vault uses up the time, so the same obstacle does not start another at once; a
    // time that was too short is left as it was.
    EXPECT_EQ(l.obstacle_time, vaults ? 0.0f : r.time);
  }
}

TEST_F(ZelvanRunMode, a_hurdle_vault_with_no_ground_below_hands_over_to_the_jump) {
  // Both conditions are needed: at 0.8 of the clip and 3 up he jumps, but at 0.7 it is too early
  // and at a height of 1 there is floor under him.
  const struct {
    float height;  // of the hero's origin
    float phase;
    M mode;
  } rows[] = {{3.0f, 0.8f, M::JUMP}, {3.0f, 0.7f, M::RUN}, {1.0f, 0.8f, M::RUN}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.phase);
    zelvan_locomotion& l = runner("", ("H" + std::to_string(n++)).c_str());
    l.obstacle_time = 0.2f;
    l.update_modes(dt);
    ASSERT_EQ(on(9), "run_1m_hurdle");
    hero->set_abs_position(vector3d(0, r.height, 0));
    at_phase(9, r.phase);
    l.update_modes(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    if (r.mode == M::JUMP) {
      // The hurdle writes JUMP into both modes, unlike the other ways out of RUN, which leave RUN
      // as the previous one. With the flight clip already on slot 3 there is no takeoff.
      EXPECT_EQ(l.previous_mode, M::JUMP);
      EXPECT_EQ(on(3), "jump_fly");
      EXPECT_TRUE((phys().flags & physical_interface::GRAVITY) != 0);
    }
  }
}

TEST_F(ZelvanRunMode, character_relative_steering_turns_in_place_and_makes_one_about_turn) {
  first_person_view();
  zelvan_locomotion& l = runner();
  ASSERT_TRUE(l.char_rel_movement());
  // Sideways only: turned in place toward the stick, half a turn a second at full deflection; the
  // loop never starts.
  stick(l, 1, 0);
  frames(l, 1);
  // Half a turn a second is pi / 60, about 0.052 rad or 3 degrees in this one frame.
  EXPECT_NEAR(heading(), pi_f * dt, 1e-5f);
  EXPECT_EQ(on(2), "");
  EXPECT_EQ(on(3), "");
  // Pulled back past 0.3: one about-turn until the stick comes back under 0.1.
  stick(l, 0, 0.5f);
  frames(l, 1);
  const float turned = heading();
  // The sideways step is taken off first. What is left is half a turn, which may come out as pi or
  // -pi.
  EXPECT_NEAR(std::fabs(wrap_angle_pi(turned - pi_f * dt)), pi_f, 1e-4f);
  // The stick is still back, but the latch is set, so he must not spin round again each frame.
  frames(l, 3);
  EXPECT_NEAR(heading(), turned, 1e-5f);
  // A deflection of 0.05 is under 0.1 and frees the latch, so the next pull makes a second
  // about-turn.
  stick(l, 0, 0.05f);
  frames(l, 1);
  stick(l, 0, 0.5f);
  frames(l, 1);
  // The second half turn brings the difference to pi or -pi, and adding pi wraps either one to 0.
  EXPECT_NEAR(wrap_angle_pi(heading() - turned + pi_f), 0.0f, 1e-4f);
}

TEST_F(ZelvanRunMode, the_turn_latch_is_each_heros_own) {
  first_person_view();
  zelvan_locomotion& a = runner("", "A");
  // Making the second hero moves the fixture's pointer to it, so the first is remembered here.
  entity* hero_a = hero;
  zelvan_locomotion& b = runner("", "B");
  stick(a, 0, 0.5f);
  stick(b, 0, 0.5f);
  a.update_turning(dt);
  // The first hero has latched by now. If the two shared one latch, the second would not turn.
  b.update_turning(dt);
  EXPECT_EQ(a.turn_latch, 1);
  EXPECT_EQ(b.turn_latch, 1);
  EXPECT_NEAR(std::fabs(std::atan2(hero->get_abs_po()->get_z_facing().x, hero->get_abs_po()->get_z_facing().z)),
              pi_f, 1e-4f);
  EXPECT_NEAR(std::fabs(std::atan2(hero_a->get_abs_po()->get_z_facing().x, hero_a->get_abs_po()->get_z_facing().z)),
              pi_f, 1e-4f);
}

TEST_F(ZelvanRunMode, locked_on_and_walking_he_sidesteps_facing_the_target) {
  zelvan_locomotion& l = runner();
  entity* target = make_entity("TARGET");
  // The target is straight to his right, so any steering toward it or toward the stick would show
  // in the heading.
  target->set_abs_position(vector3d(10, 1, 0));
  goal->lock_on = target;
  stick(l, 0.3f, 0);
  l.update_modes(dt);
  EXPECT_TRUE(l.is_jockeying());
  EXPECT_EQ(l.run_anim_playing, 0);
  EXPECT_NEAR(heading(), 0.0f, 1e-6f);  // no steering turn
  // The target is still locked, but without stick input the sidestep ends.
  stick(l, 0, 0);
  l.update_modes(dt);
  EXPECT_FALSE(l.is_jockeying());
}

TEST_F(ZelvanRunMode, the_swing_steering_keeps_the_length_factor_in_range) {
  zelvan_locomotion& l = runner("max_swing_length_mod 3");
  // In SWING update_turning looks after the length factor, the climb input and the rope instead of
  // turning him on the floor.
  l.current_mode = M::SWING;
  l.swing_button.down = 1;
  // Ten seconds would add 5, so the factor has to stop at its top of 3.
  for (int i = 0; i < 600; ++i) l.update_turning(dt);  // 10 s held: grows 0.5 a second
  EXPECT_FLOAT_EQ(l.swing_length_mod, 3.0f);
  l.swing_button.down = 0;
  // Let go, it falls 2 a second: 3 less 0.5 * 2 is 2. The 5 s after that would take it far below
  // 1, where it stops.
  l.update_turning(0.5f);
  EXPECT_FLOAT_EQ(l.swing_length_mod, 2.0f);
  l.update_turning(5.0f);
  EXPECT_FLOAT_EQ(l.swing_length_mod, 1.0f);
  // Pulled back: the web lengthens at 17.5 a second times the climb input.
  l.stick_y = 1.0f;
  l.update_turning(0.1f);
  // The input climbs by 1 a second, and the rope uses the value just raised: 0.1 * 17.5 * 0.1 is
  // 0.175, added to a radius of 0 as no swing has started.
  EXPECT_NEAR(l.swing_climb_input, 0.1f, 1e-6f);
  EXPECT_NEAR(l.swing_radius, 0.1f * 17.5f * 0.1f, 1e-5f);
  // The factor's bound is kept above 1, so nothing divides by zero.
  l.set_num(packed_name("MAX_SWING_LENGTH_MOD"), 1.0f);
  l.update_turning(0.1f);
  EXPECT_TRUE(std::isfinite(l.swing_radius));
  EXPECT_TRUE(std::isfinite(l.swing_heading));
}

}  // namespace
}  // namespace zv
