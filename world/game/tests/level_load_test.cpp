/*
 * Checks how the game loads, finishes and unloads a level, and how a request for another level
 * travels through those steps. The Level tests call load_level(), finish_level_load() and
 * unload_level() directly, in that order, and compare the shared call log with an expected
 * sequence. The LevelRequest tests run whole frames, so that the state steps make those calls
 * themselves. level_path names the level that is wanted and level_path_copy the one a load works
 * on, so a direct call must copy the first into the second. Two small tests at the start cover the
 * level's costume table and the splitting of tip texts.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/random.h"
#include "core/files/file_manager.h"
#include "entity/base/collision_bank.h"
#include "world/collision/capsule_colgeom.h"
#include "core/files/host_path.h"
#include "script/level_script_hooks.h"
#include "script/script_object.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/application.h"
#include "world/game/game.h"
#include "world/game/tests/game_fixture.h"
#include "world/game/tips_text.h"

namespace zv {
namespace {

using testing_support::fake_widget;
using testing_support::game_doubles;

TEST(LevelCostume, the_table_gives_each_level_its_hero) {
  struct row {
    const char* level;
    const char* hero;
  };
  // The given name is looked for inside the table's paths, without regard to case: "origin_z"
  // alone finds the entry of M1origin\origin_z. A level that matches nothing gets "zelvan".
  const row rows[] = {
      {"M0menu\\menu", "fakehero"},
      {"M1origin\\origin_z", "dornstudent"},
      {"M1origin\\origin_b", "zelvywrestle"},
      {"MXtraining\\bowling", "plrgrelk"},
      {"m9cityscapes\\CITYSCAPES_bx", "zelvan"},  // any case
      {"M0_Arena\\M0_Arena", "zelvan"},
      {"origin_z", "dornstudent"},  // found inside a table path
      {"Mtest\\test", "zelvan"},    // not in the table
  };
  for (const row& r : rows) EXPECT_STREQ(game::costume_for_level(pooled_string(r.level)).c_str(), r.hero) << r.level;
}

TEST(TipsText, lines_of_two_characters_or_more_are_tips) {
  struct row {
    const char* name;
    std::string text;
    int max_lines;
    std::vector<std::string> tips;
  };
  // The limit of two characters drops "a" and the empty line but keeps "ok". In the row with a
  // zero byte, "ti" ends at the zero and the "p" after it makes no tip. The length of 11 there
  // covers the ten characters and the literal's closing zero; without an explicit length the
  // string would stop after "ti".
  const std::vector<row> rows = {
      {"lf_and_crlf", "one\r\ntwo\n", 13, {"one", "two"}},
      {"short_lines_skipped", "a\n\nok\n", 13, {"ok"}},
      {"no_final_newline", "last", 13, {"last"}},
      {"only_the_first_lines", "l1\nl2\nl3\nl4\n", 3, {"l1", "l2", "l3"}},
      {"zero_byte_ends_a_line", std::string("ti\0p\nnext\n", 11), 13, {"ti", "next"}},
      {"empty", "", 13, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> got;
    // The length is passed along with the pointer, so the text needs no terminator and a zero byte
    // inside it does not end the whole text.
    for (const pooled_string& t : tips_from_text(r.text.data(), static_cast<int32_t>(r.text.size()), r.max_lines)) {
      got.push_back(t.c_str());
    }
    EXPECT_EQ(got, r.tips);
  }
}

// Unlike the Game fixture this one builds the game at once, with a start level already chosen. A
// test that wants another level sets level_path before it calls load().
class Level : public ::testing::Test {
protected:
  Level() {
    // Set before the game is made, because its construction takes the first level's path and
    // package from these two texts.
    doubles.options->strings[startup_string::SCENE_NAME] = "M1origin\\origin_a";
    doubles.options->strings[startup_string::STASH_NAME] = "levels\\origin_a";
    doubles.options->flags[startup_flag::NO_TIPS] = false;
    doubles.options->flags[startup_flag::NO_LOAD_SCREEN] = false;
    the_game = std::make_unique<game>();
  }
  ~Level() override { the_game.reset(); }

  // Loads without going through the state steps, so it makes the copy that load_level() works
  // from. It does not finish the load: a test that needs a running level calls finish_level_load()
  // afterwards.
  void load() {
    the_game->level_path_copy = the_game->level_path;
    the_game->load_level();
  }

  game_doubles doubles;
  testing_support::logged_input_manager input;
  testing::scoped_input_manager installed_input{&input};
  testing_support::scripted_level level;
  // Refers into level and must stay declared after it.
  testing_support::temp_folder& folder = level.folder;
  std::unique_ptr<game> the_game;
};

// The hero: a special hero always; then HERO_NAME; then the costumes switched on, secret over cheat.
TEST_F(Level, hero_precedence) {
  struct row {
    const char* name;
    const char* level;
    const char* hero_name_option;
    int cheat_costume;   // bonus index switched on with kind 1, or -1
    int secret_costume;  // bonus index switched on with kind 2, or -1
    const char* hero;
    bool special;
  };
  // Bonus 8 stands for "scizelvy" and bonus 4 for "zelvywrestle" in the target list below. With
  // both switched on, the secret one wins, though its index is lower. In the last row bonuses 15
  // and 2 are on with the right kinds, but they lie outside the costumes, so the level's own hero
  // stays.
  const row rows[] = {
      {"table", "M2subway\\subway_a", "", -1, -1, "zelvan", false},
      {"cheat", "M2subway\\subway_a", "", 8, -1, "scizelvy", false},
      {"secret_over_cheat", "M2subway\\subway_a", "", 8, 4, "zelvywrestle", false},
      {"hero_name_over_costumes", "M2subway\\subway_a", "testhero", 8, 4, "testhero", false},
      {"special_over_hero_name", "M0menu\\menu", "testhero", 8, 4, "fakehero", true},
      {"special_training", "MXtraining\\bowling", "", -1, 4, "plrgrelk", true},
      {"outside_the_costume_range", "M2subway\\subway_a", "", 15, 2, "zelvan", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Bonuses, kinds and targets are wiped for each row, or a costume switched on by one row would
    // still count in the next.
    doubles.frontend.bonus = {};
    doubles.game_parts.kinds = {};
    doubles.game_parts.targets = {};
    // The position in this list is the bonus index. Entries 3 to 14 name costumes; the empty ones
    // before them and the text at 15 give a costume choice that strays out of range something
    // wrong to pick up.
    const char* targets[] = {"", "", "", "dornstudent", "zelvywrestle", "tammzelvy", "plrgrelk", "thrumzelvy",
                             "scizelvy", "thugzelvy", "btgzelvy", "sthzelvy", "helizelvy", "freakzelvy", "copzelvy",
                             "Got webbing?"};
    for (int i = 0; i < 16; ++i) doubles.game_parts.targets[i] = targets[i];
    if (r.cheat_costume >= 0) {
      doubles.game_parts.kinds[r.cheat_costume] = 1;
      doubles.frontend.bonus[r.cheat_costume] = 1;
    }
    if (r.secret_costume >= 0) {
      doubles.game_parts.kinds[r.secret_costume] = 2;
      doubles.frontend.bonus[r.secret_costume] = 1;
    }
    doubles.options->strings[startup_string::HERO_NAME] = r.hero_name_option;
    the_game->level_path = r.level;
    load();
    EXPECT_EQ(doubles.frontend.hero_name, r.hero);
    EXPECT_EQ(the_game->hero_special, r.special);
    // Takes the level down again, so the next row loads into a fresh world.
    the_game->unload_level();
  }
}

TEST_F(Level, a_request_changes_the_level_at_the_next_play_step) {
  struct row {
    const char* name;
    const char* path;
    const char* package;
    int mission;
    bool tutorial;
    const char* expected_path;
    const char* expected_package;
    int expected_mission;
    bool last;
  };
  // An empty path or package keeps the current one. A mission of -1 ends as mission 0, and so does
  // mission 9 asked for in the tutorial. Mission 23 is the one that sets last_mission.
  const row rows[] = {
      {"both", "M2subway\\subway_a", "levels\\subway_a", 0, false, "M2subway\\subway_a", "levels\\subway_a", 0, false},
      {"empty_keeps", "", "", 0, false, "M1origin\\origin_a", "levels\\origin_a", 0, false},
      {"mission", "", "", 4, false, "M1origin\\origin_a", "levels\\origin_a", 4, false},
      {"last_mission", "", "", 23, false, "M1origin\\origin_a", "levels\\origin_a", 23, true},
      {"mission_zero", "", "", -1, false, "M1origin\\origin_a", "levels\\origin_a", 0, false},
      {"tutorial", "", "", 9, true, "M1origin\\origin_a", "levels\\origin_a", 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    the_game->level_path = "M1origin\\origin_a";
    the_game->level_package = "levels\\origin_a";
    the_game->current_mission = 0;
    the_game->last_mission = false;
    the_game->tutorial = r.tutorial;
    // Set to true by hand, so that the check below sees the request clear it.
    the_game->load_finished = true;
    doubles.gfx.calls.clear();
    the_game->request_level_load(pooled_string(r.path), pooled_string(r.package), r.mission);
    EXPECT_STREQ(the_game->level_path.c_str(), r.expected_path);
    EXPECT_STREQ(the_game->level_package.c_str(), r.expected_package);
    EXPECT_EQ(the_game->current_mission, r.expected_mission);
    EXPECT_EQ(the_game->last_mission, r.last);
    // No level is loaded or unloaded here. The request changes the wanted path and raises this
    // flag, which the play step acts on later.
    EXPECT_TRUE(the_game->level_change_requested);
    EXPECT_FALSE(the_game->load_finished);
    EXPECT_TRUE(doubles.logged("save_device_table::reset_port"));
  }
}

// The level's preload object: its instance's thread takes two passes, logging in each.
constexpr const char* preload_script =
    "object _common_preload\n"
    "func _common_preload() parmsize 4\n"
    "  BSL LFR _global_slc step()\n"
    "  BSL LFR _global_slc wait_frame()\n"
    "  BSL LFR _global_slc step()\n"
    "  RET\n";

TEST_F(Level, load_runs_its_steps_in_order) {
  // The hook below captures nothing, so it reaches the test's folder through a static pointer that
  // is set again on every run.
  static testing_support::temp_folder* scripts_folder = nullptr;
  scripts_folder = &folder;
  // Runs at the point where a real scene would be read. It supplies the two things that later
  // steps depend on: a preload object whose thread needs two script passes, and a hero camera to
  // become the current one.
  doubles.world_parts.on_load_scene = [](world_dynamics_system& w) {
    testing_support::load_assembled(w.scripts, *scripts_folder, preload_script);
    w.hero_cameras[0] = w.reference_entity;  // any camera
  };
  load();
  const std::vector<std::string> expected = {
      "init_debug_console",                                   // 3
      "trigger_manager::reset",
      "gfxSetFileHooks",                                      // 4: the loading screen
      "gfx_file_hooks::restore",
      "audLoadSoundFile(sounds\\global.snd)",                 // 7
      "gfxSetMeshPath()",                                     // 8
      "gfxSetTexturePath(\\)",
      "message_list()",
      "material(tga\\alpha,2)",                               // 9
      "hud_layout_list()",                                    // 10
      "hud_layout(global_widgets,0)",
      "hud_layout(origin_a,1)",
      "subtitles_setup",
      "layer(interface)",
      "layer(script widg holder)",
      "load_scene(M1origin\\origin_a,zelvywrestle)",          // 12
      "camera::clear_auto_flag",                              // 14
      "script_pass",                                          // 16: two passes, a loading frame after each
      "gfxListSend(1)",
      "script_pass",
      "gfxListSend(1)",
      "run_preload_scripts",                                  // 18
      "recompute_all_sectors",                                // 19
      "gfxSetFileHooks",                                      // 20
      "~widget(loading bg)",
      "~widget(Loading Zelvar)",
      "~widget(Please Wait)",
      "gfx_file_hooks::restore",
  };
  // From step 16 on only the loading frame that follows each pass counts.
  std::vector<std::string> seen;
  bool after_pass = false;
  for (const std::string& line : doubles.gfx.calls) {
    if (line == "gfxListSend(1)") {
      // Loading frames are also sent while other steps run, and their number is not what this test
      // is about. A send is kept just when it is the first one after a script pass.
      if (!after_pass) continue;
      after_pass = false;
    }
    if (line == "script_pass") after_pass = true;
    // Lines that are not in the expected list are ignored, but a listed line is recorded each time
    // it occurs. A step that runs twice therefore fails the test, as does one out of order.
    if (std::find(expected.begin(), expected.end(), line) != expected.end()) seen.push_back(line);
  }
  EXPECT_EQ(seen, expected);
  // The load kept passing until the preload thread had returned: the first pass stops at
  // wait_frame() and the second reaches RET.
  EXPECT_FALSE(the_game->world->scripts.find_script_object("_common_preload")->has_threads());
  EXPECT_TRUE(the_game->load_finished);
  EXPECT_TRUE(the_game->pause_disabled);
  EXPECT_EQ(the_game->current_camera, the_game->world->hero_cameras[0]);
  EXPECT_EQ(the_game->previous_camera, the_game->world->hero_cameras[0]);
  // The counter is set at the end of the load, so the frames just after it are the ones skipped.
  EXPECT_EQ(application::frame_skip, application::frames_hidden_after_load);
  for (const char* report : {"Pre-level-stash load time: ", "Post-level-stash load time: ", "Pre-load-scene load time: ",
                             "Post-load-scene load time: "}) {
    EXPECT_NE(doubles.gfx.printed.find(report), std::string::npos) << report;
  }
  EXPECT_EQ(doubles.visual.live_materials, 1);
  the_game->world->hero_cameras[0] = nullptr;
}

// A level loaded for a demo makes its entities with the demo's seed (the recorder seeds again once
// the load is over), not with draws that follow the time the program started; other loads leave
// the generator alone.
TEST_F(Level, a_demo_level_makes_its_entities_from_the_demo_seed) {
  // Gives the draw to expect from a seeded load: the first number after seeding with 1. The hook
  // draws when the scene is loaded, which is where a real level would make its entities.
  zv_srand(1);
  const int first_draw = zv_rand();
  static int drawn = -1;
  doubles.world_parts.on_load_scene = [](world_dynamics_system&) { drawn = zv_rand(); };
  struct row {
    const char* name;
    int record, playback;
    bool seeded;
  };
  for (const row& r : {row{"record", 1, 0, true}, row{"playback", 0, 1, true}, row{"no_demo", 0, 0, false}}) {
    SCOPED_TRACE(r.name);
    doubles.options->ints[startup_int::RECORD_DEMO] = r.record;
    doubles.options->ints[startup_int::PLAYBACK_DEMO] = r.playback;
    zv_srand(12345);
    // Finds out what an untouched generator would give first from seed 12345.
    const int unseeded_draw = (zv_srand(12345), zv_rand());
    // Seeded again, because the line above used up a draw. In the row without a demo the hook must
    // get that same first number, which also shows that no earlier load step drew from the
    // generator.
    zv_srand(12345);
    load();
    EXPECT_EQ(drawn, r.seeded ? first_draw : unseeded_draw);
    the_game->unload_level();
  }
}

TEST_F(Level, the_chase_camera_returns_to_its_normal_mode) {
  testing_support::scoped_instance<entity_registry> registry;
  static entity* camera = nullptr;
  // The flavor matters: it marks the entity as the chase camera whose mode the load resets.
  entity chase(entity_id("CHASE_CAM"), entity_flavor::ZELVAN_CAMERA, 0u);
  camera = &chase;
  doubles.world_parts.on_load_scene = [](world_dynamics_system& w) { w.hero_cameras[0] = camera; };
  entity mic(entity_id("MIC"), entity_flavor::MIC, 0u);
  doubles.visual.microphone = &mic;
  load();
  EXPECT_TRUE(doubles.logged("chase_camera::set_mode_normal(0,0)"));
  EXPECT_EQ(the_game->current_microphone, &mic);
  // The camera is a local of this test and dies before the fixture's game does, so the world must
  // let go of it here.
  the_game->world->hero_cameras[0] = nullptr;
}

TEST_F(Level, the_progress_picture_never_passes_three_quarters_down) {
  the_game->level_path_copy = the_game->level_path;
  // load_level() is not called in this test, so the tips are switched on by hand before the screen
  // is built.
  the_game->loading.tips_enabled = true;
  the_game->build_loading_screen();
  fake_widget* progress = fake_widget::find("Loading Zelvar");
  ASSERT_NE(progress, nullptr);
  EXPECT_FLOAT_EQ(progress->y, 0.2f);  // pixel 96 of 480
  the_game->advance_load_meter();
  EXPECT_FLOAT_EQ(progress->x, 0.75f);
  EXPECT_FLOAT_EQ(progress->y, 0.201f);
  // One call moves the picture down by 0.001. From 0.201 a thousand more would end at 1.201, but
  // the picture stops at 0.75, which it reaches after about 550 calls.
  for (int i = 0; i < 1000; ++i) the_game->advance_load_meter();
  EXPECT_FLOAT_EQ(progress->y, 0.75f);
  the_game->destroy_loading_screen();
  // Destroying the screen does not make it buildable again, so this second call creates no
  // widgets. The tips test further down clears loading.built itself to get a new screen for each
  // row.
  the_game->build_loading_screen();  // once per load
  EXPECT_EQ(fake_widget::find("Loading Zelvar"), nullptr);
}

TEST_F(Level, the_front_end_meter_moves_twice_as_fast) {
  the_game->level_path_copy = "M0menu\\menu";
  the_game->build_loading_screen();
  fake_widget* progress = fake_widget::find("Loading Zelvar");
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->detail, "LOADTEX\\rzelvarc");
  // One call takes the picture from 0.2 to 0.202, where an ordinary level gets to 0.201.
  the_game->advance_load_meter();
  EXPECT_FLOAT_EQ(progress->y, 0.202f);
  the_game->destroy_loading_screen();
}

TEST_F(Level, without_a_loading_screen_the_load_still_completes) {
  doubles.options->flags[startup_flag::NO_LOAD_SCREEN] = true;
  load();
  EXPECT_TRUE(the_game->load_finished);
  EXPECT_EQ(fake_widget::find("loading bg"), nullptr);
  EXPECT_FALSE(doubles.logged("render(loading bg)"));
  // The file hooks belong to the loading screen. With no screen to show they are not installed, so
  // file reads during the load do not go through them.
  EXPECT_FALSE(doubles.logged("gfxSetFileHooks"));
}

TEST_F(Level, each_loading_frame_draws_background_tip_picture_and_text) {
  // The file is found by the last part of the level's path and the language. Of its four lines "x"
  // is too short and one is empty, which leaves two tips.
  folder.write("tips/english/origin_a.txt", "Tip one\nx\n\nTip two\r\n");
  the_game->level_path_copy = the_game->level_path;
  the_game->loading.tips_enabled = true;
  the_game->build_loading_screen();
  EXPECT_EQ(the_game->loading.tip_count, 2);
  doubles.gfx.calls.clear();
  the_game->advance_load_meter();
  // Both tip widgets carry the name "Tips", so the expected log is the same whichever of the two
  // is picked.
  const std::string tip = "render(Tips)";
  EXPECT_EQ(doubles.gfx.calls, std::vector<std::string>({"gfxListInit", "gfxListBeginScene", "interface_render_begin",
                                                         "render(loading bg)", tip, "render(Loading Zelvar)",
                                                         "render(Please Wait)", "gfxListEndScene", "gfxListSend(1)"}));
  // The chosen tip is shown for the draw alone. If it stayed visible after the frame, a later
  // drawing of the widgets could show it a second time.
  for (fake_widget* w : fake_widget::live()) EXPECT_FALSE(w->shown && w->name == "Tips");
  the_game->destroy_loading_screen();
}

TEST_F(Level, tips_come_from_the_level_file_or_the_menu_file) {
  struct row {
    const char* name;
    const char* level_file;  // null: none
    const char* menu_file;
    int tips;
  };
  // The level's own file comes before the menu's, as the first row shows with both present. A
  // level file gives at most 13 tips, so 15 lines are cut, while the menu file gives 3 of its 4.
  // One-character lines are written with a letter behind the digit, because a bare "1" would be
  // skipped.
  const row rows[] = {
      {"level_file", "a tip\nanother tip\n", "menu tip\n", 2},
      {"thirteen_lines_at_most", "1a\n2a\n3a\n4a\n5a\n6a\n7a\n8a\n9a\n10\n11\n12\n13\n14\n15\n", "", 13},
      {"menu_fallback", nullptr, "m1\nm2\nm3\nm4\n", 3},
      {"no_tip_in_the_file", "x\n\ny\n", "", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The third row needs origin_a.txt to be absent, so what earlier rows wrote is deleted. The
    // host folders and the file manager's level state are reset as well, so that the lookup starts
    // afresh on the changed folder.
    std::filesystem::remove_all(folder.path() + "/tips");
    forget_host_folders();
    if (r.level_file != nullptr) folder.write("tips/english/origin_a.txt", r.level_file);
    folder.write("tips/english/menu.txt", r.menu_file);
    file_manager::instance->reset_level();
    the_game->level_path_copy = the_game->level_path;
    the_game->loading.tips_enabled = true;
    the_game->build_loading_screen();
    EXPECT_EQ(the_game->loading.tip_count, r.tips);
    EXPECT_EQ(fake_widget::count("Tips"), r.tips);
    // The index of the shown tip stays below the count, so with 13 tips it is 12 at most. With no
    // tips the bound is 1, which still admits index 0.
    EXPECT_LT(the_game->loading.tip_shown, std::max(r.tips, 1));
    the_game->advance_load_meter();  // a file without a tip draws none, and does not fail
    EXPECT_EQ(doubles.logged("render(Tips)"), r.tips > 0);
    doubles.gfx.calls.clear();
    the_game->destroy_loading_screen();
    // Stands in for the end of a load; while the flag is set, build_loading_screen() does nothing
    // and the next row would count no tips.
    the_game->loading.built = false;
  }
}

TEST_F(Level, unload_runs_its_steps_in_order) {
  load();
  the_game->finish_level_load();
  // Gives the collision bank something to lose. The test has no delete for the geometry: it is
  // handed to the bank, which has to be empty after the unload.
  collision_bank::insert(pooled_string("crate.coll"), new capsule_colgeom(nullptr));
  doubles.gfx.calls.clear();
  the_game->unload_level();
  // "mesh_bank::clear" stands here twice because the unload runs it twice, once before the alpha
  // material goes and once among the other banks. The fog call at the end comes from the new
  // world's construction, the same line the game's own construction logs.
  const std::vector<std::string> expected = {
      "gfxListSend(1)",                                   // 1
      "save_device_table::release",                       // 2
      "audStopAllSounds", "audFrameAdvance(0.100)",       // 4
      "input_manager::disable_vibration",
      "freeze_hero(0)",                                   // 5
      "trigger_manager::delete_all",                      // 6
      "~message_list",                                    // 8
      "~lipsync_players",                                 // 9: the world
      "~widget(interface)", "~widget(script widg holder)", "subtitles_clear", "~hud_layout_list",
      "entity_maker::release_cached",                     // 10
      "mesh_bank::clear",                                 // 11: the collision bank is emptied next
      "~material(tga\\alpha)",
      "visual_rep_bank::clear", "mesh_bank::clear", "texture_bank::clear",
      "stop_music",                                       // 12
      "gfxReleaseAllMeshes", "gfxReleaseAllTextures",     // 13
      "gfxSetFog(10000,10000,0,1)",                       // 15: a new world
  };
  std::vector<std::string> seen;
  bool first_send = true;
  for (const std::string& line : doubles.gfx.calls) {
    if (line == "gfxListSend(1)") {
      // The first send belongs to step 1; any later ones are left out of the comparison.
      if (!first_send) continue;
      first_send = false;
    }
    if (std::find(expected.begin(), expected.end(), line) != expected.end()) seen.push_back(line);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(the_game->level_running);
  EXPECT_NE(the_game->world, nullptr);
  // The old world is deleted and another takes its place, so pointers into the world must not be
  // kept across an unload.
  EXPECT_EQ(the_game->world, world_dynamics_system::instance);
  EXPECT_STREQ(the_game->previous_level.c_str(), "M1origin\\origin_a");
  EXPECT_EQ(doubles.visual.live_materials, 0);
  EXPECT_EQ(collision_bank::size(), 0);
  EXPECT_EQ(application::frame_skip, application::frames_hidden_after_load);
}

TEST_F(Level, an_unload_during_a_load_deletes_the_loading_screen_before_the_textures_go) {
  // No load is run. The screen is simply up, as it would be halfway through one, and the unload
  // has to cope with a level that has not started.
  the_game->build_loading_screen();
  ASSERT_NE(the_game->loading.please_wait, nullptr);
  doubles.gfx.calls.clear();
  the_game->unload_level();
  EXPECT_EQ(the_game->loading.please_wait, nullptr);
  EXPECT_EQ(the_game->loading.background, nullptr);
  const auto& calls = doubles.gfx.calls;
  const auto deleted = std::find(calls.begin(), calls.end(), "~widget(Please Wait)");
  const auto released = std::find(calls.begin(), calls.end(), "gfxReleaseAllTextures");
  ASSERT_NE(deleted, calls.end());
  // Both iterators come from the same list, so the smaller one is the earlier call: the widgets go
  // while the textures still exist.
  EXPECT_LT(deleted, released);
}

TEST_F(Level, unload_drops_the_signals_of_the_game_s_signallers) {
  load();
  ASSERT_NE(the_game->keyboard_signaller->get_signal(1), nullptr);
  ASSERT_NE(the_game->controller_signallers[1]->get_signal(3), nullptr);
  the_game->unload_level();
  // find_signal is expected to return null for a signal that is not there, which the get_signal
  // calls above are not. The signallers themselves outlive the unload and lose just their signals.
  EXPECT_EQ(the_game->keyboard_signaller->find_signal(1), nullptr);
  EXPECT_EQ(the_game->controller_signallers[1]->find_signal(3), nullptr);
}

TEST_F(Level, finish_starts_the_level_and_its_demo) {
  struct row {
    const char* name;
    int record, playback;
    bool starts_playback, script_has_text;
    bool started, text_shown;
  };
  // The recorder is started when either option is set, and 2 does as well as 1. The demo text
  // needs three things together: a playback option, a recorder that reports playback, and a script
  // that has the function.
  const row rows[] = {
      {"no_demo", 0, 0, true, true, false, false},
      {"record", 2, 0, false, true, true, false},
      {"playback", 0, 1, true, true, true, true},
      {"playback_without_text", 0, 1, true, false, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Made anew for each row and installed by address, so the instance pointer is cleared at the
    // end of the row, after the unload.
    testing_support::logged_demo_recorder recorder;
    recorder.starts_playback = r.starts_playback;
    demo_recorder::instance = &recorder;
    static bool has_text = false;
    has_text = r.script_has_text;
    level_script_hooks hooks;
    // Follows the script lookup's convention: an index when the function exists and -1 when it
    // does not. Index 7 is arbitrary, but it has to come back in run_now(7).
    hooks.find_function = [](const char* signature) {
      return has_text && std::string(signature) == "show_demo_text()" ? 7 : -1;
    };
    hooks.run_now = [](int f) { testing_support::log_callf("run_now(%d)", f); };
    set_level_script_hooks(hooks);
    doubles.options->ints[startup_int::RECORD_DEMO] = r.record;
    doubles.options->ints[startup_int::PLAYBACK_DEMO] = r.playback;
    load();
    doubles.gfx.calls.clear();
    the_game->finish_level_load();
    EXPECT_EQ(doubles.logged("demo_recorder::start_for_level(M1origin\\origin_a)"), r.started);
    EXPECT_EQ(doubles.logged("run_now(7)"), r.text_shown);
    EXPECT_TRUE(doubles.logged("sound_ifc::enable_all(1)"));
    EXPECT_TRUE(the_game->level_running);
    EXPECT_FALSE(the_game->level_change_requested);
    EXPECT_NE(doubles.gfx.printed.find("Level load time: "), std::string::npos);
    EXPECT_NE(doubles.gfx.printed.find("load_this_level 1 load time: "), std::string::npos);
    the_game->unload_level();
    demo_recorder::instance = nullptr;
    // Empty hooks replace the ones set for the row, so later tests do not find them still
    // installed.
    set_level_script_hooks(level_script_hooks{});
  }
}

TEST_F(Level, finish_freezes_the_heroes_for_an_intro_unless_the_grelk_plays) {
  struct row {
    bool grelk, tamm;
    bool frozen;
  };
  // Either of the two grelk answers is enough to keep the heroes free. The intro flag is cleared
  // in those rows too, so the intro is dropped altogether and not just the freezing.
  for (const row& r : {row{false, false, true}, row{true, false, false}, row{false, true, false}}) {
    doubles.game_parts.grelk = r.grelk;
    doubles.game_parts.tamm_grelk = r.tamm;
    load();
    // Set between the two calls because finish_level_load() is the one that reads it.
    the_game->intro_animation = true;
    doubles.gfx.calls.clear();
    the_game->finish_level_load();
    EXPECT_EQ(doubles.logged("freeze_hero(1)"), r.frozen);
    EXPECT_EQ(the_game->intro_animation, r.frozen);
    the_game->unload_level();
  }
}

TEST_F(Level, the_first_load_of_the_run_sets_the_language_volumes) {
  // A static flag that an earlier test in the same process may already have used up, so it is
  // raised again here.
  game::first_load = true;
  load();
  EXPECT_TRUE(doubles.logged("audSetTypeVolume(4,0.75)"));
  the_game->finish_level_load();
  the_game->unload_level();
  // Without this the line from the first load would still be in the log, and the last check would
  // fail.
  doubles.gfx.calls.clear();
  load();
  EXPECT_FALSE(doubles.logged("audSetTypeVolume(4,0.75)"));
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A level that asks for another while it loads: the request waits for the load to end, then the
// next play step unloads the loaded level and the requested one loads by itself.
class LevelRequest : public testing_support::level_game_test {
protected:
  LevelRequest() {
    // Gives the scripts below a global function to call. It asks through game::instance, since the
    // lambda captures nothing. The binding is made before make_game(), so the scripts can find it
    // once the game runs.
    bind_global("redirect()", [] {
      testing_support::log_call("redirect");
      game::instance->request_level_load(pooled_string("M2subway\\subway_a"), pooled_string("levels\\subway_a"), 0);
    });
    make_game();
  }
};

// The first level's scripts, each asking for the second level from one place of the load.
constexpr const char* redirect_from_preload =
    "object _common_preload\n"
    "func _common_preload() parmsize 4\n"
    "  BSL LFR _global_slc redirect()\n"
    "  RET\n";
// Unlike the preload object, this one is not started by the load itself. It needs an instance,
// which the scene hook makes, and its thread then runs in the load's script pass.
constexpr const char* redirect_from_script_pass =
    "object menu\n"
    "func menu() parmsize 4\n"
    "  BSL LFR _global_slc redirect()\n"
    "  RET\n";

TEST_F(LevelRequest, a_level_asked_for_during_a_load_loads_alone_after_it) {
  struct row {
    const char* place;
    const char* script;
    bool auto_instance;  // the object's instance is made with the scene, its thread run by the script pass
  };
  const row rows[] = {
      {"preload script", redirect_from_preload, false},
      {"the load's script pass", redirect_from_script_pass, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.place);
    static testing_support::temp_folder* folder = nullptr;
    // Like folder, this is a static the captureless hook can read. Both are assigned anew for each
    // row, as a static's initialiser runs just once.
    static const row* current = nullptr;
    folder = &level.folder;
    current = &r;
    doubles.world_parts.on_load_scene = [](world_dynamics_system& w) {
      // The hook runs for both levels. Without this test the second level would get the script too
      // and ask for another change while it loads.
      if (game::instance->level_path_copy != "M1origin\\origin_a") return;
      testing_support::load_assembled(w.scripts, *folder, current->script);
      if (current->auto_instance) w.scripts.find_script_object("menu")->create_auto_instance();
    };
    the_game->level_path = "M1origin\\origin_a";
    the_game->level_package = "levels\\origin_a";
    the_game->reset_to_main();
    frames(1);  // the first level loads and asks for the second
    EXPECT_TRUE(doubles.logged("redirect"));
    EXPECT_TRUE(the_game->level_running);
    // The first level has finished loading and reached its play step with the request still
    // pending, so the request neither cut the load short nor got lost when the load finished.
    EXPECT_EQ(the_game->get_state_step(), STEP_PLAY);
    EXPECT_TRUE(the_game->level_change_requested);
    frames(2);  // the play step unloads; the load step loads the second level
    // "~lipsync_players" marks the end of the first world, so this order proves that the first
    // level was unloaded before the second scene was read.
    EXPECT_EQ(doubles.order_of({"load_scene(M1origin\\origin_a,zelvywrestle)", "~lipsync_players",
                                "load_scene(M2subway\\subway_a,zelvan)"}),
              std::vector<std::string>({"load_scene(M1origin\\origin_a,zelvywrestle)", "~lipsync_players",
                                        "load_scene(M2subway\\subway_a,zelvan)"}));
    EXPECT_STREQ(the_game->level_path_copy.c_str(), "M2subway\\subway_a");
    EXPECT_TRUE(the_game->level_running);
    EXPECT_FALSE(the_game->level_change_requested);
    EXPECT_EQ(doubles.visual.live_materials, 1) << "one level's alpha material";
    frames(3);
    // Three more frames pass before the count, so a request that was not cleared would show up as
    // a second load of the same level.
    EXPECT_EQ(std::count(doubles.gfx.calls.begin(), doubles.gfx.calls.end(), "load_scene(M2subway\\subway_a,zelvan)"), 1);
    the_game->unload_level();
    // The next row counts loads and looks up their order in the log, so it must not see this row's
    // lines.
    doubles.gfx.calls.clear();
  }
}

// An unload during a load (a quit from its scripts' pass is made the same way) drops the request.
TEST_F(LevelRequest, an_unload_drops_a_request_held_by_the_load) {
  static testing_support::temp_folder* folder = nullptr;
  folder = &level.folder;
  doubles.world_parts.on_load_scene = [](world_dynamics_system& w) {
    testing_support::load_assembled(w.scripts, *folder, redirect_from_preload);
  };
  the_game->level_path_copy = the_game->level_path;
  // The preload script asks for M2subway\subway_a here. The load is not finished afterwards, so
  // the request is still being held when the unload comes.
  the_game->load_level();
  the_game->unload_level();
  the_game->level_path_copy = the_game->level_path;
  // The second load gets no script. If a change is still requested at the end, it can only be the
  // one left over from the first load.
  doubles.world_parts.on_load_scene = nullptr;
  the_game->load_level();
  the_game->finish_level_load();
  EXPECT_FALSE(the_game->level_change_requested);
  // The path is checked as well as the flag, because a request that takes effect also replaces
  // level_path.
  EXPECT_STREQ(the_game->level_path.c_str(), "M1origin\\origin_a");
}

}  // namespace
}  // namespace zv
