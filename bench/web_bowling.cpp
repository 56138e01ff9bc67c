// The cowboy yank's swing frame with N enemies nearby (50, 200): the victim swung round the hero
// at radius 4, the bowling search around him (radius 2), the hits on enemies met for the first
// time and the re-hit list kept up. Enemies stand on a ring 1 to 7 units from the hero, so the
// swung victim meets some of them every turn. One iteration is one frame of the yank action at
// 1/60 s; the web energy is topped up and the stick kept circling outside the timing. No peer
// library does this: the figures stand alone.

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
#include "bench/file_folder.h"
#include "core/base/context_stack.h"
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
#include "hero/abilities/web_yank_action.h"
#include "hero/goal/web_yank_goal.h"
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

class bowling_level {
public:
  explicit bowling_level(int count) {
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
    level.add_box(vector3d(-1000, -10, -1000), vector3d(1000, 0, 1000));
    folder.write("enemy.txt", "teams: team EVIL_1 chunkend chunkend");
    folder.write("victim.txt", "teams: team EVIL_1 chunkend goals: idle: chunkend web_yank: chunkend chunkend chunkend");
    folder.write("hero.txt",
                 "locomotion: type zelvan chunkend goals: zelvanx: chunkend chunkend "
                 "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    make_hero();
    victim = &add("VICTIM", vector3d(0, 1, 8));
    read(*victim, "victim.txt");
    create_damage_interface(*victim);
    physical_interface& body = create_physical_interface(*victim);
    body.mass = 1.0f;
    for (int i = 0; i < count; ++i) {
      const float angle = static_cast<float>(i) * 2.399963f;
      const float r = 1.0f + 6.0f * static_cast<float>(i % 13) / 12.0f;
      entity& e = add("ENEMY_" + std::to_string(i), vector3d(r * std::sin(angle), 1.0f, r * std::cos(angle)));
      read(e, "enemy.txt");
      create_damage_interface(e);
      enemies.push_back(&e);
    }
    // The yank fired with both buttons held and the stick right: the cowboy form, past its pause.
    goal->locomotion = goal->hero_locomotion();
    goal->locomotion->current_mode = zelvan_mode::RUN;
    goal->locomotion->move_stick_x.value = 1.0f;
    for (axis_button* b : {&goal->buttons.jump, &goal->buttons.modifier}) {
      input.set_state(b->control_id, 1.0f);
      b->down = 1;
      b->value = 1.0f;
    }
    action = web_yank_action::cache::acquire(goal);
    action->init(victim, goal->web_yank_damage, goal->buttons.jump, goal->buttons.modifier);
    goal->start_action(action);
    hero->raise_signal(entity::ANIM_ACTION);
    action->update(1.0f / 60.0f);
    auto* brain = static_cast<ai_component*>(victim->ai.base());
    for (int i = 0; i < 12; ++i) {
      body.on_floor = false;
      brain->choose_goal(1.0f / 60.0f);
    }
  }
  ~bowling_level() {
    goal->release_all_actions();
    entities.clear();
    world.reset();
    set_goal_maker("ZELVANX", nullptr);
  }
  // The stick keeps circling, the victim stays airborne and the web lasts.
  void keep_swinging() {
    action->step_time = 0.0f;
    action->circling = true;
    action->released = false;
    victim->physical.get()->on_floor = false;
    goal->set_webbing(100.0f);
  }
  int enemies_hurt() const {
    int hurt = 0;
    for (entity* e : enemies) {
      float hp = 0.0f;
      e->damage->get_ifc_num(packed_name("HIT_POINTS"), hp);
      hurt += hp < 1000.0f ? 1 : 0;
    }
    return hurt;
  }

  zelvan_ai_goal* goal = nullptr;
  entity* hero = nullptr;
  entity* victim = nullptr;
  web_yank_action* action = nullptr;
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
    hero = c;
    auto* ai = static_cast<ai_component*>(c->ai.base());
    goal = dynamic_cast<zelvan_ai_goal*>(ai->find_goal(packed_name("ZELVANX")));
  }

  bench::file_folder folder{"bowling"};
  std::unique_ptr<file_manager> files;
  scoped_instance<context_stack> context;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  testing::scripted_input_manager input;
  testing::scoped_input_manager input_installed{&input};
  testing_support::box_world level;
  testing_support::box_level::installed running{level};
  std::unique_ptr<world_dynamics_system> world;
  std::vector<std::unique_ptr<entity>> entities;
};

void BM_cowboy_bowling_frame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  bowling_level level(count);
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    level.keep_swinging();
    state.ResumeTiming();
    level.action->update(1.0f / 60.0f);
    ++frames;
  }
  state.counters["enemies_hurt"] = level.enemies_hurt();
  state.SetLabel(level.action->held_strand != nullptr ? "swinging" : "swing ended");
  benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_cowboy_bowling_frame)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
