/*
 * Builds a small script executable whose hook functions log their arguments, so that tests can
 * check which hooks the hero's goal called and with what. The constructor registers the script
 * functions before it loads the script text that names them, then redirects style bonuses to the
 * call log. Tests make a hero first, through dome_hero for the dome, place others around him with
 * someone, and step time with run. hook_log is shared by the tests and emptied for each.
 */
#pragma once
// The ability tests' fixture: the hero goal's fixture with a level script whose hook functions
// record their numeric arguments (hook_log, last argument first), the dome's shells, the spikes'
// gloves, and a front end that records style bonuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/signal/signal_manager.h"
#include "entity/damage/damage_interface.h"
#include "frontend/testing/frontend_double.h"
#include "hero/goal/tests/goal_fixture.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/install_script_library.h"

namespace zv::testing_support {

inline std::vector<std::string> hook_log;

class ability_test : public goal_test {
protected:
  ability_test() {
    hook_log.clear();
    install_script_library();
    get_scriptlib_services().register_script_library();
    bind_global("rec(num)", [](float n) { hook_log.push_back(std::to_string(static_cast<int>(n))); });
    // A null entity logs 0, the same text as rec gives for the number 0.
    bind_global("rec_ent(entity)", [](entity* e) { hook_log.push_back(e != nullptr ? e->id.get_name().c_str() : "0"); });
    table.resolve_parents();
    // Each hook records its number and its last numeric argument(s).
    exe = std::make_unique<script_executable>();
    // Each rec takes the last argument still left, so zelvan_web_dome_destroy with the numbers 3
    // and 7 logs 7, then 3. The dome hooks leave their entities unlogged; the counts given to
    // spike_hook must match the entities and numbers in its signature.
    load_assembled(*exe, folder,
                                    "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n"
                                    "func zelvan_web_dome_init(entity,entity,num)\n  BSL LFR _global_slc rec(num)\n  RET\n"
                                    "func zelvan_web_dome_adv_init(entity,entity,entity,num)\n  BSL LFR _global_slc rec(num)\n  RET\n"
                                    "func zelvan_web_dome_destroy(entity,entity,entity,num,num)\n"
                                    "  BSL LFR _global_slc rec(num)\n  BSL LFR _global_slc rec(num)\n  RET\n" +
                                        spike_hook("zelvan_web_spike_init(entity,entity,entity,entity,entity,num)", 5, 1) +
                                        spike_hook("zelvan_web_spike_adv_init(entity,entity,entity,entity,entity,entity,"
                                                   "entity,entity,entity,num)", 9, 1) +
                                        spike_hook("zelvan_web_spike_destroy(entity,entity,entity,entity,entity,entity,"
                                                   "entity,entity,entity,num,num)", 9, 2));
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
    frontend_services t = get_frontend_services();
    t.award_style_bonus = [](int bonus, int points) { log_callf("award_style_bonus(%d,%d)", bonus, points); };
    set_frontend_services(t);
    // Cleared last, so a test sees no calls made during the setup.
    call_log().clear();
  }
  ~ability_test() override {
    // The entities go first, while the script still exists; the two globals point into exe, so
    // they are nulled before it is freed.
    entities.clear();
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
  }

  // A hook that records its numbers, then its entities (each list last first).
  static std::string spike_hook(const char* signature, int entities, int numbers) {
    std::string f = std::string("func ") + signature + "\n";
    // With 9 entities and 2 numbers one call adds 11 entries to hook_log: entries 0 and 1 are the
    // numbers, 2 to 10 the entities.
    for (int i = 0; i < numbers; ++i) f += "  BSL LFR _global_slc rec(num)\n";
    for (int i = 0; i < entities; ++i) f += "  BSL LFR _global_slc rec_ent(entity)\n";
    return f + "  RET\n";
  }
  // The eight spike gloves given to the goal, hidden, in its order.
  void give_gloves(zelvan_ai_goal& g) {
    const char* names[8] = {"GLOVE_LU", "GLOVE_LL", "GLOVE_RU", "GLOVE_RL",
                            "ADV_GLOVE_LU", "ADV_GLOVE_LL", "ADV_GLOVE_RU", "ADV_GLOVE_RL"};
    for (int i = 0; i < 8; ++i) {
      entity* glove = make_entity(names[i]);
      glove->delete_ai_interface();
      glove->flag_word1 &= ~F1_VISIBLE;
      // Slots 0 to 3 hold the plain gloves and 4 to 7 the ADV ones.
      g.spike_gloves[i] = entity_handle(glove);
    }
  }
  zelvan_ai_goal& dome_hero() {
    zelvan_ai_goal& g = make_goal_hero();
    // Names EVIL as the hostile team, so someone made with that team is the hero's enemy.
    read(hero_ai(), "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    hero->flag_word1 |= F1_VISIBLE;
    hero->compute_sector(&level, false);
    hero->set_object_collision(true);
    clip(hero, "WEB_DOME_CREATE", "web_dome_create", 0.5f);
    clip(hero, "WEB_DOME_LOOP", "web_dome_loop", 1.0f);
    clip(hero, "WEB_DOME_DESTROY", "web_dome_destroy", 0.5f);
    for (const char* name : {"DOME", "ADV_DOME"}) {
      entity* shell = make_entity(name);
      shell->delete_ai_interface();
      (std::string(name) == "DOME" ? g.dome_entity : g.adv_dome_entity) = entity_handle(shell);
    }
    return g;
  }
  // Someone at p from the hero's origin with 1000 hit points.
  entity* someone(const char* name, const vector3d& p, const char* team) {
    entity* e = make_entity(name);
    if (team != nullptr) {
      read(ai_of(e), std::string("teams: team ") + team + " chunkend chunkend");
    } else {
      // Without a team the AI is removed, so the result stands for a plain damageable object.
      e->delete_ai_interface();
    }
    e->set_abs_position(hero->get_abs_position() + p);
    e->flag_word1 |= F1_VISIBLE;
    e->compute_sector(&level, false);
    create_damage_interface(*e);
    return e;
  }
  static int hit_points(entity* e) {
    float v = 0.0f;
    e->damage->get_ifc_num(packed_name("HIT_POINTS"), v);
    return static_cast<int>(v);
  }
  // Frames of the goal (and the animations) until the dome is gone or the time is up.
  void run(zelvan_ai_goal& g, float seconds, float dt = 0.05f) {
    // With dt at 0 the loop would not end; 1 second at 0.25 gives four frames. In each the goal
    // thinks first, then the animations advance, then the scripts run.
    for (float t = 0.0f; t < seconds; t += dt) {
      g.think(dt);
      advance_anims(dt);
      exe->run(dt, false);
    }
  }

  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
  frontend_double front;
};

}  // namespace zv::testing_support
