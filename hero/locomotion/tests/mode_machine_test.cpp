/*
 * Drives the hero's mode machine frame by frame with update_modes and checks the mode it settles
 * in, along with the animations, capsule, collision bits and physical flags that go with it. The
 * tests write a starting mode, a request, a button press or a floor state straight into the
 * locomotion and its physical interface, then step time. One frame can chain several steps: a
 * pending request is carried out, the exit check of the mode just entered runs, and then that
 * mode's update, so an expected mode may be the second one reached in the frame. That is why the
 * floor flag is set to suit the mode under test before stepping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/goals/ai_goal.h"
#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "core/testing/report_capture.h"
#include "entity/base/entity.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/sound/testing/aud_double.h"
#include "world/collision/capsule_alter_sys.h"

namespace zv {
namespace {

using M = zelvan_mode;
constexpr float dt = 1.0f / 60;

class ZelvanModeMachine : public testing_support::hero_test {
protected:
  // The hero has to exist before his clips, because movement_clips adds them to the hero that
  // make_hero stored in the fixture. He comes back in mode UNSET, on the floor, with the idle
  // looping on slot 0 and slot 2 free for the machine's own moves.
  zelvan_locomotion& ready(const std::string& keys = "") {
    zelvan_locomotion& l = make_hero(keys);
    movement_clips();
    return l;
  }
  // The hero leaning (facing +z, up tilted toward +x), so that standing upright shows.
  void lean() { hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0.3f, 0.95f, 0), hero->get_abs_position())); }
};

// UNSET is the resting state: updates succeed but choose no mode, even though the hero stands
// ready on the floor. Activation only hands over to AUTO; the choice of a real mode is left to the
// next update.
TEST_F(ZelvanModeMachine, the_machine_rests_until_the_goal_activates_it) {
  zelvan_locomotion& l = ready();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(l.update_modes(dt));
  EXPECT_EQ(l.current_mode, M::UNSET);
  l.activate_modes();
  EXPECT_EQ(l.current_mode, M::AUTO);
  l.activate_modes();  // only UNSET turns into AUTO
  EXPECT_EQ(l.current_mode, M::AUTO);
}

// From AUTO the first update picks RUN with a floor underfoot and FALL without one. The pending
// request is used up, so desired_mode reads AUTO again afterwards.
TEST_F(ZelvanModeMachine, activation_carries_out_the_pending_run_on_the_floor_or_falls) {
  const struct {
    bool on_floor;
    M mode;
    const char* slot2;
  } rows[] = {{true, M::RUN, ""}, {false, M::FALL, "falling"}};
  // Clearing the entities removes the previous row's hero, so ready can build a fresh one whose
  // machine is back in UNSET.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.on_floor);
    entities.clear();
    zelvan_locomotion& l = ready();
    // The lean leaves the up axis with a y of about 0.95, far outside the 1e-5 tolerance below, so
    // the check passes only if entering the mode stood him upright.
    lean();
    phys().on_floor = r.on_floor;
    l.activate_modes();
    l.update_modes(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    EXPECT_EQ(l.desired_mode, M::AUTO);
    EXPECT_EQ(on(2), r.slot2);
    const vector3d up = hero->get_abs_po()->get_y_facing();
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
  }
}

// Force lets a request interrupt a mode that has not ended. Carrying it out resets both the
// desired mode and the force flag, so the request acts once and does not restart the fall in later
// frames.
TEST_F(ZelvanModeMachine, a_forced_request_is_carried_out_next_frame_from_any_mode) {
  zelvan_locomotion& l = ready();
  l.current_mode = l.previous_mode = M::RUN;
  l.set_desired_mode(M::FALL, true);
  EXPECT_EQ(l.force_desired_mode, 1);
  phys().on_floor = false;  // on the floor the fall would land at once
  l.update_modes(dt);
  EXPECT_EQ(l.current_mode, M::FALL);
  // The fall's own exit check of the same frame changed nothing and so recorded FALL.
  EXPECT_EQ(l.previous_mode, M::FALL);
  EXPECT_EQ(on(2), "falling");
  EXPECT_EQ(l.desired_mode, M::AUTO);
  EXPECT_EQ(l.force_desired_mode, 0);
}

// Without force the request stays stored while SWING runs on: five frames change neither the
// current mode nor the pending FALL.
TEST_F(ZelvanModeMachine, a_request_that_is_not_forced_waits_for_auto) {
  zelvan_locomotion& l = ready();
  l.current_mode = M::SWING;
  l.set_desired_mode(M::FALL, false);
  for (int i = 0; i < 5; ++i) l.update_modes(dt);
  EXPECT_EQ(l.current_mode, M::SWING);
  EXPECT_EQ(l.desired_mode, M::FALL);
  // Going to rest and waking brings the machine back through UNSET to AUTO, where it is free to
  // choose a mode again. The floor is taken away so that the fall is not ended by a landing in the
  // same frame.
  l.deactivate_modes();
  l.activate_modes();
  phys().on_floor = false;
  l.update_modes(dt);
  EXPECT_EQ(l.current_mode, M::FALL);
}

// A zip needs a surface to anchor to, and this level has nothing but the floor. The failed request
// is still consumed, and the hero ends in the mode that suits his footing instead of staying in a
// zip with no anchor.
TEST_F(ZelvanModeMachine, a_zip_toward_open_sky_leaves_the_hero_running_or_falling) {
  const struct {
    bool on_floor;
    M mode;
  } rows[] = {{true, M::RUN}, {false, M::FALL}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.on_floor);
    entities.clear();
    zelvan_locomotion& l = ready();
    l.current_mode = M::RUN;
    phys().on_floor = r.on_floor;
    // Both directions are given longer than a unit, 2 and 3, to show that the request normalizes
    // what it stores.
    l.set_desired_mode_oriented(M::ZIP, vector3d(0, 0, 2), vector3d(0, 3, 0), true);
    EXPECT_FLOAT_EQ(l.desired_up.y, 1.0f);  // stored unit
    line_query probe;
    EXPECT_FALSE(l.zip_request_surface(probe));
    l.update_modes(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    EXPECT_EQ(l.desired_mode, M::AUTO);
  }
}

TEST_F(ZelvanModeMachine, the_hang_request_wants_a_ceiling_within_reach) {
  // A slope whose normal has y = -0.8, 5 above the hero's origin at x = 20 and rising with x, and
  // under it a flat slab from y = 6 to 7 over x 25..35.
  level.add_half_space(vector3d(0.6f, -0.8f, 0), 0.6f * 20.0f - 0.8f * 6.0f);
  // The slab's underside at y = 6 is 5 above the hero's origin at y = 1. A zip length of 3.9
  // misses it and 4.01 finds it, so the reach extends about one unit past zip_length. At x = 30
  // the slope is up at y = 13.5, so the slab is met first, while at x = 20 only the slope is
  // overhead.
  level.add_box(vector3d(25, 6, -5), vector3d(35, 7, 5));
  const struct {
    const char* what;
    vector3d at;
    float zip_length;
    bool found;
  } rows[] = {{"the slab", {30, 1, 0}, 40, true},
              {"the slab out of reach", {30, 1, 0}, 3.9f, false},
              {"the slab just within reach", {30, 1, 0}, 4.01f, true},
              {"the -0.8 slope", {20, 1, 0}, 40, false}};
  zelvan_locomotion& l = ready();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    hero->set_abs_position(r.at);
    l.zip_length = r.zip_length;
    line_query probe;
    EXPECT_EQ(l.hang_request_ceiling(probe), r.found);
    // A ceiling within reach with room for the web's end takes the hang; otherwise he stands.
    l.current_mode = M::RUN;
    // The mode is reset and the request forced in each row, so a hang taken in an earlier row
    // cannot hold over into the next.
    l.set_desired_mode(M::HANG, true);
    l.update_modes(dt);
    EXPECT_EQ(l.current_mode, r.found ? M::HANG : M::RUN);
  }
}

// Entering CRAWL places the hero from the surface hit, not from where he stood. From y = 1 the
// probe meets the floor at y = 0 and he is set at y = 0.5, facing the requested +x with his up
// along the normal. Floor snapping is switched off while the surface floor flag is on.
TEST_F(ZelvanModeMachine, a_crawl_request_puts_the_hero_on_the_surface_below) {
  zelvan_locomotion& l = ready();
  l.current_mode = M::RUN;
  hero->set_abs_position(vector3d(0, 1, 0));
  phys().floor_offset = 0.5f;  // the crouch's: he stays on the floor he is put on
  l.set_desired_mode_oriented(M::CRAWL, vector3d(1, 0, 0), vector3d(0, 1, 0), true);
  l.update_modes(dt);
  EXPECT_EQ(l.current_mode, M::CRAWL);
  EXPECT_EQ(on(2), "crouch_idle");
  const po& m = *hero->get_abs_po();
  EXPECT_NEAR(m.get_position().y, 0.5f, 1e-5f);  // half a unit off the hit along the normal
  EXPECT_NEAR(m.get_z_facing().x, 1.0f, 1e-5f);
  EXPECT_NEAR(m.get_y_facing().y, 1.0f, 1e-5f);
  EXPECT_TRUE((phys().flags & physical_interface::SURFACE_FLOOR) != 0);
  EXPECT_TRUE((phys().flags & physical_interface::SNAP_TO_FLOOR) == 0);
  EXPECT_TRUE((hero_ai().get_flags() & ai_component::CROUCHED) != 0);
  // Out of CRAWL the crouched bit goes with it.
  phys().on_floor = true;
  // RUN is forced because an unforced request would wait while the crawl goes on. The floor flag
  // is set first so that the run does not turn into a fall.
  l.set_desired_mode(M::RUN, true);
  l.update_modes(dt);
  EXPECT_EQ(l.current_mode, M::RUN);
  EXPECT_TRUE((hero_ai().get_flags() & ai_component::CROUCHED) == 0);
}

// An orientation needs a facing that is not parallel to the surface normal. Facing (0, -1, 0)
// against the floor's normal (0, 1, 0) leaves nothing to build the forward axis from, and this is
// reported as fatal instead of giving the hero a degenerate matrix.
TEST_F(ZelvanModeMachine, a_crawl_request_with_facing_and_up_along_the_normal_is_fatal) {
  zelvan_locomotion& l = ready();
  l.current_mode = M::RUN;
  hero->set_abs_position(vector3d(0, 1, 0));
  phys().floor_offset = 0.5f;
  l.set_desired_mode_oriented(M::CRAWL, vector3d(0, -1, 0), vector3d(0, 1, 0), true);
  EXPECT_NE(testing_support::fatal_text([&] { l.update_modes(dt); }).find("Can't create po for desired mode CRAWLING"),
            std::string::npos);
}

// The exit check of a newly entered mode runs before the update that begins it. The check must
// therefore not take a zip_stage of 3, left from an earlier hang or zip, as a sign that the new
// one is over.
TEST_F(ZelvanModeMachine, a_request_that_enters_hang_or_zip_runs_its_exit_check_that_frame_and_still_begins_it) {
  level.add_box(vector3d(-5, 11, -5), vector3d(5, 12, 5));  // a ceiling above the hero
  const struct {
    const char* name;
    M request;
    bool out_of_bounds;  // past max_z, facing out of the level
    int32_t stale_stage;  // left by an earlier hang or zip, its slot 3 over
    M mode;
  } rows[] = {
      {"a hang: its check sets the hang bit", M::HANG, false, 0, M::HANG},
      {"a zip past the level's edge: its check swings him back", M::ZIP, true, 0, M::SWING},
      {"a zip after an earlier one had arrived: it begins afresh", M::ZIP, false, 3, M::ZIP},
      {"a hang after an earlier one had ended: it begins afresh", M::HANG, false, 3, M::HANG},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_locomotion& l = ready();
    l.current_mode = l.previous_mode = M::RUN;
    // The hero stands at z = 0 facing +z, so a max_z of -1 puts him past the edge and looking
    // outward, which makes the zip's exit check send him into SWING.
    if (r.out_of_bounds) l.max_z = -1.0f;
    l.zip_stage = r.stale_stage;
    // The hang bit is cleared beforehand, so finding it set afterwards shows that the exit check
    // ran in the very frame of the request.
    hero_ai().set_flags(0x200, false);
    if (r.request == M::ZIP) {
      l.set_desired_mode_oriented(M::ZIP, vector3d(0, 0, 1), vector3d(0, 1, 0), true);
    } else {
      l.set_desired_mode(M::HANG, true);
    }
    l.update_modes(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    if (r.mode == r.request) {
      EXPECT_EQ(l.zip_stage, 1) << "begun from the ground by its update";
    }
    if (r.request == M::HANG) {
      EXPECT_TRUE((hero_ai().get_flags() & 0x200) != 0) << "the hang's exit check ran";
    }
  }
}

// One press has two effects within a frame: it frees or starts the hero in RUN, and the run's exit
// check then reads the same press and enters ZIP. If the press were used up by the first effect,
// the player would have to press again.
TEST_F(ZelvanModeMachine, a_zip_press_that_starts_a_busy_or_resting_runner_is_taken_by_the_runs_exit_check) {
  // Only a ceiling, nothing ahead: the zip from the button goes up; a running zip would find
  // nothing.
  level.add_box(vector3d(-5, 11, -5), vector3d(5, 12, 5));
  const struct {
    const char* name;
    M mode;
    bool busy;
  } rows[] = {{"running with an action", M::RUN, true}, {"resting under the player's control", M::UNSET, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_locomotion& l = ready();
    l.current_mode = l.previous_mode = r.mode;
    // The busy row has an action that must be released exactly once. The resting row has none, but
    // needs the 0x20 bit, which puts him under the player's control, for a press to start him from
    // UNSET.
    if (r.busy) {
      goal->current_action = 7;
      l.controls_suspended = 1;
    } else {
      hero_ai().set_flags2(0x20, true);
    }
    stick(l, 0, -1);
    press(191);
    l.update_modes(dt);
    EXPECT_EQ(goal->releases, r.busy ? 1 : 0);
    EXPECT_EQ(l.current_mode, M::ZIP) << "the press is not lost";
    EXPECT_EQ(l.zip_started, 1) << "kept through the frame";
    // Holding keeps the state at 1 with a delta of 0, so the second frame sees no new press and
    // zip_started can drop.
    hold(191);
    l.update_modes(dt);
    EXPECT_EQ(l.zip_started, 0) << "cleared at the next frame";
  }
}

// Both refusals end in RUN: one because the key turns crawling off although the floor is there,
// the other because an up of (0, -1, 0) sends the probe upward, where there is nothing to hit.
TEST_F(ZelvanModeMachine, a_crawl_request_without_a_surface_or_with_crawling_off_stands_the_hero_up) {
  const struct {
    const char* keys;
    vector3d up;
  } rows[] = {{"disable_crawl", {0, 1, 0}}, {"", {0, -1, 0}}};  // the probe runs along -up
  for (const auto& r : rows) {
    SCOPED_TRACE(r.keys);
    entities.clear();
    zelvan_locomotion& l = ready(r.keys);
    l.current_mode = M::RUN;
    hero->set_abs_position(vector3d(0, 1, 0));
    l.set_desired_mode_oriented(M::CRAWL, vector3d(0, 0, 1), r.up, true);
    l.update_modes(dt);
    EXPECT_EQ(l.current_mode, M::RUN);
  }
}

// While disabled, the hero's gravity is held at a third of its full 6, and the grace timer is kept
// at 0.2 instead of running out.
TEST_F(ZelvanModeMachine, a_disabled_hero_falls_lighter_and_regains_his_weight) {
  // A disabled AI's goal puts the machine to rest; back, it falls.
  zelvan_locomotion& l = ready();
  phys().on_floor = false;
  hero_ai().push_disable();
  for (int i = 0; i < 30; ++i) l.update_modes(dt);  // 0.5 s
  EXPECT_FLOAT_EQ(l.gravity_mod, 6.0f * 0.33333f);
  EXPECT_FLOAT_EQ(phys().gravity_multiplier, 6.0f * 0.33333f);
  EXPECT_FLOAT_EQ(l.control_grace_timer, 0.2f);
  hero_ai().pop_disable();
  l.activate_modes();
  // One step of 0.5 s brings back 1.5 of weight, a rate of 3 per second, so 1.99998 becomes
  // 3.49998. The same step exceeds the 0.2 s of grace, and the timer stops at 0 instead of going
  // negative.
  l.update_modes(0.5f);
  EXPECT_EQ(l.current_mode, M::FALL);
  EXPECT_NEAR(l.gravity_mod, 1.99998f + 1.5f, 1e-4f);
  EXPECT_NEAR(l.control_grace_timer, 0.0f, 1e-6f);
  // Rising, or on the floor, the full weight at once.
  phys().velocity.y = 1.0f;
  l.update_modes(dt);
  EXPECT_FLOAT_EQ(l.gravity_mod, 6.0f);
}

// The cap is compared with a downward velocity, so it has to be negative. The first frame turns 50
// into -50, after which a fall at -80 is held to -50 and one at -20 is left alone.
TEST_F(ZelvanModeMachine, a_positive_fall_speed_cap_is_turned_negative_and_holds_falls) {
  zelvan_locomotion& l = ready();
  l.set_num(packed_name("GRAVITY_VEL_CAP"), 50);
  float cap = 0;
  l.get_num(packed_name("GRAVITY_VEL_CAP"), cap);
  EXPECT_FLOAT_EQ(cap, 50.0f);  // as given until the machine's first frame
  l.current_mode = M::FALL;
  phys().on_floor = false;
  phys().velocity = vector3d(1, -80, 0);
  l.update_modes(dt);
  l.get_num(packed_name("GRAVITY_VEL_CAP"), cap);
  EXPECT_FLOAT_EQ(cap, -50.0f);
  EXPECT_FLOAT_EQ(phys().velocity.y, -50.0f);
  phys().velocity.y = -20.0f;
  l.update_modes(dt);
  EXPECT_FLOAT_EQ(phys().velocity.y, -20.0f);
}

// The capsule's bones and radius are set up when the mode differs from last_capsule_mode.
// Neighbouring rows use different modes, so each row's first frame has a change to act on.
TEST_F(ZelvanModeMachine, the_capsule_follows_the_mode_once_per_change) {
  zelvan_locomotion& l = ready();
  auto* c = static_cast<conglomerate*>(hero);
  const struct {
    M mode;
    const char* end;
    const char* base0;
    float radius;
  } rows[] = {{M::RUN, "BIP01 SPINE2", "BIP01 L CALF", 0.5f},
              {M::CRAWL, "BIP01 NECK", "BIP01 L FOOT", 0.35f},
              {M::HANG, "BIP01 NECK", "BIP01 L CALF", 0.35f},
              {M::ZIP, "BIP01 HEAD", "BIP01 L CALF", 0.3f},
              {M::FALL, "BIP01 SPINE2", "BIP01 L CALF", 0.5f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    l.current_mode = l.previous_mode = r.mode;
    phys().on_floor = r.mode != M::FALL;  // a fall on the floor lands
    phys().floor_offset = 1.0f;           // a crawl keeps to the floor a unit below the origin
    l.update_modes(dt);
    capsule_alter_sys* cap = hero_ai().capsule_alter;
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->mode, 2);
    EXPECT_EQ(l.last_capsule_mode, r.mode);
    EXPECT_FLOAT_EQ(cap->average_radius, r.radius);
    EXPECT_EQ(cap->end_nodes[0], c->get_member(pooled_string(r.end)));
    EXPECT_EQ(cap->base_nodes[0], c->get_member(pooled_string(r.base0)));
    // Not configured again while the mode stays.
    cap->set_avg_radius(9.0f);
    l.update_modes(dt);
    EXPECT_FLOAT_EQ(cap->average_radius, 9.0f);
  }
}

// Character collision is off while the hero rises in a jump or fall and back on when he descends,
// as the FALL rows with vy 2 and -2 show. The 0x1000 flag is lost only in the CRAWL row, the one
// with a special move in progress.
TEST_F(ZelvanModeMachine, collisions_and_physical_flags_by_mode) {
  zelvan_locomotion& l = ready();
  const struct {
    M mode;
    float vy;
    bool special;
    bool character, object, object_alt, hang_zip, special_crawl;
  } rows[] = {{M::RUN, 0, false, true, true, false, false, true},
              {M::FALL, 2, false, false, true, false, false, true},
              {M::FALL, -2, false, true, true, false, false, true},
              {M::JUMP, 2, false, false, true, false, false, true},
              {M::VEHICLE, 0, false, false, false, false, false, true},
              {M::HANG, 0, false, true, false, false, true, true},
              {M::ZIP, 0, false, true, false, true, true, true},
              {M::CRAWL, 0, true, true, false, false, false, false},
              {M::SWING, 0, false, true, true, false, false, true}};
  // The hero stays in VEHICLE only on a vehicle that wants him.
  entity* cart = make_entity("CART");
  ai_component& v = ai_of(cart);
  read(v, "goals: vehicle: chunkend chunkend");
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    if (r.mode == M::VEHICLE) {
      ASSERT_TRUE(mount_vehicle(hero_ai(), &v));
      // The raised priority makes the vehicle want its rider; otherwise the mode's check would
      // take him out of VEHICLE before the flags are read.
      v.find_goal(packed_name("VEHICLE"))->priority = 1002.0f;
    } else if (hero_ai().vehicle_link != nullptr && hero_ai().vehicle_link->vehicle != nullptr) {
      // The rows share one hero, so he is taken off the cart before the next mode is tried.
      dismount_vehicle(hero_ai());
    }
    l.current_mode = l.previous_mode = r.mode;
    l.zip_stage = 3;
    l.in_special_move = r.special;
    if (r.special) l.play("CROUCH_IDLE", 9, 0xa05);  // a move on slot 9 that outlasts the frames
    // A hang or zip that has ended waits in its mode while its last animation plays.
    hero->kill_anim(3);
    if (r.mode == M::HANG || r.mode == M::ZIP) l.play("CROUCH_IDLE", 3, 0xa05);
    phys().velocity = vector3d(0, r.vy, 0);
    // A row with no vertical speed stands on the floor, which keeps RUN from falling; the rising
    // and descending rows are airborne, which keeps FALL from landing.
    phys().on_floor = r.vy == 0;
    l.update_modes(dt);
    l.update_modes(dt);  // the special-crawl flag is set before the mode's check, so a frame later
    EXPECT_EQ((hero->flag_word1 & F1_CHARACTER_COLLISION) != 0, r.character);
    EXPECT_EQ((hero->flag_word1 & F1_OBJECT_COLLISION) != 0, r.object);
    EXPECT_EQ((hero->flag_word1 & F1_OBJECT_COLLISION_ALT) != 0, r.object_alt);
    EXPECT_EQ((phys().flags & 0x100) != 0, r.hang_zip);
    EXPECT_EQ((phys().flags & 0x1000) != 0, r.special_crawl);
  }
}

// A zip press starts a resting hero only if there is an anchor, so here he stays in UNSET. A jump
// press needs nothing and starts him at once.
TEST_F(ZelvanModeMachine, a_zip_press_with_nothing_to_zip_to_and_a_jump_press_start_the_resting_player) {
  zelvan_locomotion& l = ready();
  hero_ai().set_flags2(0x20, true);  // under the player's control
  press(191);
  l.update_modes(dt);
  EXPECT_EQ(l.current_mode, M::UNSET);  // no anchor to zip to
  // The release gets a frame of its own, so the zip control no longer reads as pressed when the
  // jump press arrives.
  release(191);
  l.update_modes(dt);
  press(184);
  l.update_modes(dt);
  // Started in RUN, whose exit check sees the same press.
  EXPECT_EQ(l.current_mode, M::JUMP);
  EXPECT_EQ(l.previous_mode, M::RUN);
  EXPECT_TRUE((hero_ai().get_flags2() & (0x10 | 0x40 | 0x200)) == (0x10 | 0x40 | 0x200));
}

// A jump press is accepted even while an action suspends the controls: the goal is told to release
// the action, and the suspension is lifted in the same frame.
TEST_F(ZelvanModeMachine, a_jump_press_during_an_action_releases_it) {
  zelvan_locomotion& l = ready();
  l.current_mode = l.previous_mode = M::RUN;
  goal->current_action = 7;
  l.controls_suspended = 1;
  press(184);
  l.update_modes(dt);
  EXPECT_EQ(goal->releases, 1);
  EXPECT_EQ(l.controls_suspended, 0);
}

// The sound's life is tied to the mode and not to a particular way out of the hang: RUN is written
// in directly, with no transition, and the next update still stops it.
TEST_F(ZelvanModeMachine, the_hang_sound_stops_once_the_hero_no_longer_hangs) {
  testing_support::aud_double sound;
  set_aud_layer(&sound);
  zelvan_locomotion& l = ready();
  const audSourceId source = sound.define_sound("HANG_LOOP");
  sound.load_sound("HANG_LOOP");
  l.hang_sound = sound.new_instance(source);
  sound.play_sound(l.hang_sound);
  // The instance is copied because the locomotion zeroes its own handle on stopping, and the
  // expected stop call needs the number.
  const audInstanceId playing = l.hang_sound;
  l.current_mode = l.previous_mode = M::HANG;
  l.update_modes(dt);
  EXPECT_EQ(l.hang_sound, playing);  // kept while hanging
  l.current_mode = l.previous_mode = M::RUN;
  l.update_modes(dt);
  EXPECT_EQ(l.hang_sound, 0);
  EXPECT_EQ(sound.calls.back(), "stop " + std::to_string(playing));
  // The audio double is a local, while the fixture tears down the hero later, so the global layer
  // must let go of it before the test returns.
  set_aud_layer(nullptr);
}

// Resting must leave nothing half done for the next activation: moves, wall push, button press,
// web line and the slot 2 animation are cleared, while gravity is left on. The mode he was in is
// kept in previous_mode.
TEST_F(ZelvanModeMachine, going_to_rest_clears_the_moves_and_buttons) {
  zelvan_locomotion& l = ready();
  l.current_mode = M::RUN;
  l.in_special_move = l.turn_180_active = l.run_start_playing = 1;
  l.wall_push_time = 0.3f;
  press(l.swing_button);
  l.web_line.get()->set_visible(true);
  hero->play_anim(2, pooled_string("run"), 0.0f, 0x4, 0);
  l.deactivate_modes();
  EXPECT_EQ(l.current_mode, M::UNSET);
  EXPECT_EQ(l.previous_mode, M::RUN);
  EXPECT_EQ(l.in_special_move + l.turn_180_active + l.run_start_playing, 0);
  EXPECT_EQ(l.wall_push_time, 0.0f);
  EXPECT_EQ(l.swing_button.down, 0);
  // Clearing the button drops its press but leaves it tied to control 192.
  EXPECT_EQ(l.swing_button.control_id, 192);
  EXPECT_FALSE(l.web_line.get()->is_visible());
  EXPECT_EQ(on(2), "");
  EXPECT_TRUE((phys().flags & physical_interface::GRAVITY) != 0);
}

// The slab's top at y = 0.5 lies above the level floor, so the probe meets the slab first. Finding
// it before the flag is set shows that the later refusal comes from F2_NONCRAWL alone and not from
// a missed hit.
TEST_F(ZelvanModeMachine, a_crawl_request_onto_a_noncrawl_surface_is_refused) {
  entity* slab = solid_entity("SLAB", vector3d(0, 0, 0), vector3d(-2, 0, -2), vector3d(2, 0.5f, 2));
  zelvan_locomotion& l = ready();
  hero->set_abs_position(vector3d(0, 1.5f, 0));
  l.set_desired_mode_oriented(M::CRAWL, vector3d(0, 0, 1), vector3d(0, 1, 0), true);
  line_query probe;
  ASSERT_TRUE(l.crawl_request_surface(probe));
  EXPECT_EQ(probe.hit_entity, slab);
  slab->flag_word2 |= F2_NONCRAWL;
  EXPECT_FALSE(l.crawl_request_surface(probe));
  l.current_mode = M::RUN;
  // The request made before the two probes is still pending, since probing does not consume it;
  // this update refuses it and leaves him in RUN.
  l.update_modes(dt);
  EXPECT_EQ(l.current_mode, M::RUN);
}

}  // namespace
}  // namespace zv
