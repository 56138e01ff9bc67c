#pragma once
// The child program of the front end's sample-level scenarios: this test binary started again in a
// child mode of its own, in a copy of the sample game, headless on the offscreen driver with the
// real renderer, sound layer and front end, at FRAME_LOCK 60, without input devices. The child's
// frame hook runs the program's frame; every quad added while `recording` is on is kept in `quads`.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"

namespace zv::testing_support {

struct interface_child {
  struct no_devices : input_device_source {
    void enumerate(input_manager&) override {}
  };

  static inline application_hooks app;  // the game's own hooks, for the frame hook to call
  static inline std::FILE* facts = nullptr;
  static inline bool recording = false;
  static inline std::vector<gfxQuad> quads;

  // In the folder work, writing facts: the renderer, the sound layer and the game's services, then
  // adjust() (for the test's own seam entries), then the program with the frame hook. Answers the
  // program's exit code (2 and 3 when the folder or the facts file cannot be used).
  // The test's side: the sample game copied into the folder, the child started with its mode
  // switch, its log kept; answers the child's exit code and hands each line of its facts (the
  // line's first word and the whole line) to take.
  static int start(const temp_folder& folder, const char* mode, std::string& log,
                   void (*take)(const std::string& kind, std::istringstream& rest, const std::string& line)) {
    testing_support::copy_game_folder(folder.path() + "/game");
    const int rc = run_self({mode, folder.path() + "/game", folder.path() + "/facts.txt"}, folder.path() + "/child.log");
    log = folder.read("child.log");
    std::istringstream facts_text(folder.read("facts.txt"));
    for (std::string line; std::getline(facts_text, line);) {
      std::istringstream in(line);
      std::string kind;
      in >> kind;
      take(kind, in, line);
    }
    return rc;
  }

  static int run(const char* work, const char* facts_path, void (*frame)(), void (*adjust)()) {
    if (chdir(work) != 0) return 2;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    facts = std::fopen(facts_path, "w");
    if (facts == nullptr) return 3;
    static gl_backend device;
    gfx_install_renderer(&device);
    // Every quad goes on to the renderer; those of a recorded frame are noted too.
    static gfx_api table;
    static void (*add_quad)(const gfxQuad&) = nullptr;
    table = *gfx_installed_api();
    add_quad = table.list_add_quad;
    table.list_add_quad = [](const gfxQuad& q) {
      if (recording) quads.push_back(q);
      add_quad(q);
    };
    gfx_install_api(&table);
    static aud_pc sound;
    set_aud_layer(&sound);
    install_game_services();
    if (adjust != nullptr) adjust();
    entry_options options;
    app = game_application_hooks();
    options.application = app;
    options.application.create = [] {
      startup_options::instance->ints[startup_int::FRAME_LOCK] = 60;
      startup_options::instance->strings[startup_string::SCENE_NAME] = "M1sample\\sample";  // not the title menu
      app.create();
    };
    options.application.frame = frame;
    options.movie_is_open = game_movie_is_open;
    options.movie_close = game_movie_close;
    options.load_key_bindings = scripted_input_layer<no_devices>::install;
    const int rc = program_entry("", options);
    collision_bank::shutdown();
    std::fclose(facts);
    return rc;
  }
};

}  // namespace zv::testing_support
