// The whole program as a benchmark's child process runs it: in a copy of the game folder, headless
// on the real layers (the sound layer on its loopback device, the frame clock), through the game's
// own application hooks with the benchmark's frame in place of the game's.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/config/startup_options.h"
#include "entity/base/collision_bank.h"
#include "hwl/game_services.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"
#include "world/game/application.h"

namespace zv::bench_support {

constexpr int heard_rate = 44100;

struct game_child {
  application_hooks app;  // the game's own hooks: the benchmark's frame calls app.frame()
  aud_pc* sound = nullptr;  // mixed by the benchmark's frame, outside what it times
};

// Runs the program in the working folder until it ends; frame replaces the game's frame and
// load_key_bindings installs the run's input devices. Answers the program's exit code.
inline int run_game_child(game_child& child, void (*frame)(), void (*load_key_bindings)()) {
  static game_child* current = nullptr;
  current = &child;
  testing_support::install_headless_layers();
  static aud_pc sound{aud_output_options{aud_output_options::device_kind::loopback, 1, heard_rate}};
  set_aud_layer(&sound);
  child.sound = &sound;
  testing_support::frame_clock::install();

  entry_options options;
  child.app = game_application_hooks();
  options.application = child.app;
  options.application.create = [] {
    // The level table's hero for the story level, or the sample hero where the game has none.
    if (!std::filesystem::exists("data/characters/zelvywrestle/zelvywrestle.ent")) {
      startup_options::instance->strings[startup_string::HERO_NAME] = "zelvan";
    }
    current->app.create();
  };
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = load_key_bindings;
  const int rc = program_entry("", options);
  collision_bank::shutdown();
  set_aud_layer(nullptr);
  return rc;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zv::bench_support
