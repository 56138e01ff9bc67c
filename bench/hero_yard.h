#pragma once
// The hero benchmarks' yard: a box world with a floor (top at y = 0), N idle AIs run by the world
// frame, and the hero: a conglomerate with his capsule's bones, a physical interface, the hero goal
// double and generated clips of the movement animations (the idlers' six beside any the program
// names), his locomotion the zelvan kind.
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

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "core/base/context_stack.h"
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

namespace zv::bench_support {

struct clip_length {
  const char* set;
  float length;
};

class scratch_folder {
public:
  scratch_folder() : root(std::filesystem::temp_directory_path() / ("zv_bench_hero_" + std::to_string(getpid()))) {}
  ~scratch_folder() { std::filesystem::remove_all(root); }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  void write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string engine() const { return root.string() + "\\"; }

  std::filesystem::path root;
};

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Line queries reach the solids through the terrain's segment test; counting there sees them all.
class counted_box_world : public testing_support::box_world {
public:
  bool intersect_segment(const vector3d& start, const vector3d& end, vector3d& hit_point,
                         vector3d& hit_normal) override {
    ++line_queries;
    return box_world::intersect_segment(start, end, hit_point, hit_normal);
  }
  // Every segment the world was asked for so far.
  int64_t segments() const { return line_queries + segment_queries; }

  int64_t line_queries = 0;
};

class hero_yard {
public:
  static constexpr float frame_dt = 1.0f / 60.0f;

  hero_yard(int idlers, std::span<const clip_length> hero_clips) {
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
  entity& add(const std::string& name, const vector3d& at, entity* e = nullptr) {
    if (e == nullptr) e = new entity(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0});
    entities.emplace_back(e);
    e->flag_word1 |= F1_VISIBLE;
    e->set_abs_position(at);
    create_anim_interface(*e);
    for (const clip_length& c : common_clips) add_clip(*e, c);
    e->create_ai_interface();
    return *e;
  }
  // Reads the AI file (made with write) into e's AI.
  void read(entity& e, const char* file) {
    chunk_file section;
    section.open(pooled_string(file), chunk_file::open_read | chunk_file::text_only);
    e.ai->read_ai_file(section);
  }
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
    std::string file = lower(set);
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

  scratch_folder folder;
  std::unique_ptr<file_manager> files;
  testing_support::scoped_instance<context_stack> context;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;

public:
  counted_box_world level;

private:
  std::unique_ptr<testing_support::box_level::installed> running;
  std::unique_ptr<world_dynamics_system> world;
  std::vector<std::unique_ptr<entity>> entities;
};

}  // namespace zv::bench_support
