// The sample game played as a player plays it, off the scripted path the other whole-program tests
// take: the program (this test's binary started again in child mode, with the program's own layers:
// the renderer on its window, the SDL input layer, the sound layer) in a 640x480 window under a
// private X server, on the real clock (no frame clock), its keys pressed and held through the X
// server by xdotool for as long as a player holds them. The run goes through press start and NEW
// GAME, ten seconds of running forward, left and right into the walls, a jump and a fight, Escape to
// the pause menu and back, the pause menu's QUIT TO MENU, the options' music a quarter down and
// SAVE OPTIONS, QUIT, and a restart. The child writes a line of the program's state every frame
// (the level, the menu's page, the pause, the hero's and the chase camera's places and rooms, the
// objective line) and keeps a frame when the test asks; the test drives the keys by what the lines
// say and checks them and the frames afterwards. The run is made twice: at the program's own pace
// and with every frame stretched to a fifteenth of a second, as on a loaded machine. Skipped
// without Xvfb or xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "frontend/widgets/widget.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/input/input_layer.h"
#include "hwl/input/key_binding_tables.h"
#include "hwl/platform/main_window.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_api.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/sound/bink.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/yard_demo.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

// --- The child: the program, writing its state -------------------------------------------------------

struct child_run {
  std::string out;
  application_hooks app;
  gl_backend* device = nullptr;
  std::FILE* state = nullptr;
  int frame = 0;
  int fps = 0;  // 0: the program's own pace
};
child_run run;

bool in_level(const char* path) {
  const game* g = game::instance;
  return g != nullptr && g->level_running && !g->level_change_requested && g->level_path_copy == pooled_string(path);
}

// A static word of a script object of the level, as a number; -1 without it.
float script_word(const char* object, int offset) {
  world_dynamics_system* w = game::instance != nullptr ? game::instance->world : nullptr;
  script_object* o = w != nullptr ? w->scripts.find_script_object(pooled_string(object)) : nullptr;
  if (o == nullptr || o->static_data.size < offset + 4) return -1.0f;
  uint32_t word;
  std::memcpy(&word, o->static_data.buffer.get() + offset, 4);
  return vm_stack::to_float(word);
}

// Whether a widget the level's scripts made shows a text that begins with `text`.
bool shown_text(const widget* w, const char* text) {
  if (w == nullptr) return false;
  if (w->is_shown() && w->get_text() != nullptr && std::strncmp(w->get_text(), text, std::strlen(text)) == 0) {
    return true;
  }
  for (const widget* child : w->children()) {
    if (shown_text(child, text)) return true;
  }
  return false;
}
bool shown_text(const char* text) {
  return game::instance != nullptr && shown_text(dynamic_cast<const widget*>(game::instance->script_widget_layer), text);
}

const char* region_at(const vector3d& p) {
  world_dynamics_system* w = game::instance != nullptr ? game::instance->world : nullptr;
  terrain* rooms = w != nullptr ? w->level_terrain_data : nullptr;
  level_region_entry* e = rooms != nullptr ? rooms->find_region_entry(p) : nullptr;
  return e != nullptr ? e->get_region()->get_name().c_str() : "solid";
}

// One line of what the program shows now: key and value pairs.
void write_state() {
  const game* g = game::instance;
  const bool menu = in_level("M0menu\\menu"), story = in_level("M1origin\\origin_a");
  // Milliseconds of the real clock since the child's start.
  static const auto started = std::chrono::steady_clock::now();
  const long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  std::fprintf(run.state, "f %d ms %ld lvl %s", run.frame, ms, menu ? "menu" : story ? "story" : "-");
  std::fprintf(run.state, " music %.3f paused %d", audGetTypeVolume(2), g != nullptr && g->paused ? 1 : 0);
  if (menu) {
    std::fprintf(run.state, " page %d asks %d saved %d start_load %d", static_cast<int>(script_word("_menu", 24)),
                 static_cast<int>(script_word("_menu", 196)), static_cast<int>(script_word("_menu", 76)),
                 static_cast<int>(script_word("_menu", 240)));
  }
  if (story && g->world != nullptr) {
    entity* hero = g->world->heroes[0];
    entity* camera = g->world->hero_cameras[0];
    if (hero != nullptr && camera != nullptr) {
      const vector3d h = hero->get_abs_position(), c = camera->get_abs_position();
      const vector3d facing = hero->get_abs_po()->get_z_facing();
      const zelvan_locomotion* l = testing_support::hero_locomotion(hero);
      std::fprintf(run.state, " hero %.3f %.3f %.3f %.3f %.3f %s mode %d cam %.3f %.3f %.3f %s", h.x, h.y, h.z, facing.x,
                   facing.z, region_at(h), l != nullptr ? static_cast<int>(l->current_mode) : -9, c.x, c.y, c.z,
                   region_at(c));
    }
    std::fprintf(run.state, " pm %d obj %d", shown_text("PAUSED") && shown_text("RESUME") ? 1 : 0,
                 shown_text("Objective:") ? 1 : 0);
  }
  std::fprintf(run.state, "\n");
}

// The frame the test asked for (its name in snap.req), kept as NAME.rgba.
void keep_asked_frame() {
  const std::string request = run.out + "/snap.req";
  if (access(request.c_str(), F_OK) != 0) return;
  std::ifstream in(request);
  std::string name;
  in >> name;
  in.close();
  if (name.empty()) return;
  testing_support::write_frame(*run.device, run.out + "/" + name + ".rgba");
  std::remove(request.c_str());
  std::fprintf(run.state, "snap %s\n", name.c_str());
}

void frame() {
  const auto began = std::chrono::steady_clock::now();
  ++run.frame;
  run.app.frame();
  write_state();
  keep_asked_frame();
  std::fflush(run.state);
  // A machine that draws only fifteen frames a second: each frame takes a fifteenth of a second.
  if (run.fps > 0) std::this_thread::sleep_until(began + std::chrono::microseconds(1000000 / run.fps));
}

int child_main(const char* work, const char* out, int fps) {
  if (chdir(work) != 0) return 2;
  run.out = out;
  run.fps = fps;
  run.state = std::fopen((run.out + "/state.txt").c_str(), "w");
  if (run.state == nullptr) return 3;
  // The program's own layers, as its main installs them.
  static gl_backend device;
  run.device = &device;
  gfx_install_renderer(&device);
  static aud_pc sound;
  set_aud_layer(&sound);
  install_game_services();
  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = [] {
    static key_binding_tables bindings;
    key_bindings::instance = &bindings;
    bindings.load();
    install_sdl_input_layer(static_cast<SDL_Window*>(window_holder::instance->window), window_holder::instance->windowed);
  };
  options.set_movie_sound_system = bink_set_sound_system;
  const int rc = program_entry("-w", options);
  collision_bank::shutdown();
  std::fclose(run.state);
  return rc;
}

// --- The test: a player at the keyboard ----------------------------------------------------------------

// One line of the child's state.
struct state_line {
  std::map<std::string, std::string> values;
  std::vector<std::string> hero, cam;  // x y z (facing x, z, region, and mode / region)
  std::string snap;

  std::string get(const std::string& key) const {
    auto it = values.find(key);
    return it != values.end() ? it->second : "";
  }
  int num(const std::string& key, int otherwise = -99) const {
    const std::string v = get(key);
    return v.empty() ? otherwise : std::atoi(v.c_str());
  }
  float real(const std::string& key) const { return static_cast<float>(std::atof(get(key).c_str())); }
  bool has_hero() const { return hero.size() >= 6 && cam.size() >= 4; }
  vector3d hero_at() const { return {std::stof(hero[0]), std::stof(hero[1]), std::stof(hero[2])}; }
  vector3d cam_at() const { return {std::stof(cam[0]), std::stof(cam[1]), std::stof(cam[2])}; }
  float facing_x() const { return std::stof(hero[3]); }
  float facing_z() const { return std::stof(hero[4]); }
  const std::string& hero_region() const { return hero[5]; }
  const std::string& cam_region() const { return cam[3]; }
};

state_line parse(const std::string& text) {
  state_line l;
  std::istringstream in(text);
  std::string key;
  while (in >> key) {
    if (key == "snap") {
      in >> l.snap;
    } else if (key == "hero") {
      for (int i = 0; i < 6; ++i) {
        std::string v;
        in >> v;
        l.hero.push_back(v);
      }
    } else if (key == "cam") {
      for (int i = 0; i < 4; ++i) {
        std::string v;
        in >> v;
        l.cam.push_back(v);
      }
    } else {
      std::string v;
      in >> v;
      l.values[key] = v;
    }
  }
  return l;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private X server. Other programs' X servers on the machine may share the abstract sockets of
// the display numbers (one per network namespace, not per folder), so a display can be answered by
// another server than the one started: each try takes a number of its own and is kept only when
// the server answering it has this one's screen size, a width no other process asks for.
class x_server {
public:
  bool start() {
    const int width = 1024 + 8 * (1 + static_cast<int>(getpid() % 60));
    const std::string screen = std::to_string(width) + "x776x24", geometry = std::to_string(width) + " 776";
    for (int attempt = 0; attempt < 12; ++attempt) {
      const int number = 100 + static_cast<int>((getpid() * 7 + attempt * 131) % 800);
      const std::string display = ":" + std::to_string(number);
      pid_ = fork();
      if (pid_ == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid_ < 0) return false;
      // Answering, with this server's screen: a loaded machine can take a while to start it.
      for (int wait = 0; wait < 100; ++wait) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;  // it ended: the number was taken
          break;
        }
        const std::string answer = run("DISPLAY=" + display + " xdotool getdisplaygeometry 2>/dev/null");
        if (answer.rfind(geometry, 0) == 0) {
          display_ = display;
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      stop();
    }
    return false;
  }
  ~x_server() { stop(); }
  const std::string& display() const { return display_; }

private:
  static std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
      pclose(p);
    }
    return out;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

bool have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

// The program running in its window, the lines it wrote read as they come.
class player {
public:
  player(const x_server& x, const std::string& game, const std::string& out, int fps) : x_(x), out_(out) {
    std::filesystem::create_directories(out);
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", x.display().c_str(), 1);
      // The whole program ends while the driver's threads wind down; its leaks are checked elsewhere.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      const std::string log = out + "/child.log";
      if (std::freopen(log.c_str(), "w", stdout) == nullptr || std::freopen(log.c_str(), "a", stderr) == nullptr) _exit(4);
      const std::string self = testing_support::self_path(), rate = std::to_string(fps);
      execl(self.c_str(), self.c_str(), "--player-child", game.c_str(), out.c_str(), rate.c_str(), static_cast<char*>(nullptr));
      _exit(5);
    }
  }
  ~player() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The lines written so far, the last one kept.
  void read_lines() {
    std::ifstream in(out_ + "/state.txt", std::ios::binary);
    in.seekg(offset_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      offset_ += static_cast<std::streamoff>(line.size() + 1);
      state_line l = parse(line);
      if (!l.snap.empty()) {
        snaps_.push_back(l.snap);
        continue;
      }
      lines_.push_back(l);
    }
  }
  bool running() {
    if (ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return !ended_;
  }
  // Waits (by the clock, however slow the machine) until the last line satisfies `ok`; false when
  // the time runs out or the program ends first.
  bool wait_for(const std::function<bool(const state_line&)>& ok, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
      read_lines();
      if (!lines_.empty() && ok(lines_.back())) return true;
      if (!running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Frames of the level `lvl` drawn after the first one seen now: waits until n more went by.
  bool wait_frames(int n, double seconds = 120) {
    read_lines();
    const int from = lines_.empty() ? 0 : lines_.back().num("f");
    return wait_for([&](const state_line& l) { return l.num("f") >= from + n; }, seconds);
  }
  int frame_now() {
    read_lines();
    return lines_.empty() ? 0 : lines_.back().num("f");
  }
  // The frame drawn next kept as NAME.rgba.
  bool snap(const std::string& name) {
    std::ofstream(out_ + "/snap.req") << name;
    const size_t before = snaps_.size();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      read_lines();
      for (size_t i = before; i < snaps_.size(); ++i) {
        if (snaps_[i] == name) return true;
      }
      if (!running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits for the program's end and its exit code; when it still runs after `seconds` it is ended
  // as a window close ends it (SIGTERM becomes a quit message).
  int finish(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (running()) {
      stopped_ = true;
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      ended_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    read_lines();
    return exit_code_;
  }

  // xdotool on the program's window, which has the keyboard focus (keys go through the X server's
  // test extension, as a keyboard's do).
  bool xdo(const std::string& words) const {
    const std::string command = "DISPLAY=" + x_.display() + " xdotool " + words;
    std::ofstream(out_ + "/xdotool.log", std::ios::app) << command << "\n";
    return std::system((command + " >>" + out_ + "/xdotool.log 2>&1").c_str()) == 0;
  }
  // The window takes the focus once it is mapped, which can come a while after its first frames.
  bool focus() const {
    for (int tries = 0; tries < 40; ++tries) {
      if (xdo("search --name '^Zelvan$' windowfocus --sync")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
  }
  void hold(const std::string& keys, double seconds) const {
    std::string down, up;
    std::istringstream in(keys);
    for (std::string k; in >> k;) {
      down += " keydown " + k;
      up = " keyup " + k + up;
    }
    xdo(down);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    xdo(up);
  }
  // A key tapped as a player taps it, long enough for a frame at fifteen a second to see it.
  void tap(const std::string& key) const { hold(key, 0.2); }

  const std::vector<state_line>& lines() const { return lines_; }
  const std::string& out() const { return out_; }
  // Whether finish had to end it; the exit code once it ended.
  bool stopped() const { return stopped_; }
  int exit_code() const { return exit_code_; }
  std::string log() const { return read_file(out_ + "/child.log"); }

private:
  const x_server& x_;
  std::string out_;
  pid_t pid_ = -1;
  bool ended_ = false, stopped_ = false;
  int exit_code_ = -1;
  std::streamoff offset_ = 0;
  std::vector<state_line> lines_;
  std::vector<std::string> snaps_;
};

bool in_menu_page(const state_line& l, int page) { return l.get("lvl") == "menu" && l.num("page") == page; }
bool story_running(const state_line& l) { return l.get("lvl") == "story" && l.has_hero(); }

// What a run of the scenario found.
struct run_result {
  bool ran = false;           // the X server was there
  std::string failure;        // the first step that did not happen, and the child's log
  std::vector<state_line> lines;
  int run_from = -1, run_to = -1;  // the frames of the ten seconds' run forward
  int story_from = -1, story_to = -1;
  int exit_code = -1, restart_exit_code = -1;
  bool quit_by_itself = false;
  float music_saved = -1.0f, music_at_restart = -1.0f;
  int restart_load = -99;
  std::string out;
};

// The scenario, in the game folder `game`, the child's output in `out`.
run_result play_scenario(const std::string& game, const std::string& out, int fps) {
  run_result r;
  r.out = out;
  x_server x;
  if (!x.start()) {
    r.failure = "the X server did not start";
    return r;
  }
  r.ran = true;
  player p(x, game, out, fps);
  auto fail = [&](const std::string& step) {
    r.failure = step + (p.running() ? "" : " (the program ended with " + std::to_string(p.exit_code()) + ")") + "\n" + p.log();
    r.lines = p.lines();
    return r;
  };
  // A loaded machine can take minutes to start a sanitized build and load a level: the waits are
  // by the clock, and long.
  if (!p.wait_for([](const state_line& l) { return in_menu_page(l, 0); }, 300)) return fail("the press-start page");
  if (!p.focus()) return fail("the window's focus\n" + read_file(out + "/xdotool.log"));
  p.wait_frames(10);
  for (int tries = 0; tries < 5 && !in_menu_page(p.lines().back(), 1); ++tries) {
    p.tap("Return");
    p.wait_for([](const state_line& l) { return in_menu_page(l, 1); }, 10);
  }
  if (!in_menu_page(p.lines().back(), 1)) return fail("press start: the main menu");
  p.wait_frames(5);
  p.tap("Return");  // NEW GAME, focused first
  if (!p.wait_for(story_running, 300)) return fail("NEW GAME: the story level");
  p.wait_frames(20);
  r.story_from = p.frame_now();
  if (!p.snap("story_start")) return fail("the story level's first frame");

  // Ten seconds of running forward; then left and right, into the walls beside the doors.
  p.wait_frames(5);
  r.run_from = p.frame_now();
  p.hold("w", 10.0);
  r.run_to = p.frame_now();
  p.hold("a", 2.0);
  p.hold("d", 3.0);
  p.hold("w d", 2.0);
  p.hold("w a", 2.0);
  // A jump; a fight with whoever comes (punches and kicks on the keypad).
  p.tap("space");
  p.wait_frames(10);
  for (int i = 0; i < 6; ++i) p.tap(i % 2 == 0 ? "KP_4" : "KP_6");
  p.wait_frames(5);
  if (!p.snap("before_pause")) return fail("the frame before the pause");

  // Escape to the pause menu and back.
  p.tap("Escape");
  if (!p.wait_for([](const state_line& l) { return l.num("paused") == 1 && l.num("pm") == 1; }, 30)) {
    return fail("Escape: the pause menu");
  }
  p.wait_frames(3);
  if (!p.snap("paused")) return fail("the pause menu's frame");
  p.tap("Escape");
  if (!p.wait_for([](const state_line& l) { return l.num("paused") == 0 && l.num("pm") == 0; }, 30)) {
    return fail("Escape again: back in the level");
  }
  p.wait_frames(10);
  r.story_to = p.frame_now();

  // The pause menu's QUIT TO MENU, once the pause control's cooldown is over (a press within it
  // does not pause).
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (int tries = 0; tries < 3 && !p.lines().back().num("pm"); ++tries) {
    p.tap("Escape");
    p.wait_for([](const state_line& l) { return l.num("pm") == 1; }, 10);
  }
  if (p.lines().back().num("pm") != 1) return fail("Escape: the pause menu again");
  p.wait_frames(3);
  p.tap("Down");
  p.wait_frames(3);
  p.tap("Down");
  p.wait_frames(3);
  p.tap("Return");
  if (!p.wait_for([](const state_line& l) { return in_menu_page(l, 0); }, 300)) return fail("QUIT TO MENU: the front end");

  // The options: the music a quarter down, SAVE OPTIONS; then QUIT.
  p.wait_frames(10);
  p.tap("Return");
  if (!p.wait_for([](const state_line& l) { return in_menu_page(l, 1); }, 30)) return fail("the main menu again");
  p.tap("Down");
  p.wait_frames(3);
  p.tap("Down");
  p.wait_frames(3);
  p.tap("Return");
  if (!p.wait_for([](const state_line& l) { return in_menu_page(l, 2); }, 30)) return fail("OPTIONS");
  p.tap("Left");
  p.wait_frames(3);
  p.tap("Down");
  p.wait_frames(3);
  p.tap("Down");
  p.wait_frames(3);
  p.tap("Return");
  if (!p.wait_for([](const state_line& l) { return l.num("asks") == 1; }, 30)) return fail("SAVE OPTIONS");
  p.wait_frames(3);
  r.music_saved = p.lines().back().real("music");
  if (p.lines().back().num("saved") != 1) return fail("SAVE OPTIONS: saved");
  p.tap("BackSpace");
  if (!p.wait_for([](const state_line& l) { return in_menu_page(l, 1); }, 30)) return fail("back to the main menu");
  for (int i = 0; i < 3; ++i) {
    p.tap("Up");
    p.wait_frames(3);
  }
  p.tap("Return");  // QUIT, round past NEW GAME
  r.exit_code = p.finish(120);
  r.quit_by_itself = !p.stopped();
  r.lines = p.lines();

  // The next start: the front end's options.
  player again(x, game, out + "/restart", fps);
  if (!again.wait_for([](const state_line& l) { return in_menu_page(l, 0); }, 300)) {
    r.failure = "the restart" + (again.running() ? "" : " (the program ended with " + std::to_string(again.exit_code()) + ")") +
                "\n" + again.log();
    return r;
  }
  again.wait_frames(5);
  r.music_at_restart = again.lines().back().real("music");
  r.restart_load = again.lines().back().num("start_load");
  r.restart_exit_code = again.finish(0);
  return r;
}

// The frame a run kept, or an empty one.
testing_support::kept_frame kept(const run_result& r, const char* name) {
  return testing_support::read_frame(r.out + "/" + name + ".rgba");
}

// Pixels in the rectangle [x0, x1) x [y0, y1) of the 640x480 picture (the frame at its own size)
// for which `is` holds.
int count_pixels(const testing_support::kept_frame& f, int x0, int y0, int x1, int y1,
                 const std::function<bool(int r, int g, int b)>& is) {
  if (f.width <= 0) return 0;
  const float sx = static_cast<float>(f.width) / 640.0f, sy = static_cast<float>(f.height) / 480.0f;
  int n = 0;
  for (int y = static_cast<int>(y0 * sy); y < static_cast<int>(y1 * sy) && y < f.height; ++y) {
    for (int x = static_cast<int>(x0 * sx); x < static_cast<int>(x1 * sx) && x < f.width; ++x) {
      const uint8_t* p = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
      n += is(p[0], p[1], p[2]) ? 1 : 0;
    }
  }
  return n;
}

class Player : public ::testing::TestWithParam<int> {
protected:
  static void SetUpTestSuite() {
    if (!have("Xvfb") || !have("xdotool")) return;
    folder = new testing_support::temp_folder;
    for (int fps : {0, 15}) {
      const std::string dir = folder->path() + "/fps" + std::to_string(fps);
      std::filesystem::create_directories(dir);
      testing_support::copy_game_folder(dir + "/game");
      std::filesystem::remove_all(dir + "/game/SavedGames0");
      runs[fps] = play_scenario(dir + "/game", dir + "/out", fps);
    }
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void SetUp() override {
    if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    ASSERT_TRUE(runs[GetParam()].ran) << runs[GetParam()].failure;
  }
  const run_result& result() { return runs[GetParam()]; }
  // The story level's lines from frame `from` to frame `to`.
  std::vector<const state_line*> story_lines(int from, int to) const {
    std::vector<const state_line*> out;
    for (const state_line& l : runs[GetParam()].lines) {
      const int f = l.num("f");
      if (f >= from && f <= to && story_running(l)) out.push_back(&l);
    }
    return out;
  }

  static inline testing_support::temp_folder* folder = nullptr;
  static inline std::map<int, run_result> runs;
};

TEST_P(Player, the_scenario_runs_through_and_the_program_ends_by_its_quit) {
  ASSERT_TRUE(result().failure.empty()) << result().failure;
  EXPECT_TRUE(result().quit_by_itself) << "QUIT in the main menu ended the program";
  EXPECT_EQ(result().exit_code, 0);
  EXPECT_EQ(result().restart_exit_code, 0) << "the restart, closed";
}

// Whether a point lies inside the rooms as they are drawn: the row of rooms from x -12 to 24 and z
// -6 to 6, three high, the arena (beyond x 12) five.
bool in_drawn_rooms(const vector3d& p) {
  const float ceiling = p.x > 12.0f ? 5.0f : 3.0f;
  return p.x > -12.0f && p.x < 24.0f && p.z > -6.0f && p.z < 6.0f && p.y > 0.0f && p.y < ceiling;
}

// While the hero runs along the floor the camera stays behind and above him; in every frame of the
// level it is inside the rooms as they are drawn, and it swings round him fast only now and then (a
// resting mouse turns nothing: a camera turned by the cursor's place faced a new way every frame).
TEST_P(Player, the_camera_stays_behind_and_above_the_hero_and_inside_the_rooms) {
  ASSERT_TRUE(result().failure.empty()) << result().failure;
  int on_floor = 0, behind = 0, outside = 0, frames = 0, swings = 0;
  for (const state_line* l : story_lines(result().run_from, result().run_to)) {
    const vector3d h = l->hero_at(), c = l->cam_at();
    if (l->hero_region() != "solid" && l->num("mode") == static_cast<int>(zelvan_mode::RUN)) {
      ++on_floor;
      const float dx = c.x - h.x, dz = c.z - h.z, d = std::sqrt(dx * dx + dz * dz);
      const bool back = d > 0.1f && (dx * l->facing_x() + dz * l->facing_z()) / d < -0.3f;
      behind += back && c.y > h.y ? 1 : 0;
    }
  }
  // The camera's bearing from the hero, frame to frame, in radians a second of the real clock.
  const state_line* before = nullptr;
  auto bearing = [](const state_line& l) {
    const vector3d h = l.hero_at(), c = l.cam_at();
    return std::atan2(c.z - h.z, c.x - h.x);
  };
  for (const state_line* l : story_lines(result().story_from, result().story_to)) {
    if (l->cam_region() == "solid" || !in_drawn_rooms(l->cam_at())) {
      ++outside;
      ADD_FAILURE() << "frame " << l->num("f") << ": the camera at " << l->cam[0] << " " << l->cam[1] << " " << l->cam[2]
                    << " is outside the rooms (" << l->cam_region() << ")";
    }
    const float seconds = before != nullptr ? static_cast<float>(l->num("ms") - before->num("ms")) / 1000.0f : 0.0f;
    if (before != nullptr && before->num("paused") == 0 && l->num("paused") == 0 && seconds > 0.0f) {
      ++frames;
      float turn = std::fabs(bearing(*l) - bearing(*before));
      if (turn > 3.14159265f) turn = 2.0f * 3.14159265f - turn;
      swings += turn / seconds > 5.0f ? 1 : 0;
    }
    before = l;
  }
  EXPECT_GT(on_floor, 10) << "he ran along the floor";
  EXPECT_GE(behind, on_floor * 7 / 10) << behind << " of " << on_floor << " frames behind and above him";
  EXPECT_EQ(outside, 0);
  EXPECT_LE(swings, frames * 15 / 100) << swings << " of " << frames << " frames swung the camera round him at over 5 rad/s";
}

// Into the walls, up them and along the ceilings, through the doorways: the hero stays inside the
// rooms' bounds.
TEST_P(Player, the_hero_stays_inside_the_rooms) {
  ASSERT_TRUE(result().failure.empty()) << result().failure;
  int frames = 0;
  for (const state_line* l : story_lines(result().story_from, result().story_to)) {
    ++frames;
    const vector3d h = l->hero_at();
    const bool inside = l->hero_region() != "solid" && h.x > -12.0f && h.x < 24.0f && h.z > -6.0f && h.z < 6.0f &&
                        h.y > -0.5f && h.y < 5.0f;
    if (!inside) ADD_FAILURE() << "frame " << l->num("f") << ": the hero at " << h.x << " " << h.y << " " << h.z << " in "
                               << l->hero_region();
  }
  EXPECT_GT(frames, 50);
}

// Escape shows the pause menu over the level: its panel and entries are drawn.
TEST_P(Player, escape_shows_the_pause_menu) {
  ASSERT_TRUE(result().failure.empty()) << result().failure;
  const testing_support::kept_frame paused = kept(result(), "paused"), playing = kept(result(), "before_pause");
  ASSERT_GT(paused.width, 0);
  // The panel (140, 110)-(500, 360): a dark blue; the title and the entries over it, light.
  const int panel = count_pixels(paused, 150, 150, 490, 180, [](int r, int g, int b) { return b > r + 10 && b > g + 5 && b < 140; });
  const int text = count_pixels(paused, 200, 110, 440, 290, [](int r, int g, int b) { return r > 150 && g > 150; });
  EXPECT_GT(panel, 340 * 30 / 2) << "the panel's strip under the title";
  EXPECT_GT(text, 100) << "PAUSED and the entries";
  EXPECT_LT(count_pixels(playing, 150, 150, 490, 180, [](int r, int g, int b) { return b > r + 10 && b > g + 5 && b < 140; }),
            panel / 2)
      << "no panel before the pause";
}

// The level's first objective is drawn on its objective line at the top of the screen.
TEST_P(Player, the_first_objective_is_drawn) {
  ASSERT_TRUE(result().failure.empty()) << result().failure;
  const std::vector<const state_line*> lines = story_lines(result().story_from, result().story_from + 5);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front()->num("obj"), 1) << "the objective line is shown";
  const testing_support::kept_frame f = kept(result(), "story_start");
  ASSERT_GT(f.width, 0);
  // Its yellow letters, centred at (320, 44).
  EXPECT_GT(count_pixels(f, 200, 36, 440, 56, [](int r, int g, int b) { return r > 170 && g > 150 && b < 150; }), 40);
}

// SAVE OPTIONS keeps them with the game just played; the next start has them.
TEST_P(Player, the_options_saved_come_back_at_the_next_start) {
  ASSERT_TRUE(result().failure.empty()) << result().failure;
  EXPECT_NEAR(result().music_saved, 0.4f, 1e-3f) << "0.65 a quarter down";
  EXPECT_GE(result().restart_load, 1) << "the front end loaded the save at its start";
  EXPECT_NEAR(result().music_at_restart, result().music_saved, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Pace, Player, ::testing::Values(0, 15), [](const ::testing::TestParamInfo<int>& i) {
  return i.param == 0 ? std::string("own_pace") : "at_" + std::to_string(i.param) + "_frames_a_second";
});

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--player-child") == 0) {
    return zv::child_main(argv[2], argv[3], std::atoi(argv[4]));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
