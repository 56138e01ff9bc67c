// The hero and his chase camera in the story level "M1origin\origin_a", through the real world
// queries: the level read from a scratch copy of the sample game as the build assembles it, through
// the real file manager, entity maker, terrain, collision queries, visual layer and script machine,
// with the goals of its soldiers, robot and boss installed as the program installs them and a
// recording renderer. The world frame runs the rest of the level at 60 frames a second (its AIs,
// animations, physics and collision); the hero is kept out of the world's AI pass, as the hero
// benchmarks on the box world keep him, and his frame is timed on its own: his AI frame (his
// locomotion, senses and goal) and the late bone pass (where the wall push and the obstacle tests
// run), then the chase camera's frame (its placement and view collision) apart. Kept out of the
// pass, he is not an AI the level's enemies see: they stand and idle.
//
// The controls are read from a scripted input manager whose movement stick the benchmark holds.
//
// story_hero_run: running with the stick held, turning a quarter every second and a half, so that he
// runs up to the rooms' walls and along them (in RUN nearly every frame). story_hero_air: put back
// 3 above the hall's floor past the apex (sinking at 1 a second) with JUMP held every frame (JUMP's
// and FALL's tests, the vehicle search among the level's AIs). Counters: hero_ns and camera_ns per
// frame (means), camera_queries (the camera's segment queries a frame), in_mode (the share of timed
// frames that ended in the mode measured), ran_per_s (how fast he ran: he does run). The time of a
// benchmark is the hero's and the camera's together. No peer: the figures stand beside the box
// world's (bench_hero_modes, bench_chase_camera), whose names say so.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "ai/voice/voice.h"
#include "bosses/thug/install_thug_goals.h"
#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/signal/signal_manager.h"
#include "core/testing/scoped_install.h"
#include "enemies/robots/install_robot_goals.h"
#include "enemies/soldiers/install_soldier_goals.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "entity/physics/physical_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/tests/sample_level_services.h"
#include "items/effects/install_effects.h"
#include "items/items_services.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/reps/visual_reps.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/hook_calls.h"

namespace {

using namespace zv;
using testing_support::scoped_instance;
using clock_type = std::chrono::steady_clock;
using M = zelvan_mode;

constexpr float frame_dt = 1.0f / 60.0f;

// A scratch copy of the sample game's data folder as the build made it.
class scratch_game {
public:
  scratch_game() : root(std::filesystem::temp_directory_path() / ("zv_bench_story_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(root);
    std::filesystem::copy(std::filesystem::path(ZV_GAME_DIR) / "data", root / "data",
                          std::filesystem::copy_options::recursive);
  }
  ~scratch_game() { std::filesystem::remove_all(root); }
  std::string data_folder() const { return root.string() + "/data\\"; }

  std::filesystem::path root;
};

const scratch_game& game_copy() {
  static const scratch_game g;
  return g;
}

// The story level loaded as the program loads it, with its hero (the level table's costume, or the
// sample hero where the game has none).
struct story_level {
  story_level() : saved_services(get_scriptlib_services()) {
    options->ints[startup_int::FRAME_LOCK] = 60;
    input_manager::instance = &input;
    const pooled_string data(game_copy().data_folder().c_str());
    saved_data_folder = pooled_string(get_data_folder());
    set_data_folder(data);
    files->set_root_name(data);
    files->load_path_file(pooled_string("zv_paths.txt"));
    gfx.install();
    testing_support::install_sample_level_services();
    install_soldier_goals();
    install_robot_goals();
    install_thug_goals();
    install_effects();
    install_entity_frame_services();
    // The signal names of the level's signaller classes, as the application registers them.
    const items_services& is = get_items_services();
    for (const char* name : {"trigger", "item", "scanner"}) call_hook(is.register_signal_names, name);
    call_hook(get_visual_services().register_beam_signal_names);
    get_entity_services().create_entity_maker();
    const pooled_string path("M1origin\\origin_a");
    pooled_string costume = game::costume_for_level(path);
    const std::filesystem::path costume_file =
        game_copy().root / "data" / "characters" / costume.c_str() / (std::string(costume.c_str()) + ".ent");
    if (costume.empty() || !std::filesystem::exists(costume_file)) costume = pooled_string("zelvan");
    world = new world_dynamics_system();
    world->load_scene(path, costume);
    hero_entity = world->heroes[0];
    hero_ai = hero_entity != nullptr ? static_cast<ai_component*>(hero_entity->ai.base()) : nullptr;
    hero = hero_ai != nullptr ? dynamic_cast<zelvan_locomotion*>(hero_ai->loco) : nullptr;
    camera = dynamic_cast<chase_camera*>(world->hero_cameras[0]);
    // Out of the world's AI pass (inactive) and out of its late pass (the one below), which would
    // otherwise give his locomotion its late bone pass a second time: his frame is timed here.
    if (hero_ai != nullptr) hero_ai->set_flags(ai_interface::ACTIVE, false);
    ai_services s = get_ai_services();
    replaced_late_pass = s.post_frame_all_ais;
    s.post_frame_all_ais = late_pass_without_hero;
    set_ai_services(s);
    the_hero = hero_ai;
  }
  // The world's late AI pass for every AI but the hero, as the AI core runs it.
  static void late_pass_without_hero(float dt) {
    if (ai_component::ai_list == nullptr) return;
    for (ai_component* ai : *ai_component::ai_list) {
      if (ai == the_hero) continue;
      if (ai->loco != nullptr) ai->loco->adjust_bones(dt);
      if (ai->speech != nullptr) ai->speech->clear_started();
    }
  }
  static inline ai_component* the_hero = nullptr;
  ~story_level() {
    ai_services s = get_ai_services();
    s.post_frame_all_ais = replaced_late_pass;
    set_ai_services(s);
    the_hero = nullptr;
    input_manager::instance = nullptr;
    testing_support::delete_level_triggers();
    delete world;
    files->reset_level();
    get_entity_services().destroy_entity_maker();
    collision_bank::clear();
    clear_mesh_bank();
    clear_billboard_bank();
    set_data_folder(saved_data_folder);
    set_scriptlib_services(saved_services);
  }
  bool ready() const { return hero != nullptr && camera != nullptr; }

  // The movement stick held (x across, y forward negative), as the controls read it.
  void stick(float x, float y) {
    input.set_state(move_x, x);
    input.set_state(move_y, y);
  }
  // One frame: the world's, untimed; then the hero's AI frame (his locomotion, senses and goal) and
  // the late bone pass, and the camera's frame, each timed.
  void frame(double& hero_seconds, double& camera_seconds, int64_t& camera_queries) {
    world->frame_advance(frame_dt);
    const auto t0 = clock_type::now();
    hero_ai->frame_advance(frame_dt);
    hero->adjust_bones(frame_dt);
    const auto t1 = clock_type::now();
    camera->collision_queries = 0;
    camera->frame_advance(frame_dt);
    const auto t2 = clock_type::now();
    hero_seconds = std::chrono::duration<double>(t1 - t0).count();
    camera_seconds = std::chrono::duration<double>(t2 - t1).count();
    camera_queries = camera->collision_queries;
  }

  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  scoped_instance<context_stack> context;
  scoped_instance<signal_manager> signals;
  scoped_instance<file_manager> files{file_manager_modes{false, false}};
  scoped_instance<script_class_table> classes;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  testing::scripted_input_manager input;
  static constexpr int32_t move_y = 194, move_x = 195;  // the movement stick's controls
  world_dynamics_system* world = nullptr;
  entity* hero_entity = nullptr;
  ai_component* hero_ai = nullptr;
  zelvan_locomotion* hero = nullptr;
  chase_camera* camera = nullptr;
  pooled_string saved_data_folder;
  scriptlib_services saved_services;
  void (*replaced_late_pass)(float) = nullptr;
};

struct timed_frames {
  double hero = 0.0, camera = 0.0;
  int64_t camera_queries = 0, kept = 0, frames = 0;
};

void report(benchmark::State& state, const timed_frames& t) {
  const double n = t.frames > 0 ? static_cast<double>(t.frames) : 1.0;
  state.counters["hero_ns"] = t.hero / n * 1e9;
  state.counters["camera_ns"] = t.camera / n * 1e9;
  state.counters["camera_queries"] = static_cast<double>(t.camera_queries) / n;
  state.counters["in_mode"] = static_cast<double>(t.kept) / n;
}

void story_hero_run(benchmark::State& state) {
  story_level level;
  if (!level.ready()) {
    state.SkipWithError("the story level has no hero or no chase camera");
    return;
  }
  // A quarter turn every 90 frames: forward, then right, back and left again.
  const float turns[4][2] = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
  int frame = 0;
  double h = 0.0, c = 0.0;
  int64_t q = 0;
  auto step = [&] {
    const float* s = turns[(frame++ / 90) % 4];
    level.stick(s[0], s[1]);
    level.frame(h, c, q);
  };
  for (int i = 0; i < 120; ++i) step();
  timed_frames t;
  double ran = 0.0;
  for (auto _ : state) {
    const vector3d before = level.hero_entity->get_abs_position();
    step();
    ran += (level.hero_entity->get_abs_position() - before).length();
    state.SetIterationTime(h + c);
    t.hero += h;
    t.camera += c;
    t.camera_queries += q;
    t.kept += level.hero->current_mode == M::RUN ? 1 : 0;
    ++t.frames;
  }
  report(state, t);
  state.counters["ran_per_s"] = ran / (static_cast<double>(t.frames) * frame_dt);
}
BENCHMARK(story_hero_run)->Iterations(1800)->UseManualTime()->Unit(benchmark::kNanosecond);

void story_hero_air(benchmark::State& state) {
  story_level level;
  if (!level.ready()) {
    state.SkipWithError("the story level has no hero or no chase camera");
    return;
  }
  entity& body = *level.hero_entity;
  physical_interface* p = body.physical.get();
  double h = 0.0, c = 0.0;
  int64_t q = 0;
  bool measured_jump = true;
  auto step = [&] {
    // Over the hall, past the apex, alternately in JUMP and in FALL.
    po at;
    at.set_position(vector3d(0.0f, 3.0f, 0.0f));
    body.set_abs_po(at);
    body.update_last_po();
    body.compute_sector(level.world->get_terrain(), false);
    if (p != nullptr) {
      p->on_floor = false;
      p->velocity = vector3d(0.0f, -1.0f, 0.0f);
    }
    measured_jump = !measured_jump;
    level.hero->current_mode = level.hero->previous_mode = measured_jump ? M::JUMP : M::FALL;
    level.hero->jump_button.update(frame_dt, 1.0f, 0.0f);
    level.stick(0.0f, -1.0f);
    level.frame(h, c, q);
  };
  for (int i = 0; i < 120; ++i) step();
  timed_frames t;
  for (auto _ : state) {
    step();
    state.SetIterationTime(h + c);
    t.hero += h;
    t.camera += c;
    t.camera_queries += q;
    t.kept += level.hero->current_mode == (measured_jump ? M::JUMP : M::FALL) ? 1 : 0;
    ++t.frames;
  }
  report(state, t);
}
BENCHMARK(story_hero_air)->Iterations(1800)->UseManualTime()->Unit(benchmark::kNanosecond);

}  // namespace
