#pragma once
// The thrummer tests' floor: a boss AI on a box floor with clips for every set its actions play, a
// level script whose thrummer hooks record their names (and a vector or number argument), a
// recording message board, and entities to blast.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/testing/sensing_fixture.h"
#include "core/signal/signal_manager.h"
#include "entity/damage/damage_interface.h"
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

namespace zv::testing_support {

inline std::vector<std::string> thrummer_hooks;

class thrummer_test : public sensing_test {
protected:
  static constexpr float dt = 0.05f;

  thrummer_test() : boss_ai(at("THRUMMER", {0.0f, 0.5f, 0.0f}, 0x01000000u, 0x0000ff00u)), boss(boss_ai.owner) {
    level.add_box(vector3d(-50, -10, -50), vector3d(50, 0, 50));
    boss->compute_sector(&level.terrain(), false);
    create_damage_interface(*boss);
    for (const char* set :
         {"WEAK_BLAST_RING", "BLAST_RING", "SPIN_BLAST_CHARGE", "SPIN_BLAST", "SPIN_BLAST_LAND", "SPIN_BLAST_DIZZY",
          "BLAST_JUMP_LAUNCH_F", "BLAST_JUMP_LAUNCH_B", "BLAST_JUMP_FLY_F", "BLAST_JUMP_FLY_B", "BLAST_JUMP_LAND_F",
          "BLAST_JUMP_LAND_B", "WEAK_BLAST_CHARGE", "BLAST_CHARGE", "WEAK_BLAST", "BLAST", "WEAK_BLAST_RELEASE",
          "BLAST_RELEASE", "R_ARM_BLAST", "L_ARM_BLAST", "SUPER_BLAST_CHARGE", "SUPER_BLAST", "SUPER_BLAST_RELEASE",
          "SUPER_BLAST_DOWN", "SUPER_BLAST_GETUP"}) {
      std::string file(set);
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      clip(boss, set, file.c_str(), 0.5f);
    }
    load_hooks();
  }
  ~thrummer_test() override {
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
  }

  // Every hook of the boss's actions, each recording its name, then its vector or number.
  void load_hooks() {
    thrummer_hooks.clear();
    install_script_library();
    get_scriptlib_services().register_script_library();
    std::string source = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";
    const char* signatures[] = {
        "thrummer_ring_charge(entity,vector3d)", "thrummer_weak_ring_charge(entity,vector3d)",
        "thrummer_ring_blast_start(entity,vector3d)", "thrummer_weak_ring_blast(entity,vector3d)",
        "thrummer_ring_blast_end(entity,vector3d)", "thrummer_spinner_launch(entity,vector3d)",
        "thrummer_spinner_start(entity)", "thrummer_spinner_end(entity)", "thrummer_dizzy_start(entity)",
        "thrummer_spinner_land(entity,vector3d)", "thrummer_dizzy_end(entity)", "thrummer_jump_charge(entity)",
        "thrummer_jump_blast(entity,vector3d)", "thrummer_jump_land(entity,vector3d)", "thrummer_gauntlet(entity,num)",
        "thrummer_shock_punch(entity)", "thrummer_super_blast_start(entity)", "thrummer_super_blast_end(entity)"};
    int n = 0;
    for (const char* signature : signatures) {
      const std::string sig(signature);
      const std::string name = sig.substr(0, sig.find('('));
      const std::string recorder = "hook" + std::to_string(n++) + "(entity)";
      bind_global(recorder.c_str(), [name](entity*) { thrummer_hooks.push_back(name); });
      // The last argument comes off first: it is held while the name is recorded, then appended.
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
      thrummer_hooks.back() += std::string(" ") + text;
    });
    bind_global("put_num()", []() { thrummer_hooks.back() += " " + std::to_string(static_cast<int>(held_num)); });
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder, source);
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
  }
  // The queued hook calls run, as the next script pass would.
  void run_script() { exe->run(dt, false); }
  // One frame of an action: the boss's animations advance, the action updates, the hooks run.
  template <class A>
  bool step(A* a, float frame = dt) {
    for (int slot = 0; slot < 15; ++slot) {
      if (entity_anim* anim = boss->get_anim(slot)) anim->frame_advance(frame, false);
    }
    const bool done = a->update(frame);
    run_script();
    return done;
  }
  template <class A>
  int run_until_done(A* a, float limit = 30.0f) {
    int frames = 0;
    while (!step(a) && frames * dt < limit) ++frames;
    return frames;
  }
  template <class A>
  void end(A* a) {
    a->stop();
    a->release();
    run_script();
  }
  std::string slot(int n) const {
    entity_anim* a = boss->get_anim(n);
    if (a == nullptr) return "";
    std::string s = a->name.c_str();
    const size_t dot = s.rfind(".anml");
    return dot == std::string::npos ? s : s.substr(0, dot);
  }
  // A victim of the boss's team's enemies at p, with hit points.
  entity* victim(const char* name, const vector3d& p, int hp = 1000) {
    entity* e = at(name, p, 0x00000100u, 0x01000000u).owner;
    create_damage_interface(*e);
    e->damage.base()->hit_points.set(hp);
    return e;
  }
  static int lost(entity* e, int from = 1000) { return from - e->damage.base()->hit_points.value; }

  static inline vector3d held_vec{0.0f, 0.0f, 0.0f};
  static inline float held_num = 0.0f;

  ai_component& boss_ai;
  entity* boss;
  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
  recording_board board;
};

}  // namespace zv::testing_support
