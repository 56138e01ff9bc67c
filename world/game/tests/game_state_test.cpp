/*
 * Drives the game's stack of states, where each state is a small program of step codes with a
 * cursor, and checks what each code does and when the cursor moves. Most tests run whole frames on
 * the fake clock, where the state on top runs one step a frame; those about the play step call it
 * directly to look at a single pass. Results are read from the stack, the game's flags and the
 * shared call log. As the log keeps growing, it is cleared before a check that must not match an
 * earlier line. Entities placed in the world are locals of the test, so their pointers are removed
 * before the test ends.
 */
#include "world/game/game_state.h"

#include "script/script_object.h"

#include <gtest/gtest.h>

#include "entity/base/entity.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/application.h"
#include "world/game/game.h"
#include "world/game/tests/game_fixture.h"

namespace zv {
namespace {

using testing_support::game_doubles;

// Copies just the first count codes, since steps is a bare pointer that carries no length.
std::vector<int32_t> program(const game_state& s) { return std::vector<int32_t>(s.steps, s.steps + s.count); }

using testing_support::stack_names;

// The codes are written as numbers, so renumbering a step fails here. Each program ends in 6, the
// pop that takes its state off the stack.
TEST(GameState, the_three_programs) {
  EXPECT_EQ(program(main_state), std::vector<int32_t>({1, 3, 6}));
  EXPECT_EQ(program(play_movie_state), std::vector<int32_t>({2, 6}));
  EXPECT_EQ(program(pause_state), std::vector<int32_t>({4, 6}));
  EXPECT_STREQ(main_state.name, "main");
  EXPECT_STREQ(play_movie_state.name, "play_movie");
  EXPECT_STREQ(pause_state.name, "pause");
}

// The game is made in this constructor, after the base class has built its doubles and set the
// level in the start-up options.
class GameStateStack : public testing_support::level_game_test {
protected:
  GameStateStack() { make_game(); }
};

// The cursor goes 0, 1, 2: code 5 moves it on, code 9 leaves it on 1 however often it is
// dispatched, and next_step moves it to the pop. Popping uncovers main, which was there from the
// start.
TEST_F(GameStateStack, push_starts_at_the_first_step_and_dispatch_runs_the_codes) {
  // Static, because a state refers to its steps by pointer and the array has to outlive the state
  // on the stack.
  static constexpr int32_t steps[] = {STEP_NEXT, 9, STEP_POP};
  game_state odd{"odd", steps, 2, 3};  // pushed with a cursor: it starts at 0 all the same
  the_game->push_state(odd);
  EXPECT_EQ(the_game->get_state_step(), STEP_NEXT);
  the_game->dispatch_step();  // 5: next step
  EXPECT_EQ(the_game->get_state_step(), 9);
  the_game->dispatch_step();  // an unknown code does nothing
  EXPECT_EQ(the_game->get_state_step(), 9);
  the_game->next_step();
  the_game->dispatch_step();  // 6: pop
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
}

// play_movie goes above main, so the queued movies run before main reaches its load step.
TEST_F(GameStateStack, reset_to_main_puts_play_movie_on_top_only_with_movies_queued) {
  the_game->reset_to_main();
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
  the_game->enqueue_movie(pooled_string("MOVIES\\A"));
  the_game->reset_to_main();
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main", "play_movie"}));
}

// The load takes up the whole frame: the cursor already stands on the play step afterwards, but
// that step first runs in the next frame. The load also sets frame_skip, the number of frames kept
// hidden.
TEST_F(GameStateStack, step_one_loads_and_then_plays) {
  frames(1);
  EXPECT_TRUE(the_game->level_running);
  EXPECT_EQ(the_game->get_state_step(), STEP_PLAY);
  EXPECT_EQ(application::frame_skip, application::frames_hidden_after_load);
  EXPECT_TRUE(doubles.logged("load_scene(M1origin\\origin_a,zelvywrestle)"));
}

// The flag is set with no load behind it, so two frames must neither start a load nor move the
// cursor from the first step.
TEST_F(GameStateStack, step_one_loads_only_once) {
  the_game->level_running = true;  // a level runs and no load has finished: wait
  frames(2);
  EXPECT_FALSE(doubles.logged("load_scene(M1origin\\origin_a,zelvywrestle)"));
  EXPECT_EQ(the_game->get_state_step(), STEP_LOAD_LEVEL);
}

// Each row starts with the cursor count on the wrong side, so the load has to change it: from 0 to
// -1 for a level, from -1 to 0 for the menu.
TEST_F(GameStateStack, the_cursor_and_texture_limits_follow_menu_levels) {
  struct row {
    const char* level;
    bool ignore_limits;
    int cursor_after;
  };
  const row rows[] = {{"M1origin\\origin_a", false, -1}, {"M0menu\\menu", true, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.level);
    // The level of the row before has to go first, because the load step only waits while a level
    // is running.
    if (the_game->level_running) the_game->unload_level();
    // Set before the reset and the next frame, whose load step reads it.
    the_game->level_path = r.level;
    the_game->reset_to_main();
    doubles.platform.cursor_count = r.ignore_limits ? -1 : 0;  // hidden before a menu, shown before a level
    doubles.gfx.calls.clear();
    frames(1);
    EXPECT_TRUE(doubles.logged(r.ignore_limits ? "gfxSetIgnoreTextureLimits(1)" : "gfxSetIgnoreTextureLimits(0)"));
    EXPECT_EQ(doubles.platform.cursor_count, r.cursor_after);
    EXPECT_EQ(the_game->in_front_end, r.ignore_limits);
  }
}

// The change takes four frames: the play step unloads and resets the stack, one step plays both
// movies, the next pops, and main's first step loads the new level.
TEST_F(GameStateStack, a_level_change_plays_queued_movies_in_order_before_the_load) {
  loaded();
  the_game->enqueue_movie(pooled_string("MOVIES\\FIRST"));
  the_game->enqueue_movie(pooled_string("MOVIES\\SECOND"));
  the_game->request_level_load(pooled_string("M2subway\\subway_a"), pooled_string("levels\\subway_a"), 0);
  frames(1);  // step 3: unload and reset
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main", "play_movie"}));
  EXPECT_FALSE(the_game->level_running);
  frames(3);  // movies, pop, load
  // order_of answers in log order whatever the order of its argument, so the expected list below
  // is what proves the sequence: the resolution switches around the pair of movies and the load
  // comes last.
  EXPECT_EQ(doubles.order_of({"play_movie(MOVIES\\FIRST)", "play_movie(MOVIES\\SECOND)", "gfxSwitchResolution(640,480,0)",
                              "gfxSwitchResolution(0,0,0)", "load_scene(M2subway\\subway_a,zelvan)"}),
            std::vector<std::string>({"gfxSwitchResolution(640,480,0)", "play_movie(MOVIES\\FIRST)",
                                      "play_movie(MOVIES\\SECOND)", "gfxSwitchResolution(0,0,0)",
                                      "load_scene(M2subway\\subway_a,zelvan)"}));
  // The queue must end up empty, or the next reset to main would put play_movie on the stack
  // again.
  EXPECT_TRUE(the_game->get_movie_queue().empty());
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
  EXPECT_EQ(the_game->get_state_step(), STEP_PLAY);
}

// Empty names keep the level that is set. The request is used up in the frame that unloads, one
// frame before the load. Since loaded() cleared the log, the load_scene line can only come from
// the second load.
TEST_F(GameStateStack, a_level_change_without_movies_pushes_only_main) {
  loaded();
  the_game->request_level_load(pooled_string(), pooled_string(), 0);
  frames(1);
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
  EXPECT_FALSE(the_game->level_change_requested);
  frames(1);
  EXPECT_TRUE(doubles.logged("load_scene(M1origin\\origin_a,zelvywrestle)"));  // the same level again
}

// Step 3's branches: which of the requests it acts on, and what it advances.
TEST_F(GameStateStack, play_step_branches) {
  // After the name come the inputs, force_win to step_once, and then the expected effects, unloads
  // to layers. The first row sets quit and change as well, to show that force_win comes before
  // both. A frozen world moves its camera rigs in place of a world frame, unless step_once asks
  // for one.
  struct row {
    const char* name;
    int force_win;
    bool quit, change, frozen, step_once;
    bool unloads, world_frame, rigs, layers;
  };
  const row rows[] = {
      {"force_win", 1, true, true, false, false, false, false, false, false},
      {"quit", 0, true, false, false, false, true, false, false, false},
      {"level_change", 0, false, true, false, false, true, false, false, false},
      {"frozen", 0, false, false, true, false, false, false, true, true},
      {"frozen_step_once", 0, false, false, true, true, false, true, false, true},
      {"running", 0, false, false, false, false, false, true, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row starts from a freshly loaded level, since the quit and level_change rows leave
    // none behind.
    if (the_game->level_running) the_game->unload_level();
    the_game->reset_to_main();
    doubles.options->ints[startup_int::FORCE_WIN] = 0;
    loaded();
    doubles.options->ints[startup_int::FORCE_WIN] = r.force_win;
    the_game->quit_requested = r.quit;
    the_game->level_change_requested = r.change;
    the_game->world_frozen = r.frozen;
    the_game->step_once = r.step_once;
    // The counter is static and carries on from row to row, so only its change across the step
    // tells whether a world frame ran.
    const int frames_before = world_dynamics_system::world_frame_count;
    doubles.gfx.calls.clear();
    // Called directly, so the clock has not moved since the frame in loaded(), whose 0.05 second
    // step shows up in the logged calls.
    the_game->step_play();
    // This line is logged when the level's world is destroyed, so it stands for the unload.
    EXPECT_EQ(doubles.logged("~lipsync_players"), r.unloads);
    EXPECT_EQ(world_dynamics_system::world_frame_count != frames_before, r.world_frame);
    EXPECT_EQ(doubles.logged("update_user_camera_rig(0.050)"), r.rigs);
    EXPECT_EQ(doubles.logged("update_scene_analyzer_rig(0.050)"), r.rigs);
    EXPECT_EQ(doubles.logged("advance(interface,0.050)"), r.layers && the_game->level_running);
    // A world frame uses up step_once, so one request moves a frozen world by one frame only.
    if (r.world_frame) {
      EXPECT_FALSE(the_game->step_once);
    }
    if (r.unloads) {
      EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
      EXPECT_EQ(the_game->quit_requested, r.quit);  // the program ends after this frame
    }
    // Cleared so that the next row loads its level with no request pending.
    the_game->quit_requested = false;
    the_game->level_change_requested = false;
    the_game->world_frozen = false;
  }
}

// Positions are recorded for the whole list before either rig moves, and the null entry between A
// and B is skipped without ending the walk.
TEST_F(GameStateStack, the_frozen_world_records_every_position_before_its_rigs) {
  loaded();
  testing_support::scoped_instance<entity_registry> registry;
  entity a(entity_id("A"), entity_flavor::ENTITY, 0u), b(entity_id("B"), entity_flavor::ENTITY, 0u);
  the_game->world->add_entity_to_list(&a);
  the_game->world->add_entity_to_list(nullptr);
  the_game->world->add_entity_to_list(&b);
  the_game->world_frozen = true;
  doubles.gfx.calls.clear();
  the_game->step_play();
  EXPECT_EQ(doubles.order_of({"record_last_position(A)", "record_last_position(B)", "update_user_camera_rig(0.050)",
                              "update_scene_analyzer_rig(0.050)"}),
            std::vector<std::string>({"record_last_position(A)", "record_last_position(B)",
                                      "update_user_camera_rig(0.050)", "update_scene_analyzer_rig(0.050)"}));
  // The entities are locals and die before the fixture destroys the game, so the world must not
  // keep pointers to them.
  for (entity*& e : the_game->world->entities) e = nullptr;
}

TEST_F(GameStateStack, the_listener_follows_the_hero_unless_a_scripted_camera_or_camera_state_says_otherwise) {
  struct row {
    bool hero_listener, scripted_camera;
    int camera_state;
    bool placed;
  };
  // The first row meets all the conditions; each later row breaks exactly one of them, which is
  // enough to leave the listener where it is.
  const row rows[] = {{true, false, 0, true}, {false, false, 0, false}, {true, true, 0, false}, {true, false, 1, false}};
  loaded();
  testing_support::scoped_instance<entity_registry> registry;
  entity hero(entity_id("HERO"), entity_flavor::ENTITY, 0u);
  hero.set_rel_position(vector3d(3, 4, 5));
  the_game->world->heroes[0] = &hero;
  for (const row& r : rows) {
    the_game->hero_listener = r.hero_listener;
    the_game->world->scripted_camera = r.scripted_camera;
    doubles.options->ints[startup_int::CAMERA_STATE] = r.camera_state;
    // Without this the first row's line would still be in the log and the later rows would seem to
    // place the listener.
    doubles.gfx.calls.clear();
    the_game->step_play();
    EXPECT_EQ(doubles.logged("audSetListenerPosition(3,4,5)"), r.placed);
  }
  the_game->world->heroes[0] = nullptr;
}

TEST_F(GameStateStack, the_microphone_places_the_listener_each_play_step) {
  loaded();
  testing_support::scoped_instance<entity_registry> registry;
  entity mic(entity_id("MIC"), entity_flavor::MIC, 0u);
  the_game->current_microphone = &mic;
  the_game->step_play();
  EXPECT_TRUE(doubles.logged("mic::update"));
  // The microphone is a local too, so the game lets go of it before it is destroyed.
  the_game->current_microphone = nullptr;
}

// With no menu instance set, the pause step stops the vibration and moves on within the same
// frame; the pop follows in the next one, so the pause lasts two frames.
TEST_F(GameStateStack, pause_without_a_pause_menu_leaves_at_once) {
  loaded();
  the_game->push_state(pause_state);
  frames(1);
  EXPECT_EQ(input.effect.stops, 1);  // the vibration stops
  EXPECT_EQ(the_game->get_state_step(), STEP_POP);
  frames(1);
  EXPECT_EQ(stack_names(*the_game), std::vector<std::string>({"main"}));
}

// Only the state on top runs. While pause is there, the play step is not reached, so the world
// stands still and the requested level change stays pending.
TEST_F(GameStateStack, the_pause_menu_runs_alone_and_a_level_change_waits_for_play) {
  loaded();
  // The pause menu's thread logs once a pass, for ever.
  testing_support::load_assembled(the_game->world->scripts, level.folder,
                                  "object pause_menu\n"
                                  "func pause_menu() parmsize 4\n"
                                  "top:\n"
                                  "  BSL LFR _global_slc step()\n"
                                  "  BSL LFR _global_slc wait_frame()\n"
                                  "  BRA WORD top\n");
  the_game->world->pause_menu_instance =
      the_game->world->scripts.find_script_object("pause_menu")->create_auto_instance();
  the_game->push_state(pause_state);
  const int frames_before = world_dynamics_system::world_frame_count;
  the_game->request_level_load(pooled_string("M2subway\\subway_a"), pooled_string(), 0);
  frames(3);
  // wait_frame() ends the thread's turn, so the endless loop makes one pass a frame: three frames,
  // three lines.
  EXPECT_EQ(std::count(doubles.gfx.calls.begin(), doubles.gfx.calls.end(), "script_pass"), 3);
  EXPECT_EQ(world_dynamics_system::world_frame_count, frames_before);
  EXPECT_TRUE(the_game->level_running);  // nothing unloaded yet
  the_game->next_step();                 // the unpause moves past the menu
  // Cleared while the level's world still exists; the two frames that follow unload it.
  the_game->world->pause_menu_instance = nullptr;
  frames(2);  // pop, then play: the change is made
  EXPECT_FALSE(the_game->level_change_requested);
  EXPECT_TRUE(doubles.logged("~lipsync_players"));  // the level's world is gone
}

}  // namespace
}  // namespace zv
