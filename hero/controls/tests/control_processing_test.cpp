// The hero's control processing: which controls he reads by block and layout settings, the stick
// with its dead zones and keys, the running threshold, the stick direction classes, and the camera
// control by mode, the camera stick and the combat camera.
// The input layer's device headers come first: their device-object kinds (x_axis ...) would
// otherwise be taken for shadows of the math header's axes.
#include "hwl/input/di_input.h"
#include "hwl/input/input_manager_impl.h"
#include "hwl/input/testing/scripted_di_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/testing/report_capture.h"
#include "entity/kinds/conglomerate.h"
#include "frontend/frontend_services.h"
#include "hero/camera/camera_boxes.h"
#include "hero/camera/chase_camera.h"
#include "hero/controls/control_processing.h"
#include "hero/controls/install_hero_controls.h"
#include "hero/controls/tests/settings_double.h"
#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "ai/testing/recording_parts.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/testing/scripted_input.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using M = zelvan_mode;
using CM = chase_camera_mode;
constexpr float pi = std::numbers::pi_v<float>;
constexpr float dt60 = 1.0f / 60.0f;

// The note hook captures nothing and so cannot reach the fixture; it writes to this one shared
// list. Tests that count notes rely on the fixture's clear at construction, and some clear it
// again between rows.
std::vector<std::string>& notes() {
  static std::vector<std::string> n;
  return n;
}

// Replaces the input manager and the message hook for one test. input is declared before scoped_,
// which takes its address, so it is also destroyed after it; cam goes before the base class that
// made the hero it follows.
class ControlProcessing : public testing_support::hero_test {
protected:
  ControlProcessing() : scoped_(&input), saved_frontend_(get_frontend_services()) {
    install_hero_controls();
    frontend_services f = get_frontend_services();
    f.post_message = [](const char* text, float, uint32_t) { notes().push_back(text); };
    set_frontend_services(f);
    notes().clear();
  }
  ~ControlProcessing() override { set_frontend_services(saved_frontend_); }

  // The hero with a chase camera behind him.
  zelvan_locomotion& hero_with_camera() {
    zelvan_locomotion& l = make_hero();
    // The camera is built on the hero just made, so a test that makes several heroes in a loop
    // drops cam before it removes the hero.
    cam = std::make_unique<chase_camera>(entity_id("CHASE_CAM"), hero);
    l.set_camera(cam.get());
    return l;
  }
  // One frame of the stick step with the movement stick at (x, y).
  void move(zelvan_locomotion& l, float x, float y) {
    l.move_stick_x.value = x;
    l.move_stick_y.value = y;
    read_move_input(l, dt60);
  }
  camera_mode_record& normal() { return cam->record(CM::NORMAL); }

  zv::testing::scripted_input_manager input;
  zv::testing::scoped_input_manager scoped_;
  testing_support::settings_double settings;
  std::unique_ptr<chase_camera> cam;
  frontend_services saved_frontend_;
};

struct config_row {
  const char* name;
  int32_t block;
  float control_config, swap_swing_zip, swap_l1_l2, swap_dpad;
  int32_t jump, zip, modifier, swing, swing_alt, move_x, move_y;
  // Compared with l.control_config, which holds the controller block and not the CONTROL_CONFIG
  // setting: block2_config3 expects 2 here, and an index of 5 is expected to come back as 0.
  int32_t block_after;
  bool warns;
};

class ControlConfigs : public ControlProcessing, public ::testing::WithParamInterface<config_row> {};

TEST_P(ControlConfigs, choose_the_records_controls_by_block_and_layout) {
  const config_row& r = GetParam();
  settings.set("CONTROL_CONFIG", r.control_config);
  settings.set("SWAP_SWING_ZIP", r.swap_swing_zip);
  settings.set("SWAP_L1_L2", r.swap_l1_l2);
  settings.set("SWAP_DPAD_ANALOG", r.swap_dpad);
  test_support::report_capture capture;
  zelvan_locomotion& l = make_hero();
  get_hero_services().set_player_index(hero, r.block, nullptr);
  EXPECT_EQ(l.jump_button.control_id, r.jump);
  EXPECT_EQ(l.zip_button.control_id, r.zip);
  EXPECT_EQ(l.web_modifier_button.control_id, r.modifier);
  EXPECT_EQ(l.swing_button.control_id, r.swing);
  EXPECT_EQ(l.swing_alt_button.control_id, r.swing_alt);
  EXPECT_EQ(l.move_stick_x.control_id, r.move_x);
  EXPECT_EQ(l.move_stick_y.control_id, r.move_y);
  EXPECT_EQ(l.control_config, r.block_after);
  const bool warned = capture.debug_output.find("Invalid control config") != std::string::npos;
  EXPECT_EQ(warned, r.warns);
  capture.debug_output.clear();
  // The output was cleared just above, so a warning found after this call would be a new one. Rows
  // with an invalid layout show that the bad value is remembered as applied and does not warn
  // every frame.
  configure_controls(l);  // the same settings again: nothing to do
  EXPECT_EQ(capture.debug_output.find("Invalid control config"), std::string::npos);
}

TEST_F(ControlProcessing, a_changed_setting_re_targets_the_records_in_the_next_frame_and_clears_them) {
  zelvan_locomotion& l = make_hero();
  // down serves as a marker: re-targeting clears the records, so a 1 that survives
  // configure_controls means nothing was re-targeted, and a 0 after the setting changed means it
  // was.
  l.swing_button.down = 1;
  configure_controls(l);
  EXPECT_EQ(l.swing_button.down, 1) << "nothing changed";
  settings.set("SWAP_SWING_ZIP", 1.0f);
  l.frame_advance(dt60);
  EXPECT_EQ(l.swing_button.control_id, 191);
  EXPECT_EQ(l.swing_button.down, 0);
}

// The expected ids come from the control blocks: movement x is a block's second axis and y its
// first, and swing_alt is its camera_lock. In block2_config3 jump takes the block's web control,
// 240. Swapping L1 and L2 in block 3 exchanges modifier and swing_alt, 262 and 261, and the D-pad
// swap moves the stick to axes 199 and 198.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlConfigs,
    ::testing::Values(
        config_row{"block0", 0, 0, 0, 0, 0, 184, 191, 188, 192, 189, 195, 194, 0, false},
        config_row{"block2_config3", 2, 3, 0, 0, 0, 240, 244, 241, 245, 242, 248, 247, 2, false},
        config_row{"config1_jump_on_web", 1, 1, 0, 0, 0, 220, 224, 221, 225, 222, 228, 227, 1, false},
        config_row{"swing_zip_swapped", 0, 0, 1, 0, 0, 184, 192, 188, 191, 189, 195, 194, 0, false},
        config_row{"l1_l2_swapped", 3, 0, 0, 1, 0, 257, 264, 262, 265, 261, 268, 267, 3, false},
        config_row{"dpad_swapped", 0, 0, 0, 0, 1, 184, 191, 188, 192, 189, 199, 198, 0, false},
        config_row{"config7_warns", 0, 7, 0, 0, 0, 184, 191, 188, 192, 189, 195, 194, 0, true},
        config_row{"negative_config_warns", 0, -1, 0, 0, 0, 184, 191, 188, 192, 189, 195, 194, 0, true},
        config_row{"block5_is_block0", 5, 0, 0, 0, 0, 184, 191, 188, 192, 189, 195, 194, 0, false}),
    [](const ::testing::TestParamInfo<config_row>& i) { return std::string(i.param.name); });

// Angles run clockwise from forward and stay between 0 and two pi, as atan2(x, -y) wrapped: stick
// left at x = -0.8 gives 1.5 pi, not -pi/2. The magnitude is the stick's length cut at 1, so (1,
// -1), whose length is 1.41, still gives 1.
TEST_F(ControlProcessing, the_stick_turns_into_an_angle_and_a_magnitude_with_the_keys_below_the_dead_zone) {
  zelvan_locomotion& l = make_hero();
  struct row {
    float x, y;
    int key;  // a movement key held (0 none)
    float stick_x, stick_y, angle, magnitude;
  };
  const row rows[] = {
      {0.0f, -1.0f, 0, 0.0f, -1.0f, 0.0f, 1.0f},          // forward
      {1.0f, 0.0f, 0, 1.0f, 0.0f, pi / 2.0f, 1.0f},       // right
      {0.0f, 1.0f, 0, 0.0f, 1.0f, pi, 1.0f},              // back
      {-0.8f, 0.0f, 0, -0.8f, 0.0f, 1.5f * pi, 0.8f},     // left, part way
      {1.0f, -1.0f, 0, 1.0f, -1.0f, pi / 4.0f, 1.0f},     // magnitude capped at 1
      {0.05f, 0.0f, 205, 1.0f, 0.0f, pi / 2.0f, 1.0f},    // the key takes over below 0.1
      {0.05f, 0.05f, 0, 0.0f, 0.0f, 0.0f, 0.0f},          // inside the dead zone
      {0.0f, -0.05f, 202, 0.0f, -1.0f, 0.0f, 1.0f},
  };
  for (const row& r : rows) {
    input.states.clear();
    if (r.key != 0) input.set_state(r.key, 1.0f);
    move(l, r.x, r.y);
    EXPECT_FLOAT_EQ(l.stick_x, r.stick_x) << r.x << "," << r.y;
    EXPECT_FLOAT_EQ(l.stick_y, r.stick_y) << r.x << "," << r.y;
    EXPECT_NEAR(l.stick_angle, r.angle, 1e-5f) << r.x << "," << r.y;
    EXPECT_NEAR(l.stick_magnitude, r.magnitude, 1e-5f) << r.x << "," << r.y;
  }
}

TEST_F(ControlProcessing, running_turns_on_at_the_sensitivity_and_off_only_below_half_of_it) {
  settings.set("RUN_SENSITIVITY", 0.5f);
  zelvan_locomotion& l = make_hero();
  // The rows run on one hero and depend on their order, since running carries over. With
  // sensitivity 0.5 the off level is 0.25: 0.3 and 0.25 keep him running, 0.24 stops him, and 0.45
  // is then too little to start again.
  const struct {
    float magnitude;
    uint8_t running;
  } steps[] = {{0.4f, 0}, {0.5f, 1}, {0.3f, 1}, {0.25f, 1}, {0.24f, 0}, {0.45f, 0}};
  for (const auto& s : steps) {
    move(l, s.magnitude, 0.0f);
    EXPECT_EQ(l.running, s.running) << s.magnitude;
  }
}

TEST_F(ControlProcessing, a_moving_stick_clears_crouch_and_releasing_it_ends_the_steering_lock) {
  zelvan_locomotion& l = make_hero();
  // Control 190 is block 0's crouch. State and delta are both set, so it reads as newly pressed as
  // well as held; it stays set through the next move, which shows that the stick, not a release,
  // clears crouch.
  input.set_state(190, 1.0f);
  input.set_delta(190, 1.0f);
  move(l, 0.0f, 0.0f);
  EXPECT_EQ(l.crouch_button.down, 1);
  move(l, 0.5f, 0.0f);
  EXPECT_EQ(l.crouch_button.down, 0) << "no crouching while moving";
  l.lock_camera = 1;
  l.locked_stick_angle = l.stick_angle;
  // (0.5, -0.1) lies about 11 degrees from the locked direction, straight right, while (0, -0.5)
  // below is a quarter turn away. The lock must outlast a small wobble of the stick but not a new
  // direction.
  move(l, 0.5f, -0.1f);  // a few degrees off: the lock holds
  EXPECT_EQ(l.lock_camera, 1);
  move(l, 0.0f, -0.5f);  // 90 degrees away
  EXPECT_EQ(l.lock_camera, 0);
  l.lock_camera = 1;
  move(l, 0.0f, 0.0f);
  EXPECT_EQ(l.lock_camera, 0) << "released in the same frame";
}

TEST_F(ControlProcessing, suspended_controls_keep_the_stick_angle_but_no_magnitude_or_buttons) {
  zelvan_locomotion& l = make_hero();
  // Two switches with different depth: controls_suspended keeps the direction and takes away
  // magnitude and buttons, while lock_controls zeroes the stick itself. The swing press on 192 is
  // there to show that a held button is dropped too.
  l.controls_suspended = 1;
  input.set_state(192, 1.0f);
  input.set_delta(192, 1.0f);
  move(l, 0.0f, -1.0f);
  EXPECT_EQ(l.stick_magnitude, 0.0f);
  EXPECT_EQ(l.stick_y, -1.0f);
  EXPECT_EQ(l.swing_button.down, 0);
  l.controls_suspended = 0;
  l.lock_controls = 1;
  move(l, 0.0f, -1.0f);
  EXPECT_EQ(l.stick_y, 0.0f);
}

TEST_F(ControlProcessing, stick_directions_class_the_stick_by_half_angle) {
  zelvan_locomotion& l = make_hero();
  l.current_mode = M::RUN;
  struct row {
    float x, y, half;
    int32_t screen, turn;  // get_stick_direction; classify_stick_turn (hero facing +z, camera behind)
  };
  // At 45 degrees (0.785 rad) the stick is outside a half angle of 0.5 from both forward and
  // right, so no class fits. With 2.0, cut to pi/2, it is inside both, and forward wins; in the
  // last row, 135 degrees round, back wins over right.
  const float d = std::sqrt(0.5f);
  const row rows[] = {
      {0.0f, -1.0f, 0.5f, STICK_FORWARD, STICK_FORWARD},
      {0.0f, 1.0f, 0.5f, STICK_BACK, STICK_BACK},
      {1.0f, 0.0f, 0.5f, STICK_RIGHT, STICK_RIGHT},
      {-1.0f, 0.0f, 0.5f, STICK_LEFT, STICK_LEFT},
      {d, -d, 0.5f, STICK_NONE, STICK_NONE},        // 45 degrees right: between the classes
      {d, -d, 2.0f, STICK_FORWARD, STICK_FORWARD},  // a half angle above pi/2 is pi/2
      {0.2f, 0.2f, 2.0f, STICK_NONE, STICK_BACK},   // inside the direction dead zone; the turn sees it
  };
  for (const row& r : rows) {
    move(l, r.x, r.y);
    EXPECT_EQ(get_stick_direction(l, r.half), r.screen) << r.x << "," << r.y << " " << r.half;
    EXPECT_EQ(classify_stick_turn(l, r.half), r.turn) << r.x << "," << r.y << " " << r.half;
  }
}

struct mode_row {
  const char* name;
  M mode;
  float xz, xz_time, y, y_time;
  uint32_t situation;
};

class CameraByMode : public ControlProcessing, public ::testing::WithParamInterface<mode_row> {};

TEST_P(CameraByMode, writes_the_normal_records_distance_height_and_situation) {
  const mode_row& r = GetParam();
  zelvan_locomotion& l = hero_with_camera();
  l.current_mode = r.mode;
  l.swing_climb_input = 0.5f;
  // Nine is a value no mode in the table asks for, so a record still at 9 afterwards shows the
  // mode left it alone, as VEHICLE and UNSET do. situation starts at 0 for a like reason: the bits
  // compared are those of this frame.
  normal().xz_distance.set_target(9.0f, 0.0f);
  normal().y_distance.set_target(9.0f, 0.0f);
  cam->situation = 0;
  process_controls(l, dt60);
  EXPECT_FLOAT_EQ(normal().xz_distance.target, r.xz) << r.name;
  EXPECT_NEAR(normal().xz_distance.time_left, r.xz_time, 1e-6f) << r.name;
  EXPECT_FLOAT_EQ(normal().y_distance.target, r.y) << r.name;
  EXPECT_NEAR(normal().y_distance.time_left, r.y_time, 1e-6f) << r.name;
  EXPECT_EQ(cam->situation, r.situation) << r.name;
}

// FALL and JUMP aim at the same place, 3.5 away and 4 up, and differ only in the height's ramp,
// 0.25 s against 0.75 s, and in their situation bit.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraByMode,
    ::testing::Values(mode_row{"run", M::RUN, 3.5f, 0.0f, 0.6f, 0.0f, 0x801},
                      mode_row{"swing", M::SWING, 2.49f, 0.0f, 0.49f + 0.75f, 0.25f, 0x8},
                      mode_row{"hang", M::HANG, 2.0f, 0.0f, 2.0f, 0.0f, 0x1},
                      mode_row{"fall", M::FALL, 3.5f, 0.0f, 4.0f, 0.25f, 0x10},
                      mode_row{"jump", M::JUMP, 3.5f, 0.0f, 4.0f, 0.75f, 0x20},
                      mode_row{"vehicle", M::VEHICLE, 9.0f, 0.0f, 9.0f, 0.0f, 0x1},
                      mode_row{"unset", M::UNSET, 9.0f, 0.0f, 9.0f, 0.0f, 0x1}),
    [](const ::testing::TestParamInfo<mode_row>& i) { return std::string(i.param.name); });

// The cube softens small deflections: half stick turns at an eighth of the full rate. The full
// rate is 2.6179938 rad/s, 150 degrees, which is about 0.0436 rad in a frame of 1/60 s. At 0.3 the
// stick is under the threshold, so it neither turns the camera nor locks the steering.
TEST_F(ControlProcessing, the_camera_stick_turns_the_heading_by_its_cube_and_locks_the_steering) {
  zelvan_locomotion& l = hero_with_camera();
  l.current_mode = M::RUN;
  struct row {
    float turn, heading_step;
    uint8_t locks;
  };
  const row rows[] = {{1.0f, dt60 * 2.6179938f, 1}, {0.5f, 0.125f * dt60 * 2.6179938f, 1}, {0.3f, 0.0f, 0}};
  for (const row& r : rows) {
    normal().heading.set_at_rest(1.0f);
    l.lock_camera = 0;
    input.set_state(197, r.turn);
    process_controls(l, dt60);
    EXPECT_NEAR(normal().heading.value, 1.0f + r.heading_step, 1e-5f) << r.turn;
    EXPECT_EQ(l.lock_camera, r.locks) << r.turn;
  }
}

// With the stick and the keys still the mouse turns it, read through the input layer's own mouse
// record: the axes' value is the cursor's place in 640 x 480 units and their delta the movement of
// the poll (half the counts). The turn is the movement times twice the platform's sensitivity factor
// (the player's Low, Medium or High; Medium without a renderer), so a cursor resting anywhere in the
// window turns nothing.
TEST_F(ControlProcessing, the_mouse_turns_the_camera_by_its_movement_times_twice_the_platform_s_sensitivity) {
  zelvan_locomotion& l = hero_with_camera();
  l.current_mode = M::RUN;
  static float factor = 0.0f;
  gfx_api table;
  table.get_mouse_sensitivity = [] { return factor; };
  const gfx_api* before = gfx_installed_api();
  // The fixture's scripted manager gives way here to the real implementation on a scripted backend
  // with one mouse, because the test is about how polled cursor places and counts become value and
  // delta. backend, devices and manager are declared in that order since each is built on the one
  // before.
  zv::testing::scripted_di_backend backend;
  backend.instances.push_back(zv::testing::di_instance(di_kind_mouse));
  di_system devices(backend);
  input_manager_impl manager(&devices);
  zv::testing::scoped_input_manager real(&manager);
  // No range in register_game_controls or register_frontend_controls covers 166 and 167, so the
  // mouse axes are added here by hand and bound as bind_default_controls binds them, to inputs 0
  // and 1 of device 10.
  for (int32_t id : {166, 167}) {
    game_control c;
    c.id = id;
    c.analog = 1;
    manager.add_control(c);
  }
  manager.bind_control(166, 10, 0);
  manager.bind_control(167, 10, 1);
  zv::testing::scripted_di_device& mouse = *backend.made[0];
  struct row {
    const char* name;
    float factor;  // 0: no renderer installed
    int32_t cursor_x, cursor_y;
    int32_t counts;  // movement along x since the last poll
    float turn;
  };
  const row rows[] = {
      {"resting at 512, 384", 0.0f, 512, 384, 0, 0.0f},
      {"resting at the window's corner", 0.1f, 639, 479, 0, 0.0f},
      {"moved 20 counts at Medium", 0.0f, 512, 384, 20, 0.9f},
      {"moved 20 counts at Low", 0.025f, 100, 100, 20, 0.5f},
      {"moved 8 counts at High", 0.1f, 320, 240, 8, 0.8f},
      {"moved 2 counts at High: below the threshold", 0.1f, 320, 240, 2, 0.0f},
  };
  for (const row& r : rows) {
    factor = r.factor;
    // A row with factor 0 runs with no renderer, so the Medium fallback applies: 20 counts give
    // 0.9, that is 0.045 a count. The other rows read factor through the table: 8 counts at 0.1
    // give 0.8.
    gfx_install_api(r.factor > 0.0f ? &table : nullptr);
    backend.cx = r.cursor_x;
    backend.cy = r.cursor_y;
    // The counts must be in place before the poll, which turns them into the axis delta. Half the
    // counts times twice the factor is counts times factor, so 2 counts at 0.1 make 0.2 and fall
    // under the threshold.
    mouse.put(0, r.counts);
    manager.poll_devices();
    normal().heading.set_at_rest(1.0f);
    l.lock_camera = 0;
    process_controls(l, dt60);
    const float step = r.turn * r.turn * r.turn * dt60 * 2.6179938f;
    EXPECT_NEAR(normal().heading.value, 1.0f + step, 1e-5f) << r.name;
  }
  gfx_install_api(before);
}

TEST_F(ControlProcessing, a_visible_threat_goes_turbo_and_the_camera_comes_back_when_it_is_gone) {
  zelvan_locomotion& l = hero_with_camera();
  l.current_mode = M::RUN;
  hero->set_rel_position(vector3d(0.0f, 1.0f, 0.0f));  // his aim point off the floor's face
  entity* enemy = make_entity("ENEMY");
  enemy->set_rel_position(vector3d(0.0f, 1.0f, 10.0f));
  threat_record t;
  t.target = enemy;
  hero_ai().threat_list.push_back(t);
  process_controls(l, dt60);
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0], "Going turbo!");
  EXPECT_FLOAT_EQ(l.camera_xz.target, 5.0f);
  EXPECT_FLOAT_EQ(l.camera_y.target, 1.75f);
  EXPECT_NEAR(l.camera_xz.time_left, 1.0f, 1e-6f);
  // One more second with the enemy in view: the note marks the change into the combat camera, not
  // each frame of it, so the count must stay at 1.
  for (int i = 0; i < 60; ++i) process_controls(l, dt60);
  EXPECT_EQ(notes().size(), 1u) << "still in sight: no second note";
  hero_ai().threat_list.clear();
  // Three seconds are allowed because the camera need not return in the frame the threat goes; the
  // note and the 3.5 distance are checked only after that time.
  for (int i = 0; i < 60 * 3; ++i) process_controls(l, dt60);
  ASSERT_EQ(notes().size(), 2u);
  EXPECT_EQ(notes()[1], "Wrong Korvid!");
  EXPECT_FLOAT_EQ(l.camera_xz.target, 3.5f);
  EXPECT_EQ(l.combat_camera, 0);
}

TEST_F(ControlProcessing, a_threat_behind_a_wall_or_out_of_range_keeps_the_camera_in) {
  zelvan_locomotion& l = hero_with_camera();
  l.current_mode = M::RUN;
  hero->set_rel_position(vector3d(0.0f, 1.0f, 0.0f));
  // The wall is 10 wide and 5 high at z = 4 to 5, right across the line from the hero to the enemy
  // at z = 10. The second enemy, 30 off along x, has no box in the way, so only its distance can
  // keep it out.
  level.add_box(vector3d(-5.0f, 0.0f, 4.0f), vector3d(5.0f, 5.0f, 5.0f));
  entity* hidden = make_entity("HIDDEN");
  hidden->set_rel_position(vector3d(0.0f, 1.0f, 10.0f));
  entity* far = make_entity("FAR");
  far->set_rel_position(vector3d(30.0f, 1.0f, 0.0f));
  for (entity* e : {hidden, far}) {
    threat_record t;
    t.target = e;
    hero_ai().threat_list.push_back(t);
  }
  for (int i = 0; i < 60; ++i) process_controls(l, dt60);
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(l.combat_camera, 0);
}

// Positive turns go left and negative ones right. By the camera the whole angle to the stick is
// asked, so stick right gives -pi/2 whatever dt is; character-relative steering is a rate, pi a
// second at full stick, so dt = 0.1 gives -0.314.
TEST_F(ControlProcessing, steering_turns_toward_the_stick_by_mode_and_setting) {
  zelvan_locomotion& l = make_hero();
  struct row {
    const char* name;
    M mode;
    float x, y;
    bool char_rel;
    float turn;
  };
  const float dt = 0.1f;
  const row rows[] = {
      {"run_right", M::RUN, 1.0f, 0.0f, false, -pi / 2.0f},
      {"fall_left", M::FALL, -1.0f, 0.0f, false, pi / 2.0f},
      {"crawl_floor", M::CRAWL, 1.0f, 0.0f, false, -pi / 2.0f},
      {"swing_none", M::SWING, 1.0f, 0.0f, false, 0.0f},
      {"run_centred", M::RUN, 0.0f, 0.0f, false, 0.0f},
      {"char_rel_full", M::RUN, 1.0f, 0.0f, true, 1.0f * dt * -pi},
      {"char_rel_small", M::RUN, 0.2f, -0.5f, true, 0.0f},
  };
  for (const row& r : rows) {
    settings.set("CHAR_REL_MOVEMENT", r.char_rel ? 1.0f : 0.0f);
    l.current_mode = M::RUN;
    move(l, r.x, r.y);
    l.current_mode = r.mode;
    EXPECT_NEAR(get_steer_turn(l, dt), r.turn, 1e-5f) << r.name;
  }
  l.current_mode = M::RUN;
  settings.set("CHAR_REL_MOVEMENT", 0.0f);
  move(l, 1.0f, 0.0f);
  l.in_special_move = 1;
  EXPECT_EQ(get_steer_turn(l, dt), 0.0f) << "no steering during a special move";
}

TEST_F(ControlProcessing, a_crawling_hero_is_steered_by_his_heading_on_the_surface_he_is_on) {
  zelvan_locomotion& l = make_hero();
  l.current_mode = M::CRAWL;
  struct row {
    const char* name;
    vector3d up, facing;
    float camera_heading;
    float heading;      // his heading on the surface
    // On the floor this is his heading less the camera's, pi/2 - pi/4 = pi/4. On the walls in the
    // table the camera's heading does not count: another wall facing up has it at three quarters
    // of a turn and still expects 0.
    float stick_angle;  // the stick pointing the way he faces on screen
    vector3d right;     // where he turns with the stick a quarter turn right of that
  };
  const float q = pi / 2.0f;
  // The two vectors are perpendicular (-0.433 + 0.433 = 0), as a facing and an up must be; the
  // surface leans 30 degrees past upright.
  const vector3d overhang_up = vector3d(0.0f, -0.5f, -0.8660254f), overhang_climb(0.0f, 0.8660254f, -0.5f);
  const row rows[] = {
      {"floor", {0, 1, 0}, {1, 0, 0}, pi / 4.0f, q, pi / 4.0f, {0, 0, -1}},
      {"wall facing up", {0, 0, -1}, {0, 1, 0}, 0.0f, 0.0f, 0.0f, {1, 0, 0}},
      {"wall facing down", {0, 0, -1}, {0, -1, 0}, 0.0f, pi, pi, {-1, 0, 0}},
      {"wall facing sideways", {0, 0, -1}, {1, 0, 0}, 0.0f, q, q, {0, -1, 0}},
      {"another wall facing up", {1, 0, 0}, {0, 1, 0}, 3.0f * q, 0.0f, 0.0f, {0, 0, 1}},
      {"overhang facing up", overhang_up, overhang_climb, 0.0f, 0.0f, 0.0f, {1, 0, 0}},
      {"ceiling", {0, -1, 0}, {0, 0, 1}, 0.0f, 0.0f, 0.0f, {1, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    hero->set_abs_po(build_po(r.facing, r.up, vector3d(0.0f, 1.0f, 0.0f)));
    l.camera_heading = r.camera_heading;
    EXPECT_NEAR(wrap_angle_pi(l.get_heading() - r.heading), 0.0f, 1e-5f);
    stick(l, std::sin(r.stick_angle), -std::cos(r.stick_angle));
    EXPECT_NEAR(get_steer_turn(l, dt60), 0.0f, 1e-5f) << "the stick straight ahead asks no turn";
    EXPECT_EQ(l.update_turning(dt60), get_steer_turn(l, dt60));
    const float a = r.stick_angle + q;
    stick(l, std::sin(a), -std::cos(a));
    EXPECT_NEAR(std::fabs(get_steer_turn(l, dt60)), q, 1e-5f);
    // In 0.1 s the limit of one turn a second allows 0.628 rad, 36 degrees, of the 90 asked. The
    // facing must then have a share of sin 36 = 0.588 along right, which also proves the side he
    // turned to, as the check above compares only the size.
    l.update_turning(0.1f);
    const po& after = *hero->get_abs_po();
    EXPECT_NEAR(vector3d_dot(after.get_z_facing(), r.right), std::sin(two_pi * 0.1f), 1e-4f) << "one turn a second";
    EXPECT_NEAR(vector3d_dot(after.get_y_facing(), r.up), 1.0f, 1e-5f) << "on the same surface";
  }
}

TEST_F(ControlProcessing, the_steer_turn_is_the_turn_the_heading_control_asks_for_in_every_setting) {
  zelvan_locomotion& l = make_hero();
  struct row {
    const char* name;
    M mode;
    float char_rel, crawl_char_rel;
    float x, y;
    uint8_t latched;
    // turn and turned differ only where the camera-relative limit cuts the turn: the last row asks
    // pi/2 and gets 0.628 in 0.1 s. The about-turn of pi is made whole in one call.
    float turn, turned;  // asked, and made (at most a turn a second by the camera)
  };
  const float dt = 0.1f;
  const row rows[] = {
      {"jump char rel sideways", M::JUMP, 1, 0, 1.0f, 0.0f, 0, dt * -pi, dt * -pi},
      {"fall char rel pulled back", M::FALL, 1, 0, 0.0f, 1.0f, 0, pi, pi},
      {"fall char rel pulled back latched", M::FALL, 1, 0, 0.0f, 1.0f, 1, 0.0f, 0.0f},
      {"run char rel half back", M::RUN, 1, 0, 1.0f, 0.2f, 0, 0.0f, 0.0f},
      {"crawl char rel by its own setting", M::CRAWL, 0, 1, -1.0f, 0.0f, 0, dt * pi, dt * pi},
      {"crawl by the camera with walking char rel", M::CRAWL, 1, 0, -1.0f, 0.0f, 0, pi / 2.0f, two_pi * dt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    settings.set("CHAR_REL_MOVEMENT", r.char_rel);
    settings.set("CRAWL_CHAR_REL_MOVEMENT", r.crawl_char_rel);
    hero->set_abs_po(po());
    l.camera_heading = 0.0f;
    l.current_mode = r.mode;
    stick(l, r.x, r.y);
    // Set after the stick, so that the stick step cannot change it before the question is asked:
    // once latched, a stick pulled back asks for no about-turn.
    l.turn_latch = r.latched;
    EXPECT_NEAR(get_steer_turn(l, dt), r.turn, 1e-5f);
    const vector3d before = hero->get_abs_po()->get_z_facing();
    l.update_turning(dt);
    const vector3d after = hero->get_abs_po()->get_z_facing();
    const float turned = std::atan2(before.x, before.z) - std::atan2(after.x, after.z);
    EXPECT_NEAR(std::fabs(wrap_angle_pi(turned)), std::fabs(r.turned), 1e-4f) << "the hero turns by what was asked";
  }
}

TEST_F(ControlProcessing, autocorrect_turns_the_camera_behind_the_hero_and_clears_once_behind) {
  zelvan_locomotion& l = hero_with_camera();
  l.current_mode = M::RUN;
  cam->frame_advance(dt60);  // the camera has its distances
  hero->set_rel_po(po().make_rotate_y(-pi / 2.0f));  // facing +x
  const float want = std::atan2(hero->get_abs_po()->get_z_facing().x, hero->get_abs_po()->get_z_facing().z);
  autocorrect_camera(l, 0.5f, true);
  EXPECT_NEAR(normal().heading.target, wrap_angle_2pi(want), 1e-5f);
  EXPECT_NEAR(normal().heading.time_left, 0.5f, 1e-5f) << "the camera looks across: no extra time";
  EXPECT_EQ(l.autocorrect_pending, 1);
  EXPECT_EQ(l.lock_camera, 1) << "a camera far off locks the steering";
  l.lock_camera = 0;
  // With no time given the camera is placed within this call, with no frame in between, so value
  // and not target is checked, and its position must already lie behind him.
  autocorrect_camera(l, 0.0f, true);  // at once: placed behind
  EXPECT_NEAR(normal().heading.value, wrap_angle_2pi(want), 1e-5f);
  const vector3d behind = hero->get_abs_position() - cam->get_abs_position();
  EXPECT_GT(vector3d_dot(behind, hero->get_abs_po()->get_z_facing()), 0.0f);
  autocorrect_camera(l, 0.5f, true);
  EXPECT_EQ(l.autocorrect_pending, 0) << "already behind: nothing pending";
  l.current_mode = M::SWING;
  normal().heading.set_at_rest(0.0f);
  autocorrect_camera(l, 0.5f, true);
  EXPECT_EQ(normal().heading.target, 0.0f) << "not in a swing";
}

TEST_F(ControlProcessing, the_ceiling_camera_comes_close_when_there_is_a_ceiling_above) {
  zelvan_locomotion& l = hero_with_camera();
  struct row {
    bool ceiling, force;
    bool close;
    float xz, y;
  };
  // A ceiling found gives distance 2 and height -0.25 x 4.4 = -1.1, below him; force without a
  // ceiling also places the camera close, at distance 0.25; with neither it goes to distance 1 and
  // height 4.4 and the call returns false. The ceiling bit is set in all three cases.
  const row rows[] = {
      {true, false, true, 2.0f * 1.0f, -0.25f * 4.4f},
      {false, true, true, 0.25f * 1.0f, -0.25f * 4.4f},
      {false, false, false, 1.0f, 4.4f},  // pitch 0: (0 + 1) x ceiling height
  };
  hero->set_rel_position(vector3d(0.0f, 1.0f, 0.0f));  // off the floor's face
  for (const row& r : rows) {
    // Keeps only the first box, so the ceiling of an earlier row is gone. A ceiling added next has
    // its underside at y = 2, one above the hero's position at y = 1.
    level.boxes.resize(1);
    if (r.ceiling) level.add_box(vector3d(-5.0f, 2.0f, -5.0f), vector3d(5.0f, 3.0f, 5.0f));
    cam->situation = 0;
    EXPECT_EQ(update_ceiling_camera(l, r.force), r.close);
    EXPECT_FLOAT_EQ(normal().xz_distance.target, r.xz);
    EXPECT_FLOAT_EQ(normal().y_distance.target, r.y);
    EXPECT_NE(cam->situation & SITUATION_CEILING, 0u);
  }
}

TEST_F(ControlProcessing, script_setters_reach_the_camera_and_its_ramps) {
  zelvan_locomotion& l = hero_with_camera();
  enable_vent_camera(l, false);
  EXPECT_EQ(l.vent_camera_enabled, 0);
  EXPECT_FALSE(cam->ventcam);
  set_floor_camera_y(l, 1.5f, 0.5f);
  EXPECT_FLOAT_EQ(l.floor_camera_y, 1.5f);
  EXPECT_FLOAT_EQ(l.camera_y.target, 1.5f);
  EXPECT_NEAR(l.camera_y.time_left, 0.5f, 1e-6f);
  set_floor_camera_y(l, 2.0f, 0.0f);
  EXPECT_FLOAT_EQ(l.camera_y.value, 2.0f);
  enable_grelk_camera_boxes(true);
  EXPECT_TRUE(grelk_camera_boxes());
  // The switch takes no hero and is shared by the whole program, so it is put back off for the
  // tests after this one.
  enable_grelk_camera_boxes(false);
}

// --- The automatic test mode --------------------------------------------------------------------------

TEST_F(ControlProcessing, the_test_mode_holds_random_stick_targets_and_presses_swing_and_jump_now_and_then) {
  zelvan_locomotion& l = make_hero();
  startup_options* saved = startup_options::instance;
  // Each frame adds the stick's x and y and one letter a button: a capital when positive is set
  // along with down, a small letter for down alone, a dash when up. An idle frame reads 00--, so
  // comparing two strings compares two whole runs.
  auto trace = [&](int32_t monkey) {
    startup_options options{startup_options::defaults_only{}};
    options.ints[startup_int::MONKEY_MODE] = monkey;
    // Seed, threshold and held stick are all reset, since each carries over from the run before;
    // with any of them left, the second trace(1) could differ from the first.
    zv_srand(7);
    l.monkey_threshold = 0.98f;
    l.monkey_stick_x = l.monkey_stick_y = 0.0f;
    std::string t;
    for (int frame = 0; frame < 600; ++frame) {
      move(l, 0.0f, 0.0f);
      t += std::to_string(static_cast<int>(l.stick_x)) + std::to_string(static_cast<int>(l.stick_y));
      t += l.swing_button.down ? (l.swing_button.positive ? "S" : "s") : "-";
      t += l.jump_button.down ? (l.jump_button.positive ? "J" : "j") : "-";
      EXPECT_TRUE(l.stick_x == 0.0f || std::fabs(l.stick_x) == 1.0f);
      EXPECT_TRUE(l.stick_y == 0.0f || std::fabs(l.stick_y) == 1.0f);
    }
    return t;
  };
  const std::string off = trace(0);
  EXPECT_EQ(off.find_first_not_of("00-"), std::string::npos) << "no input, no test mode: nothing moves";
  const std::string on = trace(1);
  EXPECT_NE(on.find_first_of("S"), std::string::npos) << "a swing press";
  EXPECT_NE(on.find_first_of("J"), std::string::npos) << "a jump press";
  EXPECT_NE(on.find_first_of("1"), std::string::npos) << "a stick target";
  EXPECT_EQ(trace(1), on) << "the same seed, the same run";
  // options was local to trace, so the instance pointer must go back to the one saved at the
  // start.
  startup_options::instance = saved;
}

// --- The camera by mode: the zip, the lock-on in the air, the hero's scale -------------------------------

struct zip_row {
  const char* name;
  int32_t kind, stage;
  // up is the surface the hero is on and probe_normal the one the probe found, set by hand. The
  // grapple rows that are launching follow the first, the other launching zips the second.
  vector3d up, probe_normal;
  uint8_t web_attached;
  float xz, xz_time, y, y_time;
  uint32_t situation;
};

class ZipCamera : public ControlProcessing, public ::testing::WithParamInterface<zip_row> {};

TEST_P(ZipCamera, follows_the_zip_kind_its_stage_and_the_surfaces) {
  const zip_row& r = GetParam();
  zelvan_locomotion& l = hero_with_camera();
  // The facing has to be perpendicular to up: forward along z on a floor or ceiling, straight up
  // on a wall, where z is the wall's own normal.
  const vector3d facing = std::fabs(r.up.y) > 0.9f ? vector3d(0.0f, 0.0f, 1.0f) : vector3d(0.0f, 1.0f, 0.0f);
  hero->set_abs_po(build_po(facing, r.up, vector3d(0.0f, 1.0f, 0.0f)));
  l.current_mode = M::ZIP;
  l.zip_kind = r.kind;
  l.zip_stage = r.stage;
  l.web_attached = r.web_attached;
  l.surface_probe.hit = true;
  l.surface_probe.hit_normal = r.probe_normal;
  normal().xz_distance.set_target(9.0f, 0.0f);
  normal().y_distance.set_target(9.0f, 0.0f);
  cam->situation = 0;
  process_controls(l, dt60);
  EXPECT_FLOAT_EQ(normal().xz_distance.target, r.xz);
  EXPECT_NEAR(normal().xz_distance.time_left, r.xz_time, 1e-6f);
  EXPECT_FLOAT_EQ(normal().y_distance.target, r.y);
  EXPECT_NEAR(normal().y_distance.time_left, r.y_time, 1e-6f);
  EXPECT_EQ(cam->situation, r.situation);
}

const vector3d up_floor{0.0f, 1.0f, 0.0f}, up_wall{0.0f, 0.0f, -1.0f}, up_ceiling{0.0f, -1.0f, 0.0f};

// A kind 4 zip toward a wall goes to distance 5 and height 1 over 0.1 s at stage 1, and keeps the
// seeded 9 at stage 2. A ceiling ahead keeps the 9 even at stage 1, though the situation bits are
// those of a launch.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipCamera,
    ::testing::Values(
        // A grapple zip launching keeps the camera of the surface the hero clings to.
        zip_row{"grapple_launch_floor", 8, 1, up_floor, up_wall, 0, 3.5f, 0.0f, 0.6f, 0.0f, 0x1},
        zip_row{"grapple_launch_wall", 6, 1, up_wall, up_floor, 0, 2.33f, 0.0f, 0.0f, 0.0f, 0x1},
        zip_row{"grapple_launch_ceiling", 9, 0, up_ceiling, up_wall, 0, 1.0f, 0.25f, 4.4f, 0.25f, 0x4},
        zip_row{"grapple_flying", 7, 2, up_wall, up_wall, 0, 3.5f, 0.4f, 0.6f, 0.4f, 0x1},
        // The other zips: close in toward a wall anchor while launching, else as they are.
        zip_row{"wall_anchor_launching", 4, 1, up_floor, up_wall, 0, 5.0f, 0.1f, 1.0f, 0.1f, 0x101},
        zip_row{"wall_anchor_in_the_air", 1, 0, up_floor, up_wall, 0, 5.0f, 0.1f, 1.0f, 0.1f, 0x101},
        zip_row{"ceiling_anchor_launching", 1, 1, up_floor, up_ceiling, 0, 9.0f, 0.0f, 9.0f, 0.0f, 0x101},
        zip_row{"wall_anchor_flying", 4, 2, up_floor, up_wall, 0, 9.0f, 0.0f, 9.0f, 0.0f, 0x1},
        zip_row{"onto_a_wall_top", 1, 3, up_floor, up_wall, 1, 9.0f, 0.0f, 9.0f, 0.0f, 0x1003}),
    [](const ::testing::TestParamInfo<zip_row>& i) { return std::string(i.param.name); });

TEST_F(ControlProcessing, locked_on_in_the_air_the_camera_comes_close_and_high_and_looks_at_the_target) {
  zelvan_locomotion& l = hero_with_camera();
  entity* target = make_entity("TARGET");
  target->set_abs_position(vector3d(10.0f, 1.0f, 10.0f));
  for (const M mode : {M::FALL, M::JUMP}) {
    l.current_mode = mode;
    goal->lock_on = entity_handle(target);
    // From a heading of 0 the target at (10, 10) lies at atan2(10, 10) = pi/4, so the expected
    // heading can only come from looking at it.
    normal().heading.set_at_rest(0.0f);
    process_controls(l, dt60);
    EXPECT_FLOAT_EQ(normal().xz_distance.target, 3.5f * 0.5f);
    EXPECT_NEAR(normal().xz_distance.time_left, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(normal().y_distance.target, 3.0f);
    EXPECT_NEAR(normal().y_distance.time_left, 0.075f, 1e-6f);
    EXPECT_NEAR(normal().heading.target, pi / 4.0f, 1e-5f);
    goal->lock_on = entity_handle();
    process_controls(l, dt60);
    EXPECT_FLOAT_EQ(normal().xz_distance.target, 3.5f) << "not locked on";
    EXPECT_FLOAT_EQ(normal().y_distance.target, 4.0f);
  }
}

TEST_F(ControlProcessing, distances_scale_with_the_heros_width_and_heights_with_his_height) {
  zelvan_locomotion& l = hero_with_camera();
  // Three different factors tell the axes apart: running gives 3.5 x 2 = 7 for distance and 0.6 x
  // 3 = 1.8 for height, and the z factor of 1 would show at once if it were used.
  hero->set_render_scale(vector3d(2.0f, 3.0f, 1.0f));
  const struct {
    M mode;
    float xz, y;
  } rows[] = {{M::RUN, 3.5f * 2.0f, 0.6f * 3.0f}, {M::HANG, 2.0f * 2.0f, 2.0f * 3.0f}, {M::FALL, 3.5f * 2.0f, 4.0f * 3.0f}};
  for (const auto& r : rows) {
    l.current_mode = r.mode;
    process_controls(l, dt60);
    EXPECT_FLOAT_EQ(normal().xz_distance.target, r.xz);
    EXPECT_FLOAT_EQ(normal().y_distance.target, r.y);
  }
  hero->set_rel_position(vector3d(0.0f, 1.0f, 0.0f));
  level.add_box(vector3d(-5.0f, 2.0f, -5.0f), vector3d(5.0f, 3.0f, 5.0f));
  EXPECT_TRUE(update_ceiling_camera(l, false));
  EXPECT_FLOAT_EQ(normal().xz_distance.target, 2.0f * 1.0f * 2.0f);
  EXPECT_FLOAT_EQ(normal().y_distance.target, -0.25f * 4.4f * 3.0f);
}

// --- On a wall: the orbit and the corner notes --------------------------------------------------------

TEST_F(ControlProcessing, on_a_wall_the_camera_stick_orbits_the_camera_while_the_hero_keeps_still) {
  zelvan_locomotion& l = hero_with_camera();
  hero->set_abs_po(build_po(vector3d(0.0f, 1.0f, 0.0f), up_wall, vector3d(0.0f, 1.0f, 0.0f)));
  l.current_mode = M::CRAWL;
  const float away = 0.0f;  // looking along +z, at the wall whose face looks along -z
  struct row {
    const char* name;
    float pitch, turn, move_y;
    float heading, y, xz;
  };
  // Pitching either way halves the distance at these deflections, -1 and 0.5 alike, while the
  // height follows the stick, 2.604 a unit: half back gives 1.302. A full turn swings the target
  // 1.074 rad, about 61.5 degrees, off the wall's heading. In the last row the movement stick is
  // in use, so the camera stick counts for nothing.
  const row rows[] = {
      {"no camera stick", 0.0f, 0.0f, 0.0f, away, 0.0f, 2.33f},
      {"turned right", 0.0f, 1.0f, 0.0f, away + 1.0737866f, 0.0f, 2.33f},
      {"pushed forward: lower and closer", -1.0f, 0.0f, 0.0f, away, -2.6041667f, 2.33f * 0.5f},
      {"pulled back halfway", 0.5f, 0.0f, 0.0f, away, 0.5f * 2.6041667f, 2.33f * 0.5f},
      {"below the threshold", 0.0f, 0.3f, 0.0f, away, 0.0f, 2.33f},
      {"the hero moving", 0.0f, 1.0f, -1.0f, away, 0.0f, 2.33f},
  };
  for (const row& r : rows) {
    input.set_state(196, r.pitch);
    input.set_state(197, r.turn);
    stick(l, 0.0f, r.move_y);
    normal().heading.set_at_rest(1.0f);  // somewhere else, so the turn takes its time
    process_controls(l, dt60);
    EXPECT_NEAR(normal().heading.target, wrap_angle_2pi(r.heading), 1e-5f) << r.name;
    EXPECT_NEAR(normal().heading.time_left, 0.25f, 1e-6f) << r.name;
    EXPECT_NEAR(normal().y_distance.target, r.y, 1e-5f) << r.name;
    EXPECT_NEAR(normal().xz_distance.target, r.xz, 1e-5f) << r.name;
    EXPECT_NEAR(normal().xz_distance.time_left, 0.25f, 1e-6f) << r.name;
  }
}

// Shared state for the corner query, whose lambda captures nothing; each row writes it before it
// runs the frame.
crawl_corner_state& corner_now() {
  static crawl_corner_state state;
  return state;
}

TEST_F(ControlProcessing, corner_moves_on_walls_post_their_notes) {
  const crawl_corner_query saved = crawl_corner();
  crawl_corner() = [](const zelvan_locomotion&) { return corner_now(); };
  zelvan_locomotion& l = hero_with_camera();
  // With the camera at z = -5 and the hero at z = 0, a probe normal of (0, 0, -1) points toward
  // the camera and (0, 0, 1) away from it.
  cam->set_abs_position(vector3d(0.0f, 1.0f, -5.0f));
  struct row {
    const char* name;
    bool running, outer;
    vector3d hero_up, probe_normal;
    const char* note;
    uint32_t extra_bit;
    float ramp_at_least, heading_time;
  };
  // Only a running move counts: the last row has outer set and the same surfaces as the Neat row,
  // yet posts nothing. The ceiling corner toward the camera also sets 0x2000 and shortens the
  // heading ramp from 0.25 to 0.1 s; the outer edge instead leaves a camera_ramp_time of at least
  // 0.3.
  const row rows[] = {
      {"onto a ceiling turning toward the camera", true, false, up_ceiling, vector3d(0, 0, -1), "That's wild", 0x2000,
       0.0f, 0.1f},
      {"onto a ceiling turning away", true, false, up_ceiling, vector3d(0, 0, 1), nullptr, 0, 0.0f, 0.25f},
      {"over an outer edge onto a floor", true, true, up_wall, up_floor, "Neat", 0, 0.3f, 0.25f},
      {"an inner corner onto a floor", true, false, up_wall, up_floor, nullptr, 0, 0.0f, 0.25f},
      {"no corner move", false, true, up_wall, up_floor, nullptr, 0, 0.0f, 0.25f},
  };
  for (const row& r : rows) {
    notes().clear();
    corner_now() = {r.running, r.outer};
    // During the move the surface is read off the spine, which here lies along the facing: a
    // level facing keeps the move on a wall.
    const vector3d facing = r.hero_up.y == 0.0f ? vector3d(1.0f, 0.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f);
    hero->set_abs_po(build_po(facing, r.hero_up, vector3d(0.0f, 1.0f, 0.0f)));
    l.current_mode = M::CRAWL;
    l.in_special_move = 1;
    l.camera_ramp_time = 0.0f;
    l.surface_probe.hit = true;
    l.surface_probe.hit_normal = r.probe_normal;
    cam->situation = 0;
    process_controls(l, dt60);
    if (r.note == nullptr) {
      EXPECT_TRUE(notes().empty()) << r.name;
    } else {
      ASSERT_EQ(notes().size(), 1u) << r.name;
      EXPECT_EQ(notes()[0], r.note) << r.name;
    }
    EXPECT_EQ(cam->situation & 0x2000u, r.extra_bit) << r.name;
    EXPECT_GE(l.camera_ramp_time, r.ramp_at_least) << r.name;
    EXPECT_NEAR(normal().heading.time_left, r.heading_time, 1e-6f) << r.name;
  }
  crawl_corner() = saved;
}

TEST_F(ControlProcessing, a_corner_move_onto_a_ceiling_toward_the_camera_is_wacky) {
  const crawl_corner_query saved = crawl_corner();
  crawl_corner() = [](const zelvan_locomotion&) { return corner_now(); };
  zelvan_locomotion& l = hero_with_camera();
  cam->set_abs_position(vector3d(0.0f, 1.0f, -5.0f));
  // On the ceiling; the spine, which the move reads the surface off, along his up.
  hero->set_abs_po(build_po(vector3d(0.0f, 0.0f, 1.0f), up_ceiling, vector3d(0.0f, 1.0f, 0.0f)));
  entity* spine = static_cast<conglomerate*>(hero)->get_member(pooled_string("BIP01 SPINE2"));
  ASSERT_NE(spine, nullptr);
  // The pose is relative to a hero hanging upside down: the spine's facing lies along his own up,
  // which is down in the world. The assertion after it checks that, since a level spine would have
  // the move read as one on a wall and give the other note.
  spine->set_rel_po(build_po(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, -1.0f), vector3d(0.0f, 0.0f, 0.0f)));
  ASSERT_LT(spine->get_abs_po()->get_z_facing().y, -0.9f);
  l.current_mode = M::CRAWL;
  l.in_special_move = 1;
  l.surface_probe.hit = true;
  const struct {
    bool running;
    vector3d probe_normal;
    bool wacky;
  } rows[] = {{true, vector3d(0, 0, -1), true}, {true, vector3d(0, 0, 1), false}, {false, vector3d(0, 0, -1), false}};
  for (const auto& r : rows) {
    notes().clear();
    corner_now() = {r.running, false};
    l.surface_probe.hit_normal = r.probe_normal;
    process_controls(l, dt60);
    ASSERT_EQ(notes().size(), r.wacky ? 1u : 0u);
    if (r.wacky) {
      EXPECT_EQ(notes()[0], "That's wacky");
    }
    EXPECT_NE(cam->situation & SITUATION_CEILING, 0u);
  }
  crawl_corner() = saved;
}

// --- The auto-correction: the steady stick and the repeat rule ---------------------------------------

TEST_F(ControlProcessing, a_steady_stick_off_to_the_side_brings_the_camera_behind_the_hero) {
  settings.set("CAMERA_AUTO_CORRECT", 1.0f);
  zelvan_locomotion& l = hero_with_camera();
  l.current_mode = M::RUN;
  cam->frame_advance(dt60);
  stick(l, -1.0f, 0.0f);  // left: w = pi/2, k = 0.25
  int corrected_at = -1;
  for (int frame = 0; frame < 60 && corrected_at < 0; ++frame) {
    process_controls(l, dt60);
    // Following the stick gives the heading 1.25 s, a correction less than 0.5, so a short
    // time_left is the sign that the correction came.
    if (normal().heading.time_left < 0.5f) corrected_at = frame;
  }
  // Past 0.75 s of steady stick (the first frame takes the reference angle; the sum of the frame
  // times may reach 0.75 a frame early or late).
  EXPECT_GE(corrected_at, 45);
  EXPECT_LE(corrected_at, 46);
  EXPECT_EQ(l.steady_stick_time, 0.0f) << "restarted";
  EXPECT_NEAR(normal().heading.target, 0.0f, 1e-5f) << "behind the hero, who faces +z";
  process_controls(l, dt60);
  EXPECT_NEAR(normal().heading.time_left, 1.25f, 1e-6f) << "then the heading follows the stick again";

  // Straight ahead there is no turn to correct (k = 0).
  l.steady_stick_time = 0.0f;
  stick(l, 0.0f, -1.0f);
  for (int frame = 0; frame < 60; ++frame) process_controls(l, dt60);
  EXPECT_GT(l.steady_stick_time, 0.75f);
}

TEST_F(ControlProcessing, an_autocorrect_called_again_on_the_next_frame_only_shortens_its_extra_time) {
  zelvan_locomotion& l = hero_with_camera();
  hero->set_rel_po(po().make_rotate_y(-pi / 4.0f));  // 45 degrees off the camera
  const float f = std::cos(pi / 4.0f);
  // At 45 degrees f = 0.707, so extra = (0.507 x 0.5) squared = 0.064 s. Calls on successive
  // frames take 0.8 and then 0.64 of it, which makes 0.564, 0.551 and 0.541 s in all.
  const float extra = ((f - 0.2f) * 0.5f) * ((f - 0.2f) * 0.5f);
  // frames is the gap since the last autocorrect: 1 means it is called again on the very next
  // frame, 2 leaves one frame without a call, which ends the run of repeats.
  auto call_after = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      l.current_mode = M::ZIP;  // the zip leaves the heading alone
      process_controls(l, dt60);
    }
    l.current_mode = M::RUN;
    autocorrect_camera(l, 0.5f, true);
    return normal().heading.time_left;
  };
  EXPECT_NEAR(call_after(2), 0.5f + extra, 1e-5f);
  EXPECT_NEAR(call_after(1), 0.5f + extra * 0.8f, 1e-5f);
  EXPECT_NEAR(call_after(1), 0.5f + extra * 0.64f, 1e-5f);
  EXPECT_NEAR(call_after(2), 0.5f + extra, 1e-5f) << "a frame between: a fresh correction";
  l.lock_camera = 1;
  EXPECT_NEAR(call_after(1), 0.5f + extra, 1e-5f) << "with the steering locked: a fresh correction";
}

TEST_F(ControlProcessing, flying_the_glider_the_camera_keeps_the_swing_distance_and_pitches_with_the_stick) {
  const struct {
    const char* what;
    uint8_t advanced;
    // The rows named holding course have halted set, which below goes into loco->cruising, the
    // flag is_halted() follows in this setup; the assertion after the assignment guards that. The
    // rows named cruising leave the flag clear.
    bool halted, inverted;
    float x, y;
    // Pitch moves the height by twice the stick: y = -0.5 takes 1 off 0.49. Inverted controls add
    // it instead, but only while holding course.
    float height;         // over 0.25 s
    float heading_time;   // toward his heading; below 0: the turned heading at once
    uint8_t autocorrects;
  } rows[] = {{"cruising, stick centred", 1, false, false, 0.0f, 0.0f, 0.49f, -1.0f, 1},
              {"cruising, steering", 1, false, false, 0.5f, 0.0f, 0.49f, 0.1f, 1},
              {"holding course, pitched", 1, true, false, 0.0f, -0.5f, 0.49f - 1.0f, 0.25f, 0},
              {"holding course, inverted", 1, true, true, 0.0f, -0.5f, 0.49f + 1.0f, 0.25f, 0},
              {"cruising, inverted only when holding course", 1, false, true, 0.0f, -0.5f, 0.49f - 1.0f, -1.0f, 1}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = hero_with_camera();
    read(hero_ai(), "vehicle: offset: GLIDE pos 0 1 0 chunkend chunkend");
    entity* e = make_entity(("GLIDER" + std::to_string(n++)).c_str());
    ai_component& glider = ai_of(e);
    testing_support::install_recording_parts(glider);
    read(glider, "goals: vehicle: chunkend chunkend");
    glider.ensure_vehicle_link().name = pooled_string("GLIDE");
    glider.loco->kind = locomotion::HELICOPTER;
    ASSERT_TRUE(mount_vehicle(hero_ai(), &glider));
    glider.loco->cruising = r.halted;
    ASSERT_EQ(glider.is_halted(), r.halted);
    // Facing +x gives him a heading of pi/2, well apart from the 1 set on the camera record, so
    // the rows can tell a heading that follows him from one left where it was.
    e->set_rel_po(po().make_rotate_y(-pi / 2.0f));  // the glider, and he with it, faces +x
    settings.set("INVERT_GLIDER_CONTROLS", r.inverted ? 1.0f : 0.0f);
    l.adv_glider_controls = r.advanced;
    l.current_mode = l.previous_mode = M::VEHICLE;
    stick(l, r.x, r.y);
    normal().heading.set_at_rest(1.0f);
    process_controls(l, dt60);
    EXPECT_NE(cam->situation & 0x8, 0u);
    EXPECT_NEAR(normal().xz_distance.target, l.swing_camera_xz, 1e-5f);
    EXPECT_FLOAT_EQ(normal().xz_distance.time_left, 0.0f);
    EXPECT_NEAR(normal().y_distance.target, r.height, 1e-5f);
    if (r.heading_time < 0.0f) {
      EXPECT_NEAR(normal().heading.target, 1.0f, 1e-5f);
    } else {
      EXPECT_NEAR(normal().heading.target, l.get_heading(), 1e-5f);
      EXPECT_NEAR(normal().heading.time_left, r.heading_time, 1e-5f);
    }
    autocorrect_camera(l, 0.5f, true);
    EXPECT_EQ(l.autocorrect_pending, r.autocorrects);
    // Taken down in order: he leaves the vehicle, the camera that follows him goes, then the
    // glider and the hero, because the next row builds all of them again.
    dismount_vehicle(hero_ai());
    cam.reset();
    remove(e);
    remove(hero);
  }
}

TEST_F(ControlProcessing, on_a_vehicle_without_the_advanced_glider_controls_the_camera_is_left_alone) {
  zelvan_locomotion& l = hero_with_camera();
  read(hero_ai(), "vehicle: offset: GLIDE pos 0 1 0 chunkend chunkend");
  ai_component& glider = make_ai("GLIDER");
  testing_support::install_recording_parts(glider);
  read(glider, "goals: vehicle: chunkend chunkend");
  glider.ensure_vehicle_link().name = pooled_string("GLIDE");
  glider.loco->kind = locomotion::HELICOPTER;
  ASSERT_TRUE(mount_vehicle(hero_ai(), &glider));
  l.current_mode = l.previous_mode = M::VEHICLE;
  // The targets are read before the frame and not written as numbers, so the check holds whatever
  // the camera starts with. The mount is the same as in the glider test above, but
  // adv_glider_controls is not set here.
  const float xz = normal().xz_distance.target, y = normal().y_distance.target;
  stick(l, 0.0f, -0.5f);
  process_controls(l, dt60);
  EXPECT_EQ(cam->situation & 0x8, 0u);
  EXPECT_FLOAT_EQ(normal().xz_distance.target, xz);
  EXPECT_FLOAT_EQ(normal().y_distance.target, y);
  autocorrect_camera(l, 0.5f, true);
  EXPECT_EQ(l.autocorrect_pending, 0);
  dismount_vehicle(hero_ai());
}

// --- Camera tracks ---------------------------------------------------------------------------------

TEST_F(ControlProcessing, the_camera_takes_a_track_in_the_modes_it_serves_and_leaves_it_in_the_others) {
  // Crawling refuses a free track but takes a sticky one, and a track forced by name is taken even
  // then. In the last row the hero is turned to face the camera, since a camera already behind him
  // would leave no correction pending.
  const struct {
    const char* what;
    int32_t track_mode;
    M mode;
    int32_t type;
    uint8_t auto_correct_on_attach;
    bool faces_camera;
    bool on_track, forced, corrected;
  } rows[] = {{"running", 1, M::RUN, camera_track::FREE, 0, false, true, false, false},
              {"crawling, a free track", 1, M::CRAWL, camera_track::FREE, 0, false, false, false, false},
              {"crawling, a sticky track", 1, M::CRAWL, camera_track::STICKY, 0, false, true, false, false},
              {"tracks off", 0, M::RUN, camera_track::FREE, 0, false, false, false, false},
              {"forced by name, crawling", 2, M::CRAWL, camera_track::SPECIAL, 0, false, true, true, false},
              {"facing the camera, a correcting track", 1, M::RUN, camera_track::FREE, 1, true, true, false, true}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    notes().clear();
    zelvan_locomotion& l = hero_with_camera();
    if (r.faces_camera) hero->set_rel_po(po().make_rotate_y(pi));
    // The camera stands half a unit in front of the track, which runs along x at z = -4 and at the
    // same height, so nearness does not decide the rows; the hero's mode, the track's type and the
    // track setting do.
    cam->set_abs_position(vector3d(0.0f, 1.6f, -3.5f));
    auto* g = new path_graph;
    g->name = pooled_string(("TRACK" + std::to_string(n++)).c_str());
    g->track = new camera_track;
    g->track->type = r.type;
    g->track->attach_auto_correct = r.auto_correct_on_attach;
    g->track->detach_min_distance_sq = 9.0f;
    g->track->detach_max_distance_sq = 36.0f;
    g->add_node(vector3d(-10.0f, 1.6f, -4.0f), 0);
    g->add_node(vector3d(10.0f, 1.6f, -4.0f), 0);
    g->add_edge(g->nodes[0], g->nodes[1], 0, 1.0f);
    world->camera_paths.push_back(g);
    l.current_mode = r.mode;
    l.camera_track_mode = r.track_mode;
    if (r.track_mode == 2) set_camera_track_forced(l, g->name.c_str());
    update_camera_track(l);
    EXPECT_EQ(cam->mode == CM::TRACK, r.on_track);
    EXPECT_EQ(notes(), r.on_track ? std::vector<std::string>{"Attaching"} : std::vector<std::string>{});
    if (r.on_track) {
      EXPECT_EQ(cam->track, g);
      EXPECT_EQ(cam->track_forced, r.forced);
      EXPECT_NEAR(cam->blend_left, 0.7f, 1e-6f);
    }
    EXPECT_EQ(l.autocorrect_pending, r.corrected ? 1 : 0);
    world->remove_camera_path(g);
    cam.reset();
    remove(hero);
  }
}

TEST_F(ControlProcessing, the_camera_leaves_its_track_when_the_mode_or_the_setting_no_longer_allows_it) {
  const struct {
    const char* what;
    int32_t track_mode;
    M mode;
    bool detached;
  } rows[] = {{"still running", 1, M::RUN, false}, {"crawling", 1, M::CRAWL, true}, {"tracks off", 0, M::RUN, true},
              {"forced onto a track that is gone", 2, M::RUN, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = hero_with_camera();
    auto* g = new path_graph;
    g->name = pooled_string("TRACK");
    g->track = new camera_track;
    g->add_node(vector3d(-10.0f, 1.6f, -4.0f), 0);
    g->add_node(vector3d(10.0f, 1.6f, -4.0f), 0);
    g->add_edge(g->nodes[0], g->nodes[1], 0, 1.0f);
    world->camera_paths.push_back(g);
    // Put on the track with no blend and without update_camera_track, and the notes are cleared
    // after, so that Detaching and a blend of 0.2 s can only come from the call under test.
    cam->set_mode_track(0.0f, g, false);
    notes().clear();
    l.current_mode = r.mode;
    l.camera_track_mode = r.track_mode;
    // No track has this name, so even the forced mode, which does not ask what the hero is doing,
    // lets go of the camera.
    if (r.track_mode == 2) set_camera_track_forced(l, "gone");
    update_camera_track(l);
    EXPECT_EQ(cam->mode, r.detached ? CM::NORMAL : CM::TRACK);
    EXPECT_EQ(notes(), r.detached ? std::vector<std::string>{"Detaching"} : std::vector<std::string>{});
    if (r.detached) {
      EXPECT_NEAR(cam->blend_left, 0.2f, 1e-6f);
    }
    world->remove_camera_path(g);
    cam.reset();
    remove(hero);
  }
}

TEST_F(ControlProcessing, an_autocorrect_takes_the_camera_off_its_track_unless_the_track_forbids_it) {
  for (const uint8_t allowed : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(allowed);
    zelvan_locomotion& l = hero_with_camera();
    l.current_mode = M::RUN;
    hero->set_rel_po(po().make_rotate_y(-pi / 2.0f));  // facing across the camera's view
    // The graph is local to this row and the camera points at it, so cam is reset before the row
    // ends.
    path_graph g;
    g.track = new camera_track;
    g.track->auto_correct = allowed;
    cam->set_mode_track(0.0f, &g, false);
    autocorrect_camera(l, 0.5f, true);
    EXPECT_EQ(cam->mode, allowed ? CM::NORMAL : CM::TRACK);
    EXPECT_EQ(l.autocorrect_pending, allowed);
    cam.reset();
    remove(hero);
  }
}

// The chase camera's BE_SEEN on a flier, which needs the AI of this fixture.
using ChaseCameraBeSeen = ControlProcessing;

// Near the bird the bearing would swing to atan2(2, 0.5), about 76 degrees, yet for half a second
// the view stays at 0. Once the bird is at (10, 10) the bearing is 0.785: one frame later the view
// is still under 0.05, and after 100 more frames, 1.67 s, it is past 0.6.
TEST_F(ChaseCameraBeSeen, a_flier_close_by_holds_the_view_and_the_view_eases_after_it_once_it_is_far_again) {
  hero_with_camera();
  entity* bird = make_entity("BIRD");
  testing_support::install_recording_parts(ai_of(bird)).loco->kind = locomotion::WINGED;  // no ground under it
  // Wrapped to the range round zero, so that a heading just under a full turn compares as a small
  // negative angle.
  auto heading = [&] { return wrap_angle_pi(cam->record(CM::BE_SEEN).heading.value); };
  bird->set_abs_position(vector3d(0.0f, 3.0f, 10.0f));
  cam->set_mode_be_seen(bird, 4.0f, pi / 2.0f, 0.0f, false);
  cam->frame_advance(dt60);
  EXPECT_NEAR(heading(), 0.0f, 1e-3f) << "far ahead";
  bird->set_abs_position(vector3d(2.0f, 3.0f, 0.5f));
  for (int i = 0; i < 30; ++i) cam->frame_advance(dt60);
  EXPECT_NEAR(heading(), 0.0f, 1e-3f) << "close and in the air: the view holds";
  bird->set_abs_position(vector3d(10.0f, 3.0f, 10.0f));
  cam->frame_advance(dt60);
  const float eased = heading();
  EXPECT_LT(eased, 0.05f) << "far again: the held view lets go slowly";
  for (int i = 0; i < 100; ++i) cam->frame_advance(dt60);
  EXPECT_GT(heading(), 0.6f) << "after the hold time it looks at the flier";
  EXPECT_EQ(cam->mode, CM::BE_SEEN);
}

// --- Free look on a wall -------------------------------------------------------------------------------

TEST_F(ControlProcessing, in_free_look_on_a_wall_the_stick_steers_by_the_screen) {
  zelvan_locomotion& l = hero_with_camera();
  // On the wall facing up it, the camera behind him looking at the wall.
  hero->set_abs_po(build_po(vector3d(0.0f, 1.0f, 0.0f), up_wall, vector3d(0.0f, 1.0f, 0.0f)));
  cam->set_abs_po(build_po(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 1.0f, -5.0f)));
  const vector3d screen_right = cam->get_abs_po()->get_x_facing();
  l.current_mode = M::CRAWL;
  cam->override_active = true;
  cam->override_mode = CM::FREE_LOOK;
  stick(l, 0.0f, -1.0f);
  EXPECT_NEAR(get_steer_turn(l, dt60), 0.0f, 1e-5f) << "forward: up the screen, as he faces";
  stick(l, 0.0f, 1.0f);
  EXPECT_NEAR(std::fabs(get_steer_turn(l, dt60)), pi, 1e-4f) << "back: down the screen";
  stick(l, 1.0f, 0.0f);
  const float right = get_steer_turn(l, dt60);
  EXPECT_NEAR(std::fabs(right), pi / 2.0f, 1e-4f);
  // The check above compares only the size of the turn, so the side is proved by making it: 0.1 s
  // gives at most 36 degrees, a share of 0.588 toward screen right, above the 0.5 asked for.
  l.update_turning(0.1f);
  EXPECT_GT(vector3d_dot(hero->get_abs_po()->get_z_facing(), screen_right), 0.5f) << "he turned toward screen right";

  // The camera looking down along the wall: its up lies along the hero's, the view is screen up.
  hero->set_abs_po(build_po(vector3d(0.0f, 1.0f, 0.0f), up_wall, vector3d(0.0f, 1.0f, 0.0f)));
  // Here the camera's forward, not its up, lies along the wall, so screen up is taken from the
  // view direction: he faces up, the view goes down, and forward asks for half a turn.
  cam->set_abs_po(build_po(vector3d(0.0f, -1.0f, 0.0f), vector3d(0.0f, 0.0f, -1.0f), vector3d(0.0f, 6.0f, -1.0f)));
  stick(l, 0.0f, -1.0f);
  EXPECT_NEAR(std::fabs(get_steer_turn(l, dt60)), pi, 1e-4f) << "forward is down the wall, where the camera looks";

  // With the override off, the same stick goes back to the wall rule: its quarter turn right is
  // measured against his heading on the surface, and the camera's pose plays no part.
  cam->override_active = false;
  stick(l, 1.0f, 0.0f);
  EXPECT_NEAR(get_steer_turn(l, dt60), wrap_angle_pi(l.get_heading() - pi / 2.0f), 1e-5f) << "without free look";
}

}  // namespace
}  // namespace zv
