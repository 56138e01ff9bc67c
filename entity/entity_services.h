#pragma once
// entity_services: what the application, the game and the world ask of the parts of the entity
// system above its core (kinds, components, maker): the shared shadow texture, the entity maker,
// the entity sound switch, the switch object's signal names, and the entity operations of the
// world frame and the world render that come with the frame advance and drawing, the motion
// trails, the physics step, the animation slots and the manipulated objects.
//
// Rules of the room:
// - Those parts install their entries with set_entity_services; tests install the double of
//   entity/testing/entity_services_double.h. A null entry does nothing.
// - The entity maker is made by the game and deleted with it; at each level unload it releases the
//   entities it keeps cached.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"

namespace zv {

class entity;
class entity_anim;

struct entity_services {
  // The shared shadow texture "hwlshadow": made once, and again after a device reset; released.
  void (*make_shadow_texture)() = nullptr;
  void (*release_shadow_texture)() = nullptr;
  void (*create_entity_maker)() = nullptr;
  void (*destroy_entity_maker)() = nullptr;
  void (*release_cached_entities)() = nullptr;
  // Returns an entity of the maker's cache to it: marked released, out of its regions, inactive and
  // hidden.
  void (*release_entity)(entity* e) = nullptr;
  // Switches every entity's sound on or off.
  void (*enable_all_sounds)(bool on) = nullptr;
  // The signal names of the switch object class.
  void (*register_switch_signal_names)() = nullptr;

  // The entity's frame update with its scaled step.
  void (*frame_advance)(entity* e, float dt) = nullptr;
  // The entity's drawing into the frame's render list: pass flags (1 the mesh, 2 its motion
  // trail), alpha the fade (0 to 1) it is drawn with.
  void (*render)(entity* e, int pass_flags, float alpha) = nullptr;
  // Keeps the entity's position for the next frame.
  void (*record_last_position)(entity* e) = nullptr;
  // Whether the entity draws a motion trail, or motion blur.
  bool (*has_motion_trail)(entity* e) = nullptr;
  bool (*has_motion_blur)(entity* e) = nullptr;
  // A physical component's motion velocity from the frame's scaled step: a stationary body moved by
  // script this frame gets the move over the step as its velocity (physical_interface::
  // update_stationary_velocity).
  void (*update_motion_velocity)(entity* e, float dt) = nullptr;
  // Clears the animation slot of the entity that holds the instance and gives the instance back
  // to its pool.
  void (*release_anim)(entity* e, entity_anim* anim) = nullptr;
  // The polytubes' drawing: a tube through count points with a radius, a side count and a packed
  // ARGB colour.
  void (*draw_tube)(const vector3d* points, int count, float radius, int sides, uint32_t color) = nullptr;
};

inline entity_services& entity_services_table() {
  static entity_services table;
  return table;
}
inline const entity_services& get_entity_services() { return entity_services_table(); }
inline void set_entity_services(const entity_services& table) { entity_services_table() = table; }

}  // namespace zv
