// The attract loop in the whole program: the front end's press-start page left alone plays the demo
// table's next demo, whose end comes back to the front end, which plays the next one when left alone
// again. Each run is this test's binary started again in child mode, headless, in a copy of the
// sample game. The children keep what they saw in files: the levels that ran, in order, with their
// load times; the menu script's idle time after a press; per demo frame a hash of every entity's
// position, orientation and velocity; and the heap in use each time the front end came back.
//
// The demos are the engine's own recordings of a scripted player in each demo level (a child in
// record mode); ZV_RECORD_ATTRACT=1 writes fresh recordings over the checked-in ones. The children
// run on a clock of their frames (frame_clock), so play time is counted in frames and a demo plays
// as fast as the machine can: the soak plays ten minutes of the loop with the leak checker on (near
// four of wall time under the sanitizers; ZV_ATTRACT_SOAK_SECONDS asks for another length). The
// children's sound is the real layer on the
// loopback device, mixed a demo frame at a time while a demo plays.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ATTRACT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZV_ATTRACT_ASAN 1
#endif
#if defined(ZV_ATTRACT_ASAN)
#include <sanitizer/lsan_interface.h>
// The sanitizer runtime's count of the bytes its heap has handed out and not taken back.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "core/config/startup_options.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_names.h"
#include "hwl/input/input_api.h"
#include "hwl/program_entry.h"
#include "hwl/platform/sys_timer.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/yard_demo.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

using testing_support::key_hold;
using testing_support::press_held_keys;
using testing_support::scripted_keyboard_layer;

// The demo table's levels and the files of their demos.
struct demo_level {
  const char* scene;
  const char* package;
  const char* file;  // under data/
};
constexpr demo_level demo_levels[3] = {
    {"M1origin\\oricdemo", "levels\\oricdemo", "DEMO/ricdemo1.dem"},
    {"M2subway\\suaxdemo", "levels\\suaxdemo", "DEMO/uaxdemo1.dem"},
    {"m4venkar\\venbdemo", "levels\\venbdemo", "DEMO/enbdemo1.dem"},
};

// Demo frames recorded in each level (a demo runs at 20 frames a second).
constexpr int recorded_frames = 160;
// Keys of the default key table: W forward, D right, space jump, keypad 6 kick.
constexpr int key_forward = 23, key_right = 2, key_jump = 49, key_kick = 98;
// The front end's keyboard down key (the menu's control 147).
constexpr int key_menu_down = 85;

// The scripted player of each demo: the entry's run at the melee soldier, the hall's walk past the
// rifleman to the switch, the vault's run into the arena at the boss.
constexpr key_hold player_entry[] = {{8, 70, key_forward}, {40, 44, key_jump}, {72, 80, key_kick},
                                     {90, 96, key_kick}, {100, 150, key_forward}, {110, 130, key_right}};
constexpr key_hold player_hall[] = {{6, 60, key_forward}, {30, 58, key_right}, {64, 68, key_jump},
                                    {80, 140, key_forward}, {120, 126, key_kick}};
constexpr key_hold player_vault[] = {{4, 110, key_forward}, {50, 54, key_jump}, {112, 118, key_kick},
                                     {124, 130, key_kick}, {136, 150, key_forward}};

// The menu script's idle time (seconds on the press-start page without a press).
constexpr int idle_word = 232;
// The idle time the child puts the front end at, so that each wait takes a second, not twenty.
constexpr float idle_head_start = 19.0f;

// --- The child: one run of the program ---------------------------------------------------------------

using clock_type = std::chrono::steady_clock;
constexpr int heard_rate = 44100;

struct child_run {
  enum class kind { record, attract, soak } mode = kind::attract;
  int level = 0;        // the demo level recorded
  int demos_wanted = 0; // attract: demos to see played
  double soak_seconds = 0.0;
  std::string out;
  application_hooks app;
  std::FILE* events = nullptr;
  std::FILE* hashes = nullptr;
  pooled_string running;  // the level last seen running
  clock_type::time_point start, last_running;  // the run's start, the last frame a level ran
  double menu_since = 0.0;                     // the play time the front end's visit began
  int menu_visits = 0, menu_frame = 0, demos_started = 0, demo_frame = 0;
  double demo_frame_ms = 0.0, menu_frame_ms = 0.0;
  long demo_frames_timed = 0, menu_frames_timed = 0;
  bool quitting = false;
  aud_pc* sound = nullptr;
};
child_run run;

double seconds_since(clock_type::time_point t) { return std::chrono::duration<double>(clock_type::now() - t).count(); }

// The child's clock moves by a frame's time at each application frame (frame_clock).
constexpr uint32_t frame_ms = 16;
double play_seconds() { return static_cast<double>(testing_support::frame_clock::ms - 1000u) * 0.001; }

void write_frame_hashes() {
  world_dynamics_system* world = game::instance->world;
  if (world == nullptr) return;
  for (entity* e : world->entities) {
    if (e == nullptr) continue;
    const uint64_t h = testing_support::entity_state_hash(*e);
    std::fprintf(run.hashes, "%d %d %s/%s %016llx\n", run.demos_started, run.demo_frame, e->id.get_name().c_str(),
                 entity_flavor_name(e->flavor), static_cast<unsigned long long>(h));
  }
}

script_object* menu_script() {
  world_dynamics_system* w = game::instance->world;
  script_object* o = w != nullptr ? w->scripts.find_script_object(pooled_string("_menu")) : nullptr;
  return o != nullptr && o->static_data.size >= idle_word + 4 ? o : nullptr;
}

float idle_time() {
  script_object* o = menu_script();
  float f = -1.0f;
  if (o != nullptr) std::memcpy(&f, o->static_data.buffer.get() + idle_word, 4);
  return f;
}

void set_idle_time(float seconds) {
  if (script_object* o = menu_script()) std::memcpy(o->static_data.buffer.get() + idle_word, &seconds, 4);
}

// The heap in use: what the allocator holds for the program (the sanitizer's count under ASan).
size_t heap_in_use() {
#if defined(ZV_ATTRACT_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void quit() {
  run.quitting = true;
  game::instance->quit_requested = true;
}

// A level that has just come to run: its event, and what the run does on it.
void level_started(const game& g) {
  run.running = g.level_path_copy;
  const bool menu = g.level_path_copy == "M0menu\\menu";
  // The load time: from the last frame the level before ran to the first this one runs.
  std::fprintf(run.events, "level %s %s %.0f\n", g.level_path_copy.c_str(), g.level_package.c_str(),
               seconds_since(run.last_running) * 1000.0);
  if (menu) {
    ++run.menu_visits;
    run.menu_frame = 0;
    run.menu_since = play_seconds();
  } else {
    ++run.demos_started;
    run.demo_frame = 0;
  }
}

void frame() {
  game* g = game::instance;
  const bool menu = g->level_running && !g->level_change_requested && run.running == "M0menu\\menu";
  const bool demo_mode = demo_recorder::instance != nullptr && demo_recorder::instance->get_mode() != demo_recorder::mode_off;
  if (run.mode == child_run::kind::record) {
    static const struct {
      const key_hold* holds;
      size_t count;
    } players[] = {{player_entry, std::size(player_entry)}, {player_hall, std::size(player_hall)},
                   {player_vault, std::size(player_vault)}};
    for (int key : {key_forward, key_right, key_jump, key_kick}) {
      bool down = false;
      for (size_t i = 0; i < players[run.level].count; ++i) {
        const key_hold& h = players[run.level].holds[i];
        down = down || (h.key == key && run.demo_frame >= h.from && run.demo_frame < h.to);
      }
      scripted_keyboard_layer::devices->keyboard.set(key, down && demo_mode ? 1.0f : 0.0f);
    }
  } else {
    // The first visit of the front end presses down once on the press-start page.
    const bool press = run.menu_visits == 1 && menu && run.menu_frame == 5;
    scripted_keyboard_layer::devices->keyboard.set(key_menu_down, press ? 1.0f : 0.0f);
  }
  const clock_type::time_point before = clock_type::now();
  testing_support::frame_clock::advance(frame_ms);
  run.app.frame();
  // A demo frame's sound, mixed only while a demo runs: the front end's frames come as fast as the
  // machine makes them, and what they mixed would carry into the demo.
  static std::vector<float> mixed(static_cast<size_t>(heard_rate / 20));
  if (demo_recorder::instance != nullptr && demo_recorder::instance->get_mode() != demo_recorder::mode_off) {
    run.sound->render(mixed.data(), heard_rate / 20);
  }
  const double ms = seconds_since(before) * 1000.0;
  const bool running = g->level_running && !g->level_change_requested;
  if (running && g->level_path_copy != run.running) level_started(*g);
  if (running) run.last_running = clock_type::now();
  if (run.quitting) return;

  if (run.mode == child_run::kind::record) {
    if (demo_mode && ++run.demo_frame == recorded_frames) quit();
    return;
  }
  if (menu && g->level_running) {
    ++run.menu_frame;
    if (run.menu_frame > 12) {
      run.menu_frame_ms += ms;
      ++run.menu_frames_timed;
    }
    if (run.menu_visits == 1 && run.menu_frame == 5) set_idle_time(idle_head_start);
    if (run.menu_visits == 1 && run.menu_frame == 8) std::fprintf(run.events, "idle_after_press %g\n", idle_time());
    if (run.menu_frame == 10) {
      std::fprintf(run.events, "memory %.1f %zu %zu %.1f\n", play_seconds(), heap_in_use(), resident_bytes(),
                   seconds_since(run.start));
      const bool done = run.mode == child_run::kind::soak ? play_seconds() >= run.soak_seconds
                                                         : run.demos_started >= run.demos_wanted;
      if (done) {
#if defined(ZV_ATTRACT_ASAN)
        std::fprintf(run.events, "leak_check %d\n", __lsan_do_recoverable_leak_check());
#endif
        quit();
        return;
      }
      set_idle_time(idle_head_start);
    }
    // A front end that stays (no demo started) ends the run after a few seconds.
    if (run.menu_frame > 10 && play_seconds() - run.menu_since > 6.0) {
      std::fprintf(run.events, "stayed idle %g\n", idle_time());
      quit();
      return;
    }
  }
  if (!menu && demo_mode && g->level_running) {
    write_frame_hashes();
    ++run.demo_frame;
    run.demo_frame_ms += ms;
    ++run.demo_frames_timed;
  }
  // Never reached: a run that stops cycling ends all the same.
  if (seconds_since(run.start) > 480.0 || play_seconds() > run.soak_seconds + 600.0) quit();
}

// Modes: "record <level>", "attract <demos>", "soak <seconds>".
int child_main(const char* mode, const char* arg, const char* work, const char* out) {
  if (chdir(work) != 0) return 2;
  run.out = out;
  run.mode = std::strcmp(mode, "record") == 0    ? child_run::kind::record
             : std::strcmp(mode, "soak") == 0 ? child_run::kind::soak
                                              : child_run::kind::attract;
  run.level = std::atoi(arg) % 3;
  run.demos_wanted = std::atoi(arg);
  run.soak_seconds = run.mode == child_run::kind::soak ? std::atof(arg) : 0.0;
  run.events = std::fopen((run.out + "/events.txt").c_str(), "w");
  run.hashes = std::fopen((run.out + "/hashes.txt").c_str(), "w");
  if (run.events == nullptr || run.hashes == nullptr) return 3;
  testing_support::install_headless_layers();
  // Sound on the loopback device, mixed by the child a demo frame's worth at a time: which sounds
  // still play (and so what the AIs and sound groups choose) follows the game's frames, not the
  // wall clock of a busy machine.
  static aud_pc sound{aud_output_options{aud_output_options::device_kind::loopback, 1, heard_rate}};
  set_aud_layer(&sound);
  run.sound = &sound;
  run.start = run.last_running = clock_type::now();
  testing_support::frame_clock::install();

  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  options.application.create = [] {
    if (run.mode == child_run::kind::record) {
      startup_options::instance->strings[startup_string::SCENE_NAME] = demo_levels[run.level].scene;
      startup_options::instance->strings[startup_string::STASH_NAME] = demo_levels[run.level].package;
      startup_options::instance->ints[startup_int::RECORD_DEMO] = 1;
    }
    run.app.create();
  };
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = scripted_keyboard_layer::install;
  const int rc = program_entry("", options);
  collision_bank::shutdown();
  if (run.demo_frames_timed > 0) std::fprintf(run.events, "demo_frame_ms %.2f\n", run.demo_frame_ms / run.demo_frames_timed);
  if (run.menu_frames_timed > 0) std::fprintf(run.events, "menu_frame_ms %.2f\n", run.menu_frame_ms / run.menu_frames_timed);
  std::fclose(run.events);
  std::fclose(run.hashes);
  return rc;
}

// --- The test ----------------------------------------------------------------------------------------

std::vector<std::vector<std::string>> read_lines(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (!w.empty()) lines.push_back(w);
  }
  return lines;
}

std::vector<std::vector<std::string>> events_named(const std::string& folder, const char* name) {
  std::vector<std::vector<std::string>> found;
  for (auto& l : read_lines(folder + "/events.txt"))
    if (l[0] == name) found.push_back(l);
  return found;
}

// A copy of the game with the checked-in demos in its data folder (the build copies them there).
struct game_copy {
  testing_support::temp_folder dir;
  std::string game = dir.path() + "/game";
  game_copy() {
    testing_support::copy_game_folder(game);
    std::filesystem::create_directories(game + "/data/DEMO");
  }
  std::string out(const std::string& name) const {
    const std::string o = dir.path() + "/" + name;
    std::filesystem::create_directories(o);
    return o;
  }
};

int run_child(const char* mode, const std::string& arg, const std::string& game, const std::string& out) {
  return testing_support::run_self({"--attract-child", mode, arg, game, out}, out + "/child.log");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The scene of each level event, in order.
std::vector<std::string> levels_run(const std::string& out) {
  std::vector<std::string> levels;
  for (auto& l : events_named(out, "level")) levels.push_back(l[1] + " " + l[2]);
  return levels;
}

// Each demo's frames: demo number to (frame, entity, hash) lines.
std::map<int, std::vector<std::string>> demo_hashes(const std::string& out) {
  std::map<int, std::vector<std::string>> demos;
  for (auto& l : read_lines(out + "/hashes.txt")) demos[std::stoi(l[0])].push_back(l[1] + " " + l[2] + " " + l[3]);
  return demos;
}

// The checked-in demos are what the engine records of the scripted player in each level: recorded
// again here, they are the same bytes (ZV_RECORD_ATTRACT=1 writes the new ones over them).
TEST(AttractLoop, each_demo_is_the_engine_s_recording_of_the_scripted_player) {
  const std::string source = std::string(ZV_TEST_DATA) + "/../../../data/";
  const bool write = std::getenv("ZV_RECORD_ATTRACT") != nullptr;
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(demo_levels[level].scene);
    game_copy copy;
    std::filesystem::remove(copy.game + "/data/" + demo_levels[level].file);
    const std::string out = copy.out("record");
    ASSERT_EQ(run_child("record", std::to_string(level), copy.game, out), 0) << read_file(out + "/child.log");
    ASSERT_EQ(levels_run(out), std::vector<std::string>{std::string(demo_levels[level].scene) + " " +
                                                        demo_levels[level].package});
    const std::string recorded = read_file(copy.game + "/data/" + demo_levels[level].file);
    // More than the coded stream's empty margin and the end word: the player's keys are in it.
    ASSERT_GT(recorded.size(), static_cast<size_t>(124));
    if (write) std::ofstream(source + demo_levels[level].file, std::ios::binary) << recorded;
    EXPECT_EQ(recorded, read_file(source + demo_levels[level].file)) << "the checked-in demo is not the recording";
  }
}

TEST(AttractLoop, the_idle_front_end_plays_each_demo_to_its_end_and_comes_back_between_them) {
  game_copy copy;
  for (const demo_level& d : demo_levels) ASSERT_TRUE(std::filesystem::exists(copy.game + "/data/" + d.file)) << d.file;
  const std::string out = copy.out("attract");
  ASSERT_EQ(run_child("attract", "4", copy.game, out), 0) << read_file(out + "/child.log");
  // The table's three demos in turn, then the first again; the front end between them.
  const std::vector<std::string> expected = {
      "M0menu\\menu bonus\\menu",        "M1origin\\oricdemo levels\\oricdemo", "M0menu\\menu bonus\\menu",
      "M2subway\\suaxdemo levels\\suaxdemo", "M0menu\\menu bonus\\menu",        "m4venkar\\venbdemo levels\\venbdemo",
      "M0menu\\menu bonus\\menu",        "M1origin\\oricdemo levels\\oricdemo", "M0menu\\menu bonus\\menu"};
  EXPECT_EQ(levels_run(out), expected) << read_file(out + "/child.log");
  // The press on the press-start page started the idle time again.
  auto idle = events_named(out, "idle_after_press");
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_LT(std::stof(idle[0][1]), 1.0f);
  // Each demo played to its end: as many frames as were recorded (give or take the frames around
  // the load), and its hero moved.
  const auto demos = demo_hashes(out);
  ASSERT_EQ(demos.size(), 4u);
  for (const auto& [number, lines] : demos) {
    SCOPED_TRACE(number);
    int last = 0;
    std::string hero_first, hero_last;
    for (const std::string& l : lines) {
      std::istringstream w(l);
      int f;
      std::string name, hash;
      w >> f >> name >> hash;
      last = f;
      if (name.rfind("HERO/", 0) == 0) (hero_first.empty() ? hero_first : hero_last) = hash;
    }
    EXPECT_NEAR(last, recorded_frames, 4);
    EXPECT_FALSE(hero_first.empty());
    EXPECT_NE(hero_first, hero_last) << "the hero did not move";
  }
}

// play_next_demo starts nothing while one of the table's demos is missing: the front end stays, and
// its idle time starts again.
TEST(AttractLoop, without_a_demo_file_the_front_end_stays_and_waits_again) {
  game_copy copy;
  std::filesystem::remove(copy.game + "/data/" + demo_levels[0].file);
  const std::string out = copy.out("stays");
  ASSERT_EQ(run_child("attract", "1", copy.game, out), 0) << read_file(out + "/child.log");
  EXPECT_EQ(levels_run(out), std::vector<std::string>{"M0menu\\menu bonus\\menu"});
  auto stayed = events_named(out, "stayed");
  ASSERT_EQ(stayed.size(), 1u) << read_file(out + "/events.txt");
  // Twenty seconds were reached a second or so after the head start, and the count began again.
  EXPECT_GE(std::stof(stayed[0][2]), 0.0f);
  EXPECT_LT(std::stof(stayed[0][2]), 8.0f);
}

// Each program starts from its own clock seed and goes through the front end first; the demos must
// not show it.
TEST(AttractLoop, each_demo_played_in_two_fresh_programs_gives_the_same_hashes_at_every_frame) {
  game_copy copy;
  const std::string first = copy.out("first"), second = copy.out("second");
  ASSERT_EQ(run_child("attract", "3", copy.game, first), 0) << read_file(first + "/child.log");
  ASSERT_EQ(run_child("attract", "3", copy.game, second), 0) << read_file(second + "/child.log");
  const auto a = demo_hashes(first), b = demo_hashes(second);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  for (const auto& [number, lines] : a) {
    SCOPED_TRACE(demo_levels[number - 1].scene);
    const std::vector<std::string>& other = b.at(number);
    ASSERT_GT(lines.size(), static_cast<size_t>(recorded_frames));
    for (size_t i = 0; i < lines.size() && i < other.size(); ++i) ASSERT_EQ(lines[i], other[i]) << "line " << i;
    EXPECT_EQ(lines.size(), other.size());
  }
}

// The soak: the leak checker on in the child. The check runs in the program at the soak's end, back
// in the front end (its report would go to the log); the one at the exit is off, as for every
// child, for the driver's threads that are still winding down then.
int run_soak_child(const std::string& seconds, const std::string& game, const std::string& out) {
  const std::string self = testing_support::self_path();
  const std::string log = out + "/child.log";
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("ASAN_OPTIONS", "detect_leaks=1:leak_check_at_exit=0", 1);
    // The GL driver draws on the program's thread: its worker threads' buffers, in flight or not
    // when the heap is read, would swing the figure by megabytes from one reading to the next.
    setenv("LP_NUM_THREADS", "0", 1);
    if (std::freopen(log.c_str(), "w", stdout) == nullptr || std::freopen(log.c_str(), "a", stderr) == nullptr) _exit(4);
    execl(self.c_str(), self.c_str(), "--attract-child", "soak", seconds.c_str(), game.c_str(), out.c_str(), nullptr);
    _exit(5);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AttractLoop, the_loop_played_for_minutes_holds_its_memory_flat_and_leaks_nothing) {
  const char* asked = std::getenv("ZV_ATTRACT_SOAK_SECONDS");
  const double seconds = asked != nullptr ? std::atof(asked) : 600.0;
  game_copy copy;
  const std::string out = copy.out("soak");
  const auto began = clock_type::now();
  ASSERT_EQ(run_soak_child(std::to_string(seconds), copy.game, out), 0) << read_file(out + "/child.log");
  const double wall = seconds_since(began);
  const std::string log = read_file(out + "/child.log");
  EXPECT_EQ(log.find("LeakSanitizer"), std::string::npos) << log;
#if defined(ZV_ATTRACT_ASAN)
  auto leaks = events_named(out, "leak_check");
  ASSERT_EQ(leaks.size(), 1u);
  EXPECT_EQ(leaks[0][1], "0");
#endif
  // The heap each time the front end came back, after the first minute.
  auto memory = events_named(out, "memory");
  std::vector<double> later;
  double at_minute = 0.0;
  for (auto& m : memory) {
    if (std::stod(m[1]) < 60.0) continue;
    if (later.empty()) at_minute = std::stod(m[2]);
    later.push_back(std::stod(m[2]));
  }
  ASSERT_GE(later.size(), 2u) << "the front end came back too rarely to tell";
  double high = at_minute;
  for (double v : later) high = std::max(high, v);
  // Flat: no more than 2 MiB or 2% over the first minute's.
  EXPECT_LE(high - at_minute, std::max(2.0 * 1024 * 1024, at_minute * 0.02))
      << "from " << at_minute << " to " << high << " bytes";
  // The figures: the demo levels' load times, the frame times, the heap at one minute and at the end.
  double load_ms = 0.0;
  int loads = 0;
  for (auto& l : events_named(out, "level"))
    if (l[1] != "M0menu\\menu") load_ms += std::stod(l[3]), ++loads;
  auto demo_ms = events_named(out, "demo_frame_ms");
  auto menu_ms = events_named(out, "menu_frame_ms");
  std::printf("attract soak: %.0f s of play asked, %.0f s of wall time, %d demos, demo level load %.0f ms, demo frame %s ms, "
              "menu frame %s ms, heap %.1f MiB at 1 min, %.1f MiB at the end, resident %s -> %s bytes\n",
              seconds, wall, loads, loads > 0 ? load_ms / loads : 0.0, demo_ms.empty() ? "?" : demo_ms[0][1].c_str(),
              menu_ms.empty() ? "?" : menu_ms[0][1].c_str(), at_minute / 1048576.0, later.back() / 1048576.0,
              memory.empty() ? "?" : memory.front()[3].c_str(), memory.empty() ? "?" : memory.back()[3].c_str());
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--attract-child") == 0) return zv::child_main(argv[2], argv[3], argv[4], argv[5]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
