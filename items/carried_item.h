#pragma once
// carried_item: what the entity system reads and drives of an item (an entity of flavor ITEM that
// can be carried, counted or used), which sits above it; the items subsystem's item class derives
// from this.
//
// Rules of the room:
// - Every entity whose is_an_item answers true derives from carried_item (as_carried_item finds
//   it; any other entity answers null).
// - The item flag word belongs to the item; carriers and entity files set its bits.
// - draw, hide and holster are the hand-held items' (guns, melee and thrown items); the other
//   items ignore them. So is the owner: only a hand-held item keeps one.
// - While carried, an item is out of the world's item list and every region, and hidden; the
//   carrier sets the carried byte and the pick-up delay, the item counts the delay down.
// - An item is in one carrier's item list at most, the one its carrier handle names. An item
//   destroyed while in it leaves that list (and stops being the carrier's current item) first.
// - An item has the entity's 38 signals and its own from USE_SIGNAL on ("item::USE",
//   "item::SCHWING"); the items subsystem makes its signal list long enough.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "entity/base/entity.h"

namespace zv {

class carried_item : public entity {
public:
  using entity::entity;
  ~carried_item() override {
    if (entity* c = carrier.get()) c->forget_item(this);
  }

  static constexpr uint32_t DRAWN_WHEN_COPIED = 0x1;
  static constexpr uint32_t BRAIN_WEAPON = 0x2;   // carried as a weapon of its carrier's brain
  static constexpr uint32_t NON_AI_WEAPON = 0x4;  // carried but not used by the AI
  static constexpr uint32_t DROPPABLE_EMPTY = 0x8;  // a thrown item dropped even with a count of 0

  static constexpr int USE_SIGNAL = 39;      // "item::USE"
  static constexpr int SCHWING_SIGNAL = 40;  // "item::SCHWING": scattered by its carrier

  bool is_an_item() const override { return true; }
  // Takes the item into the hand (or, with on false, out of it).
  virtual void draw(bool on) {}
  // Hides a drawn item without holstering it.
  virtual void hide() {}
  // Puts the item away (on) or takes it out again.
  virtual void holster(bool on) {}

  // A dual item (a hand-held item's "dual" flag) is used where it is; plain items are not.
  virtual bool is_dual() const { return false; }
  virtual int get_count() const { return count; }
  virtual void set_count(int n) { count = n; }
  // True when other, a newcomer, stacks onto this carried item (same kind of pick-up).
  virtual bool can_stack_with(const carried_item& other) const { return false; }
  // Starts the level script's "<item name>_callbacks(item)" once per item, when the level's script
  // has it; later calls do nothing.
  virtual void run_callbacks_script() {}

  uint32_t item_flags = 0;
  bool linked = false;        // one of the items of a "linked_items:" section
  int count = 1;
  bool carried = false;       // the carried byte
  float pickup_delay = 0.0f;  // seconds before the item can be picked up again
  pooled_string item_name;
  pooled_string item_id;      // hand-held items
  entity_handle owner;        // hand-held items: the carrier it was given to first; null once gone
  entity_handle carrier;      // the entity whose item list holds it; null while in none or once it is gone
};

// e as an item, or null when it is not one.
inline carried_item* as_carried_item(entity* e) {
  return e != nullptr && e->is_an_item() ? dynamic_cast<carried_item*>(e) : nullptr;
}

}  // namespace zv
