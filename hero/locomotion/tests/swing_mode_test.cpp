/*
 * Runs the hero through web swings frame by frame and checks the pendulum's path, the rope, the
 * clips and the ways a swing ends. The fixture's swinger() leaves him falling at height 30,
 * start_swinging() taps him into the pendulum, and frame() then plays one world frame in a fixed
 * order. swing_to() stops at an exact phase, so positions can be compared with plain geometry. The
 * tests share the swing's own state: the phase that runs up to 4096, the anchor and radius it
 * turns about, and the length factor that sets its size and speed.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "ai/testing/sound_lines.h"
#include "ai/voice/voice.h"
#include "entity/kinds/polytube.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "core/base/random.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

using M = zelvan_mode;
constexpr float dt = 1.0f / 60;

class ZelvanSwingMode : public testing_support::hero_test {
protected:
  // A hero falling at (0, 30, 0) facing +z with the swing clips, a body of mass 1 under gravity.
  zelvan_locomotion& swinger(const char* name = "HERO", const std::string& keys = "") {
    // The fixture's hero pointer now means this hero, and phys(), position() and anim_on() follow
    // it. Tests that make several heroes finish with one before making the next.
    zelvan_locomotion& l = make_hero(keys, name);
    movement_clips();
    const struct {
      const char* set;
      float length;
    } clips[] = {{"FALL_TO_SWING", 0.3f},     {"R_SWING", 1.0f},           {"L_SWING", 1.0f},
                 {"R_SWING_FAST", 1.0f},      {"L_SWING_FAST", 1.0f},      {"R_SWING_LAND", 0.3f},
                 {"L_SWING_LAND", 0.3f},      {"SWING_BREAK_R", 0.4f},     {"SWING_BREAK_L", 0.4f},
                 {"R_SWING_TO_CROUCH", 0.3f}, {"L_SWING_TO_CROUCH", 0.3f}, {"R_SWING_BOUNCE_R", 0.3f},
                 {"R_SWING_BOUNCE_L", 0.3f},  {"L_SWING_BOUNCE_R", 0.3f},  {"L_SWING_BOUNCE_L", 0.3f}};
    for (const auto& c : clips) {
      // The file name gets a tag at its end, which anim_on() strips again, so the tests can name
      // clips by the lower-case set name alone.
      std::string file = std::string(c.set) + "_sw";
      // std::tolower is undefined for negative values other than EOF, so each char goes through
      // unsigned char first.
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, c.set, file.c_str(), c.length);
    }
    physical_interface& p = phys();
    // With a mass of 1 an impulse and the change of speed it causes have the same numbers.
    p.mass = 1.0f;
    p.on_floor = false;
    p.flags |= physical_interface::ENABLED | physical_interface::GRAVITY;
    hero->set_stationary(false);
    // He faces +z with y up, so in most tests "ahead" is a growing z and x stays 0.
    hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 30, 0)));
    hero->update_last_po();
    p.velocity = vector3d(0.0f, -5.0f, 0.0f);
    l.current_mode = l.previous_mode = M::FALL;
    return l;
  }
  // One world frame of step seconds: the mode machine, the animations, gravity, the integration
  // and the late pass.
  void frame(zelvan_locomotion& l, float step = dt) {
    // The old pose is recorded before anything moves him, so the frame's movement is measured from
    // here.
    hero->update_last_po();
    l.update_modes(step);
    advance_anims(step);
    physical_interface& p = phys();
    // The machine may have switched gravity off in this same frame, as it must for the pendulum to
    // carry him alone, so the flag is read after update_modes.
    if ((p.flags & physical_interface::GRAVITY) != 0 && !p.on_floor) {
      p.apply_force(vector3d(0.0f, -9.8f * p.gravity_multiplier * p.mass * step, 0.0f), false);
    }
    p.integrate(step);
    // Comes after the integration, so the rope is fitted to the place where he ends up in this
    // frame.
    l.adjust_bones(step);
  }
  // Into the pendulum: a tap of the swing button while falling.
  void start_swinging(zelvan_locomotion& l) {
    press(l.swing_button);
    frame(l);
    // A fresh button with the same control id drops the press and its held time but keeps the
    // binding. Left as it was, the button would go on counting as pressed in the next frames.
    l.swing_button = axis_button{l.swing_button.control_id};
  }
  // Frames until the phase reaches `phase` exactly (the last frame shortened to land on it);
  // answers the time taken.
  float swing_to(zelvan_locomotion& l, float phase) {
    float t = 0.0f;
    // The rate is read once, so the swing must not end or change its rate on the way. In the first
    // swing it is 30 * 57.64, about 1729 phase units a second or 29 a frame.
    const float per_second = 30.0f * l.swing_phase_rate;
    while (l.swing_phase + per_second * dt < phase) frame(l), t += dt;
    // The rest is less than one whole frame. From 2048 to 3072 it takes 35 full frames and then
    // about half of one, 0.592 s in all.
    const float last = (phase - l.swing_phase) / per_second;
    if (last > 0.0f) frame(l, last), t += last;
    return t;
  }
  std::string anim_on(int slot) const {
    entity_anim* a = hero->get_anim(slot);
    // A clip that has played out reads the same as an empty slot, so an expected "" accepts both.
    if (a == nullptr || hero->anim_finished(slot)) return "";
    std::string n = a->name.c_str();
    const size_t dot = n.rfind(".anml");
    n = dot == std::string::npos ? n : n.substr(0, dot);
    // The size check comes first because size() - 3 would wrap round on a shorter name and
    // compare() would throw.
    const bool tagged = n.size() > 3 && n.compare(n.size() - 3, 3, "_sw") == 0;
    return tagged ? n.substr(0, n.size() - 3) : n;
  }
  vector3d position() const { return hero->get_abs_position(); }
};

// The vector must not be zero, as its length is the divisor.
vector3d unit_vector(const vector3d& v) { return v * (1.0f / v.length()); }

// The tolerance holds for each axis by itself, not for the distance between the points.
void expect_near(const vector3d& a, const vector3d& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(ZelvanSwingMode, a_swing_from_height_30_is_a_half_pendulum_then_the_other_hand_swings) {
  zelvan_locomotion& l = swinger();
  start_swinging(l);
  // The launch played on slot 7 while falling, slot 9 is empty: the pendulum starts at once.
  ASSERT_EQ(l.current_mode, M::SWING);
  EXPECT_EQ(l.in_special_move, 0);
  EXPECT_EQ(l.swing_count, 0);
  EXPECT_EQ(anim_on(2), "r_swing");
  expect_near(l.swing_anchor, vector3d(0, 50, 10), 1e-4f);
  // The anchor is 20 above and 10 ahead of him, so the radius is the square root of 20 * 20 + 10 *
  // 10, or 22.36, and the angle from straight down is atan(10 / 20), or 26.57 degrees.
  EXPECT_NEAR(l.swing_radius, 22.36f, 0.01f);
  EXPECT_NEAR(l.swing_amplitude * 180.0f / pi_f, 26.57f, 0.01f);
  EXPECT_NEAR(l.swing_phase_rate, 57.64f, 0.01f);
  EXPECT_EQ(goal->spent, goal->swing_cost) << "every swing started costs web";
  expect_near(position(), vector3d(0, 30, 0), 1e-4f);
  // A quarter period on: straight under the anchor, the swing animation half way through.
  EXPECT_NEAR(swing_to(l, 3072.0f), 0.592f, 0.001f);
  expect_near(position(), vector3d(0, 30 - 2.36f, 10), 0.01f);
  EXPECT_NEAR(hero->get_anim(2)->time, 0.5f, 1e-3f);
  EXPECT_EQ(phys().velocity.y, 0.0f) << "the pendulum alone carries him";
  // The swing ends 20 ahead at the start height.
  EXPECT_NEAR(swing_to(l, 4096.0f), 0.592f, 0.001f);
  // The path is symmetric about the anchor: 10 behind it at the start, 10 past it at the end, and
  // 50 - 22.36 = 27.64 high at the bottom.
  expect_near(position(), vector3d(0, 30, 20), 0.01f);
  EXPECT_EQ(l.current_mode, M::SWING);
  // Reaching 4096 does not itself start the next swing; the following frame does. The new anchor
  // is again 20 up and 10 ahead, now measured from z 20.
  frame(l);
  EXPECT_EQ(l.swing_count, 1);
  EXPECT_EQ(anim_on(2), "l_swing");
  expect_near(l.swing_anchor, vector3d(0, 50, 30), 0.01f);
  // The swing line runs from the hand to the web top 40 above the start.
  auto* line = dynamic_cast<polytube*>(l.web_line_2.get());
  // The control points are in the tube's own space and are moved to world space before they are
  // compared.
  ASSERT_NE(line, nullptr);
  frame(l);
  EXPECT_TRUE(line->is_visible());
  expect_near(line->get_abs_po()->xform_point(line->curve.control_pts.back()), vector3d(0, 70, 30), 0.01f);
}

TEST_F(ZelvanSwingMode, holding_the_swing_button_lengthens_the_swings_to_fast_ones_and_letting_go_shortens_them) {
  zelvan_locomotion& l = swinger();
  start_swinging(l);
  struct started {
    float mod;
    std::string anim;
    float top_ahead;  // the web top ahead of the hero at the swing's start
  };
  std::vector<started> swings;
  int count = l.swing_count;
  float held = 0.0f;
  // The small margin keeps rounding in the summed frame times from adding a 241st frame.
  while (held < 4.0f - 1e-4f) {
    hold(l.swing_button, dt);
    // Taken before the frame, because a new swing sets its web top from where he is before the
    // frame moves him.
    const vector3d at = position();
    frame(l);
    held += dt;
    // A change of the count is the sign that this frame began a new swing, with the factor and
    // clip it will use.
    if (l.swing_count != count) {
      count = l.swing_count;
      swings.push_back({l.swing_length_mod, anim_on(2), l.web_top.z - at.z});
    }
  }
  // Raised 0.5 a second, but not in the frames that start a new swing.
  EXPECT_NEAR(l.swing_length_mod, 3.0f, 0.03f);
  // Without this an empty list would pass the loop below unnoticed.
  ASSERT_FALSE(swings.empty());
  for (const started& s : swings) {
    SCOPED_TRACE(s.mod);
    // From a factor of 2 the fast clip plays and the web top goes the full 20 per unit ahead
    // instead of half: a factor of 1.5 puts it 15 ahead, 2.5 puts it 50 ahead.
    const bool fast = s.mod >= 2.0f;
    EXPECT_EQ(s.anim.find("_fast") != std::string::npos, fast);
    EXPECT_NEAR(s.top_ahead, 20.0f * s.mod * (fast ? 1.0f : 0.5f), 0.05f);
  }
  l.swing_button = axis_button{l.swing_button.control_id};
  // Half a second at 2 a second takes the factor from 3 to 2.
  for (int i = 0; i < 30; ++i) frame(l);
  EXPECT_NEAR(l.swing_length_mod, 2.0f, 0.04f);
  // Three frames more than half a second make up for the slack allowed above, so the factor is
  // sure to reach its floor of 1.
  for (int i = 0; i < 33; ++i) frame(l);
  EXPECT_FLOAT_EQ(l.swing_length_mod, 1.0f);
}

TEST_F(ZelvanSwingMode, pulling_the_stick_back_lengthens_the_rope_by_the_length_factor) {
  // In one second with full input the rope grows 17.5 at a factor of 1 and half of that at 3.
  const struct {
    float mod;
    float lengthened;
  } rows[] = {{1.0f, 17.5f}, {3.0f, 8.75f}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mod);
    zelvan_locomotion& l = swinger(("H" + std::to_string(n++)).c_str());
    start_swinging(l);
    l.swing_length_mod = r.mod;
    const float start = l.swing_radius;
    // The input is put at its top at once, so the second that follows has no ramp to allow for.
    l.swing_climb_input = 1.0f;
    for (int i = 0; i < 60; ++i) {
      if (r.mod > 1.0f) hold(l.swing_button, dt);  // held, the factor stays at its top
      stick(l, 0.0f, 1.0f);
      frame(l);
    }
    // A next swing would take a new radius and make the difference below meaningless.
    EXPECT_EQ(l.swing_count, 0);
    // Held at the pump's top the input dips below 1 every other frame, a little under 1 on average.
    EXPECT_NEAR(l.swing_radius - start, r.lengthened, r.lengthened * 0.015f);
  }
}

TEST_F(ZelvanSwingMode, a_jump_press_breaks_the_swing_and_the_jump_flies_off_with_the_rope_let_go) {
  zelvan_locomotion& l = swinger();
  start_swinging(l);
  for (int i = 0; i < 10; ++i) frame(l);
  // Pressed in mid swing, a sixth of a second after its start.
  press(l.jump_button);
  frame(l);
  EXPECT_EQ(l.current_mode, M::SWING) << "the break animation plays first";
  EXPECT_EQ(l.from_swing_break, 1);
  EXPECT_EQ(anim_on(3), "swing_break_r");
  // Released, so the rest of the test sees one press and not a repeated one.
  l.jump_button = axis_button{l.jump_button.control_id};
  int frames = 0;
  while (l.current_mode == M::SWING && frames < 60) frame(l), ++frames;
  EXPECT_EQ(l.current_mode, M::JUMP);
  // The break clip is 0.4 s long, which is 24 frames, give or take two.
  EXPECT_NEAR(frames * dt, 0.4f, 2 * dt) << "until the break animation ends";
  EXPECT_FALSE(l.web_line_2->is_visible());
  EXPECT_TRUE(l.loose_strands[0].tube->is_visible()) << "the rope curls away as a loose strand";
  // At a factor of 1 the forward part is half of 20, which is 10. A higher factor adds to it, as
  // the break_web test shows with 20 at a factor of 2.
  expect_near(l.swing_break_momentum, vector3d(0, 25, 10), 1e-4f);
}

TEST_F(ZelvanSwingMode, the_swing_meets_floors_ceilings_and_walls) {
  // The first swing from (x, 30, 0) passes under (x, 50, 10): each case puts something in its way.
  const struct {
    const char* name;
    // The lowest point of the path is 27.64 at z 10, so a floor with its top at 28 cannot be
    // missed. The ceiling hangs at 30.5 over the end point at z 20, and the walls cross the path
    // at z 15.
    vector3d min, max;  // relative to the hero's start column
    bool noncrawl;
    float stick_x;
    M mode;
    const char* anim2;
    const char* anim3;
    const char* anim9;
  } rows[] = {
      {"a floor under the swing", {-5, 0, 5}, {5, 28, 15}, false, 0.0f, M::RUN, "", "r_swing_land", ""},
      {"a ceiling over the swing's end", {-5, 30.5f, 15}, {5, 35, 25}, false, 0.0f, M::CRAWL, "crouch_idle", "",
       "r_swing_to_crouch"},
      {"a wall ahead", {-5, 20, 15}, {5, 40, 16}, false, 0.0f, M::CRAWL, "crouch_idle", "", "r_swing_to_crouch"},
      {"a noncrawl wall ahead", {-5, 20, 15}, {5, 40, 16}, true, 0.0f, M::FALL, "falling", "", ""},
  };
  float x = -100.0f;
  for (const auto& r : rows) {
    entity* box = solid_entity(r.name, vector3d(x, 0, 0), r.min, r.max);
    if (r.noncrawl) box->flag_word2 |= F2_NONCRAWL;
    // The boxes are at most 10 wide and stand 50 apart, so a hero in one column cannot meet the
    // obstacle of another.
    x += 50.0f;
  }
  // The second pass walks the same columns from the beginning, now with all the boxes in place.
  x = -100.0f;
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    zelvan_locomotion& l = swinger(("H" + std::to_string(n++)).c_str());
    hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(x, 30, 0)));
    start_swinging(l);
    int frames = 0;
    // 80 frames are 1.33 s, longer than the 1.18 s of a whole first swing, so the obstacle is met
    // in time or the mode check fails.
    while (l.current_mode == M::SWING && frames < 80) {
      stick(l, r.stick_x, 0.0f);
      frame(l), ++frames;
    }
    EXPECT_EQ(l.current_mode, r.mode);
    EXPECT_EQ(l.previous_mode, M::SWING);
    EXPECT_EQ(anim_on(2), r.anim2);
    EXPECT_EQ(anim_on(3), r.anim3);
    EXPECT_EQ(anim_on(9), r.anim9);
    // A crawlable wall or ceiling is entered through a crouch clip on slot 9, which counts as a
    // special move while it plays. The noncrawl wall drops him into FALL instead.
    if (r.mode == M::CRAWL) {
      EXPECT_EQ(l.crawl_entry_crouched, 1);
      EXPECT_EQ(l.in_special_move, 1);
    }
    EXPECT_FALSE(l.web_line_2->is_visible());
    x += 50.0f;
  }
}

TEST_F(ZelvanSwingMode, a_wall_beside_the_swing_with_the_stick_away_from_it_bounces_the_swing_off) {
  // A wall along z at x = 2; the swing heads a little toward it, so that it meets the wall, and
  // the stick points away from it.
  level.add_box(vector3d(2, 0, -50), vector3d(3, 60, 50));
  zelvan_locomotion& l = swinger();
  // He drifts 0.3 to the side for each 1 ahead, so over the 20 of the swing he would go well past
  // the wall at x 2.
  hero->set_abs_po(build_po(unit_vector(vector3d(0.3f, 0, 1)), vector3d(0, 1, 0), vector3d(0, 30, 0)));
  start_swinging(l);
  int frames = 0;
  bool bounced = false;
  while (l.current_mode == M::SWING && frames < 80 && !bounced) {
    stick(l, -1.0f, 0.0f);
    // The stick's steering is wiped each frame. Otherwise holding it away would turn the swing
    // before he reached the wall, and there would be nothing to bounce off.
    l.swing_turn_input = 0.0f;
    l.swing_heading = 0.0f;
    frame(l), ++frames;
    // The clip's full name also depends on the swinging hand and the side, so a part of the name
    // is enough here.
    bounced = anim_on(3).find("bounce") != std::string::npos;
  }
  ASSERT_TRUE(bounced);
  EXPECT_EQ(l.current_mode, M::SWING);
  EXPECT_LT(position().x, 2.0f - 0.7f) << "0.75 off the wall";
  const vector3d f = hero->get_abs_po()->get_z_facing();
  EXPECT_NEAR(f.x, 0.0f, 1e-4f) << "along the wall";
  EXPECT_GT(f.z, 0.99f);
  // The swing goes on around the moved anchor, away from the wall.
  // The swing goes on around the moved anchor, away from the wall from the next frame on.
  stick(l, 0.0f, 0.0f), frame(l);
  float x = position().x;
  EXPECT_LT(x, 2.0f);
  for (int i = 0; i < 30; ++i) {
    // x has to shrink in every frame, not just overall, so sliding along the wall or being pulled
    // back to it fails.
    stick(l, 0.0f, 0.0f), frame(l);
    EXPECT_EQ(l.current_mode, M::SWING);
    EXPECT_LT(position().x, x);
    x = position().x;
  }
  // He must end on the far side of the column he started in.
  EXPECT_LT(x, 0.0f);
}

TEST_F(ZelvanSwingMode, past_the_play_area_the_hero_is_turned_back_and_thrown_into_a_bounds_swing) {
  const struct {
    M mode;
    bool thrown;
    const char* launch;
  } rows[] = {{M::FALL, true, "swing_break_r"}, {M::JUMP, true, "swing_break_r"}, {M::RUN, false, "idle_to_swing"}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(n);
    zelvan_locomotion& l = swinger(("H" + std::to_string(n++)).c_str());
    // He is 1 past the edge and facing +x, further out, so the check has to act.
    l.max_x = 25.0f;
    hero->set_abs_po(build_po(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(26, 30, 0)));
    l.current_mode = l.previous_mode = r.mode;
    // Pins the hand, since the launch clip comes in a left and a right form.
    l.right_side = 0;
    ASSERT_TRUE(l.check_bounds_swing());
    EXPECT_EQ(l.current_mode, M::SWING);
    EXPECT_EQ(l.previous_mode, r.mode) << "break_web leaves these modes as they are";
    EXPECT_EQ(l.bounds_swing_active, 1);
    EXPECT_EQ(anim_on(9), r.launch);
    expect_near(hero->get_abs_po()->get_z_facing(), vector3d(-1, 0, 0), 1e-5f);
    // The throw is 25 strong, back inside and upward: about 13.9 along -x and 20.8 up. From RUN
    // there is no throw, and the speed must be zero.
    const vector3d v = r.thrown ? unit_vector(vector3d(-1, 1.5f, 0)) * 25.0f : vector3d(0, 0, 0);
    // The speed he has and the change still waiting are added, so it does not matter which part of
    // the throw has been applied. His fall at 5 a second must be gone from the sum.
    expect_near(phys().velocity + phys().pending_change, v, 1e-3f);
    EXPECT_FALSE(l.check_bounds_swing()) << "one throw per bounds swing";
    // Until the next swing starts he cannot zip, re-swing or break with a jump.
    press(l.jump_button);
    // The launch would block the jump by itself. With it cleared, what holds the jump back is the
    // bounds swing.
    l.in_special_move = 0;
    l.transition_from_swing(dt);
    EXPECT_EQ(l.from_swing_break, 0);
  }
}

TEST_F(ZelvanSwingMode, without_web_for_the_next_swing_the_hero_lets_go_at_the_end_of_this_one) {
  zelvan_locomotion& l = swinger();
  // One swing costs 5, so 7 pays for the first and leaves 2, too little for another.
  goal->web = 7.0f;
  start_swinging(l);
  EXPECT_FLOAT_EQ(goal->web, 2.0f);
  swing_to(l, 4096.0f);
  // The next swing is tried in the frame after the phase has reached its end; as it cannot be paid
  // for, the break clip starts instead.
  frame(l);
  EXPECT_EQ(l.from_swing_break, 1);
  EXPECT_EQ(anim_on(3), "swing_break_r");
  EXPECT_EQ(l.swing_count, 0) << "no next swing";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(ZelvanSwingMode, a_short_modifier_tap_swings_toward_the_lock_target_and_a_long_one_does_not) {
  const struct {
    // The time limit lies just above 0.24 s: a hold of 0.25 s is no longer a tap.
    float held;
    // An offset from the hero. The last row's target is 80 above him and 0.1 ahead, almost
    // straight up, and gives no swing although the tap is short.
    vector3d target;
    bool swings;
  } rows[] = {{0.24f, {20, 30, 0}, true}, {0.25f, {20, 30, 0}, false}, {0.1f, {0, 80, 0.1f}, false}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.held);
    zelvan_locomotion& l = swinger(("H" + std::to_string(n)).c_str());
    entity* target = make_entity(("T" + std::to_string(n++)).c_str());
    target->delete_ai_interface();
    start_swinging(l);
    for (int i = 0; i < 5; ++i) frame(l);
    // Placed after the five frames, so the offset is from where he is now and not from where the
    // swing began.
    target->set_abs_position(position() + r.target);
    goal->lock_on = entity_handle(target);
    // Three updates act out the tap: pressed, held for the time of the row, and let go. The last
    // one raises negative, which marks the release.
    l.web_modifier_button.update(dt, 1.0f, 1.0f);
    l.web_modifier_button.update(r.held, 1.0f, 0.0f);
    l.web_modifier_button.update(0.0f, 0.0f, -1.0f);
    ASSERT_EQ(l.web_modifier_button.negative, 1);
    // Called by itself, so the transition is judged before the pendulum or the animations move
    // again.
    l.transition_from_swing(dt);
    EXPECT_EQ(l.current_mode, M::SWING);
    EXPECT_EQ(l.in_special_move, r.swings ? 1 : 0);
    if (r.swings) {
      EXPECT_EQ(anim_on(9), "fall_to_swing");
      expect_near(hero->get_abs_po()->get_z_facing(), vector3d(1, 0, 0), 1e-4f);
      // The swing is started as if out of a fall, which is also why the fall_to_swing clip is the
      // launch.
      EXPECT_EQ(l.previous_mode, M::FALL);
      EXPECT_EQ(l.keep_swing_speed, 0) << "the lock-on swing starts at factor 1";
    }
  }
}

TEST_F(ZelvanSwingMode, the_modifier_held_with_a_jump_and_the_stick_re_swings_keeping_the_speed) {
  zelvan_locomotion& l = swinger();
  start_swinging(l);
  for (int i = 0; i < 5; ++i) frame(l);
  // Well above 1, so a factor that was reset would be noticed at the end.
  l.swing_length_mod = 2.5f;
  // All three are needed together: the modifier held, the jump flag and the stick.
  hold(l.web_modifier_button, dt);
  l.jump_pressed = 1;
  stick(l, 0.0f, -1.0f);
  l.transition_from_swing(dt);
  EXPECT_EQ(l.current_mode, M::SWING);
  EXPECT_EQ(l.previous_mode, M::FALL);
  EXPECT_EQ(l.in_special_move, 1);
  EXPECT_EQ(l.keep_swing_speed, 1);
  EXPECT_EQ(anim_on(9), "fall_to_swing");
  EXPECT_FALSE(l.web_line_2->is_visible()) << "the old rope let go";
  // The launch ends with the clip, and the next swing keeps the length factor.
  l.jump_pressed = 0;
  l.web_modifier_button = axis_button{l.web_modifier_button.control_id};
  // The launch clip lasts 0.3 s, or 18 frames, so 25 are enough. The button stays held so that the
  // factor does not fall meanwhile.
  for (int i = 0; i < 25 && l.in_special_move; ++i) hold(l.swing_button, dt), frame(l);
  EXPECT_EQ(l.in_special_move, 0);
  // Not an exact match, because the held button may raise the factor further. At 2.5 or more the
  // next swing is a fast one.
  EXPECT_GE(l.swing_length_mod, 2.5f);
  EXPECT_EQ(anim_on(2), "r_swing_fast");
}

TEST_F(ZelvanSwingMode, break_web_lets_go_by_the_mode) {
  const struct {
    const char* name;
    M mode;
    // A zip at stage 1 is let go into a jump, while one at stage 3 has arrived and is left alone.
    // A hanging hero is let go at stage 3 too, so the mode counts as well as the stage.
    int32_t zip_stage;
    bool launch;
    M after;
    const char* anim3;
  } rows[] = {
      {"swing, launched", M::SWING, 0, true, M::JUMP, "swing_break_fly"},
      {"swing", M::SWING, 0, false, M::JUMP, "jump_fly"},
      {"zipping", M::ZIP, 1, false, M::JUMP, "jump_fly"},
      {"a zip arrived", M::ZIP, 3, false, M::ZIP, ""},
      {"hanging", M::HANG, 3, false, M::JUMP, "jump_fly"},
      {"running", M::RUN, 0, false, M::RUN, ""},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    zelvan_locomotion& l = swinger(("H" + std::to_string(n++)).c_str());
    // The flights after a swing need clips of their own, or slot 3 would have nothing to show.
    for (const char* c : {"SWING_BREAK_FLY", "JUMP_FLY"}) {
      std::string file = c;
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, c, file.c_str(), 0.5f);
    }
    l.current_mode = l.previous_mode = r.mode;
    l.zip_stage = r.zip_stage;
    l.web_attached = 1;
    l.web_line->set_visible(true);
    // Half way from 1 to the top of 3, so the launch gets half of the 20 for itself and another
    // half for the factor: 20 forward.
    l.swing_length_mod = 2.0f;
    // Cleared first, so finding the flag afterwards shows that break_web raised it, which it does
    // for HANG alone in these rows.
    hero_ai().set_flags(0x200, false);
    l.break_web(r.launch);
    EXPECT_EQ(l.current_mode, r.after);
    EXPECT_EQ(anim_on(3), r.anim3);
    // web_line is the zip's line. Rows that start in SWING or RUN must leave it visible, even when
    // the mode changes.
    const bool let_go_of_zip = (r.mode == M::ZIP || r.mode == M::HANG) && r.after == M::JUMP;
    EXPECT_EQ(l.web_line->is_visible(), !let_go_of_zip);
    EXPECT_EQ((hero_ai().get_flags() & 0x200u) != 0, r.mode == M::HANG);
    if (r.launch) {
      EXPECT_EQ(l.from_swing_break, 1);
      // Half the momentum force plus the factor's share of the range above 1 (1 of 2).
      expect_near(phys().pending_change, vector3d(0, 25, 20 * 1.0f), 1e-4f);
    }
  }
}

TEST_F(ZelvanSwingMode, the_swing_line_is_drawn_out_from_the_hand_in_two_thirds_of_a_second) {
  const struct {
    // At a factor of 1 the line takes 40 frames, 0.67 s; a fast swing at 3 draws it in 10 frames,
    // four times as quickly.
    float mod;
    int frames;
  } rows[] = {{1.0f, 40}, {3.0f, 10}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mod);
    zelvan_locomotion& l = swinger(("H" + std::to_string(n++)).c_str());
    start_swinging(l);
    if (r.mod > 1.0f) {
      // A fast swing: the factor kept at its top into the next swing.
      l.swing_length_mod = r.mod;
      // Ends the running swing at once, so the next frame starts a new one with the raised factor.
      l.swing_phase = 4096.0f;
      hold(l.swing_button, dt);
      frame(l);
      ASSERT_EQ(l.last_swing_fast, 1);
    }
    auto* line = dynamic_cast<polytube*>(l.web_line_2.get());
    int frames = 0;
    while (l.swing_line_reveal < 1.0f && frames < 100) {
      // Without the button held the factor would fall during the count.
      if (r.mod > 1.0f) hold(l.swing_button, dt);
      frame(l), ++frames;
      const vector3d hand = line->get_abs_po()->xform_point(line->curve.control_pts[0]);
      // The shown length is the revealed share of the distance from the hand to the anchor. With
      // 22.36 between them, a share of one half shows about 11.18.
      EXPECT_NEAR(line->max_length, l.swing_line_reveal * (l.swing_anchor - hand).length(), 1e-3f);
    }
    EXPECT_NEAR(frames, r.frames, 1);
    if (r.mod > 1.0f) hold(l.swing_button, dt);
    // The limit is lifted one frame after the share has reached 1, and -1 then means that there is
    // none.
    frame(l);
    EXPECT_EQ(line->max_length, -1.0f) << "drawn out whole";
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(ZelvanSwingMode, a_length_factor_top_of_1_from_the_file_still_swings_finite) {
  zelvan_locomotion& l = swinger("HERO", "max_swing_length_mod 1");
  // The file asks for exactly 1, and the value is kept above it. The factor is measured as a share
  // of the range above 1, and a top of 1 would make that range zero.
  EXPECT_GT(l.max_swing_length_mod, 1.0f);
  start_swinging(l);
  for (int i = 0; i < 90; ++i) {
    hold(l.swing_button, dt);
    // Sideways and back together, so both the steering and the rope's lengthening run with that
    // narrow range.
    stick(l, 0.5f, 1.0f);
    frame(l);
  }
  EXPECT_TRUE(std::isfinite(l.swing_radius));
  EXPECT_TRUE(std::isfinite(l.swing_heading));
  EXPECT_TRUE(std::isfinite(position().x) && std::isfinite(position().z));
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(ZelvanSwingMode, the_bounds_throw_says_turnaround) {
  testing_support::aud_double aud;
  zelvan_locomotion& l = swinger();
  // Two lines are given, so the check below also shows that the throw picks the turnaround and not
  // the jump's line.
  testing_support::give_lines(aud, *hero, {"TURNAROUND", "JUMP_LAUNCH"});
  voice& speech = *hero_ai().speech;
  // With no chance of silence and no cooldown, nothing random and no earlier line can hold the
  // speech back.
  speech.silence_chance = 0.0f;
  speech.cooldown = 0.0f;
  // A fixed seed makes whatever the voice draws at random the same in each run.
  zv_srand(1);
  l.max_z = 25.0f;
  // The same case as the x edge, turned to z: 1 past the edge at 25 and facing out, so he must end
  // up facing -z.
  hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 30, 26)));
  ASSERT_TRUE(l.check_bounds_swing());
  EXPECT_EQ(speech.line_name, "TURNAROUND");
  expect_near(hero->get_abs_po()->get_z_facing(), vector3d(0, 0, -1), 1e-5f);
}

}  // namespace
}  // namespace zv
