#pragma once
// What the sentry's, light mech's, supermech's and animal's tests stand on: the AI core's goal rig
// (a body with recording voice and locomotion, here also recording its turning speeds), the robot
// goals installed, a target entity the body's threat names, items carried by id, arm aimers, the
// goal choice stepped with the body's animations, and a level script whose hooks record their
// calls ("sentry_deploy HUNTER").

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/aimers/aimer.h"
#include "ai/locomotion/locomotion.h"
#include "ai/testing/goal_fixture.h"
#include "core/signal/signal_manager.h"
#include "enemies/robots/install_robot_goals.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "items/guns/gun.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/entity_anim.h"

namespace zv::testing_support {

// The recording locomotion, with the speed of each turn.
class turning_locomotion : public recording_locomotion {
public:
  using recording_locomotion::recording_locomotion;
  bool face_point(const vector3d& p, float speed) override {
    speeds.push_back(speed);
    return recording_locomotion::face_point(p, speed);
  }
  std::vector<float> speeds;
};

// The recording voice, with the level and volume of each named line.
class level_speech : public recording_speech {
public:
  using recording_speech::recording_speech;
  bool say(const pooled_string& l, float level, float loudness) override {
    levels.push_back(level);
    volumes.push_back(loudness);
    return recording_speech::say(l, level, loudness);
  }
  std::vector<float> levels, volumes;
};

inline std::vector<std::string>& robot_hooks() {
  static std::vector<std::string> calls;
  return calls;
}

class robots_a_test : public goal_test {
protected:
  // hooks: the level-script functions "name(entity)" that record "name <entity>".
  explicit robots_a_test(std::initializer_list<const char*> hooks = {}) {
    install_robot_goals();
    delete ai().loco;
    ai().loco = loco = turner = new turning_locomotion(&ai());
    loco->kind = locomotion::DIRECT;
    delete ai().speech;
    ai().speech = speech = voice_levels = new level_speech(&ai());
    set_hit_points(100);
    target = make_entity("TARGET");
    target->flag_word1 |= F1_VISIBLE;
    create_damage_interface(*target);
    target->damage.base()->hit_points.set(100);
    target->set_radius(0.5f);
    robot_hooks().clear();
    if (hooks.size() > 0) load_hooks(hooks);
  }
  ~robots_a_test() override {
    entities.clear();
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
  }

  void aim_at_target() { ai().threat.target = entity_handle(target); }
  void lose_target() { ai().threat = threat_record(); }
  void put_target(const vector3d& at) {
    po p;
    p.set_position(at);
    target->set_rel_po(p);
    ai().last_target_pos = at;
  }
  // A gun carried by the body under the id.
  gun* carry_gun(const char* id) {
    auto* g = new gun(entity_id::make_unique(), 0u);
    g->item_id = pooled_string(id);
    g->item_name = pooled_string(id);
    g->item_flags |= carried_item::BRAIN_WEAPON;
    body->add_item(g);
    return g;
  }
  void arm_aimers() { read(ai(), "aimers: l L_ARM chunkend r R_ARM chunkend chunkend chunkend"); }
  aimer* find_aimer(const char* name) { return ai().find_aimer(packed_name(name)); }
  // One frame: the goal choice and the running goal's think, the body's animations, the script.
  void step(float dt = 0.1f) {
    ai().choose_goal(dt);
    for (int s = 0; s < 15; ++s) {
      if (entity_anim* a = body->get_anim(s)) a->frame_advance(dt, false);
    }
    if (exe != nullptr) exe->run(dt, false);
  }
  void steps(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) step(dt);
  }
  // The goal's listed actions of class A.
  template <class A>
  std::vector<A*> listed(ai_goal& g) {
    std::vector<A*> out;
    for (ai_action* a : g.actions) {
      if (auto* x = dynamic_cast<A*>(a)) out.push_back(x);
    }
    return out;
  }
  static bool same(const vector3d& a, const vector3d& b) { return (a - b).length() < 1e-4f; }
  static std::string name_of(entity* e) { return e != nullptr ? e->id.get_name().c_str() : "0"; }

  entity* target = nullptr;
  turning_locomotion* turner = nullptr;
  level_speech* voice_levels = nullptr;
  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;

private:
  void load_hooks(std::initializer_list<const char*> hooks) {
    install_script_library();
    get_scriptlib_services().register_script_library();
    std::string source = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";
    for (const char* h : hooks) {
      // Each "name(entity)" hands its entity to its own recorder, which notes "name <entity>".
      const std::string sig(h);
      const std::string name = sig.substr(0, sig.find('('));
      const std::string recorder = "rec_" + name + "(entity)";
      bind_global(pooled_string(recorder.c_str()).c_str(),
                  [name](entity* e) { robot_hooks().push_back(name + " " + name_of(e)); });
      source += "func " + sig + "\n  BSL LFR _global_slc " + recorder + "\n  RET\n";
    }
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder, source);
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
  }
};

}  // namespace zv::testing_support
