// The game's controls, pause with the level's pause-menu script, music, the scripted camera's
// switch and the registration and default bindings of the game's controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/game/game_parts.h"
#include "world/game/tests/game_fixture.h"

namespace zv {
namespace {


using testing_support::stack_names;

// Runs the game with its real control and music code. The base fixture supplies the level, the
// doubles and the scripted input; this class puts three of the game's own methods back into the
// part table and makes the game. Tests that need a level call loaded(), and those that pause
// through the menu call pause_menu() after it, because the menu's script goes into the loaded
// world.
class GameControls : public testing_support::level_game_test {
protected:
  GameControls() {
    // The controls and music themselves, in the game's part table.
    game_part_hooks t = get_game_part_hooks();
    // The lambda captures nothing and looks up game::instance at each call, so the table can be
    // installed before make_game() has made the game.
    t.process_controls = [](float dt) { game::instance->process_controls(dt); };
    t.music_step = [](float dt) { game::instance->music_step(dt); };
    t.stop_music = [] { game::instance->stop_music(); };
    set_game_part_hooks(t);
    // The script in pause_menu() calls these two by exactly this text, so a change of name or
    // signature has to be made in both places. Their log lines show when activate() and
    // deactivate() ran.
    bind_global("menu_up()", [] { testing_support::log_call("menu_up"); });
    bind_global("menu_down()", [] { testing_support::log_call("menu_down"); });
    make_game();
  }
  ~GameControls() override { the_game.reset(); }  // before the registry its entities leave

  // The level loaded and playing, with pausing allowed (its script's enable_pause(1)).
  void loaded() {
    level_game_test::loaded();
    // Without this the pause tests would fail at the first press, as pausing is refused while the
    // flag is set.
    the_game->pause_disabled = false;
  }
  // One frame with the control pressed.
  void press(int32_t control, float step = 0.05f) {
    // A press is a delta of 1 together with a state of 1 for one frame. Both go back to 0
    // afterwards, so the next call counts as a fresh press. Each press also costs one step of game
    // time, 0.05 s by default, which the cooldown sums below have to include.
    input.set_delta(control, 1.0f);
    input.set_state(control, 1.0f);
    frames(1, step);
    input.set_delta(control, 0.0f);
    input.set_state(control, 0.0f);
  }
  // The level's pause menu: a constructor, activate() and, unless left out, deactivate().
  void pause_menu(bool with_deactivate = true) {
    std::string source =
        "object pause_menu\n"
        "func pause_menu() parmsize 4\n"
        "  RET\n"
        "func activate() parmsize 4\n"
        "  BSL LFR _global_slc menu_up()\n"
        "  RET\n";
    // deactivate() can be left out so that a test can check that leaving the pause does not depend
    // on it.
    if (with_deactivate) source += "func deactivate() parmsize 4\n  BSL LFR _global_slc menu_down()\n  RET\n";
    world_dynamics_system* w = the_game->world;
    testing_support::load_assembled(w->scripts, level.folder, source);
    // The world keeps the script object and its instance in two fields. Without this object in the
    // level, pause() does nothing.
    w->pause_menu_object = w->scripts.find_script_object("pause_menu");
    w->pause_menu_instance = w->pause_menu_object->create_instance(pooled_string("pause_menu"), nullptr);
    // The new instance is suspended so that it does not run during play; "menu_up" is expected
    // once the pause has begun.
    w->pause_menu_instance->suspend_all();
  }
  int logged_count(const std::string& line) const {
    return static_cast<int>(std::count(doubles.gfx.calls.begin(), doubles.gfx.calls.end(), line));
  }
  // Both conditions matter: the flag says that the game is paused, the step says that the state
  // stack has really moved to the pause.
  bool paused_in_menu() const { return the_game->paused && the_game->get_state_step() == STEP_PAUSE; }

  // This member is built before the constructor's body makes the game, so entities find a
  // registry. It would also be destroyed before the game, which belongs to the base class, and
  // that is why the destructor resets the game by hand.
  testing_support::scoped_instance<entity_registry> registry;
};

// --- Pause -----------------------------------------------------------------------------------------

TEST_F(GameControls, the_pause_control_waits_1_5_seconds_and_only_0_2_inside_the_menu) {
  loaded();
  pause_menu();
  // The wait is set to its full length in this frame; counting down begins with the next one.
  press(132);
  EXPECT_TRUE(paused_in_menu());
  EXPECT_FLOAT_EQ(the_game->pause_cooldown, 1.5f);
  frames(1);
  EXPECT_EQ(logged_count("menu_up"), 1);  // the menu's script runs in the pause step
  // Together with the frame before and the press after them, ten frames of 0.05 s have passed: 1.5
  // - 10 x 0.05 = 1.0, the value checked below.
  frames(8);
  press(132);  // 0.5 s in: taken by nobody
  EXPECT_TRUE(paused_in_menu());
  EXPECT_NEAR(the_game->pause_cooldown, 1.0f, 1e-4f);
  // 21 frames are 1.05 s, a little more than the 1.0 s left, so the exact 0 shows that the
  // cooldown stops there and does not go negative.
  frames(21);
  EXPECT_EQ(the_game->pause_cooldown, 0.0f);
  press(132);  // inside the menu a press restarts the short wait and leaves the pause alone
  EXPECT_TRUE(paused_in_menu());
  EXPECT_FLOAT_EQ(the_game->pause_cooldown, 0.2f);
  press(132);
  // 0.2 - 0.05 = 0.15: the second press came during the short wait and did not restart it, which
  // would have given 0.2 again.
  EXPECT_NEAR(the_game->pause_cooldown, 0.15f, 1e-4f);
  // The menu's script leaves the pause (pause_game(0)): deactivate() runs with the next world frame.
  the_game->unpause();
  EXPECT_FALSE(the_game->paused);
  // unpause() clears the flag at once, but the pause step leaves the stack during the following
  // frames, and deactivate() needs a frame to run as well.
  frames(2);
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
  EXPECT_EQ(logged_count("menu_down"), 1);
}

TEST_F(GameControls, pausing_stops_sounds_and_vibration_and_unpausing_brings_them_back) {
  loaded();
  pause_menu();
  // A vibration and a blur are active before the pause, so there is something to stop and to bring
  // back.
  input.effect.start(0.8f, 2.0f, 0.0f, 0.0f, 1, 0.0f);
  the_game->blur.amount = 0.6f;
  the_game->pause();
  EXPECT_TRUE(the_game->paused);
  EXPECT_TRUE(the_game->menu_flag);
  EXPECT_EQ(the_game->blur.amount, 0.0f);
  EXPECT_EQ(input.effect.stops, 1);
  EXPECT_TRUE(the_game->vibration_saved);
  EXPECT_NE(std::find(doubles.aud.calls.begin(), doubles.aud.calls.end(), "pause_all"), doubles.aud.calls.end());
  EXPECT_TRUE(doubles.logged("clear_keyboard_input"));
  // pause() works as a toggle, so no separate call is needed to leave the pause.
  the_game->pause();  // a second pause unpauses
  EXPECT_FALSE(the_game->paused);
  EXPECT_FALSE(the_game->menu_flag);
  EXPECT_FLOAT_EQ(the_game->blur.amount, 0.6f);
  // The first start is the test's own, the second comes from unpausing and must repeat the
  // intensity of 0.8.
  ASSERT_EQ(input.effect.starts.size(), 2u);
  EXPECT_FLOAT_EQ(input.effect.starts.back().intensity, 0.8f);
  EXPECT_NE(std::find(doubles.aud.calls.begin(), doubles.aud.calls.end(), "unpause_all"), doubles.aud.calls.end());
}

// The world behind the pause menu is drawn only at 13 frames a second or more.
TEST_F(GameControls, the_world_is_drawn_while_paused_at_13_frames_a_second) {
  loaded();
  pause_menu();
  struct rate_case {
    float frame_time;
    bool drawn;
  };
  // The limit is a frame time of 1/13 s, about 0.077, and the limit itself still counts as fast
  // enough. 0.1 s is 10 frames a second and too slow, 1/60 s is fast enough, and a time of 0,
  // which gives no rate, counts as too slow.
  for (const rate_case& c : {rate_case{1.0f / 13.0f, true}, {0.1f, false}, {1.0f / 60.0f, true}, {0.0f, false}}) {
    // Set right before pause(), which makes the decision; running a frame in between could replace
    // the value.
    the_game->frame_time = c.frame_time;
    the_game->pause();
    ASSERT_TRUE(the_game->paused);
    EXPECT_EQ(the_game->draw_world_while_paused, c.drawn) << c.frame_time;
    EXPECT_EQ(the_game->draws_world(), c.drawn) << c.frame_time;
    the_game->unpause();
    EXPECT_TRUE(the_game->draw_world_while_paused);
    // Lets the pause step leave the stack before the next round pauses again.
    frames(2);
  }
}

TEST_F(GameControls, no_pause_while_disabled_or_without_the_menu_script) {
  loaded();
  // At 10 frames a second a real pause would switch off the drawing of the world, and it would
  // also clear the blur. Both staying as they are shows that a refused pause changes nothing.
  the_game->frame_time = 0.1f;
  the_game->blur.amount = 0.5f;
  the_game->pause();  // no pause_menu object in the level
  EXPECT_FALSE(the_game->paused);
  EXPECT_TRUE(the_game->draw_world_while_paused);
  EXPECT_FLOAT_EQ(the_game->blur.amount, 0.5f);
  pause_menu();
  the_game->pause_disabled = true;  // enable_pause(0)
  press(132);
  EXPECT_FALSE(the_game->paused);
  // The same game pauses once the flag is cleared, so the flag alone was in the way and not the
  // menu.
  the_game->pause_disabled = false;
  the_game->pause();
  EXPECT_TRUE(the_game->paused);
}

// The stack must come back to "main" even though the menu's script has no deactivate() to run.
TEST_F(GameControls, a_pause_menu_without_deactivate_unpauses_all_the_same) {
  loaded();
  pause_menu(false);
  the_game->pause();
  the_game->unpause();
  frames(2);
  EXPECT_FALSE(the_game->paused);
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
}

// --- Debug and world controls ------------------------------------------------------------------------

TEST_F(GameControls, the_debug_controls_toggle_their_flags) {
  loaded();
  struct toggle_case {
    int32_t control;
    int flag;
  };
  // Each case is pressed twice, and the flag is compared with its value before the first press, so
  // the test does not depend on the options' defaults.
  for (const toggle_case& c : {toggle_case{65, startup_flag::SHOW_DEBUG_INFO}, {69, startup_flag::SHOW_MEMORY_BUDGET},
                               {282, startup_flag::WIREFRAME}}) {
    const bool before = doubles.options->flags[c.flag];
    press(c.control);
    EXPECT_NE(doubles.options->flags[c.flag], before) << c.control;
    press(c.control);
    EXPECT_EQ(doubles.options->flags[c.flag], before) << c.control;
  }
  // The wireframe control also passes its state on to the graphics layer: 1 at the first press, 0
  // at the second.
  EXPECT_EQ(doubles.order_of({"gfxSetWireframe(1)", "gfxSetWireframe(0)"}),
            std::vector<std::string>({"gfxSetWireframe(1)", "gfxSetWireframe(0)"}));
  press(283);
  EXPECT_TRUE(doubles.logged("gfx_screenshot"));
}

TEST_F(GameControls, the_world_freezes_and_steps_once_on_its_controls) {
  loaded();
  press(63);
  EXPECT_TRUE(the_game->world_frozen);
  // Read after the freezing press, so whatever that frame did to the count is already in it.
  const int frames_before = world_dynamics_system::world_frame_count;
  frames(3);
  EXPECT_EQ(world_dynamics_system::world_frame_count, frames_before);
  // While control 115 is held, a press of control 64 must not ask for a step. The input is set by
  // hand because press() handles a single control.
  input.set_state(115, 1.0f);  // held: the step control is ignored
  input.set_delta(64, 1.0f);
  frames(1);
  input.set_delta(64, 0.0f);
  input.set_state(115, 0.0f);
  EXPECT_FALSE(the_game->step_once);
  // The press only sets step_once. The next frame moves the world by one frame and clears the
  // flag, so the count rises by exactly one.
  press(64);
  EXPECT_TRUE(the_game->step_once);
  frames(1);  // the one step
  EXPECT_EQ(world_dynamics_system::world_frame_count, frames_before + 1);
  EXPECT_FALSE(the_game->step_once);
  press(63);
  EXPECT_FALSE(the_game->world_frozen);
}

TEST_F(GameControls, the_unload_control_unloads_at_once_and_controls_wait_for_a_level) {
  loaded();
  // The level goes and the state returns to loading within the frame of the press; no later frame
  // is needed.
  press(131);
  EXPECT_FALSE(the_game->level_running);
  EXPECT_TRUE(doubles.logged("~lipsync_players"));
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
  EXPECT_EQ(the_game->get_state_step(), STEP_LOAD_LEVEL);
  input.set_delta(63, 1.0f);
  // Called directly, because a whole frame would load the level again and the controls would then
  // be read.
  the_game->process_controls(0.05f);  // no level runs: nothing is read
  EXPECT_FALSE(the_game->world_frozen);
}

// The unload control in the pause menu: the game leaves the pause, the stack goes back to "main",
// the level loads again, and pausing works as before.
TEST_F(GameControls, the_unload_control_in_the_pause_menu_unpauses_and_starts_again_from_main) {
  loaded();
  pause_menu();
  press(132);
  ASSERT_TRUE(paused_in_menu());
  // One frame inside the menu, so the unload comes while the pause step is really running.
  frames(1);
  press(131);
  EXPECT_FALSE(the_game->paused);
  EXPECT_FALSE(the_game->menu_flag);
  EXPECT_FALSE(the_game->level_running);
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
  EXPECT_EQ(the_game->get_state_step(), STEP_LOAD_LEVEL);
  EXPECT_NE(std::find(doubles.aud.calls.begin(), doubles.aud.calls.end(), "unpause_all"), doubles.aud.calls.end());
  frames(1);  // "main" loads the level again
  EXPECT_TRUE(the_game->level_running);
  EXPECT_EQ(the_game->get_state_step(), STEP_PLAY);
  // The reload starts with a fresh level state, so pausing has to be allowed and the menu's script
  // loaded once more.
  the_game->pause_disabled = false;
  pause_menu();
  // 30 frames of 0.05 s are 1.5 s, the longest the cooldown can be, so the wait is over however
  // much of it was left.
  frames(30);  // the pause control's cooldown runs out
  press(132);
  EXPECT_TRUE(paused_in_menu());
}

TEST_F(GameControls, the_user_camera_jumps_to_the_chase_camera) {
  loaded();
  // The test passes no pointer to this entity: the game has to find it by its id, so the name is
  // part of what is tested.
  entity user_cam(entity_id("USER_CAM"), entity_flavor::CAMERA, 0u);
  entity chase(entity_id("CHASE_CAM"), entity_flavor::ZELVAN_CAMERA, 0u);
  chase.set_rel_position(vector3d(4, 5, 6));
  the_game->world->hero_cameras[0] = &chase;
  press(88);
  // The user camera had no position of its own, so 5 and 6 can only have come from the chase
  // camera at (4, 5, 6).
  EXPECT_EQ(user_cam.get_abs_position().y, 5.0f);
  EXPECT_EQ(user_cam.get_abs_position().z, 6.0f);
  // Both cameras are locals that die with this test while the game lives on until the fixture's
  // destructor, so the pointers to them are cleared first.
  the_game->world->hero_cameras[0] = nullptr;
  the_game->current_camera = the_game->previous_camera = nullptr;
}

// --- Cameras -------------------------------------------------------------------------------------------

class GameCameras : public GameControls {
protected:
  // Puts the fixture's own cameras into the loaded world. The hero camera is both the current and
  // the previous one, so a test starts with control already in the hero camera's hands and sets up
  // any other situation itself.
  void SetUp() override {
    loaded();
    world_dynamics_system* w = the_game->world;
    w->hero_cameras[0] = &chase;
    w->hero_count = 1;
    w->quillo_cam = &quillo;
    w->ai_cam = &ai_cam;
    the_game->current_camera = the_game->previous_camera = &chase;
  }
  // The cameras are members of this class and are destroyed before the base destructor resets the
  // game, so the world and the game must have let go of them by then.
  void TearDown() override {
    world_dynamics_system* w = the_game->world;
    w->hero_cameras[0] = nullptr;
    w->hero_count = 0;
    w->quillo_cam = w->ai_cam = nullptr;
    the_game->current_camera = the_game->previous_camera = the_game->current_microphone = nullptr;
  }
  // These entities are built after the base class's registry and destroyed before it, so they can
  // register and leave in order.
  entity chase{entity_id("CHASE_CAM"), entity_flavor::ZELVAN_CAMERA, 0u};
  entity quillo{entity_id("QUILLO_CAM"), entity_flavor::QUILLO_CAMERA, 0u};
  entity mouse_cam{entity_id("MOUSE_CAM"), entity_flavor::MOUSELOOK_CAMERA, 0u};
  entity ai_cam{entity_id("AI_CAM"), entity_flavor::AI_CAMERA, 0u};
  entity mic{entity_id("QUILLO_MIC"), entity_flavor::MIC, 0u};
};

TEST_F(GameCameras, the_scripted_camera_takes_the_view_while_it_is_on) {
  // The flag alone moves the view to the scripted camera; the test leaves the current camera on
  // the hero camera that SetUp() chose.
  the_game->world->scripted_camera = true;
  doubles.visual.microphone = &mic;
  frames(1);
  EXPECT_EQ(the_game->current_camera, &quillo);
  EXPECT_EQ(the_game->previous_camera, &quillo);
  EXPECT_EQ(the_game->current_microphone, &mic);
  // The camera is moved before it is viewed, so the picture shows this frame's position. The hero
  // camera is not moved meanwhile, as the next check shows.
  EXPECT_EQ(doubles.order_of({"camera::clear_auto_flag", "frame_advance(QUILLO_CAM,0.050)", "camera::view(QUILLO_CAM,0)"}),
            std::vector<std::string>({"camera::clear_auto_flag", "frame_advance(QUILLO_CAM,0.050)", "camera::view(QUILLO_CAM,0)"}));
  EXPECT_FALSE(doubles.logged("frame_advance(CHASE_CAM,0.050)"));
  the_game->world->scripted_camera = false;
}

TEST_F(GameCameras, control_goes_back_to_the_hero_camera_which_takes_over_blending) {
  // The mouse camera has the view but is neither held nor scripted, so the next frame must give
  // control back to the hero camera.
  the_game->current_camera = the_game->previous_camera = &mouse_cam;
  // The blend time is kept with the scripted camera and used for the hero camera's return even
  // when another camera had the view; it shows up as the 0.75 in the log.
  doubles.visual.blend_times[&quillo] = 0.75f;
  frames(1);
  EXPECT_EQ(the_game->current_camera, &chase);
  EXPECT_EQ(the_game->previous_camera, &chase);
  // The old camera moves first and the hero camera is then synced to it, so the blend starts from
  // where the view is now. The hero camera is moved and viewed in the same frame, so the change
  // costs no frame without a view.
  EXPECT_EQ(doubles.order_of({"frame_advance(MOUSE_CAM,0.050)", "camera::sync_to(CHASE_CAM,MOUSE_CAM)",
                              "chase_camera::set_mode_normal(0.75,0)", "frame_advance(CHASE_CAM,0.050)",
                              "camera::view(CHASE_CAM,0)"}),
            std::vector<std::string>({"frame_advance(MOUSE_CAM,0.050)", "camera::sync_to(CHASE_CAM,MOUSE_CAM)",
                                      "chase_camera::set_mode_normal(0.75,0)", "frame_advance(CHASE_CAM,0.050)",
                                      "camera::view(CHASE_CAM,0)"}));
  doubles.gfx.calls.clear();
  frames(1);  // in hand: only the hero camera moves
  EXPECT_FALSE(doubles.logged("camera::sync_to(CHASE_CAM,MOUSE_CAM)"));
  EXPECT_TRUE(doubles.logged("frame_advance(CHASE_CAM,0.050)"));
}

TEST_F(GameCameras, a_held_camera_keeps_the_view) {
  the_game->current_camera = &mouse_cam;
  the_game->previous_camera = &mouse_cam;
  // Being held is what stops the return to the hero camera that the test above shows for the same
  // camera.
  doubles.visual.held.insert(&mouse_cam);
  frames(2);
  EXPECT_EQ(the_game->current_camera, &mouse_cam);
  EXPECT_FALSE(doubles.logged("camera::sync_to(CHASE_CAM,MOUSE_CAM)"));
  EXPECT_TRUE(doubles.logged("camera::view(MOUSE_CAM,0)"));
}

TEST_F(GameCameras, a_frozen_world_moves_only_the_ai_camera) {
  the_game->world_frozen = true;
  frames(1);
  EXPECT_FALSE(doubles.logged("frame_advance(CHASE_CAM,0.050)"));
  // The same frozen world still moves this camera, and the view stays with it and does not return
  // to the hero camera.
  the_game->current_camera = &ai_cam;
  frames(1);
  EXPECT_TRUE(doubles.logged("frame_advance(AI_CAM,0.050)"));
  EXPECT_TRUE(doubles.logged("camera::view(AI_CAM,0)"));
  the_game->world_frozen = false;
}

TEST_F(GameCameras, the_scene_analyzer_sees_from_the_user_camera_and_the_station_camera_follows_its_target) {
  entity user_cam(entity_id("USER_CAM"), entity_flavor::CAMERA, 0u);
  entity analyzer(entity_id("SCENE_ANALYZER_CAM"), entity_flavor::CAMERA, 0u);
  entity station(entity_id("STATION_CAM"), entity_flavor::CAMERA, 0u);
  entity target(entity_id("TRAIN"), entity_flavor::ENTITY, 0u);
  user_cam.set_rel_position(vector3d(1, 2, 3));
  station.set_rel_position(vector3d(10, 0, 0));
  // station_position is where the target was last seen, here the origin. The station camera moves
  // by the target's change since then: the target goes to (0, 0, 2), so the camera goes from (10,
  // 0, 0) to (10, 0, 2).
  the_game->station_target = &target;
  the_game->station_position = target.get_abs_position();
  doubles.visual.scene_analyzer = true;
  target.set_rel_position(vector3d(0, 0, 2));
  frames(1);
  // The analyzer camera was given no position, so the 3 was taken over from the user camera at (1,
  // 2, 3).
  EXPECT_EQ(analyzer.get_abs_position().z, 3.0f);
  EXPECT_TRUE(doubles.logged("camera::view(SCENE_ANALYZER_CAM,1)"));
  EXPECT_EQ(station.get_abs_position().x, 10.0f);
  EXPECT_EQ(station.get_abs_position().z, 2.0f);
  // The target is a local of this test, so the game must drop it before it goes away.
  the_game->station_target = nullptr;
}

TEST_F(GameCameras, a_camera_a_script_destroys_is_forgotten_and_the_next_frame_draws_the_hero_camera) {
  struct destroyed_case {
    const char* name;
    bool scripted;  // the scripted camera, which has the view; else the camera drawn last
  };
  const destroyed_case cases[] = {{"the camera drawn last", false}, {"the scripted camera", true}};
  world_dynamics_system* w = the_game->world;
  for (const destroyed_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* doomed = new entity(entity_id("DOOMED_CAM"), c.scripted ? entity_flavor::QUILLO_CAMERA : entity_flavor::MOUSELOOK_CAMERA, 0u);
    // The world takes the entity into its list, so it is made with new and the test does not
    // delete it itself.
    w->add_entity_to_list(doomed);
    if (c.scripted) {
      w->quillo_cam = doomed;
      w->scripted_camera = true;
      // The scripted camera gets the view through a real frame; in the other case the pointers are
      // set by hand.
      frames(1);
      ASSERT_EQ(the_game->current_camera, doomed);
    } else {
      the_game->current_camera = the_game->previous_camera = doomed;
    }
    the_game->current_microphone = doomed;
    the_game->station_target = doomed;
    // Three of the game's pointers lead to this entity, and the removal has to null each of them,
    // since the next frame would follow them.
    w->remove_entity(doomed);  // a script's destroy_entity
    EXPECT_TRUE(the_game->current_camera == nullptr);
    EXPECT_TRUE(the_game->current_microphone == nullptr);
    EXPECT_TRUE(the_game->station_target == nullptr);
    // Switching on and off right after the removal must manage without the removed entity, whether
    // that was the scripted camera itself or the current camera it would be synced to.
    the_game->enable_quillo_camera(true, true, 0.0f, 0.0f);
    the_game->enable_quillo_camera(false, true, 0.0f, 0.0f);
    frames(1);
    EXPECT_EQ(the_game->current_camera, &chase);
    EXPECT_EQ(the_game->previous_camera, &chase);
    // Puts the fixture's scripted camera back for the next round and for TearDown().
    w->quillo_cam = &quillo;
    w->scripted_camera = false;
  }
}

// Switching on needs a priority at least as high as the camera's current one, so 2 against 2
// passes and 2 against 3 does not. Switching off needs exactly the current priority, so 1 against
// 2 is refused.
TEST_F(GameCameras, the_scripted_camera_switches_only_against_its_priority) {
  struct switch_case {
    const char* name;
    float current;
    bool on;
    float given;
    bool switched;
  };
  const switch_case cases[] = {
      {"on at a higher priority", 1.0f, true, 2.0f, true},
      {"on at the same priority", 2.0f, true, 2.0f, true},
      {"on at a lower priority", 3.0f, true, 2.0f, false},
      {"off at the priority it has", 2.0f, false, 2.0f, true},
      {"off at another priority", 2.0f, false, 1.0f, false},
  };
  for (const switch_case& c : cases) {
    doubles.gfx.calls.clear();
    // The current priority is set anew in each round, so no case depends on the one before it.
    doubles.visual.priorities[&quillo] = c.current;
    the_game->enable_quillo_camera(c.on, true, c.given, 0.5f);
    EXPECT_EQ(doubles.logged(std::string("set_quillo_camera(") + (c.on ? "1," : "0,") +
                             std::to_string(static_cast<int>(c.given)) + ")"),
              c.switched)
        << c.name;
    EXPECT_EQ(doubles.logged("camera::sync_to(QUILLO_CAM,CHASE_CAM)"), c.switched) << c.name;
    // The blend time is stored even when the switch is refused, so it cannot be used to tell
    // whether the switch took place.
    EXPECT_EQ(doubles.visual.blend_times[&quillo], 0.5f) << c.name;  // kept whatever happens
  }
  doubles.gfx.calls.clear();
  // With the second argument false the camera is not synced to the current one. Priority 5 is
  // above the 2 left by the last case, so the missing sync is not due to a refused switch.
  the_game->enable_quillo_camera(true, false, 5.0f, 0.0f);
  EXPECT_FALSE(doubles.logged("camera::sync_to(QUILLO_CAM,CHASE_CAM)"));
}

// --- Music --------------------------------------------------------------------------------------------

class GameMusic : public GameControls {
protected:
  // Both tracks are defined and loaded up front, so playing them can start at once. THEME_B is
  // defined second, and the fade test expects 2 as the source of the track that follows. These
  // tests run without a loaded level.
  GameMusic() {
    for (const char* track : {"THEME_A", "THEME_B"}) {
      doubles.aud.define_sound(track);
      doubles.aud.load_sound(track);
    }
  }
  // Reads through music_track, so during a fade it gives the volume of the old track, which keeps
  // the handle until it is stopped.
  float volume() { return audGetSoundParam(the_game->music_track, AUD_PARAM_VOLUME); }
};

TEST_F(GameMusic, a_new_track_fades_the_old_one_out_over_a_second) {
  EXPECT_TRUE(the_game->play_music(packed_name("THEME_A")));
  const int32_t first = the_game->music_track;
  EXPECT_NE(first, 0);
  EXPECT_EQ(the_game->music_state, game::MUSIC_PLAYING);
  audSetSoundParam(first, AUD_PARAM_VOLUME, 0.8f);
  // While a track plays, the new one is only remembered as next_track and the old one begins to
  // fade.
  the_game->play_music(packed_name("THEME_B"));
  EXPECT_TRUE(doubles.logged("post_message(FADING TRACK,1)"));
  EXPECT_EQ(the_game->music_state, game::MUSIC_FADING);
  // The fade lasts one second and scales the volume the track had at its start: after 0.25 s it is
  // 0.8 x 0.75 = 0.6, after 0.75 s it is 0.8 x 0.25 = 0.2.
  the_game->music_step(0.25f);
  EXPECT_FLOAT_EQ(volume(), 0.6f);
  the_game->music_step(0.5f);
  EXPECT_FLOAT_EQ(volume(), 0.2f);
  EXPECT_EQ(the_game->music_track, first);
  // This step goes past the end of the fade, 1.25 s in all. The old track is stopped and the new
  // one started within the same step, in that order.
  the_game->music_step(0.5f);
  EXPECT_EQ(doubles.order_of({"post_message(STOP TRACK,5)", "post_message(NEW TRACK,5)"}),
            std::vector<std::string>({"post_message(STOP TRACK,5)", "post_message(NEW TRACK,5)"}));
  EXPECT_EQ(audGetSoundStatus(first), AUD_STATUS_FREE);
  EXPECT_NE(the_game->music_track, first);
  EXPECT_EQ(aud_instance_source(the_game->music_track), 2);
  EXPECT_EQ(the_game->music_state, game::MUSIC_PLAYING);
  // The waiting name is emptied once it has been used, so the track is not started a second time.
  EXPECT_EQ(the_game->next_track, packed_name());
}

TEST_F(GameMusic, stopping_during_a_fade_stops_at_once_and_drops_the_next_track) {
  the_game->play_music(packed_name("THEME_A"));
  const int32_t first = the_game->music_track;
  the_game->play_music(packed_name("THEME_B"));
  the_game->stop_music();
  EXPECT_EQ(audGetSoundStatus(first), AUD_STATUS_FREE);
  // stop_music() frees the sound but leaves the state at playing; the next music_step() finds the
  // track gone and changes to idle.
  EXPECT_EQ(the_game->music_state, game::MUSIC_PLAYING);
  // Without this the queued THEME_B would still be waiting and could start after the stop.
  EXPECT_EQ(the_game->next_track, packed_name());
  the_game->music_step(0.05f);  // the track is gone
  EXPECT_EQ(the_game->music_state, game::MUSIC_IDLE);
  EXPECT_EQ(the_game->music_track, 0);
}

TEST_F(GameMusic, a_track_not_there_yet_is_asked_for_each_frame) {
  // This track is neither defined nor loaded, so the request stays open and each step tries again
  // without giving up.
  the_game->play_music(packed_name("LATER"));
  EXPECT_EQ(the_game->music_state, game::MUSIC_REQUESTED);
  the_game->music_step(0.05f);
  the_game->music_step(0.05f);
  EXPECT_EQ(the_game->music_state, game::MUSIC_REQUESTED);
  doubles.aud.define_sound("LATER");
  doubles.aud.load_sound("LATER");
  // The first step after the sound has become available starts it; play_music() is not called a
  // second time.
  the_game->music_step(0.05f);
  EXPECT_EQ(the_game->music_state, game::MUSIC_PLAYING);
  EXPECT_FALSE(the_game->is_music_playing_now());  // requested: playing from the next sound frame
  // The two questions differ in the frame of the start: is_music_playing() already counts a sound
  // that was only requested, while is_music_playing_now() waits for the sound system's next frame.
  EXPECT_TRUE(the_game->is_music_playing());
  audFrameAdvance(0.05f);
  EXPECT_TRUE(the_game->is_music_playing_now());
  // The end of the track also becomes visible with the next sound frame, and the game's own state
  // follows one music_step() later.
  doubles.aud.finish(the_game->music_track);
  audFrameAdvance(0.05f);
  EXPECT_FALSE(the_game->is_music_playing());
  the_game->music_step(0.05f);
  EXPECT_EQ(the_game->music_state, game::MUSIC_IDLE);
}

// The name is what follows the last backslash, without its last extension. "a\\b.c.wav" becomes
// "b.c.wav" and then "b.c", which equals B.C. A dot in a folder name is not taken for an
// extension, and a text that ends in a backslash gives an empty name.
TEST_F(GameMusic, a_scripts_track_name_is_the_file_name_of_its_text) {
  struct name_case {
    const char* text;
    const char* name;
  };
  for (const name_case& c : {name_case{"music\\level1.bik", "LEVEL1"}, {"theme_a", "THEME_A"},
                             {"a\\b.c.wav", "B.C"}, {"dir.x\\calm", "CALM"}, {"ends\\", ""}}) {
    EXPECT_EQ(game::music_track_name(pooled_string(c.text)), packed_name(c.name)) << c.text;
  }
}

// --- Registration ----------------------------------------------------------------------------------

TEST_F(GameControls, registers_its_controls_and_binds_the_defaults) {
  // Emptied so that the checks see the two calls below and nothing that was registered while the
  // game was made.
  input.controls.clear();
  input.bindings.clear();
  doubles.gfx.calls.clear();
  game::register_controls();
  game::bind_default_controls();
  std::set<int32_t> expected;
  // The ids from 0 to 151 without 128 to 130 and 135 to 143 are 140, and the fourteen single ids
  // make 154. A new control has to be added here as well.
  for (int32_t id = 0; id <= 151; ++id) {
    if (id < 128 || id > 130) expected.insert(id);
  }
  for (int32_t id = 135; id <= 143; ++id) expected.erase(id);
  for (int32_t id : {166, 167, 210, 211, 212, 213, 214, 277, 278, 279, 280, 281, 282, 283}) expected.insert(id);
  // Sets are compared, so the order of registration does not matter, but a missing or an extra id
  // fails.
  std::set<int32_t> registered, analog;
  for (const auto& [id, c] : input.controls) {
    registered.insert(id);
    if (c.analog != 0) analog.insert(id);
  }
  EXPECT_EQ(registered, expected);
  EXPECT_EQ(analog, std::set<int32_t>({8, 9, 10, 11, 16, 17, 32, 51, 52, 68, 84, 85, 124, 125, 126, 127, 166, 167,
                                       277, 278}));
  // Each binding is written as control, device and input code, so "4:1:3 4:1:8" means that control
  // 4 has two inputs on device 1. Unlike the ids above, the bindings are compared in the order
  // they were made.
  std::string bound;
  for (const input_binding& b : input.bindings) {
    bound += std::to_string(b.input_index) + ":" + std::to_string(b.device_number) + ":" + std::to_string(b.input_code) + " ";
  }
  EXPECT_EQ(bound,
            "0:1:10 1:1:11 2:1:13 3:1:14 4:1:3 4:1:8 5:1:2 5:1:7 0:9:1 0:9:18 1:9:2 2:9:24 3:9:25 8:1:3 9:1:2 "
            "32:1:10 32:1:7 16:1:16 17:1:17 28:9:77 31:9:78 145:9:49 146:9:86 147:9:85 148:9:84 149:9:83 "
            "150:9:45 151:9:47 283:9:70 133:1:10 132:1:20 132:1:22 134:1:22 132:9:46 277:1:1 278:1:0 279:9:51 "
            "280:9:50 281:9:47 ");
  // The game's controls must be registered before the menu controls are bound.
  EXPECT_EQ(doubles.order_of({"register_game_controls", "bind_menu_controls"}),
            std::vector<std::string>({"register_game_controls", "bind_menu_controls"}));
}

}  // namespace
}  // namespace zv
