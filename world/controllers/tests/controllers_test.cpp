/*
 * Checks the gravity controller, the camera mover and turner, and the contact constraint against
 * small hand-worked numbers. A global environment keeps an entity registry installed from before
 * the first test until after the last. The gravity tests read the pending velocity change after a
 * frame, the camera tests compare placements and angles, and the contact tests look at position
 * and velocity after one apply. The world instance and the contact hook table are global, so the
 * tests that change them put them back at their end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "core/config/startup_options.h"
#include "core/testing/math_expect.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/components/time_interface.h"
#include "entity/physics/physical_interface.h"
#include "hwl/input/testing/scripted_input.h"
#include "world/collision/capsule_colgeom.h"
#include "world/controllers/contact_constraint.h"
#include "world/controllers/gravity_controller.h"
#include "world/controllers/user_camera.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using testing_support::scoped_instance;

// Every test makes entities.
class registry_environment : public ::testing::Environment {
public:
  void SetUp() override { registry_ = std::make_unique<scoped_instance<entity_registry>>(); }
  void TearDown() override { registry_.reset(); }

private:
  std::unique_ptr<scoped_instance<entity_registry>> registry_;
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here frees it. The
// variable exists only so that its initializer registers the environment before the tests run.
[[maybe_unused]] ::testing::Environment* const registry = ::testing::AddGlobalTestEnvironment(new registry_environment);

// One row of the table: the state of the body, the world and the option, and the velocity change
// expected from them. The defaults describe a body that is pulled, though the rows below spell out
// each field.
struct gravity_case {
  const char* name;
  bool gravity_option = true;
  bool enabled = true;
  bool on_floor = false;
  bool stationary = false;
  float mass = 1.0f;
  int time_mode = -1;  // -1: no time component
  float own_dilation = 1.0f;
  float world_dilation = 1.0f;
  float expected_change_y;  // of the body's pending velocity change, for dt 0.1
};

class GravityController : public ::testing::TestWithParam<gravity_case> {};

// Runs one frame for a single body. The multiplier is 2, so an unhindered body must get -(9.8 x 2
// x 0.1) = -1.96, and each row either scales that number or brings it to 0.
TEST_P(GravityController, pulls_only_free_enabled_bodies_scaled_by_their_time) {
  const gravity_case& c = GetParam();
  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  options->flags[startup_flag::GRAVITY] = c.gravity_option;
  testing_support::fake_level world;
  // Set by hand and cleared on the last line, since the fake world is a local of this test. The
  // EXPECT checks in between do not leave the function, so a failed one still reaches the reset.
  level_world::instance = &world;
  world.time_dilation = c.world_dilation;
  entity body(entity_id("BODY"), 0u);
  physical_interface& p = make_file_physical_interface(body);
  p.mass = c.mass;
  p.gravity_multiplier = 2.0f;
  if (!c.enabled) p.flags &= ~physical_interface::ENABLED;
  p.on_floor = c.on_floor;
  body.set_stationary(c.stationary);
  if (c.time_mode >= 0) {
    time_interface& t = create_time_interface(body);
    t.time_mode = c.time_mode;
    t.time_dilation = c.own_dilation;
  }
  // The leading null entry checks that a hole in the list is stepped over and the body after it is
  // still pulled.
  node_vector<entity*> frame{nullptr, &body};
  gravity_controller g(frame);
  g.frame_advance(0.1f);
  EXPECT_NEAR(p.pending_change.y, c.expected_change_y, 1e-6f);
  EXPECT_EQ(p.pending_change.x, 0.0f);
  level_world::instance = nullptr;
}

// The mass 5 row expects the same -1.96 as mass 1, because the force carries the mass and the
// result is a velocity change. The massless row would also fail on a NaN. In the time rows, a body
// without a time component follows the world (x 0.5 gives -0.98), mode 1 uses only its own
// dilation (again -0.98), and mode 2 multiplies both (x 0.25 gives -0.49).
INSTANTIATE_TEST_SUITE_P(
    Cases, GravityController,
    ::testing::Values(gravity_case{"normal", true, true, false, false, 1.0f, -1, 1.0f, 1.0f, -1.96f},
                      gravity_case{"heavy_bodies_fall_alike", true, true, false, false, 5.0f, -1, 1.0f, 1.0f, -1.96f},
                      gravity_case{"option_off", false, true, false, false, 1.0f, -1, 1.0f, 1.0f, 0.0f},
                      gravity_case{"not_enabled", true, false, false, false, 1.0f, -1, 1.0f, 1.0f, 0.0f},
                      gravity_case{"on_floor", true, true, true, false, 1.0f, -1, 1.0f, 1.0f, 0.0f},
                      gravity_case{"stationary", true, true, false, true, 1.0f, -1, 1.0f, 1.0f, 0.0f},
                      gravity_case{"massless", true, true, false, false, 0.0f, -1, 1.0f, 1.0f, 0.0f},
                      gravity_case{"world_slow_motion", true, true, false, false, 1.0f, -1, 1.0f, 0.5f, -0.98f},
                      gravity_case{"own_time_only", true, true, false, false, 1.0f, 1, 0.5f, 0.5f, -0.98f},
                      gravity_case{"both_halves_give_a_quarter", true, true, false, false, 1.0f, 2, 0.5f, 0.5f,
                                   -0.49f}),
    [](const ::testing::TestParamInfo<gravity_case>& row) { return std::string(row.param.name); });

TEST(GravityControllerSkip, a_skip_request_passes_over_one_frame_and_is_cleared) {
  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  entity body(entity_id("BODY"), 0u);
  physical_interface& p = make_file_physical_interface(body);
  p.flags |= physical_interface::SKIP_GRAVITY;
  node_vector<entity*> frame{&body};
  gravity_controller g(frame);
  g.frame_advance(0.1f);
  EXPECT_EQ(p.pending_change.y, 0.0f);
  EXPECT_EQ(p.flags & physical_interface::SKIP_GRAVITY, 0u);
  g.frame_advance(0.1f);
  EXPECT_NEAR(p.pending_change.y, -0.98f, 1e-6f);
}

// The quarter turn separates the camera's axes from the world's, so moving along the wrong set
// would miss the expected point. Up is added as plain world y.
TEST(UserCameraMover, applies_each_amount_once_along_the_cameras_axes) {
  entity camera(entity_id("USER_CAM"), entity_flavor::CAMERA, 0u);
  po turned;
  turned.make_rotate_y(std::numbers::pi_v<float> / 2.0f);  // z axis along world -x or +x
  camera.set_rel_po(turned);
  user_camera_mover mover(&camera);
  mover.forward = 2.0f;
  mover.side = 1.0f;
  mover.up = 3.0f;
  mover.frame_advance(0.1f);
  // Read after the move, which is fine because the mover changes the position only and the facings
  // stay as they were.
  const po& p = *camera.get_abs_po();
  const vector3d expected = p.get_z_facing() * 2.0f + p.get_x_facing() * 1.0f + vector3d(0, 3, 0);
  EXPECT_TRUE(test::vec_near(camera.get_abs_position(), expected, 1e-5f));
  EXPECT_EQ(mover.forward, 0.0f);
  // The amounts were cleared by the first frame, so a second one must leave the camera where it
  // is.
  mover.frame_advance(0.1f);
  EXPECT_TRUE(test::vec_near(camera.get_abs_position(), expected, 1e-5f));
}

class UserCameraTurner : public ::testing::Test {
protected:
  testing::scripted_input_manager input;
  // Declared after the input it points to, so it is destroyed first and never refers to a dead
  // manager.
  testing::scoped_input_manager installed{&input};
  entity camera{entity_id("USER_CAM"), entity_flavor::CAMERA, 0u};
};

// Both angles are nonzero because the two turns do not commute: building yaw before pitch would
// give other facings. The dt of 0.1 must not scale the rates, so the full 0.25 and 0.5 are
// expected.
TEST_F(UserCameraTurner, turns_by_its_rates_pitch_first_then_yaw) {
  user_camera_turner t(&camera, 0.0f, 0.0f);
  t.yaw_rate = 0.5f;
  t.pitch_rate = 0.25f;
  t.frame_advance(0.1f);
  po pitch, yaw, expected;
  pitch.make_rotate_x(0.25f);
  yaw.make_rotate_y(0.5f);
  pitch.multiply(yaw, expected);
  const po& p = *camera.get_abs_po();
  EXPECT_TRUE(test::vec_near(p.get_z_facing(), expected.get_z_facing(), 1e-6f));
  EXPECT_TRUE(test::vec_near(p.get_x_facing(), expected.get_x_facing(), 1e-6f));
}

TEST_F(UserCameraTurner, holds_still_while_control_26_is_held) {
  // The second value equals the threshold itself and must already hold the camera, as the
  // comparison includes it. The 0.5 further down lies below it and lets the turn through.
  for (float held : {1.0f, 0.6666667f}) {
    input.set_state(user_camera_turner::hold_control, held);
    user_camera_turner t(&camera, 0.0f, 0.0f);
    t.yaw_rate = 0.5f;
    t.frame_advance(0.1f);
    EXPECT_EQ(t.yaw, 0.0f) << held;
    EXPECT_TRUE(*camera.get_abs_po() == po()) << held;
  }
  input.set_state(user_camera_turner::hold_control, 0.5f);
  user_camera_turner t(&camera, 0.0f, 0.0f);
  t.yaw_rate = 0.5f;
  t.frame_advance(0.1f);
  EXPECT_EQ(t.yaw, 0.5f);
}

// 1.5 + 0.2 = 1.7 is cut to about 1.571, and from there -4 leads to about -2.43, which is cut to
// -1.571. Exact comparison works because clamping returns the limit itself.
TEST_F(UserCameraTurner, pitch_stops_at_a_quarter_turn) {
  user_camera_turner t(&camera, 0.0f, 1.5f);
  t.pitch_rate = 0.2f;
  t.frame_advance(0.1f);
  EXPECT_EQ(t.pitch, std::numbers::pi_v<float> / 2.0f);
  t.pitch_rate = -4.0f;
  t.frame_advance(0.1f);
  EXPECT_EQ(t.pitch, -std::numbers::pi_v<float> / 2.0f);
}

// A capsule body of radius 0.5 standing with its base at its origin.
class ContactConstraint : public ::testing::Test {
protected:
  ContactConstraint() {
    auto* capsule = new capsule_colgeom(&body);
    // The two points are the centres of the end spheres, so the lowest point is at 0.5 - 0.5 = 0
    // and the top at 1.5 + 0.5 = 2.
    capsule->set_definition({{0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f});
    body.get_extension().geometry = capsule;
    physics = &make_file_physical_interface(body);
  }
  // An upward-facing floor contact on the body. The mode stays at its default, which is the one
  // that acts; a later test changes it to see the contact ignored.
  contact_constraint_params floor_contact(float friction) {
    contact_constraint_params p;
    p.owner = &body;
    p.normal = vector3d(0, 1, 0);
    p.point = vector3d(0, 0.2f, 0);  // the floor is 0.2 above the capsule's bottom
    p.friction = friction;
    return p;
  }
  entity body{entity_id("BODY"), 0u};
  physical_interface* physics;
};

// The capsule's bottom is at 0 and the floor at 0.2, so the body rises by 0.2. Without friction
// the -2 into the floor vanishes and the 3 along it stays whole.
TEST_F(ContactConstraint, pushes_out_and_takes_off_the_velocity_into_the_plane) {
  physics->velocity = vector3d(3.0f, -2.0f, 0.0f);
  contact_constraint c(floor_contact(0.0f));
  c.apply(0.1f);
  EXPECT_FALSE(c.is_separating());
  EXPECT_TRUE(test::vec_near(body.get_abs_position(), vector3d(0, 0.2f, 0), 1e-5f));
  EXPECT_TRUE(test::vec_near(physics->velocity, vector3d(3.0f, 0.0f, 0.0f), 1e-5f));
}

// The sliding velocity keeps its speed and loses (|vn| + 0.1) x friction x |n.y| to friction.
TEST_F(ContactConstraint, friction_slows_the_sliding_speed_and_stops_it_when_greater) {
  // In the first row friction takes (2 + 0.1) x 0.4 = 0.84, leaving 2.16 of the 3. In the second
  // it takes 1.1 x 0.5 = 0.55, leaving 3.45 along z.
  struct row {
    vector3d velocity;
    float friction;
    vector3d expected;
  } rows[] = {
      {{3.0f, -2.0f, 0.0f}, 0.4f, {3.0f - 2.1f * 0.4f, 0.0f, 0.0f}},
      {{0.0f, -1.0f, 4.0f}, 0.5f, {0.0f, 0.0f, 4.0f - 1.1f * 0.5f}},
      {{0.5f, -2.0f, 0.0f}, 0.4f, {0.0f, 0.0f, 0.0f}},  // 0.84 of friction against 0.5 of sliding
  };
  for (const row& r : rows) {
    // Each apply lifts the body by 0.2, so without this reset the later rows would start already
    // clear of the floor.
    body.set_rel_position(vector3d(0, 0, 0));
    physics->velocity = r.velocity;
    contact_constraint c(floor_contact(r.friction));
    c.apply(0.1f);
    EXPECT_TRUE(test::vec_near(physics->velocity, r.expected, 1e-5f));
  }
}

// The body moves up at 2, away from the floor, so neither the normal part nor friction touches its
// velocity; the zero tolerance demands it unchanged. The overlap is still pushed out.
TEST_F(ContactConstraint, a_one_sided_contact_leaving_the_plane_keeps_its_velocity) {
  physics->velocity = vector3d(1.0f, 2.0f, 0.0f);
  contact_constraint c(floor_contact(0.4f));
  c.apply(0.1f);
  EXPECT_TRUE(c.is_separating());
  EXPECT_TRUE(test::vec_near(physics->velocity, vector3d(1.0f, 2.0f, 0.0f), 0.0f));
  EXPECT_TRUE(test::vec_near(body.get_abs_position(), vector3d(0, 0.2f, 0), 1e-5f));
}

TEST_F(ContactConstraint, only_the_contact_mode_acts) {
  physics->velocity = vector3d(3.0f, -2.0f, 0.0f);
  contact_constraint_params p = floor_contact(0.4f);
  p.mode = 1;
  contact_constraint c(p);
  c.apply(0.1f);
  EXPECT_TRUE(test::vec_near(physics->velocity, vector3d(3.0f, -2.0f, 0.0f), 0.0f));
  EXPECT_TRUE(test::vec_near(body.get_abs_position(), vector3d(0, 0, 0), 0.0f));
}

// The parent is turned and shifted, so writing a world position straight into the child's relative
// po would land it elsewhere. The push of 0.2 along y must come out the same in world space.
TEST_F(ContactConstraint, a_child_is_moved_in_its_parents_frame) {
  entity parent(entity_id("PARENT"), 0u);
  po turned;
  turned.make_rotate_y(1.0f);
  turned.set_position(vector3d(5, 0, 0));
  parent.set_rel_po(turned);
  body.link->set_parent(&parent);
  body.set_rel_po(po());
  const vector3d start = body.get_abs_position();
  contact_constraint c(floor_contact(0.0f));
  c.apply(0.1f);
  EXPECT_TRUE(test::vec_near(body.get_abs_position(), start + vector3d(0, 0.2f, 0), 1e-5f));
  // The parent is a local and dies before the fixture's body, so the link has to be cut first.
  body.link->set_parent(nullptr);
}

TEST(ContactConstraintHook, install_fills_the_table_the_physics_calls) {
  // A copy of the global table, written back at the end so that other tests find it as it was.
  contact_constraint_hooks saved = installed_contact_constraint_hooks();
  install_contact_constraint();
  ASSERT_NE(installed_contact_constraint_hooks().apply_once, nullptr);
  // This body is given neither a capsule nor a physical interface, so its origin is what gets
  // moved onto the plane at y 1.
  entity body(entity_id("BODY"), 0u);
  contact_constraint_params p;
  p.owner = &body;
  p.normal = vector3d(0, 1, 0);
  p.point = vector3d(0, 1, 0);
  installed_contact_constraint_hooks().apply_once(p, 0.1f);
  EXPECT_TRUE(test::vec_near(body.get_abs_position(), vector3d(0, 1, 0), 1e-6f));
  installed_contact_constraint_hooks() = saved;
}

}  // namespace
}  // namespace zv
