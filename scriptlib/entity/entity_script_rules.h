#pragma once
// What the bodies of the entity class's families share (entity_class.h is the class itself).
//
// Rules of the room:
// - The scripted-camera guard: a body marked guarded does nothing (and pushes nothing) when its
//   entity is the world's scripted camera and the camera's kept priority is not exactly the calling
//   thread's camera priority. A free camera keeps -1001, below every priority but -1001 itself.
//   Waiting bodies test it on every frame and, while it holds, still count their time down.
// - The entity frame step is the pass step times the entity's time scale, taken anew on every
//   repetition, so time dilation slows a motion as it runs.
// - Placing: a body that writes an entity's relative po marks its family dirty, calls po_changed
//   and sets flag word 2 bit 29 (refile pending); a body that refiles at once clears the bit again
//   through compute_sector, the others leave the refiling to the world frame.
// - The follow-up of the bodies that place an entity directly (set_rel_position, the snaps, the
//   translations): first, an entity with both a physical and an AI interface leaves the floor
//   entity it stands on; after the write, the region is refiled (or left stale), a sound emitter
//   moves to the new absolute position, and an AI finds its navigation cell again.
// - Vectors are normalised only when longer than the engine's tolerance (1e-10 squared); a
//   rotation about an axis too short to normalise is no turn at all, so no body ever writes a
//   po of zero or scaled axes from a degenerate argument.
// - Main thread only.

#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_handle.h"

namespace zv {

class level_terrain;
class world_dynamics_system;

namespace entity_script {

// The running level's world and its terrain, or null.
world_dynamics_system* world();
level_terrain* terrain();

bool camera_guarded(const script_call& call, entity& e);
float entity_step(const script_call& call, const entity& e);

// v made unit length when it is long enough; false (v unchanged) when it is not.
bool normalize_checked(vector3d& v);
// The rotation by angle about axis (made unit length); the identity for an axis too short.
po rotation_about(vector3d axis, float angle);

// The relative po becomes p; family dirty, po_changed, refile pending.
void place_rel_po(entity& e, const po& p);
// The same for the position row alone.
void place_rel_position(entity& e, const vector3d& p);
// compute_sector with the world's terrain (nothing without a world).
void refile_now(entity& e);
// Forced into every region of other's (forced also when other is in none).
void force_into_regions_of(entity& e, entity& other);

// The follow-up's first step: an entity with a physical and an AI interface leaves its floor.
void leave_floor(entity& e);
enum class refiling { now, later };
// The follow-up's last steps: the region (now or left stale), the emitter, the navigation cell.
void after_placing(entity& e, refiling when);
// A sound emitter of the entity's moves to its absolute position.
void move_emitter(entity& e);

// The families, each registered into the class (the creation functions are global).
void register_identity_functions(script_library_class& cls);
void register_position_functions(script_library_class& cls);
void register_motion_functions(script_library_class& cls);
void register_region_functions(script_library_class& cls);
void register_state_functions(script_library_class& cls);
void register_damage_functions(script_library_class& cls);
void register_look_functions(script_library_class& cls);
void register_sound_functions(script_library_class& cls);
void register_interface_functions(script_library_class& cls);
void register_creation_functions();

}  // namespace entity_script
}  // namespace zv
