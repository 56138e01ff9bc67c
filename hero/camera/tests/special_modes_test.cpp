// The chase camera's special modes: the fixed point, direction and focus, another entity kept in
// view (BE_SEEN, LOCKON), the hero seen from behind another entity, the axis orbit and the free look.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "hero/camera/chase_camera.h"
#include "hero/camera/install_hero_camera.h"
#include "hero/controls/tests/settings_double.h"
#include "hero/hero_services.h"
#include "frontend/frontend_services.h"
#include "hwl/input/testing/scripted_input.h"
#include "world/paths/path_graph.h"
#include "visual/camera/camera_kinds.h"
#include "world/entity_kinds.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using M = chase_camera_mode;
constexpr float pi = std::numbers::pi_v<float>;
constexpr float dt60 = 1.0f / 60.0f;

void expect_near(const vector3d& got, const vector3d& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Goes through a po to read where the orientation faces, so that an aim can be compared as a
// direction rather than by quaternion components.
vector3d z_of(const quaternion& q) {
  po p;
  q.to_po(p);
  return p.get_z_facing();
}

// The tests set a mode on a camera already at rest in NORMAL, run a few frames and read the mode's
// record, the desired position or the target orientation. Tables and hero_of are shared by the
// process, so they are saved before the installs and restored in the destructor; the input,
// settings and world are made afresh for each test but carry over between the rows inside one.
class ChaseCameraModes : public ::testing::Test {
protected:
  ChaseCameraModes()
      : saved_makers_(get_entity_kind_makers()), saved_hero_(get_hero_services()), installed_(world), scoped_(&input) {
    install_camera_kinds();
    install_hero_camera();
    hero.set_abs_position(vector3d(0.0f, 1.0f, 0.0f));
  }
  ~ChaseCameraModes() override {
    chase_camera::hero_of = nullptr;
    set_hero_services(saved_hero_);
    get_entity_kind_makers() = saved_makers_;
  }
  // The camera settled behind the hero (who faces +z), 3.5 back and 0.6 up.
  std::unique_ptr<chase_camera> camera() {
    entity* e = get_entity_kind_makers().camera(camera_class::chase, entity_flavor::ZELVAN_CAMERA, entity_id("CHASE_CAM"),
                                                &hero);
    std::unique_ptr<chase_camera> cam(dynamic_cast<chase_camera*>(e));
    cam->record(M::NORMAL).xz_distance.set_target(3.5f, 0.0f);
    cam->record(M::NORMAL).y_distance.set_target(0.6f, 0.0f);
    // One second of frames lets the camera come to rest, so a mode set afterwards starts from a
    // steady place.
    run(*cam, 60);
    return cam;
  }
  void run(chase_camera& cam, int frames, float dt = dt60) {
    for (int i = 0; i < frames; ++i) cam.frame_advance(dt);
  }

  // Kept first so that the registry is built before the hero and destroyed after him.
  testing_support::scoped_instance<entity_registry> registry;
  entity_kind_makers saved_makers_;
  hero_services saved_hero_;
  testing_support::box_world world;
  testing_support::box_level::installed installed_;
  zv::testing::scripted_input_manager input;
  // Installs input, so it has to be declared after it.
  zv::testing::scoped_input_manager scoped_;
  testing_support::settings_double settings;
  entity hero{entity_id("HERO"), entity_flavor::ENTITY, 0u};
};

// The camera covers the way evenly: 30 frames of a one second move are half of it. The last row
// runs 61 frames, one more than 60, so that rounding in the time steps cannot leave it short.
TEST_F(ChaseCameraModes, the_fixed_point_is_reached_over_its_time_looking_at_the_hero) {
  const struct {
    const char* what;
    float seconds;
    int frames;
    float part;    // of the way from where it was
    bool snapped;  // the orientation jumped in the first frame
  } rows[] = {{"at once", 0.0f, 1, 1.0f, true},
              {"half way after half the time", 1.0f, 30, 0.5f, false},
              {"there after the time", 1.0f, 61, 1.0f, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto cam = camera();
    // Taken before the mode is set, since the expected position is measured from here.
    const vector3d start = cam->get_abs_position(), point(4.0f, 3.0f, 0.0f);
    cam->set_mode_fixed_pos(point, r.seconds);
    run(*cam, r.frames);
    expect_near(cam->get_abs_position(), start + (point - start) * r.part, 1e-3f, "position");
    const vector3d look = hero.get_abs_position() - cam->get_abs_position();
    const vector3d wanted_z = look * (1.0f / look.length());
    expect_near(z_of(cam->target_orientation), wanted_z, 1e-4f, "aimed at the hero");
    // target_orientation is the aim, and the camera's own orientation normally eases toward it.
    // With no time given, both have to agree in the first frame.
    if (r.snapped) expect_near(cam->get_abs_po()->get_z_facing(), wanted_z, 1e-4f, "snapped");
    // The heading is written into NORMAL's record as well, so going back does not swing the view.
    // From (4, 3, 0) the hero lies along -x, so atan2 gives -pi / 2, stored as 3 pi / 2.
    EXPECT_NEAR(cam->record(M::NORMAL).heading.value, wrap_angle_2pi(std::atan2(wanted_z.x, wanted_z.z)), 1e-4f)
        << "a later NORMAL looks the same way";
  }
}

TEST_F(ChaseCameraModes, the_fixed_direction_turns_over_its_time_and_the_position_arrives_within_a_frame_of_it) {
  auto cam = camera();
  const vector3d point(0.0f, 5.0f, 5.0f), dir(1.0f, 0.0f, 0.0f);
  cam->set_mode_fixed_dir(point, dir, 2.0f);
  // Half of the two seconds. The camera still has more than a unit to go and the aim is more than
  // 8 degrees off, so neither has jumped.
  run(*cam, 60);
  EXPECT_GT((cam->get_abs_position() - point).length(), 1.0f) << "half way";
  EXPECT_LT(vector3d_dot(z_of(cam->target_orientation), dir), 0.99f);
  run(*cam, 60);
  expect_near(cam->get_abs_position(), point, 1e-3f, "less than a frame left: there");
  // The turn is checked two frames later than the position. The time left has to stop at 0 and not
  // run below it.
  run(*cam, 2);
  expect_near(z_of(cam->target_orientation), dir, 1e-4f, "turned after 2 s");
  EXPECT_FLOAT_EQ(cam->fixed_time_left, 0.0f);
}

// The two points lie 3 above and 3 below the hero's height of 1. Both have to give the same
// orientation, because the angles toward the point do not keep the sign of the height.
TEST_F(ChaseCameraModes, the_fixed_focus_looks_the_same_toward_a_point_and_its_mirror_image) {
  const struct {
    const char* what;
    vector3d point;
  } rows[] = {{"ahead, above him", {3.0f, 4.0f, 6.0f}}, {"its mirror below him", {3.0f, -2.0f, 6.0f}}};
  vector3d first_z;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].what);
    auto cam = camera();
    const float start = cam->distance;
    cam->set_mode_fixed_focus(rows[i].point, 3.0f, 0.0f);
    cam->frame_advance(dt60);
    // The wanted distance is a third of 3, which is 1. The camera starts near 3.55, so one frame
    // takes off 10 / 60, about 0.167, and does not arrive yet.
    EXPECT_NEAR(cam->distance, start - 10.0f * dt60, 1e-4f) << "toward a third of 3 at 10 a second";
    if (i == 0) {
      // The first row provides the orientation that the second is compared with, so their order
      // matters.
      first_z = z_of(cam->target_orientation);
    } else {
      expect_near(z_of(cam->target_orientation), first_z, 1e-5f, "mirror blind");
    }
  }
}

// The camera stands so that the hero and the entity are both in view, 4 from the hero in a
// straight line. When the entity is behind him the mode gives up in its first frame, goes to
// NORMAL and asks for a re-lock itself, although the setter was passed false. That is why the next
// frame is in LOCKON.
TEST_F(ChaseCameraModes, be_seen_keeps_the_entity_in_view_and_gives_up_behind_the_hero) {
  const struct {
    const char* what;
    vector3d at;
    M mode_after, mode_next;
    float heading, rise;  // the record's heading and y/xz
  } rows[] = {{"ahead, at his head's height", {0.0f, 1.5f, 10.0f}, M::BE_SEEN, M::BE_SEEN, 0.0f, 0.0f},
              {"ahead to the right, high up", {10.0f, 30.0f, 10.0f}, M::BE_SEEN, M::BE_SEEN, pi / 4.0f, 1.0f},
              {"behind", {0.0f, 1.5f, -10.0f}, M::NORMAL, M::LOCKON, 0.0f, 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto cam = camera();
    entity enemy{entity_id("ENEMY"), entity_flavor::ENTITY, 0u};
    // In the second row the entity is 28.5 above the head height of 1.5 and about 14.1 away across
    // the ground, a rise of about 2. The record holds it at 1, so both distances are about 2.83,
    // which together still make 4.
    enemy.set_abs_position(r.at);
    cam->set_mode_be_seen(&enemy, 4.0f, pi / 2.0f, 0.0f, false);
    cam->frame_advance(dt60);
    EXPECT_EQ(cam->mode, r.mode_after);
    if (r.mode_after == M::BE_SEEN) {
      const camera_mode_record& b = cam->record(M::BE_SEEN);
      EXPECT_NEAR(b.heading.value, r.heading, 1e-4f);
      EXPECT_NEAR(b.y_distance.value / b.xz_distance.value, r.rise, 1e-4f) << "at most 45 degrees up";
      EXPECT_NEAR(std::hypot(b.xz_distance.value, b.y_distance.value), 4.0f, 1e-4f);
    }
    cam->frame_advance(dt60);
    EXPECT_EQ(cam->mode, r.mode_next);
    // The enemy is declared after the camera and so is destroyed before it. Leaving the mode first
    // means the camera is not following him when he goes.
    cam->set_mode_normal(0.0f, false);
  }
}

// The heading comes from the horizontal direction to the enemy, which does not exist when he is
// straight above. The record then keeps its old targets instead of taking an arbitrary heading.
TEST_F(ChaseCameraModes, lockon_turns_toward_the_enemy_and_leaves_the_record_alone_straight_above) {
  const struct {
    const char* what;
    vector3d at;
    bool changed;
    float heading;
  } rows[] = {{"to the right", {10.0f, 1.5f, 0.0f}, true, pi / 2.0f}, {"straight above", {0.0f, 11.0f, 0.0f}, false, 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto cam = camera();
    entity enemy{entity_id("ENEMY"), entity_flavor::ENTITY, 0u};
    enemy.set_abs_position(r.at);
    cam->set_mode_lockon(&enemy, 4.0f, pi, 0.0f, false);
    // A copy, unlike the reference l below, so it still holds the values from before the frame.
    const camera_mode_record before = cam->record(M::LOCKON);
    cam->frame_advance(dt60);
    const camera_mode_record& l = cam->record(M::LOCKON);
    if (r.changed) {
      EXPECT_NEAR(l.heading.target, r.heading, 1e-4f);
      // The heading is given 0.75 s and the distances 0.25 s, so the camera reaches its distance
      // well before it has finished turning. The frame that sets the targets does not yet count
      // the time down.
      EXPECT_NEAR(l.heading.time_left, 0.75f, 1e-4f);
      EXPECT_NEAR(l.xz_distance.target, 4.0f, 1e-4f);
      EXPECT_NEAR(l.y_distance.time_left, 0.25f, 1e-4f);
    } else {
      EXPECT_FLOAT_EQ(l.heading.target, before.heading.target);
      EXPECT_FLOAT_EQ(l.xz_distance.target, before.xz_distance.target);
    }
    cam->set_mode_normal(0.0f, false);
  }
}

// The camera stands on the line from the hero through the entity, 4 beyond it: 10 + 4 = 14. With a
// wall at 12 it stops 0.1 in front. It gets there within one frame.
TEST_F(ChaseCameraModes, see_me_looks_at_the_hero_from_beyond_the_entity_and_stops_short_of_a_wall) {
  const struct {
    const char* what;
    bool wall;
    float z;
  } rows[] = {{"in the open", false, 14.0f}, {"a wall behind the entity", true, 11.9f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The box stays in the world for later rows, so the open row has to come first.
    if (r.wall) world.add_box(vector3d(-5.0f, -5.0f, 12.0f), vector3d(5.0f, 5.0f, 13.0f));
    auto cam = camera();
    entity post{entity_id("POST"), entity_flavor::ENTITY, 0u};
    post.set_abs_position(vector3d(0.0f, 1.0f, 10.0f));
    cam->set_mode_see_me(&post, 4.0f);
    cam->frame_advance(dt60);
    expect_near(cam->get_abs_position(), vector3d(0.0f, 1.0f, r.z), 1e-3f, "beyond the entity");
    expect_near(z_of(cam->target_orientation), vector3d(0.0f, 0.0f, -1.0f), 1e-4f, "toward the hero");
    cam->set_mode_normal(0.0f, false);
  }
}

TEST_F(ChaseCameraModes, the_axis_orbit_stands_across_the_axis_and_looks_back_at_the_focus) {
  auto cam = camera();
  // The last two arguments are the height above the focus, 2, and the distance outward from the
  // axis, 6. A first argument of 0 leaves no blend to wait for.
  cam->set_mode_axis(0.0f, vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 5.0f), 0.0f, 2.0f, 6.0f);
  run(*cam, 2);
  // The hero is 5 from the vertical axis, on its -z side: the camera stands 6 further out, 2 up.
  const vector3d focus = cam->target_point + cam->state.focus_offset;
  expect_near(cam->desired_position, focus + vector3d(0.0f, 2.0f, -6.0f), 1e-3f, "across the axis");
  // The heading points from the camera to the axis, so it is opposite to the direction the camera
  // was moved out in. The camera is on the -z side and looks along +z, which is heading 0.
  EXPECT_NEAR(cam->record(M::AXIS).heading.value, 0.0f, 1e-4f) << "looking back toward the axis";
}

TEST_F(ChaseCameraModes, the_free_look_turns_past_its_dead_zone_and_stops_at_its_pitch_limits) {
  const struct {
    const char* what;
    float stick;
    bool inverted;
    int frames;
    float pitch;
  } rows[] = {{"inside the dead zone", 0.2f, false, 60, 0.0f},
              {"full up for a frame", 1.0f, false, 1, -0.5625f * 3.1f * dt60},
              {"inverted", 1.0f, true, 1, 0.5625f * 3.1f * dt60},
              {"held up", 1.0f, false, 120, -1.2f},
              {"held down", -1.0f, false, 120, 1.4f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto cam = camera();
    // The settings last over the rows, so each row writes its own value, the plain ones included.
    settings.set("INVERT_CAMERA_LOOK", r.inverted ? 1.0f : 0.0f);
    cam->start_free_look(0.25f);
    // The free look is laid over the current mode as an override, so it is read through
    // effective_mode and ended by clear_mode_override.
    EXPECT_EQ(cam->effective_mode(), M::FREE_LOOK);
    input.set_state(196, r.stick);
    run(*cam, r.frames);
    // The input is shared by the rows, so the stick is let go again before the next camera is
    // made.
    input.set_state(196, 0.0f);
    EXPECT_NEAR(cam->look_pitch, r.pitch, 1e-4f);
    EXPECT_LE(std::fabs(cam->look_pitch - cam->lag_pitch), 0.5f + 1e-5f) << "the view lags at most half a radian";
    // Two units behind his top point along the lagging view.
    expect_near(cam->get_abs_position(), hero.get_abs_position() - z_of(cam->target_orientation) * 2.0f, 1e-3f,
                "behind his head");
    cam->clear_mode_override(0.0f);
  }
}

// --- Camera tracks ---------------------------------------------------------------------------------

std::vector<std::string>& track_notes() {
  // The message hook captures nothing and cannot reach the fixture, so the notes live in a static.
  // They outlast a test, which is why the fixture and some of the rows clear them.
  static std::vector<std::string> n;
  return n;
}

// What the camera asks of the hero while on a track: only whether it held his steering.
class steering_hero : public chase_camera_hero {
public:
  // No bounds here: a clamp would pull the camera off its track and change the distances the tests
  // measure.
  bool inside_camera_bounds(const vector3d&) override { return true; }
  vector3d clamp_to_camera_bounds(const vector3d& p) override { return p; }
  bool in_crawl_mode() override { return false; }
  bool is_attached() override { return false; }
  bool is_crawling() override { return false; }
  bool is_grapple_zipping() override { return false; }
  // Remembers the last call, so a test can tell whether the detach held the hero's steering.
  void set_lock_camera(bool on) override { locked = on; }
  bool locked = false;
};

class ChaseCameraTrack : public ChaseCameraModes {
protected:
  ChaseCameraTrack() : saved_frontend_(get_frontend_services()) {
    frontend_services f = get_frontend_services();
    f.post_message = [](const char* text, float, uint32_t) { track_notes().push_back(text); };
    set_frontend_services(f);
    track_notes().clear();
    static steering_hero* current = nullptr;
    // Assigned on each construction, because the static's initialiser runs just once while every
    // test has its own steering hero. The base destructor takes the lambda out of hero_of again.
    current = &steering;
    chase_camera::hero_of = [](entity*) -> chase_camera_hero* { return current; };
  }
  ~ChaseCameraTrack() override { set_frontend_services(saved_frontend_); }

  // A straight track along x from -10 to 10, 4 behind the hero (z = -4) at the camera's height,
  // wanting the camera 4 away across the ground, detaching nearer than 3 or further than 6.
  std::unique_ptr<path_graph> track_behind(int32_t type = camera_track::FREE, float z = -4.0f) {
    auto g = std::make_unique<path_graph>();
    g->name = pooled_string("TRACK");
    g->track = new camera_track;
    g->track->type = type;
    g->track->xz_distance = 4.0f;
    g->track->y_distance = -1.0f;
    // The limits are stored squared: 9 and 36 stand for 3 and 6.
    g->track->detach_min_distance_sq = 9.0f;
    g->track->detach_max_distance_sq = 36.0f;
    g->track->search_distance = 2.0f;
    g->track->floating = 0;
    g->add_node(vector3d(-10.0f, 1.6f, z), 0);
    g->add_node(vector3d(10.0f, 1.6f, z), 0);
    // The edge runs from x -10 to 10, so a place along it is x + 10: 0 at the first node and 10
    // straight behind the hero at the start.
    g->add_edge(g->nodes[0], g->nodes[1], 0, 1.0f);
    return g;
  }

  steering_hero steering;
  frontend_services saved_frontend_;
};

// The camera rests at z -3.5, about half a unit from the track at -4. A reach of 2 covers that and
// a reach of 0.1 does not. In the last row the hero is 9 from the track, beyond the limit of 6.
TEST_F(ChaseCameraTrack, attaching_takes_the_nearest_point_in_reach_that_keeps_the_hero_in_the_band) {
  const struct {
    const char* what;
    int32_t type;
    float attach_distance;
    vector3d hero_at;
    bool attached;
  } rows[] = {{"in reach", camera_track::FREE, 2.0f, {0.0f, 1.0f, 0.0f}, true},
              {"a special track", camera_track::SPECIAL, 2.0f, {0.0f, 1.0f, 0.0f}, false},
              {"the camera out of reach", camera_track::FREE, 0.1f, {0.0f, 1.0f, 0.0f}, false},
              {"the hero too far from it", camera_track::FREE, 2.0f, {0.0f, 1.0f, 5.0f}, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto cam = camera();
    auto g = track_behind(r.type);
    g->track->attach_distance = r.attach_distance;
    // The hero's side of the check is measured from target_point, which is set directly here so
    // that no frames are needed.
    cam->target_point = r.hero_at;
    const vector3d c = cam->get_abs_position();
    EXPECT_EQ(cam->attach_to_nearest_track(g.get()), r.attached);
    if (r.attached) {
      EXPECT_EQ(cam->track_edge, g->edges[0]);
      EXPECT_NEAR(cam->track_position, c.x + 10.0f, 1e-4f) << "the point straight across from the camera";
    } else {
      EXPECT_EQ(cam->track_edge, nullptr);
    }
  }
}

// The track lies 4 from the hero's line and the wanted distance is 4, so the one point that fits
// is straight across from him. As he walks to x 3 in half-unit steps, the place on the track has
// to follow him to about 13.
TEST_F(ChaseCameraTrack, on_the_track_the_camera_slides_to_the_point_at_the_wanted_distance_and_looks_at_him) {
  auto cam = camera();
  auto g = track_behind();
  ASSERT_TRUE(cam->attach_to_nearest_track(g.get()));
  cam->set_mode_track(0.0f, g.get(), false);
  EXPECT_EQ(cam->mode, M::TRACK);
  EXPECT_FLOAT_EQ(cam->record(M::TRACK).xz_distance.value, 4.0f);
  EXPECT_FLOAT_EQ(cam->track_distance, 4.0f);
  for (int step = 1; step <= 6; ++step) {
    hero.set_abs_position(vector3d(0.5f * static_cast<float>(step), 1.0f, 0.0f));
    run(*cam, 10);
  }
  EXPECT_EQ(cam->mode, M::TRACK);
  EXPECT_NEAR(cam->track_position - 10.0f, cam->target_point.x, 0.1f) << "straight behind him across the track";
  // Wrapped to the range around 0, because a heading just under a full turn also means straight
  // ahead.
  EXPECT_NEAR(wrap_angle_pi(cam->record(M::TRACK).heading.value), 0.0f, 0.05f) << "looking at him along +z";
  EXPECT_TRUE(track_notes().empty());
}

// Too far is simply 5 + 4 = 9 across. In the second row the hero is half a unit from the track.
// The camera slides 2 along it in search of its 4 units and gets to sqrt(0.25 + 4) = 2.06155,
// still under 3. Being forced, or still blending in, keeps the camera on the track in spite of the
// distance.
TEST_F(ChaseCameraTrack, a_hero_out_of_the_band_detaches_the_camera_unless_forced_or_blending) {
  const struct {
    const char* what;
    bool forced;
    float blend;
    vector3d hero_at;
    M mode;
    const char* note;
  } rows[] = {{"too far", false, 0.0f, {0.0f, 1.6f, 5.0f}, M::NORMAL, "Detach 9 too far"},
              {"too close", false, 0.0f, {0.0f, 1.6f, -3.5f}, M::NORMAL, "Detach 2.06155 too close"},
              {"forced", true, 0.0f, {0.0f, 1.6f, 5.0f}, M::TRACK, ""},
              {"blending in", false, 5.0f, {0.0f, 1.6f, 5.0f}, M::TRACK, ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    track_notes().clear();
    // The steering hero belongs to the fixture, so a lock from an earlier row has to be cleared
    // for this row's check to mean anything.
    steering.locked = false;
    hero.set_abs_position(vector3d(0.0f, 1.6f, 0.0f));
    auto cam = camera();
    auto g = track_behind();
    ASSERT_TRUE(cam->attach_to_nearest_track(g.get()));
    cam->set_mode_track(r.blend, g.get(), r.forced);
    run(*cam, 2);
    hero.set_abs_position(r.hero_at);
    cam->target_point = r.hero_at;  // at once, not eased in
    cam->frame_advance(dt60);
    EXPECT_EQ(cam->mode, r.mode);
    if (r.mode == M::NORMAL) {
      ASSERT_EQ(track_notes().size(), 1u);
      EXPECT_EQ(track_notes()[0], r.note) << "with the distance it was at";
      EXPECT_NEAR(cam->blend_left, 0.2f - dt60, 1e-4f) << "blending back to NORMAL over 0.2 s";
      EXPECT_TRUE(steering.locked) << "his steering held as the camera stands";
      EXPECT_EQ(cam->track_edge, nullptr);
    } else {
      EXPECT_TRUE(track_notes().empty());
    }
  }
}

// Leaving through set_mode_normal keeps the edge and the place, so the same track goes on where it
// was. A detach by distance drops the edge, and another track has edges of its own. In both of
// those cases the camera starts at place 0 of the entered track's first edge.
TEST_F(ChaseCameraTrack, entering_a_track_starts_on_its_own_edge_unless_it_holds_the_camera_already) {
  // How the camera came to the track: the same track again after the control processing took it
  // off, another track forced after the first was left, or the first forced again after a detach
  // by distance dropped its edge.
  enum class before { left_by_controls, left_for_another, detached_by_distance };
  const struct {
    const char* what;
    before how;
    bool same_track;
    bool kept_position;
  } rows[] = {{"the same track again keeps its edge and place", before::left_by_controls, true, true},
              {"another track forced starts on its first edge", before::left_for_another, false, false},
              {"the same track forced after a detach starts afresh", before::detached_by_distance, true, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    track_notes().clear();
    hero.set_abs_position(vector3d(2.0f, 1.6f, 0.0f));
    auto cam = camera();
    auto first = track_behind();
    auto second = track_behind(camera_track::FREE, -3.0f);
    ASSERT_TRUE(cam->attach_to_nearest_track(first.get()));
    cam->set_mode_track(0.0f, first.get(), false);
    run(*cam, 10);
    const float place = cam->track_position;
    // The kept place must differ clearly from 0, or the check could not tell going on from
    // starting afresh.
    ASSERT_GT(place, 0.5f);
    if (r.how == before::detached_by_distance) {
      hero.set_abs_position(vector3d(2.0f, 1.6f, 9.0f));
      cam->target_point = hero.get_abs_position();
      cam->frame_advance(dt60);
      ASSERT_EQ(cam->mode, M::NORMAL);
      ASSERT_EQ(cam->track_edge, nullptr);
      hero.set_abs_position(vector3d(2.0f, 1.6f, 0.0f));
      // Brought back at once so that the hero is near the track again before the camera enters it.
      cam->target_point = hero.get_abs_position();
    } else {
      cam->set_mode_normal(0.0f, false);
    }
    path_graph* entered = r.same_track ? first.get() : second.get();
    // The two rows that start at x -10 are more than 12 from the hero at x 2, far outside the
    // band. They are forced, or the distance would take the camera off again before it could slide
    // up to him.
    cam->set_mode_track(0.0f, entered, r.how != before::left_by_controls);
    ASSERT_EQ(cam->track_edge, entered->edges[0]) << "an edge of the track it is on";
    // Compared exactly: entering either leaves the place alone or sets it to 0.
    EXPECT_EQ(cam->track_position, r.kept_position ? place : 0.0f);
    run(*cam, 10);
    EXPECT_EQ(cam->mode, M::TRACK);
    EXPECT_NEAR(cam->desired_position.z, entered->nodes[0]->position.z, 0.05f) << "standing on that track";
    EXPECT_GT(cam->track_position, 0.5f) << "slid along it toward the hero";
  }
}

TEST_F(ChaseCameraTrack, a_floating_track_pulls_the_camera_onto_the_line_at_the_wanted_distance) {
  auto cam = camera();
  auto g = track_behind();
  g->track->floating = 1;
  // With a search this short the camera stays straight across at 5. Floating then lets it leave
  // the track and move along the line to the hero until it is 4 away.
  g->track->search_distance = 0.01f;  // the point cannot reach the wanted distance by sliding
  ASSERT_TRUE(cam->attach_to_nearest_track(g.get()));
  cam->set_mode_track(0.0f, g.get(), true);
  cam->target_point = vector3d(0.0f, 1.6f, 1.0f);  // 5 from the track: 25 against the wanted 16
  cam->distance = 4.0f;
  // distance and track_distance2 describe the same wanted distance, plain and squared, so 4 and 16
  // have to be set together.
  cam->track_distance2 = 16.0f;
  ASSERT_TRUE(cam->follow_track());
  EXPECT_NEAR((cam->desired_position - cam->target_point).length(), 4.0f, 1e-3f);
}

TEST_F(ChaseCameraTrack, a_search_distance_that_is_no_number_ends_the_search_where_it_starts) {
  auto cam = camera();
  auto g = track_behind();
  // Every comparison of size with NaN is false, so a search that counts this distance down has to
  // end on its own. The test passes only if follow_track returns, stays on the track and keeps its
  // edge.
  g->track->search_distance = std::nanf("");
  ASSERT_TRUE(cam->attach_to_nearest_track(g.get()));
  cam->set_mode_track(0.0f, g.get(), true);
  cam->track_distance2 = 16.0f;
  EXPECT_TRUE(cam->follow_track());
  EXPECT_EQ(cam->track_edge, g->edges[0]) << "still on its edge";
}

}  // namespace
}  // namespace zv
