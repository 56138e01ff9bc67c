#pragma once
// What the movement yard's demo tests share. The child side: a scripted keyboard that holds keys
// over ranges of demo frames, the hero put at a place in the yard with the chase camera turned
// behind him, the fixed frame step and the level's reload held back. The test side: the suite's
// runs in a copy of the game folder (a fresh recording when the test's environment variable asks
// for one, written over the checked-in demo), then two playbacks in fresh programs, and the checks
// every suite makes of them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "core/math/po.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/sample_level_demo_child.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv::testing_support {

// --- The child ---------------------------------------------------------------------------------------

// The scripted player: a key of the default key table held from demo frame `from` up to (not
// including) `to`.
struct key_hold {
  int from, to, key;
};

struct scripted_keyboard : input_device_source {
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  void enumerate(input_manager& m) override { m.add_device(&keyboard); }
};
using scripted_keyboard_layer = scripted_input_layer<scripted_keyboard>;

// Each key of `keys` down at `frame` when one of `holds` holds it.
template <size_t N>
void press_held_keys(int frame, std::initializer_list<int> keys, const key_hold (&holds)[N]) {
  scripted_keyboard& d = *scripted_keyboard_layer::devices;
  for (int key : keys) {
    bool down = false;
    for (const key_hold& h : holds) down = down || (h.key == key && frame >= h.from && frame < h.to);
    d.keyboard.set(key, down ? 1.0f : 0.0f);
  }
}

// The chase camera's heading (which the stick is read against) set to `heading` in every mode,
// the camera snapped behind the hero.
inline void turn_camera_behind_hero(world_dynamics_system& world, float heading) {
  if (chase_camera* camera = as_chase_camera(world.hero_cameras[0])) {
    camera->state.heading.set_at_rest(heading);
    for (camera_mode_record& r : camera->records) r.heading.set_at_rest(heading);
    camera->snap_behind_hero();
  }
}

// The hero warped into the yard, then put standing at `at` facing along `facing` (horizontal),
// the chase camera at `heading` behind him. False when there is no hero or no yard marker.
inline bool place_hero_in_yard(world_dynamics_system& world, const vector3d& at, const vector3d& facing,
                               float heading) {
  entity* hero = world.heroes[0];
  if (hero == nullptr || !world.warp_hero_to_marker(pooled_string("YARD"), 0)) return false;
  po where = hero->rel_po;
  where.from_axes(vector3d_cross(vector3d(0, 1, 0), facing), vector3d(0, 1, 0), facing, at);
  // He may still be linked to a surface he clung to.
  hero->set_abs_po(where);
  hero->update_last_po();
  turn_camera_behind_hero(world, heading);
  return true;
}

// Every frame at 1/60 s whatever the clock says, with no time counted for rendering.
inline void fix_frame_step(game* g) {
  if (g == nullptr) return;
  g->frame_time = 1.0f / 60.0f;
  g->render_send_time = g->other_time = 0.0f;
}

// The level's flow thread loads the level again after 300 of its frames (static word 120 counts
// them); a run holds the count back so that it stays in one load.
inline void hold_level_reload(world_dynamics_system& world) {
  if (script_object* level = world.level_script_object; level != nullptr && level->static_data.buffer) {
    const float none = 0.0f;
    std::memcpy(level->static_data.buffer.get() + 120, &none, 4);
  }
}

// --- The child's run --------------------------------------------------------------------------------

inline ai_component* ai_of(entity* e) { return e != nullptr ? ai_component::ai_of_entity(e) : nullptr; }

inline zelvan_locomotion* hero_locomotion(entity* hero) {
  ai_component* ai = ai_of(hero);
  return ai != nullptr ? dynamic_cast<zelvan_locomotion*>(ai->loco) : nullptr;
}

// A trace's mode number by name (-1 unset, -9 no locomotion).
inline const char* mode_name(int m) {
  static const char* names[] = {"UNSET", "AUTO", "RUN", "CRAWL", "SWING", "ZIP", "FALL", "JUMP", "VEHICLE", "HANG"};
  return m >= -1 && m <= 8 ? names[m + 1] : "NONE";
}

// One record or playback: the trace written each demo frame into <folder>/<mode>.txt, the frames
// kept into <folder>/<name>.rgba (by playbacks only).
struct yard_child {
  bool record = false;
  std::FILE* out = nullptr;
  std::string folder;
  gl_backend* device = nullptr;
  int demo_frame = 0;

  void keep_frame(const char* name) const {
    if (!record) write_frame(*device, folder + "/" + name + ".rgba");
  }
};

// A file of the run's beside its trace: <folder>/<mode><extension>.
struct yard_output {
  std::FILE** file;
  const char* extension;
};

// The child's frame: the scripted keys while recording, the fixed step, the application's frame;
// then, while the demo runs, the run's own `stage` for the demo frame, the level's reload held back
// and the frame's `trace` written. The recording runs on a little, so that no playback reaches its
// end (which would ask for the front end's level).
inline void yard_child_frame(yard_child& run, int frames, void (*script_input)(int),
                             void (*stage)(world_dynamics_system&), void (*trace)(world_dynamics_system&)) {
  game* g = game::instance;
  if (run.record) script_input(run.demo_frame);
  fix_frame_step(g);
  demo_application().frame();
  if (demo_recorder::instance == nullptr || demo_recorder::instance->get_mode() == demo_recorder::mode_off) return;
  world_dynamics_system* world = g != nullptr ? g->world : nullptr;
  if (world == nullptr) return;
  stage(*world);
  hold_level_reload(*world);
  trace(*world);
  if (++run.demo_frame == (run.record ? frames + 20 : frames)) g->quit_requested = true;
}

// The child's program: mode "record" or "play", run in the game folder `work`, writing into
// `folder`; its exit code (2 without the game folder, 3 when a file of the run cannot be opened).
inline int yard_child_main(yard_child& run, const char* mode, const char* work, const char* folder, void (*frame)(),
                           std::initializer_list<yard_output> outputs = {}) {
  if (chdir(work) != 0) return 2;
  run.record = std::strcmp(mode, "record") == 0;
  run.folder = folder;
  run.out = std::fopen((run.folder + "/" + mode + ".txt").c_str(), "w");
  bool opened = run.out != nullptr;
  for (const yard_output& o : outputs) {
    *o.file = std::fopen((run.folder + "/" + mode + o.extension).c_str(), "w");
    opened = opened && *o.file != nullptr;
  }
  if (!opened) return 3;
  run.device = &install_headless_layers();

  const int rc = run_sample_level_demo(run.record, frame, scripted_keyboard_layer::install);
  std::fclose(run.out);
  for (const yard_output& o : outputs) std::fclose(*o.file);
  return rc;
}

// The test program's entry: started with `child_flag` and a mode, a game folder and an output
// folder, it is a child run (`child_main`); otherwise it runs the suite.
inline int yard_demo_main(int argc, char** argv, const char* child_flag,
                          int (*child_main)(const char*, const char*, const char*)) {
  if (argc == 5 && std::strcmp(argv[1], child_flag) == 0) return child_main(argv[2], argv[3], argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// --- The test ----------------------------------------------------------------------------------------

// The suite's runs: `child_flag` is the test program's child mode (its children run with the
// arguments mode, game folder, output folder), `demo` the checked-in demo file and `record_env`
// the variable that asks for a new recording. Each playback i writes into run<i>/ and
// `read_run(i, folder)` reads what it wrote.
struct yard_demo_runs {
  temp_folder* folder = nullptr;
  int record_code = 0;  // of the recording, when one was asked for
  int play_codes[2] = {-1, -1};
  bool played = false;  // both playbacks ran (the demo was there)

  void run(const char* child_flag, const std::string& demo, const char* record_env,
           const std::function<void(int, const std::string&)>& read_run) {
    folder = new temp_folder;
    const std::string game_dir = folder->path() + "/game";
    const std::string in_game = game_dir + "/data/DEMO/sample1.dem";
    auto child = [&](const char* mode, const std::string& out) {
      return run_self({child_flag, mode, game_dir, out}, out + "/" + mode + ".log");
    };
    copy_game_folder(game_dir);
    std::filesystem::create_directories(game_dir + "/data/DEMO");
    if (std::getenv(record_env) != nullptr) {
      record_code = child("record", folder->path());
      if (record_code == 0 && std::filesystem::exists(in_game)) {
        std::filesystem::copy_file(in_game, demo, std::filesystem::copy_options::overwrite_existing);
      }
    }
    if (!std::filesystem::exists(demo)) return;
    std::filesystem::copy_file(demo, in_game, std::filesystem::copy_options::overwrite_existing);
    for (int i = 0; i < 2; ++i) {
      const std::string out = folder->path() + "/run" + std::to_string(i);
      std::filesystem::create_directories(out);
      play_codes[i] = child("play", out);
      read_run(i, out);
    }
    played = true;
  }
  void end() {
    delete folder;
    folder = nullptr;
  }
  std::string log(int i) const { return folder->read("run" + std::to_string(i) + "/play.log"); }
};

// A suite's fixture: its runs and the trace each playback wrote.
template <class Line>
class yard_demo_test : public ::testing::Test {
protected:
  static void TearDownTestSuite() { runs.end(); }
  static std::string log(int i) { return runs.log(i); }

  static inline yard_demo_runs runs;
  static inline std::vector<Line> traces[2];
};

// Both playbacks of the checked-in `demo` ran to the end, each with `frames` trace lines, and
// `same` holds for each pair of lines (the recording, when one was asked for, ran too).
template <class Line, class Same>
void expect_identical_playbacks(const yard_demo_runs& runs, const std::string& demo,
                                const std::vector<Line> (&traces)[2], int frames, Same same) {
  EXPECT_EQ(runs.record_code, 0);
  ASSERT_TRUE(std::filesystem::exists(demo)) << demo;
  ASSERT_EQ(runs.play_codes[0], 0) << runs.log(0);
  ASSERT_EQ(runs.play_codes[1], 0) << runs.log(1);
  ASSERT_EQ(traces[0].size(), static_cast<size_t>(frames));
  ASSERT_EQ(traces[1].size(), traces[0].size());
  for (size_t i = 0; i < traces[0].size(); ++i) {
    const Line &a = traces[0][i], &b = traces[1][i];
    ASSERT_TRUE(same(a, b)) << "the playbacks part at frame " << a.frame;
  }
}

// A stage of a run: where he is seen in which mode.
template <class Line>
struct mode_stage {
  const char* name;
  zelvan_mode mode;
  bool (*where)(const Line&);
};

// The trace goes through the stages in their order; `modes` tells the reader of a failure what it
// went through instead.
template <class Line, size_t N>
void expect_stages_in_order(const std::vector<Line>& t, const mode_stage<Line> (&stages)[N], const std::string& modes) {
  size_t at = 0;
  for (const mode_stage<Line>& s : stages) {
    while (at < t.size() && !(t[at].mode == static_cast<int>(s.mode) && s.where(t[at]))) ++at;
    ASSERT_LT(at, t.size()) << "never " << s.name << "; the modes: " << modes;
  }
}

// The frames the first playback kept match their golden pictures (at half size).
inline void expect_golden_frames(const yard_demo_runs& runs, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const kept_frame f = read_frame(runs.folder->path() + "/run0/" + name + ".rgba");
    ASSERT_GT(f.width, 0) << name << " was not drawn";
    const kept_frame small = halved(f);
    EXPECT_TRUE(matches_golden(std::string(name) + ".png", small.rgba, small.width, small.height, 8));
  }
}

}  // namespace zv::testing_support
