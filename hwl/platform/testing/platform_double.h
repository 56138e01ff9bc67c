#pragma once
// A stand-in for the platform services (hwl/platform/platform_api.h): a clock the test sets or
// advances, a window that exists until the test says otherwise, a cursor display counter, and a
// line in the shared call log for every service call that changes something ("show_cursor(0)",
// "pump", "game_clock(0.033)"). The clock can also step by itself on every reading, so code that
// waits on it in a loop ends. The previous table comes back on destruction.

#include <cstdint>
#include <string>

#include "core/testing/call_log.h"
#include "hwl/platform/platform_api.h"

namespace zv::testing_support {

class platform_double {
public:
  platform_double() : saved_(get_platform_services()) {
    current() = this;
    platform_services t;
    t.ms_clock = [] {
      platform_double* p = current();
      const uint32_t now = p->now_ms;
      p->now_ms += p->step_per_read_ms;
      return now;
    };
    t.process_window_messages = [] {
      ++current()->pumps;
      if (current()->on_pump) current()->on_pump();
    };
    t.main_window_exists = [] { return current()->window_exists; };
    t.quit_pending = [] {
      ++current()->quit_looks;
      return current()->quit_waiting;
    };
    t.show_cursor = [](bool show) {
      current()->cursor_count += show ? 1 : -1;
      log_call(show ? "show_cursor(1)" : "show_cursor(0)");
      return current()->cursor_count;
    };
    t.advance_game_clock = [](float dt) {
      current()->game_clock_ticks += static_cast<uint32_t>(dt * 10000.0f);
      log_callf("game_clock(%.4f)", dt);
    };
    t.game_clock = [] { return current()->game_clock_ticks; };
    t.init_debug_console = [] { log_call("init_debug_console"); };
    t.create_saved_game_store = [] { log_call("saved_game_store()"); };
    t.destroy_saved_game_store = [] { log_call("~saved_game_store"); };
    set_platform_services(t);
  }
  ~platform_double() {
    set_platform_services(saved_);
    current() = nullptr;
  }
  platform_double(const platform_double&) = delete;
  platform_double& operator=(const platform_double&) = delete;

  void advance_ms(uint32_t ms) { now_ms += ms; }
  void advance_seconds(float s) { now_ms += static_cast<uint32_t>(s * 1000.0f + 0.5f); }

  uint32_t now_ms = 1000;
  uint32_t step_per_read_ms = 0;  // added after every clock reading
  bool window_exists = true;
  bool quit_waiting = false;  // what quit_pending answers
  int quit_looks = 0;         // the times it was asked
  int cursor_count = 0;           // the window system's starts at 0: shown
  int pumps = 0;
  uint32_t game_clock_ticks = 0;
  void (*on_pump)() = nullptr;    // runs inside every pump (a test's way to act during a wait)

  static platform_double*& current() {
    static platform_double* p = nullptr;
    return p;
  }

private:
  platform_services saved_;
};

}  // namespace zv::testing_support
