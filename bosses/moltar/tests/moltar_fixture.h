#pragma once
// What the moltar's tests stand on: the goal rig's AI as the moltar (facing +z at the origin) on a
// box floor that is the running level, its goals installed, a machete, knives and a rifle as
// recording items, a hero target, clips for every set the goals and actions play, a recording
// message board, and a level script whose five moltar hooks record their names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/locomotion/locomotion.h"
#include "ai/testing/goal_fixture.h"
#include "bosses/moltar/install_moltar_goals.h"
#include "bosses/moltar/moltar_actions.h"
#include "bosses/moltar/moltar_goals.h"
#include "core/base/random.h"
#include "core/signal/signal_manager.h"
#include "entity/damage/damage_interface.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/install_script_library.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/testing/recording_board.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

inline std::vector<std::string> moltar_hooks;

class moltar_test : public goal_test {
protected:
  static constexpr float dt = 0.05f;

  moltar_test() {
    install_moltar_goals();
    loco->kind = locomotion::DIRECT;
    level.add_box({-50, -10, -50}, {50, 0, 50});
    place({0, 0.5f, 0});
    set_hit_points(1000);
    hero = make_entity("HERO");
    hero->flag_word1 |= F1_VISIBLE;
    hero->set_radius(0.5f);
    create_damage_interface(*hero);
    hero->damage.base()->hit_points.set(1000);
    level.add_hero(*hero);
    ai().threat.target = entity_handle(hero);
    put_hero({0, 0.5f, 10});
    machete = carry("MACHETE", moltar::machete_id, false);
    clips({"360MACHETTE", "ATTACK_COMBO", "LUNGING_MACHETTE_LAUNCH", "LUNGING_MACHETTE_FLY",
           "LUNGING_MACHETTE_LAUNCH_LAND", "LONG_JUMP_LAUNCH", "LONG_JUMP_FLY", "LONG_JUMP_LAND", "DRINK_POTION",
           "BREAK_RIFLE", "ROLL_L", "ROLL_R", "PUNCH", "COMBAT_IDLE", "AIM_HUNTRIFLE_R", "DRAW_MELEE", "DRAW"});
    load_hooks();
    call_log().clear();
  }
  ~moltar_test() override {
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
    entities.clear();
  }

  fake_item* carry(const char* name, const char* id, bool gun) {
    auto* it = new fake_item(entity_id(name), 0, true, gun);
    it->item_name = pooled_string(name);
    it->item_id = pooled_string(id);
    body->add_item(it);
    return it;
  }
  void put(entity* e, const vector3d& at) {
    po p;
    p.set_position(at);
    e->set_rel_po(p);
    e->compute_sector(level_world::instance->get_terrain(), false);
  }
  void put_hero(const vector3d& at) {
    put(hero, at);
    ai().last_target_pos = at;
    body->compute_sector(level_world::instance->get_terrain(), false);
  }
  // A named point of the level (no AI) at p.
  entity* marker(const char* name, const vector3d& p) {
    entity* e = make_entity(name);
    e->delete_ai_interface();
    put(e, p);
    return e;
  }
  // An entity with hit points at p (for blows and spins).
  entity* victim(const char* name, const vector3d& p, int hp = 1000) {
    entity* e = make_entity(name);
    e->flag_word1 |= F1_VISIBLE;
    e->set_radius(0.5f);
    create_damage_interface(*e);
    e->damage.base()->hit_points.set(hp);
    put(e, p);
    return e;
  }
  static int lost(entity* e, int from = 1000) { return from - e->damage.base()->hit_points.value; }
  damage_interface& damage_of(entity* e) { return *e->damage.base()->as_registered(); }
  // A hit on the moltar through its damage component.
  int hit_moltar(int kind, int amount = 10, int hit_flags = 0) {
    const int before = hit_points();
    damage_of(body).apply_damage(hero, amount, kind, body->get_abs_position(), vector3d(0, 0, 1), hit_flags,
                                 packed_name(), vector3d(0, 0, 1));
    return before - hit_points();
  }
  // The set playing in the slot, without the clip's extension.
  std::string slot(int n) const {
    std::string s = goal_test::slot(n);
    const size_t dot = s.rfind(".anml");
    return dot == std::string::npos ? s : s.substr(0, dot);
  }
  void action_frame() { body->raise_signal(entity::ANIM_ACTION); }
  void attack_frame() { body->raise_signal(entity::ATTACK); }

  // The hooks each record their name; the queued calls run in the next script pass.
  void load_hooks() {
    moltar_hooks.clear();
    install_script_library();
    get_scriptlib_services().register_script_library();
    std::string source = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";
    const char* signatures[] = {"moltar_begin_berserk(entity)", "moltar_end_berserk(entity)",
                                "moltar_360machette_begin(entity,entity)", "moltar_360machette_end(entity,entity)",
                                "moltar_break_rifle(entity,entity)"};
    int n = 0;
    for (const char* signature : signatures) {
      const std::string sig(signature);
      const std::string name = sig.substr(0, sig.find('('));
      const std::string recorder = "hook" + std::to_string(n++) + "()";
      bind_global(recorder.c_str(), [name]() { moltar_hooks.push_back(name); });
      source += "func " + sig + "\n  BSL LFR _global_slc " + recorder + "\n  RET\n";
    }
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder, source);
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
  }
  void run_script() { exe->run(dt, false); }

  // One frame of an action: the moltar's animations advance, the action updates, the hooks run.
  template <class A>
  bool step(A* a, float frame = dt) {
    advance_anims(frame);
    const bool done = a->update(frame);
    run_script();
    return done;
  }
  void advance_anims(float frame = dt) {
    for (int s = 0; s < 15; ++s) {
      if (entity_anim* an = body->get_anim(s)) an->frame_advance(frame, false);
    }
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
  // Takes the goal out of the AI and destroys it.
  void drop_goal(ai_goal* g) {
    node_vector<ai_goal*>& v = ai().goals;
    v.erase(std::find(v.begin(), v.end(), g));
    if (ai().current_goal == g) ai().current_goal = nullptr;
    delete g;
  }
  // Every moltar goal of the AI destroyed (the reader would reuse one of the same type).
  void drop_moltar_goals() {
    const std::vector<ai_goal*> all(ai().goals.begin(), ai().goals.end());
    for (ai_goal* g : all) {
      if (std::string(g->type_name.c_str()).rfind("MOLTAR_", 0) == 0) drop_goal(g);
    }
  }
  // One frame of a goal as the AI core runs it: priority (the upkeep), then think.
  void tick(ai_goal& g, float frame = dt) {
    advance_anims(frame);
    g.compute_priority(frame);
    g.think(frame);
    run_script();
  }
  template <class A>
  A* listed(const ai_goal& g) const {
    for (ai_action* a : g.actions) {
      if (auto* x = dynamic_cast<A*>(a)) return x;
    }
    return nullptr;
  }
  // The set the anim action (or derived) the goal lists plays.
  template <class A = anim_action>
  std::string listed_anim(const ai_goal& g) const {
    for (ai_action* a : g.actions) {
      if (auto* x = dynamic_cast<A*>(a)) return x->anim_name.c_str();
    }
    return "";
  }
  // A seed after which the generator's next draws are those the predicate accepts.
  template <class Pred>
  static uint32_t seed_where(Pred accept) {
    for (uint32_t s = 1; s < 200000; ++s) {
      zv_srand(s);
      if (accept()) return s;
    }
    ADD_FAILURE() << "no seed found";
    return 1;
  }

  weapon_double weapons;
  box_world level;
  box_level::installed running{level};
  recording_board board;
  entity* hero = nullptr;
  fake_item* machete = nullptr;
  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
};

}  // namespace zv::testing_support
