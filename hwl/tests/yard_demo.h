#pragma once
// What the movement yard's demo tests share. The child side: a scripted keyboard that holds keys
// over ranges of demo frames, the hero put at a place in the yard with the chase camera turned
// behind him, the fixed frame step and the level's reload held back. The test side: the suite's
// runs in a copy of the game folder (a fresh recording when the test's environment variable asks
// for one, written over the checked-in demo), then two playbacks in fresh programs.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "core/math/po.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "hero/camera/chase_camera.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/tests/program_child.h"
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

}  // namespace zv::testing_support
