#pragma once
// The venkar tests' floor: a crawling boss (physical interface, "type crawl" locomotion, the aimer
// VNK_HORIZONTAL) on a box floor with clips for every set its goals and actions play, a hero-like
// victim with an AI and hit points, a level script whose venkar hooks record their names (and a
// vector or number argument), a recording message board and an entity maker for the limb markers.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/aimers/aimer.h"
#include "ai/testing/sensing_fixture.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "core/signal/signal_manager.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/install_script_library.h"
#include "visual/entity_anim.h"
#include "world/game/testing/recording_board.h"
#include "world/paths/path_graph.h"

namespace zv::testing_support {

inline std::vector<std::string> venkar_hooks;

class venkar_test : public sensing_test {
protected:
  static constexpr float dt = 0.05f;

  venkar_test() {
    level.add_box(vector3d(-50, -10, -50), vector3d(50, 0, 50));
    write("items/entities/marker.ent", "NEWENT node marker entity chunkend");
    make_entity_maker();
    boss_ai = &at("VENKAR", {0.0f, 0.05f, 0.0f}, 0x01000000u, 0x0000ff00u);
    boss = boss_ai->owner;
    create_physical_interface(*boss);
    read(*boss_ai, "locomotion: type crawl min_zip_dist 1000 max_zip_dist 2000 chunkend chunkend");
    boss->physical.get()->on_floor = true;
    boss->compute_sector(&level.terrain(), false);
    create_damage_interface(*boss);
    boss->damage.base()->hit_points.set(5000);
    laser_aimer = new aimer(boss_ai, packed_name("VNK_HORIZONTAL"));
    boss_ai->aimers.push_back(laser_aimer);
    for (const char* set :
         {"TAIL_BLAST_LAUNCH", "TAIL_BLAST_LOOP", "TAIL_BLAST_LAND", "PUNCH_GROUND", "GRAB_LEAP_MISS", "GRAB_STING",
          "GRAB_THROW", "ROLL_R", "ROLL_L", "TAIL_ATTACK", "TAIL_SPIN", "PUNCH", "PUNCH_WALL", "SPECIAL_ATTACK_WALL"}) {
      std::string file(set);
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      clip(boss, set, file.c_str(), 0.5f);
    }
    world->scene_file_name = pooled_string("levels\\lair.scn");
    load_hooks();
  }
  ~venkar_test() override {
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
  }

  // Every venkar hook, each recording its name, then its vector or number.
  void load_hooks() {
    venkar_hooks.clear();
    install_script_library();
    get_scriptlib_services().register_script_library();
    std::string source = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";
    const char* signatures[] = {"venkar_laser_blast_advanced_charge(entity,num)",
                                "venkar_kill_laser_blast_advanced_charge(entity)",
                                "venkar_tail_spin(entity)",
                                "venkar_jump_start(entity)",
                                "venkar_jump_finish(entity)",
                                "venkar_tail_attack(entity,vector3d)",
                                "kill_venkar_tail_attack(entity)",
                                "venkar_ground_punch(entity,vector3d)"};
    int n = 0;
    for (const char* signature : signatures) {
      const std::string sig(signature);
      const std::string name = sig.substr(0, sig.find('('));
      const std::string recorder = "hook" + std::to_string(n++) + "(entity)";
      bind_global(recorder.c_str(), [name](entity*) { venkar_hooks.push_back(name); });
      source += "func " + sig + "\n";
      const bool vec = sig.find("vector3d") != std::string::npos, num = sig.find(",num") != std::string::npos;
      if (vec || num) source += std::string("  BSL LFR _global_slc ") + (vec ? "hold_vec(vector3d)" : "hold_num(num)") + "\n";
      source += "  BSL LFR _global_slc " + recorder + "\n";
      if (vec || num) source += std::string("  BSL LFR _global_slc ") + (vec ? "put_vec()" : "put_num()") + "\n";
      source += "  RET\n";
    }
    bind_global("hold_vec(vector3d)", [](vector3d v) { held_vec = v; });
    bind_global("hold_num(num)", [](float v) { held_num = v; });
    bind_global("put_vec()", []() {
      char text[64];
      std::snprintf(text, sizeof text, "%.2f %.2f %.2f", held_vec.x, held_vec.y, held_vec.z);
      venkar_hooks.back() += std::string(" ") + text;
    });
    bind_global("put_num()", []() {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", held_num);
      venkar_hooks.back() += std::string(" ") + text;
    });
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder, source);
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
  }
  // The queued hook calls run, as the next script pass would.
  void run_script() { exe->run(dt, false); }
  void advance_anims(entity* e, float frame = dt) {
    for (int slot = 0; slot < 15; ++slot) {
      if (entity_anim* anim = e->get_anim(slot)) anim->frame_advance(frame, false);
    }
  }
  // One frame of an action: the boss's animations advance, the action updates, the hooks run.
  template <class A>
  bool step(A* a, float frame = dt) {
    advance_anims(boss, frame);
    const bool done = a->update(frame);
    run_script();
    return done;
  }
  template <class A>
  void end(A* a) {
    a->stop();
    a->release();
    run_script();
  }
  static std::string slot(entity* e, int n) {
    entity_anim* a = e->get_anim(n);
    if (a == nullptr) return "";
    std::string s = a->name.c_str();
    const size_t dot = s.rfind(".anml");
    return dot == std::string::npos ? s : s.substr(0, dot);
  }
  // A victim of the boss's enemies at p, with an AI and hit points.
  entity* victim(const char* name, const vector3d& p, int hp = 1000) {
    entity* e = at(name, p, 0x00000100u, 0x01000000u).owner;
    create_damage_interface(*e);
    e->damage.base()->hit_points.set(hp);
    return e;
  }
  static int lost(entity* e, int from = 1000) { return from - e->damage.base()->hit_points.value; }
  static damage_interface& damage_of(entity* e) { return *dynamic_cast<damage_interface*>(e->damage.base()); }
  // The boss turned so that its up axis is up (the floor) or sideways (a wall).
  void stand(entity* e, const vector3d& forward, const vector3d& up) {
    e->set_abs_po(build_po(forward, up, e->get_abs_position()));
  }
  // A path graph of the level with nodes at the points.
  path_graph* graph(const char* name, std::initializer_list<vector3d> nodes) {
    auto* g = new path_graph;
    g->name = pooled_string(name);
    for (const vector3d& p : nodes) g->add_node(p, 0);
    world->add_path_graph(g);
    return g;
  }
  // A seed whose first draws of the program-wide generator satisfy the test (tried in order).
  template <class Test>
  static unsigned seed_where(Test test) {
    for (unsigned s = 1; s < 200000; ++s) {
      zv_srand(s);
      if (test()) {
        zv_srand(s);
        return s;
      }
    }
    ADD_FAILURE() << "no seed";
    return 0;
  }

  static inline vector3d held_vec{0.0f, 0.0f, 0.0f};
  static inline float held_num = 0.0f;

  ai_component* boss_ai = nullptr;
  entity* boss = nullptr;
  aimer* laser_aimer = nullptr;
  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
  recording_board board;
};

}  // namespace zv::testing_support
