#pragma once
// carried_item: what the entity system reads and drives of an item (an entity of flavor ITEM that
// can be carried, counted or used) before the items subsystem is built; its item class derives
// from this.
//
// Rules of the room:
// - Every entity whose is_an_item answers true derives from carried_item (as_carried_item finds
//   it; any other entity answers null).
// - The item flag word belongs to the item; carriers and entity files set its bits.
// - draw, hide and holster are the hand-held items' (guns, melee and thrown items); the other
//   items ignore them.
// - Main thread only.

#include <cstdint>

#include "entity/base/entity.h"

namespace zv {

class carried_item : public entity {
public:
  using entity::entity;

  static constexpr uint32_t DRAWN_WHEN_COPIED = 0x1;
  static constexpr uint32_t BRAIN_WEAPON = 0x2;   // carried as a weapon of its carrier's brain
  static constexpr uint32_t NON_AI_WEAPON = 0x4;  // carried but not used by the AI
  static constexpr uint32_t DROPPABLE_EMPTY = 0x8;

  bool is_an_item() const override { return true; }
  // Takes the item into the hand (or, with on false, out of it).
  virtual void draw(bool on) {}
  // Hides a drawn item without holstering it.
  virtual void hide() {}
  // Puts the item away (on) or takes it out again.
  virtual void holster(bool on) {}

  uint32_t item_flags = 0;
  bool linked = false;  // one of the items of a "linked_items:" section
};

// e as an item, or null when it is not one.
inline carried_item* as_carried_item(entity* e) {
  return e != nullptr && e->is_an_item() ? dynamic_cast<carried_item*>(e) : nullptr;
}

}  // namespace zv
