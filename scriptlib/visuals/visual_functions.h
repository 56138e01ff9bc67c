#pragma once
// The script library's functions over the view, the lights and the animations: the global camera,
// zoom, shadow, blur and fog functions, the class "anim" over playing entity animations, and the
// entity class's families of cameras, lights and animations.
//
// Rules of the room:
// - Class "anim", value size 4, no parent: a value is the checked handle of a playing
//   entity_anim (visual/entity_anim.h). The handle dies when the animation leaves its slot for its
//   pool, so a value kept past a removal is the binding's fatal "reference to bad or uninitialized
//   anim value" with the thread's prefix, never a recycled animation.
// - The waits that keep an animation keep its handle in their state word and look it up on every
//   repetition: an animation removed by something else ends the wait on that repetition.
// - Class "beam", value size 4, parent "entity": a value is the beam's entity handle, checked to be
//   a beam. Colour and alpha numbers (0..255) are truncated to bytes after holding them to that
//   range. to_beam of another entity warns with the thread's prefix and answers null.
// - The camera family's bodies follow the scripted-camera guard of entity_script_rules.h; the
//   camera operations themselves do nothing on entities that are not cameras.
// - The hero's view axes read the world's first hero; without one they are the identity axes and
//   the origin.
// - Main thread only.

#include <cstdint>

#include "script/script_binding.h"
#include "visual/entity_anim.h"

namespace zv {

class script_library_class;

template <>
struct script_handle_kind<entity_anim> {
  static constexpr const char* class_name = "anim";
  static entity_anim* find(uint32_t handle) { return entity_anim::from_script_handle(handle); }
  static uint32_t handle_of(entity_anim& a) { return a.script_handle(); }
};

// The master registration's anim step: the class, its seven members, then the global load_anim(str).
void register_anim_script_class();
// The master registration's beam step: the class "beam" (parent "entity", named in text as the
// entity-based classes are), its twenty-two members, then create_beam() and to_beam(entity).
void register_beam_script_class();
// The global camera, zoom, shadow, blur and fog functions (a part of the global functions' step).
void register_camera_functions();
// The entity class's camera, light and animation families, with the globals create_light and
// kill_light (a part of the entity step).
void register_entity_visual_functions(script_library_class& entity_class);

namespace visual_script {

// Out of the world's animation list into its owner's pool (its owner's release without a world).
void remove_from_world(entity_anim& a);

void register_camera_family(script_library_class& cls);
void register_light_family(script_library_class& cls);
void register_animation_family(script_library_class& cls);

}  // namespace visual_script
}  // namespace zv
