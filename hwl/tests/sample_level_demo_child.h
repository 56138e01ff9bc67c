#pragma once
// The program entry of a whole-program child that records or plays back the sample level's demo:
// the sample level itself (not the title menu) at FRAME_LOCK 60, the child's own frame step in
// place of the application's (it calls demo_application().frame() itself) and its input layer.

#include "core/config/startup_options.h"
#include "entity/base/collision_bank.h"
#include "hwl/game_services.h"
#include "hwl/program_entry.h"
#include "hwl/tests/program_child.h"

namespace zv::testing_support {

struct demo_child_entry {
  bool record = false;
  application_hooks app;
};
inline demo_child_entry& demo_child() {
  static demo_child_entry e;
  return e;
}
// The game's application the child runs.
inline application_hooks& demo_application() { return demo_child().app; }

// Runs the program until it quits; its exit code.
inline int run_sample_level_demo(bool record, void (*frame)(), void (*load_key_bindings)()) {
  demo_child().record = record;
  const auto create = [] {
    startup_options& o = *startup_options::instance;
    o.strings[startup_string::SCENE_NAME] = "M1sample\\sample";
    o.ints[startup_int::FRAME_LOCK] = 60;
    o.ints[demo_child().record ? startup_int::RECORD_DEMO : startup_int::PLAYBACK_DEMO] = 1;
    demo_child().app.create();
  };
  return run_game_program(demo_child().app, create, frame, load_key_bindings);
}

}  // namespace zv::testing_support
