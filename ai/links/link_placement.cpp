/*
 * Moves bodies between parents without a visible jump, and poses or stops them for the links. Both
 * parenting functions copy the absolute po, change the parent, rewrite rel_po to match and then
 * mark the family dirty, in that order.
 */
#include "ai/links/link_placement.h"

#include "ai/component/ai_component.h"

#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"

namespace zv::link_placement {

bool play_set(ai_component& ai, const pooled_string& set, int channel, uint32_t flags) {
  return ai.play_anim(packed_name::from_string(set), channel, flags, nullptr, nullptr, nullptr, nullptr, true);
}

void detach_in_place(entity& e) {
  if (e.link == nullptr || e.link->parent == nullptr) return;
  // A copy, not the pointer: the body's absolute po may change once the parent does.
  const po absolute = *e.get_abs_po();
  e.link->set_parent(nullptr);
  e.rel_po = absolute;
  e.dirty_family(false);
  e.po_changed();
}

void attach_in_place(entity& e, entity& p) {
  if (e.link == nullptr || e.link->parent == &p) return;
  const po absolute = *e.get_abs_po();
  e.link->set_parent(&p);
  // Relative is absolute times the parent's inverse: with an unturned parent at (1, 0, 0), a body
  // at (3, 0, 0) gets (2, 0, 0).
  absolute.multiply(p.get_abs_po()->inverse(), e.rel_po);
  e.dirty_family(false);
  e.po_changed();
}

void place_po(entity& e, const po& abs) { e.set_abs_po(abs); }

void place_at(entity& e, const vector3d& p) { e.set_abs_position(p); }

entity& member_or_self(entity& e, const pooled_string& node) {
  if (node.empty() || !e.is_a_conglomerate()) return e;
  entity* member = static_cast<conglomerate&>(e).get_member(node);
  return member != nullptr ? *member : e;
}

void pose_slot(entity& e, int slot) {
  if (entity_anim* a = e.get_anim(slot)) a->frame_advance(0.0f, false);
}

void pose_all_slots(entity& e) {
  for (int slot = 0; slot < entity::ANIM_SLOT_COUNT; ++slot) pose_slot(e, slot);
}

void physics_off(entity& e) {
  physical_interface* p = get_physical_interface(e);
  if (p == nullptr) return;
  // Clears this one bit; the other flags, such as GRAVITY, stay for the release.
  p->flags &= ~physical_interface::ENABLED;
  p->floor_entity = static_cast<entity*>(nullptr);
  p->on_floor = false;
  p->was_on_floor = false;
}

}  // namespace zv::link_placement
