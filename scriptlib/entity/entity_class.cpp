// The class object "entity", its two registration halves and the rules every body of its families
// shares: the scripted-camera guard, the entity frame step, placing and the follow-up.
#include "scriptlib/entity/entity_class.h"

#include <cstring>

#include "ai/ai_interface.h"
#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/components/time_interface.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/aud_api.h"
#include "script/vm_thread.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

// The 4 is the size of the uint32_t handle that read_value copies out, so the two must change
// together.
entity_script_class::entity_script_class() : script_library_class("entity", 4, "signaller") {}

uint32_t entity_script_class::find_instance(const pooled_string& instance_name) {
  if (instance_name == "NULL") return 0;
  // With no registry the look-up counts as a miss and takes the same fatal path as an unknown
  // name.
  entity* e = entity_registry::instance != nullptr
                  ? entity_registry::instance->find_entity(entity_id(instance_name), entity_flavor::IGNORE_FLAVOR, true)
                  : nullptr;
  if (e == nullptr) fatal_error(pooled_string("entity ") + instance_name + " not found");
  return e->script_handle();
}

void entity_script_class::read_value(script_value_source& source, void* destination) {
  const uint32_t handle = find_instance(upper_case(source.read_string()));
  // Copied as bytes because destination is untyped; exactly the class's value size is written.
  std::memcpy(destination, &handle, 4);
}

void register_entity_script_class() {
  auto* made = new entity_script_class;
  script_library_class* cls = made;
  // From here on cls must be whichever object holds the name, since both registration halves bind
  // to it.
  if (!made->registered) {
    // A class of that name came first: it keeps the name, and takes the functions.
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("entity"));
  }
  entity_script::register_identity_functions(*cls);
  entity_script::register_position_functions(*cls);
  entity_script::register_motion_functions(*cls);
  entity_script::register_region_functions(*cls);
  entity_script::register_creation_functions();
  register_entity_script_functions(*cls);
}

void register_entity_script_functions(script_library_class& entity_class) {
  entity_script::register_state_functions(entity_class);
  entity_script::register_damage_functions(entity_class);
  entity_script::register_look_functions(entity_class);
  entity_script::register_sound_functions(entity_class);
  entity_script::register_interface_functions(entity_class);
}

namespace entity_script {

world_dynamics_system* world() { return world_dynamics_system::instance; }

level_terrain* terrain() { return level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr; }

// True only when e is the world's quillo_cam and the calling thread's camera_priority differs from
// quillo_priority: with quillo_priority 3, a thread at 2 is guarded and one at 3 is not. Without a
// world nothing is guarded.
bool camera_guarded(const script_call& call, entity& e) {
  const world_dynamics_system* w = world();
  return w != nullptr && w->quillo_cam == &e && w->quillo_priority != call.thread().camera_priority;
}

// Frame time scaled by the entity's own time: a frame of 0.5 at scale 0.5 steps 0.25. The timed
// looks add this to their elapsed time.
float entity_step(const script_call& call, const entity& e) { return call.frame_dt() * entity_time_scale(e); }

bool normalize_checked(vector3d& v) {
  // Written as a negated > so that a NaN length is refused as well; v is then left as it was,
  // which lets away_from keep a zero direction.
  if (!(v.length2() > normalize_epsilon2)) return false;
  v.normalize();
  return true;
}

po rotation_about(vector3d axis, float angle) {
  po r;
  // The axis is a copy, so the caller's stays unnormalised; one too short to normalise leaves r as
  // default-constructed.
  if (normalize_checked(axis)) r.make_rotate_axis(axis, angle);
  return r;
}

void place_rel_po(entity& e, const po& p) {
  e.set_rel_po(p);
  // Only marks the entity; the sector is computed here and now only through refile_now.
  e.flag_word2 |= F2_REFILE_PENDING;
}

void place_rel_position(entity& e, const vector3d& p) {
  e.set_rel_position(p);
  e.flag_word2 |= F2_REFILE_PENDING;
}

void refile_now(entity& e) {
  // The test is on the level world, so terrain() may still hand over null when that world has
  // none.
  if (level_world::instance != nullptr) e.compute_sector(terrain(), false);
}

void force_into_regions_of(entity& e, entity& other) {
  e.force_region(nullptr);
  e.force_regions_like(&other);
}

void leave_floor(entity& e) {
  // An entity without AI keeps its floor entity, even when it has a physical interface.
  if (e.physical && e.ai) e.physical->set_floor_entity(nullptr);
}

void move_emitter(entity& e) {
  if (!e.sound) return;
  const audEmitterId emitter = e.sound->get_emitter();
  // Emitter 0 means there is none to move. The position is absolute although placing is relative,
  // so this must run after the new placement is set.
  if (emitter != 0) audSetEmitterPosition(emitter, e.get_abs_position());
}

// Call after place_rel_po or place_rel_position, because the emitter reads the new position. Any
// other value of when skips only the immediate refiling.
void after_placing(entity& e, refiling when) {
  if (when == refiling::now) refile_now(e);
  move_emitter(e);
  if (e.ai) e.ai->reset_nav_cell();
}

}  // namespace entity_script
}  // namespace zv
