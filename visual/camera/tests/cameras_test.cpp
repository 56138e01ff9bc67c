// The camera classes: what each kind is made as, the scripted camera's moves and claims, the sweep
// against a wall, the follow, mouselook, AI, sniper and smoothing updates, and the mic and sky.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "entity/components/time_interface.h"
#include "entity/entity_services.h"
#include "frontend/frontend_services.h"
#include "ai/ai_services.h"
#include "ai/testing/recording_ai.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/sound/testing/aud_double.h"
#include "items/items_services.h"
#include "visual/camera/camera_kinds.h"
#include "visual/camera/cameras.h"
#include "visual/camera/mic_sky.h"
#include "visual/view/geometry_manager.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_kinds.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Compares component by component, so the tolerance bounds each axis and not the distance between
// the points. A tolerance of 0 asks for equal values.
void expect_near(const vector3d& got, const vector3d& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Runs fn and answers the text reported before its fatal_trap. The capture stands outside the try
// block so that its text is still there in the handler. If fn returns normally, the test fails
// here and the caller gets an empty string, in which its search for the message fails as well.
std::string fatal_text(const std::function<void()>& fn) {
  test_support::report_capture capture;
  try {
    fn();
  } catch (const fatal_trap&) {
    return capture.debug_output;
  }
  ADD_FAILURE() << "no fatal report";
  return {};
}

// The messages posted on the game's message board.
std::vector<std::string>& posted() {
  // One list serves the whole test program and outlives each fixture, so the fixture's constructor
  // empties it.
  static std::vector<std::string> lines;
  return lines;
}

// Saves the four service tables, installs the camera kinds over them and puts the tables back at
// the end, so that hooks changed by one test don't reach the next. The tests share one box world,
// one scripted input and a hero at the origin.
class Cameras : public ::testing::Test {
protected:
  // The copies are taken in the initialisers, so they hold the tables as they were before
  // install_camera_kinds changes them in the body.
  Cameras()
      : saved_makers_(get_entity_kind_makers()), saved_visual_(get_visual_services()),
        saved_items_(get_items_services()), saved_frontend_(get_frontend_services()), installed_(world) {
    gfx.install();
    install_camera_kinds();
    frontend_services f = get_frontend_services();
    f.post_message = [](const char* text, float seconds, uint32_t color) {
      // Text, seconds and colour are joined into one line. The seconds are cut to three
      // characters: 2.0f prints as 2.000000 and is kept as 2.0.
      posted().push_back(std::string(text) + "|" + std::to_string(seconds).substr(0, 3) + "|" + std::to_string(color));
    };
    frontend_services_table() = f;
    posted().clear();
    input_manager::instance = &input;
    // The follow update needs a region on its target; the drifter test further down shows a camera
    // holding still without one.
    hero.primary_region = world.entry();
  }
  ~Cameras() override {
    // The global pointer must go before the input member it points to is destroyed, which happens
    // after this body.
    input_manager::instance = nullptr;
    frontend_services_table() = saved_frontend_;
    items_services_table() = saved_items_;
    set_visual_services(saved_visual_);
    get_entity_kind_makers() = saved_makers_;
  }
  template <class T>
  std::unique_ptr<T> make(camera_class c, entity_flavor kind, const char* name, entity* target = nullptr) {
    // The cast is unchecked: T has to be the class the maker builds for c, or a base of it. The
    // caller owns the result.
    return std::unique_ptr<T>(static_cast<T*>(get_entity_kind_makers().camera(c, kind, entity_id(name), target)));
  }

  // Declared first, so it is built before the hero and is destroyed after it.
  testing_support::scoped_instance<entity_registry> registry;
  gfx_recorder gfx;
  entity_kind_makers saved_makers_;
  visual_services saved_visual_;
  items_services saved_items_;
  frontend_services saved_frontend_;
  testing_support::box_world world;
  testing_support::box_level::installed installed_;
  zv::testing::scripted_input_manager input;
  entity hero{entity_id("HERO"), entity_flavor::ENTITY, 0u};
};

TEST_F(Cameras, each_class_is_made_as_its_kind_with_a_mic_and_real_time) {
  struct row {
    camera_class c;
    entity_flavor kind;
    bool station, game, quillo, mouselook, sniper;
  } rows[] = {
      {camera_class::camera, entity_flavor::CAMERA, false, false, false, false, false},
      {camera_class::station, entity_flavor::CAMERA, true, false, false, false, false},
      {camera_class::quillo, entity_flavor::QUILLO_CAMERA, false, true, true, false, false},
      {camera_class::mouselook, entity_flavor::MOUSELOOK_CAMERA, false, true, false, true, false},
      {camera_class::sniper, entity_flavor::SNIPER_CAMERA, false, true, false, false, true},
      {camera_class::ai, entity_flavor::AI_CAMERA, false, true, false, false, false},
  };
  // The world runs at half speed, so a scale of 1.0 from entity_time_scale has to come from the
  // camera's own time mode. With a dilation of 1.0 that check would prove nothing.
  world.time_dilation = 0.5f;
  for (const row& r : rows) {
    const std::string what = std::to_string(static_cast<int>(r.kind));
    auto cam = make<camera>(r.c, r.kind, "CAM", &hero);
    EXPECT_EQ(cam->flavor, r.kind) << what;
    EXPECT_TRUE(cam->is_a_camera()) << what;
    EXPECT_EQ(cam->is_a_station_camera(), r.station) << what;
    EXPECT_EQ(cam->is_a_game_camera(), r.game) << what;
    EXPECT_EQ(cam->is_a_quillo_camera(), r.quillo) << what;
    EXPECT_EQ(cam->is_a_mouselook_camera(), r.mouselook) << what;
    EXPECT_EQ(cam->is_a_sniper_camera(), r.sniper) << what;
    EXPECT_FALSE(cam->get_flag20()) << what;
    ASSERT_NE(cam->microphone, nullptr) << what;
    EXPECT_EQ(cam->microphone->flavor, entity_flavor::MIC) << what;
    EXPECT_EQ(cam->link->first_child, cam->microphone) << what;
    // Code that has just an entity pointer reaches the microphone through this service, so it must
    // answer the same object as the field.
    EXPECT_EQ(get_visual_services().camera_microphone(cam.get()), cam->microphone) << what;
    ASSERT_NE(cam->time.get(), nullptr) << what;
    EXPECT_EQ(cam->time->time_mode, 1) << what;
    EXPECT_FLOAT_EQ(entity_time_scale(*cam), 1.0f) << "cameras keep real time under dilation " << what;
  }
  // The chase camera is the hero's: a plain entity one up and two behind its target stands in.
  hero.set_rel_position(vector3d(4.0f, 0.0f, 0.0f));
  std::unique_ptr<entity> chase(get_entity_kind_makers().camera(camera_class::chase, entity_flavor::ZELVAN_CAMERA,
                                                                entity_id("CHASE_CAM"), &hero));
  EXPECT_FALSE(chase->is_a_camera());
  expect_near(chase->get_abs_position(), vector3d(4.0f, 1.0f, -2.0f), 1e-6f, "chase stand-in");
  // The service is asked about an entity that is no camera and must answer null, not read a
  // microphone field that isn't there.
  EXPECT_EQ(get_visual_services().camera_microphone(chase.get()), nullptr);
}

// A call covers 1/speed of what is left. From x = 0 towards 8 at speed 4 the camera stands at 2,
// 3.5 and 4.625 after three calls, with 6, 4.5 and 3.375 to go. It gets close without reaching the
// goal exactly, so arrival is judged by a tolerance.
TEST_F(Cameras, the_scripted_camera_slides_a_quarter_of_the_way_per_call_at_speed_4) {
  auto q = make<quillo_camera>(camera_class::quillo, entity_flavor::QUILLO_CAMERA, "QUILLO_CAM");
  EXPECT_FLOAT_EQ(q->priority, -1001.0f);
  const vector3d goal(8.0f, 0.0f, 0.0f), look(0.0f, 0.0f, 16.0f);
  float left = 8.0f;
  int calls = 0;
  bool arrived = false;
  // The position alone comes within 0.01 at the 24th call, where 8 x 0.75^24 is about 0.008. The
  // limit of 100 calls ends the loop if the slide never reports its arrival.
  while (!arrived && calls < 100) {
    arrived = q->camera_slide_to(goal, look, 0.4f, 4.0f);
    ++calls;
    left *= 0.75f;
    EXPECT_NEAR(q->rel_po.get_position().x, 8.0f - left, 1e-4f) << calls;
  }
  EXPECT_TRUE(arrived);
  EXPECT_LE((q->rel_po.get_position() - goal).length(), 0.01f);
  EXPECT_NEAR(q->roll, 0.4f, 0.01f);
  // The new goal is about 8 away and one call covers a quarter of that, so the slide cannot be
  // finished yet.
  EXPECT_FALSE(q->camera_slide_to(vector3d(0.0f, 0.0f, 0.0f), look, 0.4f, 4.0f)) << "the way back has begun";
  EXPECT_TRUE(q->camera_slide_to(vector3d(-3.0f, 1.0f, 2.0f), look, 0.0f, 1.0f)) << "speed 1.0 arrives at once";
  expect_near(q->rel_po.get_position(), vector3d(-3.0f, 1.0f, 2.0f), 0.0f, "speed 1");
  // Speed 1.0 was accepted just above, and 0.999 probes close under it. A speed of 0 is refused as
  // well, which matters because the step is a division by the speed.
  for (float speed : {0.5f, 0.999f, 0.0f}) {
    EXPECT_NE(fatal_text([&] { q->camera_slide_to(goal, look, 0.0f, speed); })
                  .find("slide_to requires that speed be >1.0f"),
              std::string::npos)
        << speed;
    EXPECT_NE(fatal_text([&] { q->camera_slide_to_orbit(goal, 2.0f, 0.0f, 0.0f, speed); })
                  .find("slide_to requires that speed be >1.0f"),
              std::string::npos)
        << speed;
  }
}

// Walks one camera through claims and releases in order. The steps build on each other: what a row
// expects is the priority the next row starts from, and -1001 stands for a camera that nobody
// holds.
TEST_F(Cameras, the_scripted_camera_answers_the_priority_of_its_claim_and_only_the_exact_one_releases_it) {
  world_dynamics_system w;
  auto q = make<quillo_camera>(camera_class::quillo, entity_flavor::QUILLO_CAMERA, "QUILLO_CAM");
  w.quillo_cam = q.get();
  auto priority = [&] { return get_visual_services().camera_priority(q.get()); };
  struct row {
    bool on;
    float given, after;
  } steps[] = {
      {true, 5.0f, 5.0f},         // claimed at 5
      {false, 4.0f, 5.0f},        // a release at 4 is ignored
      {true, 4.0f, 5.0f},         // so is a lower claim
      {false, 5.0f, -1001.0f},    // the exact priority releases: free again
      {true, -1000.0f, -1000.0f}, // a scene's claim
      {false, -1000.0f, -1001.0f},
  };
  for (const row& r : steps) {
    // The caller decides here, before set_quillo_camera is reached: a claim goes through if the
    // present priority is not above the given one, a release if the two are equal. With 5 in
    // force, the release at 4 and the claim at 4 therefore make no call, and 5 stays.
    if (r.on ? priority() <= r.given : priority() == r.given) w.set_quillo_camera(r.on, r.given);
    EXPECT_EQ(priority(), r.after) << r.on << " " << r.given;
    // The service and the field must agree, since the service is how code without the camera class
    // reads the priority.
    EXPECT_EQ(q->priority, r.after);
  }
  get_visual_services().set_camera_blend_time(q.get(), 0.75f);
  EXPECT_EQ(get_visual_services().camera_blend_time(q.get()), 0.75f);
  EXPECT_EQ(q->return_blend, 0.75f);
  // Set by hand so that the clearing below has something to change.
  q->valid = true;
  get_visual_services().clear_camera_auto_flag(q.get());
  EXPECT_FALSE(q->valid);
  // The camera is declared after w and is destroyed first, so the world lets go of the pointer
  // before that.
  w.quillo_cam = nullptr;
}

TEST_F(Cameras, the_orbit_raises_the_camera_without_shortening_its_horizontal_radius) {
  auto q = make<quillo_camera>(camera_class::quillo, entity_flavor::QUILLO_CAMERA, "QUILLO_CAM");
  const vector3d c(1.0f, 2.0f, 3.0f);
  // The angles are the turn around the centre and then the elevation. With an elevation of pi/2
  // the camera stands 10 out and 10 up, about 14.1 from the centre and not 10, because the
  // horizontal radius isn't scaled down as the camera rises.
  q->camera_orbit(c, 10.0f, 0.0f, pi / 2.0f);
  expect_near(q->get_abs_position(), c + vector3d(10.0f, 10.0f, 0.0f), 1e-4f, "orbit");
  expect_near(q->look_target, c, 0.0f, "looks at the centre");
  q->frame_advance(0.1f);
  // The camera at (11, 12, 3) looks at (1, 2, 3): the difference (-10, -10, 0) has equal x and y
  // parts, so each is -1/sqrt(2) once normalised.
  expect_near(q->get_abs_po()->get_z_facing(), vector3d(-1.0f, -1.0f, 0.0f) * (1.0f / std::sqrt(2.0f)), 1e-4f, "faces c");
  // A parented camera orbits in its parent's frame.
  entity holder{entity_id("HOLDER"), entity_flavor::ENTITY, 0u};
  holder.set_rel_position(vector3d(5.0f, 0.0f, 0.0f));
  q->link->set_parent(&holder);
  // The centre is given in world coordinates. The camera must come out at (1, 2, 5) in the world,
  // which is (-4, 2, 5) under the holder at (5, 0, 0).
  q->camera_orbit(c, 2.0f, pi / 2.0f, 0.0f);
  expect_near(q->get_abs_position(), c + vector3d(0.0f, 0.0f, 2.0f), 1e-4f, "parented orbit");
  // The slide to an orbit point keeps the roll and looks at the centre.
  q->link->set_parent(nullptr);
  // A roll other than 0, so that a slide which reset it would be noticed. Speed 1.0 in the next
  // call makes the slide arrive in one step, and a turn of pi puts the camera on the negative x
  // side.
  q->roll = 0.25f;
  EXPECT_TRUE(q->camera_slide_to_orbit(c, 3.0f, pi, 0.0f, 1.0f));
  expect_near(q->get_abs_position(), c + vector3d(-3.0f, 0.0f, 0.0f), 1e-4f, "slide orbit");
  EXPECT_FLOAT_EQ(q->roll, 0.25f);
}

TEST_F(Cameras, the_roll_turns_the_view_about_its_axis_only_from_a_thousandth_of_a_radian) {
  auto q = make<quillo_camera>(camera_class::quillo, entity_flavor::QUILLO_CAMERA, "QUILLO_CAM");
  q->camera_set_target(vector3d(0.0f, 0.0f, 10.0f));
  // 0.0009 lies just under the threshold and must leave the up axis alone. Applied, it would tip
  // that axis by about 0.0009, far more than the 1e-5 allowed below.
  for (float roll : {0.0f, 0.0009f, pi / 2.0f}) {
    q->camera_set_roll(roll);
    q->frame_advance(0.1f);
    const bool rolled = roll >= 0.001f;
    expect_near(q->get_abs_po()->get_z_facing(), vector3d(0.0f, 0.0f, 1.0f), 1e-5f, "forward kept");
    po rotation;
    // The camera sits at the origin and looks along z, so a roll about its view axis is the same
    // as a rotation about the world's z axis, and this matrix gives the expected up vector.
    rotation.make_rotate_z(roll);
    expect_near(q->get_abs_po()->get_y_facing(), rolled ? rotation.get_y_facing() : vector3d(0.0f, 1.0f, 0.0f), 1e-5f,
                "up " + std::to_string(roll));
  }
}

// Checks camera_sweep with a sphere of radius 0.3 against a wall whose near face is at x = 1.
// Touching the face puts the centre at 0.7, and the expected 0.6999 leaves a gap of 0.0001. The
// last row starts at 0.8, so the sphere reaches 1.1 and has to come back although it isn't moving.
TEST_F(Cameras, the_sweep_pushes_the_sphere_out_of_a_wall_and_keeps_the_start_when_it_cannot) {
  world.add_box(vector3d(1.0f, -5.0f, -5.0f), vector3d(2.0f, 5.0f, 5.0f));  // a wall across x = 1
  entity cam{entity_id("SWEPT"), entity_flavor::CAMERA, 0u};
  struct row {
    const char* what;
    vector3d start, move, want;
  } rows[] = {
      {"free move", {-2.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
      {"stopped at the wall, pushed out to the radius", {0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}, {0.6999f, 0.0f, 0.0f}},
      {"a still sphere touching the wall is pushed back", {0.8f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.6999f, 0.0f, 0.0f}},
  };
  for (const row& r : rows) {
    expect_near(camera_sweep(cam, r.start, 0.3f, r.move, world.entry()), r.want, 1e-4f, r.what);
  }
  // Deep in a solid every push fails: the sweep answers its start.
  world.add_box(vector3d(-10.0f, 10.0f, -10.0f), vector3d(10.0f, 20.0f, 10.0f));
  // The middle of a box reaching from y = 10 to 20, with the nearest face 5 away, so a sphere of
  // radius 0.3 has no free place close by.
  const vector3d buried(0.0f, 15.0f, 0.0f);
  // The rows above have already counted sweeps, so the counter starts afresh here.
  world.sweeps = 0;
  expect_near(camera_sweep(cam, buried, 0.3f, vector3d(0.0f, 0.0f, 0.0f), world.entry()), buried, 0.0f, "buried");
  EXPECT_GE(world.sweeps, 1);
  // The upper bound shows that the pushing gives up after a few tries and doesn't loop for as long
  // as the sphere is stuck.
  EXPECT_LE(world.sweeps, 5);
}

TEST_F(Cameras, the_scripted_camera_keeps_out_of_walls_when_it_collides) {
  world.add_box(vector3d(1.0f, -5.0f, -5.0f), vector3d(2.0f, 5.0f, 5.0f));
  auto q = make<quillo_camera>(camera_class::quillo, entity_flavor::QUILLO_CAMERA, "QUILLO_CAM");
  q->primary_region = world.entry();
  // The look target is on the near side of the wall and the camera is put on the far side, so the
  // wall cuts the line between them.
  q->camera_set_target(vector3d(-2.0f, 0.0f, 0.0f));
  q->set_rel_position(vector3d(4.0f, 0.0f, 0.0f));  // behind the wall
  q->frame_advance(0.1f);
  // This first update shows that the wall alone moves nothing; the change after the next one is
  // due to the collision switch.
  EXPECT_EQ(q->get_abs_position().x, 4.0f) << "collision is off by default";
  q->camera_set_collide_with_world(true);
  q->frame_advance(0.1f);
  // The wall's near face is at x = 1, so the camera must end in front of it, and the lower bound
  // below keeps it from being pulled all the way to the target at -2.
  EXPECT_LT(q->get_abs_position().x, 0.71f) << "pulled back out of the wall";
  EXPECT_GT(q->get_abs_position().x, 0.5f);
  EXPECT_TRUE(q->valid);
  expect_near(q->last_clear_position, q->get_abs_position(), 1e-5f, "remembered");
}

TEST_F(Cameras, a_frozen_camera_ignores_sync_to_and_forgets_its_placement) {
  entity other{entity_id("OTHER"), entity_flavor::ENTITY, 0u};
  other.set_rel_position(vector3d(3.0f, 4.0f, 5.0f));
  auto plain = make<camera>(camera_class::camera, entity_flavor::CAMERA, "USER_CAM");
  auto mouse = make<mouselook_camera>(camera_class::mouselook, entity_flavor::MOUSELOOK_CAMERA, "MOUSE_CAM", &hero);
  // Both a plain camera and a game camera go through the same steps, because the game camera's
  // sync_to does more than the plain one and must still respect the flag.
  for (camera* c : {plain.get(), static_cast<camera*>(mouse.get())}) {
    c->flag_word1 |= F1_FLAG20;
    // The answer is true although the camera stays where it is, so a caller can't tell from it
    // whether the camera moved.
    EXPECT_TRUE(c->sync_to(&other));
    expect_near(c->get_abs_position(), vector3d(0.0f, 0.0f, 0.0f), 0.0f, "frozen");
    c->flag_word1 &= ~F1_FLAG20;
    EXPECT_TRUE(c->sync_to(&other));
    expect_near(c->get_abs_position(), vector3d(3.0f, 4.0f, 5.0f), 0.0f, "synced");
  }
  mouse->valid = true;
  mouse->pitch = 0.5f;
  mouse->flag_word1 |= F1_FLAG20;
  mouse->frame_advance(0.1f);
  EXPECT_EQ(mouse->pitch, 0.5f) << "no update while frozen";
  // The sniper camera treats the flag differently from the mouselook camera above: its update is
  // skipped too, but valid is dropped, so the next follow update places the camera anew.
  auto sniper = make<sniper_camera>(camera_class::sniper, entity_flavor::SNIPER_CAMERA, "SNIPER_CAM", &hero);
  sniper->valid = true;
  sniper->flag_word1 |= F1_FLAG20;
  sniper->frame_advance(0.1f);
  EXPECT_FALSE(sniper->valid) << "the follow update skipped by the bit forgets the placement";
  // sync_to of a game camera also clears valid; a parented camera lands relative to its parent.
  mouse->flag_word1 &= ~F1_FLAG20;
  mouse->valid = true;
  mouse->link->set_parent(&hero);
  hero.set_rel_position(vector3d(1.0f, 0.0f, 0.0f));
  // Other stands at (3, 4, 5) and the parent at (1, 0, 0), so the stored relative position has to
  // be (2, 4, 5) for both to share one place in the world. The pitch of 0.5 left from above is
  // reset as well.
  mouse->sync_to(&other);
  EXPECT_FALSE(mouse->valid);
  EXPECT_EQ(mouse->pitch, 0.0f);
  expect_near(mouse->rel_po.get_position(), vector3d(2.0f, 4.0f, 5.0f), 1e-6f, "relative to the parent");
  expect_near(mouse->get_abs_position(), vector3d(3.0f, 4.0f, 5.0f), 1e-6f, "same place");
  mouse->link->set_parent(nullptr);
}

TEST_F(Cameras, the_follow_update_snaps_behind_and_above_then_moves_smoothly) {
  auto sniper = make<sniper_camera>(camera_class::sniper, entity_flavor::SNIPER_CAMERA, "SNIPER_CAM", &hero);
  sniper->primary_region = world.entry();
  hero.set_rel_position(vector3d(0.0f, 0.0f, 0.0f));
  // The camera isn't valid yet, so this update puts it straight at its goal without smoothing. The
  // hero faces along positive z, so 2 behind him is z = -2.
  sniper->frame_advance(0.1f);
  expect_near(sniper->get_abs_position(), vector3d(0.0f, 0.7f, -2.0f), 1e-5f, "2 behind, 0.7 up");
  EXPECT_TRUE(sniper->valid);
  expect_near(sniper->target_position, vector3d(0.0f, 0.0f, 0.0f), 0.0f, "sampled");
  // The hero steps sideways: the camera swings around it at 3 per second and closes in at 6.
  hero.set_rel_position(vector3d(4.0f, 0.0f, 0.0f));
  sniper->frame_advance(0.1f);
  const vector3d after = sniper->get_abs_position();
  // The update lasts 0.1 seconds, so a limit of 10 units a second allows a move of 1.0, however
  // far the hero jumped.
  EXPECT_LE((after - vector3d(0.0f, 0.7f, -2.0f)).length(), 1.0f + 1e-5f) << "at most 10 units a second";
  EXPECT_GT(after.x, 0.0f);
  // A low ceiling keeps the camera under it.
  world.add_box(vector3d(-20.0f, 2.0f, -20.0f), vector3d(20.0f, 3.0f, 20.0f));
  // Clearing valid makes the next update place the camera directly, so the position reached while
  // following sideways has no part in the result.
  sniper->valid = false;
  hero.set_rel_position(vector3d(0.0f, 0.0f, 0.0f));
  sniper->frame_advance(0.1f);
  // The ceiling's underside is at y = 2, so a height of 1.7 leaves 0.3 of room under it.
  EXPECT_LE(sniper->get_abs_position().y, 1.7f + 1e-5f);
}

TEST_F(Cameras, a_follow_target_without_a_region_holds_the_camera_in_place) {
  // Left without a primary region, unlike the fixture's hero.
  entity drifter{entity_id("DRIFTER"), entity_flavor::ENTITY, 0u};
  drifter.set_rel_position(vector3d(0.0f, 0.0f, 5.0f));
  auto sniper = make<sniper_camera>(camera_class::sniper, entity_flavor::SNIPER_CAMERA, "SNIPER_CAM", &drifter);
  sniper->set_rel_position(vector3d(2.0f, 1.0f, 0.0f));
  // Three updates and not one, so that a slow drift towards the target would show up.
  for (int i = 0; i < 3; ++i) sniper->frame_advance(0.1f);
  expect_near(sniper->get_abs_position(), vector3d(2.0f, 1.0f, 0.0f), 1e-5f, "held");
  // The look point is (0, 0, 6), one unit ahead of the drifter at z = 5, so the camera that stays
  // at (2, 1, 0) faces along (-2, -1, 6), scaled to length 1.
  const vector3d facing = vector3d(0.0f, 0.0f, 6.0f) - vector3d(2.0f, 1.0f, 0.0f);
  expect_near(sniper->get_abs_po()->get_z_facing(), facing * (1.0f / facing.length()), 1e-4f, "a unit ahead");
}

// Deletes something the camera refers to between two updates and then goes on updating and finally
// destroys the camera. The references have to read null after the deletion, since a plain pointer
// kept from before would lead to freed memory.
TEST_F(Cameras, an_entity_a_camera_follows_or_hears_with_that_is_destroyed_leaves_the_camera_whole) {
  struct gone_case {
    const char* name;
    // A captureless maker for each case; the new camera belongs to the caller.
    game_camera* (*make)(entity* followed);
    bool microphone;  // the camera's own microphone goes, not what it follows
  };
  const gone_case cases[] = {
      {"a sniper camera's target",
       [](entity* f) -> game_camera* { return new sniper_camera(entity_id("CAM"), f, entity_flavor::SNIPER_CAMERA); },
       false},
      {"a mouselook camera's target",
       [](entity* f) -> game_camera* { return new mouselook_camera(entity_id("CAM"), f, entity_flavor::MOUSELOOK_CAMERA); },
       false},
      {"a smoothing camera's target", [](entity* f) -> game_camera* { return new interp_camera(entity_id("CAM"), f); },
       false},
      {"a camera's own microphone",
       [](entity* f) -> game_camera* { return new sniper_camera(entity_id("CAM"), f, entity_flavor::SNIPER_CAMERA); },
       true},
  };
  for (const gone_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* followed = new entity(entity_id("FOLLOWED"), entity_flavor::ENTITY, 0u);
    followed->primary_region = world.entry();
    std::unique_ptr<game_camera> cam(c.make(followed));
    ASSERT_NE(cam, nullptr);
    cam->primary_region = world.entry();
    // One update with the target still alive, so that the camera has already worked with it when
    // it goes.
    cam->frame_advance(0.1f);
    if (c.microphone) {
      delete static_cast<entity*>(cam->microphone.get());
      EXPECT_TRUE(cam->microphone == nullptr);
    } else {
      delete followed;
      // Null makes the delete at the end of the loop do nothing in this branch. In the microphone
      // case followed is still alive and is freed there.
      followed = nullptr;
      EXPECT_TRUE(cam->target == nullptr);
    }
    // These updates run with a null target or a null microphone and must pass over it.
    for (int i = 0; i < 3; ++i) cam->frame_advance(0.1f);
    cam.reset();  // its end deletes no microphone twice
    delete followed;
  }
}

TEST_F(Cameras, the_sniper_zoom_always_returns_to_one) {
  geometry_manager gm;
  auto sniper = make<sniper_camera>(camera_class::sniper, entity_flavor::SNIPER_CAMERA, "SNIPER_CAM", &hero);
  // The flag is static and may have been set earlier in the program, so it is reset before the
  // check.
  sniper_camera::set_zoom_warned = false;
  // A value that is neither the requested 2.0 nor the expected 1.0, so the checks below prove that
  // set_zoom wrote the global.
  geometry_manager::zoom = 0.7f;
  sniper->set_zoom(2.0f);
  EXPECT_EQ(sniper->get_zoom(), 1.0f);
  EXPECT_EQ(geometry_manager::zoom, 1.0f);
  EXPECT_TRUE(sniper_camera::set_zoom_warned) << "the disabled note is written once";
  // Asked for 0.5, the camera still aims at 1.0. It stands at 1.0 already, so there is no distance
  // to cover and the rate is 0.
  sniper->zoom_to(0.5f, 2.0f);
  EXPECT_EQ(sniper->zoom_rate, 0.0f);
  EXPECT_EQ(sniper->target_zoom, 1.0f);
  sniper->zoom = 0.6f;
  // The rate comes from the distance to 1.0 and not from the 0.1 given: (1.0 - 0.6) / 2 seconds =
  // 0.2 a second. One second later the zoom is 0.8; another 1.5 seconds would bring 1.1, and it
  // stops at 1.0.
  sniper->zoom_in(0.1f, 2.0f);
  EXPECT_FLOAT_EQ(sniper->zoom_rate, 0.2f);
  sniper->frame_advance(1.0f);
  EXPECT_FLOAT_EQ(sniper->zoom, 0.8f);
  sniper->frame_advance(1.5f);
  EXPECT_EQ(sniper->zoom, 1.0f);
  // A script's global zoom is put back (and the projection rebuilt) by the next update.
  geometry_manager::zoom = 0.5f;
  sniper->frame_advance(0.1f);
  EXPECT_EQ(geometry_manager::zoom, 1.0f);
}

// Control 8 drives the pitch and control 9, with its sign turned round, the yaw, both at 4 radians
// a second for a full deflection. The rows share one camera and add up, so their order matters:
// row two starts from the pitch of 1.0 where row one was stopped.
TEST_F(Cameras, the_mouselook_pitch_stops_at_its_limits_and_the_yaw_wraps) {
  auto mouse = make<mouselook_camera>(camera_class::mouselook, entity_flavor::MOUSELOOK_CAMERA, "MOUSE_CAM", &hero);
  mouse->primary_region = world.entry();
  struct row {
    float s8, s9, dt, pitch, yaw;
  } rows[] = {
      {1.0f, 0.0f, 1.0f, 1.0f, 0.0f},          // pitch up stops at 1.0
      {-1.0f, 0.0f, 0.5f, -1.0f, 0.0f},        // then down: -1.0 ...
      {-1.0f, 0.0f, 1.0f, -1.3f, 0.0f},        // ... and stops at -1.3
      {0.0f, -0.5f, 1.5f, -1.3f, 3.0f},        // yaw 4 x 0.5 x 1.5 = 3
      {0.0f, -0.5f, 0.5f, -1.3f, 4.0f - 2.0f * pi},  // past pi it wraps once
  };
  for (const row& r : rows) {
    input.set_state(8, r.s8);
    input.set_state(9, r.s9);
    mouse->frame_advance(r.dt);
    EXPECT_NEAR(mouse->pitch, r.pitch, 1e-5f) << r.s8 << " " << r.s9;
    EXPECT_NEAR(mouse->yaw, r.yaw, 1e-5f) << r.s8 << " " << r.s9;
  }
  // Level with the head point (0.9 up), 1.6 behind, looking over the target.
  input.set_state(8, 0.0f);
  input.set_state(9, 0.0f);
  mouse->pitch = mouse->yaw = 0.0f;
  // Without this the camera would go on from the pose the rows left behind instead of being placed
  // directly.
  mouse->valid = false;
  mouse->frame_advance(0.1f);
  expect_near(mouse->get_abs_position(), vector3d(0.0f, -0.3f, -1.6f), 1e-5f, "desired point");
  // The camera is 1.2 below and 1.6 behind the head point, so the distance is sqrt(1.44 + 2.56) =
  // 2.0.
  EXPECT_NEAR(mouse->last_distance, (vector3d(0.0f, -0.3f, -1.6f) - vector3d(0.0f, 0.9f, 0.0f)).length(), 1e-5f);
}

// Runs through one long sequence on a single camera: an empty level, the first character found,
// stepping through characters and modes, and at last the chase distance. Later parts rely on the
// character and mode the earlier ones leave.
TEST_F(Cameras, the_ai_camera_tracks_the_level_characters_and_cycles_its_modes) {
  auto cam = make<ai_camera>(camera_class::ai, entity_flavor::AI_CAMERA, "AI_CAM", &hero);
  cam->frame_advance(0.1f);
  EXPECT_EQ(cam->tracked, nullptr) << "no AI characters: nothing happens";
  EXPECT_TRUE(posted().empty());
  entity guard_a{entity_id("GUARD_A"), entity_flavor::ENTITY, 0u}, guard_b{entity_id("GUARD_B"), entity_flavor::ENTITY, 0u};
  guard_a.ai = new testing_support::ai_state_double(&guard_a);
  guard_b.ai = new testing_support::ai_state_double(&guard_b);
  // The hero gets an AI state too, so he is passed over for being the hero and not for lacking
  // one.
  hero.ai = new testing_support::ai_state_double(&hero);
  guard_a.primary_region = guard_b.primary_region = world.entry();
  guard_b.set_rel_position(vector3d(10.0f, 0.0f, 0.0f));
  world.add_hero(hero);
  // The hero and an empty slot stand among the guards, so stepping from one guard to the other has
  // to get past both.
  world.main_list = {&hero, &guard_a, nullptr, &guard_b};
  // The distance is static and shared by the AI cameras; -5.0 makes it visible that taking up a
  // character resets it to -1.6.
  ai_camera::chase_distance = -5.0f;
  cam->frame_advance(0.1f);
  EXPECT_EQ(cam->tracked, &guard_a) << "the first character, the hero skipped";
  EXPECT_EQ(cam->target, &guard_a);
  EXPECT_EQ(ai_camera::chase_distance, -1.6f);
  // Control 279 steps forward and 280 back, and both wrap: from GUARD_B forward leads to GUARD_A,
  // and from GUARD_A back leads to GUARD_B. Control 281 goes from chase to eye mode, eye mode 2
  // and back to chase.
  struct row {
    int control;
    entity* tracked;
    const char* message;
  } rows[] = {
      {279, &guard_b, "Tracking 'GUARD_B'"}, {279, &guard_a, "Tracking 'GUARD_A'"},
      {280, &guard_b, "Tracking 'GUARD_B'"}, {281, &guard_b, "Eye mode"},
      {281, &guard_b, "Eye mode 2"},         {281, &guard_b, "Chase mode"},
  };
  for (const row& r : rows) {
    posted().clear();
    input.set_delta(r.control, 1.0f);
    cam->frame_advance(0.1f);
    // The delta is taken back after one update, or the next row would trigger this control a
    // second time.
    input.set_delta(r.control, 0.0f);
    EXPECT_EQ(cam->tracked, r.tracked) << r.message;
    ASSERT_EQ(posted().size(), 1u) << r.message;
    EXPECT_EQ(posted()[0], std::string(r.message) + "|2.0|" + std::to_string(0xffffffffu));
  }
  // The chase distance follows controls 109 and 110 within [-9.6, -1.6].
  input.set_state(110, 1.0f);
  // Twenty seconds are more than enough for the 8 units from -1.6 to -9.6, so the value must stop
  // at the limit.
  for (int i = 0; i < 20; ++i) cam->frame_advance(1.0f);
  EXPECT_FLOAT_EQ(ai_camera::chase_distance, -9.6f);
  input.set_state(110, 0.0f);
  input.set_state(109, 1.0f);
  cam->frame_advance(0.5f);
  // Control 109 brings the camera closer again: half a second gives 0.5, which is one unit a
  // second.
  EXPECT_FLOAT_EQ(ai_camera::chase_distance, -9.1f);
  // The guards are locals and are destroyed before the fixture's world, so the list must not keep
  // pointing at them.
  world.main_list.clear();
}

TEST_F(Cameras, the_ai_camera_eye_modes_look_from_the_tracked_characters_eye_node) {
  // Static storage lets the captureless lambda below read it, and each row can change what the
  // service answers.
  static entity* eye_node = nullptr;  // the tracked character's eye node, for the services below
  ai_services s = get_ai_services();
  s.eye_node = [](entity*) { return eye_node; };
  testing_support::scoped_hooks<get_ai_services, set_ai_services> services(s);
  entity guard{entity_id("GUARD"), entity_flavor::ENTITY, 0u};
  entity eye{entity_id("GUARD_EYE"), entity_flavor::ENTITY, 0u};
  guard.ai = new testing_support::ai_state_double(&guard);
  guard.primary_region = world.entry();
  guard.set_rel_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(10, 0, 0)));
  world.main_list = {&guard};
  const vector3d eye_at(10.0f, 1.7f, 0.2f);
  // The character faces along positive z at x = 10. A node axis pointing against that direction is
  // reversed, so (0, 0, -1) gives a look along (0, 0, 1). In mode 2 the node supplies the place
  // but not the direction: its x axis is ignored.
  const struct {
    const char* name;
    int mode;
    bool has_node;
    vector3d node_facing;
    vector3d look;  // the camera's z row
  } rows[] = {
      {"eye mode: along the node's axis", 1, true, {1, 0, 1}, {0.70710677f, 0, 0.70710677f}},
      {"eye mode: a node looking back is turned round", 1, true, {0, 0, -1}, {0, 0, 1}},
      {"eye mode 2: as the character faces", 2, true, {1, 0, 0}, {0, 0, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto cam = make<ai_camera>(camera_class::ai, entity_flavor::AI_CAMERA, "AI_CAM", &hero);
    cam->mode = r.mode;
    // Leftover angles, and below a leftover chase distance, which the camera has to clear when it
    // takes up a new character.
    cam->pitch = cam->yaw = 0.5f;
    ai_camera::chase_distance = -5.0f;
    // The facing is scaled to length 1 first, because a row such as (1, 0, 1) isn't a unit vector.
    eye.set_rel_po(build_po(r.node_facing * (1.0f / r.node_facing.length()), vector3d(0, 1, 0), eye_at));
    eye_node = r.has_node ? &eye : nullptr;
    cam->frame_advance(0.1f);
    ASSERT_EQ(cam->tracked, &guard);
    const po& m = *cam->get_abs_po();
    expect_near(m.get_position(), eye_at, 1e-5f, "at the eye");
    expect_near(m.get_z_facing(), r.look, 1e-5f, "looking");
    EXPECT_EQ(cam->pitch, 0.0f);
    EXPECT_EQ(ai_camera::chase_distance, -1.6f);
  }
  // Without an eye node the eye mode is the chase view behind the character.
  auto cam = make<ai_camera>(camera_class::ai, entity_flavor::AI_CAMERA, "AI_CAM_2", &hero);
  cam->mode = 1;
  eye_node = nullptr;
  cam->frame_advance(0.1f);
  // The character stands at z = 0 and faces along positive z, so a negative z is behind him.
  EXPECT_LT(cam->get_abs_position().z, 0.0f) << "behind him";
  world.main_list.clear();
  // The static outlives this test while the eye entity doesn't.
  eye_node = nullptr;
}

TEST_F(Cameras, the_smoothing_camera_approaches_its_desired_pose_at_its_rates) {
  interp_camera cam(entity_id("INTERP"), nullptr);
  EXPECT_EQ(cam.flavor, entity_flavor::INTERP_CAMERA);
  EXPECT_FLOAT_EQ(cam.turn_rate, 3.0f);
  expect_near(cam.axis_rates, vector3d(0.75f, 0.75f, 0.75f), 0.0f, "axis rates");
  cam.desired_po.set_position(vector3d(4.0f, 0.0f, 0.0f));
  cam.step_toward_desired(0.5f, false, false);
  // diff 4 clamps to 0.375 and proportional gives 1.5: with no blend the proportional step wins.
  EXPECT_NEAR(cam.get_abs_position().x, 1.5f, 1e-5f);
  // From 1.5 there are 2.5 left. The clamped step is 0.75 x 0.5 = 0.375 and gives 1.875, where the
  // proportional one would add 0.9375.
  cam.rate_blend = 1.0f;
  cam.step_toward_desired(0.5f, false, false);
  EXPECT_NEAR(cam.get_abs_position().x, 1.875f, 1e-5f) << "fully blended: the clamped step";
  po turned;
  turned.make_rotate_y(pi / 2.0f);
  cam.desired_po = turned;
  // The two flags snap the position and the rotation separately. Here the position jumps while the
  // turn stays gradual; the later call has them the other way round.
  cam.step_toward_desired(0.1f, true, false);
  expect_near(cam.get_abs_position(), vector3d(0.0f, 0.0f, 0.0f), 1e-6f, "position snapped");
  EXPECT_GT(cam.get_abs_po()->get_z_facing().x * turned.get_z_facing().x, 0.0f);
  EXPECT_LT(std::fabs(cam.get_abs_po()->get_z_facing().x), 0.9f) << "turned only part of the way";
  cam.step_toward_desired(0.1f, false, true);
  expect_near(cam.get_abs_po()->get_z_facing(), turned.get_z_facing(), 1e-5f, "rotation snapped");
  // Following a target: 2 up its y row and 3 back along its z row.
  hero.set_rel_position(vector3d(0.0f, 0.0f, 10.0f));
  interp_camera follower(entity_id("FOLLOWER"), &hero);
  follower.frame_advance(1.0f);
  expect_near(follower.desired_po.get_position(), vector3d(0.0f, 2.0f, 7.0f), 1e-6f, "desired");
  // It looks at the point the AI core aims at on the target, its position without the AI core.
  struct row {
    const char* what;
    vector3d (*aim)(entity*);
    vector3d looking;
  } rows[] = {
      {"the target's position", nullptr, vector3d(0.0f, 0.0f, 10.0f)},
      {"the aim point", [](entity* e) { return e->get_abs_position() + vector3d(0.0f, 10.0f, 0.0f); },
       vector3d(0.0f, 10.0f, 10.0f)},
  };
  const ai_services saved = get_ai_services();
  for (const row& r : rows) {
    ai_services s = saved;
    s.entity_aim_point = r.aim;
    set_ai_services(s);
    // A new camera for each row, so both start from the origin with no smoothing state carried
    // over.
    interp_camera watcher(entity_id("WATCHER"), &hero);
    watcher.frame_advance(1.0f);
    // The direction is measured from the origin, where the watcher stands when its update begins,
    // and not from the desired position (0, 2, 7). The aim point (0, 10, 10) therefore gives a
    // look 45 degrees upwards.
    const vector3d expected = r.looking * (1.0f / r.looking.length());
    expect_near(watcher.desired_po.get_z_facing(), expected, 1e-5f, r.what);
  }
  set_ai_services(saved);
}

TEST_F(Cameras, the_station_camera_turns_to_the_hero) {
  world_dynamics_system w;
  // The station camera is made without a target, so the world's first hero slot is its way to the
  // hero.
  w.heroes[0] = &hero;
  hero.set_rel_position(vector3d(5.0f, 0.0f, 5.0f));
  auto station = make<station_camera>(camera_class::station, entity_flavor::CAMERA, "STATION_CAM");
  station->frame_advance(0.1f);
  expect_near(station->get_abs_po()->get_z_facing(), vector3d(1.0f, 0.0f, 1.0f) * (1.0f / std::sqrt(2.0f)), 1e-5f, "faces");
  expect_near(station->microphone->last_position, vector3d(0.0f, 0.0f, 0.0f), 0.0f, "the mic advanced");
  w.heroes[0] = nullptr;
}

TEST_F(Cameras, the_listener_takes_only_the_mic_position) {
  // The orientation goes to the layer's hook, which this platform's layer ignores.
  struct hearing : testing_support::aud_double {
    // Keeps both vectors so the test can see what the mic passes on.
    void set_listener_orientation(const vector3d& f, const vector3d& u) override { forward = f, up = u; }
    vector3d forward, up;
  } sound;
  auto q = make<quillo_camera>(camera_class::quillo, entity_flavor::QUILLO_CAMERA, "QUILLO_CAM");
  q->set_rel_position(vector3d(1.0f, 2.0f, 3.0f));
  // Goes through the items table, the way other code reaches the listener, so the installed hook
  // is tested along with the mic.
  auto listen = get_items_services().update_listener;
  ASSERT_NE(listen, nullptr);
  listen(q->microphone.get());
  expect_near(sound.listener, vector3d(1.0f, 2.0f, 3.0f), 0.0f, "the mic's position");
  po turned;
  turned.make_rotate_y(1.0f);
  turned.set_position(vector3d(1.0f, 2.0f, 3.0f));
  q->set_rel_po(turned);
  listen(q->microphone.get());
  expect_near(sound.listener, vector3d(1.0f, 2.0f, 3.0f), 0.0f, "turning changes nothing");
  expect_near(sound.forward, turned.get_z_facing(), 1e-6f, "the mic's forward axis to the hook");
  // A turn about y leaves the up axis as it is. If the mic's position were added by mistake, the
  // vector would be (1, 3, 3).
  expect_near(sound.up, vector3d(0.0f, 1.0f, 0.0f), 1e-6f, "its up axis, without its position");
  // The hook has to look at the entity's kind before treating it as a mic, since a camera is
  // passed here.
  listen(q.get());  // not a mic: nothing
  // BOOM_MIC hangs under its holder.
  std::unique_ptr<entity> boom(get_entity_kind_makers().microphone(entity_id("BOOM_MIC"), &hero));
  EXPECT_EQ(boom->flavor, entity_flavor::MIC);
  EXPECT_EQ(boom->link->parent, &hero);
}

TEST_F(Cameras, the_sky_moves_over_the_hero_keeping_its_height) {
  sky s(entity_id("SKY"));
  s.set_rel_position(vector3d(0.0f, 50.0f, 0.0f));
  s.place_over(nullptr);
  expect_near(s.get_abs_position(), vector3d(0.0f, 50.0f, 0.0f), 0.0f, "no hero: kept");
  // The hero's height of -7 differs from the sky's 50, so a sky that took all three coordinates
  // would fail.
  hero.set_rel_position(vector3d(3.0f, -7.0f, 9.0f));
  s.place_over(&hero);
  expect_near(s.get_abs_position(), vector3d(3.0f, 50.0f, 9.0f), 0.0f, "over the hero");
  // A parented sky is placed in its parent's frame.
  entity holder{entity_id("HOLDER"), entity_flavor::ENTITY, 0u};
  po frame;
  // The holder is turned as well as moved, so subtracting its position alone would put the sky in
  // the wrong place; the full inverse transform is needed.
  frame.make_rotate_y(pi / 2.0f);
  frame.set_position(vector3d(10.0f, 5.0f, 0.0f));
  holder.set_rel_po(frame);
  s.link->set_parent(&holder);
  const float own_height = s.get_abs_position().y;  // 55: its relative place now under the holder
  s.place_over(&hero);
  expect_near(s.get_abs_position(), vector3d(3.0f, own_height, 9.0f), 1e-4f, "parented");
  // The holder is declared after the sky and is destroyed first, so the sky is unhooked from it
  // beforehand.
  s.link->set_parent(nullptr);
  EXPECT_TRUE(s.is_a_sky());
  std::unique_ptr<entity> copy(s.make_instance(entity_id("SKY_2"), 0u));
  EXPECT_EQ(copy->flavor, entity_flavor::SKY);
}

}  // namespace
}  // namespace zv
