#include "hwl/platform/main_loop.h"

#include <cstring>

#include "hwl/platform/main_window.h"
#include "hwl/platform/sys_timer.h"

namespace zv {
namespace {

bool frames_read_back = false;

}  // namespace

// Not shown on any display, not read back, on the system clock (a test clock's frames are the
// test's).
bool unseen_front_end(const main_loop_hooks& h) {
  return !frames_read_back && h.in_front_end != nullptr && ms_clock_is_system() &&
         std::strcmp(video_driver_name(), "offscreen") == 0 && h.in_front_end();
}

void set_frames_read_back(bool on) { frames_read_back = on; }

int run_main_loop(const main_loop_hooks& h) {
  entry_state& s = entry();
  sys_timer timer;
  timer.start();
  int exit_code = 0;
  while (!h.quit_requested()) {
    platform_message m;
    while (!h.quit_requested() && peek_message(m)) {
      if (m.kind == window_message::quit) {
        exit_code = m.code;
        h.set_quit();
        break;
      }
      window_proc(m);
    }
    if (h.quit_requested()) break;
    if (!s.app_active) {
      sys_sleep(1.0f);  // an inactive game only waits for its messages
      continue;
    }
    if (s.device_reset_pending) {
      if (h.reset_device != nullptr) h.reset_device();
      s.device_reset_pending = false;
    }
    if (s.sounds_paused) {
      if (h.unpause_all_sounds != nullptr) h.unpause_all_sounds();
      s.sounds_paused = false;
    }
    timer.restart();
    h.frame();
    timer.wait_until(unseen_front_end(h) ? unseen_frame_period : frame_period);
    if (h.set_last_frame_time != nullptr) h.set_last_frame_time(timer.elapsed());
  }
  return exit_code;
}

}  // namespace zv
