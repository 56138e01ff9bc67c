// The sample level's flow thread in the whole program, headless at FRAME_LOCK 60 with sound on the
// null device: the input layer's scripted devices press X on the pad at the level's frame 60 and a
// key at its frame 90; the level script counts the callbacks it hung on CONTROLLER_1, KEYBOARD_1
// and the MFG, plays a 3-D sound and the music, loads the level again at its frame 300 and, in
// that second run once the level's entity scene is done, ends the game, so the program ends by
// itself. Each run is a fresh program (this test's binary started again in child mode, in a copy
// of the sample game); two runs must count the same.
#include <gtest/gtest.h>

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
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

constexpr int x_frame = 60;
constexpr int key_frame = 90;
constexpr int32_t pad_x = 10;
constexpr int32_t key_x = 24;

// The level script's static words the flow thread writes, and the entity scene's stage, by name.
struct flow_word {
  const char* name;
  int offset;
};
constexpr flow_word flow_words[] = {{"x_pressed", 104}, {"key_down", 108}, {"signal_3", 112},
                                    {"music", 116},     {"frames", 120},   {"last_key", 124},
                                    {"second_run", 128}, {"entity_stage", 64}, {"waited", 132}};

// --- The child: one run of the program ---------------------------------------------------------------

struct scripted_devices : input_device_source {
  testing::scripted_input_device pad{1, 32};
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  testing::scripted_input_device mouse{input_mouse_number, 11};
  void enumerate(input_manager& m) override {
    m.add_device(&pad);
    m.add_device(&keyboard);
    m.add_device(&mouse);
  }
};

using input_layer_of_run = testing_support::scripted_input_layer<scripted_devices>;

struct child_run {
  application_hooks app;
  int32_t load = -1;       // the world's load count of the level running
  int level_frame = 0;     // frames since it was loaded
  std::map<int32_t, std::vector<float>> words;  // by load: the flow words as last seen
};
child_run run;

float static_num(const script_object& o, int offset) {
  float f;
  std::memcpy(&f, o.static_data.buffer.get() + offset, 4);
  return f;
}

// The pad and the keyboard pressed for one frame at the level's frames 60 and 90; every other
// input held (what the frame before read is this frame's previous value).
void script_input() {
  const game* g = game::instance;
  const bool running = g != nullptr && g->level_running;
  if (running && world_dynamics_system::load_count != run.load) {
    run.load = world_dynamics_system::load_count;
    run.level_frame = 0;
  }
  if (running) ++run.level_frame;
  scripted_devices& d = *input_layer_of_run::devices;
  d.pad.set(pad_x, running && run.level_frame == x_frame ? 1.0f : 0.0f);
  d.keyboard.set(key_x, running && run.level_frame == key_frame ? 1.0f : 0.0f);
}

void keep_flow_words() {
  const game* g = game::instance;
  if (g == nullptr || !g->level_running || g->world == nullptr || g->world->level_script_object == nullptr) return;
  std::vector<float>& words = run.words[world_dynamics_system::load_count];
  words.clear();
  for (const flow_word& w : flow_words) words.push_back(static_num(*g->world->level_script_object, w.offset));
}

int child_main(const char* work, const char* out_path) {
  if (chdir(work) != 0) return 2;
  setenv("ALSOFT_DRIVERS", "null", 1);
  testing_support::install_headless_layers();

  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  options.application.create = [] {
    startup_options::instance->strings[startup_string::SCENE_NAME] = "M1sample\\sample";  // not the title menu
    startup_options::instance->ints[startup_int::FRAME_LOCK] = 60;
    run.app.create();
  };
  options.application.frame = [] {
    script_input();
    run.app.frame();
    keep_flow_words();
  };
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = input_layer_of_run::install;
  const int rc = program_entry("", options);
  collision_bank::shutdown();
  std::FILE* out = std::fopen(out_path, "w");
  if (out == nullptr) return 3;
  for (const auto& [load, words] : run.words) {
    std::fprintf(out, "load");
    for (size_t i = 0; i < words.size(); ++i) std::fprintf(out, " %s=%g", flow_words[i].name, static_cast<double>(words[i]));
    std::fprintf(out, "\n");
  }
  std::fclose(out);
  return rc;
}

// --- The test: two runs and what their scripts counted -------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(SampleLevelFlow, the_level_counts_its_callbacks_loads_again_and_ends_the_program_the_same_way_twice) {
  std::vector<std::vector<std::string>> runs;
  for (int r = 0; r < 2; ++r) {
    testing_support::temp_folder dir;
    testing_support::copy_game_folder(dir.path());
    const std::string work = dir.path();
    ASSERT_EQ(testing_support::run_self({"--flow-child", work, work + "/flow.txt"}, work + "/flow.log"), 0)
        << "the program ends by itself with 0\n" << dir.read("flow.log");
    runs.push_back(lines_of(dir.read("flow.txt")));
  }
  // Each run of the level: the press on the pad, the key, the MFG's signal once each, the music
  // asked for and playing, 300 frames, and the first run's mark seen by the second. The first run
  // leaves before the entity scene begins (thirteen seconds in); the second waits for its end.
  ASSERT_EQ(runs[0].size(), 2u);
  EXPECT_EQ(runs[0][0], "load x_pressed=1 key_down=1 signal_3=1 music=1 frames=300 last_key=24 second_run=0 "
                        "entity_stage=0 waited=0");
  const std::string second = "load x_pressed=1 key_down=1 signal_3=1 music=1 frames=300 last_key=24 second_run=1 "
                             "entity_stage=5 waited=";
  ASSERT_EQ(runs[0][1].substr(0, second.size()), second) << runs[0][1];
  const int waited = std::stoi(runs[0][1].substr(second.size()));
  EXPECT_GT(waited, 0);
  EXPECT_LT(waited, 3000) << "the scene ended, not the flow thread's patience";
  EXPECT_EQ(runs[1], runs[0]) << "two runs count the same";
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--flow-child") == 0) return zv::child_main(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
