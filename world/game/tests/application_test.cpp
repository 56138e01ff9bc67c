/*
 * Builds the whole application on doubles, runs it frame by frame and reads the results from one
 * shared call log, doubles.gfx.calls, and from the static instance pointers. A test sets its
 * options first, then calls make(), clears the log and calls frames(). Frames right after a load
 * are stepped but not drawn, so tests about drawing or pacing first use up
 * application::frames_hidden_after_load frames. destroy_application() ends each round, from the
 * test itself or from the fixture.
 */
#include "world/game/application.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/base/memory_budget.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/signal/signal_manager.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity_id.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "world/collision/pair_contacts.h"
#include "world/game/game.h"
#include "world/game/tests/game_fixture.h"

namespace zv {
namespace {

using testing_support::game_doubles;
using testing_support::logged_demo_recorder;

// Holds the doubles for a test and takes the application down afterwards. It does not build the
// application itself, so a test can change options or install a recorder before make().
class Application : public ::testing::Test {
protected:
  Application() : saved_root_(get_root_folder()) {
    // The audio root is derived from this folder, which is why the build log shows
    // "audSetSoundRoot(ROOT\\data\\)".
    set_root_folder(pooled_string("ROOT\\"));
    doubles.options->strings[startup_string::SCENE_NAME] = "M1origin\\origin_a";
  }
  ~Application() override {
    // Some tests have already destroyed the application when this runs, so the call has to work
    // with no application left.
    destroy_application();
    // A recorder is a local of the test that installed it, so the static pointer must not be
    // carried over into the next test.
    demo_recorder::instance = nullptr;
    set_root_folder(pooled_string(saved_root_.c_str()));
  }
  // The core objects the program entry makes before the application, which deletes them.
  void make() {
    // The pointers are not kept here: the objects are reached through their static instances, and
    // destroy_application() leaves those null.
    new memory_budget();
    new context_stack();
    new file_manager(file_manager_modes{false, false});
    // Clearing the log here leaves out what the core objects may have logged, so a log read after
    // make() starts with the application's own first call.
    doubles.gfx.calls.clear();
    new application();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before the frame, so the frame measures a step of 20 ms. That is where the
      // 0.020 in "process_controls(0.020)" comes from.
      doubles.platform.advance_ms(20);
      application::instance->frame_advance();
    }
  }

  game_doubles doubles;
  std::string saved_root_;
};

// Compares the complete log, so an extra, missing or swapped call fails the test just as a wrong
// argument does. A new manager that logs its creation needs its line added at the right place.
TEST_F(Application, builds_its_managers_in_order) {
  make();
  const std::vector<std::string> expected = {
      "make_shadow_texture", "gfxAddResetCallback", "display_object()", "register_script_library", "geometry_manager()", "saved_game_store()", "save_device_table()",
      "pmesh_alloc_static_buffers", "texture_list()", "trigger_manager()",
      "load_controller_type", "input_layer::create", "audInit", "audSetSoundRoot(ROOT\\data\\)", "movie_player()",
      "font_manager()", "signal_names(beam)",
      "signal_names(trigger)", "signal_names(item)", "signal_names(scanner)", "signal_names(switch_obj)",
      "signal_names(script_controller)", "signal_names(script_mouse)", "signal_names(script_keyboard)",
      "signal_names(script_mfg)", "signal_names(focus_manager)",
      // the game
      "script_controller()", "script_controller_2()", "script_mouse()", "script_keyboard()",
      "entity_maker()", "gfxSetFog(10000,10000,0,1)", "game_settings()",
      "geometry_manager::defaults", "fill_bonus_table", "register_controls", "select_costume(18,0)",
      // then
      "audSetTypeVolume(4,0.75)", "audSetTypeVolume(2,0.65)", "audSetTypeVolume(3,1.00)", "audSetTypeVolume(0,0.65)",
      "run_startup_screens",
  };
  EXPECT_EQ(doubles.gfx.calls, expected);
  // The collision pass's contact lists have room for 1024 entries each.
  const contact_lists& contacts = pair_contact_lists();
  for (const node_vector<vector3d>* list : {&contacts.points, &contacts.normals_ab, &contacts.normals_ba}) {
    EXPECT_GE(list->capacity(), 1024u);
  }
  ASSERT_NE(signal_manager::instance, nullptr);
  EXPECT_NE(body_part_table::instance, nullptr);
  EXPECT_NE(entity_registry::instance, nullptr);
  EXPECT_EQ(signal_manager::instance->find_signal(pooled_string("entity::DAMAGED")), 1);
  EXPECT_NE(script_class_table::instance, nullptr);
  EXPECT_EQ(script_executable::application_signaller, application::instance);
  EXPECT_EQ(application::instance->the_game, game::instance);
}

TEST_F(Application, its_draw_records_start_plain) {
  make();
  const draw_record* pool = application::instance->get_draw_record_pool();
  // The first and the last record stand for the whole pool; a set-up loop that stopped one short
  // would show in the last one.
  for (int i : {0, application::draw_record_count - 1}) {
    // Elements 0, 1 and 15 sample an identity matrix: two from the diagonal, which are 1, and one
    // off it, which is 0.
    EXPECT_EQ(pool[i].world.m[0], 1.0f);
    EXPECT_EQ(pool[i].world.m[1], 0.0f);
    EXPECT_EQ(pool[i].world.m[15], 1.0f);
    EXPECT_EQ(pool[i].animation.time, 0.0f);
    EXPECT_EQ(pool[i].animation.offset, 0);
    EXPECT_EQ(pool[i].animation.wanted_frame, -1);
    EXPECT_EQ(pool[i].render_scale.x, 1.0f);
    EXPECT_EQ(pool[i].render_scale.z, 1.0f);
  }
}

TEST_F(Application, tears_everything_down_in_reverse_with_the_core_objects) {
  make();
  doubles.gfx.calls.clear();
  destroy_application();
  // The order is not a strict mirror of the building. The movie player goes before the font
  // manager although it was made first, and the display object goes before the save device table,
  // which was made after it.
  const std::vector<std::string> tail = {
      "~movie_player", "~font_manager", "audShutdown", "input_layer::destroy", "~trigger_manager", "~texture_list",
      "~display_object", "pmesh_free_static_buffers", "~save_device_table",
      "~saved_game_store", "~geometry_manager", "release_shadow_texture",
      "gfxRemoveResetCallback",
  };
  EXPECT_EQ(doubles.calls_from("~movie_player"), tail);
  // This line is not in the tail above, which starts at the movie player, so it has to be looked
  // for in the whole log.
  EXPECT_TRUE(doubles.logged("~game_settings"));  // the game went first
  EXPECT_EQ(application::instance, nullptr);
  EXPECT_EQ(game::instance, nullptr);
  EXPECT_EQ(signal_manager::instance, nullptr);
  EXPECT_EQ(entity_registry::instance, nullptr);
  EXPECT_EQ(body_part_table::instance, nullptr);
  EXPECT_EQ(input_manager::instance, nullptr);
  EXPECT_EQ(memory_budget::instance, nullptr);
  EXPECT_EQ(file_manager::instance, nullptr);
  EXPECT_EQ(context_stack::instance, nullptr);
  EXPECT_EQ(script_class_table::instance, nullptr);
}

TEST_F(Application, a_frame_polls_and_steps_then_draws_and_times) {
  logged_demo_recorder recorder;
  // Installed before make(), so the recorder is in place from the application's first frame on.
  demo_recorder::instance = &recorder;
  make();
  frames(application::frames_hidden_after_load);  // the load and the frames hidden after it
  doubles.gfx.calls.clear();
  frames(1);
  const std::vector<std::string>& calls = doubles.gfx.calls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "input_manager::poll_devices");
  EXPECT_EQ(calls[1], "demo_recorder::frame_advance");
  EXPECT_EQ(calls[2], "poll(script_controller)");
  // Other calls may stand between these four lines; what counts is that the controls are processed
  // before the display list is opened, and that the world is drawn before the list is sent.
  EXPECT_EQ(doubles.order_of({"process_controls(0.020)", "gfxListInit", "world::render(0)", "gfxListSend(1)"}),
            std::vector<std::string>({"process_controls(0.020)", "gfxListInit", "world::render(0)", "gfxListSend(1)"}));
  EXPECT_EQ(calls.back(), "gfxListSend(1)");
  EXPECT_FALSE(doubles.logged("demo_recorder::pace_frame"));  // nothing recorded or played
}

TEST_F(Application, a_frame_delivers_the_signals_raised_before_it) {
  make();
  // The smallest possible signaller: a list with one signal, so index 0 is the one valid index.
  struct one_signal : signaller {
    void construct_signal_list() override { make_signal_list(1); }
  } sig;
  signal* raised = sig.get_signal(0);
  sig.raise_signal(0);
  EXPECT_TRUE(raised->is_raised());
  // This is the loading frame, which is not drawn, so delivery of signals cannot depend on
  // drawing.
  frames(1);
  EXPECT_FALSE(raised->is_raised());
}

// The frame that loads is the first of the ten.
TEST_F(Application, ten_frames_after_a_load_are_not_drawn_and_keep_their_times) {
  make();
  game* g = game::instance;
  // A frame here lasts 20 ms, so 0.5 and 0.25 are values that timing would not produce. Finding
  // them unchanged after the loop shows that the hidden frames did not write the times.
  g->frame_time = 0.5f;
  g->render_send_time = 0.25f;
  for (int i = 0; i < application::frames_hidden_after_load; ++i) {
    doubles.gfx.calls.clear();
    frames(1);
    EXPECT_TRUE(doubles.logged("process_controls(0.020)")) << i;  // the game still steps
    EXPECT_FALSE(doubles.logged("world::render(0)")) << i;
  }
  EXPECT_EQ(application::frame_skip, 0);
  EXPECT_EQ(g->frame_time, 0.5f);
  EXPECT_EQ(g->render_send_time, 0.25f);
  doubles.gfx.calls.clear();
  frames(1);
  EXPECT_TRUE(doubles.logged("world::render(0)"));
  EXPECT_NE(g->frame_time, 0.5f);
  EXPECT_EQ(g->other_time, 0.0f);
}

TEST_F(Application, recorded_and_replayed_frames_are_paced) {
  // The application is built anew for each mode and destroyed inside the loop, because the
  // recorder is a local of the loop body and must outlive the application that uses it.
  for (int32_t mode : {demo_recorder::mode_recording, demo_recorder::mode_playback}) {
    logged_demo_recorder recorder;
    recorder.mode = mode;
    demo_recorder::instance = &recorder;
    make();
    frames(application::frames_hidden_after_load);  // the load and the hidden frames are not paced
    EXPECT_FALSE(doubles.logged("demo_recorder::pace_frame"));
    doubles.gfx.calls.clear();
    frames(2);
    // Two drawn frames give two calls, so pacing happens once a frame.
    EXPECT_EQ(std::count(doubles.gfx.calls.begin(), doubles.gfx.calls.end(), "demo_recorder::pace_frame"), 2);
    destroy_application();
    demo_recorder::instance = nullptr;
  }
}

TEST_F(Application, a_destroyed_window_stops_every_frame) {
  make();
  doubles.platform.window_exists = false;
  doubles.gfx.calls.clear();
  frames(3);
  // An empty log means that not even the devices were polled, though polling is the first thing a
  // normal frame logs.
  EXPECT_TRUE(doubles.gfx.calls.empty());
}

TEST_F(Application, a_quit_that_came_during_the_frame_s_step_leaves_it_undrawn) {
  make();
  // With the hidden frames used up the next one would be drawn, so its missing draw calls can only
  // come from the waiting quit.
  frames(application::frames_hidden_after_load);
  doubles.platform.quit_waiting = true;
  doubles.gfx.calls.clear();
  frames(1);
  EXPECT_TRUE(doubles.logged("process_controls(0.020)")) << "the step ran";
  EXPECT_FALSE(doubles.logged("gfxListInit"));
  EXPECT_FALSE(doubles.logged("gfxListSend(1)"));
}

TEST_F(Application, monkey_mode_holds_control_192) {
  for (int32_t monkey : {0, 1}) {
    // Set before make(), and the application is rebuilt for each value, so it does not matter when
    // during its life the option is read.
    doubles.options->ints[startup_int::MONKEY_MODE] = monkey;
    make();
    // The cast is unchecked and holds only while the doubles supply a scripted_input_manager as
    // the input manager.
    auto* input = static_cast<testing::scripted_input_manager*>(input_manager::instance);
    input->set_state(192, 0.25f);
    input->set_state(7, 0.5f);
    // In monkey mode the value set by the test is overridden: control 192 reads 1 instead of 0.25,
    // and control 7 reads 0 instead of 0.5. Otherwise both come back as set.
    EXPECT_EQ(input->get_control_state(192), monkey > 0 ? 1.0f : 0.25f);
    EXPECT_EQ(input->get_control_state(7), monkey > 0 ? 0.0f : 0.5f);
    EXPECT_EQ(input->get_control_delta(192), monkey > 0 ? 1.0f : 0.0f);
    destroy_application();
  }
}

// The statement runs in a child process, so the doubles and the application are made inside it and
// leave nothing behind in this one. Registering destroy_application in the application slot gives
// the fatal error a way to delete it. An exit status keeps the low eight bits, so -1 arrives as
// 255.
TEST(ApplicationDeathTest, a_fatal_error_deletes_the_application_and_exits_with_minus_one) {
  // A death test matches its pattern against stderr, so the movie player's destroyer writes its
  // line there as proof that the deletion ran.
  EXPECT_EXIT(
      {
        game_doubles doubles;
        movie_services movies;
        movies.destroy_player = [] { std::fputs("movie player destroyed\n", stderr); };
        set_movie_services(movies);
        set_shutdown_destroyer(shutdown_slot::application, destroy_application);
        new memory_budget();
        new context_stack();
        new file_manager(file_manager_modes{false, false});
        new application();
        fatal_error_cstr("bad data");
      },
      ::testing::ExitedWithCode(255), "movie player destroyed");
}

}  // namespace
}  // namespace zv
