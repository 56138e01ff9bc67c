// The hero's frame in RUN.
//
// A box world with a floor, N idle AIs (0, 50, 200) run by the world frame at 60 frames a second,
// and the hero: a conglomerate with his capsule's bones, a physical interface, the movement clips
// and the hero goal double, running forward with the stick held (RUN loop on slot 2). Beside him,
// in the same world, a walker (the walk kind, sent to a point far ahead) is the peer: the
// engine's plain ground locomotion as the other AIs use it. Both are left out of the world's AI
// pass and their locomotion frames are called and timed one after the other each frame;
// hero_over_walker is the ratio of the two means (above 1: the hero's frame costs more).
// heap_per_frame counts the heap blocks the hero's frame takes (goal: 0).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "ai/locomotion/walk_locomotion.h"
#include "core/base/context_stack.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hero/testing/hero_goal_double.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/anim/anim_services.h"
#include "visual/entity_anim.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"
#include "world/world_hooks.h"

namespace {

using namespace zv;
using testing_support::scoped_instance;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;

class scratch_folder {
public:
  scratch_folder() : root(std::filesystem::temp_directory_path() / ("zv_bench_hero_" + std::to_string(getpid()))) {}
  ~scratch_folder() { std::filesystem::remove_all(root); }
  void write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string engine() const { return root.string() + "\\"; }

  std::filesystem::path root;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class run_level {
public:
  explicit run_level(int count) {
    files = std::make_unique<file_manager>(file_manager_modes{false, false});
    files->set_root_name(pooled_string(folder.engine().c_str()));
    zv_srand(7);
    gfx.install();
    install_ai_core();
    install_hero_locomotion();
    install_anim_services();
    install_entity_frame_services();
    world_hooks w = get_world_hooks();
    w.remove_anim = [](entity_anim* a) { world_dynamics_system::instance->remove_anim(a); };
    set_world_hooks(w);
    world = std::make_unique<world_dynamics_system>();
    level.add_box(vector3d(-1000, -10, -1000), vector3d(1000, 0, 1000));
    const std::pair<const char*, float> clips[] = {{"IDLE", 2.0f},        {"FIDGET", 1.2f}, {"RUN", 0.8f},
                                                   {"IDLE_TO_RUN", 0.3f}, {"WALK", 1.0f}, {"RUN_TO_IDLE_LEFT", 0.3f}};
    for (const auto& [set, length] : clips) {
      tools::anmx_description d;
      d.length = length;
      d.add_root("");
      folder.write("anims/" + lower(set) + ".anml", tools::anmx_bytes(d));
    }
    folder.write("idler.txt", "goals: idle: chunkend chunkend");
    folder.write("walker.txt", "locomotion: type walk chunkend chunkend");
    folder.write("hero.txt", "locomotion: type zelvan chunkend chunkend");
    for (int i = 0; i < count; ++i) {
      entity& e = add("IDLER_" + std::to_string(i), vector3d(static_cast<float>(i % 20) * 3, 1, 20.0f + i / 20 * 3));
      read(e, "idler.txt");
      e.ai->set_flags(ai_interface::ACTIVE, true);
    }
    entity& w_e = add("WALKER", vector3d(-20, 0, 0));
    read(w_e, "walker.txt");
    walker = static_cast<walk_locomotion*>(static_cast<ai_component*>(w_e.ai.base())->loco);
    walker->goto_point(vector3d(-20, 0, 100000), 1.0f, true, false, true);
    make_hero();
  }
  ~run_level() {
    entities.clear();
    world.reset();
  }

  // One frame: the world (with the idlers), then the two timed locomotion frames.
  void frame(double& hero_seconds, double& walker_seconds, uint64_t& hero_heap) {
    world->frame_advance(frame_dt);
    hero->stick_y = hero->prev_stick_y = -1.0f;
    hero->stick_magnitude = 1.0f;
    hero->running = hero->was_running = 1;
    const uint64_t heap = mem_heap_calls();
    const auto t0 = clock_type::now();
    hero->frame_advance(frame_dt);
    const auto t1 = clock_type::now();
    hero_heap += mem_heap_calls() - heap;
    walker->frame_advance(frame_dt);
    const auto t2 = clock_type::now();
    hero_seconds += std::chrono::duration<double>(t1 - t0).count();
    walker_seconds += std::chrono::duration<double>(t2 - t1).count();
    // The hero's runs stay on the floor.
    hero_entity->set_abs_position(vector3d(0, 1, 0));
    hero_entity->physical.get()->on_floor = true;
  }

  zelvan_locomotion* hero = nullptr;
  walk_locomotion* walker = nullptr;

private:
  entity& add(const std::string& name, const vector3d& at, entity* e = nullptr) {
    if (e == nullptr) e = new entity(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0});
    entities.emplace_back(e);
    e->flag_word1 |= F1_VISIBLE;
    e->set_abs_position(at);
    create_anim_interface(*e);
    for (const char* set : {"IDLE", "FIDGET", "RUN", "IDLE_TO_RUN", "WALK", "RUN_TO_IDLE_LEFT"}) {
      const std::string file = lower(set);
      e->load_anim(pooled_string(("anims\\" + file).c_str()));
      e->anim->add_anim(packed_name(set), 1.0f, file.c_str(), 0, -1.0f, -1.0f, 0);
    }
    e->create_ai_interface();
    return *e;
  }
  void read(entity& e, const char* file) {
    chunk_file section;
    section.open(pooled_string(file), chunk_file::open_read | chunk_file::text_only);
    e.ai->read_ai_file(section);
  }
  void make_hero() {
    auto* c = new conglomerate(entity_id("HERO"), entity_flavor::CONGLOMERATE, uint32_t{0});
    for (const char* m : {"BIP01 SPINE2", "BIP01 PELVIS", "BIP01 L CALF", "BIP01 R CALF"}) {
      auto* member = new entity(entity_id((std::string("HERO_") + m).c_str()), entity_flavor::ENTITY, uint32_t{0});
      member->flag_word2 |= F2_MEMBER;
      member->link->set_parent(c);
      c->add_member(member, pooled_string(m));
    }
    c->get_extension().geometry = new testing_support::placed_capsule(c, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.5f);
    create_physical_interface(*c).on_floor = true;
    add("HERO", vector3d(0, 1, 0), c);
    auto* ai = static_cast<ai_component*>(c->ai.base());
    ai->add_goal(new testing_support::hero_goal_double(ai));
    read(*c, "hero.txt");
    hero = static_cast<zelvan_locomotion*>(ai->loco);
    hero->activate_modes();
    hero_entity = c;
  }

  scratch_folder folder;
  std::unique_ptr<file_manager> files;
  scoped_instance<context_stack> context;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  testing_support::box_world level;
  testing_support::box_level::installed running{level};
  std::unique_ptr<world_dynamics_system> world;
  std::vector<std::unique_ptr<entity>> entities;
  entity* hero_entity = nullptr;
};

void BM_hero_frame_in_run(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  run_level level(count);
  double hero_s = 0, walker_s = 0;
  uint64_t heap = 0;
  for (int i = 0; i < 120; ++i) level.frame(hero_s, walker_s, heap);
  hero_s = walker_s = 0;
  heap = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const double before = hero_s;
    level.frame(hero_s, walker_s, heap);
    state.SetIterationTime(hero_s - before);
    ++frames;
  }
  state.counters["walker_ns"] = walker_s / static_cast<double>(frames) * 1e9;
  state.counters["hero_over_walker"] = walker_s > 0 ? hero_s / walker_s : 0.0;
  state.counters["heap_per_frame"] = static_cast<double>(heap) / static_cast<double>(frames);
  state.SetLabel(level.hero->current_mode == zelvan_mode::RUN ? "RUN" : "not running");
}
BENCHMARK(BM_hero_frame_in_run)->Arg(0)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kNanosecond);

}  // namespace
