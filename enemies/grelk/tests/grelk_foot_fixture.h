/*
 * Stands the grelk and the hero 1.5 apart and lets a test run one action by hand, frame by frame.
 * Each step advances the clips of both, updates the action and then runs the script hooks, and end
 * stops and releases the action. Results are read from the recorded move orders, the clip names in
 * the animation slots and the hit points the hero has lost.
 */
#pragma once
// The tests of the grelk on foot: a grelk AI with a recording locomotion on a box floor and the
// clips of his moves, a hero with the reactions, a recording message board and a level script whose
// grelk hooks record their calls.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "ai/testing/recording_parts.h"
#include "ai/testing/sensing_fixture.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "scriptlib/testing/hook_recorder.h"
#include "visual/entity_anim.h"
#include "world/game/testing/recording_board.h"

namespace zv::testing_support {

// A clip of the default 0.5 s length lasts ten of these frames.
inline constexpr float foot_dt = 0.05f;

class grelk_foot_test : public sensing_test {
protected:
  grelk_foot_test() : grelk_ai(at("GRELK", {0.0f, 0.5f, 0.0f})), grelk(grelk_ai.owner) {
    // The top of the floor is at y = 0. It must be in the level before the grelk's sector is
    // computed against the terrain.
    level.add_box(vector3d(-50, -10, -50), vector3d(50, 0, 50));
    grelk->compute_sector(&level.terrain(), false);
    clips(grelk, {"GRAB_LEAP", "GRAB_SLAM", "GRAB_PUNCH", "GRAB_PICK_UP_THROW", "GRAB_PICK_UP_GLIDER", "GRAB_HOLD",
                  "COUNTER_PUNCH", "COUNTER_KICK", "GROUND_ZERO_LAUNCH", "GROUND_ZERO_BLAST", "GROUND_ZERO_LOOPING"});
    hero = at("HERO", {0.0f, 0.5f, 1.5f}, 0x00000100u, 0x01000000u).owner;
    level.add_hero(*hero);
    create_damage_interface(*hero);
    // hero_lost subtracts from this same 1000, so the two numbers must change together.
    hero->damage.base()->hit_points.set(1000);
    create_physical_interface(*hero).mass = 1.0f;
    clips(hero, {"RCT_GRELK_GRAB_SLAM", "RCT_GRELK_GRAB_PUNCH", "RCT_GRELK_PICK_UP_THROW", "RCT_GRELK_PICK_UP_GLIDER",
                 "RCT_GRELK_GRAB_HOLD", "RCT_GRELK_COUNTER_PUNCH", "RCT_GRELK_COUNTER_KICK", "JUMP_LAUNCH"});
    grelk_ai.threat.target = hero;
    grelk_loco = install_recording_parts(grelk_ai).loco;
  }
  // At least one order must have been recorded, since back() on an empty list is undefined.
  vector3d loco_destination() const { return grelk_loco->orders.back().point; }
  void clips(entity* e, std::initializer_list<const char*> sets, float length = 0.5f) {
    for (const char* set : sets) {
      std::string file(set);
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      clip(e, set, file.c_str(), length);
    }
  }
  ai_goal* goal() { return grelk_ai.goals[0]; }
  // Gives the clip name up to its last ".anml", so "grab_slam.anml" becomes "grab_slam", and an
  // empty string for an empty slot.
  std::string slot(entity* e, int n) const {
    entity_anim* a = e->get_anim(n);
    if (a == nullptr) return "";
    std::string s = a->name.c_str();
    const size_t dot = s.rfind(".anml");
    return dot == std::string::npos ? s : s.substr(0, dot);
  }
  // The clips of both bodies move on first, so the action sees this frame's animation time. The
  // hooks run after it, even on the frame in which it reports that it is done.
  template <class A>
  bool step(A* a, float frame = foot_dt) {
    for (entity* e : {grelk, hero}) {
      for (int s = 0; s < 15; ++s) {
        if (entity_anim* anim = e->get_anim(s)) anim->frame_advance(frame, false);
      }
    }
    const bool done = a->update(frame);
    hooks.run(frame);
    return done;
  }
  template <class A>
  void end(A* a) {
    a->stop();
    a->release();
    hooks.run(foot_dt);
  }
  int hero_lost() const { return 1000 - hero->damage.base()->hit_points.value; }
  int disables() { return ai_of(hero).disable_count; }
  // Makes the hero a hero: his own locomotion, in the given mode, and his ZELVANX goal.
  zelvan_locomotion& hero_locomotion(zelvan_mode mode) {
    ai_component& h = ai_of(hero);
    // The old locomotion is destroyed here, so pointers taken to it earlier must not be used
    // afterwards.
    delete h.loco;
    auto* l = new zelvan_locomotion(&h);
    h.loco = l;
    l->current_mode = mode;
    return *l;
  }

  // Must stay declared before grelk: members are initialised in declaration order, and grelk is
  // read from grelk_ai.owner.
  ai_component& grelk_ai;
  entity* grelk;
  entity* hero;
  recording_locomotion* grelk_loco = nullptr;
  recording_board board;
  hook_recorder hooks{folder,
                                       {"grelk_ground_zero_start(entity,vector3d,num,num)",
                                        "grelk_ground_zero_finish(entity,vector3d)", "grelk_blur_attack_start(entity)",
                                        "grelk_blur_attack_finish(entity)"}};
};

}  // namespace zv::testing_support
