#pragma once
// What the whole-program tests share: each run of the program is this test's own binary started
// again in a child mode of its own (run_self), headless on the real layers (install_headless_layers),
// and the child's input layer is made of devices the test scripts (scripted_input_layer). A child
// that notes what it saw in a facts file runs the program through run_facts_child. The frames a
// child keeps go through a file of their own (write_frame, read_frame); what runs of one demo must
// agree on is each entity's entity_state_hash.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/input/input_manager_impl.h"
#include "hwl/input/key_binding_tables.h"
#include "hwl/platform/main_loop.h"
#include "hwl/platform/sys_timer.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"

namespace zv::testing_support {

inline std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Runs this program again with args, its standard output and error into log; the child's exit
// code (128 + the signal when it was killed), -1 when it could not be run.
inline int run_self(const std::vector<std::string>& args, const std::string& log) {
  const std::string self = self_path();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(self.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The whole program ends while the driver's threads wind down; its leaks are checked elsewhere.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (std::freopen(log.c_str(), "w", stdout) == nullptr || std::freopen(log.c_str(), "a", stderr) == nullptr) _exit(4);
    execv(self.c_str(), argv.data());
    _exit(5);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Sets a flag of the game folder's "GAME.INI": its line rewritten, or a line added at the top of
// the "[flags]" group.
inline void set_game_flag(const std::string& game_folder, const std::string& key, bool on) {
  const std::string path = game_folder + "/GAME.INI";
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  const std::string wanted = key + " = " + (on ? "1" : "0");
  std::istringstream lines(text.str());
  std::string out, line;
  bool set = false;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    std::string name = eq == std::string::npos ? "" : line.substr(0, eq);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name == key) {
      line = wanted;
      set = true;
    }
    out += line + "\n";
  }
  if (!set) {
    const size_t group = out.find("[flags]\n");
    out = group == std::string::npos ? "[flags]\n" + wanted + "\n" + out
                                     : out.insert(group + 8, wanted + "\n");
  }
  std::ofstream(path, std::ios::binary) << out;
}

// A copy of the sample game for a whole-program test, without the start-up pages and movies
// (NO_INTRO): only the start-up's own test waits through them.
inline void copy_game_folder(const std::string& to) {
  std::filesystem::copy(ZV_GAME_DIR, to, std::filesystem::copy_options::recursive);
  set_game_flag(to, "NO_INTRO", true);
}

// The child's input layer: the key-binding tables loaded from Game.ini, and an input manager over
// a Devices (an input_device_source) made with the layer and deleted with it. install is the
// program entry's load_key_bindings.
template <class Devices>
struct scripted_input_layer {
  static inline Devices* devices = nullptr;
  static inline input_manager_impl* manager = nullptr;

  static void install() {
    static key_binding_tables bindings;
    key_bindings::instance = &bindings;
    bindings.load();
    input_layer_table t;
    t.load_controller_type = [] { return 0; };
    t.create = [] {
      devices = new Devices;
      manager = new input_manager_impl(devices);
      input_manager::instance = manager;
    };
    t.destroy = [] {
      delete manager;
      manager = nullptr;
      delete devices;
      devices = nullptr;
    };
    install_input_layer(t);
  }
};

// A child's input devices when the test scripts none.
struct no_devices : input_device_source {
  void enumerate(input_manager&) override {}
};

// The program's layers in a child with no display: the real GL renderer and sound layer, and the
// game's services. The device is the one the child's frames are read back from.
inline gl_backend& install_headless_layers() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  set_frames_read_back(true);  // the front end keeps its full rate
  static gl_backend device;
  gfx_install_renderer(&device);
  static aud_pc sound;
  set_aud_layer(&sound);
  install_game_services();
  return device;
}

// The program run to its end with the game's application, kept in `app` (the child's own steps
// call its create and frame): `create` in place of its create step, `frame` of its frame step and
// `load_key_bindings` for the input layer. Its exit code; the collision bank is shut down after it.
inline int run_game_program(application_hooks& app, void (*create)(), void (*frame)(), void (*load_key_bindings)()) {
  app = game_application_hooks();
  entry_options options;
  options.application = app;
  options.application.create = create;
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = load_key_bindings;
  const int rc = program_entry("-w", options);
  collision_bank::shutdown();
  return rc;
}

// A child that notes what it saw: its output folder, the game's application (its create and frame
// steps the child's own call), the device its frames are read back from and its facts file.
struct facts_child {
  std::string out;
  application_hooks app;
  gl_backend* device = nullptr;
  std::FILE* facts = nullptr;
};

// The child's program in the game folder `work`, writing into `out` (its facts into out/facts.txt):
// the headless layers, then `installed` when there is one, then run_game_program. Its exit code:
// the program's, 2 without the game folder, 3 without the file.
inline int run_facts_child(facts_child& run, const char* work, const char* out, void (*create)(), void (*frame)(),
                           void (*load_key_bindings)(), void (*installed)() = nullptr) {
  if (chdir(work) != 0) return 2;
  run.out = out;
  run.facts = std::fopen((run.out + "/facts.txt").c_str(), "w");
  if (run.facts == nullptr) return 3;
  run.device = &install_headless_layers();
  if (installed != nullptr) installed();
  const int rc = run_game_program(run.app, create, frame, load_key_bindings);
  std::fclose(run.facts);
  return rc;
}

// The entity of that name in the running program, if any.
inline entity* named(const char* name) {
  return entity_registry::instance != nullptr
             ? entity_registry::instance->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true)
             : nullptr;
}

// The frame on the device now into path: width, height, then the pixels; false when none was read.
inline bool write_frame(gl_backend& device, const std::string& path) {
  uint32_t w = 0, h = 0;
  node_vector<uint8_t> px;
  if (!device.read_back_buffer(px, w, h)) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&w), 4);
  out.write(reinterpret_cast<const char*>(&h), 4);
  out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
  return true;
}

struct kept_frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A frame write_frame kept; empty when the file is missing, short or its size out of reason.
inline kept_frame read_frame(const std::string& path) {
  kept_frame f;
  std::ifstream in(path, std::ios::binary);
  uint32_t w = 0, h = 0;
  in.read(reinterpret_cast<char*>(&w), 4);
  in.read(reinterpret_cast<char*>(&h), 4);
  if (!in || w == 0 || h == 0 || w > 4096 || h > 4096) return f;
  f.width = static_cast<int>(w), f.height = static_cast<int>(h);
  f.rgba.resize(static_cast<size_t>(w) * h * 4);
  in.read(reinterpret_cast<char*>(f.rgba.data()), static_cast<std::streamsize>(f.rgba.size()));
  if (!in) f = kept_frame{};
  return f;
}

// The frame at half its size, each pixel the mean of four: the golden pictures stay small.
inline kept_frame halved(const kept_frame& f) {
  kept_frame h;
  h.width = f.width / 2, h.height = f.height / 2;
  h.rgba.resize(static_cast<size_t>(h.width) * h.height * 4);
  for (int y = 0; y < h.height; ++y)
    for (int x = 0; x < h.width; ++x)
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int dx, int dy) {
          return f.rgba[(static_cast<size_t>(2 * y + dy) * f.width + 2 * x + dx) * 4 + c];
        };
        h.rgba[(static_cast<size_t>(y) * h.width + x) * 4 + c] =
            static_cast<uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
      }
  return h;
}

// The program's millisecond clock in a child: it moves only when the child advances it (a frame's
// time at each application frame) and to the end of each paced wait. Play time is then the frames'
// time, the same on a busy machine as on an idle one (what reads the clock, such as a pick-up's sound
// throttle, sees the same readings each run), and the game plays as fast as the machine can.
struct frame_clock {
  static inline uint32_t ms = 1000;
  static uint32_t read() { return ms; }
  static void sleep_until(uint32_t reading, float) {
    if (static_cast<int32_t>(reading - ms) > 0) ms = reading;
  }
  static void install() { set_ms_clock(read, sleep_until); }
  static void advance(uint32_t by) { ms += by; }
};

// A 64-bit FNV-1a hash of bytes, continued from h.
inline uint64_t fnv(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
constexpr uint64_t fnv_start = 1469598103934665603ull;

// What two runs of a demo must agree on for an entity at a frame: its position, orientation and
// velocities, bit for bit.
inline uint64_t entity_state_hash(entity& e) {
  uint64_t h = fnv_start;
  const vector3d p = e.get_abs_position();
  h = fnv(h, &p, sizeof p);
  if (const po* o = e.get_abs_po()) h = fnv(h, o->m, sizeof o->m);
  vector3d v, w;
  e.get_velocity(v);
  e.get_angular_velocity(w);
  h = fnv(h, &v, sizeof v);
  h = fnv(h, &w, sizeof w);
  return h;
}

}  // namespace zv::testing_support
