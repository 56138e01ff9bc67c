#pragma once
// items_services: what the application, the game and the world ask of the items and level objects
// subsystem, which sits above them: the trigger manager, the signal names of its signaller classes,
// the microphone, item pick-up and the thrown-item list.
//
// Rules of the room:
// - The trigger manager is the list of every trigger of the level. The application makes it and
//   destroys it; the level load resets it, the level unload deletes every trigger in it, and the
//   world frame tests all triggers once.
// - The subsystem installs its entries with set_items_services; tests install the double of
//   items/testing/items_double.h. A null entry does nothing; a null query answers false.
// - Main thread only.

#include "core/math/vector3d.h"
#include "core/base/pooled_string.h"

namespace zv {

class ai_interface;
class chunk_file;
class entity;
class trigger;

struct items_services {
  void (*create_trigger_manager)() = nullptr;
  void (*destroy_trigger_manager)() = nullptr;
  void (*reset_triggers)() = nullptr;
  void (*delete_all_triggers)() = nullptr;
  // Tests every trigger of the list (enter and leave signals).
  void (*advance_triggers)() = nullptr;
  // The signal names of one of the subsystem's signaller classes: "trigger", "item", "scanner".
  void (*register_signal_names)(const char* class_name) = nullptr;
  // The microphone mic places the sound listener at its position (its orientation is not passed).
  void (*update_listener)(entity* mic) = nullptr;
  // For an item: whether a hand-held item is held (false for plain items); and the offer of the
  // item to the characters near it.
  bool (*is_held)(entity* item) = nullptr;
  void (*check_pickup)(entity* item) = nullptr;
  // Empties the list of thrown items (the world is going).
  void (*clear_thrown_items)() = nullptr;
  // Every live grenade removes itself.
  void (*clear_all_grenades)() = nullptr;
  // A scanner's scan offset (a conglomerate's "scanner_info:" of a scanner member).
  void (*set_scan_offset)(entity* scanner, const vector3d& offset) = nullptr;
  // The entity a scanner entity detects now; null entry: none.
  entity* (*scanner_detected)(entity* scanner) = nullptr;
  // A new active scanner entity (kind SCANNER, a fresh unique id) working for the AI, not yet
  // placed or in the world; null entry: none.
  entity* (*make_scanner)(ai_interface* owner) = nullptr;

  // A trigger of a scene's "triggers:" section through the trigger manager: its name and type
  // ("point", "plane", "region", "entity") given, it reads its own parameters from file. A null
  // entry is fatal to the scene reader (the parameters could not be passed over).
  trigger* (*read_trigger)(chunk_file& file, const pooled_string& name, const pooled_string& type) = nullptr;
  // Files the trigger in a region of that name (the trigger reports one the terrain does not have).
  void (*add_trigger_region)(trigger* t, const pooled_string& region_name) = nullptr;
  // Any character sets the trigger off, not only the hero.
  void (*set_trigger_any_character)(trigger* t) = nullptr;
};

inline items_services& items_services_table() {
  static items_services table;
  return table;
}
inline const items_services& get_items_services() { return items_services_table(); }
inline void set_items_services(const items_services& table) { items_services_table() = table; }

}  // namespace zv
