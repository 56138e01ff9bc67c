// The sample game's figures: the whole program as a player runs it, started on the front end and
// sent from there to the story level "M1origin\origin_a" (package "levels\origin_a"), headless on the
// real layers (the OpenGL renderer on the machine's GL, the sound layer on its loopback device), in a
// copy of the game folder as the build assembles it, on a clock of its frames (16 ms a frame, as
// the attract test's children run). The program's globals allow one start a process, so each run
// is this binary started again in child mode; the children's figures are the benchmarks' times
// and counters.
//
// story_level_load: from the front end's request for the story level to the end of the level's
// first running frame (one run). story_level_load_files: the floor under it, every file that load
// and its first frame used (the file manager's own lists of a run in catalog mode, which goes back
// to the front end after that frame) read whole into memory with std::ifstream, as a program with
// no format to parse would.
//
// story_level_frame/N: one application frame of the running story level (the world, the AIs, the
// hero, the HUD, the GL draw and the swap), 600 frames after the first 30, with N extra soldiers
// (the level's origin_soldier with the entry soldier's AI file, made through the entity maker in
// the hall and the vault and hunting the hero, who stands in the entry and cannot die). The time
// is the frames' mean; p50_ms and p99_ms their median and 99th percentile; heap_per_frame the
// engine's heap blocks (mem_heap_calls: its allocator and operator new, not the GL driver's C
// heap) taken in a timed frame, heap_per_late_frame in one of the timed frames' second half, when
// every soldier has come to the fight and played his moves once (goal: 0: what is left in the
// first half is first uses, the animation and effect each soldier's first blow makes).
// story_level_frame_no_draw/N: the same frames with the frame's drawing left out the way the
// program hides the frames after a load (the world's step alone), so that the difference is the
// drawing. Memory counters: the heap in use (mallinfo2().uordblks) and resident bytes after the
// load, at the first timed frame, after the 600 frames and back on the front end after the level's
// unload. The heap is the whole process's: with the drawing it holds the GL driver's too (a
// software rasterizer's worker threads keep arenas of their own), which the no-draw runs leave out.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "core/base/memory.h"
#include "core/config/startup_options.h"
#include "core/math/po.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "hwl/game_services.h"
#include "hwl/platform/sys_timer.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "bench/game_child.h"
#include "hwl/tests/program_child.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/application.h"
#include "world/game/game.h"

namespace zv {
namespace {

constexpr const char* story_path = "M1origin\\origin_a";
constexpr const char* story_package = "levels\\origin_a";
constexpr const char* menu_path = "M0menu\\menu";
constexpr const char* menu_package = "bonus\\menu";

constexpr int request_at_menu_frame = 10;  // the front end's frame that asks for the story level
constexpr int warm_up_frames = 30;          // past the frames the program hides after a load
constexpr int timed_frames = 600;
constexpr int menu_frames_after = 10;       // the front end's frames after the level's unload
using bench_support::heard_rate;

using clock_type = std::chrono::steady_clock;
double ms_since(clock_type::time_point t) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

size_t heap_in_use() { return mallinfo2().uordblks; }

size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// --- The child: one run of the program ------------------------------------------------------------

enum class stage { menu, loading, story, back_to_menu, done };

struct child_run {
  int soldiers = 0;
  bool draw = true;
  std::FILE* out = nullptr;
  bench_support::game_child game;  // the game's hooks and the sound layer
  stage at = stage::menu;
  int stage_frame = 0;
  clock_type::time_point asked;
  std::vector<double> frame_ms;
  uint64_t heap_calls = 0;       // the engine's heap blocks (mem_heap_calls) taken in the timed frames
  uint64_t late_heap_calls = 0;  // those of the timed frames' second half
  std::vector<std::pair<std::string, vector3d>> posts;  // the extra soldiers and where they were made
};
child_run run;

// The program's clock moves by a frame's time each application frame (frame_clock).
constexpr uint32_t frame_clock_ms = 16;

bool in_level(const char* path) {
  const game* g = game::instance;
  return g != nullptr && g->level_running && !g->level_change_requested && g->level_path_copy == pooled_string(path);
}

void memory(const char* when) { std::fprintf(run.out, "memory %s %zu %zu\n", when, heap_in_use(), resident_bytes()); }

// The hero made hurtable without dying: the soldiers fight him all the frames long.
void ready_hero(entity& hero) {
  damage_interface_base* d = hero.damage.base() != nullptr ? hero.damage.base() : &create_damage_interface(hero);
  d->hit_points.set_max(1000000);
  d->hit_points.set(1000000);
}

// The extra soldiers, half in the hall (x -4 to 4) and half in the vault (4 to 12), on a grid of
// four by four a room, clear of the rooms' own entities.
int post_soldiers(entity& hero) {
  int made = 0;
  for (int i = 0; i < run.soldiers; ++i) {
    const int room = i % 2, slot = (i / 2) % 16;
    const float x = (room == 0 ? -2.25f : 5.75f) + 1.5f * static_cast<float>(slot % 4);
    const float z = -2.25f + 1.5f * static_cast<float>(slot / 4);
    po at;
    at.set_position(vector3d(x, 0.0f, z));
    const std::string id = "EXTRA_SOLDIER_" + std::to_string(i);
    entity* e = entity_maker::instance->create_from_file(pooled_string("origin_soldier"), entity_id(id.c_str()), at, 0);
    if (e == nullptr) continue;
    run.posts.emplace_back(id, e->get_abs_position());
    e->create_ai_interface();
    auto* ai = static_cast<ai_component*>(e->ai.base());
    ai->set_flags(ai_interface::ACTIVE, true);
    include_ai_file(*ai, pooled_string("M1origin\\ai\\soldier_a"));
    ai->desired_threat = entity_handle(&hero);
    ++made;
  }
  return made;
}

// The extra soldiers now more than a metre from where they were made: they went for the hero.
int soldiers_moved() {
  int n = 0;
  for (const auto& [id, at] : run.posts) {
    entity* e = testing_support::named(id.c_str());
    if (e == nullptr) continue;
    const vector3d d = e->get_abs_position() - at;
    n += d.x * d.x + d.z * d.z > 1.0f ? 1 : 0;
  }
  return n;
}

int entity_count() {
  int n = 0;
  if (game::instance->world != nullptr)
    for (const entity* e : game::instance->world->entities) n += e != nullptr ? 1 : 0;
  return n;
}

void next(stage s) {
  run.at = s;
  run.stage_frame = 0;
}

void frame() {
  game* g = game::instance;
  const bool timed = run.at == stage::story && run.stage_frame >= warm_up_frames &&
                     run.stage_frame < warm_up_frames + timed_frames;
  if (timed && !run.draw) application::frame_skip = 1;
  testing_support::frame_clock::advance(frame_clock_ms);
  const uint64_t heap_before = mem_heap_calls();
  const clock_type::time_point before = clock_type::now();
  run.game.app.frame();
  const double ms = ms_since(before);
  const uint64_t heap = mem_heap_calls() - heap_before;
  // A frame's sound, mixed outside the timed frame (the device's own thread in a real run).
  static std::vector<float> mixed(static_cast<size_t>(heard_rate / 60));
  run.game.sound->render(mixed.data(), heard_rate / 60);
  if (timed) {
    run.frame_ms.push_back(ms);
    run.heap_calls += heap;
    if (run.stage_frame >= warm_up_frames + timed_frames / 2) run.late_heap_calls += heap;
  }

  switch (run.at) {
    case stage::menu:
      if (in_level(menu_path) && ++run.stage_frame == request_at_menu_frame) {
        memory("menu");
        g->request_level_load(pooled_string(story_path), pooled_string(story_package), 0);
        run.asked = clock_type::now();
        next(stage::loading);
      }
      break;
    case stage::loading:
      if (in_level(story_path)) {
        std::fprintf(run.out, "load_ms %.3f\n", ms_since(run.asked));
        entity* hero = testing_support::named("HERO");
        if (hero == nullptr) {
          std::fprintf(run.out, "error no hero\n");
          g->quit_requested = true;
          next(stage::done);
          break;
        }
        ready_hero(*hero);
        std::fprintf(run.out, "soldiers_posted %d\n", post_soldiers(*hero));
        std::fprintf(run.out, "entities %d\n", entity_count());
        memory("after_load");
        if (startup_options::instance->flags[startup_flag::BUILD_STASHES]) {
          // The catalog run: the lists written before the story level (start-up and front end) go,
          // and its unload at once lists what the load used.
          for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().extension() == ".catalog") std::filesystem::remove(e.path());
          g->request_level_load(pooled_string(menu_path), pooled_string(menu_package), -1);
          next(stage::back_to_menu);
          break;
        }
        next(stage::story);
      }
      break;
    case stage::story:
      if (!in_level(story_path)) {
        std::fprintf(run.out, "error the story level stopped at frame %d\n", run.stage_frame);
        g->quit_requested = true;
        next(stage::done);
        break;
      }
      ++run.stage_frame;
      if (run.stage_frame == warm_up_frames) memory("timed_frames_begin");
      if (run.stage_frame > warm_up_frames && (run.stage_frame - warm_up_frames) % 100 == 0) {
        memory(("frame_" + std::to_string(run.stage_frame - warm_up_frames)).c_str());
      }
      if (run.stage_frame == warm_up_frames + timed_frames) {
        memory("after_frames");
        std::fprintf(run.out, "soldiers_moved %d\n", soldiers_moved());
        for (double f : run.frame_ms) std::fprintf(run.out, "frame_ms %.4f\n", f);
        std::fprintf(run.out, "heap_calls %llu %llu\n", static_cast<unsigned long long>(run.heap_calls),
                     static_cast<unsigned long long>(run.late_heap_calls));
        g->request_level_load(pooled_string(menu_path), pooled_string(menu_package), -1);
        next(stage::back_to_menu);
      }
      break;
    case stage::back_to_menu:
      if (in_level(menu_path) && ++run.stage_frame == menu_frames_after) {
        memory("back_at_menu");
        g->quit_requested = true;
        next(stage::done);
      }
      break;
    case stage::done:
      break;
  }
}

// The game folder, the figures' file, the extra soldiers, 1 to draw the frames or 0.
int child_main(const char* work, const char* out, int soldiers, bool draw) {
  if (chdir(work) != 0) return 2;
  run.soldiers = soldiers;
  run.draw = draw;
  run.out = std::fopen(out, "w");
  if (run.out == nullptr) return 3;
  const int rc = bench_support::run_game_child(run.game, frame,
                                               testing_support::scripted_input_layer<testing_support::no_devices>::install);
  std::fprintf(run.out, "finished %d\n", run.at == stage::done ? 1 : 0);
  std::fclose(run.out);
  return rc;
}

// --- The benchmarks ---------------------------------------------------------------------------------

// A copy of the sample game without the start-up pages and movies, and one in catalog mode, where
// the file manager lists the files each level used in "<package>.catalog" at its unload.
struct game_copies {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("zv_bench_sample_game_" + std::to_string(getpid()));
  std::string plain = (root / "game").string();
  std::string catalog = (root / "catalog").string();
  game_copies() {
    std::filesystem::create_directories(root);
    testing_support::copy_game_folder(plain);
    testing_support::copy_game_folder(catalog);
    testing_support::set_game_flag(catalog, "BUILD_STASHES", true);
  }
  ~game_copies() { std::filesystem::remove_all(root); }
};

game_copies& copies() {
  static game_copies c;
  return c;
}

struct child_figures {
  bool ok = false;
  std::string log;
  double load_ms = 0.0;
  int soldiers_posted = 0, soldiers_moved = 0, entities = 0;
  double heap_calls = 0.0, late_heap_calls = 0.0;
  std::vector<double> frame_ms;
  std::map<std::string, std::pair<double, double>> memory;  // heap, resident
};

using bench_support::read_text;

child_figures run_child(const std::string& game, int soldiers, bool draw) {
  child_figures f;
  const std::string tag = std::to_string(soldiers) + (draw ? "_draw" : "_no_draw");
  const std::string out = (copies().root / ("figures_" + tag + ".txt")).string();
  const std::string log = (copies().root / ("child_" + tag + ".log")).string();
  const int rc = testing_support::run_self(
      {"--sample-game-child", game, out, std::to_string(soldiers), draw ? "1" : "0"}, log);
  std::istringstream lines(read_text(out));
  bool finished = false, failed = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream w(line);
    std::string key;
    w >> key;
    if (key == "load_ms") w >> f.load_ms;
    if (key == "soldiers_posted") w >> f.soldiers_posted;
    if (key == "soldiers_moved") w >> f.soldiers_moved;
    if (key == "entities") w >> f.entities;
    if (key == "heap_calls") w >> f.heap_calls >> f.late_heap_calls;
    if (key == "frame_ms") {
      double ms = 0.0;
      w >> ms;
      f.frame_ms.push_back(ms);
    }
    if (key == "memory") {
      std::string when;
      double heap = 0, resident = 0;
      w >> when >> heap >> resident;
      f.memory[when] = {heap, resident};
    }
    if (key == "finished") w >> finished;
    if (key == "error") failed = true;
  }
  f.ok = rc == 0 && finished && !failed && static_cast<int>(f.frame_ms.size()) == timed_frames;
  if (!f.ok) f.log = "child exit " + std::to_string(rc) + "\n" + read_text(out) + read_text(log);
  return f;
}

// Each variant's child runs once, whichever benchmarks read its figures.
const child_figures& figures(int soldiers, bool draw) {
  static std::map<std::pair<int, bool>, child_figures> runs;
  auto it = runs.find({soldiers, draw});
  if (it == runs.end()) {
    it = runs.emplace(std::make_pair(soldiers, draw), run_child(copies().plain, soldiers, draw)).first;
  }
  return it->second;
}

bool skip_failed(benchmark::State& state, const child_figures& f) {
  if (f.ok) return false;
  std::fprintf(stderr, "%s\n", f.log.c_str());
  state.SkipWithError("the program's run failed (its log is above)");
  return true;
}

void story_level_load(benchmark::State& state) {
  const child_figures& f = figures(0, true);
  if (skip_failed(state, f)) return;
  for (auto _ : state) state.SetIterationTime(f.load_ms * 1e-3);
  state.counters["entities"] = f.entities;
  state.counters["heap_after_load_MiB"] = f.memory.at("after_load").first / 1048576.0;
}
BENCHMARK(story_level_load)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The files the story level's load used: the catalog child's lists, each line a folder and file
// name (upper-cased, "\" separators) found on disk without regard to case.
std::vector<std::filesystem::path> story_level_files() {
  const std::string game = copies().catalog;
  const int rc = testing_support::run_self({"--sample-game-child", game, game + "/figures.txt", "0", "0"},
                                           game + "/child.log");
  std::map<std::string, std::filesystem::path> on_disk;
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& e : std::filesystem::recursive_directory_iterator(game + "/data")) {
    if (e.is_regular_file()) on_disk[upper(std::filesystem::relative(e.path(), game + "/data").string())] = e.path();
  }
  std::vector<std::filesystem::path> files;
  if (rc != 0) return files;
  for (const auto& e : std::filesystem::directory_iterator(game)) {
    if (e.path().extension() != ".catalog") continue;
    // The front end's list comes again at the exit: its files are its own level's.
    if (upper(e.path().stem().string()) == "MENU") continue;
    std::istringstream lines(read_text(e.path()));
    for (std::string line; std::getline(lines, line);) {
      std::replace(line.begin(), line.end(), '\\', '/');
      auto it = on_disk.find(upper(line));
      if (it != on_disk.end()) files.push_back(it->second);
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

void story_level_load_files(benchmark::State& state) {
  static const std::vector<std::filesystem::path> files = story_level_files();
  if (files.empty()) {
    state.SkipWithError("no catalog of the story level's files");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& path : files) {
      std::ifstream in(path, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(story_level_load_files)->Unit(benchmark::kMillisecond);

void run_frames(benchmark::State& state, bool draw) {
  const child_figures& f = figures(static_cast<int>(state.range(0)), draw);
  if (skip_failed(state, f)) return;
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(f.frame_ms[i++ % f.frame_ms.size()] * 1e-3);
  std::vector<double> sorted = f.frame_ms;
  std::sort(sorted.begin(), sorted.end());
  state.counters["p50_ms"] = sorted[sorted.size() / 2];
  state.counters["p99_ms"] = sorted[static_cast<size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
  state.counters["heap_per_frame"] = f.heap_calls / static_cast<double>(f.frame_ms.size());
  state.counters["heap_per_late_frame"] = f.late_heap_calls / (static_cast<double>(f.frame_ms.size()) / 2.0);
  state.counters["soldiers"] = f.soldiers_posted;
  state.counters["soldiers_moved"] = f.soldiers_moved;
  state.counters["entities"] = f.entities;
  state.counters["load_ms"] = f.load_ms;
  for (const char* when : {"after_load", "timed_frames_begin", "after_frames", "back_at_menu"}) {
    state.counters[std::string("heap_") + when + "_MiB"] = f.memory.at(when).first / 1048576.0;
    state.counters[std::string("resident_") + when + "_MiB"] = f.memory.at(when).second / 1048576.0;
  }
}

void story_level_frame(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(story_level_frame)->Arg(0)->Arg(8)->Arg(32)->Iterations(timed_frames)->UseManualTime()->Unit(benchmark::kMillisecond);

void story_level_frame_no_draw(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(story_level_frame_no_draw)->Arg(0)->Arg(8)->Arg(32)->Iterations(timed_frames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--sample-game-child") == 0) {
    return zv::child_main(argv[2], argv[3], std::atoi(argv[4]), std::strcmp(argv[5], "1") == 0);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
