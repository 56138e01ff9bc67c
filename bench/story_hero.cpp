// The hero and his chase camera in the story level "M1origin\origin_a", as the program runs them:
// the whole program (the game object, its script widget holder, the level's scripts and AIs, the
// real world queries), started on the front end and sent from there to the story level, headless
// on the real layers, in a copy of the game folder as the build assembles it, on a clock of its
// frames (16 ms a frame), as bench_sample_game runs it. The program's globals allow one start a
// process, so the run is this binary started again in child mode; the child's figures are the
// benchmarks' times and counters.
//
// In the running level the child puts its own copies of two passes in the AI core's hook table,
// the AI pass and the late pass, the same loops in the same order as the AI core's, with a clock
// round the hero's part of each: his AI frame (his locomotion, senses and goal) and his late bone
// pass (the wall push and the obstacle tests). The entity services' frame entry is wrapped the same
// way for the chase camera's frame (its placement and view collision). Nothing else changes: the
// level's AIs see the hero as they do in the program (he is made unable to die), the camera
// follows him.
//
// The player's keys, 1 800 timed frames after the 30 the program hides after its load: forward,
// or right alone while a wall stands within 3 ahead of him (so that he turns along the rooms'
// walls); every 180 frames, when he is running, he is put back where the first timed frame found
// him with the camera behind him (a long lap ends in a corner); in the second half jump is pressed
// for two frames every 40 as well. The wall probe is the player's eyes, asked outside the timed
// parts.
//
// story_hero_run: the frames of the first half that ended with the hero in RUN. story_hero_air:
// the frames of the second half that ended in JUMP or FALL. story_hero_frame: every timed frame,
// whatever his mode. The time is the hero's and the camera's together (a frame's mean); counters:
// hero_us and camera_us (means), hero_queries and camera_queries (the world queries that tested
// entities a frame, counted by the region stamp each such query advances: the terrain-only ones
// leave it alone, a navigation mesh flood or a beam would advance it too), camera_lines (the
// camera's own count of its segment queries), frames (how many frames the figure is of), share_of_frame (the hero and
// camera against a 16.7 ms frame), app_frame_ms (the whole application frame's mean, the drawing
// included) and ran_per_s (how far he moved a second). No peer: bench_hero_modes and
// bench_chase_camera, whose names say box_world, run the same code on the test double.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "ai/voice/voice.h"
#include "core/config/startup_options.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/entity_services.h"
#include "entity/physics/physical_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/game_services.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "bench/game_child.h"
#include "hwl/tests/program_child.h"
#include "items/effect_info.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/application.h"
#include "world/game/game.h"
#include "world/hook_calls.h"
#include "world/collision/world_queries.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {
namespace {

using clock_type = std::chrono::steady_clock;
using M = zelvan_mode;

constexpr const char* story_path = "M1origin\\origin_a";
constexpr const char* story_package = "levels\\origin_a";

constexpr int request_at_menu_frame = 10;
constexpr int warm_up_frames = 30;
constexpr int half_frames = 900;
constexpr int timed_frames = 2 * half_frames;
using bench_support::heard_rate;
constexpr uint32_t frame_clock_ms = 16;
constexpr float frame_dt = 1.0f / 60.0f;

// Keyboard inputs of the default bindings (W, D, space).
constexpr int key_forward = 23, key_right = 4, key_jump = 49;
constexpr float wall_reach = 3.0f;  // the player turns along a wall this near ahead
constexpr int lap_frames = 180;     // each lap of the run starts where the first began
constexpr int jump_every = 40;      // the frames between jumps in the second half

double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

// --- The child: one run of the program ------------------------------------------------------------

struct scripted_devices : input_device_source {
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  void enumerate(input_manager& m) override { m.add_device(&keyboard); }
};
using input_layer_of_run = testing_support::scripted_input_layer<scripted_devices>;

enum class stage { menu, loading, story, done };

// One frame's figures of the hero's and the camera's parts.
struct part_figures {
  double hero_s = 0.0, camera_s = 0.0;
  int hero_queries = 0, camera_queries = 0, camera_lines = 0, camera_calls = 0;
};

struct child_run {
  std::FILE* out = nullptr;
  bench_support::game_child game;  // the game's hooks and the sound layer
  stage at = stage::menu;
  int stage_frame = 0;
  ai_component* hero_ai = nullptr;
  entity* camera = nullptr;
  ai_services real_ai;
  entity_services real_entity;
  part_figures now;
};
child_run run;

bool in_level(const char* path) {
  const game* g = game::instance;
  return g != nullptr && g->level_running && !g->level_change_requested && g->level_path_copy == pooled_string(path);
}

// The AI core's AI pass, the hero's frame timed.
void ai_pass(float dt) {
  const effect_hooks& fx = get_effect_hooks();
  if (fx.update_cache != nullptr) {
    if (ai_component::hit_reaction_b != nullptr) fx.update_cache(*ai_component::hit_reaction_b, dt);
    if (ai_component::hit_reaction_a != nullptr) fx.update_cache(*ai_component::hit_reaction_a, dt);
  }
  if (ai_component::ai_list == nullptr) return;
  bool given = false, passed = false;
  for (size_t i = 0; ai_component::ai_list != nullptr && i < ai_component::ai_list->size(); ++i) {
    ai_component& ai = *(*ai_component::ai_list)[i];
    if (ai.first_frame) {
      if (ai.owner != nullptr && ai.owner->is_hero()) ai.frame_bucket = -1;
      if (ai.loco != nullptr) ai.loco->first_frame_hook();
      ai.bucket_time = 0.0f;
      ai.token_time = 0.0f;
    }
    ai.bucket_time += dt;
    ai.token_time += dt;
    if (ai.frame_token) {
      ai.frame_token = false;
      passed = true;
    } else if (!given && passed && (ai.flags & ai_component::AWAKE) != 0 && ai.owner != nullptr) {
      ai.frame_token = true;
      given = true;
    }
    if ((ai.flags & ai_interface::ACTIVE) != 0 && ai.owner != nullptr) {
      const bool hero = &ai == run.hero_ai;
      const int stamp = region_visit_stamp;
      const clock_type::time_point t = clock_type::now();
      const float scale = ai_time_scale(*ai.owner);
      if (ai.loco != nullptr) ai.loco->release_move_anims(false);
      ai.frame_advance(dt * scale);
      if (hero) {
        run.now.hero_s += seconds_since(t);
        run.now.hero_queries += region_visit_stamp - stamp;
      }
    }
    ai.first_frame = false;
    if (ai.frame_token) ai.token_time = 0.0f;
    if (ai.frame_bucket < 0 || ai.frame_bucket == ai_component::frame_counter) ai.bucket_time = 0.0f;
  }
  if (!given && ai_component::ai_list != nullptr) {
    for (ai_component* ai : *ai_component::ai_list) {
      if ((ai->flags & ai_component::AWAKE) != 0 && ai->owner != nullptr) {
        ai->frame_token = true;
        break;
      }
    }
  }
  ai_component::frame_counter = (ai_component::frame_counter + 1) % 5;
}

// The AI core's late pass, the hero's bone pass timed.
void late_pass(float dt) {
  if (ai_component::ai_list == nullptr) return;
  for (ai_component* ai : *ai_component::ai_list) {
    const bool hero = ai == run.hero_ai;
    const int stamp = region_visit_stamp;
    const clock_type::time_point t = clock_type::now();
    if (ai->loco != nullptr) ai->loco->adjust_bones(dt);
    if (ai->speech != nullptr) ai->speech->clear_started();
    if (hero) {
      run.now.hero_s += seconds_since(t);
      run.now.hero_queries += region_visit_stamp - stamp;
    }
  }
}

// The entity services' frame entry, the chase camera's frame timed.
void entity_frame(entity* e, float dt) {
  if (e == nullptr || e != run.camera) {
    call_hook(run.real_entity.frame_advance, e, dt);
    return;
  }
  const int stamp = region_visit_stamp;
  const clock_type::time_point t = clock_type::now();
  call_hook(run.real_entity.frame_advance, e, dt);
  run.now.camera_s += seconds_since(t);
  run.now.camera_queries += region_visit_stamp - stamp;
  ++run.now.camera_calls;
  if (chase_camera* c = as_chase_camera(e)) run.now.camera_lines += c->collision_queries;
}

bool install_timed_passes(world_dynamics_system& world) {
  entity* hero = world.heroes[0];
  run.hero_ai = hero != nullptr ? static_cast<ai_component*>(hero->ai.base()) : nullptr;
  run.camera = world.hero_cameras[0];
  if (run.hero_ai == nullptr || as_chase_camera(run.camera) == nullptr) return false;
  if (dynamic_cast<zelvan_locomotion*>(run.hero_ai->loco) == nullptr) return false;
  run.real_ai = get_ai_services();
  ai_services s = run.real_ai;
  s.advance_all_ais = ai_pass;
  s.post_frame_all_ais = late_pass;
  set_ai_services(s);
  run.real_entity = get_entity_services();
  entity_services es = run.real_entity;
  es.frame_advance = entity_frame;
  set_entity_services(es);
  return true;
}

void remove_timed_passes() {
  set_ai_services(run.real_ai);
  set_entity_services(run.real_entity);
  run.hero_ai = nullptr;
  run.camera = nullptr;
}

// The hero made hurtable without dying: the soldiers fight him all the frames long.
void ready_hero(entity& hero) {
  damage_interface_base* d = hero.damage.base() != nullptr ? hero.damage.base() : &create_damage_interface(hero);
  d->hit_points.set_max(1000000);
  d->hit_points.set(1000000);
}

int zelvan_mode_of(const ai_component& ai) {
  const auto* z = dynamic_cast<const zelvan_locomotion*>(ai.loco);
  return z != nullptr ? static_cast<int>(z->current_mode) : -1;
}

// Whether a wall stands within reach ahead of the hero, at his chest (the player's eyes; asked
// outside the timed parts).
bool wall_ahead(entity& hero, float reach) {
  const po& p = *hero.get_abs_po();
  vector3d ahead = p.get_z_facing();
  ahead.y = 0.0f;
  if (ahead.length2() < 1e-6f) return false;
  ahead = ahead * (reach / ahead.length());
  const vector3d from = p.get_position() + vector3d(0.0f, 1.0f, 0.0f);
  vector3d hit, normal;
  const uint32_t flags = level_world::qf_terrain | level_world::qf_colliders;
  return world_segment_query(from, from + ahead, hero.get_primary_region(), flags, hit, normal, nullptr, nullptr);
}

// The hero put back where he stood at the first timed frame, as a warp puts him: still, his
// motion record and region afresh, the chase camera behind him.
void place_hero(entity& hero, const po& at) {
  hero.set_rel_po(at);
  if (hero.physical) hero.physical->velocity = vector3d(0.0f, 0.0f, 0.0f);
  hero.dirty_family(false);
  hero.po_changed();
  hero.update_last_po();
  hero.compute_sector(game::instance->world->get_terrain(), false);
  if (chase_camera* c = as_chase_camera(run.camera)) c->snap_behind_hero();
}

// The player's keys for a timed frame (none before the timed frames): forward, or right alone
// while a wall is near ahead, so that he turns along the walls; jump in the second half. Each lap
// starts where the first began (the rooms' corners would end a long one against a wall), where
// he runs.
void press_keys(int timed_frame) {
  if (input_layer_of_run::devices == nullptr) return;
  testing::scripted_input_device& k = input_layer_of_run::devices->keyboard;
  static po start;
  const bool on = timed_frame >= 0 && run.hero_ai != nullptr && run.hero_ai->owner != nullptr;
  if (on) {
    entity& hero = *run.hero_ai->owner;
    if (timed_frame == 0) start = *hero.get_abs_po();
    if (timed_frame > 0 && timed_frame % lap_frames == 0 && zelvan_mode_of(*run.hero_ai) == static_cast<int>(M::RUN)) {
      place_hero(hero, start);
    }
  }
  const bool turn = on && wall_ahead(*run.hero_ai->owner, wall_reach);
  const bool in_air_half = timed_frame >= half_frames;
  k.set(key_forward, on && !turn ? 1.0f : 0.0f);
  k.set(key_right, on && turn ? 1.0f : 0.0f);
  k.set(key_jump, on && in_air_half && timed_frame % jump_every < 2 ? 1.0f : 0.0f);
}

void frame() {
  game* g = game::instance;
  const int timed_frame = run.at == stage::story ? run.stage_frame - warm_up_frames : -1;
  const bool timed = timed_frame >= 0 && timed_frame < timed_frames;
  press_keys(timed ? timed_frame : -1);
  testing_support::frame_clock::advance(frame_clock_ms);
  run.now = part_figures{};
  vector3d before;
  if (timed) before = run.hero_ai->owner->get_abs_position();
  const clock_type::time_point t = clock_type::now();
  run.game.app.frame();
  const double app_s = seconds_since(t);
  static std::vector<float> mixed(static_cast<size_t>(heard_rate / 60));
  run.game.sound->render(mixed.data(), heard_rate / 60);
  if (timed && run.hero_ai != nullptr && in_level(story_path)) {
    const vector3d d = run.hero_ai->owner->get_abs_position() - before;
    const part_figures& f = run.now;
    std::fprintf(run.out, "frame %d %d %.0f %.0f %.0f %d %d %d %d %.5f\n", timed_frame, zelvan_mode_of(*run.hero_ai),
                 f.hero_s * 1e9, f.camera_s * 1e9, app_s * 1e9, f.hero_queries, f.camera_queries, f.camera_lines,
                 f.camera_calls, d.length());
  }

  switch (run.at) {
    case stage::menu:
      if (in_level("M0menu\\menu") && ++run.stage_frame == request_at_menu_frame) {
        g->request_level_load(pooled_string(story_path), pooled_string(story_package), 0);
        run.at = stage::loading;
        run.stage_frame = 0;
      }
      break;
    case stage::loading:
      if (in_level(story_path)) {
        entity* hero = testing_support::named("HERO");
        if (hero == nullptr || g->world == nullptr || !install_timed_passes(*g->world)) {
          std::fprintf(run.out, "error no hero, no hero AI or no chase camera\n");
          g->quit_requested = true;
          run.at = stage::done;
          break;
        }
        ready_hero(*hero);
        run.at = stage::story;
        run.stage_frame = 0;
      }
      break;
    case stage::story:
      if (!in_level(story_path)) {
        std::fprintf(run.out, "error the story level stopped at frame %d\n", run.stage_frame);
        remove_timed_passes();
        g->quit_requested = true;
        run.at = stage::done;
        break;
      }
      if (++run.stage_frame == warm_up_frames + timed_frames) {
        remove_timed_passes();
        g->quit_requested = true;
        run.at = stage::done;
      }
      break;
    case stage::done:
      break;
  }
}

int child_main(const char* work, const char* out) {
  if (chdir(work) != 0) return 2;
  run.out = std::fopen(out, "w");
  if (run.out == nullptr) return 3;
  const int rc = bench_support::run_game_child(run.game, frame, input_layer_of_run::install);
  std::fprintf(run.out, "finished %d\n", run.at == stage::done ? 1 : 0);
  std::fclose(run.out);
  return rc;
}

// --- The benchmarks ---------------------------------------------------------------------------------

struct frame_row {
  int timed_frame = 0, mode = 0;
  double hero_ns = 0, camera_ns = 0, app_ns = 0;
  int hero_queries = 0, camera_queries = 0, camera_lines = 0, camera_calls = 0;
  double moved = 0;
};

struct child_figures {
  bool ok = false;
  std::string log;
  std::vector<frame_row> frames;
};

using bench_support::read_text;

child_figures run_child() {
  child_figures f;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("zv_bench_story_hero_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  const std::string game = (root / "game").string();
  testing_support::copy_game_folder(game);
  const std::string out = (root / "figures.txt").string();
  const std::string log = (root / "child.log").string();
  const int rc = testing_support::run_self({"--story-hero-child", game, out}, log);
  std::istringstream lines(read_text(out));
  bool finished = false, failed = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream w(line);
    std::string key;
    w >> key;
    if (key == "frame") {
      frame_row r;
      w >> r.timed_frame >> r.mode >> r.hero_ns >> r.camera_ns >> r.app_ns >> r.hero_queries >> r.camera_queries >>
          r.camera_lines >> r.camera_calls >> r.moved;
      f.frames.push_back(r);
    }
    if (key == "finished") w >> finished;
    if (key == "error") failed = true;
  }
  f.ok = rc == 0 && finished && !failed && static_cast<int>(f.frames.size()) == timed_frames;
  if (!f.ok) f.log = "child exit " + std::to_string(rc) + "\n" + read_text(out) + read_text(log);
  std::filesystem::remove_all(root);
  return f;
}

const child_figures& figures() {
  static const child_figures f = run_child();
  return f;
}

enum class pick { running, air, every };

bool picked(const frame_row& r, pick p) {
  switch (p) {
    case pick::running: return r.timed_frame < half_frames && r.mode == static_cast<int>(M::RUN);
    case pick::air:
      return r.timed_frame >= half_frames &&
             (r.mode == static_cast<int>(M::JUMP) || r.mode == static_cast<int>(M::FALL));
    case pick::every: return true;
  }
  return false;
}

void report_frames(benchmark::State& state, pick p) {
  const child_figures& f = figures();
  if (!f.ok) {
    std::fprintf(stderr, "%s\n", f.log.c_str());
    state.SkipWithError("the program's run failed (its log is above)");
    return;
  }
  std::vector<const frame_row*> rows;
  for (const frame_row& r : f.frames)
    if (picked(r, p)) rows.push_back(&r);
  if (rows.empty()) {
    state.SkipWithError("no frame of the run ended in the mode measured");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    const frame_row& r = *rows[i++ % rows.size()];
    state.SetIterationTime((r.hero_ns + r.camera_ns) * 1e-9);
  }
  double hero = 0, camera = 0, app = 0, hq = 0, cq = 0, lines = 0, calls = 0, moved = 0;
  for (const frame_row* row : rows) {
    hero += row->hero_ns;
    camera += row->camera_ns;
    app += row->app_ns;
    hq += row->hero_queries;
    cq += row->camera_queries;
    lines += row->camera_lines;
    calls += row->camera_calls;
    moved += row->moved;
  }
  const double n = static_cast<double>(rows.size());
  state.counters["hero_us"] = hero / n * 1e-3;
  state.counters["camera_us"] = camera / n * 1e-3;
  state.counters["hero_queries"] = hq / n;
  state.counters["camera_queries"] = cq / n;
  state.counters["camera_lines"] = lines / n;
  state.counters["camera_calls"] = calls / n;
  state.counters["frames"] = n;
  state.counters["share_of_frame"] = (hero + camera) / n / (1e9 * frame_dt);
  state.counters["app_frame_ms"] = app / n * 1e-6;
  state.counters["ran_per_s"] = moved / n / frame_dt;
}

void story_hero_run(benchmark::State& state) { report_frames(state, pick::running); }
BENCHMARK(story_hero_run)->Iterations(half_frames)->UseManualTime()->Unit(benchmark::kMicrosecond);

void story_hero_air(benchmark::State& state) { report_frames(state, pick::air); }
BENCHMARK(story_hero_air)->Iterations(half_frames)->UseManualTime()->Unit(benchmark::kMicrosecond);

void story_hero_frame(benchmark::State& state) { report_frames(state, pick::every); }
BENCHMARK(story_hero_frame)->Iterations(timed_frames)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--story-hero-child") == 0) return zv::child_main(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
