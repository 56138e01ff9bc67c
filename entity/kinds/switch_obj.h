#pragma once
// switch_obj: a level entity with an on/off state (a lever, a button, an alarm box). Whoever
// activates it toggles it; every toggle raises its signals and plays its sound.
//
// Rules of the room:
// - A switch has the entity's 38 signals and three of its own, 38 "switch_obj::SWITCH_TOGGLE",
//   39 "switch_obj::SWITCH_ON" and 40 "switch_obj::SWITCH_OFF"; the application registers the
//   names once (register_switch_signal_names).
// - toggle does not look at single_use or ready: the callers (the hero's web shot, a thrown item's
//   explosion) decide whether a switch may be used. Setting the state directly raises nothing.
// - A copy of a prototype takes its settings, never its state: a copy starts off, unpressed and
//   ready.
// - Switches are marked special targets (flag word 2 bit 31) from construction.
// - Main thread only.

#include <cstdint>

#include "entity/base/entity.h"

namespace zv {

class chunk_file;

class switch_obj : public entity {
public:
  enum : int {
    SWITCH_TOGGLE = entity::SIGNAL_COUNT,  // 38
    SWITCH_ON,
    SWITCH_OFF,
    SWITCH_SIGNAL_COUNT  // 41
  };

  // The plain constructor: an entity of flavor SWITCH with the defaults below.
  switch_obj(const entity_id& identity, uint32_t construction_flags);
  // Reads the rest of an entity chunk (the file stands after its "switch" keyword) as kind.
  switch_obj(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t construction_flags);

  void construct_signal_list() override { make_signal_list(SWITCH_SIGNAL_COUNT); }
  // The switch's own names for 38 to 40; the entity's for the others, the empty text past 40.
  pooled_string get_signal_name(int index) override;
  // The switch keys of an extension file, each standing alone ("radius_mod" takes a number); the
  // entity's sections otherwise.
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_a_switch() const override { return true; }

  // The prototype's settings (alarm, no web target, ignore hero, single use, reach), then the
  // entity's instance data.
  virtual void copy_instance_data(switch_obj& prototype);
  // Flips the state, remembers who, clears ready; raises SWITCH_TOGGLE, then SWITCH_ON with the
  // sound group "switch_on" or SWITCH_OFF with "switch_off" (when it has a sound component). A
  // callback that destroys the switch ends the toggle after its raise.
  virtual void toggle(entity* who);

  // 38, 39 or 40 when text equals the end of one of the three names (tried in that order), else
  // the entity's signal id of text.
  static int get_signal_id(const char* text);

  int32_t state = 0;              // 0 off, 1 on
  entity_handle pressed_by;       // who toggled it last; null once gone
  bool alarm = false;
  bool no_web_target = false;     // the hero may not pick it as a web target
  float radius_mod = 1.0f;        // reach factor of the hero's switch search
  bool single_use = false;
  bool ready = true;              // not toggled yet
  bool ignore_hero = false;       // left out of the hero's switch search

private:
  void set_defaults();
};

// Registers the three switch signal names with the signal manager.
void register_switch_signal_names();

// The world's reader of a "switch" chunk: a switch under id, put into the first empty slot of the
// world's main entity list.
entity* read_switch_obj(chunk_file& file, const entity_id& id, uint32_t construction_flags);

}  // namespace zv
