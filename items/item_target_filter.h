#pragma once
// What a guided projectile asks of the item that launched it: whether an entity may be its target
// (the item's owner, hero and AI rules).
//
// The items fill this table; until they do, every candidate is accepted. Main thread only.

namespace zv {

class entity;

struct item_target_hooks {
  // True when the launching item accepts candidate as a target of its projectile.
  bool (*item_target_filter)(entity& item, entity& candidate) = nullptr;
};

// The installed table; its entry is null until the items install it.
inline item_target_hooks& installed_item_target_hooks() {
  static item_target_hooks table;
  return table;
}

}  // namespace zv
