#pragma once
// The skornel tests' scene: the AI core's goal rig (its body is the skornel, facing +z, 5 units up)
// over a box floor as the running level, clips for every set its actions and goals play, the feather
// missile and grenade as recording items through the weapon double, recorded sounds, a recording
// message board, a level script whose skornel hooks record their names, a hero target the AI's
// threat names, and named markers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/testing/goal_fixture.h"
#include "ai/testing/recording_sound.h"
#include "bosses/skornel/install_skornel_goals.h"
#include "bosses/skornel/skornel_actions.h"
#include "core/signal/signal_manager.h"
#include "entity/damage/damage_interface.h"
#include "items/level_objects/marker.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/install_script_library.h"
#include "visual/entity_anim.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/testing/recording_board.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

inline std::vector<std::string> skornel_hooks;

class skornel_test : public goal_test {
protected:
  static constexpr float dt = 0.05f;

  explicit skornel_test(bool armed = true) {
    install_skornel_goals();
    level.add_box(vector3d(-100, -10, -100), vector3d(100, 0, 100));
    put_skornel(vector3d(0.0f, 5.0f, 0.0f));
    sounds = &record_sounds(*body);
    set_armour(100, 100);
    target = make_entity("HERO");
    target->flag_word1 |= F1_VISIBLE;
    target->set_radius(0.5f);
    create_damage_interface(*target);
    target->damage.base()->hit_points.set(100);
    level.add_hero(*target);
    put_target(vector3d(0.0f, 5.0f, 20.0f));
    ai().threat.target = entity_handle(target);
    if (armed) {
      feathers = carry("FEATHER", feather_missile_id);
      weapons.states[feathers].thrower = true;
      weapons.states[feathers].speed = 30.0f;
    }
    clips({"BEGIN_AIR_RAM", "AIR_RAM", "END_AIR_RAM", "START_SHIELD",
           "SHIELD_LOOP", "END_SHIELD", "PARTIAL_WOUNDED", "LAND", "IDLE", "TAKEOFF", "THROW"},
          0.5f);
    clips({"FEATHER_FIRE_F", "FEATHER_FIRE_B"}, 1.0f);
    holder = std::make_unique<scored_goal>(&ai(), "HOLDER", 0.0f);
    load_hooks();
  }
  ~skornel_test() override {
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
    entities.clear();
  }

  fake_item* carry(const char* name, const char* id) {
    auto* it = new fake_item(entity_id(name), 0, true, false);
    it->item_name = pooled_string(name);
    it->item_id = pooled_string(id);
    it->item_flags |= carried_item::BRAIN_WEAPON;
    body->add_item(it);
    return it;
  }
  void refile(entity* e) { e->compute_sector(level_world::instance->get_terrain(), false); }
  void put(entity* e, const vector3d& at) {
    po p;
    p.set_position(at);
    e->set_rel_po(p);
    refile(e);
  }
  void put_target(const vector3d& at) {
    put(target, at);
    ai().last_target_pos = at;
  }
  void put_skornel(const vector3d& at, float yaw = 0.0f) {
    place(at, yaw);
    refile(body);
  }
  // A marker of that name at p, filed in the level.
  entity* add_marker(const char* name, const vector3d& p) {
    entities.push_back(std::make_unique<marker>(entity_id(name)));
    entity* m = entities.back().get();
    m->flag_word1 |= F1_VISIBLE;
    put(m, p);
    return m;
  }
  // Another entity with hit points at p (a bystander the ram may hit).
  entity* bystander(const char* name, const vector3d& p) {
    entity* e = make_entity(name);
    e->flag_word1 |= F1_VISIBLE;
    e->set_radius(0.5f);
    create_damage_interface(*e);
    e->damage.base()->hit_points.set(100);
    put(e, p);
    return e;
  }
  damage_interface& damage_of(entity* e) { return *e->damage.base()->as_registered(); }
  void set_armour(int value, int max) {
    damage_of(body).armor_points.max = max;
    damage_of(body).armor_points.set(value);
  }
  int armour() { return damage_of(body).armor_points.value; }

  // Every skornel hook, each recording its name.
  void load_hooks() {
    skornel_hooks.clear();
    install_script_library();
    get_scriptlib_services().register_script_library();
    std::string source = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";
    const char* signatures[] = {"skornel_begin_dive_bomb(entity)", "skornel_end_dive_bomb(entity)",
                                "skornel_begin_shield(entity)", "skornel_end_shield(entity)"};
    int n = 0;
    for (const char* signature : signatures) {
      const std::string sig(signature);
      const std::string name = sig.substr(0, sig.find('('));
      const std::string recorder = "hook" + std::to_string(n++) + "(entity)";
      bind_global(recorder.c_str(), [name](entity*) { skornel_hooks.push_back(name); });
      source += "func " + sig + "\n  BSL LFR _global_slc " + recorder + "\n  RET\n";
    }
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder, source);
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
  }
  void run_script() { exe->run(dt, false); }
  void advance_anims(float frame = dt) {
    for (int s = 0; s < 15; ++s) {
      if (entity_anim* a = body->get_anim(s)) a->frame_advance(frame, false);
    }
  }
  // One frame of an action: the animations advance, the action updates, the hooks run.
  template <class A>
  bool step(A* a, float frame = dt) {
    advance_anims(frame);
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
  // Sounds played on the skornel of that group.
  int played(const char* group) const {
    int n = 0;
    for (const std::string& g : sounds->groups) n += g == group ? 1 : 0;
    return n;
  }
  template <class A>
  A* first_listed(const ai_goal& g) const {
    for (ai_action* a : g.actions) {
      if (auto* x = dynamic_cast<A*>(a)) return x;
    }
    return nullptr;
  }

  weapon_double weapons;
  std::unique_ptr<scored_goal> holder;  // the actions' goal when a test runs one alone
  box_world level;
  box_level::installed running{level};
  recording_board board;
  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
  recording_sound* sounds = nullptr;
  entity* target = nullptr;
  fake_item* feathers = nullptr;
};

}  // namespace zv::testing_support
