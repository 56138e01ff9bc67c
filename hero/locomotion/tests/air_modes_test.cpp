/*
 * Runs the hero's jump, fall, landing and swing-launch code a step at a time and checks the
 * velocity, impulse, animation, mode and gravity that come out. flyer builds a hero already in the
 * wanted mode, the test sets the remaining state by hand, and then either frame simulates a whole
 * world step or a single update or transition call is made. After a single call nothing has been
 * integrated yet, so a launch is read from pending_change, not from velocity. Landing jolts go
 * through a global hook that the fixture redirects into a static list, which the tests read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

using M = zelvan_mode;
// Expectations that depend on the step are written in terms of this value, so a ramp of 3 a second
// shows up as 3 / 60 = 0.05 after one update.
constexpr float dt = 1.0f / 60;

// The arguments of one landing jolt, in the order the hook receives them.
struct jolt_call {
  float strength;
  int32_t count;
  float decay;
};
// The list is a function static because the recording lambda captures nothing and so cannot reach
// the fixture. It outlives the test, which is why the constructor empties it.
std::vector<jolt_call>& jolts() {
  static std::vector<jolt_call> calls;
  return calls;
}

class ZelvanAirModes : public testing_support::hero_test {
protected:
  // The old hook is copied in the initializer list, before the body overwrites it. Replacing the
  // hook first would lose the value that the destructor has to put back.
  ZelvanAirModes() : saved_jolt_(landing_jolt()) {
    jolts().clear();
    landing_jolt() = [](float s, int32_t n, float d) { jolts().push_back({s, n, d}); };
  }
  // The hook is global, so leaving the recorder installed would affect tests that run afterwards.
  ~ZelvanAirModes() override { landing_jolt() = saved_jolt_; }

  // The hero with the air clips, a body of mass 1 under gravity, in the mode (entered from
  // `from` this frame when they differ).
  zelvan_locomotion& flyer(M mode, M from, const char* name = "HERO") {
    zelvan_locomotion& l = make_hero("", name);
    movement_clips();
    const struct {
      const char* set;
      float length;
    } clips[] = {{"JUMP_TAKEOFF", 0.1f}, {"RUN_JUMP_TAKEOFF", 0.1f}, {"CROUCH_JUMP_TAKEOFF", 0.1f},
                 {"JUMP_FLIP", 0.4f},    {"JUMP_LAND", 0.3f},        {"LAND", 0.3f},
                 {"JUMP_TO_SWING", 0.3f}, {"FALL_TO_SWING", 0.3f},   {"JUMP_TO_CROUCH_CEILING", 0.3f},
                 {"SWING_BREAK_FLIP", 0.4f}};
    for (const auto& c : clips) {
      // The set JUMP_FLIP gets the file name jump_flip_air. The suffix marks clips made here, and
      // anim_on cuts it off again so that tables can name the plain clip.
      std::string file = std::string(c.set) + "_air";
      // The cast to unsigned char matters because tolower is undefined for negative values other
      // than EOF, which a plain char may hold.
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, c.set, file.c_str(), c.length);
    }
    physical_interface& p = phys();
    p.mass = 1.0f;
    p.flags |= physical_interface::ENABLED | physical_interface::GRAVITY;
    hero->set_stationary(false);
    // Writing the two mode fields directly runs no transition, so a test has to set whatever else
    // its case depends on, such as on_floor or the velocity.
    l.current_mode = mode;
    l.previous_mode = from;
    return l;
  }
  // One world frame: the AI's mode machine, the animations, then gravity and the integration.
  void frame(zelvan_locomotion& l) {
    l.update_modes(dt);
    advance_anims(dt);
    physical_interface& p = phys();
    // Gravity is left out while on_floor is set, so a standing hero gathers no downward speed from
    // it.
    if ((p.flags & physical_interface::GRAVITY) != 0 && !p.on_floor) {
      // The force is already multiplied by the step, so it acts as an impulse: with multiplier 6
      // and mass 1 it takes 9.8 * 6 / 60 = 0.98 off the vertical speed in a frame.
      p.apply_force(vector3d(0.0f, -9.8f * p.gravity_multiplier * p.mass * dt, 0.0f), false);
    }
    p.integrate(dt);
  }
  // The frame in which another mode's exit check entered this one: only the update runs.
  void entry_frame(zelvan_locomotion& l) {
    // Neither the transition checks nor gravity run here, so what is integrated comes from the
    // update itself.
    if (l.current_mode == M::JUMP) l.update_jump(dt);
    if (l.current_mode == M::FALL) l.update_fall(dt);
    advance_anims(dt);
    phys().integrate(dt);
  }
  float height() const { return hero->get_abs_position().y; }
  // Gives the bare clip name playing in a slot, or an empty string when the slot holds nothing, so
  // a table can expect no animation by writing "". The extension goes first and the suffix second:
  // jump_land_air.anml becomes jump_land. A name without the suffix, such as jump_fly, comes back
  // whole.
  std::string anim_on(int slot) const {
    entity_anim* a = hero->get_anim(slot);
    if (a == nullptr) return "";
    std::string n = a->name.c_str();
    const size_t dot = n.rfind(".anml");
    n = dot == std::string::npos ? n : n.substr(0, dot);
    const size_t air = n.rfind("_air");
    return air == std::string::npos ? n : n.substr(0, air);
  }

private:
  landing_jolt_hook saved_jolt_;
};

// The figures in the name follow from a launch speed of 20 against a gravity of 9.8 * 6 = 58.8:
// the rise lasts 20 / 58.8 = 0.34 s and reaches 20 * 20 / (2 * 58.8) = 3.40 units. The tolerances
// leave room for the error of stepping at 1/60 s.
TEST_F(ZelvanAirModes, a_standing_jump_waits_for_its_takeoff_then_rises_about_3_4_in_about_0_34_s) {
  zelvan_locomotion& l = flyer(M::JUMP, M::RUN);
  // He starts with sideways speed so that the zero checks after the next frame prove it was taken
  // away.
  phys().velocity = vector3d(3.0f, 0.0f, 2.0f);
  entry_frame(l);
  EXPECT_EQ(anim_on(3), "jump_takeoff");
  EXPECT_EQ(l.takeoff_pending, 1);
  // While the takeoff plays he keeps only his vertical velocity.
  frame(l);
  EXPECT_EQ(phys().velocity.x, 0.0f);
  EXPECT_EQ(phys().velocity.z, 0.0f);
  EXPECT_EQ(height() , 1.0f);
  // The takeoff clip lasts 0.1 s, about 6 frames. The cap of 30 turns a takeoff that never ends
  // into a failed assertion instead of a hang.
  int frames = 0;
  while (l.takeoff_pending && frames < 30) frame(l), ++frames;
  ASSERT_EQ(l.takeoff_pending, 0);
  EXPECT_FLOAT_EQ(phys().velocity.y, 20.0f - 9.8f * 6.0f * dt) << "the impulse, then this frame's gravity";
  const float start = 1.0f;
  float peak = start;
  int rising = 0;
  // Each frame run in this loop begins with him still moving up. It ends once gravity has turned
  // him, so the frame after the loop is the first whose update sees a downward speed. The cap of
  // 120 frames is 2 s, far above the 20 or so expected.
  while (phys().velocity.y > 0.0f && rising < 120) {
    EXPECT_EQ(l.gravity_mod, 6.0f) << "full gravity while he rises";
    frame(l), ++rising;
    peak = std::fmax(peak, height());
  }
  EXPECT_NEAR(peak - start, 3.40f, 0.2f);
  EXPECT_NEAR(rising * dt, 0.34f, 0.02f);
  // The first falling frame halves the gravity multiplier.
  frame(l);
  EXPECT_FLOAT_EQ(l.gravity_mod, 3.0f);
  EXPECT_EQ(l.current_mode, M::JUMP) << "a jump lasts through the descent";
}

// Among these rows only a jump from the run mode with its run animation live launches at once,
// leaving an impulse of 20 pending after one update. The others start their clip and wait, so
// nothing is pending yet. From a crawl the run animation makes no difference.
TEST_F(ZelvanAirModes, takeoffs_by_the_mode_left_and_the_run_animation) {
  const struct {
    M from;
    bool run_anim_live;
    const char* anim;
    bool waits;
  } rows[] = {{M::RUN, false, "jump_takeoff", true},
              {M::RUN, true, "run_jump_takeoff", false},
              {M::CRAWL, true, "crouch_jump_takeoff", true},
              {M::CRAWL, false, "crouch_jump_takeoff", true}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(n);
    // Each row builds a hero under its own name, H0, H1 and so on, so the mode state of one row
    // does not carry into the next.
    zelvan_locomotion& l = flyer(M::JUMP, r.from, ("H" + std::to_string(n++)).c_str());
    l.jump_from_run_anim_live = r.run_anim_live;
    l.update_jump(dt);
    EXPECT_EQ(anim_on(3), r.anim);
    EXPECT_EQ(l.takeoff_pending, r.waits ? 1 : 0);
    EXPECT_FLOAT_EQ(phys().pending_change.y, r.waits ? 0.0f : 20.0f);
    // A launch leaves -1 in this field and a waiting takeoff leaves it at 0, which separates the
    // two cases a second way.
    EXPECT_EQ(l.last_vertical_velocity, r.waits ? 0.0f : -1.0f);
  }
}

// The limit is strict: at a vertical speed of exactly 0 the press no longer flips him, and he goes
// on with the flying clip and no impulse.
TEST_F(ZelvanAirModes, the_double_jump_adds_15_while_rising_only_and_then_the_apex_keeps_gravity) {
  const struct {
    float vy;
    bool flips;
  } rows[] = {{5.0f, true}, {0.0f, false}, {-1.0f, false}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.vy);
    zelvan_locomotion& l = flyer(M::JUMP, M::JUMP, ("H" + std::to_string(n++)).c_str());
    phys().on_floor = false;
    phys().velocity = vector3d(0.0f, r.vy, 0.0f);
    l.jump_pressed = 1;
    l.update_modes(dt);
    EXPECT_EQ(l.jump_flipped, r.flips ? 1 : 0);
    EXPECT_EQ(anim_on(3), r.flips ? "jump_flip" : "jump_fly");
    EXPECT_FLOAT_EQ(phys().pending_change.y, r.flips ? 15.0f : 0.0f);
  }
  // After the flip the first falling frame leaves the gravity multiplier alone.
  zelvan_locomotion& l = flyer(M::JUMP, M::JUMP, "FLIPPED");
  phys().on_floor = false;
  l.jump_flipped = 1;
  // A last speed of 2 and a present one of -0.5 make this the frame that passes the apex. Without
  // the flip that frame would halve the multiplier from 6 to 3, as the standing jump shows.
  l.last_vertical_velocity = 2.0f;
  l.gravity_mod = 6.0f;
  phys().velocity = vector3d(0.0f, -0.5f, 0.0f);
  l.update_modes(dt);
  EXPECT_EQ(l.gravity_mod, 6.0f);
}

// Steering writes the horizontal velocity directly and leaves the fall speed alone. A flipped jump
// steers at 12.5 instead of 7.5.
TEST_F(ZelvanAirModes, air_steering_follows_the_flat_facing_at_the_mode_speed) {
  const struct {
    M mode;
    bool flipped;
    float speed;
  } rows[] = {{M::JUMP, false, 7.5f}, {M::JUMP, true, 12.5f}, {M::FALL, false, 7.5f}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(n);
    zelvan_locomotion& l = flyer(r.mode, r.mode, ("H" + std::to_string(n++)).c_str());
    phys().on_floor = false;
    l.jump_flipped = r.flipped;
    phys().velocity = vector3d(0.0f, -1.0f, 0.0f);
    // A negative stick y means forward, and the hero faces +z. Half deflection therefore gives 0.5
    // * 7.5 = 3.75 along z, or 6.25 after a flip.
    stick(l, 0, -0.5f);
    l.update_modes(dt);
    EXPECT_NEAR(phys().velocity.z, 0.5f * r.speed, 1e-4f);
    EXPECT_NEAR(phys().velocity.x, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(phys().velocity.y, -1.0f);
  }
}

TEST_F(ZelvanAirModes, a_fall_begins_with_a_third_of_the_gravity) {
  zelvan_locomotion& l = flyer(M::FALL, M::RUN);
  phys().on_floor = false;
  // The entry update cuts the multiplier from 6 to about 2. The next one must add to that value
  // and not cut it a second time, giving about 2.05.
  l.update_fall(dt);
  EXPECT_FLOAT_EQ(l.gravity_mod, 6.0f * 0.33333f);
  l.update_modes(dt);
  EXPECT_FLOAT_EQ(l.gravity_mod, 6.0f * 0.33333f + 3.0f * dt) << "then ramped back at 3 a second";
  EXPECT_EQ(l.current_mode, M::FALL);
}

// The rows straddle the thresholds. A drop of exactly 2 is still too small for the landing clip,
// while exactly 15 already gives the light jolt and exactly 40 the hard one.
TEST_F(ZelvanAirModes, landings_by_drop_height) {
  const struct {
    float drop;
    bool land_anim;
    int jolt;  // 0 none, 1 light, 2 hard
  } rows[] = {{2.0f, false, 0},  {2.01f, true, 0},  {14.9f, true, 0},
              {15.0f, true, 1},  {39.9f, true, 1},  {40.0f, true, 2}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.drop);
    // Both recorders keep growing across rows, so they are emptied here to let the counts below
    // speak for one landing.
    jolts().clear();
    input.effect.starts.clear();
    zelvan_locomotion& l = flyer(M::FALL, M::FALL, ("H" + std::to_string(n++)).c_str());
    // The drop is the distance from the recorded peak down to where he stands, so the peak is
    // placed above him. From a height of 1 the sums for 2, 15 and 40 are exact floats, which keeps
    // those rows right on their thresholds.
    l.fall_peak_height = height() + r.drop;
    phys().on_floor = true;
    l.transition_from_fall(dt);
    EXPECT_EQ(l.current_mode, M::RUN);
    EXPECT_EQ(l.previous_mode, M::FALL);
    // Landing puts the peak back to -5000, so an old height is not left to count toward a later
    // drop.
    EXPECT_EQ(l.fall_peak_height, -5000.0f);
    EXPECT_EQ(anim_on(9), r.land_anim ? "land" : "");
    // landed_running is the opposite of playing the landing clip, and in_special_move goes along
    // with the clip.
    EXPECT_EQ(l.landed_running, r.land_anim ? 0 : 1);
    EXPECT_EQ(l.in_special_move, r.land_anim ? 1 : 0);
    if (r.jolt == 0) {
      EXPECT_TRUE(jolts().empty());
      EXPECT_TRUE(input.effect.starts.empty());
      continue;
    }
    // These are assertions because the checks below index the first entry, which must exist.
    ASSERT_EQ(jolts().size(), 1u);
    ASSERT_EQ(input.effect.starts.size(), 1u);
    const vibration_params& v = input.effect.starts[0];
    // Light: strength 1, one jolt, decay 0.7, vibration 0.5 for 0.4 s; hard: 2, two, 0.3, 1.0 for 0.5 s.
    const bool hard = r.jolt == 2;
    EXPECT_EQ(jolts()[0].strength, hard ? 2.0f : 1.0f);
    EXPECT_EQ(jolts()[0].count, hard ? 2 : 1);
    EXPECT_EQ(jolts()[0].decay, hard ? 0.3f : 0.7f);
    EXPECT_EQ(v.intensity, hard ? 1.0f : 0.5f);
    EXPECT_EQ(v.duration, hard ? 0.5f : 0.4f);
    EXPECT_EQ(v.fade_in, 0.0f);
    EXPECT_EQ(v.fade_out, 0.0f);
    EXPECT_EQ(v.repeats, 1);
    EXPECT_EQ(v.pause, 0.3f);
  }
}

// Unlike a fall, a jump landing picks its clip by the stick and not by the drop. A deflection of
// 0.05 still counts as rest, 0.5 skips the clip so he runs on, and an attack fall plays it at half
// speed even with the stick pushed. The time scale in the row without a clip is never compared.
TEST_F(ZelvanAirModes, a_jump_landing_animation_follows_the_stick_and_the_attack_fall_slows_it) {
  const struct {
    float stick_y;
    bool attack_fall;
    bool anim;
    float time_scale;
  } rows[] = {{0.0f, false, true, 1.0f}, {-0.05f, false, true, 1.0f}, {-0.5f, false, false, 0.0f},
              {-0.5f, true, true, 0.5f}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(n);
    zelvan_locomotion& l = flyer(M::JUMP, M::JUMP, ("H" + std::to_string(n++)).c_str());
    stick(l, 0, r.stick_y);
    l.attack_fall = r.attack_fall;
    l.fall_peak_height = height() + 40.0f;
    // The landing needs a current action to let go of. One release is expected in each row, so a
    // second release in the same landing would fail.
    goal->current_action = 7;
    phys().on_floor = true;
    l.transition_from_jump(dt);
    EXPECT_EQ(l.current_mode, M::RUN);
    EXPECT_EQ(anim_on(9), r.anim ? "jump_land" : "");
    EXPECT_EQ(l.landed_running, r.anim ? 0 : 1);
    if (r.anim) {
      EXPECT_EQ(hero->get_anim(9)->timescale, r.time_scale);
    }
    EXPECT_EQ(l.attack_fall, 0);
    EXPECT_EQ(goal->releases, 1);
    // The jolts are not cleared between rows and n has already been advanced, so after the first
    // landing the list must hold 1 entry, after the second 2. A drop of 40 earns a jolt even in
    // the row that plays no clip.
    EXPECT_EQ(jolts().size(), static_cast<size_t>(n)) << "the thresholds of a fall apply to jumps";
  }
}

TEST_F(ZelvanAirModes, rising_into_a_ceiling_grabs_it_with_jump_held_and_stops_dead_without) {
  // The underside lies at y 1.5, half a unit over the hero's origin at 1. The slab reaches 5 units
  // to each side, so the last hero, at x 20, is not beneath it.
  level.add_box(vector3d(-5, 1.5f, -5), vector3d(5, 3, 5));
  const struct {
    bool jump_held;
    M mode;
    const char* slot9;
  } rows[] = {{true, M::CRAWL, "jump_to_crouch_ceiling"}, {false, M::JUMP, ""}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.jump_held);
    zelvan_locomotion& l = flyer(M::JUMP, M::JUMP, ("H" + std::to_string(n++)).c_str());
    phys().on_floor = false;
    phys().velocity = vector3d(1.0f, 8.0f, 0.0f);
    if (r.jump_held) hold(l.jump_button, dt);
    l.transition_from_jump(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    EXPECT_EQ(anim_on(9), r.slot9);
    if (r.jump_held) {
      EXPECT_EQ(l.previous_mode, M::JUMP);
      EXPECT_EQ(l.crawl_on_ceiling, 1);
      EXPECT_EQ(l.in_special_move, 1);
      EXPECT_LT(hero->get_abs_po()->get_y_facing().y, -0.99f) << "up along the ceiling's normal";
      // Gravity has to be off on the ceiling, or it would pull him away from the surface he holds.
      EXPECT_EQ(phys().flags & physical_interface::GRAVITY, 0u);
    } else {
      // The whole velocity is cleared, including the sideways 1 he started with, not just the
      // upward 8.
      EXPECT_EQ(phys().velocity.length2(), 0.0f);
    }
  }
  // A ceiling out of reach of the short probe neither grabs nor stops.
  zelvan_locomotion& l = flyer(M::JUMP, M::JUMP, "FAR");
  hero->set_abs_position(vector3d(20, 1, 0));
  phys().on_floor = false;
  phys().velocity = vector3d(0.0f, 8.0f, 0.0f);
  hold(l.jump_button, dt);
  l.transition_from_jump(dt);
  EXPECT_EQ(l.current_mode, M::JUMP);
  EXPECT_EQ(phys().velocity.y, 8.0f);
}

TEST_F(ZelvanAirModes, a_wall_contact_takes_the_motion_into_the_wall_away) {
  const struct {
    float stick_x, stick_y;
    vector3d velocity;
  } rows[] = {
      // Facing +z, the wall's normal is -z (the hero runs into a wall ahead): pushing on keeps nothing.
      {0.0f, -1.0f, {0.0f, -2.0f, 0.0f}},
      // Normal +z: steering ahead points away from the wall and stops.
      {0.0f, -1.0f, {0.0f, -2.0f, 0.0f}},
  };
  // The part of the steering along the normal is removed whichever way it points, so 7.5 ahead
  // comes to 0 against either normal. The first one also leans by 0.3 in y, and the fall speed
  // must stay at -2 in spite of that.
  const vector3d normals[] = {{0.0f, 0.3f, -1.0f}, {0.0f, 0.0f, 1.0f}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    zelvan_locomotion& l = flyer(M::FALL, M::FALL, ("H" + std::to_string(i)).c_str());
    phys().on_floor = false;
    phys().velocity = vector3d(0.0f, -2.0f, 0.0f);
    // This loop marks the contact as COLLIDED and the slanted case below as TOUCHED, so both flags
    // are shown to make the contact count.
    phys().flags |= physical_interface::COLLIDED;
    phys().contact_normal = normals[i];
    stick(l, rows[i].stick_x, rows[i].stick_y);
    l.update_fall(dt);
    EXPECT_NEAR(phys().velocity.x, rows[i].velocity.x, 1e-5f);
    EXPECT_NEAR(phys().velocity.z, rows[i].velocity.z, 1e-5f);
    EXPECT_EQ(phys().velocity.y, -2.0f);
  }
  // A wall at 45 degrees: the part along it stays.
  zelvan_locomotion& l = flyer(M::FALL, M::FALL, "SLANT");
  phys().on_floor = false;
  phys().flags |= physical_interface::TOUCHED;
  // Steering is (0, 0, 7.5) and its dot with this normal is -5.303. Taking that part away adds
  // 3.75 to x and subtracts 3.75 from z, which leaves 3.75 on both axes.
  phys().contact_normal = vector3d(std::sqrt(0.5f), 0.0f, -std::sqrt(0.5f));
  stick(l, 0, -1);
  l.update_fall(dt);
  EXPECT_NEAR(phys().velocity.x, 3.75f, 1e-4f);
  EXPECT_NEAR(phys().velocity.z, 3.75f, 1e-4f);
}

// The swing clip depends on two things. Rising without a flip plays jump_to_swing, while a flip or
// a downward speed plays fall_to_swing. The falling case also uses slot 7 instead of 9.
TEST_F(ZelvanAirModes, a_swing_from_the_jump_plays_by_the_double_jump_and_the_direction) {
  const struct {
    float vy;
    bool flipped;
    const char* anim;
    int slot;
  } rows[] = {{4.0f, false, "jump_to_swing", 9},
              {4.0f, true, "fall_to_swing", 9},
              {-4.0f, false, "fall_to_swing", 7}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(n);
    zelvan_locomotion& l = flyer(M::JUMP, M::JUMP, ("H" + std::to_string(n++)).c_str());
    hero->set_abs_position(vector3d(0, 10, 0));
    phys().on_floor = false;
    phys().velocity = vector3d(0.0f, r.vy, 0.0f);
    l.jump_flipped = r.flipped;
    hold(l.swing_button, dt);
    l.transition_from_jump(dt);
    EXPECT_EQ(l.current_mode, M::SWING);
    EXPECT_EQ(anim_on(r.slot), r.anim);
    if (r.slot == 7) {
      EXPECT_EQ(anim_on(9), "");
    }
    // Starting the swing clears the flip.
    EXPECT_EQ(l.jump_flipped, 0);
    EXPECT_EQ(l.in_special_move, 1);
  }
  // Beyond the play area and heading out the button starts no swing: the bounds swing throws him
  // back instead.
  zelvan_locomotion& out = flyer(M::JUMP, M::JUMP, "OUT");
  // With the limit at -1 a hero at x 0 is already outside, and facing +x makes him head further
  // out.
  out.max_x = -1.0f;
  hero->set_abs_po(build_po(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 10, 0)));
  phys().on_floor = false;
  hold(out.swing_button, dt);
  out.transition_from_jump(dt);
  EXPECT_EQ(out.bounds_swing_active, 1);
  EXPECT_NE(anim_on(9), "jump_to_swing");
  EXPECT_NE(anim_on(7), "fall_to_swing");
}

// The forward push is c * 20: c is 0.5 at a length of 1, 1.0 at 2 and 1.5 at the full 3, giving
// 10, 20 and 30. In the last row the maximum of 1 leaves no range to scale over, and c stays at
// 0.5. The upward 25 does not depend on the length.
TEST_F(ZelvanAirModes, the_swing_break_launch_scales_its_forward_push_by_the_rope_length) {
  const struct {
    float mod, max_mod;
    float c;
  } rows[] = {{1.0f, 3.0f, 0.5f}, {3.0f, 3.0f, 1.5f}, {2.0f, 3.0f, 1.0f}, {1.0f, 1.1f, 0.5f}, {1.05f, 1.0f, 0.5f}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(n);
    zelvan_locomotion& l = flyer(M::JUMP, M::SWING, ("H" + std::to_string(n++)).c_str());
    phys().on_floor = false;
    l.swing_length_mod = r.mod;
    l.max_swing_length_mod = r.max_mod;
    l.update_jump(dt);
    EXPECT_NEAR(l.swing_break_momentum.y, 25.0f, 1e-4f);
    EXPECT_NEAR(l.swing_break_momentum.z, r.c * 20.0f, 1e-4f);
    // The same push leaves as an impulse and is kept as momentum, which later updates wear down.
    EXPECT_NEAR(phys().pending_change.z, r.c * 20.0f, 1e-4f);
    EXPECT_EQ(l.last_vertical_velocity, -1.0f);
  }
}

// The forward momentum loses 5 a second, so 4 becomes 3.5 after 0.1 s. Opposing the stick speeds
// this up by the size of the negative dot: momentum (0, 3, -4) has the direction (0, 0.6, -0.8),
// its dot with +z is -0.8, and the loss is 0.5 * 1.8 = 0.9. The last row shows the decay stopping
// at 0 instead of changing sign, and the upward part does not decay.
TEST_F(ZelvanAirModes, swing_break_momentum_decays_twice_as_fast_against_the_stick) {
  const struct {
    float stick_y;
    float up, before, after;  // the momentum's y and z, then its z after 0.1 s
  } rows[] = {{0.0f, 25.0f, 4.0f, 3.5f},
              {-1.0f, 25.0f, 4.0f, 3.5f},
              {-1.0f, 0.0f, -4.0f, -3.0f},  // straight against: decay doubled
              {-1.0f, 3.0f, -4.0f, -3.1f},  // dot -0.8: 1.8 times
              {0.0f, 25.0f, 0.2f, 0.0f}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(n);
    zelvan_locomotion& l = flyer(M::JUMP, M::JUMP, ("H" + std::to_string(n++)).c_str());
    phys().on_floor = false;
    l.from_swing_break = 1;
    l.swing_break_momentum = vector3d(0.0f, r.up, r.before);
    stick(l, 0, r.stick_y);
    l.update_jump(0.1f);
    EXPECT_NEAR(l.swing_break_momentum.z, r.after, 1e-4f);
    EXPECT_EQ(l.swing_break_momentum.y, r.up);
    // The velocity is the decayed momentum plus ordinary air steering: in the third row -3 + 7.5 =
    // 4.5.
    EXPECT_NEAR(phys().velocity.z, r.after - 7.5f * r.stick_y, 1e-4f);
  }
}

TEST_F(ZelvanAirModes, an_attack_fall_lands_slowed_whatever_the_drop) {
  zelvan_locomotion& l = flyer(M::FALL, M::FALL);
  l.attack_fall = 1;
  // A drop of 0.5 is below the 2 that a plain fall needs for its landing clip, so the clip can
  // only come from the attack fall.
  l.fall_peak_height = height() + 0.5f;
  phys().on_floor = true;
  l.transition_from_fall(dt);
  EXPECT_EQ(anim_on(9), "land");
  EXPECT_EQ(hero->get_anim(9)->timescale, 0.45f);
  EXPECT_EQ(l.attack_fall, 0);
  EXPECT_EQ(l.landed_running, 0);
}

// The ejected launch has the same strength of 20 turned 45 degrees back: 20 * 0.7071 = 14.142 up
// and as much along -z, as he faces +z. The old fall speed of -3 is zeroed first, so it does not
// eat into the launch.
TEST_F(ZelvanAirModes, a_jump_off_a_vehicle_launches_at_once_up_and_back_when_ejected) {
  const struct {
    bool ejected;
    vector3d impulse;
  } rows[] = {{false, {0.0f, 20.0f, 0.0f}}, {true, {0.0f, 14.142136f, -14.142136f}}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ejected);
    zelvan_locomotion& l = flyer(M::JUMP, M::VEHICLE, ("H" + std::to_string(n++)).c_str());
    l.vehicle_exit_airborne = r.ejected;
    phys().velocity = vector3d(2.0f, -3.0f, 1.0f);
    l.update_jump(dt);
    EXPECT_EQ(l.takeoff_pending, 0);
    EXPECT_EQ(phys().velocity.y, 0.0f);
    EXPECT_EQ(phys().velocity.x, 2.0f) << "the launch keeps the horizontal velocity";
    EXPECT_NEAR(phys().pending_change.y, r.impulse.y, 1e-4f);
    EXPECT_NEAR(phys().pending_change.z, r.impulse.z, 1e-4f);
    EXPECT_EQ(l.last_vertical_velocity, -1.0f);
  }
}

// The tuning comes from the hero's AI file as it stands: a jump_force of 1e38 used to throw him to
// y = 1.6e36 within a frame. Every jump-mode impulse is held to 1e11 on each axis (mass 1 here, so
// the pending change is the impulse); a NaN force gives none.
TEST_F(ZelvanAirModes, the_jump_impulses_are_held_to_1e11_on_each_axis) {
  constexpr float huge = 1e38f;
  constexpr float limit = 1e11f;
  const float nan = std::nanf("");
  const struct {
    const char* what;
    M from;
    // A pointer to member lets each row choose which tuning field receives its extreme value while
    // the rest keep their defaults.
    float zelvan_locomotion::*force;
    float value;
    vector3d want;
  } rows[] = {
      {"run_jump", M::RUN, &zelvan_locomotion::jump_force, huge, {0.0f, limit, 0.0f}},
      {"run_jump_down", M::RUN, &zelvan_locomotion::jump_force, -huge, {0.0f, -limit, 0.0f}},
      {"run_jump_nan", M::RUN, &zelvan_locomotion::jump_force, nan, {0.0f, 0.0f, 0.0f}},
      {"vehicle_launch", M::VEHICLE, &zelvan_locomotion::jump_force, huge, {0.0f, limit, 0.0f}},
      {"double_jump", M::JUMP, &zelvan_locomotion::double_jump_force, huge, {0.0f, limit, 0.0f}},
      {"swing_break", M::SWING, &zelvan_locomotion::swing_break_force, huge, {0.0f, limit, 10.0f}},
      {"swing_break_forward", M::SWING, &zelvan_locomotion::swing_break_momentum_force, huge, {0.0f, 25.0f, limit}},
      {"swing_break_flip", M::SWING, &zelvan_locomotion::swing_break_double_jump_force, huge, {0.0f, 25.0f + limit, 10.0f}},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = flyer(M::JUMP, r.from, ("H" + std::to_string(n++)).c_str());
    phys().on_floor = false;
    l.*r.force = r.value;
    // With the run animation live the rows from the run mode launch in this one update. Otherwise
    // they would wait for a takeoff clip and show no impulse.
    l.jump_from_run_anim_live = 1;
    // Only the flip row asks for the flip. Its impulse of 25 + 1e11 rounds to 1e11, since floats
    // of that size are 8192 apart.
    l.swing_break_flip_pending = r.force == &zelvan_locomotion::swing_break_double_jump_force;
    // The double jump needs both a press and an upward speed, so this row gets the two of them.
    if (r.from == M::JUMP) {
      phys().velocity = vector3d(0.0f, 5.0f, 0.0f);
      l.jump_pressed = 1;
    }
    l.update_jump(dt);
    const vector3d got = phys().pending_change;
    EXPECT_NEAR(got.x, r.want.x, 1e-3f);
    EXPECT_FLOAT_EQ(got.y, r.want.y);
    EXPECT_FLOAT_EQ(got.z, r.want.z);
    // The stored momentum has to be bounded as well, because later updates feed it back into the
    // velocity.
    EXPECT_LE(std::fabs(l.swing_break_momentum.y), limit);
    EXPECT_LE(std::fabs(l.swing_break_momentum.z), limit);
  }
}

// A push of 0.2 s is long enough to catch the wall and 0.1 s is not. disable_crawl keeps him in
// the jump even after the longer push.
TEST_F(ZelvanAirModes, pushing_against_a_wall_in_a_jump_puts_the_hero_on_it) {
  const struct {
    float push_time;
    bool crawling_off;
    M mode;
  } rows[] = {{0.2f, false, M::CRAWL}, {0.1f, false, M::JUMP}, {0.2f, true, M::JUMP}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(n);
    zelvan_locomotion& l = flyer(M::JUMP, M::JUMP, ("H" + std::to_string(n++)).c_str());
    hero->set_abs_position(vector3d(0, 5, 0));
    phys().on_floor = false;
    phys().velocity = vector3d(0.0f, -1.0f, 0.0f);
    l.wall_push_time = r.push_time;
    l.disable_crawl = r.crawling_off;
    // The probe result is written in by hand, so no wall has to stand in the level: a hit 0.6
    // ahead of him with its normal pointing back at him.
    l.surface_probe.hit_point = vector3d(0.0f, 5.0f, 0.6f);
    l.surface_probe.hit_normal = vector3d(0.0f, 0.0f, -1.0f);
    l.transition_from_jump(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    if (r.mode != M::CRAWL) continue;
    EXPECT_EQ(anim_on(2), "crouch_idle");
    const po& m = *hero->get_abs_po();
    EXPECT_NEAR(m.get_y_facing().z, -1.0f, 1e-5f) << "up along the wall's normal";
    EXPECT_NEAR(m.get_z_facing().y, 1.0f, 1e-5f) << "facing up the wall";
    EXPECT_NEAR(l.crawl_facing.y, 1.0f, 1e-6f);
    EXPECT_EQ(phys().flags & physical_interface::GRAVITY, 0u);
  }
}

}  // namespace
}  // namespace zv
