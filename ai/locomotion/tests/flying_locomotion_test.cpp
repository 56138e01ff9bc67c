// The flying kinds: the physics mode's forces, impulses and braking, the accel and decel limits of
// a move, wall sliding, obstacle avoidance round and over a wall, the attitude, the helicopter's
// speed factors, turns and engine sounds, and the winged kind's speeds and flight animations.
#include "ai/locomotion/flying_locomotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "ai/locomotion/helicopter_locomotion.h"
#include "ai/locomotion/winged_locomotion.h"
#include "ai/testing/ai_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/testing/aud_double.h"
#include "visual/entity_anim.h"
#include "world/paths/path_graph.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using test::vec_near;

constexpr float pi = 3.1415927f;
constexpr float degree = pi / 180.0f;

// Kinds are built the way the game data builds them: flier() reads chunk text into a fresh AI and
// takes the locomotion object that the read left in ai.loco. base() instead constructs a plain
// flying_locomotion on an AI and keeps it in bases, so physics and avoidance can be tested without
// a kind's own behaviour on top.
class FlyingLocomotion : public testing_support::ai_test {
protected:
  FlyingLocomotion() {
    // The groups made by sound_groups() are written in lower case in the tests, while source_of()
    // is compared with these upper-case names.
    for (const char* s : {"HOVER", "FLY", "TURBO", "ACCEL", "DECEL", "TURBO_ACCEL", "TURBO_DECEL", "BANK_LEFT",
                          "BANK_RIGHT"})
      aud.define_sound(s);
    // The switch is static and so outlives a test. It is set on both here and in the destructor,
    // so a test that turns sound off cannot silence the next one.
    sound_ifc::enable_all(true);
  }
  ~FlyingLocomotion() override {
    sound_ifc::enable_all(true);
    // The bare fliers hold pointers to AIs made by make_ai, so they go before the entities.
    // Clearing both in the destructor body also means they are torn down while aud, level and
    // running, which are members, still exist.
    bases.clear();
    entities.clear();
  }

  // A flier of the kind's type with the extra keys, standing at the origin facing +z.
  template <class Kind>
  Kind& flier(const char* type, const std::string& keys = "", const char* name = "FLIER") {
    ai_component& ai = make_ai(name);
    // The extra keys land inside the locomotion chunk, whose end is the first chunkend; the second
    // closes the chunk read for the AI around it.
    read(ai, std::string("locomotion: type ") + type + " " + keys + " chunkend chunkend");
    auto* k = dynamic_cast<Kind*>(ai.loco);
    EXPECT_NE(k, nullptr);
    return *k;
  }
  helicopter_locomotion& heli(const std::string& keys = "", const char* name = "HELI") {
    return flier<helicopter_locomotion>("heli", keys, name);
  }
  winged_locomotion& winged(const std::string& keys = "", const char* name = "BIRD") {
    return flier<winged_locomotion>("winged", keys, name);
  }
  // A bare flying base on its own AI (goals reach the physics through any flying kind).
  flying_locomotion& base(const char* name = "BASE") {
    // The vector owns the flier through a pointer, so references handed out earlier stay valid
    // when a later call makes the vector grow. Names should differ between calls in one test, as
    // the table tests do by passing the row's label.
    bases.push_back(std::make_unique<flying_locomotion>(&make_ai(name)));
    return *bases.back();
  }
  // The body's sound groups, one sound each, named as the groups are.
  void sound_groups(entity* body, std::initializer_list<const char*> groups) {
    std::string text = "sound_groups:\n";
    // The group and its sound file share one name, so the source that an instance plays tells
    // which group was asked for.
    for (const char* g : groups) text += std::string("soundgrp: name ") + g + " history 0 sound: file " + g + " chunkend chunkend\n";
    text += "chunkend chunkend\n";
    chunk_file file;
    file.open(pooled_string(write_case(text).c_str()), chunk_file::open_read);
    create_sound_ifc(*body).read(file);
  }
  // The name of the source an instance plays ("" for none).
  std::string source_of(audInstanceId id) {
    // Zero stands for no sound, and an id the double cannot find is treated alike, so tests can
    // compare with an empty string instead of checking the id first.
    if (id == 0 || aud.find(id) == nullptr) return "";
    return aud.get_source_name(aud_instance_source(id));
  }
  bool stopped(audInstanceId id) const {
    // The whole logged line is compared, not a prefix, so stopping instance 12 is not taken for
    // stopping instance 1.
    const std::string line = "stop " + std::to_string(id);
    for (const std::string& c : aud.calls)
      if (c == line) return true;
    return false;
  }
  static void run(locomotion& l, int frames, float dt = 0.1f) {
    for (int i = 0; i < frames; ++i) l.frame_advance(dt);
  }

  testing_support::aud_double aud;
  testing_support::box_world level;
  // Built from level, so it must be declared after it; members are destroyed in reverse order,
  // which also takes it down before the box world goes.
  testing_support::box_level::installed running{level};
  std::vector<std::unique_ptr<flying_locomotion>> bases;
};

// ---- Physics mode ----

TEST_F(FlyingLocomotion, forces_and_impulses_need_physics_mode_and_switching_it_clears_them) {
  flying_locomotion& f = base();
  // Zero is the id for a refused force. Outside physics mode the calls change nothing: no record
  // is stored, the impulse leaves the speed at 0 and no brake starts.
  EXPECT_EQ(f.add_force(vector3d(1, 0, 0), 5, 1), 0u);
  EXPECT_EQ(f.add_force_at(7, vector3d(1, 0, 0), 5, 1), 0u);
  f.add_impulse(vector3d(1, 0, 0), 3);
  f.brake_over(1);
  EXPECT_TRUE(f.forces.empty());
  EXPECT_EQ(f.get_speed(), 0.0f);
  EXPECT_FALSE(f.is_braking());

  f.set_physics_mode(true);
  EXPECT_TRUE(f.is_cruising());  // physics mode flies a cruise
  const uint32_t a = f.add_force(vector3d(1, 0, 0), 5, 1);
  const uint32_t b = f.add_force(vector3d(0, 1, 0), 5, 1);
  const uint32_t c = f.add_force(vector3d(0, 0, 1), 5, 1);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  // Taking out the middle one of three tells an erase that closes the gap from one that swaps the
  // last record in: both leave a and c here, but the test fixes a at index 0 and c at index 1.
  f.remove_force(b);  // the others keep their order
  ASSERT_EQ(f.forces.size(), 2u);
  EXPECT_EQ(f.forces[0].id, a);
  EXPECT_EQ(f.forces[1].id, c);
  // Leaving the mode drops the forces as well, so none of them wakes up again when the mode is
  // next switched on.
  f.set_physics_mode(false);
  EXPECT_TRUE(f.forces.empty());
  EXPECT_FALSE(f.is_physics_mode());
  f.set_physics_mode(true);
  f.add_force(vector3d(0, 0, 1), 1, 1);
  f.stop_cruise();  // ending the cruise ends physics mode
  EXPECT_FALSE(f.is_physics_mode());
  EXPECT_TRUE(f.forces.empty());
}

TEST_F(FlyingLocomotion, a_force_in_the_same_direction_replaces_the_old_one_under_a_new_id) {
  flying_locomotion& f = base();
  f.set_physics_mode(true);
  const uint32_t first = f.add_force(vector3d(0, 0, 2), 3, 1);
  const uint32_t side = f.add_force(vector3d(1, 0, 0), 1, 1);
  // 0.999 of the same direction counts as the same; the record keeps its place.
  const uint32_t again = f.add_force(vector3d(0.02f, 0, 1), 7, 2);
  // The new direction (0.02, 0, 1) has length 1.0002, so its cosine with +z is about 0.9998, above
  // 0.999. The record at index 0 is overwritten in place, and the push to the side is left as it
  // was.
  ASSERT_EQ(f.forces.size(), 2u);
  EXPECT_NE(again, first);
  // A caller still holding the first id can no longer find or remove the push that replaced it.
  EXPECT_FALSE(f.has_force(first));
  EXPECT_TRUE(f.has_force(again));
  EXPECT_EQ(f.forces[0].id, again);
  EXPECT_EQ(f.forces[0].acceleration, 7.0f);
  // Directions are stored at unit length: the one passed in was 1.0002 long, which this tolerance
  // would reject, so the acceleration alone sets the strength.
  EXPECT_NEAR(f.forces[0].direction.length(), 1.0f, 1e-6f);
  EXPECT_EQ(f.forces[1].id, side);
  // A direction further off is a second push.
  f.add_force(vector3d(0.1f, 0, 1), 1, 1);
  // For (0.1, 0, 1) the cosine is 1 / sqrt(1.01), about 0.995, which falls below 0.999, so it is
  // stored as a third record.
  EXPECT_EQ(f.forces.size(), 3u);
}

TEST_F(FlyingLocomotion, a_force_set_by_id_keeps_a_known_id_and_gets_a_fresh_one_otherwise) {
  flying_locomotion& f = base();
  f.set_physics_mode(true);
  const uint32_t id = f.add_force(vector3d(1, 0, 0), 1, 1);
  // With a known id the record is rewritten and the id returned unchanged, even though the new
  // direction is at right angles to the old one. A caller can therefore steer one push from frame
  // to frame.
  EXPECT_EQ(f.add_force_at(id, vector3d(0, 1, 0), 4, 3), id);
  ASSERT_EQ(f.forces.size(), 1u);
  EXPECT_TRUE(vec_near(f.forces[0].direction, vector3d(0, 1, 0)));
  // Only one force has been added so far, so an id 100 further on belongs to no record. Callers
  // must keep the id that comes back, since the one they passed in is not adopted.
  const uint32_t unknown = id + 100;
  const uint32_t fresh = f.add_force_at(unknown, vector3d(0, 0, 1), 1, 1);
  EXPECT_NE(fresh, unknown);
  EXPECT_FALSE(f.has_force(unknown));
  EXPECT_TRUE(f.has_force(fresh));
}

TEST_F(FlyingLocomotion, force_ids_wrap_past_zero_to_one) {
  flying_locomotion& f = base();
  f.set_physics_mode(true);
  // The counter is a static member shared by all fliers, and it steps before it is handed out:
  // from max - 1 it gives max, then wraps to 0 and moves on to 1, because 0 means no force. Its
  // value carries over between tests, which is why the others compare ids rather than expect fixed
  // ones.
  flying_locomotion::force_id_counter = std::numeric_limits<uint32_t>::max() - 1;
  EXPECT_EQ(f.add_force(vector3d(1, 0, 0), 1, 1), std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(f.add_force(vector3d(0, 1, 0), 1, 1), 1u);
  EXPECT_FALSE(f.has_force(0));
}

TEST_F(FlyingLocomotion, forces_apply_for_their_time_and_expire_in_place) {
  flying_locomotion& f = base();
  // Far above the speeds reached here, so the speed limit takes no part in the sums below.
  f.set_max_speed(100);
  f.set_physics_mode(true);
  const uint32_t brief = f.add_force(vector3d(1, 0, 0), 10, 0.05f);
  const uint32_t lasting = f.add_force(vector3d(0, 1, 0), 2, 1.0f);
  // The brief force has 0.05 s left of a 0.1 s frame, so it gives 10 * 0.05 = 0.5 along x; the
  // lasting one gives 2 * 0.1 = 0.2 along y. Applying the whole frame to both would give 1.0 along
  // x.
  f.update_forces(0.1f);
  // The brief one gave only its 0.05 s and went; the other stays.
  EXPECT_TRUE(vec_near(f.velocity, vector3d(0.5f, 0.2f, 0), 1e-5f));
  EXPECT_FALSE(f.has_force(brief));
  ASSERT_TRUE(f.has_force(lasting));
  // The expired record was at index 0, so the lasting one has moved down into its place with 1.0 -
  // 0.1 s to go.
  EXPECT_NEAR(f.forces[0].time_left, 0.9f, 1e-5f);
  EXPECT_NEAR(f.get_speed(), std::sqrt(0.25f + 0.04f), 1e-5f);
}

TEST_F(FlyingLocomotion, brake_over_stops_at_once_or_brakes_at_speed_over_time) {
  struct row {
    float time;
    float after_one_second;
  } rows[] = {{0, 0}, {2, 5}, {0.5f, 0}};
  // The rate is the speed at the call divided by the time. From 10, a time of 2 brakes at 5 per
  // second and leaves 5 after one second; a time of 0.5 brakes at 20 per second and has long
  // stopped by then. A time of 0 divides by nothing and stops on the spot.
  for (const row& r : rows) {
    SCOPED_TRACE(r.time);
    flying_locomotion& f = base(("B" + std::to_string(r.time)).c_str());
    // Raised above the default limit of 6, which would otherwise cut the impulse of 10 and change
    // the brake rates.
    f.set_max_speed(50);
    f.set_physics_mode(true);
    f.add_impulse(vector3d(0, 0, 1), 10);
    // A sideways force that braking must drop: were it to live on, it would push the velocity off
    // z and keep the speed from reaching 0.
    f.add_force(vector3d(1, 0, 0), 1, 5);
    f.brake_over(r.time);
    EXPECT_TRUE(f.forces.empty());
    if (r.time <= 0) {
      EXPECT_FALSE(f.is_braking());
      EXPECT_EQ(f.get_speed(), 0.0f);
      EXPECT_TRUE(vec_near(f.velocity, vector3d(0, 0, 0)));
      continue;
    }
    EXPECT_NEAR(f.brake_rate, 10 / r.time, 1e-5f);
    for (int i = 0; i < 10; ++i) f.update_forces(0.1f);
    EXPECT_NEAR(f.get_speed(), r.after_one_second, 1e-4f);
    EXPECT_NEAR(f.velocity.z, r.after_one_second, 1e-4f);  // the direction stays
    // With these the total is 2.5 s, past the longest brake time of 2 s. The speed must land on
    // exactly 0, not pass through it into flying backwards, and the braking state must end by
    // itself.
    for (int i = 0; i < 15; ++i) f.update_forces(0.1f);
    EXPECT_EQ(f.get_speed(), 0.0f);
    EXPECT_FALSE(f.is_braking());
  }
}

TEST_F(FlyingLocomotion, a_new_push_cancels_braking_and_the_speed_is_held_to_its_limit) {
  flying_locomotion& f = base();
  f.set_physics_mode(true);
  f.add_impulse(vector3d(0, 0, 1), 4);
  f.brake_over(2);
  EXPECT_TRUE(f.is_braking());
  // From 4 the push would give 24, which is held to 6. The brake is dropped at the call itself,
  // with no update in between.
  f.add_impulse(vector3d(0, 0, 1), 20);
  EXPECT_FALSE(f.is_braking());
  EXPECT_FLOAT_EQ(f.get_speed(), 6.0f);  // max_speed is the run speed
  EXPECT_TRUE(vec_near(f.velocity, vector3d(0, 0, 6)));
  // The sign of a limit is ignored, so -3 means 3. The new limit also acts at once on the velocity
  // already there, shortening it from 6 to 3 along the same direction.
  f.set_max_speed(-3);
  EXPECT_EQ(f.get_max_speed(), 3.0f);
  EXPECT_TRUE(vec_near(f.velocity, vector3d(0, 0, 3)));
  f.brake_over(1);
  // A continuous force cancels the brake as an impulse does, already when it is added and before
  // it has had any time to act.
  f.add_force(vector3d(1, 0, 0), 1, 1);
  EXPECT_FALSE(f.is_braking());
  f.reset_physics();
  EXPECT_EQ(f.get_speed(), 0.0f);
  EXPECT_TRUE(f.forces.empty());
}

TEST_F(FlyingLocomotion, goals_reach_the_physics_through_the_ai_component) {
  helicopter_locomotion& h = heli();
  ai_component& ai = *h.owner;
  // Goals hold the AI component, not the flier, so each call here is made on the AI and its effect
  // is looked for on the locomotion object or through the AI's own queries.
  ai.set_physics_mode(true);
  ASSERT_TRUE(h.is_physics_mode());
  const uint32_t id = ai.add_force(vector3d(0, 0, 3), 2, 1);
  EXPECT_TRUE(ai.has_force(id));
  EXPECT_EQ(ai.add_force_at(id, vector3d(1, 0, 0), 2, 1), id);
  ai.remove_force(id);
  EXPECT_FALSE(ai.has_force(id));
  ai.add_impulse(vector3d(0, 0, 1), 4);
  EXPECT_TRUE(vec_near(ai.velocity(), vector3d(0, 0, 4)));
  ai.brake_over(2);
  EXPECT_TRUE(ai.is_braking());
  ai.cancel_brake();
  EXPECT_FALSE(ai.is_braking());
  ai.add_force(vector3d(0, 1, 0), 1, 1);
  ai.clear_forces();
  EXPECT_TRUE(h.forces.empty());
  ai.reset_physics();
  EXPECT_EQ(ai.get_speed(), 0.0f);
  // A walker has no flying physics: the defaults answer.
  ai_component& walker = make_ai("WALKER");
  read(walker, "locomotion: type walk chunkend chunkend");
  // Code that pushes an AI need not ask first whether it flies: a walking kind answers 0, the same
  // id as a refused force, and a zero velocity.
  EXPECT_EQ(walker.add_force(vector3d(1, 0, 0), 1, 1), 0u);
  EXPECT_TRUE(vec_near(walker.velocity(), vector3d(0, 0, 0)));
}

// ---- Moves ----

TEST_F(FlyingLocomotion, accel_and_decel_limit_how_fast_the_move_speed_changes) {
  struct row {
    const char* what;
    float accel, decel;
    vector3d previous;  // move_velocity before
    vector3d asked;     // the frame's displacement at dt 0.1
    vector3d moved;
  } rows[] = {
      {"accel holds back the start", 2, -1, {0, 0, 0}, {0, 0, 1}, {0, 0, 0.02f}},
      {"within accel", 200, -1, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}},
      {"unlimited", -1, -1, {0, 0, 0}, {0, 0, 3}, {0, 0, 3}},
      {"decel holds back the stop", -1, 5, {0, 0, 10}, {0, 0, 0.2f}, {0, 0, 0.95f}},
      {"a zero request coasts on", -1, 5, {10, 0, 0}, {0, 0, 0}, {0.95f, 0, 0}},
      {"decel of 0 is unlimited", -1, 0, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    flying_locomotion& f = base(r.what);
    entity* body = f.get_entity();
    f.accel = r.accel;
    f.decel = r.decel;
    f.move_velocity = r.previous;
    f.fly_move(r.asked, 0.1f);
    EXPECT_TRUE(vec_near(body->get_abs_position(), r.moved, 1e-4f));
    // The velocity kept for the next frame is the limited one, not the one asked for; otherwise
    // the next frame would measure its change from a speed the body never had.
    EXPECT_TRUE(vec_near(f.move_velocity, r.moved * 10.0f, 1e-3f));
  }
}

TEST_F(FlyingLocomotion, a_frame_of_no_time_moves_nothing_and_keeps_the_velocity_finite) {
  // A move's speed is its displacement over dt, so a dt of 0 would give an infinite speed, and a
  // negative one would turn it round. Both frames are skipped whole: position and stored velocity
  // stay as they were.
  for (float dt : {0.0f, -0.1f}) {
    SCOPED_TRACE(dt);
    flying_locomotion& f = base(dt == 0 ? "ZERO" : "NEGATIVE");
    f.accel = 2;
    f.decel = 3;
    f.move_velocity = vector3d(0, 0, 4);
    f.fly_move(vector3d(0, 0, 1), dt);
    EXPECT_TRUE(vec_near(f.get_entity()->get_abs_position(), vector3d(0, 0, 0)));
    EXPECT_TRUE(vec_near(f.move_velocity, vector3d(0, 0, 4)));
  }
  // A helicopter stepped at a time factor of 0 stays put with a finite velocity.
  helicopter_locomotion& h = heli();
  // A move is under way here, so the frame runs the helicopter's steering as well and not just
  // fly_move. One value that is not finite would spread to the position and stay there.
  h.goto_point(vector3d(0, 0, 20), 1, true, false, false);
  h.frame_advance(0.0f);
  const vector3d p = h.get_entity()->get_abs_position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_TRUE(vec_near(p, vector3d(0, 0, 0)));
  EXPECT_TRUE(std::isfinite(h.velocity.z));
}

TEST_F(FlyingLocomotion, a_move_into_a_wall_slides_along_it_and_side_probes_nudge_off_walls) {
  level.add_box(vector3d(-50, -50, 5), vector3d(50, 50, 6));  // a wall across +z, face at z 5
  flying_locomotion& f = base();
  entity* body = f.get_entity();
  f.flying_avoid_rad = 0;  // no side probes, the slide at radius 0
  // Unhindered, the step would end at z 8, beyond the face at z 5. The x part of 3 survives in
  // full, so the body is not stopped dead by a slanting contact.
  f.fly_move(vector3d(3, 0, 8), 0.1f);
  // The push into the wall is gone; 0.1 is left off its face and the slide goes on along x.
  EXPECT_NEAR(body->get_abs_position().x, 3.0f, 1e-4f);
  EXPECT_LT(body->get_abs_position().z, 5.0f);

  level.add_box(vector3d(1, -50, -50), vector3d(2, 50, 50));  // a wall to the body's -x side... at +x 1
  flying_locomotion& g = base("SIDE");
  // The body stands at the origin and the new box's face is 1 away, inside the probe's reach of
  // 1.5. The forward step of 0.1 stays far from the first wall, so the sideways shift comes from
  // the probe alone.
  g.flying_avoid_rad = 1.5f;
  g.fly_move(vector3d(0, 0, 0.1f), 0.1f);
  // The wall within 1.5 on the +x side nudges the body 2 * dt toward -x.
  EXPECT_NEAR(g.get_entity()->get_abs_position().x, -0.2f, 1e-4f);
}

// ---- Avoidance ----

TEST_F(FlyingLocomotion, a_wall_ahead_and_across_the_way_is_circled_along_its_face_or_climbed) {
  struct row {
    const char* what;
    float x;  // where the row's wall and flier stand
    float wall_top;
    bool climbing;
  } rows[] = {{"too high to top within 100: circle", 0, 500, false}, {"low enough: climb", 200, 8, true}};
  // All walls are placed before a flier is tried, with the rows 200 apart. The walls reach 40 to
  // each side, which leaves a gap of 120, so neither flier meets the other row's wall.
  for (const row& r : rows) level.add_box(vector3d(r.x - 40, -20, 8), vector3d(r.x + 40, r.wall_top, 9));
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    flying_locomotion& f = base(r.what);
    const vector3d p(r.x, 0, 0);
    f.get_entity()->set_abs_position(p);
    f.avoidance_radius = 1;
    const vector3d goal(r.x - 4, 0, 30);  // behind the wall (face at z 8, normal -z), a little to the left
    // The first call finds the wall, chooses between circling and climbing and stores the face's
    // normal and the side to take. The goal lies at -4 in x from the flier, so the side is -x. The
    // point returned is the same for both choices.
    const vector3d steer = f.avoid_obstacles(goal);
    EXPECT_TRUE(f.avoiding);
    EXPECT_EQ(f.avoid_climbing, r.climbing);
    EXPECT_EQ(f.avoid_circling, !r.climbing);
    EXPECT_TRUE(vec_near(f.avoid_wall_normal, vector3d(0, 0, -1)));
    // Toward the goal's side along the face.
    EXPECT_TRUE(vec_near(f.avoid_side, vector3d(-1, 0, 0)));
    // The steering point goes 3 off the face and 20 along it.
    EXPECT_TRUE(vec_near(steer, p + vector3d(-20, 0, -3), 1e-4f));
    // The second call works from the state stored by the first one, and here the two choices part.
    const vector3d next = f.avoid_obstacles(goal);
    if (!r.climbing) {
      // Circling goes on along the same face, at the goal's height.
      EXPECT_TRUE(f.avoid_circling);
      EXPECT_TRUE(vec_near(next, p + vector3d(-20, goal.y, -3), 1e-4f));
    } else {
      EXPECT_TRUE(f.avoid_climbing);
      // The way to the goal, (-4, 0, 30), is about 30.27 long, so 5 along it is (-0.66, 0, 4.96).
      // With the 20 up, the steering point lies at about (-0.66, 20, 4.96) from the flier: steep
      // enough to rise before the wall is reached.
      EXPECT_TRUE(vec_near(next, p + vector3d(-4, 30, 30) * 0.0f + vector3d(0, 20, 0) +
                                     vector3d(-4, 0, 30) * (5.0f / std::sqrt(16.0f + 900.0f)),
                           1e-3f));  // 5 toward the goal and 20 up
    }
  }
}

TEST_F(FlyingLocomotion, the_steering_point_keeps_its_clearance_from_floor_and_ceiling) {
  level.add_box(vector3d(-50, -10, -50), vector3d(50, 0, 50));  // floor top at 0
  level.add_box(vector3d(-50, 10, -50), vector3d(50, 20, 50));  // ceiling at 10
  flying_locomotion& f = base();
  f.get_entity()->set_abs_position(vector3d(0, 3, 0));
  f.avoidance_radius = 5;
  // Held 5 above the floor, then lifted 5 more by the floor sloping into the way ahead.
  EXPECT_NEAR(f.avoid_obstacles(vector3d(0, -5, 40)).y, 10.0f, 1e-4f);
  f.get_entity()->set_abs_position(vector3d(0, 7, 0));
  // Held 5 below the ceiling, then lowered 5 more by the ceiling ahead.
  EXPECT_NEAR(f.avoid_obstacles(vector3d(0, 30, 40)).y, 0.0f, 1e-4f);
  f.get_entity()->set_abs_position(vector3d(0, 5, 0));
  // From y 5 both surfaces are 5 away, more than the radius of 4, so neither rule touches the
  // goal's height.
  f.avoidance_radius = 4;  // clear of both: the goal stands
  EXPECT_NEAR(f.avoid_obstacles(vector3d(0, 6, 40)).y, 6.0f, 1e-4f);
  EXPECT_FALSE(f.avoiding);
}

TEST_F(FlyingLocomotion, a_helicopter_flies_round_a_high_wall_and_over_a_low_one_without_touching_them) {
  struct row {
    const char* what;
    float x;  // where the row's wall and flier stand
    float wall_top;
    float goal_x;  // off the row's x
    bool climbs;
  } rows[] = {{"round the end on the goal's side", 0, 500, 16, false}, {"over", 200, 6, 0, true}};
  // In the first row the goal lies at x 16, beyond the wall's end at 12, and the top at 500 rules
  // out climbing. In the second the goal is straight behind a wall whose top is at 6, so going
  // over is the short way.
  for (const row& r : rows) level.add_box(vector3d(r.x - 12, -20, 15), vector3d(r.x + 12, r.wall_top, 16));
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const vector3d wall_min(r.x - 12, -20, 15), wall_max(r.x + 12, r.wall_top, 16);
    helicopter_locomotion& h = heli("avoidance_radius 2 run_speed 6", r.what);
    entity* body = h.get_entity();
    body->set_abs_position(vector3d(r.x, 0, 0));
    const vector3d goal(r.x + r.goal_x, 0, 35);
    ASSERT_TRUE(h.goto_point(goal, 2, true, false, false));
    bool climbed = false, circled = false, inside = false;
    int frames = 0;
    // The cap of 2000 frames is 100 s of flight, so a flier that circles for ever fails the check
    // on moving below instead of hanging the test.
    while (h.moving && frames < 2000) {
      h.frame_advance(0.05f);
      const vector3d p = body->get_abs_position();
      // Positions are sampled once a frame. At run_speed 6 a frame covers 0.3, less than the
      // wall's thickness of 1, so a flight through it would be caught inside. The comparisons are
      // strict, so lying exactly on a face does not count.
      inside |= p.x > wall_min.x && p.x < wall_max.x && p.y > wall_min.y && p.y < wall_max.y && p.z > wall_min.z &&
                p.z < wall_max.z;
      climbed |= h.avoid_climbing;
      circled |= h.avoiding && h.avoid_circling;
      ++frames;
    }
    EXPECT_FALSE(h.moving);
    EXPECT_FALSE(inside);
    // The flags are gathered over the whole flight, so this also demands that the other way was
    // never tried, not merely that the right one was used at some time.
    EXPECT_EQ(climbed, r.climbs);
    EXPECT_EQ(circled, !r.climbs);
    const vector3d d = body->get_abs_position() - goal;
    // Arrival is measured on the horizontal plane, against the radius of 2 squared, so height left
    // over from a climb does not count against it.
    EXPECT_LE(d.x * d.x + d.z * d.z, 4.0f + 1e-3f);
  }
}

TEST_F(FlyingLocomotion, a_blocked_straight_way_takes_the_flying_route_graph) {
  level.add_box(vector3d(-30, -20, 15), vector3d(30, 500, 16));
  auto graph = std::make_unique<path_graph>();
  // The nodes run past the wall's end at x 30: out to x 40 in front of it, along to z 25 behind it
  // and back to x 5 near the goal. Linking neighbours gives a single chain of three edges, so a
  // route from start to goal must use all four nodes.
  for (const vector3d& at : {vector3d(0, 0, 5), vector3d(40, 0, 5), vector3d(40, 0, 25), vector3d(5, 0, 28)})
    graph->add_node(at, 0);
  for (int i = 0; i < 3; ++i) graph->add_edge(graph->node_at(i), graph->node_at(i + 1), 0, 1);
  // The world gets a plain pointer and the graph belongs to this test, so the pointer is taken off
  // again before the graph is destroyed at the end of the test.
  world->aux_fly_path = graph.get();
  helicopter_locomotion& h = heli("avoidance_radius 1 run_speed 6");
  entity* body = h.get_entity();
  const vector3d goal(5, 0, 30);
  ASSERT_TRUE(h.goto_point(goal, 1.5f, true, false, false));
  EXPECT_TRUE(h.on_planned_path);
  EXPECT_EQ(h.route.nodes.size(), 4u);
  float widest = 0;
  bool inside = false;
  for (int frames = 0; h.moving && frames < 3000; ++frames) {
    h.frame_advance(0.05f);
    const vector3d p = body->get_abs_position();
    widest = std::fmax(widest, p.x);
    inside |= p.x > -30 && p.x < 30 && p.z > 15 && p.z < 16;
  }
  EXPECT_FALSE(h.moving);
  EXPECT_FALSE(inside);
  // The wall ends at 30, so a flight that merely slipped round its end could stay below 35; the
  // nodes at x 40 draw the body further out.
  EXPECT_GT(widest, 35.0f);  // went by the graph's far corner
  world->aux_fly_path = nullptr;

  // An open way plans nothing.
  helicopter_locomotion& open = heli("", "OPEN");
  world->aux_fly_path = graph.get();
  // The graph is installed again, so the missing plan is down to the clear way behind the body and
  // not to a missing graph.
  open.goto_point(vector3d(0, 0, -20), 1, true, false, false);
  EXPECT_FALSE(open.on_planned_path);
  world->aux_fly_path = nullptr;
}

TEST_F(FlyingLocomotion, bank_poses_follow_the_bank_on_channel_three) {
  helicopter_locomotion& h = heli("animation_banking bank_speed 1");
  entity* body = h.get_entity();
  clip(body, "BANK_LEFT", "bank_left", 2.0f);
  clip(body, "BANK_RIGHT", "bank_right", 2.0f);
  h.jockeying = true;  // keeps the targets while standing
  h.target_bank = h.max_bank;
  h.kind_step(0.1f);
  // With bank_speed 1 a frame of 0.1 s banks by 0.1. Positive bank picks the right-hand pose and
  // negative the left.
  ASSERT_NE(body->get_anim(3), nullptr);
  EXPECT_EQ(std::string(body->get_anim(3)->name.c_str()), "bank_right.anml");
  // The clip does not play by itself. Its time is set from the bank: 0.1 of a max_bank of about
  // 1.047 puts the 2 s clip at about 0.19 s.
  EXPECT_EQ(body->get_anim(3)->timescale, 0.0f);
  // Posed at the bank's share of max_bank along the clip.
  EXPECT_NEAR(body->get_anim(3)->time, 2.0f * 0.1f / h.max_bank, 1e-4f);
  h.target_bank = -h.max_bank;
  // Three steps take the bank from 0.1 back through level to about -0.2, so the pose has to change
  // sides during the run.
  for (int i = 0; i < 3; ++i) h.kind_step(0.1f);
  ASSERT_NE(body->get_anim(3), nullptr);
  EXPECT_EQ(std::string(body->get_anim(3)->name.c_str()), "bank_left.anml");
  // Less than the 0.1 a step can cover, so the bank must stop at exactly 0 and not swing over to
  // the other side, which would start the opposite pose.
  h.current_bank = 0.05f;
  h.target_bank = 0;
  h.kind_step(0.1f);  // back to level: the pose goes
  EXPECT_EQ(h.current_bank, 0.0f);
  EXPECT_TRUE(body->get_anim(3) == nullptr || body->anim_finished(3));
  h.jockeying = false;
}

// ---- Attitude ----

TEST_F(FlyingLocomotion, standing_still_eases_bank_and_forward_based_pitch_back_to_level) {
  helicopter_locomotion& h = heli();
  h.current_bank = 0.5f;
  h.current_pitch = -0.2f;
  h.frame_advance(0.1f);
  // pi/6 per second each: 0.0524 a frame of 0.1.
  EXPECT_NEAR(h.current_bank, 0.5f - pi / 60, 1e-5f);
  EXPECT_NEAR(h.current_pitch, -0.2f + pi / 60, 1e-5f);
  // Ten frames are enough for the bank (0.5 / 0.0524 is about 9.5) and four for the pitch. The
  // rest show that both stay at exactly 0 and do not hunt around it.
  run(h, 20);
  EXPECT_EQ(h.current_bank, 0.0f);
  EXPECT_EQ(h.current_pitch, 0.0f);
  // Level again, the body's rows are upright.
  const po* m = h.get_entity()->get_abs_po();
  // Element 5 is the vertical part of the body's up row, which is 1 only when the body is neither
  // banked nor pitched.
  EXPECT_NEAR(m->m[5], 1.0f, 1e-5f);
}

TEST_F(FlyingLocomotion, the_attitude_banks_first_then_pitches_then_yaws) {
  flying_locomotion& f = base();
  entity* body = f.get_entity();
  po facing_x;
  facing_x.make_rotate_y(-pi / 2);  // nose along +x
  body->set_abs_po(facing_x);
  f.jockeying = true;  // full horizontal factor
  f.target_pitch = -0.3f;
  f.target_bank = 0.4f;
  // At 10 radians per second a frame of 0.1 s can turn by 1, more than either target, so one step
  // lands on both angles.
  f.pitch_speed = f.bank_speed = 10;
  f.attitude_step(0.1f);
  po want, x, z, y;
  y.make_rotate_y(-pi / 2);
  x.make_rotate_x(-0.3f);
  z.make_rotate_z(0.4f);
  // The product is built from the yaw outwards: pitch times yaw, then bank times the result, so
  // the bank acts first in the body's own frame. Rotations do not commute, so with the yaw and
  // both angles non-zero another order gives a different matrix.
  x.multiply(y, want);
  z.multiply(want, want);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(body->get_abs_po()->m[i], want.m[i], 1e-5f) << i;
}

// ---- Keys and named values ----

TEST_F(FlyingLocomotion, the_flying_keys_and_named_values_read_and_write_their_members) {
  helicopter_locomotion& h =
      heli("accel 3 decel 4 pitch_speed_deg 90 bank_speed 2 avoidance_radius 7 max_bank_deg 45 no_code_banking "
           "animation_banking pitch_base_up avoid_entities force_col_checks flying_avoid_rad 0.5 walk_pitch_deg 10 "
           "run_pitch 0.7 run_speed 9");
  EXPECT_EQ(h.accel, 3.0f);
  EXPECT_EQ(h.decel, 4.0f);
  EXPECT_NEAR(h.pitch_speed, pi / 2, 1e-5f);
  EXPECT_EQ(h.bank_speed, 2.0f);
  EXPECT_EQ(h.avoidance_radius, 7.0f);
  EXPECT_NEAR(h.max_bank, pi / 4, 1e-5f);
  EXPECT_FALSE(h.code_banking);
  EXPECT_TRUE(h.animation_banking);
  // pitch_base_up is the opposite of the helicopter's default and clears the flag; there is no
  // separate member for it to set.
  EXPECT_FALSE(h.pitch_base_forward);
  EXPECT_TRUE(h.avoid_entities);
  EXPECT_EQ(h.probe_flags(), 0x2003u);
  EXPECT_TRUE(h.force_col_checks);
  EXPECT_EQ(h.flying_avoid_rad, 0.5f);
  EXPECT_NEAR(h.walk_pitch, 10 * degree, 1e-5f);
  EXPECT_EQ(h.run_pitch, 0.7f);
  EXPECT_EQ(h.get_max_speed(), 9.0f);  // the base's run speed sets the limit

  // A flag is on when its value, cut to a whole number, is not 0: 0.9 cuts to 0 and is off, -1.5
  // cuts to -1 and is on. NaN and 1e30 count as off, while 3e9, past the signed 32-bit range,
  // still counts as on.
  struct row {
    float value;
    bool on;
  } rows[] = {{1, true}, {0.9f, false}, {-1.5f, true}, {std::numeric_limits<float>::quiet_NaN(), false},
              {3e9f, true}, {1e30f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_TRUE(h.set_num(packed_name("PITCH_BASE_FORWARD"), r.value));
    EXPECT_EQ(h.pitch_base_forward, r.on);
    // Starts at a value that neither state gives, so the check fails if get_num answers true
    // without writing.
    float out = -1;
    EXPECT_TRUE(h.get_num(packed_name("PITCH_BASE_FORWARD"), out));
    EXPECT_EQ(out, r.on ? 1.0f : 0.0f);
  }
  float out = 0;
  EXPECT_TRUE(h.set_num(packed_name("BANK_MOD"), 0.5f));
  EXPECT_TRUE(h.get_num(packed_name("BANK_MOD"), out));
  EXPECT_EQ(out, 0.5f);
  EXPECT_TRUE(h.set_num(packed_name("WALK_PITCH"), 0.3f));
  EXPECT_EQ(h.walk_pitch, 0.3f);
  // A name the flying kinds do not know is passed on to the base. False comes back only when
  // nobody knows it, so a true answer means the name was found, whatever became of the value.
  EXPECT_TRUE(h.set_num(packed_name("PATROL_RADIUS"), 4));  // the base's names still answer
  EXPECT_FALSE(h.set_num(packed_name("NO_SUCH_NAME"), 1));

  std::unique_ptr<locomotion> copy(h.clone(&make_ai("COPY")));
  auto* c = dynamic_cast<helicopter_locomotion*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->run_pitch, 0.7f);
  EXPECT_EQ(c->flying_avoid_rad, 0.5f);
  // The original was set to 0.5 above, so 1.0 shows that the clone starts from the default. Values
  // read from keys, such as run_pitch, do carry over.
  EXPECT_EQ(c->bank_mod, 1.0f);  // not copied
  EXPECT_EQ(c->get_max_speed(), 9.0f);
}

TEST_F(FlyingLocomotion, the_kinds_start_with_their_own_settings) {
  helicopter_locomotion& h = heli();
  EXPECT_EQ(h.kind, locomotion::HELICOPTER);
  // The angles are held in radians: 60 degrees of bank and 15 of pitch for the helicopter, against
  // 90 of bank and no pitch at all for the winged kind. An accel of -1 means no limit.
  EXPECT_NEAR(h.max_bank, pi / 3, 1e-6f);
  EXPECT_NEAR(h.max_pitch, pi / 12, 1e-6f);
  EXPECT_TRUE(h.pitch_base_forward);
  EXPECT_EQ(h.jockey_speed, 10.0f);
  winged_locomotion& w = winged();
  EXPECT_EQ(w.kind, locomotion::WINGED);
  EXPECT_EQ(w.max_pitch, 0.0f);
  EXPECT_NEAR(w.max_bank, pi / 2, 1e-6f);
  EXPECT_EQ(w.accel, -1.0f);
  EXPECT_EQ(w.get_max_speed(), 6.0f);
}

// ---- Helicopter ----

TEST_F(FlyingLocomotion, the_helicopter_slows_by_how_far_its_steering_point_lies_off_the_nose) {
  helicopter_locomotion& h = heli();
  struct row {
    const char* rule;
    bool cruising, avoiding, run;
    float degrees, dist, factor;
  } rows[] = {
      {"a: avoiding", false, true, true, 32.5f, 50, 0.5f},
      {"b: near, 55 degrees stops it", false, false, false, 55, 15, 0},
      {"b: near, 10 degrees is full speed", false, false, false, 10, 12, 1},
      {"c: far, running", false, false, true, 60, 40, 0.5f},
      {"c: far, walking", false, false, false, 105, 40, 0.5f},
      {"d: mid, running", false, false, true, 22.5f, 20, 0.5f},
      {"d: mid, walking", false, false, false, 60, 20, 0},
      {"d: cruising", true, false, false, 37.5f, 0, 0.5f},
      {"none: close and straight", false, false, true, 5, 5, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.rule);
    h.cruising = r.cruising;
    h.avoiding = r.avoiding;
    h.run = r.run;
    EXPECT_NEAR(h.speed_factor(r.degrees * degree, r.dist), r.factor, 1e-5f);
  }
  h.cruising = false;
}

TEST_F(FlyingLocomotion, the_helicopter_turns_faster_near_its_destination_but_not_inside_its_radius) {
  struct row {
    float target_z, radius;
    float height;  // of the target: one high above is not reached inside the radius
    // The base limit is 5 * 0.1 = 0.5, scaled by 1 + 1 / (d * d - r * r). For d 3 and r 1 that is
    // 1 + 1/8, giving 0.5625. Inside or exactly on the radius the divisor would be negative or 0,
    // so the plain 0.5 holds. The distance is horizontal: counting the height of 5 would bring the
    // boost back in the third and fourth rows.
    float limit;   // of the turn in one frame of 0.1 at turn_rate 5
  } rows[] = {{3, 1, 0, (1.0f / 8 + 1) * 0.5f},
              {1.5f, 1, 0, (1.0f / 1.25f + 1) * 0.5f},
              {2, 2.5f, 5, 0.5f},
              {2.5f, 2.5f, 5, 0.5f},
              {30, 1, 0, (1.0f / 899 + 1) * 0.5f}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.target_z);
    helicopter_locomotion& h = heli("", ("H" + std::to_string(n++)).c_str());
    // Far off the nose to the right, so the whole limit is used.
    const vector3d target(-r.target_z, r.height, 0);
    // The move is set up field by field and not through goto_point, so the step sees exactly the
    // row's distance and radius. The target lies 90 degrees off the nose, about 1.57, which is
    // more than the largest limit of 0.9.
    h.moving = true;
    h.move_target = target;
    h.move_radius = r.radius;
    h.move_start = vector3d(0, 0, -100);
    h.last_position = h.get_entity()->get_abs_position();
    const float before = locomotion::yaw_of(h.get_entity()->get_abs_po()->get_z_facing());
    h.kind_step(0.1f);
    const float after = locomotion::yaw_of(h.get_entity()->get_abs_po()->get_z_facing());
    EXPECT_NEAR(after - before, r.limit, 1e-4f);
  }
}

TEST_F(FlyingLocomotion, the_helicopter_flies_nose_first_pitching_down_by_its_gait) {
  struct row {
    bool run;
    float pitch;
  } rows[] = {{false, pi / 12}, {true, pi / 6}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.run);
    helicopter_locomotion& h = heli("pitch_speed 100", r.run ? "RUNNER" : "WALKER");
    entity* body = h.get_entity();
    ASSERT_TRUE(h.goto_point(vector3d(0, 0, 60), 1, r.run, false, false));
    // The gait chosen in goto_point sets the pitch limit, 15 degrees when walking and 30 when
    // running, before any frame has run.
    EXPECT_NEAR(h.max_pitch, r.pitch, 1e-6f);
    run(h, 3);
    // Nose down is negative pitch. A pitch_speed of 100 lets it arrive in the first frame, so
    // three frames are plenty.
    EXPECT_NEAR(h.current_pitch, -r.pitch, 1e-5f);
    EXPECT_NEAR(body->get_abs_position().x, 0.0f, 1e-4f);  // never sideways
    EXPECT_NEAR(body->get_abs_position().z, 3 * (r.run ? 0.6f : 0.2f), 1e-3f);
  }
  // A steering point abeam: the body turns first and hardly moves (55 degrees off within 15 stops it).
  helicopter_locomotion& h = heli("", "ABEAM");
  // The target lies about 87 degrees off the nose at a distance of about 10, so the speed factor
  // is 0 and the first frame is spent turning.
  h.goto_point(vector3d(-10, 0, 0.5f), 1, false, false, false);
  h.frame_advance(0.1f);
  EXPECT_NEAR(h.get_entity()->get_abs_position().length(), 0.0f, 1e-4f);
  EXPECT_LT(h.target_bank, 0.0f);  // banks into the left turn
}

TEST_F(FlyingLocomotion, the_engine_sounds_follow_their_state_table) {
  helicopter_locomotion& h = heli();
  entity* body = h.get_entity();
  sound_groups(body, {"hover", "fly", "turbo", "accel", "decel", "turbo_accel", "turbo_decel"});
  struct row {
    const char* event;
    const char* transition;  // the one-shot it plays
    float time;              // until the next loop starts
    const char* then_loop;
  } rows[] = {
      {"begin_move", "ACCEL", 0.35f, "FLY"},
      {"start_turbo", "TURBO_ACCEL", 0.75f, "TURBO"},
      {"end_turbo while moving", "TURBO_DECEL", 0.35f, "FLY"},
      {"end_move", "DECEL", 0.35f, "HOVER"},
      {"end_turbo standing", "TURBO_DECEL", 0.35f, "HOVER"},
  };
  h.first_frame_hook();
  EXPECT_EQ(source_of(h.loop_sound), "HOVER");
  // One helicopter runs through the rows in order, since each event starts from the state the last
  // one left: turbo begins during the move, ends while it still moves, and then the move itself
  // ends. The last row calls end_turbo when turbo is already over, and the transition still plays.
  for (const row& r : rows) {
    SCOPED_TRACE(r.event);
    const std::string e = r.event;
    if (e == "begin_move") h.goto_point(vector3d(0, 0, 100), 1, false, false, false);
    if (e == "start_turbo") h.start_turbo();
    if (e == "end_turbo while moving" || e == "end_turbo standing") h.end_turbo();
    if (e == "end_move") h.end_move();
    EXPECT_EQ(source_of(h.transition_sound), r.transition);
    EXPECT_NEAR(h.transition_time, r.time, 1e-6f);
    const audInstanceId old_loop = h.loop_sound;
    // The loop changes only once the transition has run out.
    h.kind_step(r.time - 0.05f);
    EXPECT_EQ(h.loop_sound, old_loop);
    h.kind_step(0.1f);
    EXPECT_EQ(source_of(h.loop_sound), r.then_loop);
    // Holds in the last row too, where hover follows hover: the old instance is stopped and a new
    // one started, even though the sound is the same.
    EXPECT_TRUE(stopped(old_loop));
  }
}

TEST_F(FlyingLocomotion, a_new_loop_fades_in_over_two_seconds) {
  helicopter_locomotion& h = heli();
  sound_groups(h.get_entity(), {"hover"});
  h.first_frame_hook();
  ASSERT_NE(h.loop_sound, 0);
  EXPECT_EQ(aud.find(h.loop_sound)->volume, 0.0f);
  struct row {
    float after, volume;
  } rows[] = {{0.5f, 0.25f}, {1.0f, 0.5f}, {1.9f, 0.95f}, {2.0f, 1.0f}, {3.0f, 1.0f}};
  float t = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.after);
    // The volume grows as time / 2, so 0.5 s gives 0.25. The small margin is there because t is a
    // sum of float steps of 0.1, and rounding could otherwise add one more frame.
    while (t < r.after - 1e-4f) {
      h.kind_step(0.1f);
      t += 0.1f;
    }
    EXPECT_NEAR(h.loop_volume, r.volume, 1e-4f);
    EXPECT_NEAR(aud.find(h.loop_sound)->volume, r.volume, 1e-4f);
  }
  EXPECT_EQ(h.loop_fade, 0.0f);
}

TEST_F(FlyingLocomotion, a_missing_group_is_never_tried_again_and_silence_marks_nothing_missing) {
  helicopter_locomotion& h = heli();
  sound_groups(h.get_entity(), {"hover", "accel"});  // no "fly"
  h.first_frame_hook();
  h.goto_point(vector3d(0, 0, 100), 1, false, false, false);
  // Long enough to outlast the 0.35 s of the accel transition, so the fly loop is asked for and
  // its group found missing.
  h.kind_step(0.4f);
  EXPECT_TRUE(h.missing_fly);
  EXPECT_EQ(h.loop_sound, 0);  // hovering silently
  // The request is cleared although no loop could be started; left standing, it would be tried
  // again frame after frame.
  EXPECT_FALSE(h.pending_accel);
  // The transition still counts down and the loop still "starts".
  h.end_move();
  h.kind_step(0.4f);
  EXPECT_EQ(source_of(h.loop_sound), "HOVER");

  helicopter_locomotion& quiet = heli("", "QUIET");
  sound_groups(quiet.get_entity(), {"hover", "fly", "accel"});
  sound_ifc::enable_all(false);
  quiet.first_frame_hook();
  quiet.start_accel_sound();
  quiet.kind_step(0.4f);
  // With sound switched off a start fails for a reason that has nothing to do with the groups.
  // Marking them missing here would keep the helicopter silent for good, which the same calls
  // after switching sound on again would show.
  EXPECT_FALSE(quiet.missing_hover || quiet.missing_fly || quiet.missing_accel);
  EXPECT_EQ(quiet.loop_sound, 0);
  sound_ifc::enable_all(true);
  quiet.start_accel_sound();
  quiet.kind_step(0.4f);
  EXPECT_EQ(source_of(quiet.loop_sound), "FLY");

  // No sound component at all: every group is missing at its first try.
  helicopter_locomotion& mute = heli("", "MUTE");
  mute.first_frame_hook();
  EXPECT_TRUE(mute.missing_hover);
}

TEST_F(FlyingLocomotion, a_hard_turn_plays_one_bank_sound_per_excursion) {
  helicopter_locomotion& h = heli("bank_speed 100");
  sound_groups(h.get_entity(), {"bank_left", "bank_right"});
  struct row {
    float target, current;
    const char* plays;  // "" for none
  } rows[] = {
      {1.0f, 0.5f, "BANK_RIGHT"}, {1.0f, 0.6f, ""},      {-1.0f, 0.4f, ""},  // still out past a quarter
      {0.0f, 0.2f, ""},           {-0.7f, -0.5f, "BANK_LEFT"}, {-0.6f, -0.5f, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.current);
    // Cleared so that what is read after the step can only have been started by this row.
    h.transition_sound = 0;
    h.current_bank = r.current;
    h.target_bank = r.target;
    h.jockeying = true;  // holds the targets and the full horizontal factor for the step
    h.bank_speed = 0;    // the bank stays where the row puts it
    h.kind_step(0.1f);
    EXPECT_EQ(source_of(h.transition_sound), r.plays);
  }
  h.jockeying = false;
}

TEST_F(FlyingLocomotion, a_driver_mirrors_the_helicopters_gaits_and_bank_poses_under_the_links_name) {
  struct row {
    const char* prefix;
    const char* driver_fly;
    const char* driver_bank;  // the poses are prefixed even when the name is empty
  } rows[] = {{"GLIDER", "GLIDER_FLY", "GLIDER_BANK_RIGHT"}, {"", "FLY", "_BANK_RIGHT"}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.prefix);
    helicopter_locomotion& h = heli("animation_banking", ("CHOPPER" + std::to_string(n)).c_str());
    entity* body = h.get_entity();
    clip(body, "FLY", "fly");
    clip(body, "BANK_RIGHT", "bank_right");
    ai_component& driver = make_ai(("PILOT" + std::to_string(n++)).c_str());
    clip(driver.owner, r.driver_fly, "pilot_fly");
    clip(driver.owner, r.driver_bank, "pilot_bank");
    // The link runs both ways: the helicopter's side holds the driver and the name used as prefix,
    // the driver's side points back to the vehicle.
    h.owner->ensure_vehicle_link().driver = &driver;
    h.owner->vehicle_link->name = pooled_string(r.prefix);
    driver.ensure_vehicle_link().vehicle = h.owner;

    ASSERT_TRUE(h.goto_point(vector3d(0, 0, 50), 1, false, false, false));
    // No frame has run yet: starting the move is enough to start the gait on both bodies, on
    // channel 2, and at the same clip time so that they stay in step. Bank poses go to channel 3.
    ASSERT_NE(driver.owner->get_anim(2), nullptr);
    EXPECT_EQ(std::string(driver.owner->get_anim(2)->name.c_str()), "pilot_fly.anml");
    EXPECT_FLOAT_EQ(driver.owner->get_anim(2)->time, body->get_anim(2)->time);
    h.jockeying = true;
    h.moving = false;
    h.target_bank = h.max_bank;
    h.kind_step(0.1f);
    ASSERT_NE(driver.owner->get_anim(3), nullptr);
    EXPECT_EQ(std::string(driver.owner->get_anim(3)->name.c_str()), "pilot_bank.anml");
    EXPECT_NEAR(driver.owner->get_anim(3)->time, body->get_anim(3)->time, 1e-5f);
    h.jockeying = false;
  }
}

TEST_F(FlyingLocomotion, a_driver_blends_the_winged_flight_under_the_links_name) {
  winged_locomotion& w = winged();
  entity* body = w.get_entity();
  for (const char* set : {"FLY_IDLE", "FLY_FORWARD_45_UP"}) clip(body, set, set);
  ai_component& driver = make_ai("RIDER");
  // The rider's files are named differently from the hawk's, so the blend's name below proves that
  // the rider's own clips were mixed, in the same order as the hawk's pair.
  clip(driver.owner, "HAWK_FLY_IDLE", "rider_idle");
  clip(driver.owner, "HAWK_FLY_FORWARD_45_UP", "rider_up");
  w.owner->ensure_vehicle_link().driver = &driver;
  w.owner->vehicle_link->name = pooled_string("HAWK");
  driver.ensure_vehicle_link().vehicle = w.owner;
  w.frame_advance(0.1f);
  ASSERT_NE(driver.owner->get_anim(2), nullptr);
  EXPECT_EQ(std::string(driver.owner->get_anim(2)->name.c_str()), "(rider_up.anml+rider_idle.anml)");
}

// ---- Winged ----

TEST_F(FlyingLocomotion, a_winged_body_flies_at_its_speeds_whatever_the_run_flag) {
  struct row {
    const char* what;
    vector3d target;
    bool run;
    float speed;
  } rows[] = {
      {"level, walking", {0, 0, 100}, false, 10},
      {"level, running", {0, 0, 100}, true, 10},
      {"climb", {0, 100, 0}, false, 4},
      {"dive", {0, -100, 0}, true, 8},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Air brakes of 0 switch off the easing of the vertical step, so climbs and dives reach full
    // speed in the very first frame.
    winged_locomotion& w = winged("air_brakes 0", r.what);
    entity* body = w.get_entity();
    ASSERT_TRUE(w.goto_point(r.target, 1, r.run, false, false));
    w.frame_advance(0.1f);
    // Level flight covers 1.0 in the frame, a speed of 10, although the kind's maximum speed is 6:
    // that limit belongs to the physics velocity and does not hold back a winged move.
    EXPECT_NEAR(body->get_abs_position().length(), r.speed * 0.1f, 1e-3f);
  }
}

TEST_F(FlyingLocomotion, the_speed_modifiers_scale_a_winged_bodys_speeds) {
  struct row {
    const char* what;
    vector3d target;
    float winged_locomotion::speed_modifiers::*mod;
    float speed;
  } rows[] = {
      {"level at twice the forward speed", {0, 0, 100}, &winged_locomotion::speed_modifiers::forward_speed, 20},
      {"a climb at twice the up speed", {0, 100, 0}, &winged_locomotion::speed_modifiers::up_speed, 8},
      {"a dive at twice the down speed", {0, -100, 0}, &winged_locomotion::speed_modifiers::down_speed, 16},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    winged_locomotion& w = winged("air_brakes 0", r.what);
    // The pointer to member picks the one modifier the row is about. The others keep their
    // defaults, so a direction that read the wrong modifier would fly at its plain speed and fail.
    w.mods.*r.mod = 2.0f;
    entity* body = w.get_entity();
    ASSERT_TRUE(w.goto_point(r.target, 1, false, false, false));
    w.frame_advance(0.1f);
    EXPECT_NEAR(body->get_abs_position().length(), r.speed * 0.1f, 1e-3f);
  }
}

TEST_F(FlyingLocomotion, the_air_brakes_ease_the_vertical_step) {
  winged_locomotion& w = winged();
  entity* body = w.get_entity();
  w.goto_point(vector3d(0, 100, 0.0f), 1, false, false, false);
  float previous = 0;
  for (int i = 1; i <= 4; ++i) {
    w.frame_advance(0.1f);
    // Each frame adds 0.0125 to the step, so the body rises 0.0125, 0.025, 0.0375 and then 0.05,
    // far from the 0.4 a frame that the climb speed of 4 would give unbraked. Ending the move
    // takes the step back by the same amount, from 0.05 to 0.0375.
    EXPECT_NEAR(w.vertical_step, 0.0125f * i, 1e-6f);
    EXPECT_NEAR(body->get_abs_position().y - previous, 0.0125f * i, 1e-5f);
    previous = body->get_abs_position().y;
  }
  w.end_move();
  w.frame_advance(0.1f);
  EXPECT_NEAR(w.vertical_step, 0.0375f, 1e-6f);  // easing back toward 0
}

TEST_F(FlyingLocomotion, forces_change_a_winged_bodys_velocity_but_never_move_it) {
  winged_locomotion& w = winged();
  entity* body = w.get_entity();
  w.set_physics_mode(true);
  w.add_impulse(vector3d(1, 0, 0), 5);
  w.add_force(vector3d(1, 0, 0), 3, 1);
  w.update_forces(0.1f);
  EXPECT_GT(w.get_speed(), 5.0f);
  const vector3d before = body->get_abs_position();
  // Cleared by hand, because stop_cruise would also end physics mode and drop the force. The force
  // still has time left and the velocity is not 0 during the five frames, so standing still shows
  // that the winged kind does not turn this velocity into movement.
  w.cruising = false;
  w.moving = false;
  run(w, 5);
  EXPECT_TRUE(vec_near(body->get_abs_position(), before));
}

TEST_F(FlyingLocomotion, a_winged_body_standing_still_blends_to_its_idle) {
  winged_locomotion& w = winged();
  entity* body = w.get_entity();
  for (const char* set : {"FLY_IDLE", "FLY_FORWARD_45_UP"}) clip(body, set, set);
  w.frame_advance(0.1f);
  EXPECT_TRUE(w.hovering);
  EXPECT_EQ(w.anim_a, winged_locomotion::FLY_FORWARD_45_UP);
  EXPECT_EQ(w.anim_b, winged_locomotion::FLY_IDLE);
  // The blend always names two clips; a weight of 1 on the second one means that the idle is all
  // that shows.
  EXPECT_FLOAT_EQ(w.weight_b, 1.0f);
  ASSERT_NE(body->get_anim(2), nullptr);
  EXPECT_EQ(std::string(body->get_anim(2)->name.c_str()), "(FLY_FORWARD_45_UP.anml+FLY_IDLE.anml)");
}

TEST_F(FlyingLocomotion, level_flight_switches_between_soaring_and_flapping_after_the_minimum_of_loops) {
  // The C run time's generator, to know the draws ahead.
  struct crt {
    uint32_t state;
    int next() {
      // Unsigned arithmetic wraps, as the generator needs. The result is bits 16 to 30 of the
      // state, a number from 0 to 32767.
      state = state * 214013u + 2531011u;
      return static_cast<int>((state >> 16) & 0x7FFF);
    }
  };
  for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
    SCOPED_TRACE(seed);
    winged_locomotion& w = winged("min_flap_loop 3 flap_loop_mod 15", ("BIRD" + std::to_string(seed)).c_str());
    entity* body = w.get_entity();
    for (const char* set : {"FLY_FORWARD", "FLY_FORWARD_FLAP", "FLY_FORWARD_45_UP"}) clip(body, set, set);
    w.steepness = 0;
    w.anim_a = winged_locomotion::FLY_FORWARD;
    w.anim_b = winged_locomotion::FLY_FORWARD_45_UP;
    w.update_flight_animation(vector3d(0, 0, 1), 0.1f);  // starts the soaring blend
    ASSERT_NE(body->get_anim(2), nullptr);
    // Seeded after the blend has been started, so that the first draw made by the code under test
    // is also the first one drawn here.
    zv_srand(seed);
    crt expected{seed};
    int switch_loop = 0;
    for (int loop = 1; loop < 40 && switch_loop == 0; ++loop) {
      // The order of the two conditions matters: no number is drawn before the third loop, and one
      // per loop from then on. Seed 1 draws 41 and then 18467: 41 % 15 = 11 is above 3, 18467 % 15
      // = 2 is not above 4, so it switches at loop 4. A remainder is at most 14, so the switch
      // comes by loop 14 at the latest.
      if (loop >= 3 && expected.next() % 15 <= loop) switch_loop = loop;
    }
    ASSERT_GE(switch_loop, 3);
    for (int loop = 1; loop <= switch_loop; ++loop) {
      // A completed loop: the channel's time runs back.
      body->get_anim(2)->time = 1.5f;
      w.update_flight_animation(vector3d(0, 0, 1), 0.1f);
      body->get_anim(2)->time = 0.1f;
      w.update_flight_animation(vector3d(0, 0, 1), 0.1f);
      EXPECT_EQ(w.anim_a, loop < switch_loop ? winged_locomotion::FLY_FORWARD : winged_locomotion::FLY_FORWARD_FLAP)
          << loop;
    }
    // The count starts afresh with the new state, so flapping has to last its own minimum of loops
    // before the next switch.
    EXPECT_EQ(w.loop_count, 0);
    EXPECT_EQ(std::string(body->get_anim(2)->name.c_str()), "(FLY_FORWARD_FLAP.anml+FLY_FORWARD_45_UP.anml)");
  }
}

TEST_F(FlyingLocomotion, the_loop_settings_are_at_least_one_however_they_are_set) {
  // The loop modulus divides a random draw, so a 0 would be a division by zero. The floor of 1 has
  // to hold both for values read from keys, as here, and for those set by name below.
  winged_locomotion& w = winged("min_flap_loop 0 flap_loop_mod -4 soar_loop_mod 0");
  EXPECT_EQ(w.min_flap_loop, 1);
  EXPECT_EQ(w.flap_loop_mod, 1);
  EXPECT_EQ(w.soar_loop_mod, 1);
  struct row {
    const char* name;
    float value;
    int32_t stored;
  } rows[] = {
      {"FLAP_LOOP_MOD", 0, 1},       {"FLAP_LOOP_MOD", -7, 1},      {"FLAP_LOOP_MOD", 7.9f, 7},
      {"SOAR_LOOP_MOD", std::numeric_limits<float>::quiet_NaN(), 1}, {"SOAR_LOOP_MOD", 1e30f, 1},
      {"SOAR_LOOP_MOD", 12, 12},     {"MIN_FLAP_LOOP", 4.99f, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.value));
    EXPECT_TRUE(w.set_num(packed_name(r.name), r.value));
    float out = 0;
    EXPECT_TRUE(w.get_num(packed_name(r.name), out));
    EXPECT_EQ(out, static_cast<float>(r.stored));
  }
  EXPECT_TRUE(w.set_num(packed_name("FORWARD_SPEED"), 3));
  EXPECT_EQ(w.forward_speed, 3.0f);
  EXPECT_TRUE(w.set_num(packed_name("ACCEL"), 2));  // the flying names still answer
  EXPECT_EQ(w.accel, 2.0f);
}

}  // namespace
}  // namespace zv
