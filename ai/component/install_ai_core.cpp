/*
 * Fills the hook and service tables through which other code reaches the AI core without naming
 * its classes. Each table is fetched, changed and stored back, so entries not set here keep their
 * values. The locomotion makers and the script registration step are then handed over one by one.
 */
#include "ai/component/install_ai_core.h"

#include "ai/ai_interface.h"
#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "ai/cues/cue_functions.h"
#include "ai/cues/cue_list.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/helicopter_locomotion.h"
#include "ai/locomotion/locomotion_kinds.h"
#include "ai/locomotion/walk_locomotion.h"
#include "ai/locomotion/winged_locomotion.h"
#include "ai/navigation/polypath_mesh.h"
#include "ai/senses/ai_scanner.h"
#include "entity/base/entity.h"
#include "scriptlib/scriptlib_services.h"

namespace zv {

void install_ai_core() {
  ai_hooks hooks = get_ai_hooks();
  hooks.make_ai_interface = [](entity* owner) -> ai_interface* { return new ai_component(owner); };
  set_ai_hooks(hooks);

  ai_services s = get_ai_services();
  s.advance_all_ais = advance_all_ais;
  s.post_frame_all_ais = post_frame_all_ais;
  s.destroy_all_ais = destroy_all_ais;
  // The argument is true to disable. Passing false on leaves cosmetic AIs that are no heroes
  // untouched, in both directions.
  s.enable_all_ais = [](bool disabled) {
    if (disabled) {
      disable_all_ais(false);
    } else {
      enable_all_ais(false);
    }
  };
  s.entity_aim_point = [](entity* e) { return ai_entity_aim_point(e, true); };
  // Gives null for a missing entity, an AI of another class or an AI without an eye.
  s.eye_node = [](entity* e) -> entity* {
    auto* ai = e != nullptr ? dynamic_cast<ai_component*>(e->ai.base()) : nullptr;
    return ai != nullptr && ai->eye != nullptr ? ai->eye->node.get() : nullptr;
  };
  s.make_cue_list = []() -> cue_list* { return new world_cue_list; };
  s.spread_periodic_work = stagger_ai_timers;
  s.remount_vehicle = remount_vehicle;
  s.read_polypath = read_level_polypath;
  // The entity must exist; one whose AI is no ai_component is passed over.
  s.assign_path = [](entity* e, path_graph* graph) {
    if (auto* ai = dynamic_cast<ai_component*>(e->ai.base())) ai->set_path(graph);
  };
  set_ai_services(s);
  set_locomotion_maker(locomotion::WALK, walk_locomotion::make);
  set_locomotion_maker(locomotion::HELICOPTER, helicopter_locomotion::make);
  set_locomotion_maker(locomotion::WINGED, winged_locomotion::make);

  set_script_registration_step(script_registration_step::ai_cue_functions, register_ai_cue_functions);
}

}  // namespace zv
