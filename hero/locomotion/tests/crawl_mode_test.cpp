/*
 * Checks the crawl from entry to exit: which entry move follows the mode left, how steps alternate
 * and stop, when a frame's motion is taken back, and what crouch, jump and swing do. Tests of a
 * whole frame use crawl_frame, which applies root motion, runs update_modes and advances the
 * clips. Others set the modes, buttons and surface_probe by hand and call update_crawl or
 * transition_from_crawl directly, which keeps the rest of the frame out of the result. Slot 9 is
 * read for entry and exit moves, slot 3 for crawl steps and the jump.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hero/locomotion/tests/crawl_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {
namespace {

using M = zelvan_mode;

// Adds nothing to the fixture; the name of its own gives these tests their own suite.
class ZelvanCrawlMode : public testing_support::crawl_test {};

// Runs the path from RUN frame by frame: the held crouch changes the mode, the entry clip plays
// out, and a stick push then starts the first step.
TEST_F(ZelvanCrawlMode, a_crouch_held_past_0_4_s_in_run_crouches_then_the_next_push_starts_a_crawl) {
  zelvan_locomotion& l = make_hero();
  crawl_clips();
  l.current_mode = l.previous_mode = M::RUN;
  int n = 0;
  // The counter ends the loop after 60 frames, one second, if the mode never changes; the ASSERT
  // after it then reports that.
  while (l.current_mode == M::RUN && n++ < 60) {
    // The button is fed before update_modes so that the mode logic sees this frame's held time.
    hold(l.crouch_button, dt);
    l.update_modes(dt);
    advance_anims(dt);
  }
  ASSERT_EQ(l.current_mode, M::CRAWL);
  EXPECT_GT(l.crouch_button.held_time, 0.4f);
  // The bound is 0.425 s: 25 frames make 0.417 and pass, 26 make 0.433 and fail, so the switch may
  // not come a frame late.
  EXPECT_LT(l.crouch_button.held_time, 0.4f + 1.5f * dt);
  EXPECT_EQ(on(9), "idle_to_crouch");
  EXPECT_EQ(on(2), "crouch_idle");
  EXPECT_EQ(l.crawl_entry_crouched, 1);
  EXPECT_EQ(l.in_special_move, 1);
  // The crouch plays out; he is set down on the floor with no crawl step posed.
  for (int i = 0; i < 20; ++i) {
    // Twenty frames are 0.33 s, just more than the 0.3 s of idle_to_crouch. The button stays held
    // throughout, and that must not stand him up again.
    hold(l.crouch_button, dt);
    crawl_frame(l);
  }
  EXPECT_EQ(l.current_mode, M::CRAWL);
  EXPECT_EQ(l.in_special_move, 0);
  EXPECT_EQ(l.crawl_entry_crouched, 0);
  EXPECT_EQ(on(3), "");
  EXPECT_NEAR(hero->get_abs_po()->get_y_facing().y, 1.0f, 1e-5f);
  stick(l, 0, -1);
  crawl_frame(l);
  EXPECT_EQ(on(3), "crouch_to_crawl");
}

// A crouch held past the limit wins even with a wall in front and keeps the facing. Otherwise the
// surface decides: on a wall he turns to face up it, on a ceiling he keeps his facing. From a fall
// or a jump a wall gives the same clip.
TEST_F(ZelvanCrawlMode, the_entry_move_follows_the_mode_left) {
  const struct {
    const char* what;
    M from;
    // The comparison is strict: 0.41 crouches, while exactly 0.4 still counts as a push against
    // the wall.
    float crouch_held;
    vector3d probe_normal;
    const char* anim;
    bool crouched;
    vector3d facing;
  } rows[] = {
      {"crouch held longer than 0.4 s", M::RUN, 0.41f, {0, 0, -1}, "idle_to_crouch", true, {0, 0, 1}},
      {"crouch held exactly 0.4 s: the wall push", M::RUN, 0.4f, {0, 0, -1}, "run_to_crawl", false, {0, 1, 0}},
      {"a fall onto a wall", M::FALL, 0.0f, {0, 0, -1}, "fall_to_crouch", false, {0, 1, 0}},
      {"a jump onto a ceiling", M::JUMP, 0.0f, {0, -1, 0}, "jump_to_crouch_ceiling", false, {0, 0, 1}},
      {"a jump onto a wall", M::JUMP, 0.0f, {0, 0, -1}, "fall_to_crouch", false, {0, 1, 0}},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = make_hero("", ("H" + std::to_string(n++)).c_str());
    crawl_clips();
    // CRAWL now with another mode before it is the state of the first crawl frame, the one in
    // which update_crawl picks the entry.
    l.current_mode = M::CRAWL;
    l.previous_mode = r.from;
    l.crouch_button.down = 1;
    l.crouch_button.held_time = r.crouch_held;
    l.surface_probe.hit_point = vector3d(0, 1, 1.5f);
    l.surface_probe.hit_normal = r.probe_normal;
    l.update_crawl(dt);
    EXPECT_EQ(on(9), r.anim);
    EXPECT_EQ(l.crawl_entry_crouched, r.crouched);
    EXPECT_NEAR((l.crawl_entry_facing - r.facing).length(), 0.0f, 1e-5f);
    EXPECT_EQ(l.in_special_move, 1);
    EXPECT_EQ(l.right_side, 0);
    // Gravity must be off from the first frame, or it would pull him from a wall or ceiling.
    EXPECT_EQ(phys().flags & physical_interface::GRAVITY, 0u);
  }
}

// The target is half a unit out along the normal from the hit point, z = 1.5 - 0.5 = 1.0, and x =
// 0.3 under the hit. The hit's height of 1.2 is not taken over; he stays at y = 1.0.
TEST_F(ZelvanCrawlMode, the_wall_push_entry_slides_to_half_a_unit_from_the_wall) {
  zelvan_locomotion& l = make_hero();
  crawl_clips();
  l.current_mode = M::CRAWL;
  l.previous_mode = M::RUN;
  l.surface_probe.hit_point = vector3d(0.3f, 1.2f, 1.5f);
  l.surface_probe.hit_normal = vector3d(0, 0, -1);
  l.update_crawl(dt);
  ASSERT_EQ(on(9), "run_to_crawl");
  EXPECT_NEAR(l.slide_time, 0.1f, 1e-5f) << "a quarter of the clip";
  // The path is sqrt(0.09 + 1.0) = 1.044 long, so in 0.1 s the speed is about 10.44.
  EXPECT_NEAR(l.slide_speed, std::sqrt(0.3f * 0.3f + 1.0f) / 0.1f, 1e-3f) << "across the surface only";
  // Without this the next update_crawl would see a fresh entry and start the move again.
  l.previous_mode = M::CRAWL;
  // The slide needs 6 frames of 1/60 s; the two more show that he stops at the target and does not
  // run past it.
  for (int i = 0; i < 8; ++i) {
    l.update_crawl(dt);
    advance_anims(dt);
  }
  EXPECT_EQ(l.slide_time, 0.0f);
  EXPECT_NEAR(position().x, 0.3f, 1e-4f);
  EXPECT_NEAR(position().y, 1.0f, 1e-5f) << "the height stays";
  EXPECT_NEAR(position().z, 1.0f, 1e-4f);
}

// By the clip lengths the steps start at 0.2, 0.6, 1.0 and 1.4 s, so the first five clips fit in
// the 2 s of 120 frames.
TEST_F(ZelvanCrawlMode, held_forward_the_steps_alternate_right_and_left_and_stop_on_the_last_side) {
  zelvan_locomotion& l = crawler(vector3d(0, floor_offset, 0), vector3d(0, 1, 0), vector3d(0, 0, 1));
  std::vector<std::string> played;
  for (int i = 0; i < 120; ++i) {
    stick(l, 0, -1);
    crawl_frame(l);
    const std::string now = on(3);
    // Records a clip when it differs from the one before, so a step repeated on the same side
    // would show up as a missing entry.
    if (!now.empty() && (played.empty() || played.back() != now)) played.push_back(now);
  }
  const std::vector<std::string> expected = {"crouch_to_crawl", "crawl_r", "crawl_l", "crawl_r", "crawl_l"};
  // Has to stop the test on a short list, since begin() + 5 below would reach past its end.
  ASSERT_GE(played.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + 5), expected);
  // Taken from the recording because a further step may have begun by the last frame; the stop
  // clip must match whichever side that was.
  const std::string last = played.back();
  stick(l, 0, 0);
  crawl_frame(l);
  EXPECT_EQ(on(3), last + "_to_crouch");
  EXPECT_EQ(l.current_mode, M::CRAWL);
}

// The flag sits on the entity under him, not on the level.
TEST_F(ZelvanCrawlMode, the_tight_floor_of_a_tunnel_switches_the_step_and_leaving_it_switches_back_right) {
  // Placed at z = 10, its slab covers z = 5 to 15 with its top at y = 0.2, so the first row's hero
  // stands at 0.7 and the second, at z = -3, is on the plain floor.
  entity* tunnel = solid_entity("TUNNEL", vector3d(0, 0, 10), vector3d(-2, 0, -5), vector3d(2, 0.2f, 5));
  tunnel->flag_word2 |= F2_SMALLCRAWL;
  const struct {
    const char* what;
    vector3d at;
    uint8_t tight_before;
    const char* step;
    uint8_t tight_after;
  } rows[] = {{"into the tunnel", {0, 0.2f + floor_offset, 10}, 0, "crawl_tight", 1},
              {"out of it", {0, floor_offset, -3}, 1, "crawl_r", 0}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = crawler(r.at, vector3d(0, 1, 0), vector3d(0, 0, 1), ("H" + std::to_string(n++)).c_str());
    l.crawl_tight = r.tight_before;
    l.right_side = 0;
    stick(l, 0, -1);
    stick(l, 0, -1);
    // A left step of 0.4 s has just begun, so it cannot have ended within the one frame; a new
    // clip on slot 3 must come from the change of surface.
    hero->play_anim(3, pooled_string("anims\\crawl_l"), 0.0f, 0x201, 0);
    crawl_frame(l);
    EXPECT_EQ(l.crawl_tight, r.tight_after);
    EXPECT_EQ(on(3), r.step) << "at once, not at the end of the step";
    EXPECT_EQ(l.right_side, 1);
  }
}

// Two ways to the same result. From z = 4.8 the motion of 0.3 lands at 5.1, past the rim at 5;
// from 3.9 it reaches 4.1 and the corner is refused. Either way z is restored and the 0.1 along x
// is kept, and only the refusal clears corner_free.
TEST_F(ZelvanCrawlMode, past_a_floor_edge_the_move_over_it_is_taken_back_and_the_move_along_it_stays) {
  // A shelf 0.3 thick over the floor: its face is too short to crawl down.
  level.add_box(vector3d(-5, 0.7f, -5), vector3d(5, 1.0f, 5));
  const struct {
    const char* what;
    float z;
    vector3d move;
    vector3d end;
    uint8_t corner_free;
  } rows[] = {{"over the rim in one frame: the ground probe", 4.8f, {0.1f, 0, 0.3f}, {0.1f, 1.5f, 4.8f}, 1},
              {"toward the rim: the refused corner", 3.9f, {0.1f, 0, 0.2f}, {0.1f, 1.5f, 3.9f}, 0}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l =
        crawler(vector3d(0, 1.0f + floor_offset, r.z), vector3d(0, 1, 0), vector3d(0, 0, 1), ("H" + std::to_string(n++)).c_str());
    stick(l, 0, -1);
    stick(l, 0, -1);
    crawl_frame(l, r.move);
    EXPECT_EQ(l.current_mode, M::CRAWL);
    EXPECT_EQ(on(9), "");
    EXPECT_EQ(l.surface_lost, 0);
    EXPECT_EQ(l.corner_free, r.corner_free);
    EXPECT_NEAR((position() - r.end).length(), 0.0f, 1e-4f);
  }
}

// The up axis's y decides: above 0.634765625 he stands up and runs, at or below it he jumps off.
// The bound is 650/1024, exact as a float, so the third row can test equality.
TEST_F(ZelvanCrawlMode, standing_up_on_a_floor_runs_and_off_a_wall_jumps_with_0_6347656_a_wall) {
  const struct {
    const char* what;
    float up_y;
    vector3d at;
    M mode;
    int slot;
    const char* anim;
  } rows[] = {{"a flat floor", 1.0f, {0, floor_offset, 0}, M::RUN, 9, "crouch_to_idle"},
              {"just steeper than a floor", 0.6348f, {0, 5, 0}, M::RUN, 9, "crouch_to_idle"},
              {"exactly the floor bound: a wall", 0.634765625f, {0, 5, 0}, M::JUMP, 3, "jump_fly"},
              {"a ceiling", -1.0f, {0, 5, 0}, M::JUMP, 3, "jump_fly"}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Completes a unit up axis: for 0.6348 the side is about 0.773. fmax keeps a rounding error
    // from giving the root a negative number.
    const float side = std::sqrt(std::fmax(0.0f, 1.0f - r.up_y * r.up_y));
    const vector3d up(0, r.up_y, -side);
    // Swapping the two parts gives a facing at right angles to up, as -side * up_y cancels side *
    // up_y. With up straight up or down, +z is used instead.
    zelvan_locomotion& l = crawler(r.at, up, std::fabs(r.up_y) > 0.99f ? vector3d(0, 0, 1) : vector3d(0, side, r.up_y),
                                   ("H" + std::to_string(n++)).c_str());
    // Marks the crouch that began the crawl as already let go, so the press below counts as a new
    // one.
    l.crouch_entered = l.crouch_released = 1;
    press(l.crouch_button);
    l.transition_from_crawl(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    EXPECT_EQ(on(r.slot), r.anim);
    EXPECT_NEAR(hero->get_abs_po()->get_y_facing().y, 1.0f, 1e-5f) << "upright";
  }
}

// Three calls on one hero show the order: a press before any release is ignored, a frame with the
// button up sets crouch_released, and the next press stands him up.
TEST_F(ZelvanCrawlMode, a_crouch_press_needs_a_release_first_and_keeps_the_crawl) {
  zelvan_locomotion& l = crawler(vector3d(0, floor_offset, 0), vector3d(0, 1, 0), vector3d(0, 0, 1));
  l.crouch_entered = 1;
  press(l.crouch_button);
  l.transition_from_crawl(dt);
  EXPECT_EQ(l.current_mode, M::CRAWL);
  EXPECT_EQ(l.crouch_released, 0);
  l.crouch_button = axis_button();
  l.transition_from_crawl(dt);
  EXPECT_EQ(l.crouch_released, 1);
  press(l.crouch_button);
  l.transition_from_crawl(dt);
  EXPECT_EQ(l.current_mode, M::RUN);
}

// The launch needs more than 1.9 of clear drop: 6.0 has it, while 1.5 leaves him crawling.
TEST_F(ZelvanCrawlMode, jump_leaves_a_wall_facing_away_only_over_a_clear_drop) {
  const struct {
    const char* what;
    float height;
    M mode;
  } rows[] = {{"high on the wall", 6.0f, M::JUMP}, {"a floor within 1.9 below", 1.5f, M::CRAWL}};
  level.add_box(vector3d(-10, 0, 1), vector3d(10, 10, 2));
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = crawler(vector3d(0, r.height, 1.0f - floor_offset), vector3d(0, 0, -1), vector3d(0, 1, 0),
                                   ("H" + std::to_string(n++)).c_str());
    press(l.jump_button);
    l.transition_from_crawl(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    // The launch checks below do not apply to the row that stays on the wall.
    if (r.mode != M::JUMP) continue;
    EXPECT_EQ(l.previous_mode, M::JUMP);
    EXPECT_EQ(on(3), "jump_fly");
    EXPECT_NEAR(hero->get_abs_po()->get_z_facing().z, -1.0f, 1e-5f) << "away from the wall";
    EXPECT_NE(phys().flags & physical_interface::GRAVITY, 0u);
    EXPECT_EQ(l.gravity_mod, l.max_gravity_mod * 0.5f);
  }
}

// On a floor the swing first lifts him 0.75 along his up axis, from y = 0.5 to 1.25, while
// crouch_to_swing plays as a special move.
TEST_F(ZelvanCrawlMode, a_swing_from_the_floor_stands_the_hero_up_off_it) {
  zelvan_locomotion& l = crawler(vector3d(0, floor_offset, 0), vector3d(0, 1, 0), vector3d(0, 0, 1));
  press(l.swing_button);
  l.transition_from_crawl(dt);
  EXPECT_EQ(l.current_mode, M::SWING);
  EXPECT_EQ(on(9), "crouch_to_swing");
  EXPECT_NEAR(position().y, floor_offset + 0.75f, 1e-5f);
  EXPECT_EQ(l.idle_launch, 1);
  EXPECT_EQ(l.in_special_move, 1);
}

// He starts at y = 3, under a limit of 5. Moves sideways or down are undone, but a climb to 3.1 is
// kept although it is still below the limit, which leaves him a way back up.
TEST_F(ZelvanCrawlMode, below_min_height_the_hero_climbs_only_straight_up) {
  const struct {
    const char* what;
    vector3d facing;
    vector3d move;
    vector3d end;
  } rows[] = {{"climbing straight up", {0, 1, 0}, {0, 0.1f, 0}, {0, 3.1f, 4.5f}},
              {"along the wall", {1, 0, 0}, {0.1f, 0, 0}, {0, 3, 4.5f}},
              {"down the wall", {0, -1, 0}, {0, -0.1f, 0}, {0, 3, 4.5f}}};
  level.add_box(vector3d(-10, 0, 5), vector3d(10, 10, 6));
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = crawler(vector3d(0, 3, 4.5f), vector3d(0, 0, -1), r.facing, ("H" + std::to_string(n++)).c_str());
    l.min_height = 5.0f;
    // The stick that asks the wall heading for no turn.
    stick(l, 1, 0);
    stick(l, 1, 0);
    crawl_frame(l, r.move);
    EXPECT_EQ(l.current_mode, M::CRAWL);
    EXPECT_NEAR((position() - r.end).length(), 0.0f, 1e-5f);
  }
}

}  // namespace
}  // namespace zv
