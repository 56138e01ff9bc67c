#pragma once
// main_window: the program's one window, its messages and its activation.
//
// Rules of the room:
// - The window is an SDL window titled "Zelvan": with "-w" a captioned 640x480 window, otherwise a
//   borderless window the size of the primary screen, both at 0, 0. Without a display the SDL
//   "offscreen" driver stands in (EGL on Mesa), so the program runs headless.
// - The window system's events reach the program as window messages, in the order the window
//   procedure of the original platform met them: quit (with its exit code), close, destroy and
//   application activation. Key, mouse and other events are left to the layers that read them
//   (the input layer reads device state, or watches events with SDL_AddEventWatch).
// - window_proc handles one message: close releases the cursor clip and destroys the window (the
//   SDL window is hidden and kept until the renderer is shut down; window_holder::window becomes
//   null), which posts quit 0; activation changes app_active and, while the game exists, closes an
//   open movie on deactivation, pauses the sounds, and marks a device reset on re-activation.
// - process_window_messages is the pump of long loads: it dispatches every pending message except
//   close and destroy, and a quit ends it and is posted again, so the main loop still sees it.
// - quit_pending lets a long frame see a quit coming: it looks into the queue (fetching the window
//   system's events) when a frame period has passed since the queue was last looked at, and leaves
//   what it finds there for the main loop.
// - Drivers without a focus (offscreen) activate the application when the window is shown.
// - Main thread only; the window procedure runs inside the pumps, never during a frame.

#include <cstdint>

namespace zv {

// The main window's handle and the windowed flag; one global instance, made and deleted by the
// program entry (and deleted by the fatal-error path).
class window_holder {
public:
  window_holder();
  virtual ~window_holder();  // clears the instance
  window_holder(const window_holder&) = delete;
  window_holder& operator=(const window_holder&) = delete;

  void* window = nullptr;  // the SDL window; null until made and after the window was destroyed
  bool windowed = false;

  static window_holder* instance;
  static void destroy_instance();
};

// Process-wide state of the entry module.
struct entry_state {
  bool windowed = false;
  bool app_active = false;            // false until the first activation
  bool device_reset_pending = false;  // set on re-activation while the game exists
  bool sounds_paused = false;         // the last deactivation paused the sounds
  char movie_fallback_folder[261] = "C:";
};
entry_state& entry();

// What the window procedure needs of the layers above it; a null entry counts as absent.
struct window_hooks {
  bool (*game_exists)() = nullptr;
  bool (*movie_is_open)() = nullptr;
  void (*movie_close)() = nullptr;
  void (*pause_all_sounds)() = nullptr;
};
void set_window_hooks(const window_hooks& hooks);

// "-w" anywhere in the command line (a substring: any word that contains it counts).
bool command_line_windowed(const char* command_line);

// Starts the SDL video system (offscreen when no display is set) and makes the main window; shows
// it and gives it the focus. Null (with the SDL reason written to stderr) when it cannot be made.
void* create_main_window(bool windowed);
// The video driver's name ("x11", "offscreen", ...), or "" before start.
const char* video_driver_name();
// Hides the window and forgets it (window_holder::window becomes null); the SDL window itself is
// released by release_main_window.
void destroy_main_window();
// Releases the SDL window (at shutdown, after the renderer).
void release_main_window();

// True when a quit or a close of the window waits in the queue, or the main window is gone. The
// queue is looked into at most once in quit_look_ms milliseconds (a frame period on the millisecond
// clock, counted from the last look, the pumps' included); in between the last answer stands. The
// events stay queued.
inline constexpr uint32_t quit_look_ms = 9;
bool quit_pending();

void show_cursor(bool show);
// Puts a report on the desktop clipboard; false when there is none (no window, or a driver
// without a window system, such as the offscreen one).
bool put_on_desktop_clipboard(const char* text);
// A task-modal OK box with a warning icon; the text also goes to stderr. Returns at once where no
// box can be shown (headless).
void message_box(const char* caption, const char* text);

enum class window_message { other, quit, close, activate };
struct platform_message {
  window_message kind = window_message::other;
  int code = 0;       // quit: the exit code
  bool active = false;  // activate: the new state
};
// Removes the next pending message; false when the queue is empty.
bool peek_message(platform_message& out);
// Posts a quit message with its exit code.
void post_quit_message(int code);
// Handles one message (the window procedure).
void window_proc(const platform_message& message);
// Pumps the pending messages (for long loads).
void process_window_messages();

}  // namespace zv
