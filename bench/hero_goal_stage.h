#pragma once
// The stage of the benchmarks that drive the hero's real goal (type ZELVANX): the AI benchmarks'
// stage (ai_bench.h) with the hero's locomotion and goal installed, a box world with a floor (top
// at y = 0) and the hero: a conglomerate standing at (0, 1, 0) on the floor, teamed HERO against
// EVIL.
//
// Rules of the stage:
// - "enemy.txt" teams an AI EVIL_1; a benchmark writes any other file it reads.
// - Everything add() makes is visible, of radius 0.5, in the box world's region and has an active
//   AI; it lives until the stage goes.
// - The world installs itself as the running level unless queries_ask_level names the box world.
// - A benchmark that owns what the stage must outlive (the input it installs first) holds the stage
//   as a member after it; one whose hero runs actions releases them in its own destructor.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "ai/goals/goal_factory.h"
#include "ai/senses/ai_scanner.h"
#include "bench/ai_bench.h"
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
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/anim/anim_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"
#include "world/world_hooks.h"

namespace zv::bench {

// The golden-angle step between neighbours on the benchmarks' rings: N of them spread round the
// hero with no two at one bearing.
inline vector3d ring_point(int i, float r, float y) {
  const float angle = static_cast<float>(i) * 2.399963f;
  return vector3d(r * std::sin(angle), y, r * std::cos(angle));
}

struct hero_goal_stage_options {
  bool queries_ask_level = false;  // the box world, not the world, is the running level
  bool hero_capsule = false;       // the hero's geometry is his capsule (0.5 to 1.5 up, radius 0.5)
};

class hero_goal_stage : public ai_bench_world {
public:
  hero_goal_stage(const std::string& tag, hero_goal_stage_options options)
      : ai_bench_world(tag, {install_hero_locomotion, install_zelvan_ai_goal}) {
    if (options.queries_ask_level) level_world::instance = &level;
    level.add_box(vector3d(-1000, -10, -1000), vector3d(1000, 0, 1000));
    folder.write("enemy.txt", "teams: team EVIL_1 chunkend chunkend");
    folder.write("hero.txt",
                 "locomotion: type zelvan chunkend goals: zelvanx: chunkend chunkend "
                 "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    make_hero(options.hero_capsule);
  }
  ~hero_goal_stage() {
    entities.clear();
    world.reset();  // while the box world still runs
    if (level_world::instance == &level) level_world::instance = nullptr;
    set_goal_maker("ZELVANX", nullptr);
  }
  hero_goal_stage(const hero_goal_stage&) = delete;
  hero_goal_stage& operator=(const hero_goal_stage&) = delete;

  // An entity at `at` (made here unless given).
  entity& add(const std::string& name, const vector3d& at, entity* made = nullptr) {
    entity& e = adopt(entities, name, made);
    e.set_radius(0.5f);
    e.set_abs_position(at);
    e.compute_sector(&level, false);
    e.create_ai_interface();
    e.ai->set_flags(ai_interface::ACTIVE, true);
    return e;
  }
  // Reads the AI file (made with write) into e's AI.
  static void read(entity& e, const char* file) { read_ai(*e.ai.get(), file); }
  void write(const std::string& relative, const std::string& bytes) const { folder.write(relative, bytes); }
  // e, made elsewhere, lives as long as the stage.
  void keep(entity* e) { entities.emplace_back(e); }
  // An enemy read from "enemy.txt", with hit points, kept in enemies.
  entity& add_enemy(const std::string& name, const vector3d& at) {
    entity& e = add(name, at);
    read(e, "enemy.txt");
    create_damage_interface(e);
    enemies.push_back(&e);
    return e;
  }
  // The hero's eye sees all round to 50.
  void see_all_round() {
    auto* eye = static_cast<eye_scanner*>(static_cast<ai_component*>(hero->ai.base())->eye);
    eye->xz_arc = 7.0f;
    eye->y_arc = 7.0f;
    eye->max_dist = 50.0f;
  }
  // Every enemy back to full hit points.
  void heal() {
    for (entity* e : enemies) e->damage->set_ifc_num(packed_name("HIT_POINTS"), 1000.0f);
  }
  // The enemies below full hit points.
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
  std::vector<entity*> enemies;

private:
  void make_hero(bool capsule) {
    auto* c = new conglomerate(entity_id("HERO"), entity_flavor::CONGLOMERATE, uint32_t{0});
    create_physical_interface(*c).on_floor = true;
    if (capsule) {
      c->get_extension().geometry = new testing_support::placed_capsule(c, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.5f);
    }
    add("HERO", vector3d(0, 1, 0), c);
    hero = c;
    read(*c, "hero.txt");
    auto* ai = static_cast<ai_component*>(c->ai.base());
    goal = dynamic_cast<zelvan_ai_goal*>(ai->find_goal(packed_name("ZELVANX")));
  }

public:
  testing_support::box_world level;

private:
  std::vector<std::unique_ptr<entity>> entities;
};

}  // namespace zv::bench
