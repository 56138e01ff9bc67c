// Real key and mouse events under a private X server: Xvfb on a display of its own choosing,
// events sent with xdotool to an SDL window that has the input focus.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "hwl/input/di_input.h"
#include "hwl/input/input_manager_impl.h"
#include "hwl/input/sdl_input_backend.h"

extern char** environ;

// SDL's video start-up opens the session bus, whose library keeps a buffer it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace zv {
namespace {

bool on_path(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

class SdlKeyboardMouse : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!on_path("Xvfb") || !on_path("xdotool")) {
      skip_reason = "Xvfb or xdotool is not installed";
      return;
    }
    // Xvfb picks a free display itself and writes its number to the pipe once it accepts
    // connections, so test programs running side by side never share a server.
    int fds[2];
    if (pipe(fds) != 0) {
      skip_reason = "no pipe for Xvfb";
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ);
    close(fds[1]);
    std::string display;
    if (spawned == 0) {
      pollfd p{fds[0], POLLIN, 0};
      char c = 0;
      while (::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    }
    close(fds[0]);
    if (display.empty()) {
      if (spawned == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
      skip_reason = "Xvfb did not start";
      return;
    }
    server = pid;
    setenv("DISPLAY", (":" + display).c_str(), 1);
  }
  static void TearDownTestSuite() {
    SDL_Quit();  // also shuts SDL's session-bus connection down
    if (server != 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
      server = 0;
    }
  }

  void SetUp() override {
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("zelvan input test", 100, 50, 640, 480, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Up to 10 s, however loaded the machine.
    for (int i = 0; i < 1000 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS); ++i) {
      SDL_RaiseWindow(window);
      SDL_SetWindowInputFocus(window);
      pump();
      usleep(10000);
    }
    ASSERT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) << "the window never got the focus";
    SDL_AddEventWatch(watch, nullptr);
    backend = std::make_unique<sdl_input_backend>(window, true);
    system = std::make_unique<di_system>(*backend);
    manager = std::make_unique<input_manager_impl>(system.get());
  }
  void TearDown() override {
    SDL_DelEventWatch(watch, nullptr);
    manager.reset();
    system.reset();
    backend.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  static void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
  }
  // Runs xdotool and waits (up to 10 s, however loaded the machine) until SDL has seen an event
  // of the given type, then lets the rest of the burst arrive.
  static void xdotool(const std::string& args, Uint32 event_type) {
    seen = 0;
    watched = event_type;
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    for (int i = 0; i < 1000 && seen == 0; ++i) {
      SDL_PumpEvents();
      usleep(10000);
    }
    ASSERT_NE(seen, 0) << "no event arrived for: xdotool " << args;
    usleep(20000);
    pump();
  }
  static int watch(void*, SDL_Event* e) {
    if (e->type == watched) ++seen;
    return 0;
  }
  void control(int32_t id, int32_t device, int32_t code) {
    game_control c;
    c.id = id;
    manager->add_control(c);
    manager->bind_control(id, device, code);
  }

  static inline std::string skip_reason;
  static inline pid_t server = 0;
  static inline Uint32 watched = 0;
  static inline int seen = 0;
  SDL_Window* window = nullptr;
  std::unique_ptr<sdl_input_backend> backend;
  std::unique_ptr<di_system> system;
  std::unique_ptr<input_manager_impl> manager;
};

TEST_F(SdlKeyboardMouse, a_pressed_key_reads_one_with_a_delta_of_one_in_that_frame_only) {
  control(1, 9, 49);  // the space bar
  manager->poll_devices();
  xdotool("keydown space", SDL_KEYDOWN);
  manager->poll_devices();
  EXPECT_EQ(manager->get_control_state(1), 1.0f);
  EXPECT_EQ(manager->get_control_delta(1), 1.0f);
  manager->poll_devices();
  EXPECT_EQ(manager->get_control_state(1), 1.0f);
  EXPECT_EQ(manager->get_control_delta(1), 0.0f);
  xdotool("keyup space", SDL_KEYUP);
  manager->poll_devices();
  EXPECT_EQ(manager->get_control_delta(1), -1.0f);
}

TEST_F(SdlKeyboardMouse, mouse_buttons_wheel_and_position) {
  control(2, 10, 3);  // button 0
  xdotool("mousemove 420 290", SDL_MOUSEMOTION);  // window at (100, 50): 320, 240 inside
  manager->poll_devices();
  manager->poll_devices();
  xdotool("mousedown 1", SDL_MOUSEBUTTONDOWN);
  manager->poll_devices();
  EXPECT_EQ(manager->get_control_delta(2), 1.0f);
  xdotool("mouseup 1", SDL_MOUSEBUTTONUP);
  input_device* mouse = manager->device(10);
  int32_t x = 0, y = 0, left = 0, top = 0, w = 0, h = 0;
  ASSERT_TRUE(backend->cursor_and_window(x, y, left, top, w, h));
  EXPECT_NEAR(mouse->get_value(0, 0), 640.0f / w * (x - left), 1e-3f);
  EXPECT_NEAR(mouse->get_value(1, 1), 480.0f / h * (y - top), 1e-3f);
  xdotool("click 4", SDL_MOUSEWHEEL);  // one notch up
  manager->poll_devices();
  EXPECT_EQ(mouse->get_delta(2, 2), 60.0f);  // 120 per notch, halved as every relative axis
  xdotool("mousemove_relative 10 0", SDL_MOUSEMOTION);
  manager->poll_devices();
  EXPECT_EQ(mouse->get_delta(0, 0), 5.0f);
}

// The window keeps the mouse but another window takes the keyboard focus: the motion SDL sums
// meanwhile is not handed over when the focus comes back.
TEST_F(SdlKeyboardMouse, motion_gathered_while_the_game_is_inactive_is_dropped) {
  input_device* mouse = manager->device(10);
  xdotool("mousemove 420 290", SDL_MOUSEMOTION);
  manager->poll_devices();
  SDL_Window* other = SDL_CreateWindow("other", 0, 0, 40, 40, SDL_WINDOW_SHOWN);
  ASSERT_NE(other, nullptr) << SDL_GetError();
  auto focus = [](SDL_Window* to, SDL_Window* game, bool want) {
    for (int i = 0; i < 1000 && ((SDL_GetWindowFlags(game) & SDL_WINDOW_INPUT_FOCUS) != 0) != want; ++i) {
      SDL_RaiseWindow(to);
      SDL_SetWindowInputFocus(to);
      pump();
      usleep(10000);
    }
    return ((SDL_GetWindowFlags(game) & SDL_WINDOW_INPUT_FOCUS) != 0) == want;
  };
  ASSERT_TRUE(focus(other, window, false)) << "the other window never took the focus";
  manager->poll_devices();  // access lost
  xdotool("mousemove_relative 30 0", SDL_MOUSEMOTION);  // still over the game's window
  manager->poll_devices();
  ASSERT_TRUE(focus(window, window, true)) << "the focus never came back";
  manager->poll_devices();
  EXPECT_EQ(mouse->get_delta(0, 0), 0.0f);  // no jump on the refocus
  xdotool("mousemove_relative 10 0", SDL_MOUSEMOTION);
  manager->poll_devices();
  EXPECT_EQ(mouse->get_delta(0, 0), 5.0f);
  SDL_DestroyWindow(other);
}

}  // namespace
}  // namespace zv
