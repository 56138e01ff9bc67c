#pragma once
// What the soldier goals ask of the items their entity carries: the hand-held view of an entity,
// its drawn state, its ai_info kind, its band and its target beam. Null and non-hand-held entities
// answer the neutral value. For the soldier goals' own files only; main thread only.

#include "entity/base/entity.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/weapon_queries.h"

namespace zv::soldier_items {

inline handheld_item* handheld_of(entity* e) {
  return e != nullptr && e->is_a_handheld_item() ? dynamic_cast<handheld_item*>(e) : nullptr;
}
inline const handheld_item* handheld_of(const entity* e) {
  return e != nullptr && e->is_a_handheld_item() ? dynamic_cast<const handheld_item*>(e) : nullptr;
}
inline gun* gun_of(entity* e) { return e != nullptr && e->is_a_gun() ? dynamic_cast<gun*>(e) : nullptr; }

inline bool is_drawn(const entity& item) {
  const handheld_item* h = handheld_of(&item);
  return h != nullptr && (h->flags & handheld_item::DRAWN) != 0;
}

inline uint32_t ai_flags(const entity& item) {
  const handheld_item* h = handheld_of(&item);
  return h != nullptr ? h->ai_flags : 0u;
}

inline bool is_dual(const entity& item) {
  const handheld_item* h = handheld_of(&item);
  return h != nullptr && ((h->ai_flags & handheld_item::AI_DUAL) != 0 || h->is_dual());
}

inline bool pistol_or_dual(const entity& item) {
  return (ai_flags(item) & handheld_item::AI_PISTOL) != 0 || is_dual(item);
}

// A gun held with both hands: neither a pistol nor dual.
inline bool two_handed_gun(const entity& item) { return item.is_a_gun() && !pistol_or_dual(item); }

inline bool out_of_range(const entity& item, float distance) {
  const handheld_item* h = handheld_of(&item);
  return h != nullptr && (distance > h->max_range || distance < h->min_range);
}

// The distance the item's range class likes best inside its band.
inline float preferred_range(const handheld_item& h) {
  const uint32_t range_class = h.ai_flags & handheld_item::AI_RANGE_BITS;
  const float at = range_class == handheld_item::AI_NEAR ? 0.15f : range_class == handheld_item::AI_FAR ? 0.85f : 0.5f;
  return h.min_range + at * (h.max_range - h.min_range);
}

inline void beam_off(entity& item) {
  if (item.is_a_gun() && weapon::target_beam_on(item)) weapon::set_target_beam(item, false);
}

}  // namespace zv::soldier_items
