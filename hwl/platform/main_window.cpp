#include "hwl/platform/main_window.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/error_report.h"
#include "hwl/platform/foreign_allocations.h"
#include "hwl/platform/sys_timer.h"

namespace zv {
namespace {

window_hooks hooks;
SDL_Window* sdl_window = nullptr;
// The user event that carries a posted quit message and its code.
Uint32 quit_event_type = 0;

Uint32 quit_event() {
  if (quit_event_type == 0) quit_event_type = SDL_RegisterEvents(1);
  return quit_event_type;
}

void post_activation(bool active) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = active ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  e.window.windowID = sdl_window != nullptr ? SDL_GetWindowID(sdl_window) : 0;
  SDL_PushEvent(&e);
}

}  // namespace

window_holder* window_holder::instance = nullptr;

window_holder::window_holder() { instance = this; }
window_holder::~window_holder() {
  if (instance == this) instance = nullptr;
}
void window_holder::destroy_instance() { delete instance; }

entry_state& entry() {
  static entry_state state;
  return state;
}

void set_window_hooks(const window_hooks& h) { hooks = h; }

bool command_line_windowed(const char* command_line) {
  return command_line != nullptr && std::strstr(command_line, "-w") != nullptr;
}

void* create_main_window(bool windowed) {
  foreign_allocations driver;
  // Without a display the offscreen driver (EGL) stands in, so the program runs headless.
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0') &&
      std::getenv("SDL_VIDEODRIVER") == nullptr)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "zelvan: no video: %s\n", SDL_GetError());
    return nullptr;
  }
  int w = 640, h = 480;
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  if (!windowed) {
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(0, &screen) == 0) w = screen.w, h = screen.h;
    flags |= SDL_WINDOW_BORDERLESS;
  }
  sdl_window = SDL_CreateWindow("Zelvan", 0, 0, w, h, flags);
  if (sdl_window == nullptr) {
    // The video system stays up: the renderer still reads the desktop's format, whose message wins.
    std::fprintf(stderr, "zelvan: no window: %s\n", SDL_GetError());
    return nullptr;
  }
  SDL_ShowWindow(sdl_window);
  SDL_RaiseWindow(sdl_window);
  // A driver without a window system has no focus to give: showing the window activates.
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) post_activation(true);
  return sdl_window;
}

const char* video_driver_name() {
  const char* d = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  return d != nullptr ? d : "";
}

void destroy_main_window() {
  if (sdl_window != nullptr) {
    SDL_SetWindowGrab(sdl_window, SDL_FALSE);  // the cursor clip goes with the window
    SDL_HideWindow(sdl_window);
  }
  if (window_holder::instance != nullptr) window_holder::instance->window = nullptr;
  // The window is gone: the destroy message posts quit 0.
  post_quit_message(0);
}

void release_main_window() {
  if (sdl_window != nullptr) SDL_DestroyWindow(sdl_window);
  sdl_window = nullptr;
  // The video system stays up until the process ends: unloading it would unload the GL driver it
  // brought in, which keeps blocks of its own for the life of the process.
}

void show_cursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool put_on_desktop_clipboard(const char* text) {
  if (sdl_window == nullptr || std::strcmp(video_driver_name(), "offscreen") == 0) return false;
  foreign_allocations driver;
  return SDL_SetClipboardText(text) == 0;
}

void message_box(const char* caption, const char* text) {
  foreign_allocations driver;
  std::fprintf(stderr, "%s: %s\n", caption, text);
  // Headless there is nobody to press OK.
  if (std::strcmp(video_driver_name(), "offscreen") == 0) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr);
}

namespace {

// What quit_pending last found, and when the queue was last looked at (by it or by a pump).
bool quit_seen = false;
uint32_t queue_looked_at = 0;

// A quit, or a close of a window, among the queued events.
bool queue_holds_quit() {
  SDL_Event events[64];
  if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
  if (quit_event_type != 0 && SDL_PeepEvents(events, 1, SDL_PEEKEVENT, quit_event_type, quit_event_type) > 0) return true;
  const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n; ++i)
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
  return false;
}

}  // namespace

bool quit_pending() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  if (quit_seen || (window_holder::instance != nullptr && window_holder::instance->window == nullptr)) return true;
  const uint32_t now = ms_clock_now();
  if (now - queue_looked_at < quit_look_ms) return false;
  queue_looked_at = now;
  SDL_PumpEvents();
  quit_seen = queue_holds_quit();
  return quit_seen;
}

bool peek_message(platform_message& out) {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  queue_looked_at = ms_clock_now();
  quit_seen = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    out = platform_message{};
    if (e.type == SDL_QUIT) {
      out.kind = window_message::quit;  // a close of the last window or a termination signal
      return true;
    }
    if (quit_event_type != 0 && e.type == quit_event_type) {
      out.kind = window_message::quit;
      out.code = e.user.code;
      return true;
    }
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.kind = window_message::close;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.kind = window_message::activate;
          out.active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          return true;
        default:
          break;
      }
    }
    out.kind = window_message::other;
    return true;
  }
  return false;
}

void post_quit_message(int code) {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) SDL_InitSubSystem(SDL_INIT_EVENTS);
  SDL_Event e{};
  e.type = quit_event();
  e.user.code = code;
  SDL_PushEvent(&e);
}

void window_proc(const platform_message& m) {
  switch (m.kind) {
    case window_message::close:
      destroy_main_window();
      return;
    case window_message::activate: {
      entry_state& s = entry();
      if (m.active == s.app_active) return;
      s.app_active = m.active;
      if (hooks.game_exists == nullptr || !hooks.game_exists()) return;
      if (!m.active && hooks.movie_is_open != nullptr && hooks.movie_is_open() && hooks.movie_close != nullptr)
        hooks.movie_close();
      if (m.active) {
        s.device_reset_pending = true;
      } else if (hooks.pause_all_sounds != nullptr) {
        hooks.pause_all_sounds();
        s.sounds_paused = true;
      }
      return;
    }
    default:
      return;
  }
}

void process_window_messages() {
  platform_message m;
  while (peek_message(m)) {
    if (m.kind == window_message::quit) {
      post_quit_message(m.code);
      return;
    }
    if (m.kind == window_message::close) return;
    window_proc(m);
  }
}

}  // namespace zv
