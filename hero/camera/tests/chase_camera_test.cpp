// The chase camera: how it is made, its mode switch and setters, the NORMAL placement behind the
// hero, the view collision against walls and camera boxes, and its shake and jolt.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "frontend/frontend_services.h"
#include "visual/view/geometry_manager.h"
#include "entity/base/entity_id.h"
#include "hero/camera/camera_boxes.h"
#include "hero/camera/chase_camera.h"
#include "hero/camera/install_hero_camera.h"
#include "hero/hero_services.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/camera/camera_kinds.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_kinds.h"
#include "world/game_modes.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using M = chase_camera_mode;
constexpr float pi = std::numbers::pi_v<float>;
constexpr float dt60 = 1.0f / 60.0f;

// A tolerance of 0 asks for exact equality, and several tests below use it that way. The checks do
// not stop the test, so each component that is off is reported with the same label.
void expect_near(const vector3d& got, const vector3d& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// A hero locomotion answering the camera bounds of a square play area.
class bounded_hero : public chase_camera_hero {
public:
  explicit bounded_hero(float half) : half_(half) {}
  // The edge itself counts as inside and y is ignored, so a point just clamped by
  // clamp_to_camera_bounds passes this check again.
  bool inside_camera_bounds(const vector3d& p) override { return std::fabs(p.x) <= half_ && std::fabs(p.z) <= half_; }
  vector3d clamp_to_camera_bounds(const vector3d& p) override {
    return vector3d(std::clamp(p.x, -half_, half_), p.y, std::clamp(p.z, -half_, half_));
  }
  bool in_crawl_mode() override { return false; }
  bool is_attached() override { return false; }
  bool is_crawling() override { return false; }
  bool is_grapple_zipping() override { return false; }

private:
  float half_;
};

// Each test gets its own registry, box world and hero, and drives the camera either by whole
// frames through frame_advance or by calling one step such as collide, blend_state or
// apply_shake_and_jolt directly. The maker table, the hero services and hero_of are shared by the
// whole process, so the fixture copies the first two before installing its own and puts everything
// back afterwards.
class ChaseCamera : public ::testing::Test {
protected:
  // The copies are taken in the initialiser list, before the install calls in the body change the
  // tables. The camera kinds go in first because the chase camera's maker hands other classes on
  // to them.
  ChaseCamera() : saved_makers_(get_entity_kind_makers()), saved_hero_(get_hero_services()), installed_(world) {
    install_camera_kinds();
    install_hero_camera();
    // A fixed seed makes random draws the same in each test, whatever ran before it.
    zv_srand(1);
  }
  ~ChaseCamera() override {
    // Some tests point hero_of at a static hero of their own. Left in place, it would apply that
    // test's bounds or crawling to the cameras of later tests.
    chase_camera::hero_of = nullptr;
    set_hero_services(saved_hero_);
    get_entity_kind_makers() = saved_makers_;
  }
  std::unique_ptr<chase_camera> make_camera() {
    // The maker answers a plain entity pointer. The cast turns a null or an entity of another kind
    // into an empty pointer, which the creation test asserts on before using it.
    entity* e = get_entity_kind_makers().camera(camera_class::chase, entity_flavor::ZELVAN_CAMERA, entity_id("CHASE_CAM"),
                                                &hero);
    return std::unique_ptr<chase_camera>(dynamic_cast<chase_camera*>(e));
  }
  // The NORMAL record at the distances the hero's running camera asks for.
  std::unique_ptr<chase_camera> running_camera() {
    auto cam = make_camera();
    // The second argument is the time the change takes, and 0 asks for it without easing. These
    // two distances put the camera 3.5 behind and 0.6 up, a line of sight about 9.7 degrees below
    // level.
    cam->record(M::NORMAL).xz_distance.set_target(3.5f, 0.0f);
    cam->record(M::NORMAL).y_distance.set_target(0.6f, 0.0f);
    return cam;
  }
  void run(chase_camera& cam, int frames, float dt = dt60) {
    for (int i = 0; i < frames; ++i) cam.frame_advance(dt);
  }
  float pitch_down_degrees(chase_camera& cam) {
    // The facing vector's y is negative when the camera looks down, so the sign is turned to make
    // downward positive. A y of -0.169 gives about 9.7 degrees.
    const vector3d z = cam.get_abs_po()->get_z_facing();
    return -std::asin(z.y) * 180.0f / pi;
  }

  // Declared first, so the registry is built before the hero and destroyed after him. Keep it
  // ahead of the entities.
  testing_support::scoped_instance<entity_registry> registry;
  entity_kind_makers saved_makers_;
  hero_services saved_hero_;
  testing_support::box_world world;
  // Built from world, so it has to stay declared after it. Members are initialised in this order,
  // whatever the constructor's list says.
  testing_support::box_level::installed installed_;
  entity hero{entity_id("HERO"), entity_flavor::ENTITY, 0u};
};

TEST_F(ChaseCamera, is_made_for_the_chase_class_and_hands_every_other_class_on) {
  auto cam = make_camera();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->flavor, entity_flavor::ZELVAN_CAMERA);
  EXPECT_EQ(cam->mode, M::NORMAL);
  // UNSET means there is no earlier mode to blend from yet.
  EXPECT_EQ(cam->previous_mode, M::UNSET);
  EXPECT_FLOAT_EQ(cam->record(M::NORMAL).xz_distance.value, 2.19f);
  EXPECT_FLOAT_EQ(cam->record(M::NORMAL).y_distance.value, 0.375f);
  EXPECT_NE(cam->microphone, nullptr);
  // A station camera is requested with a null hero, and the request passes through the chase
  // camera's maker to the one installed before it.
  std::unique_ptr<entity> station(
      get_entity_kind_makers().camera(camera_class::station, entity_flavor::CAMERA, entity_id("STATION"), nullptr));
  ASSERT_NE(station, nullptr);
  EXPECT_TRUE(station->is_a_station_camera());
}

// The world's distance fading draws a hero no more opaque than his player's chase camera allows;
// a hero without a chase camera is not held back.
TEST_F(ChaseCamera, a_heros_fade_for_the_camera_is_his_chase_cameras_alpha_limit) {
  auto cam = make_camera();
  cam->hero_alpha_limit = 0.25f;
  entity other{entity_id("OTHER"), entity_flavor::ENTITY, 0u};
  const auto fade = get_hero_services().camera_fade;
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade(&hero), 1.0f) << "no world";
  // Saved by hand because making a world_dynamics_system replaces this pointer. It is put back
  // after the inner scope, once that world is gone.
  level_world* const level_before = level_world::instance;  // the world made here takes it over
  {
    gfx_recorder gfx;  // the world sets its fog
    gfx.install();
    world_dynamics_system w;
    // A hero and his camera are paired by index. The hero at index 1 has no camera there, so his
    // fade stays at 1.
    w.heroes[0] = &hero;
    w.hero_cameras[0] = cam.get();
    w.heroes[1] = &other;
    EXPECT_EQ(fade(&hero), 0.25f);
    EXPECT_EQ(fade(&other), 1.0f);
    EXPECT_EQ(fade(nullptr), 1.0f);
    // The heroes and the camera belong to the test, so the world lets go of them before it is
    // destroyed.
    w.heroes[0] = w.heroes[1] = nullptr;
    w.hero_cameras[0] = nullptr;
  }
  level_world::instance = level_before;
}

TEST_F(ChaseCamera, normal_mode_settles_behind_and_above_the_hero_pitched_down) {
  hero.set_rel_position(vector3d(2.0f, 0.0f, 5.0f));
  auto cam = running_camera();
  // The settled height is 0.5375 although the record asks for 0.6. The snap test further down
  // expects the full 0.6, so the two numbers are not interchangeable.
  const vector3d want = hero.get_abs_position() + vector3d(0.0f, 0.5375f, -3.5f);
  const float pitch = std::atan2(0.6f, 3.5f) * 180.0f / pi;  // 9.7 degrees
  // Half a second in, the camera may still be 0.06 off. After two seconds the limit is 0.012,
  // which leaves room for the slerp's last 0.16 degrees: over an arm of 3.55 that is about 0.01.
  run(*cam, 30);
  expect_near(cam->get_abs_position(), want, 0.06f, "after 30 frames");
  EXPECT_NEAR(pitch_down_degrees(*cam), pitch, 1.0f);
  run(*cam, 90);
  // The slerp stops turning within 0.16 degrees of its goal.
  expect_near(cam->get_abs_position(), want, 0.012f, "settled");
  EXPECT_NEAR(pitch_down_degrees(*cam), pitch, 0.2f);
  EXPECT_NEAR(pitch, 9.7f, 0.05f);
}

// The hero moves after the camera is made, so the target point starts from the origin. In x it
// goes 0, 2, 3 toward 4, half of what is left each frame. In y it goes 0, 2, 3.5 toward 8, a
// quarter of what is left: 8 / 4 = 2, then 6 / 4 = 1.5.
TEST_F(ChaseCamera, target_point_moves_half_the_way_across_and_a_quarter_up_each_frame) {
  auto cam = running_camera();
  hero.set_rel_position(vector3d(4.0f, 8.0f, -4.0f));
  cam->frame_advance(dt60);
  expect_near(cam->target_point, vector3d(2.0f, 2.0f, -2.0f), 1e-5f, "one frame");
  cam->frame_advance(dt60);
  expect_near(cam->target_point, vector3d(3.0f, 3.5f, -3.0f), 1e-5f, "two frames");
}

TEST_F(ChaseCamera, bounds_clamp_the_camera_and_turn_the_heading_toward_the_focus) {
  // Static because the lambda below captures nothing and can name it only that way.
  static bounded_hero bounds(1.0f);
  chase_camera::hero_of = [](entity*) -> chase_camera_hero* { return &bounds; };
  hero.set_rel_position(vector3d(0.9f, 0.0f, 0.0f));
  auto cam = running_camera();
  cam->record(M::NORMAL).heading.set_at_rest(pi / 4.0f);
  cam->frame_advance(dt60);  // the focus reaches the hero
  cam->frame_advance(dt60);
  // Wanted at (0.9 - 2.475, -2.475), clamped to (-1, -1): the view turns to look from there.
  EXPECT_NEAR(cam->state.heading.value, pi / 2.0f - std::atan2(1.0f, 1.9f), 1e-4f);
  // The limit has to hold on each frame while the camera moves, not just once it has settled.
  // ASSERT stops at the first frame outside, and i tells which one it was.
  for (int i = 0; i < 120; ++i) {
    cam->frame_advance(dt60);
    const vector3d p = cam->get_abs_position();
    ASSERT_LE(std::fabs(p.x), 1.0f + 1e-4f) << i;
    ASSERT_LE(std::fabs(p.z), 1.0f + 1e-4f) << i;
  }
}

TEST_F(ChaseCamera, a_setter_during_a_blend_blends_from_the_snapshot_of_the_blended_state) {
  auto cam = running_camera();
  run(*cam, 2);
  // NORMAL to NORMAL with a one second blend. The ten frames that follow cover about a sixth of
  // it, so the next setter arrives in the middle.
  cam->set_mode_normal(1.0f, false);
  EXPECT_EQ(cam->previous_mode, M::NORMAL);
  run(*cam, 10);
  const float blended = cam->state.xz_distance.value;
  cam->set_mode_axis(0.5f, vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 0.0f), 1.0f, 5.0f, 5.0f);
  // The earlier blend is not thrown away. Its current state is copied into the BLEND record, which
  // becomes the starting point of the new blend, so the view does not jump. That record's mode
  // field still says which mode was being blended to.
  EXPECT_EQ(cam->previous_mode, M::BLEND);
  EXPECT_EQ(cam->record(M::BLEND).mode, static_cast<int32_t>(M::NORMAL));
  EXPECT_FLOAT_EQ(cam->record(M::BLEND).xz_distance.value, blended);
  EXPECT_FALSE(cam->relock_pending);
}

// A refused call must leave both mode and previous_mode untouched, since a half-made switch would
// later blend from the wrong place. The second half follows relock_pending: set by the last
// argument of be_seen, kept by a NORMAL passed true, used up by the next frame.
TEST_F(ChaseCamera, entity_modes_refuse_a_null_entity_and_relock_after_normal) {
  auto cam = running_camera();
  cam->set_mode_be_seen(nullptr, 2.0f, 1.0f, 0.2f, false);
  cam->set_mode_lockon(nullptr, 2.0f, 1.0f, 0.2f, false);
  EXPECT_EQ(cam->mode, M::NORMAL);
  EXPECT_EQ(cam->previous_mode, M::UNSET);

  entity enemy{entity_id("ENEMY"), entity_flavor::ENTITY, 0u};
  cam->set_mode_be_seen(&enemy, 3.0f, 1.0f, 0.0f, true);
  EXPECT_EQ(cam->mode, M::BE_SEEN);
  EXPECT_TRUE(cam->relock_pending);
  cam->set_mode_normal(0.0f, true);  // BE_SEEN gave up and kept the re-lock
  cam->frame_advance(dt60);
  EXPECT_EQ(cam->mode, M::LOCKON) << "the next frame locks on again";
  EXPECT_EQ(cam->mode_entity.get(), &enemy);
  // Passing false drops the re-lock, so the next frame stays in NORMAL.
  cam->set_mode_normal(0.0f, false);
  cam->frame_advance(dt60);
  EXPECT_EQ(cam->mode, M::NORMAL);
}

TEST_F(ChaseCamera, a_relock_on_an_entity_that_went_stays_normal) {
  auto cam = running_camera();
  {
    // The enemy is destroyed at the end of this scope while the camera still has a re-lock on it
    // pending. The next frame finds the entity gone, stays in NORMAL and clears the request, so it
    // is not tried again on later frames.
    entity enemy{entity_id("ENEMY"), entity_flavor::ENTITY, 0u};
    cam->set_mode_be_seen(&enemy, 3.0f, 1.0f, 0.0f, true);
    cam->set_mode_normal(0.0f, true);
  }
  cam->frame_advance(dt60);
  EXPECT_EQ(cam->mode, M::NORMAL);
  EXPECT_FALSE(cam->relock_pending);
}

TEST_F(ChaseCamera, situation_bits_replace_the_surface_byte_only_when_they_carry_one) {
  struct row {
    uint32_t first, second, result;
  };
  // The low byte is the surface. 0x1000 has an empty low byte, so the earlier 0x4 stays and the
  // result is 0x1004. 0x2 replaces 0x4 rather than joining it to make 0x6. In the third row 0x1
  // replaces 0x4 while 0x1000 above it is kept.
  const row rows[] = {{0x4, 0x1000, 0x1004}, {0x4, 0x2, 0x2}, {0x1004, 0x1, 0x1001}, {0x8, 0x100, 0x108}};
  auto cam = make_camera();
  for (const row& r : rows) {
    // The rows share one camera and the bits add up, so each row starts from an empty word.
    cam->situation = 0;
    cam->set_situation(r.first);
    cam->set_situation(r.second);
    EXPECT_EQ(cam->situation, r.result) << std::hex << r.first << " then " << r.second;
  }
  // Whoever wants a situation to last has to set it again each frame.
  cam->frame_advance(dt60);
  EXPECT_EQ(cam->situation, 0u) << "a frame clears the word";
}

TEST_F(ChaseCamera, fixed_setters_store_their_point_and_time) {
  auto cam = make_camera();
  cam->set_mode_fixed_focus(vector3d(1.0f, 2.0f, 3.0f), 6.0f, 1.0f);
  EXPECT_EQ(cam->mode, M::FIXED_FOCUS);
  // The camera keeps a third of the distance it is given: 6 / 3 = 2.
  EXPECT_FLOAT_EQ(cam->fixed_focus_distance, 2.0f);
  // With no time to travel, dividing the way by the time would give no usable velocity. The setter
  // stores zero instead, and the exact comparison below would fail on an infinity or NaN.
  cam->set_mode_fixed_pos(vector3d(5.0f, 0.0f, 0.0f), 0.0f);
  EXPECT_EQ(cam->mode, M::FIXED_POS);
  EXPECT_EQ(cam->fixed_time_left, 0.0f);
  expect_near(cam->desired_position, vector3d(5.0f, 0.0f, 0.0f), 0.0f, "fixed point");
  expect_near(cam->fixed_velocity, vector3d(0.0f, 0.0f, 0.0f), 0.0f, "no velocity for no time");
}

TEST_F(ChaseCamera, snap_places_the_camera_behind_the_hero_at_once) {
  auto cam = running_camera();
  cam->frame_advance(dt60);
  hero.set_rel_position(vector3d(10.0f, 0.0f, 0.0f));
  // One ordinary frame would move the target point just half of the 10 units. The snap, reached
  // through the hero services, skips that easing.
  get_hero_services().snap_chase_camera(cam.get());
  // d is the straight distance for 3.5 back and 0.6 up. Times the sine of the same pitch it gives
  // 0.6 again, the full height of the record.
  const float d = std::sqrt(3.5f * 3.5f + 0.6f * 0.6f);
  expect_near(cam->get_abs_position(), vector3d(10.0f, d * std::sin(std::atan2(0.6f, 3.5f)), -3.5f), 1e-4f, "snapped");
}

// Halfway from 3.5 to 1.5 the distance is 2.5 when LOCKON is entered, because distances are
// interpolated there. Between two NORMAL modes the state takes the record's 1.5 whole, however
// much of the blend is left.
TEST_F(ChaseCamera, a_blend_interpolates_distances_only_into_and_out_of_orbit_modes) {
  entity enemy{entity_id("ENEMY"), entity_flavor::ENTITY, 0u};
  struct row {
    const char* name;
    bool lockon;
    float xz_after_half;
  };
  // The state rests at 3.5; LOCKON starts at the state's distances and is moved to 1.5 here.
  const row rows[] = {{"into_lockon", true, 2.5f}, {"into_normal_again", false, 1.5f}};
  for (const row& r : rows) {
    auto cam = running_camera();
    cam->frame_advance(dt60);
    if (r.lockon) {
      cam->set_mode_lockon(&enemy, 2.0f, pi, 1.0f, false);
      cam->set_mode_normal(0.0f, false);  // no blend: the state would take LOCKON's record whole
      cam->set_mode_lockon(&enemy, 2.0f, pi, 1.0f, false);
      cam->record(M::LOCKON).xz_distance.set_target(1.5f, 0.0f);
    } else {
      cam->set_mode_normal(1.0f, false);
      cam->record(M::NORMAL).xz_distance.set_target(1.5f, 0.0f);
    }
    // Half of the one second blend is set by hand and blend_state is called alone, so no other
    // part of a frame touches the distances.
    cam->blend_left = 0.5f;
    cam->blend_state(dt60);
    EXPECT_NEAR(cam->state.xz_distance.value, r.xz_after_half, 1e-4f) << r.name;
  }
  auto cam = running_camera();
  cam->frame_advance(dt60);
  cam->set_mode_fixed_pos(vector3d(0.0f, 5.0f, 0.0f), 1.0f);
  const float before = cam->state.xz_distance.value;
  cam->frame_advance(dt60);
  // Exact equality: the frame must leave the state's distance alone, not merely close to what it
  // was.
  EXPECT_EQ(cam->state.xz_distance.value, before) << "FIXED_POS runs no blend of distances";
}

TEST_F(ChaseCamera, first_person_bonus_puts_the_camera_on_the_target_with_no_shake_or_jolt) {
  frontend_services f = get_frontend_services();
  // Bonus 21 is the one the camera asks for here. Every other index answers 0, so no other bonus
  // can affect the test.
  f.get_bonus = [](int i) -> uint8_t { return i == 21 ? 1 : 0; };
  testing_support::scoped_hooks<frontend_services_table, set_frontend_services> hooks(f);
  hero.set_rel_position(vector3d(3.0f, 1.0f, 2.0f));
  auto cam = running_camera();
  // The jolt is asked for first, to show that it neither moves the camera nor counts down in this
  // view. The position check has no tolerance.
  cam->jolt(5.0f, 3, 1.0f);
  for (int i = 0; i < 5; ++i) {
    cam->frame_advance(dt60);
    expect_near(cam->get_abs_position(), vector3d(3.0f, 1.0f, 2.0f), 0.0f, "on the target");
  }
  EXPECT_EQ(cam->jolt_count, 3) << "the jolt waits";
}

TEST_F(ChaseCamera, vertigo_zooms_with_the_pitch_while_crawling_and_returns_at_half_a_unit_a_second) {
  // The bounds reach 1000 each way, so they do not clamp the camera here and crawling is what the
  // test varies.
  struct crawling_hero : bounded_hero {
    crawling_hero() : bounded_hero(1000.0f) {}
    bool is_crawling() override { return crawling; }
    bool crawling = true;
  };
  static crawling_hero crawler;
  // The static hero outlives the test, and the test ends with crawling off. Setting it again keeps
  // a repeated run in the same process right.
  crawler.crawling = true;
  chase_camera::hero_of = [](entity*) -> chase_camera_hero* { return &crawler; };
  // The zoom is a static shared with other tests, so it starts from a known 1.
  geometry_manager::zoom = 1.0f;
  auto cam = running_camera();
  cam->set_vertigo(true);
  run(*cam, 60);
  const float f = cam->get_abs_po()->get_z_facing().y;
  EXPECT_NEAR(geometry_manager::zoom, 1.0f + 0.2f * f * f, 0.001f);
  // The check above would also hold for a level camera with a zoom of 1. This one proves the
  // camera is pitched: y is about -0.169, so the zoom is near 1 + 0.2 x 0.0286 = 1.0057.
  EXPECT_GT(geometry_manager::zoom, 1.005f);
  crawler.crawling = false;
  const float held = geometry_manager::zoom;
  // Short enough not to arrive: 0.004 s at 0.5 a second takes 0.002 off the 0.0057 or so that is
  // left.
  cam->frame_advance(0.004f);
  EXPECT_NEAR(geometry_manager::zoom, held - 0.002f, 1e-6f);
  // A single step of 0.1 s would take off 0.05 and overshoot, so the exact 1 below shows that the
  // return stops there.
  run(*cam, 10, 0.1f);
  EXPECT_EQ(geometry_manager::zoom, 1.0f);
  cam->set_vertigo(false);
}

// --- View collision -------------------------------------------------------------------------------------

class ChaseCameraCollision : public ChaseCamera {
protected:
  // A camera whose focus is one unit above the origin, wanting to stand 3 behind it.
  std::unique_ptr<chase_camera> focused() {
    auto cam = make_camera();
    // Set by hand because no frame runs in most of these tests, and collide measures from the
    // focus.
    cam->focus_point = vector3d(0.0f, 1.0f, 0.0f);
    return cam;
  }
  const vector3d wanted{0.0f, 1.0f, -3.0f};
};

// A blocked view is moved toward the focus in steps of 0.075. The wall's face is at z -2, so one
// step clear of it is -1.925. The short side wall ends at -1.6 and the sixth step, -1.55, is the
// first beyond it. In the corridor ten steps reach -1.25, and an eleventh would stand 1.175 from
// the focus, nearer than the minimum of sqrt(1.5), about 1.225.
TEST_F(ChaseCameraCollision, keeps_the_view_clear_in_front_of_walls_never_nearer_than_the_minimum) {
  struct row {
    const char* name;
    std::vector<testing_support::box_world::box> solids;
    float z;  // where the camera ends, on the line behind the focus
    bool blocked;
  };
  const testing_support::box_world::box wall_behind{{-5.0f, -5.0f, -2.5f}, {5.0f, 5.0f, -2.0f}};
  // The side boxes begin 0.05 off the camera's line. They do not cut the line itself but crowd the
  // view beside it.
  const testing_support::box_world::box short_side{{0.05f, -5.0f, -3.0f}, {1.0f, 5.0f, -1.6f}};
  const testing_support::box_world::box long_side{{0.05f, -5.0f, -3.0f}, {1.0f, 5.0f, 0.0f}};
  const testing_support::box_world::box other_side{{-1.0f, -5.0f, -3.0f}, {-0.05f, 5.0f, 0.0f}};
  const row rows[] = {
      {"open", {}, -3.0f, false},
      {"wall_behind", {wall_behind}, -2.0f + 0.075f, false},
      {"wall_and_short_side", {wall_behind, short_side}, -2.0f + 6 * 0.075f, true},
      {"one_unit_corridor", {wall_behind, long_side, other_side}, -2.0f + 10 * 0.075f, true},
  };
  for (const row& r : rows) {
    // Each row replaces the whole list of boxes and takes a new camera, so camera_blocked cannot
    // carry over from the row before.
    world.boxes = r.solids;
    auto cam = focused();
    // collide moves the point it is given, so each row passes a copy and wanted stays as it is.
    vector3d p = wanted;
    EXPECT_FALSE(cam->collide(p));
    EXPECT_NEAR(p.z, r.z, 1e-4f) << r.name;
    EXPECT_NEAR(p.x, 0.0f, 1e-6f) << r.name;
    EXPECT_NEAR(p.y, 1.0f, 1e-6f) << r.name;
    EXPECT_EQ(cam->camera_blocked, r.blocked) << r.name;
    EXPECT_GE((p - cam->focus_point).length(), std::sqrt(1.5f) - 1e-4f) << r.name;
    // Caps the cost of one call, including the corridor row, where the search goes on to the
    // minimum distance.
    EXPECT_LE(cam->collision_queries, 81) << r.name;
  }
}

TEST_F(ChaseCameraCollision, a_camera_too_near_the_focus_is_blocked_even_in_the_open) {
  auto cam = focused();
  // One unit from the focus is under the minimum of about 1.225. The world has no boxes here, so
  // the distance alone sets the flag.
  vector3d p(0.0f, 1.0f, -1.0f);
  cam->collide(p);
  EXPECT_TRUE(cam->camera_blocked);
  expect_near(p, vector3d(0.0f, 1.0f, -1.0f), 0.0f, "not moved");
}

// Each plane holds an outward normal and the distance along it, so a point is inside when its dot
// product with the normal is at most the fourth number. With lo.z = -4 the last plane reads -z <=
// 4, which is z >= -4. The bounding box has to describe the same space as the planes.
convex_box box_between(const vector3d& lo, const vector3d& hi) {
  convex_box b;
  b.planes[0] = vector4d(1.0f, 0.0f, 0.0f, hi.x);
  b.planes[1] = vector4d(-1.0f, 0.0f, 0.0f, -lo.x);
  b.planes[2] = vector4d(0.0f, 1.0f, 0.0f, hi.y);
  b.planes[3] = vector4d(0.0f, -1.0f, 0.0f, -lo.y);
  b.planes[4] = vector4d(0.0f, 0.0f, 1.0f, hi.z);
  b.planes[5] = vector4d(0.0f, 0.0f, -1.0f, -lo.z);
  b.bbox_min = lo;
  b.bbox_max = hi;
  return b;
}

TEST_F(ChaseCameraCollision, a_camera_box_round_the_hit_leaves_the_camera_where_it_wanted_to_be) {
  gfx_recorder gfx;
  gfx.install();
  world_dynamics_system w;
  testing_support::box_level::installed back(world);  // queries still go to the box world
  // The line from the focus meets the wall at (0, 1, -2), which is inside this box. The camera may
  // then stay at -3, on the far side of the wall.
  w.add_camera_box(vector3d(0.0f, 0.0f, 0.0f), box_between(vector3d(-1.0f, 0.0f, -4.0f), vector3d(1.0f, 2.0f, -1.5f)), {});
  world.boxes = {{{-5.0f, -5.0f, -2.5f}, {5.0f, 5.0f, -2.0f}}};
  struct row {
    const char* name;
    bool grelk_mode, grelk_boxes, enabled;
    float z;
  };
  const row rows[] = {
      {"box_counts", false, false, true, -3.0f},
      {"grelk_with_boxes", true, true, true, -3.0f},
      {"grelk_without_boxes", true, false, true, -2.0f + 0.075f},
      {"box_disabled", false, false, false, -2.0f + 0.075f},
  };
  for (const row& r : rows) {
    game_modes modes;
    static bool grelk = false;
    // Assigned separately because a static's initialiser runs just once, while each row needs its
    // own value. It is static so that the lambda below can read it without a capture.
    grelk = r.grelk_mode;
    modes.in_grelk_mode = [] { return grelk; };
    testing_support::scoped_hooks<game_modes_table, set_game_modes> hooks(modes);
    set_grelk_camera_boxes(r.grelk_boxes);
    w.camera_boxes[0]->enabled = r.enabled ? 1 : 0;
    auto cam = focused();
    vector3d p = wanted;
    cam->collide(p);
    EXPECT_NEAR(p.z, r.z, 1e-4f) << r.name;
  }
  // The switch is global, so it is turned off again for the tests that follow.
  set_grelk_camera_boxes(false);
}

TEST(CameraBoxes, angles_between_points_are_mirror_blind_and_give_yaw_zero_straight_up) {
  const vector3d from(1.0f, 1.0f, 1.0f);
  struct row {
    vector3d d, mirrored;
  };
  // No row mirrors z, so the test says nothing about front and back giving the same angles.
  const row rows[] = {
      {{2.0f, 1.0f, -3.0f}, {-2.0f, 1.0f, -3.0f}},  // left-right
      {{2.0f, 1.0f, -3.0f}, {2.0f, -1.0f, -3.0f}},  // up-down
      {{2.0f, 1.0f, 3.0f}, {2.0f, -1.0f, 3.0f}},
  };
  for (const row& r : rows) {
    expect_near(angles_between_points(from, from + r.mirrored), angles_between_points(from, from + r.d), 1e-6f, "mirrored");
  }
  // Straight up has no horizontal part to take a yaw from, so yaw is defined as exactly 0 and the
  // pitch in x is a quarter turn.
  const vector3d up = angles_between_points(from, from + vector3d(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(up.y, 0.0f);
  EXPECT_NEAR(up.x, pi / 2.0f, 1e-6f);
  const vector3d same = angles_between_points(from, from);
  // For two equal points the angles are left open. They just have to be finite, so that they do
  // not spoil the view built from them.
  EXPECT_TRUE(std::isfinite(same.x) && std::isfinite(same.y));
}

// --- Shake and jolt ------------------------------------------------------------------------------------

TEST_F(ChaseCamera, jolt_of_strength_1_count_2_decay_1_gives_two_bounces_rising_falling_and_settling) {
  auto cam = make_camera();
  cam->jolt(1.0f, 2, 1.0f);
  // A millisecond per step makes the phases about 30, 75 and 45 frames long, fine enough to
  // measure.
  constexpr float dt = 0.001f;
  std::vector<int> phases;  // per frame: 0 start, 1 rise, 2 fall, 3 settle, -1 nothing
  std::vector<float> heights;
  // Two bounces of 0.15 s take about 300 frames. The cap of 400 ends the test even if the count
  // does not run out.
  for (int i = 0; i < 400 && cam->jolt_count >= 0; ++i) {
    const float timer = cam->jolt_timer;
    // The timer counts down, so a large value is the rise and a small one the settling. It is read
    // before the call, which then advances it.
    int phase = timer <= 0.0f ? 0 : timer > cam->jolt_up_end ? 1 : timer > cam->jolt_down_end ? 2 : 3;
    vector3d p(0.0f, 0.0f, 0.0f);
    cam->apply_shake_and_jolt(dt, p);
    phases.push_back(phase);
    heights.push_back(p.y);
  }
  struct run_length {
    int phase, frames;
  };
  std::vector<run_length> runs;
  for (int ph : phases) {
    // Equal neighbours are merged into one entry with its number of frames, so order and duration
    // can be checked separately.
    if (runs.empty() || runs.back().phase != ph) runs.push_back({ph, 0});
    ++runs.back().frames;
  }
  // start, rise, fall, settle, start, rise, fall, settle, start (which ends the jolt)
  ASSERT_EQ(runs.size(), 9u);
  const int want[] = {0, 1, 2, 3, 0, 1, 2, 3, 0};
  const float seconds[] = {0.0f, 0.03f, 0.075f, 0.045f, 0.0f, 0.03f, 0.075f, 0.045f, 0.0f};
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].phase, want[i]) << i;
    if (want[i] != 0) {
      // A phase can end only on a frame, so its length may be off by about one frame. The start
      // phases have no duration and are skipped.
      EXPECT_NEAR(runs[i].frames * dt, seconds[i], 1.5f * dt) << i;
    }
  }
  // The count ends at -1, not 0, because 0 still stands for a bounce in progress.
  EXPECT_EQ(cam->jolt_count, -1);
  // The rise is 5.5 a second for 0.03 s, up to 0.165. The fall is 4 a second for 0.075 s, which
  // takes it down by 0.3 to -0.135.
  EXPECT_NEAR(*std::max_element(heights.begin(), heights.end()), 5.5f * 0.03f, 0.01f);
  EXPECT_NEAR(*std::min_element(heights.begin(), heights.end()), 5.5f * 0.03f - 4.0f * 0.075f, 0.01f);
}

TEST_F(ChaseCamera, jolt_with_count_0_moves_nothing_and_a_long_frame_never_grows_the_settling_offset) {
  auto cam = make_camera();
  cam->jolt(1.0f, 0, 1.0f);
  for (int i = 0; i < 10; ++i) {
    vector3d p(0.0f, 0.0f, 0.0f);
    cam->apply_shake_and_jolt(dt60, p);
    expect_near(p, vector3d(0.0f, 0.0f, 0.0f), 0.0f, "count 0");
  }
  cam->jolt(1.0f, 1, 1.0f);
  // The call above sets up the phase limits. Count, timer and offset are then placed by hand
  // inside the settling phase, which lasts 0.045 s.
  cam->jolt_count = 0;
  cam->jolt_timer = 0.04f;  // settling
  cam->jolt_offset = vector3d(0.0f, 0.2f, 0.0f);
  vector3d p(0.0f, 0.0f, 0.0f);
  cam->apply_shake_and_jolt(0.1f, p);  // 0.1 x 18 would scale it by 1.8
  EXPECT_LE(std::fabs(cam->jolt_offset.y), 0.2f);
  // The offset must not change sign either, or the camera would swing to the other side instead of
  // settling.
  EXPECT_GE(cam->jolt_offset.y, 0.0f);
}

TEST_F(ChaseCamera, shake_from_a_point_falls_off_to_nothing_at_the_radius) {
  struct row {
    float distance, time_left, kicks;
  };
  // The time falls with the square of the distance: at 5 of 10 it is 2 x (1 - 0.25) = 1.5, where a
  // straight line would give 1. The kicks are ten for each second left. At 12 the result is 0, not
  // a negative time.
  const row rows[] = {{0.0f, 2.0f, 20.0f}, {5.0f, 1.5f, 15.0f}, {10.0f, 0.0f, 0.0f}, {12.0f, 0.0f, 0.0f}};
  for (const row& r : rows) {
    auto cam = make_camera();
    cam->shake_from(cam->get_abs_position() + vector3d(r.distance, 0.0f, 0.0f), 10.0f, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(cam->shake_time_left, r.time_left) << r.distance;
    EXPECT_FLOAT_EQ(cam->kicks_total, r.kicks) << r.distance;
  }
}

TEST_F(ChaseCamera, a_shake_period_of_zero_is_refused_and_kicks_never_shrink_to_nothing) {
  auto cam = make_camera();
  cam->shake(1.0f, 0.0f, 0.0f, 1.0f);
  cam->shake(1.0f, -1.0f, 0.0f, 1.0f);
  // A refused call starts nothing, so the time left is still what a new camera has.
  EXPECT_EQ(cam->shake_time_left, 0.0f);
  cam->shake(1.0f, 0.001f, 0.5f, 1.0f);  // the variation swamps the period
  for (int i = 0; i < 60; ++i) {
    vector3d p(0.0f, 0.0f, 0.0f);
    cam->apply_shake_and_jolt(dt60, p);
    // Every frame has to give a finite offset, however short the drawn kick would have been.
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
  }
  // Marks the current kick as used up, so the next call has to draw a new one and its length can
  // be compared with the minimum.
  cam->kick_left = 0.0f;
  vector3d p(0.0f, 0.0f, 0.0f);
  cam->apply_shake_and_jolt(dt60, p);
  EXPECT_GE(cam->kick_left, chase_camera::min_kick_time);
}

}  // namespace
}  // namespace zv
