// The view from scripts: the thread's claim on the scripted camera, the camera family of the
// entity class under the camera guard, the zoom, the blur and the fog with their waits, the retired
// functions and the hero's view axes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "entity/kinds/conglomerate.h"
#include "scriptlib/visuals/tests/visual_script_world.h"
#include "visual/camera/cameras.h"
#include "visual/view/geometry_manager.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::near_vector;

// Checks the script functions for the view against the state they change: the world's camera claim
// and fog, the game's blur, the static zoom and the camera itself. The fixture asks its base for a
// game on the test's world and puts its own camera into the world's slot, so script calls and
// assertions meet on the same object. Guarded functions compare the thread's priority, set through
// priority(), with the one held in the world. Waits are started with call() and stepped with
// repeat(), or run to their end by global_wait().
class ViewScripts : public testing_support::visual_script_test {
protected:
  ViewScripts() : visual_script_test(true) {
    cam = adopt(new quillo_camera(entity_id("QUILLO_CAM"), entity_flavor::QUILLO_CAMERA));
    world->quillo_cam = cam;
  }
  // The zoom is static and outlives the fixture, so it goes back to 1 here; otherwise a test that
  // changed it would alter the next one's start.
  ~ViewScripts() override { geometry_manager::zoom = 1.0f; }
  // An ASSERT leaves only the function it stands in, so a failure here does not end the calling
  // test.
  void priority(float p) { ASSERT_TRUE(call("_global_slc", "set_camera_priority(num)", call_words() << p)); }
  // Runs the global wait on frames of dt; the frames it waited.
  int global_wait(const char* signature, const call_words& in, float dt) {
    return frames_until_done("_global_slc", signature, in, dt);
  }
  quillo_camera* cam = nullptr;
};

TEST_F(ViewScripts, a_claim_needs_a_priority_at_least_the_holders_and_a_release_exactly_it) {
  struct row {
    float held;  // the claim standing before, free_priority for none
    float thread;
    const char* signature;
    bool scripted_after;
    // Claiming works from an equal or higher priority: 5 takes over from 3 or 5 but leaves a
    // holder of 7 in place. Releasing needs equality, so against a holder of 5 both 4 and 6 change
    // nothing, and only 5 frees the camera.
    float held_after;
  } rows[] = {
      {quillo_camera::free_priority, 5, "enable_quillo_cam(num)", true, 5},
      {3, 5, "enable_quillo_cam(num)", true, 5},
      {5, 5, "enable_quillo_cam(num)", true, 5},
      {7, 5, "enable_quillo_cam(num)", true, 7},
      {5, 4, "disable_quillo_cam(num)", true, 5},
      {5, 5, "disable_quillo_cam(num)", false, quillo_camera::free_priority},
      {5, 6, "disable_quillo_cam(num)", true, 5},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.signature << " from " << r.thread << " held at " << r.held);
    // The flag and the priority describe one claim and are set together: a free priority means no
    // scripted camera.
    world->scripted_camera = r.held != quillo_camera::free_priority;
    world->quillo_priority = r.held;
    priority(r.thread);
    EXPECT_EQ(thread->camera_priority, r.thread);
    ASSERT_TRUE(call("_global_slc", r.signature, call_words() << 0.0f));
    EXPECT_EQ(world->scripted_camera, r.scripted_after);
    EXPECT_EQ(world->quillo_priority, r.held_after);
  }
}

TEST_F(ViewScripts, the_camera_family_is_guarded_by_the_holders_priority_except_the_roll_wait) {
  world->scripted_camera = true;
  world->quillo_priority = 5;
  cam->set_rel_position(vector3d(0, 2, -10));
  entity* crate = make("CRATE");
  struct row {
    float thread;
    entity* on;
    float answer;
    // With 5 held in the world, a thread at 4 is refused without an error, a thread at 5 moves the
    // camera, and the crate stays put even at 5 because it is no camera. The numeric answer is 0
    // in each case, so only the position tells them apart.
    bool moved;
  } rows[] = {{4, cam, 0.0f, false}, {5, cam, 0.0f, true}, {5, crate, 0.0f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.on->id.get_name().c_str() << " from " << r.thread);
    priority(r.thread);
    const vector3d before = r.on->get_abs_position();
    ASSERT_TRUE(call("camera_slide_to(vector3d,vector3d,num,num)",
                     call_words() << r.on << vector3d(0, 2, 0) << vector3d(0, 0, 10) << 0.0f << 2.0f));
    EXPECT_EQ(result_num(), r.answer);
    EXPECT_EQ(!near_vector(r.on->get_abs_position(), before), r.moved);
    ASSERT_TRUE(call("camera_set_roll(num)", call_words() << r.on << 0.5f));
    if (r.on == cam) {
      EXPECT_EQ(cam->roll, r.moved ? 0.5f : 0.0f);
    }
    // Each row must start from roll 0, since a refused call is recognised by the roll still being
    // 0.
    cam->roll = 0.0f;
  }
  // Below the holder's 5 on purpose: a guarded function would now leave the roll alone, so the
  // change to 1 proves that the wait skips the guard.
  priority(4);
  EXPECT_EQ(frames_until_done("wait_camera_set_roll(num,num)", call_words() << cam << 1.0f << 0.0f, 0.5f), 0);
  EXPECT_EQ(cam->roll, 1.0f) << "at once, and not guarded";
  cam->roll = 0.0f;
  w.exe->frame_dt = 0.5f;
  ASSERT_FALSE(call("wait_camera_set_roll(num,num)", call_words() << cam << 1.0f << 2.0f));
  float rolls[4];
  // Two seconds in frames of 0.5 make four repeats, each adding a quarter of the way to 1. The
  // address comparison expects the wait to report its end on the fourth repeat and no earlier.
  for (float& roll : rolls) {
    const bool done = repeat("entity", "wait_camera_set_roll(num,num)");
    roll = cam->roll;
    EXPECT_EQ(done, &roll == &rolls[3]);
  }
  EXPECT_THAT(rolls, ::testing::ElementsAre(0.25f, 0.5f, 0.75f, 1.0f)) << "1.0 exactly when two seconds have passed";
  EXPECT_EQ(frames_until_done("wait_camera_set_roll(num,num)", call_words() << crate << 1.0f << 1.0f, 0.5f), 2)
      << "an entity without a roll waits its time out from 0";
}

TEST_F(ViewScripts, the_zoom_blur_and_fog_waits_run_from_where_they_stood) {
  EXPECT_EQ(global_wait("wait_set_zoom(num,num)", call_words() << 2.0f << 0.0f, 0.5f), 0);
  EXPECT_EQ(geometry_manager::zoom, 2.0f) << "at once";
  geometry_manager::zoom = 1.0f;
  w.exe->frame_dt = 0.5f;
  // The first call notes the start and adds no time. One repeat of 0.5 out of 1 second then gives
  // 1 + (0.5 - 1) * 0.5 = 0.75.
  ASSERT_FALSE(call("_global_slc", "wait_set_zoom(num,num)", call_words() << 0.5f << 1.0f));
  ASSERT_FALSE(repeat("_global_slc", "wait_set_zoom(num,num)"));
  EXPECT_FLOAT_EQ(geometry_manager::zoom, 0.75f);

  game& g = *the_game;
  g.blur = blur_settings{};
  // The arguments are amount, colour, two scales, two offsets, rotation and seconds. Half way from
  // the default settings, the second scale goes from 1 towards 3 and reads 2, the first offset
  // from 0 towards 4 reads 2, and red from 1 towards 0 reads 0.5.
  ASSERT_FALSE(call("_global_slc", "wait_change_blur(num,vector3d,num,num,num,num,num,num)",
                    call_words() << 10.0f << vector3d(0, 0.5f, 1) << 2.0f << 3.0f << 4.0f << 5.0f << 3.0f << 1.0f));
  ASSERT_FALSE(repeat("_global_slc", "wait_change_blur(num,vector3d,num,num,num,num,num,num)"));
  EXPECT_FLOAT_EQ(g.blur.rotation, 1.5f) << "half way at half time";
  EXPECT_FLOAT_EQ(g.blur.amount, 5.0f);
  EXPECT_TRUE(near_vector(g.blur.color, vector3d(0.5f, 0.75f, 1.0f)));
  EXPECT_FLOAT_EQ(g.blur.scale[1], 2.0f);
  EXPECT_FLOAT_EQ(g.blur.offset[0], 2.0f);
  ASSERT_TRUE(repeat("_global_slc", "wait_change_blur(num,vector3d,num,num,num,num,num,num)"));
  EXPECT_FLOAT_EQ(g.blur.rotation, 3.0f);

  // Alpha 0.25 and near 20 are chosen to differ from the 1 and 0 that the waits write, so the
  // checks below can tell a written value from an untouched one.
  world->set_fog_color(1, 1, 1, 0.25f);
  world->set_fog_distances(20, 100);
  w.exe->frame_dt = 0.5f;
  ASSERT_FALSE(call("_global_slc", "wait_animate_fog_color(vector3d,num)", call_words() << vector3d(1, 0, 0) << 1.0f));
  ASSERT_FALSE(repeat("_global_slc", "wait_animate_fog_color(vector3d,num)"));
  EXPECT_EQ(world->fog_color[1], 0.5f);
  EXPECT_EQ(world->fog_color[3], 1.0f) << "alpha 1 at every step";
  ASSERT_FALSE(call("_global_slc", "wait_animate_fog_distance(num,num)", call_words() << 200.0f << 1.0f));
  ASSERT_FALSE(repeat("_global_slc", "wait_animate_fog_distance(num,num)"));
  EXPECT_EQ(world->fog_far, 150.0f);
  EXPECT_EQ(world->fog_near, 0.0f) << "near 0 at every step";
  // Starts from near 0 and far 150, where the unfinished wait above left them, and lands on 10 and
  // 50 after two frames of 0.5. The distance read back next is the far one.
  EXPECT_EQ(global_wait("wait_animate_fog_distances(num,num,num)", call_words() << 10.0f << 50.0f << 1.0f, 0.5f), 2);
  EXPECT_EQ(world->fog_near, 10.0f);
  ASSERT_TRUE(call("_global_slc", "get_fog_distance()", call_words()));
  EXPECT_EQ(result_num(), 50.0f);
  ASSERT_TRUE(call("_global_slc", "get_fog_color()", call_words()));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(1, 0.5f, 0.5f))) << "as the colour wait left it half way";
}

TEST_F(ViewScripts, the_shadow_switch_and_the_blur_setters) {
  // Disabling comes first so that both calls are seen to change the switch, and the test ends with
  // it at 1.
  ASSERT_TRUE(call("_global_slc", "disable_player_shadows()", call_words()));
  EXPECT_EQ(hires_shadows_enabled, 0);
  ASSERT_TRUE(call("_global_slc", "enable_player_shadows()", call_words()));
  EXPECT_EQ(hires_shadows_enabled, 1);
  ASSERT_TRUE(call("_global_slc", "set_blur_offset(num,num)", call_words() << 0.25f << -0.5f));
  ASSERT_TRUE(call("_global_slc", "set_blur_rot(num)", call_words() << 0.75f));
  EXPECT_EQ(the_game->blur.offset[1], -0.5f);
  EXPECT_EQ(the_game->blur.rotation, 0.75f);
  ASSERT_TRUE(call("_global_slc", "set_quillo_cam_lookat(vector3d)", call_words() << vector3d(1, 2, 3)));
  EXPECT_TRUE(near_vector(cam->script_look_point, vector3d(1, 2, 3)));
}

TEST_F(ViewScripts, the_retired_functions_end_the_program_with_their_texts) {
  struct row {
    const char* signature;
    call_words in;
    const char* text;
  } rows[] = {{"letterbox_cout(str)", call_words() << str("bye"), "This function is dead meat"},
              {"fade_out()", call_words(), "This function is defunct"},
              {"fade_in()", call_words(), "This function has been axed"}};
  for (const row& r : rows) {
    // Each row brings its own arguments because they must fit the signature. The text is matched
    // as a part of the message, so whatever surrounds it does not matter.
    SCOPED_TRACE(r.signature);
    EXPECT_THAT(fatal_of([&] { call("_global_slc", r.signature, r.in); }), HasSubstr(r.text));
  }
}

TEST_F(ViewScripts, the_view_axes_are_the_heros_or_the_identity_without_one) {
  struct row {
    const char* signature;
    vector3d without, with;
  } rows[] = {{"get_current_view_cam_x_facing()", vector3d(1, 0, 0), vector3d(0, 0, 1)},
              {"get_current_view_cam_y_facing()", vector3d(0, 1, 0), vector3d(0, 1, 0)},
              {"get_current_view_cam_z_facing()", vector3d(0, 0, 1), vector3d(-1, 0, 0)},
              {"get_current_view_cam_pos()", vector3d(0, 0, 0), vector3d(-3, 0, 2)}};
  // Away from both the origin and the hero, so an answer taken from the camera by mistake would
  // show in the position row.
  cam->set_rel_position(vector3d(5, 5, 5));
  entity* hero = make("ZELVY");
  // A quarter turn about y carries the x axis to (0, 0, 1) and the z axis to (-1, 0, 0) and leaves
  // y alone, which is what the rows expect. The comparison is a near one because the turn is not
  // exact in floats.
  hero->set_rel_po(testing_support::turned(1.5707964f, vector3d(-3, 0, 2)));
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    world->heroes[0] = nullptr;
    ASSERT_TRUE(call("_global_slc", r.signature, call_words()));
    EXPECT_TRUE(near_vector(result_vector(), r.without));
    world->heroes[0] = hero;
    ASSERT_TRUE(call("_global_slc", r.signature, call_words()));
    EXPECT_TRUE(near_vector(result_vector(), r.with)) << "the hero's, not the camera's";
  }
  // The last row left the hero in the slot; it is emptied before the fixture takes the world down.
  world->heroes[0] = nullptr;
}

}  // namespace
}  // namespace zv
