#pragma once
// platform_api: the window, cursor, clock and saved-game services that the game loop calls.
//
// Rules of the room:
// - The game loop lives below the platform layer, so it reaches these through one installable
//   table. The program entry installs the real services (SDL window, millisecond clock, saved-game
//   folders); tests install the double of hwl/platform/testing/platform_double.h.
// - A null entry is a platform without that service: no window to pump, a window that always
//   exists, a cursor whose display count never changes, and the process's monotonic clock.
// - The clock is a 32-bit count of milliseconds; differences are taken modulo 2^32.
// - Main thread only.

#include <chrono>
#include <cstdint>

namespace zv {

class pooled_string;

struct platform_services {
  // Milliseconds of the platform clock.
  uint32_t (*ms_clock)() = nullptr;
  // Dispatches every pending window message once (the pump of long loads and waiting screens).
  void (*process_window_messages)() = nullptr;
  // True while the main window exists (a destroyed window stops every application frame).
  bool (*main_window_exists)() = nullptr;
  // True when a quit (a close of the window included) waits for the main loop: a long frame asks,
  // and cuts its work short, so that the quit is answered within about a frame period. Looking
  // costs nothing until a frame period has passed since the last look.
  bool (*quit_pending)() = nullptr;
  // The window system's show-cursor call: raises (true) or lowers (false) the cursor's display
  // count by one and answers the new count; the cursor shows while the count is 0 or more.
  int (*show_cursor)(bool show) = nullptr;
  // Adds trunc(dt * 10000) ticks to the game clock and counts one frame.
  void (*advance_game_clock)(float dt) = nullptr;
  // The game clock in ticks of 1/10000 s; without the entry it reads 0.
  uint32_t (*game_clock)() = nullptr;
  // The low-level debug console's set-up before each level load.
  void (*init_debug_console)() = nullptr;
  // The saved-game folder store: made by the application, destroyed with it.
  void (*create_saved_game_store)() = nullptr;
  void (*destroy_saved_game_store)() = nullptr;
  // The saved-game folders (hwl/platform/saved_game_store.h has the contracts): a port's folder
  // (null for a port without one), given back with free_save_folder; free clusters (-1 unknown) and
  // the cluster size of its file system; whether a file exists, reading at most capacity bytes
  // (null buffer: the size), and the crash-safe write. Without entries no port has a folder.
  // A folder that can be neither read nor written is an unavailable device (without the entry
  // every folder can).
  pooled_string* (*open_save_folder)(int port) = nullptr;
  bool (*save_folder_usable)(const pooled_string& folder) = nullptr;
  void (*free_save_folder)(pooled_string* folder) = nullptr;
  int (*save_folder_free_clusters)(const pooled_string& folder) = nullptr;
  int (*save_folder_cluster_size)(const pooled_string& folder) = nullptr;
  bool (*save_folder_file_exists)(const pooled_string& folder, const char* name) = nullptr;
  uint32_t (*save_folder_read_file)(const pooled_string& folder, const char* name, void* buffer,
                                    uint32_t capacity) = nullptr;
  bool (*save_folder_write_file)(const pooled_string& folder, const char* name, const void* data,
                                 uint32_t size) = nullptr;
};

inline platform_services& platform_services_table() {
  static platform_services table;
  return table;
}
inline const platform_services& get_platform_services() { return platform_services_table(); }
inline void set_platform_services(const platform_services& table) { platform_services_table() = table; }

inline uint32_t platform_ms_clock() {
  if (auto* f = platform_services_table().ms_clock) return f();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
inline void platform_process_window_messages() {
  if (auto* f = platform_services_table().process_window_messages) f();
}
inline bool platform_quit_pending() {
  auto* f = platform_services_table().quit_pending;
  return f != nullptr && f();
}
inline bool platform_main_window_exists() {
  auto* f = platform_services_table().main_window_exists;
  return f == nullptr || f();
}
// Lowers the display count until the cursor is hidden (count below 0), or raises it until it
// shows (count 0 or more).
inline void platform_hide_cursor() {
  if (auto* f = platform_services_table().show_cursor) {
    while (f(false) >= 0) {
    }
  }
}
inline void platform_show_cursor() {
  if (auto* f = platform_services_table().show_cursor) {
    while (f(true) < 0) {
    }
  }
}
inline void platform_advance_game_clock(float dt) {
  if (auto* f = platform_services_table().advance_game_clock) f(dt);
}
inline uint32_t platform_game_clock() {
  auto* f = platform_services_table().game_clock;
  return f != nullptr ? f() : 0;
}

// A millisecond timer on the platform clock: one reading, no allocation.
class platform_timer {
public:
  void start() { stamp_ = platform_ms_clock(); }
  void restart() { start(); }
  // Seconds since the reading.
  float elapsed() const { return static_cast<float>(platform_ms_clock() - stamp_) * 0.001f; }
  // Seconds since the reading; the reading moves to now.
  float lap() {
    const uint32_t now = platform_ms_clock();
    const float seconds = static_cast<float>(now - stamp_) * 0.001f;
    stamp_ = now;
    return seconds;
  }

private:
  uint32_t stamp_ = 0;
};

}  // namespace zv
