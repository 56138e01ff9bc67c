/*
 * Swaps the game's table of operations for lambdas that log a line each or answer with values a
 * test sets. The lambdas capture nothing, so those that need test data reach it through the static
 * pointer current(), which the constructor fills before it installs the table. The destructor puts
 * the saved table back and then clears the pointer.
 */
#pragma once
// Logs the game's operations of game_parts.h in the shared call log ("play_movie(MOVIES\\A)",
// "freeze_hero(1)"); bonus kinds and targets come from the tables here, which tests fill. The
// previous table comes back on destruction.

#include <array>
#include <string>

#include "core/testing/call_log.h"
#include "world/game/game_parts.h"

namespace zv::testing_support {

class game_parts_double {
public:
  game_parts_double() : saved_(get_game_part_hooks()) {
    current() = this;
    game_part_hooks t;
    t.start_smoke_test = [](pooled_string& level, pooled_string& package) {
      log_call("smoke_test()");
      level = "M1origin\\origin_a";
      package = "levels\\origin_a";
      return true;
    };
    t.end_smoke_test = [] { log_call("~smoke_test"); };
    t.fill_bonus_table = [] { log_call("fill_bonus_table"); };
    // Indexes outside 0 to 22 answer 0 here and an empty string below, so the arrays are not read
    // past their ends: 22 reads the last entry, 23 reads nothing.
    t.bonus_kind = [](int i) { return i >= 0 && i < 23 ? current()->kinds[i] : 0; };
    // The pointer leads into the double's own string and goes stale once a test assigns that
    // target again.
    t.bonus_target = [](int i) { return i >= 0 && i < 23 ? current()->targets[i].c_str() : ""; };
    t.run_startup_screens = [] { log_call("run_startup_screens"); };
    t.play_movie = [](const pooled_string& name) {
      log_call(std::string("play_movie(") + name.c_str() + ")");
      return false;
    };
    t.create_save_device_table = [] { log_call("save_device_table()"); };
    t.destroy_save_device_table = [] { log_call("~save_device_table"); };
    t.reset_save_port = [] { log_call("save_device_table::reset_port"); };
    t.release_save_operation = [] { log_call("save_device_table::release"); };
    t.freeze_hero = [](bool on) { log_callf("freeze_hero(%d)", on ? 1 : 0); };
    t.in_grelk_mode = [] { return current()->grelk; };
    t.in_tamm_grelk_mode = [] { return current()->tamm_grelk; };
    t.register_controls = [] { log_call("register_controls"); };
    t.music_step = [](float dt) { log_callf("music_step(%.3f)", dt); };
    t.stop_music = [] { log_call("stop_music"); };
    t.process_controls = [](float dt) { log_callf("process_controls(%.3f)", dt); };
    set_game_part_hooks(t);
  }
  ~game_parts_double() {
    // The table goes back before the pointer is cleared, since the lambdas that read current() do
    // not check it for null.
    set_game_part_hooks(saved_);
    current() = nullptr;
  }
  game_parts_double(const game_parts_double&) = delete;
  game_parts_double& operator=(const game_parts_double&) = delete;

  std::array<int, 23> kinds{};
  std::array<std::string, 23> targets{};
  bool grelk = false;
  bool tamm_grelk = false;

  static game_parts_double*& current() {
    static game_parts_double* d = nullptr;
    return d;
  }

private:
  game_part_hooks saved_;
};

}  // namespace zv::testing_support
