// Demos replay the game exactly: the sample level is recorded while a script presses keys and moves
// the mouse, then played back twice, each run a fresh program (this test's binary started again in
// child mode, headless, in a copy of the sample game). Every demo frame each run writes a hash of
// every entity's position, orientation, velocity and spin, and one of the controls the frame read;
// the two playbacks must agree frame by frame and entity by entity, and they must replay what was
// recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

// Frames played back; the recording runs longer, so no playback reaches its end (which would ask
// for the front end's level).
constexpr int demo_frames = 80;
constexpr int recorded_frames = demo_frames + 20;
// Controls the script reaches through the default bindings (keyboard keys 1, 2, 24 and 49) and
// the mouse axes.
constexpr int32_t watched_controls[] = {0, 1, 2, 145, 84, 85};

// --- The child: one run of the program ---------------------------------------------------------------

struct scripted_devices : input_device_source {
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  testing::scripted_input_device mouse{input_mouse_number, 11};
  void enumerate(input_manager& m) override {
    m.add_device(&keyboard);
    m.add_device(&mouse);
  }
};

struct child_run {
  bool record = false;
  bool to_end = false;  // a playback left to reach its end
  std::FILE* out = nullptr;
  int frame = 0;       // application frames
  int demo_frame = 0;  // frames since the demo started
  int front_end_frame = 0;  // frames of the front end's level after a playback's end
  application_hooks app;
};
child_run run;
using input_layer_of_run = testing_support::scripted_input_layer<scripted_devices>;

// The scripted player: keys held for a few frames at a time, the mouse swinging back and forth.
void script_input(int frame) {
  scripted_devices& d = *input_layer_of_run::devices;
  d.keyboard.set(1, (frame / 7) % 3 == 0 ? 1.0f : 0.0f);
  d.keyboard.set(2, (frame / 5) % 4 == 1 ? 1.0f : 0.0f);
  d.keyboard.set(24, frame % 11 < 3 ? 1.0f : 0.0f);
  d.keyboard.set(49, frame % 13 == 0 ? 1.0f : 0.0f);
  d.mouse.set(0, static_cast<float>((frame % 17) - 8) * 0.5f);
  d.mouse.set(1, static_cast<float>((frame % 9) - 4) * 0.25f);
}

void write_frame_hashes() {
  world_dynamics_system* world = game::instance != nullptr ? game::instance->world : nullptr;
  if (world == nullptr) return;
  uint64_t controls = testing_support::fnv_start;
  for (int32_t id : watched_controls) {
    const float v = input_manager::instance->get_control_state(id);
    controls = testing_support::fnv(controls, &v, sizeof v);
  }
  std::fprintf(run.out, "%d controls %016llx\n", run.demo_frame, static_cast<unsigned long long>(controls));
  for (entity* e : world->entities) {
    if (e == nullptr) continue;
    const uint64_t h = testing_support::entity_state_hash(*e);
    std::fprintf(run.out, "%d %s %016llx\n", run.demo_frame, e->id.get_name().c_str(), static_cast<unsigned long long>(h));
  }
}

int child_main(const char* mode, const char* work, const char* hashes) {
  if (chdir(work) != 0) return 2;
  run.record = std::strcmp(mode, "record") == 0;
  run.to_end = std::strcmp(mode, "to_end") == 0;
  run.out = std::fopen(hashes, "w");
  if (run.out == nullptr) return 3;
  testing_support::install_headless_layers();

  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  options.application.create = [] {
    startup_options::instance->strings[startup_string::SCENE_NAME] = "M1sample\\sample";  // not the title menu
    startup_options::instance->ints[run.record ? startup_int::RECORD_DEMO : startup_int::PLAYBACK_DEMO] = 1;
    run.app.create();
  };
  options.application.frame = [] {
    if (run.frame > 10 * recorded_frames) game::instance->quit_requested = true;  // never reached
    script_input(run.frame++);
    run.app.frame();
    // A playback left to its end: the level that follows it, in its second frame (the recorder sees
    // a loaded level in the frame after the load), and the reports' context then.
    const game* g = game::instance;
    if (run.to_end && g->level_running && g->level_path == "M0menu\\menu" && ++run.front_end_frame == 2) {
      std::fprintf(run.out, "front_end %s\n", g->level_package.c_str());
      std::fprintf(run.out, "context %s\n", context_stack::instance != nullptr ? context_stack::instance->get_text() : "");
      game::instance->quit_requested = true;
      return;
    }
    if (demo_recorder::instance == nullptr || demo_recorder::instance->get_mode() == demo_recorder::mode_off) return;
    write_frame_hashes();
    if (++run.demo_frame == (run.record ? recorded_frames : demo_frames) && !run.to_end) game::instance->quit_requested = true;
  };
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = input_layer_of_run::install;
  const int rc = program_entry("", options);
  collision_bank::shutdown();
  std::fclose(run.out);
  return rc;
}

// --- The test: three runs and their hashes -----------------------------------------------------------

struct frame_line {
  int frame;
  std::string entity;
  std::string hash;
};

std::vector<frame_line> read_hashes(const std::string& path) {
  std::vector<frame_line> lines;
  std::ifstream in(path);
  frame_line l;
  while (in >> l.frame >> l.entity >> l.hash) lines.push_back(l);
  return lines;
}

// Empty when both runs agree, else where they first part.
std::string first_difference(const std::vector<frame_line>& a, const std::vector<frame_line>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i].frame != b[i].frame || a[i].entity != b[i].entity || a[i].hash != b[i].hash) {
      std::ostringstream s;
      s << "frame " << a[i].frame << ", entity " << a[i].entity << " (" << a[i].hash << " against "
        << b[i].entity << " " << b[i].hash << " at frame " << b[i].frame << ")";
      return s.str();
    }
  }
  if (a.size() != b.size()) return "one run has " + std::to_string(a.size()) + " lines, the other " + std::to_string(b.size());
  return "";
}

int run_child(const char* mode, const std::string& work, const std::string& hashes) {
  return testing_support::run_self({"--demo-child", mode, work, hashes}, work + "/" + mode + ".log");
}

TEST(DemoPlayback, two_playbacks_of_a_recording_in_fresh_programs_are_identical_frame_by_frame) {
  testing_support::temp_folder dir;
  testing_support::copy_game_folder(dir.path());
  std::filesystem::create_directories(dir.path() + "/data/DEMO");
  const std::string work = dir.path();
  auto log_of = [&](const char* mode) { return dir.read(std::string(mode) + ".log"); };

  ASSERT_EQ(run_child("record", work, work + "/record.txt"), 0) << log_of("record");
  // The recording in progress was written when the program ended.
  ASSERT_TRUE(dir.exists("data/DEMO/sample1.dem")) << log_of("record");
  ASSERT_EQ(run_child("play", work, work + "/play1.txt"), 0) << log_of("play");
  ASSERT_EQ(run_child("play", work, work + "/play2.txt"), 0) << log_of("play");

  const std::vector<frame_line> recorded = read_hashes(work + "/record.txt");
  const std::vector<frame_line> first = read_hashes(work + "/play1.txt");
  const std::vector<frame_line> second = read_hashes(work + "/play2.txt");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back().frame, demo_frames - 1);
  // Something moves in the level (the bodies fall to the floor), so the hashes can tell runs apart.
  std::vector<std::string> at_start, at_end;
  for (const frame_line& l : first) {
    if (l.entity == "controls") continue;
    if (l.frame == 0) at_start.push_back(l.entity + l.hash);
    if (l.frame == demo_frames - 1) at_end.push_back(l.entity + l.hash);
  }
  EXPECT_FALSE(at_start.empty());
  EXPECT_NE(at_start, at_end);
  const std::string difference = first_difference(first, second);
  EXPECT_EQ(difference, "") << "the playbacks part at " << difference;
  // The script's input reached the game and came back from the demo: the controls read by the
  // playbacks are those the recording read, and they were not all zero.
  std::vector<std::string> recorded_controls, played_controls;
  for (const frame_line& l : recorded)
    if (l.entity == "controls") recorded_controls.push_back(l.hash);
  for (const frame_line& l : first)
    if (l.entity == "controls") played_controls.push_back(l.hash);
  ASSERT_EQ(played_controls.size(), static_cast<size_t>(demo_frames));
  ASSERT_EQ(recorded_controls.size(), static_cast<size_t>(recorded_frames));
  bool varied = false;
  for (const std::string& h : played_controls) varied = varied || h != played_controls.front();
  EXPECT_TRUE(varied) << "the demo carried no input";
  // They line up from the second frame after the load: in the frame the level finished loading a
  // recording hears the devices and a playback has read nothing yet, and the first recording step
  // of a run is skipped, its reads joining the first recorded frame.
  for (int d = 2; d < demo_frames; ++d) EXPECT_EQ(played_controls[d], recorded_controls[d]) << "frame " << d;
}

// A playback that reaches its end asks for the demo table's level 0 through the game's level
// request; in a copy of the sample game without its front end that load ends in the fatal report,
// which says that a demo ended.
TEST(DemoPlayback, the_end_of_a_playback_loads_the_front_end_and_its_report_says_a_demo_ended) {
  testing_support::temp_folder dir;
  testing_support::copy_game_folder(dir.path());
  std::filesystem::remove(dir.path() + "/data/M0menu/menu.scn");
  std::filesystem::create_directories(dir.path() + "/data/DEMO");
  const std::string work = dir.path();
  ASSERT_EQ(run_child("record", work, work + "/record.txt"), 0) << dir.read("record.log");
  EXPECT_EQ(run_child("to_end", work, work + "/to_end.txt"), 255);
  const std::string report = dir.read("to_end.log");
  EXPECT_NE(report.find("[demo DEMO\\sample1.dem ended]->"), std::string::npos) << report;
  EXPECT_NE(report.find("M0menu\\menu"), std::string::npos) << report;
}

// With the front end in the game the playback's end comes back to it: the front end's level runs,
// and once it has loaded the reports no longer say that a demo ended.
TEST(DemoPlayback, the_end_of_a_playback_comes_back_to_the_front_end) {
  testing_support::temp_folder dir;
  testing_support::copy_game_folder(dir.path());
  std::filesystem::create_directories(dir.path() + "/data/DEMO");
  const std::string work = dir.path();
  ASSERT_EQ(run_child("record", work, work + "/record.txt"), 0) << dir.read("record.log");
  ASSERT_EQ(run_child("to_end", work, work + "/to_end.txt"), 0) << dir.read("to_end.log");
  const std::string out = dir.read("to_end.txt");
  EXPECT_NE(out.find("front_end bonus\\menu\n"), std::string::npos) << out;
  ASSERT_NE(out.find("context "), std::string::npos) << out;
  EXPECT_EQ(out.find("ended]->"), std::string::npos) << out;
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--demo-child") == 0) return zv::child_main(argv[2], argv[3], argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
