// The hero goal's target picking, per call, and the web dome's burst.
//
// A box world with a floor and the hero (the real goal, type ZELVANX, his eye seeing all round to
// 50) among N enemies (10, 50, 200) spread on a ring 2 to 40 units away; one call of pick_target
// per iteration for each kind whose candidates are AIs. heap_per_call counts the heap blocks a
// call takes after the warm-up (goal: 0). No peer library picks targets this way: the figures
// stand alone. The kinds whose candidates are objects or friends (8 switches, 9 objects to pick
// up, 11 civilians; 1 and 2 webbable crates with no enemy about) get N of those instead, near
// enough for their searches (0.5 to 2.4 away for 8, 9 and 11, 2 to 40 for the crates).
//
// The dome's burst: N enemies (50, 200) within the dome's range of 6 (0.5 to 5.5 away); one
// iteration starts a dome that is due at once, runs its frame (the burst hurts every enemy) and
// stops it; the enemies' hit points are set back between iterations, outside the timing.
//
// The zip attack: N enemies (50, 200) within its reach of 2.0 (0.5 to 1.9 away); one iteration
// is one flight frame's strike pass of a running attack. "first" strikes all N (the struck list
// and hit points set back outside the timing); "struck" finds all N already struck, the cost of
// every later frame of the flight.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "ai/senses/ai_scanner.h"
#include "bench/file_folder.h"
#include "core/base/context_stack.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/manip_obj.h"
#include "entity/kinds/switch_obj.h"
#include "entity/physics/physical_interface.h"
#include "ai/goals/goal_factory.h"
#include "hero/abilities/web_dome_action.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/anim/anim_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"
#include "world/world_hooks.h"

namespace {

using namespace zv;
using testing_support::scoped_instance;

// What the level's N candidates are.
enum class candidates { enemies, switches, objects, civilians, crates };

class target_level {
public:
  explicit target_level(int count, float max_distance = 40.0f, candidates what = candidates::enemies) {
    files = std::make_unique<file_manager>(file_manager_modes{false, false});
    files->set_root_name(pooled_string(folder.engine().c_str()));
    zv_srand(7);
    gfx.install();
    install_ai_core();
    install_hero_locomotion();
    install_zelvan_ai_goal();
    install_anim_services();
    install_entity_frame_services();
    world_hooks w = get_world_hooks();
    w.remove_anim = [](entity_anim* a) { world_dynamics_system::instance->remove_anim(a); };
    set_world_hooks(w);
    world = std::make_unique<world_dynamics_system>();
    level_world::instance = &level;  // the queries ask the box level, not the empty world
    level.add_box(vector3d(-1000, -10, -1000), vector3d(1000, 0, 1000));
    folder.write("enemy.txt", "teams: team EVIL_1 chunkend chunkend");
    folder.write("civilian.txt", "teams: team GOOD_1 chunkend chunkend");
    folder.write("hero.txt",
                 "locomotion: type zelvan chunkend goals: zelvanx: chunkend chunkend "
                 "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    make_hero();
    for (int i = 0; i < count; ++i) {
      const float angle = static_cast<float>(i) * 2.399963f;  // spread round the hero
      const float r = max_distance < 40.0f ? 0.5f + (max_distance - 0.5f) * static_cast<float>(i % 11) / 10.0f
                                           : 2.0f + 38.0f * static_cast<float>(i % 17) / 16.0f;
      const vector3d at(r * std::sin(angle), what == candidates::enemies ? 1.0f + (i % 3) : 1.0f, r * std::cos(angle));
      const std::string name = "CANDIDATE_" + std::to_string(i);
      entity* made = nullptr;
      if (what == candidates::switches) made = new switch_obj(entity_id(name.c_str()), 0);
      if (what == candidates::objects) made = new manip_obj(entity_id(name.c_str()), 0);
      entity& e = add(name, at, made);
      if (what == candidates::enemies || what == candidates::civilians) {
        read(e, what == candidates::enemies ? "enemy.txt" : "civilian.txt");
      } else {
        e.delete_ai_interface();
      }
      if (what != candidates::switches) e.flag_word2 |= F2_SPECIAL_TARGET;
      if (what != candidates::switches && what != candidates::objects) create_damage_interface(e);
      enemies.push_back(&e);
    }
    for (const char* name : {"DOME", "ADV_DOME"}) {
      entity& shell = add(name, vector3d(0, 1, 0));
      shell.delete_ai_interface();
      (std::string(name) == "DOME" ? goal->dome_entity : goal->adv_dome_entity) = entity_handle(&shell);
    }
  }
  // Every enemy back to full hit points.
  void heal() {
    for (entity* e : enemies) e->damage->set_ifc_num(packed_name("HIT_POINTS"), 1000.0f);
  }
  ~target_level() {
    entities.clear();
    world.reset();
    set_goal_maker("ZELVANX", nullptr);
  }

  zelvan_ai_goal* goal = nullptr;
  std::vector<entity*> enemies;

private:
  entity& add(const std::string& name, const vector3d& at, entity* e = nullptr) {
    if (e == nullptr) e = new entity(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0});
    entities.emplace_back(e);
    e->flag_word1 |= F1_VISIBLE;
    e->set_radius(0.5f);
    e->set_abs_position(at);
    e->compute_sector(&level, false);
    e->create_ai_interface();
    e->ai->set_flags(ai_interface::ACTIVE, true);
    return *e;
  }
  void read(entity& e, const char* file) {
    chunk_file section;
    section.open(pooled_string(file), chunk_file::open_read | chunk_file::text_only);
    e.ai->read_ai_file(section);
  }
  void make_hero() {
    auto* c = new conglomerate(entity_id("HERO"), entity_flavor::CONGLOMERATE, uint32_t{0});
    create_physical_interface(*c).on_floor = true;
    add("HERO", vector3d(0, 1, 0), c);
    read(*c, "hero.txt");
    auto* ai = static_cast<ai_component*>(c->ai.base());
    goal = dynamic_cast<zelvan_ai_goal*>(ai->find_goal(packed_name("ZELVANX")));
    auto* eye = static_cast<eye_scanner*>(ai->eye);
    eye->xz_arc = 7.0f;
    eye->y_arc = 7.0f;
    eye->max_dist = 50.0f;
  }

  bench::file_folder folder{"targets"};
  std::unique_ptr<file_manager> files;
  scoped_instance<context_stack> context;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  testing_support::box_world level;
  testing_support::box_level::installed running{level};
  std::unique_ptr<world_dynamics_system> world;
  std::vector<std::unique_ptr<entity>> entities;
};

void BM_pick_target(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  target_level level(count);
  entity* picked = nullptr;
  for (int i = 0; i < 20; ++i) picked = level.goal->pick_target(kind, true);
  const uint64_t heap = mem_heap_calls();
  int64_t calls = 0;
  for (auto _ : state) {
    picked = level.goal->pick_target(kind, true);
    benchmark::DoNotOptimize(picked);
    ++calls;
  }
  state.counters["heap_per_call"] = static_cast<double>(mem_heap_calls() - heap) / static_cast<double>(calls);
  state.SetLabel(picked != nullptr ? "picked" : "none");
}
BENCHMARK(BM_pick_target)
    ->ArgsProduct({{1, 2, 3, 5, 6, 7, 10, 12, 14}, {10, 50, 200}})
    ->Unit(benchmark::kNanosecond);

void BM_pick_object_target(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const candidates what = kind == 8 ? candidates::switches
                          : kind == 9 ? candidates::objects
                          : kind == 11 ? candidates::civilians
                                       : candidates::crates;
  target_level level(count, kind == 1 || kind == 2 ? 40.0f : 2.4f, what);
  entity* picked = nullptr;
  for (int i = 0; i < 20; ++i) picked = level.goal->pick_target(kind, true);
  const uint64_t heap = mem_heap_calls();
  int64_t calls = 0;
  for (auto _ : state) {
    picked = level.goal->pick_target(kind, true);
    benchmark::DoNotOptimize(picked);
    ++calls;
  }
  state.counters["heap_per_call"] = static_cast<double>(mem_heap_calls() - heap) / static_cast<double>(calls);
  state.SetLabel(picked != nullptr ? "picked" : "none");
}
BENCHMARK(BM_pick_object_target)->ArgsProduct({{1, 2, 8, 9, 11}, {10, 50, 200}})->Unit(benchmark::kNanosecond);

void BM_web_dome_burst(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  target_level level(count, 5.5f);
  zelvan_ai_goal& g = *level.goal;
  int hurt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    level.heal();
    g.set_webbing(100.0f);
    state.ResumeTiming();
    auto* dome = static_cast<web_dome_action*>(g.start_web_dome());
    dome->time_left = 0.0f;
    dome->update(1.0f / 60.0f);
    g.release_all_actions();
    state.PauseTiming();
    hurt = 0;
    for (entity* e : level.enemies) {
      float hp = 0.0f;
      e->damage->get_ifc_num(packed_name("HIT_POINTS"), hp);
      hurt += hp < 1000.0f ? 1 : 0;
    }
    state.ResumeTiming();
  }
  state.counters["enemies_hurt"] = hurt;
}
BENCHMARK(BM_web_dome_burst)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_zip_attack(benchmark::State& state) {
  const bool first = state.range(0) == 0;
  const int count = static_cast<int>(state.range(1));
  target_level level(count, 1.9f);
  zelvan_locomotion& l = *level.goal->hero_locomotion();
  l.zip_attack_active = 1;
  l.zip_attack();  // warm-up: the lists take their sizes
  int struck = 0;
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      level.heal();
      l.zip_attack_victims.clear();
      state.ResumeTiming();
    }
    l.zip_attack();
    struck = static_cast<int>(l.zip_attack_victims.size());
  }
  state.counters["struck"] = struck;
  state.SetLabel(first ? "first" : "struck");
}
BENCHMARK(BM_zip_attack)->ArgsProduct({{0, 1}, {50, 200}})->Unit(benchmark::kMicrosecond);

}  // namespace
