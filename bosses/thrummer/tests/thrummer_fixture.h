#pragma once
// The thrummer tests' floor: a boss AI on a box floor with clips for every set its actions play, a
// level script whose thrummer hooks record their calls, a recording message board, and entities to
// blast.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "ai/testing/sensing_fixture.h"
#include "entity/damage/damage_interface.h"
#include "scriptlib/testing/hook_recorder.h"
#include "visual/entity_anim.h"
#include "world/game/testing/recording_board.h"

namespace zv::testing_support {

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
  }

  // The queued hook calls run, as the next script pass would.
  void run_script() { recorder.run(dt); }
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

  ai_component& boss_ai;
  entity* boss;
  recording_board board;
  hook_recorder recorder{
      folder,
      {"thrummer_ring_charge(entity,vector3d)", "thrummer_weak_ring_charge(entity,vector3d)",
       "thrummer_ring_blast_start(entity,vector3d)", "thrummer_weak_ring_blast(entity,vector3d)",
       "thrummer_ring_blast_end(entity,vector3d)", "thrummer_spinner_launch(entity,vector3d)",
       "thrummer_spinner_start(entity)", "thrummer_spinner_end(entity)", "thrummer_dizzy_start(entity)",
       "thrummer_spinner_land(entity,vector3d)", "thrummer_dizzy_end(entity)", "thrummer_jump_charge(entity)",
       "thrummer_jump_blast(entity,vector3d)", "thrummer_jump_land(entity,vector3d)", "thrummer_gauntlet(entity,num)",
       "thrummer_shock_punch(entity)", "thrummer_super_blast_start(entity)", "thrummer_super_blast_end(entity)"}};
  // Each hook call: its name, the boss's name, then its vector or number.
  std::vector<std::string>& thrummer_hooks = recorder.calls;
};

}  // namespace zv::testing_support
