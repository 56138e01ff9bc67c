#pragma once
// What the application's and the game's tests share: every layer they reach replaced by a double
// that writes into one ordered log (the renderer recorder's own call list), so a test reads the
// whole order of a construction, a frame or a level load in one sequence.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/testing/ai_services_double.h"
#include "core/base/context_stack.h"
#include "core/base/memory_budget.h"
#include "core/config/startup_options.h"
#include "core/testing/call_log.h"
#include "core/testing/scoped_install.h"
#include "entity/testing/entity_services_double.h"
#include "frontend/testing/frontend_double.h"
#include "hero/testing/hero_double.h"
#include "hwl/graphics/testing/gfx_managers_double.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/movie/testing/movie_stub.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/sound/testing/aud_double.h"
#include "items/testing/items_double.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "core/testing/temp_folder.h"
#include "script/script_binding.h"
#include "script/script_library.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/testing/scriptlib_double.h"
#include "visual/testing/visual_services_double.h"
#include "world/dynamics/testing/world_parts_double.h"
#include "world/game/game.h"
#include "world/game/testing/game_parts_double.h"

namespace zv::testing_support {

// The sound layer double, with the calls the game makes in the shared log.
class logged_aud : public aud_double {
public:
  void init() override { log_call("audInit"); }
  void set_sound_root(const char* folder) override { log_call(std::string("audSetSoundRoot(") + folder + ")"); }
  void shutdown() override { log_call("audShutdown"); }
  void stop_all_sounds() override {
    log_call("audStopAllSounds");
    aud_double::stop_all_sounds();
  }
  void frame_advance(float step) override {
    log_callf("audFrameAdvance(%.3f)", step);
    aud_double::frame_advance(step);
  }
  void set_type_volume(int32_t type, float v) override {
    log_callf("audSetTypeVolume(%d,%.2f)", type, v);
    aud_double::set_type_volume(type, v);
  }
  void load_sound_file(const char* name, int32_t language) override {
    log_call(std::string("audLoadSoundFile(") + name + ")");
  }
  void set_listener_position(const vector3d& at) override {
    log_callf("audSetListenerPosition(%g,%g,%g)", at.x, at.y, at.z);
    aud_double::set_listener_position(at);
  }
};

class logged_input_manager : public testing::scripted_input_manager {
public:
  void poll_devices() override { log_call("input_manager::poll_devices"); }
  void frame_advance(float dt) override {
    log_callf("input_manager::frame_advance(%.3f)", dt);
    scripted_input_manager::frame_advance(dt);
  }
  void disable_vibration() override {
    log_call("input_manager::disable_vibration");
    scripted_input_manager::disable_vibration();
  }
};

class logged_demo_recorder : public demo_recorder {
public:
  int32_t get_mode() const override { return mode; }
  void filter_value(int32_t, float&, int32_t) override {}
  void frame_advance() override { log_call("demo_recorder::frame_advance"); }
  bool start_for_level(const pooled_string& scene) override {
    log_call(std::string("demo_recorder::start_for_level(") + scene.c_str() + ")");
    return starts_playback;
  }
  void reset() override {}
  void play_next_demo() override {}
  void pace_frame() override { log_call("demo_recorder::pace_frame"); }

  int32_t mode = mode_off;
  bool starts_playback = false;
};

// A scratch data folder the file manager reads, with the script machine's class table (built-in
// classes, wait_frame() and step(), which logs "script_pass"), for tests that load level scripts.
struct scripted_level {
  scripted_level() {
    files->set_root_name(pooled_string(folder.engine().c_str()));
    register_builtin_script_classes();
    bind_global("wait_frame()", [](script_call& call) {
      if (!call.resumed()) call.wait();
    });
    bind_global("step()", [] { log_call("script_pass"); });
  }
  temp_folder folder;
  scoped_instance<file_manager> files{file_manager_modes{false, false}};
  scoped_instance<context_stack> context;
  scoped_instance<signal_manager> signals;
  scoped_instance<script_class_table> classes;
};

// Every layer below and above the game, as doubles; one log in gfx.calls.
struct game_doubles {
  game_doubles() : log(gfx.calls) {
    gfx.install();
    set_aud_layer(&aud);
    input_layer_table t;
    t.load_controller_type = [] {
      log_call("load_controller_type");
      return 0;
    };
    t.create = [] {
      log_call("input_layer::create");
      input_manager::instance = new logged_input_manager;
    };
    t.destroy = [] {
      log_call("input_layer::destroy");
      delete input_manager::instance;
      input_manager::instance = nullptr;
    };
    saved_input_layer = input_layer();
    install_input_layer(t);
  }
  ~game_doubles() {
    install_input_layer(saved_input_layer);
    set_aud_layer(nullptr);
  }
  game_doubles(const game_doubles&) = delete;
  game_doubles& operator=(const game_doubles&) = delete;

  // The log lines from the first that starts with `from` on (the whole log when none does).
  std::vector<std::string> calls_from(const std::string& from) const {
    auto it = std::find_if(gfx.calls.begin(), gfx.calls.end(), [&](const std::string& l) { return l == from; });
    return std::vector<std::string>(it == gfx.calls.end() ? gfx.calls.begin() : it, gfx.calls.end());
  }
  bool logged(const std::string& line) const {
    return std::find(gfx.calls.begin(), gfx.calls.end(), line) != gfx.calls.end();
  }
  // The lines among `wanted` in the order they were logged.
  std::vector<std::string> order_of(const std::vector<std::string>& wanted) const {
    std::vector<std::string> out;
    for (const std::string& line : gfx.calls) {
      if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) out.push_back(line);
    }
    return out;
  }

  gfx_recorder gfx;
  scoped_call_log log;
  logged_aud aud;
  input_layer_table saved_input_layer;
  platform_double platform;
  movie_stub movies;
  gfx_managers_double gfx_managers;
  visual_services_double visual;
  entity_services_double entity_services;
  ai_services_double ai;
  items_double items;
  scriptlib_double scriptlib;
  frontend_double frontend;
  hero_double hero;
  world_parts_double world_parts;
  game_parts_double game_parts;
  scoped_instance<startup_options> options{startup_options::defaults_only{}};
};

// The names of the game's states, bottom first.
inline std::vector<std::string> stack_names(const game& g) {
  std::vector<std::string> names;
  for (const game_state& s : g.get_state_stack()) names.push_back(s.name);
  return names;
}

// A game whose start-up options name a level ("M1origin\origin_a" in "levels\origin_a"), run frame
// by frame on the fake clock. The fixture that derives makes the game (make_game) once its own
// doubles are in place.
class level_game_test : public ::testing::Test {
protected:
  level_game_test() {
    doubles.options->strings[startup_string::SCENE_NAME] = "M1origin\\origin_a";
    doubles.options->strings[startup_string::STASH_NAME] = "levels\\origin_a";
  }
  ~level_game_test() override { the_game.reset(); }

  void make_game() { the_game = std::make_unique<game>(); }
  // Frames of the game with step seconds each on the fake clock.
  void frames(int n, float step = 0.05f) {
    for (int i = 0; i < n; ++i) {
      doubles.platform.advance_seconds(step);
      the_game->frame_step();
    }
  }
  // Loads the level of the start-up options: step 1 of "main" loads and moves to step 3.
  void loaded() {
    frames(1);
    ASSERT_TRUE(the_game->level_running);
    ASSERT_EQ(the_game->get_state_step(), STEP_PLAY);
    doubles.gfx.calls.clear();
  }

  game_doubles doubles;
  scripted_level level;
  logged_input_manager input;
  testing::scoped_input_manager installed_input{&input};
  std::unique_ptr<game> the_game;
};

}  // namespace zv::testing_support
