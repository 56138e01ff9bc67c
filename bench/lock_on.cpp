// The hero goal's lock-on aids, per frame.
//
// A box world with a floor and the hero (the real goal, type ZELVANX, his eye seeing all round to
// 50, his chase camera behind him looking +z) among N enemies (10, 50, 200) spread on a ring 2 to
// 40 units away.
//
// The flick: locked on the first enemy with the camera stick held right; one iteration resets the
// lock and the switch delay and runs one lock-on update, which scores every known enemy by
// c / distance from the lock target. heap_per_call counts heap blocks per update after warm-up.
//
// The free-look reticle: the camera in FREE_LOOK; one iteration runs the zip probe along the view
// (40 units) with its anchor fit and cost test: in open sky (no hit), and with a wall 20 ahead
// (a hit that the anchor fit checks). No peer library does these: the figures stand alone.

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
#include "ai/goals/goal_factory.h"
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
#include "entity/physics/physical_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/input/testing/scripted_input.h"
#include "visual/anim/anim_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"
#include "world/world_hooks.h"

namespace {

using namespace zv;
using testing_support::scoped_instance;

class target_level {
public:
  explicit target_level(int count, float max_distance = 40.0f) {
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
    folder.write("hero.txt",
                 "locomotion: type zelvan chunkend goals: zelvanx: chunkend chunkend "
                 "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    make_hero();
    for (int i = 0; i < count; ++i) {
      const float angle = static_cast<float>(i) * 2.399963f;  // spread round the hero
      const float r = max_distance < 40.0f ? 0.5f + (max_distance - 0.5f) * static_cast<float>(i % 11) / 10.0f
                                           : 2.0f + 38.0f * static_cast<float>(i % 17) / 16.0f;
      entity& e = add("ENEMY_" + std::to_string(i), vector3d(r * std::sin(angle), 1.0f + (i % 3), r * std::cos(angle)));
      read(e, "enemy.txt");
      create_damage_interface(e);
      enemies.push_back(&e);
    }
    camera = new chase_camera(entity_id("CAM"), hero);
    entities.emplace_back(camera);
    world->hero_cameras[0] = camera;
    goal->lock_use_los = 0;
    goal->update(0.0f);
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
  entity* hero = nullptr;
  chase_camera* camera = nullptr;
  std::vector<entity*> enemies;
  testing_support::box_world level;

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
    c->get_extension().geometry = new testing_support::placed_capsule(c, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.5f);
    add("HERO", vector3d(0, 1, 0), c);
    hero = c;
    read(*c, "hero.txt");
    auto* ai = static_cast<ai_component*>(c->ai.base());
    goal = dynamic_cast<zelvan_ai_goal*>(ai->find_goal(packed_name("ZELVANX")));
    auto* eye = static_cast<eye_scanner*>(ai->eye);
    eye->xz_arc = 7.0f;
    eye->y_arc = 7.0f;
    eye->max_dist = 50.0f;
  }

  bench::file_folder folder{"lock_on"};
  std::unique_ptr<file_manager> files;
  scoped_instance<context_stack> context;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  testing_support::box_level::installed running{level};
  std::unique_ptr<world_dynamics_system> world;
  std::vector<std::unique_ptr<entity>> entities;
};

void BM_lock_on_flick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  testing::scripted_input_manager input;
  testing::scoped_input_manager installed(&input);
  target_level level(count);
  zelvan_ai_goal& g = *level.goal;
  entity* first = level.enemies.front();
  g.set_lock_on(true, first);
  input.set_state(197, 1.0f);  // the camera stick held right
  auto flick = [&] {
    g.owner->threat.target = entity_handle(first);
    g.lock_switch_delay = 0.0f;
    g.update_lock_on(1.0f / 60.0f);
  };
  for (int i = 0; i < 20; ++i) flick();
  const uint64_t heap = mem_heap_calls();
  int64_t calls = 0;
  for (auto _ : state) {
    flick();
    ++calls;
  }
  state.counters["heap_per_call"] = static_cast<double>(mem_heap_calls() - heap) / static_cast<double>(calls);
  state.SetLabel(g.owner->get_target() != first ? "switched" : "kept");
}
BENCHMARK(BM_lock_on_flick)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kNanosecond);

void BM_free_look_reticle(benchmark::State& state) {
  const bool wall = state.range(0) != 0;
  target_level level(10);
  if (wall) level.level.add_box(vector3d(-50, 0, 21), vector3d(50, 30, 22));
  zelvan_ai_goal& g = *level.goal;
  level.camera->override_active = true;
  level.camera->override_mode = chase_camera_mode::FREE_LOOK;
  level.camera->look_direction = vector3d(0, 0, 1);
  for (int i = 0; i < 20; ++i) g.update_zip_reticle(1.0f / 60.0f);
  const uint64_t heap = mem_heap_calls();
  int64_t calls = 0;
  for (auto _ : state) {
    g.update_zip_reticle(1.0f / 60.0f);
    ++calls;
  }
  state.counters["heap_per_call"] = static_cast<double>(mem_heap_calls() - heap) / static_cast<double>(calls);
  state.SetLabel(g.zip_probe.hit ? "anchor" : "no anchor");
}
BENCHMARK(BM_free_look_reticle)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
