#pragma once
// The hero benchmarks' yard, on the AI benchmarks' stage (ai_bench.h): a box world with a floor
// (top at y = 0), N idle AIs run by the world frame, and the hero: a conglomerate with his capsule's
// bones, a physical interface, the hero goal double and generated clips of the movement animations
// (the idlers' six beside any the program names), his locomotion the zelvan kind.
//
// Rules of the yard:
// - Clips are empty generated files of the given lengths (no root motion): the modes run their
//   logic and probes but the animations move nobody.
// - Idlers stand on a grid from (0, 1, 20), 20 to a row 3 apart: solids a program adds should keep
//   clear of x 0..57, z 20..47.
// - Programs add their solids after construction and before the first frame.
// - level counts the world's queries: segment_queries the world's own segment queries (floor
//   searches, motion tests), line_queries the segment tests of line queries (every probe the hero
//   makes asks for the terrain), sweeps the sphere tests.
// - The hero and anything a program adds with add() stay out of the world's AI pass: a program
//   calls their locomotion frames itself.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "bench/ai_bench.h"
#include "core/files/chunk_file.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hero/testing/hero_goal_double.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/entity_anim.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"

namespace zv::bench_support {

struct clip_length {
  const char* set;
  float length;
};

using bench::counted_box_world;

class hero_yard : private bench::ai_bench_world {
public:
  static constexpr float frame_dt = 1.0f / 60.0f;

  hero_yard(int idlers, std::span<const clip_length> hero_clips) : ai_bench_world("hero", {install_hero_locomotion}) {
    // The yard is the running level (after the world, which installs itself): the AIs' and the
    // hero's queries meet its solids.
    running = std::make_unique<testing_support::box_level::installed>(level);
    level.add_box(vector3d(-1000, -10, -1000), vector3d(1000, 0, 1000));
    for (const clip_length& c : common_clips) write_clip(c);
    for (const clip_length& c : hero_clips) write_clip(c);
    folder.write("idler.txt", "goals: idle: chunkend chunkend");
    folder.write("hero.txt", "locomotion: type zelvan chunkend chunkend");
    for (int i = 0; i < idlers; ++i) {
      entity& e = add("IDLER_" + std::to_string(i), vector3d(static_cast<float>(i % 20) * 3, 1, 20.0f + i / 20 * 3));
      read(e, "idler.txt");
      e.ai->set_flags(ai_interface::ACTIVE, true);
    }
    make_hero(hero_clips);
  }
  ~hero_yard() {
    entities.clear();
    running.reset();
    world.reset();
  }
  hero_yard(const hero_yard&) = delete;
  hero_yard& operator=(const hero_yard&) = delete;

  // An entity at `at` (made here unless given) with the idlers' clips and an AI interface.
  entity& add(const std::string& name, const vector3d& at, entity* made = nullptr) {
    entity& e = adopt(entities, name, made);
    e.set_abs_position(at);
    create_anim_interface(e);
    for (const clip_length& c : common_clips) add_clip(e, c);
    e.create_ai_interface();
    return e;
  }
  // Reads the AI file (made with write) into e's AI.
  static void read(entity& e, const char* file) { read_ai(*e.ai.get(), file); }
  void write(const std::string& relative, const std::string& bytes) const { folder.write(relative, bytes); }
  // The world's frame: the idlers' AI pass and the animations. The record of queries starts empty
  // so that its growth is nobody's cost.
  void world_frame() {
    world->frame_advance(frame_dt);
    level.queries.clear();
  }

  zelvan_locomotion* hero = nullptr;
  entity* hero_entity = nullptr;

private:
  static constexpr clip_length common_clips[] = {{"IDLE", 2.0f}, {"FIDGET", 1.2f}, {"RUN", 0.8f},
                                                 {"IDLE_TO_RUN", 0.3f}, {"WALK", 1.0f}, {"RUN_TO_IDLE_LEFT", 0.3f}};

  // Clip files keep at most 31 characters: a longer set goes by the tail of its name.
  static std::string clip_file(const char* set) {
    const std::string file = ai_bench_world::clip_file(set);
    return file.size() > 31 ? file.substr(file.size() - 31) : file;
  }
  void write_clip(const clip_length& c) const {
    tools::anmx_description d;
    d.length = c.length;
    d.add_root("");
    folder.write("anims/" + clip_file(c.set) + ".anml", tools::anmx_bytes(d));
  }
  static void add_clip(entity& e, const clip_length& c) {
    const std::string file = clip_file(c.set);
    e.load_anim(pooled_string(("anims\\" + file).c_str()));
    e.anim->add_anim(packed_name(c.set), 1.0f, file.c_str(), 0, -1.0f, -1.0f, 0);
  }
  void make_hero(std::span<const clip_length> hero_clips) {
    auto* c = new conglomerate(entity_id("HERO"), entity_flavor::CONGLOMERATE, uint32_t{0});
    for (const char* m : {"BIP01 SPINE2", "BIP01 NECK", "BIP01 HEAD", "BIP01 PELVIS", "BIP01 L CALF",
                          "BIP01 R CALF", "BIP01 L FOOT", "BIP01 R FOOT", "BIP01 L HAND", "BIP01 R HAND"}) {
      auto* member = new entity(entity_id((std::string("HERO_") + m).c_str()), entity_flavor::ENTITY, uint32_t{0});
      member->flag_word2 |= F2_MEMBER;
      member->link->set_parent(c);
      c->add_member(member, pooled_string(m));
    }
    c->get_extension().geometry = new testing_support::placed_capsule(c, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.5f);
    create_physical_interface(*c).on_floor = true;
    add("HERO", vector3d(0, 1, 0), c);
    for (const clip_length& clip : hero_clips) add_clip(*c, clip);
    auto* ai = static_cast<ai_component*>(c->ai.base());
    ai->add_goal(new testing_support::hero_goal_double(ai));
    read(*c, "hero.txt");
    hero = static_cast<zelvan_locomotion*>(ai->loco);
    hero->activate_modes();
    hero_entity = c;
  }

public:
  counted_box_world level;

private:
  std::unique_ptr<testing_support::box_level::installed> running;
  std::vector<std::unique_ptr<entity>> entities;
};

}  // namespace zv::bench_support
