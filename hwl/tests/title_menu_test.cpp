// The title menu in the whole program (a level of the sample game that these runs start
// themselves): each run is a fresh program (this test's binary started again in child mode,
// headless, in a copy of the sample game) on the real OpenGL renderer, playing the menu's demo
// ("DEMO\title1.dem": down twice and confirm) while the test types a cheat code on the keyboard.
// The child keeps three frames of the menu, the menu script's words, the saved game and what is
// left of the menu once the sample level runs; the test compares the frames with golden pictures
// and two runs' saves with each other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "frontend/settings/save_image.h"
#include "frontend/widgets/timer_widget.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/program_runs.h"
#include "script/script_object.h"
#include "scriptlib/widgets/widget_classes.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

// --- The child: one run of the program ---------------------------------------------------------------

// Menu frames (counted from its load; the demo runs at 20 a second): the cheat's letters are typed
// from frame 60, one key down and up every two frames; the timer's five seconds pass near frame
// 100; the demo presses down at 120 and 130 and confirm at 140.
constexpr const char* cheat_code = "yindr";
constexpr int cheat_start = 60;
struct kept {
  const char* name;
  int frame;
};
constexpr kept kept_frames[] = {{"title_menu_at_start", 40}, {"title_menu_after_cheat_and_timer", 110},
                                {"title_menu_third_entry_focused", 136}};
// Frames of the sample level after which the child quits.
constexpr int sample_frames = 5;

struct keyboard_only : input_device_source {
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  void enumerate(input_manager& m) override { m.add_device(&keyboard); }
};
using input_layer_of_run = testing_support::scripted_input_layer<keyboard_only>;

struct child_run : testing_support::facts_child {
  int title_frame = 0;
  int sample_frame = 0;
  std::vector<uint32_t> title_words;   // the menu script's static block, as last seen
  std::vector<uint32_t> title_widgets;  // the script handles of the holder's children
  int title_managers = -1;
  bool demo_seen = false;
};
child_run run;

bool in_level(const char* part) {
  const game* g = game::instance;
  return g != nullptr && g->level_running && g->level_path.find(part) >= 0;
}

// Every key each frame, so a key's previous value is always the last frame's.
void type_cheat(int frame) {
  keyboard_only& d = *input_layer_of_run::devices;
  const int step = frame - cheat_start;
  const int letter = step >= 0 && step % 2 == 0 && step / 2 < static_cast<int>(std::strlen(cheat_code)) ? step / 2 : -1;
  const int key = letter >= 0 ? cheat_code[letter] - 'a' + 1 : -1;  // key 1 is "A"
  for (int k = 0; k < 128; ++k) d.keyboard.set(k, k == key ? 1.0f : 0.0f);
}

void keep_title_words() {
  world_dynamics_system* w = game::instance != nullptr ? game::instance->world : nullptr;
  script_object* o = w != nullptr ? w->scripts.find_script_object(pooled_string("_title")) : nullptr;
  if (o == nullptr || o->static_data.size < 84) return;
  run.title_words.assign(21, 0);
  std::memcpy(run.title_words.data(), o->static_data.buffer.get(), 84);
}

float word_num(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

void keep_frame(const char* name) {
  testing_support::write_frame(*run.device, run.out + "/" + name + ".rgba");
}

void write_facts() {
  const std::vector<uint32_t>& t = run.title_words;
  if (t.size() == 21) {
    std::fprintf(run.facts, "five_seconds %g\ncheat %g\nsaved %g\nloaded %g\nactivations %g\ntyped %g\n", word_num(t[9]),
                 word_num(t[10]), word_num(t[11]), word_num(t[12]), word_num(t[20]), word_num(t[14]));
  }
  std::fprintf(run.facts, "demo_played %d\ntitle_managers %d\ntitle_widgets %zu\n", run.demo_seen ? 1 : 0,
               run.title_managers, run.title_widgets.size());
  int live = 0;
  for (uint32_t h : run.title_widgets) live += ui_widget::from_script_handle(h) != nullptr ? 1 : 0;
  std::fprintf(run.facts, "widgets_left %d\nmanagers_left %d\n", live, script_focus_manager_count());
}

void frame() {
  game* g = game::instance;
  const bool title = in_level("M0menu\\title");
  const bool sample = in_level("M1sample\\sample");
  if (title) ++run.title_frame;
  if (sample) ++run.sample_frame;
  type_cheat(title ? run.title_frame : -1);
  run.app.frame();
  // The demo is the menu's: the sample level that follows starts none of its own.
  if (demo_recorder::instance != nullptr && demo_recorder::instance->get_mode() == demo_recorder::mode_playback) {
    run.demo_seen = true;
    startup_options::instance->ints[startup_int::PLAYBACK_DEMO] = -1;
  }
  if (title) {
    keep_title_words();
    for (const kept& k : kept_frames) {
      if (k.frame == run.title_frame) keep_frame(k.name);
    }
    if (run.title_frame == kept_frames[2].frame) {
      run.title_widgets.clear();
      if (game_timer_widget* holder = script_widget_holder()) {
        for (const widget* w : holder->children()) run.title_widgets.push_back(w->script_handle());
      }
      run.title_managers = script_focus_manager_count();
    }
  }
  if (sample && run.sample_frame == sample_frames) {
    write_facts();
    g->quit_requested = true;
  }
  if (run.title_frame > 2000) g->quit_requested = true;  // the menu never passed on
}

int child_main(const char* work, const char* out) {
  const auto create = [] {
    // The title menu is not the game's start level: this run starts it itself.
    startup_options::instance->strings[startup_string::SCENE_NAME] = "M0menu\\title";
    startup_options::instance->ints[startup_int::PLAYBACK_DEMO] = 1;
    run.app.create();
  };
  return testing_support::run_facts_child(run, work, out, create, frame, input_layer_of_run::install);
}

// --- The test ------------------------------------------------------------------------------------------

// One run in its own copy of the game folder: its exit code; output in dir/runN.
struct run_result {
  int exit_code = -1;
  std::string log;
  std::map<std::string, std::string> facts;
  std::string save;
};

run_result run_once(testing_support::temp_folder& dir, const std::string& name) {
  const std::string work = dir.path() + "/" + name;
  std::filesystem::create_directories(work);
  testing_support::copy_game_folder(work + "/game");
  run_result r;
  r.exit_code = testing_support::run_self({"--title-child", work + "/game", work}, work + "/child.log");
  r.log = dir.read(name + "/child.log");
  std::istringstream facts(dir.read(name + "/facts.txt"));
  std::string key, value;
  while (facts >> key >> value) r.facts[key] = value;
  r.save = dir.exists(name + "/game/SavedGames0/zelvn.sav") ? dir.read(name + "/game/SavedGames0/zelvn.sav") : "";
  return r;
}

class TitleMenu : public testing_support::two_runs_test<run_result, run_once> {
protected:
  static std::string fact(const run_result& r, const std::string& key) {
    auto it = r.facts.find(key);
    return it != r.facts.end() ? it->second : "missing";
  }
};

TEST_F(TitleMenu, the_demo_saves_from_the_third_entry_and_the_sample_level_follows) {
  ASSERT_EQ(first.exit_code, 0) << first.log;
  EXPECT_EQ(fact(first, "demo_played"), "1");
  EXPECT_EQ(fact(first, "activations"), "1") << "ACTIVATE_2 once, from the demo's confirm on the third entry";
  EXPECT_EQ(fact(first, "saved"), "1");
  EXPECT_EQ(fact(first, "loaded"), "1") << "load_game(0, 0) read the save back";
  EXPECT_EQ(first.save.size(), 4792u) << "the save file in SavedGames0";
  EXPECT_NE(first.log.find("M1sample\\sample"), std::string::npos) << first.log;
}

TEST_F(TitleMenu, the_timer_calls_back_at_five_seconds_and_the_typed_cheat_is_accepted) {
  ASSERT_EQ(first.exit_code, 0) << first.log;
  EXPECT_EQ(fact(first, "five_seconds"), "1");
  EXPECT_EQ(fact(first, "typed"), "5");
  EXPECT_EQ(fact(first, "cheat"), "1") << "process_cheat(\"yindr\") from the CHARACTER signals";
}

TEST_F(TitleMenu, no_script_widget_or_focus_manager_outlives_the_menu) {
  ASSERT_EQ(first.exit_code, 0) << first.log;
  // The title, the panel, the bar, six looks, three toggles (the timer is the holder's own).
  EXPECT_EQ(fact(first, "title_widgets"), "13");
  EXPECT_EQ(fact(first, "title_managers"), "1");
  EXPECT_EQ(fact(first, "widgets_left"), "0");
  EXPECT_EQ(fact(first, "managers_left"), "0");
}

TEST_F(TitleMenu, two_playbacks_save_the_same_game) {
  ASSERT_EQ(first.exit_code, 0) << first.log;
  ASSERT_EQ(second.exit_code, 0) << second.log;
  ASSERT_EQ(first.save.size(), 4792u);
  ASSERT_EQ(second.save.size(), 4792u);
  // The save carries the clock of its saving: the one field two runs may not share.
  std::string a = first.save, b = second.save;
  const size_t at = save_file_image::save_time_at, size = sizeof(save_file_image::save_time);
  a.replace(at, size, size, '\0');
  b.replace(at, size, size, '\0');
  EXPECT_TRUE(a == b) << "the saves differ outside the time of saving";
  EXPECT_EQ(first.facts, second.facts);
}

TEST_F(TitleMenu, menu_frames_match_their_golden_pictures_in_both_runs) {
  ASSERT_EQ(first.exit_code, 0) << first.log;
  for (const kept& k : kept_frames) {
    ASSERT_NO_FATAL_FAILURE(testing_support::expect_kept_frame_golden(*folder, k.name, false));
  }
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--title-child") == 0) return zv::child_main(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
