#pragma once
// The web abilities' tests: the ability fixture with placed victims whose AI files carry the web
// goals, and a level script whose trap hooks record the victim they get.

#include <cmath>
#include <string>

#include "ai/component/ai_component.h"
#include "core/testing/report_capture.h"
#include "entity/physics/physical_interface.h"
#include "hero/abilities/tests/ability_fixture.h"
#include "hero/goal/web_trap_goal.h"
#include "hero/goal/web_yank_goal.h"
#include "items/testing/fake_item.h"

namespace zv::testing_support {

// A grenade for the web to defuse; armed, it is already going off.
class grenade : public fake_item {
public:
  using fake_item::fake_item;
  bool is_a_grenade() const override { return true; }
  bool armed = false;
};

class web_test : public ability_test {
protected:
  web_test() {
    bind_global("rec_vec(vector3d)", [](vector3d v) {
      hook_log.push_back(std::to_string(static_cast<int>(std::lround(v.x))) + " " +
                         std::to_string(static_cast<int>(std::lround(v.y))) + " " +
                         std::to_string(static_cast<int>(std::lround(v.z))));
    });
    table.resolve_parents();
    // The shot hooks record their points and entities, last first.
    const std::string shot_body =
        "  BSL LFR _global_slc rec_vec(vector3d)\n  BSL LFR _global_slc rec_vec(vector3d)\n"
        "  BSL LFR _global_slc rec_ent(entity)\n  BSL LFR _global_slc rec_ent(entity)\n  RET\n";
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder,
                   "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n"
                   "func victim_webbed(entity)\n  BSL LFR _global_slc rec_ent(entity)\n  RET\n"
                   "func victim_free(entity)\n  BSL LFR _global_slc rec_ent(entity)\n  RET\n"
                   "func zelvan_web_shot_fired_right(entity,entity,vector3d,vector3d)\n" + shot_body +
                       "func zelvan_web_shot_fired_left(entity,entity,vector3d,vector3d)\n" + shot_body +
                       "func zelvan_web_shot_hit(entity,entity,vector3d,vector3d)\n" + shot_body);
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
  }

  // A victim at p from the hero with the goals' blocks (besides an idle goal), 1000 hit points, a
  // body on the floor and the trap and yank clips.
  entity* victim(const char* name, const vector3d& p, const std::string& goals, const char* team = "EVIL_1") {
    entity* e = make_entity(name);
    read(ai_of(e), std::string("teams: team ") + team + " chunkend goals: idle: chunkend " + goals + " chunkend chunkend");
    e->set_abs_position(hero->get_abs_position() + p);
    e->flag_word1 |= F1_VISIBLE;
    e->compute_sector(&level, false);
    create_damage_interface(*e);
    physical_interface& body = create_physical_interface(*e);
    body.mass = 1.0f;
    body.on_floor = true;
    for (const char* set : {"WEB_TRAP", "WEB_TRAP_FULL", "WEB_TRAP_BREAK", "CROUCH_WEB_TRAP", "IDLE"}) {
      std::string file = std::string(name) + "_" + set;
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      clip(e, set, file.c_str(), 0.5f);
    }
    return e;
  }
  // One frame of a victim's brain: the goal choice and the running goal's think, its animations,
  // then the script pass; the pending hit is used up as the AI frame does.
  void brain_frame(entity* e, float dt) {
    ai_component& ai = ai_of(e);
    ai.choose_goal(dt);
    ai.flags &= ~ai_interface::HIT_RECEIVED;
    for (int slot = 0; slot < 15; ++slot) {
      if (entity_anim* a = e->get_anim(slot)) a->frame_advance(dt, false);
    }
    exe->run(dt, false);
  }
  static std::string slot_of(entity* e, int slot) {
    entity_anim* a = e->get_anim(slot);
    if (a == nullptr || e->anim_finished(slot)) return "";
    std::string n = a->name.c_str();
    const size_t dot = n.rfind(".anml");
    return dot == std::string::npos ? n : n.substr(0, dot);
  }
  static ai_goal* running(entity* e) { return ai_of(e).current_goal; }
  static bool logged(const std::string& line) {
    return std::find(call_log().begin(), call_log().end(), line) != call_log().end();
  }
};

}  // namespace zv::testing_support
