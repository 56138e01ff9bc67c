// A level load and its first second of play with many entities: the bundled sample level (three
// rooms, two doors, its crates, post, ledge, glow, hero and level script) with N extra crates, read
// from a scratch copy of the sample game as the build assembles it, through the real file manager,
// entity maker, terrain, visual layer, collision queries and script machine, with the entries the
// program installs (its entity frames among them) and a recording renderer.
//
// The extra crates are the sample's crate (a capsule body whose origin is its lowest point), set
// over the rooms' floor in 98 columns 1.6 apart, one above the other, each 1 to 7 units above the
// one below it (a fixed seed): every size has the same crowding, the towers only grow taller.
//
// level_load/N: one scene load per iteration (the unload is not timed). level_frame/N: the first 60
// frames at 1/60 s after the load, one frame per iteration, with the collision pass finding
// partners through its grid and the world sweep's queries their candidates through the query
// index; level_frame_whole_lists/N: the same frames with every mover and every query walking its
// regions' whole lists, the reference the grids stand in for. entity_contacts/N and
// entity_contacts_whole_lists/N: the collision pass's entity-against-entity stage alone, over the
// movers of the frame after the load, one stage per iteration. Items are entities.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/base/context_stack.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/signal/signal_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/tests/sample_level_services.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/reps/visual_reps.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/collision_pass.h"
#include "world/dynamics/world_dynamics_system.h"

namespace {

using namespace zv;
using testing_support::scoped_instance;

std::filesystem::path game_data() { return std::filesystem::path(ZV_GAME_DIR) / "data"; }

std::string read_host(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_host(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The sample's instance file with the extra crates before its closing "chunkend" of entities.
std::string instances_with_crates(int crates) {
  std::string text = read_host(game_data() / "M1sample/sample.sin");
  const size_t end_of_entities = text.find("chunkend\npaths:");
  std::string extra;
  zv_srand(35);
  constexpr int columns_x = 14, columns_z = 7;
  float height[columns_x * columns_z];
  for (float& h : height) h = 0.0f;
  for (int i = 0; i < crates; ++i) {
    const int c = i % (columns_x * columns_z);
    height[c] += 1.0f + 6.0f * zv_rand_unit();
    const float x = -10.4f + 1.6f * static_cast<float>(c % columns_x);
    const float z = -4.8f + 1.6f * static_cast<float>(c / columns_x);
    extra += "  entity EXTRA_CRATE_" + std::to_string(i) + " crate\n    pos " + std::to_string(x) + " " +
             std::to_string(height[c]) + " " + std::to_string(z) + "\n  chunkend\n";
  }
  text.insert(end_of_entities, extra);
  return text;
}

// A scratch copy of the sample game's data folder, meshes, textures and level script as the build
// made them.
class scratch_game {
public:
  scratch_game() : root(std::filesystem::temp_directory_path() / ("zv_bench_level_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(root);
    std::filesystem::copy(game_data(), root / "data", std::filesystem::copy_options::recursive);
  }
  ~scratch_game() { std::filesystem::remove_all(root); }

  void set_crates(int crates) const { write_host(root / "data/M1sample/sample.sin", instances_with_crates(crates)); }
  std::string data_folder() const { return root.string() + "/data\\"; }

  std::filesystem::path root;
};

const scratch_game& game() {
  static const scratch_game g;
  return g;
}

// What a level load stands on, as the program sets it up (as the sample level's tests do): the
// signal manager with the entity signals' names, the script library, the world's collision, the
// entity kinds, the animation services and the damage readers, the visual layer, the level services
// and the entity frame services.
struct level_host {
  level_host() : saved_services(get_scriptlib_services()) {
    options->ints[startup_int::FRAME_LOCK] = 60;
    const pooled_string data(game().data_folder().c_str());
    saved_data_folder = pooled_string(get_data_folder());
    set_data_folder(data);
    files->set_root_name(data);
    files->load_path_file(pooled_string("zv_paths.txt"));
    gfx.install();
    testing_support::install_sample_level_services();
    install_entity_frame_services();
    get_entity_services().create_entity_maker();
  }
  ~level_host() {
    unload();
    get_entity_services().destroy_entity_maker();
    collision_bank::clear();
    clear_mesh_bank();
    clear_billboard_bank();
    set_data_folder(saved_data_folder);
    set_scriptlib_services(saved_services);
  }
  void load() {
    world = new world_dynamics_system();
    world->load_scene(pooled_string("M1sample\\sample"), pooled_string("zelvan"));
  }
  void unload() {
    testing_support::delete_level_triggers();
    delete world;
    world = nullptr;
    files->reset_level();
  }

  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  scoped_instance<context_stack> context;
  scoped_instance<signal_manager> signals;
  scoped_instance<file_manager> files{file_manager_modes{false, false}};
  scoped_instance<script_class_table> classes;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  world_dynamics_system* world = nullptr;
  pooled_string saved_data_folder;
  scriptlib_services saved_services;
};

int entity_count(const world_dynamics_system& world) {
  int n = 0;
  for (const entity* e : world.entities) n += e != nullptr ? 1 : 0;
  return n;
}

void level_load(benchmark::State& state) {
  game().set_crates(static_cast<int>(state.range(0)));
  level_host host;
  int entities = 0;
  for (auto _ : state) {
    host.load();
    state.PauseTiming();
    entities = entity_count(*host.world);
    host.unload();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * entities);
  state.counters["entities"] = entities;
}
BENCHMARK(level_load)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The collision pass's searches the way the game runs them, or both walking whole lists.
void search_whole_lists(bool whole) {
  collision_pass_testing::set_partner_search(whole ? collision_pass_testing::partner_search::whole_list
                                                   : collision_pass_testing::partner_search::grid);
  world_query_testing::set_entity_search(whole ? world_query_testing::entity_search::whole_list
                                               : world_query_testing::entity_search::index);
}

void run_first_second(benchmark::State& state, bool whole_lists) {
  game().set_crates(static_cast<int>(state.range(0)));
  level_host host;
  host.load();
  search_whole_lists(whole_lists);
  for (auto _ : state) host.world->frame_advance(1.0f / 60.0f);
  search_whole_lists(false);
  const int entities = entity_count(*host.world);
  state.SetItemsProcessed(state.iterations() * entities);
  state.counters["entities"] = entities;
  state.counters["candidates"] = static_cast<double>(host.world->collision_candidates.size());
}

void level_frame(benchmark::State& state) { run_first_second(state, false); }
BENCHMARK(level_frame)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(60)->Unit(benchmark::kMillisecond);

void level_frame_whole_lists(benchmark::State& state) { run_first_second(state, true); }
BENCHMARK(level_frame_whole_lists)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(60)->Unit(benchmark::kMillisecond);

void run_entity_contacts(benchmark::State& state, collision_pass_testing::partner_search search) {
  game().set_crates(static_cast<int>(state.range(0)));
  level_host host;
  host.load();
  host.world->frame_advance(1.0f / 60.0f);
  collision_pass_testing::set_partner_search(search);
  for (auto _ : state) host.world->resolve_entity_contacts(1.0f / 60.0f);
  collision_pass_testing::set_partner_search(collision_pass_testing::partner_search::grid);
  const int entities = entity_count(*host.world);
  state.SetItemsProcessed(state.iterations() * entities);
  state.counters["entities"] = entities;
}

void entity_contacts(benchmark::State& state) { run_entity_contacts(state, collision_pass_testing::partner_search::grid); }
BENCHMARK(entity_contacts)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(20)->Unit(benchmark::kMillisecond);

void entity_contacts_whole_lists(benchmark::State& state) {
  run_entity_contacts(state, collision_pass_testing::partner_search::whole_list);
}
BENCHMARK(entity_contacts_whole_lists)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
