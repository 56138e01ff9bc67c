/*
 * Joins a carrier AI to a carried one, takes the carried body out of play, and undoes that at
 * release. An attach checks its refusals, writes both link ends, saves the body's former state in
 * the carried AI's own record and then changes the body; with snap it also poses both bodies and
 * hangs the carried one. The release reads the saved state back, so the saving has to come before
 * the changes. An AI that goes is handled by leave_grapple_links, first as a carrier, then as a
 * carried body.
 */
#include "ai/links/grapple_link.h"

#include "ai/component/ai_component.h"
#include "ai/links/enabling_goal.h"
#include "ai/links/link_placement.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

constexpr int carry_channel = 11;
constexpr int throw_channel = 12;
constexpr uint32_t carry_flags = 0x205;

ai_component* carried_of(const ai_component& ai) {
  return ai.grapple_link != nullptr ? ai.grapple_link->carrying : nullptr;
}

// Advancing by 0 right after the start applies the new animation's pose at once, so a hand
// position read later in the same call is the one of the carry pose.
void play_posed(ai_component& ai, const pooled_string& set) {
  if (ai.owner == nullptr) return;
  if (link_placement::play_set(ai, set, carry_channel, carry_flags)) {
    link_placement::pose_slot(*ai.owner, carry_channel);
  }
}

void set_bit(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }

// The hold point: the hand's position plus the offset's right, up and forward amounts along the
// carrier's axes.
vector3d hold_point(const vector3d& hand, const po& carrier, const vector3d& amounts) {
  // With the hand at (0, 2, 0), the x axis along world z, the z axis along world -x and amounts
  // (1, 0.5, 2), the result is (-2, 2.5, 1).
  return hand + carrier.get_x_facing() * amounts.x + carrier.get_y_facing() * amounts.y +
         carrier.get_z_facing() * amounts.z;
}

}  // namespace

bool can_be_grappled(const ai_component& ai) {
  const grapple_link_record* link = ai.grapple_link;
  return link != nullptr && link->carrying == nullptr && link->carried_by == nullptr &&
         has_enabling_goal(ai, "GRAPPLE");
}

grapple_info grapple_info_for(ai_component& carrier, const ai_component& carried) {
  // The carrier is taken non-const because the lookup can make its link and, when it has a table,
  // add a default entry under this name.
  const pooled_string name = carried.grapple_link != nullptr ? carried.grapple_link->name : pooled_string();
  return carrier.ensure_grapple_link().lookup(packed_name::from_string(name));
}

entity* grapple_hand(entity& carrier, const grapple_info& info) {
  return &link_placement::member_or_self(carrier, info.parent_node);
}

bool grapple_attach(ai_component& k, ai_component* c, bool snap) {
  // 1, 2.
  if (c == nullptr || c == &k || !can_be_grappled(*c)) return false;
  // can_be_grappled has shown that the carried AI has a link; the carrier may have none yet, so it
  // is made here.
  grapple_link_record& link = k.ensure_grapple_link();
  if (link.carrying != nullptr) return false;
  // A body that the carrier hangs from (its vehicle, say) cannot hang in the carrier's hand.
  if (k.owner != nullptr && c->owner != nullptr && k.owner->link != nullptr && k.owner->link->has_ancestor(c->owner)) {
    return false;
  }
  // 3.
  const grapple_info info = grapple_info_for(k, *c);
  // Either AI may lack a body. The links are still made then, and the steps that need the missing
  // body are skipped.
  entity* ke = k.owner;
  entity* ce = c->owner;
  entity* ve = k.vehicle_link != nullptr && k.vehicle_link->vehicle != nullptr ? k.vehicle_link->vehicle->owner : nullptr;
  // 4.
  if (snap && ke != nullptr && ce != nullptr) {
    link_placement::pose_all_slots(*ke);
    link_placement::pose_all_slots(*ce);
    if (ve != nullptr) link_placement::pose_all_slots(*ve);
    play_posed(k, info.owner_carry_anim);
    play_posed(*c, info.slave_carry_anim);
    if (ve != nullptr) ve->get_abs_po();
    const po& kp = *ke->get_abs_po();
    vector3d ahead = kp.get_z_facing();
    ahead.y = 0.0f;
    // A carrier facing straight up or down has no level direction. The near-zero vector is then
    // left as it is, and the body lands about at the carrier's position.
    if (ahead.length2() > 1e-10f) ahead.normalize();
    // This place is temporary, since hang_in_hand moves the body again. What stays is the yaw set
    // next, which is measured from here toward the carrier.
    link_placement::place_at(*ce, kp.get_position() + ahead * 3.0f);
    c->rotate_yaw(c->yaw_to_point(ke->get_abs_position()), false);
  }
  // 5.
  link.carrying = c;
  c->grapple_link->carried_by = &k;
  // 6.
  if (ce != nullptr) {
    ce->set_character_collision(false);
    ce->set_object_collision(false);
    // Saved before enable_collisions(false) below overwrites it. The character and object flags
    // cleared above are not saved; a release sets both.
    c->grapple_link->carried_had_collisions = ce->are_collisions_enabled();
    // The flag says "not targetable" while the record holds "targetable", so the value is inverted
    // here and again in the release.
    c->grapple_link->carried_was_targetable = (ce->flag_word2 & F2_NOT_TARGETABLE) == 0;
    c->grapple_link->carried_was_invulnerable = (ce->flag_word2 & F2_INVULNERABLE) != 0;
    ce->flag_word2 |= F2_NOT_TARGETABLE | F2_INVULNERABLE;
    ce->enable_collisions(false, true);
    link_placement::physics_off(*ce);
    // 7.
    link_placement::detach_in_place(*ce);
  }
  // 8.
  if (snap && ke != nullptr && ce != nullptr) hang_in_hand(k, *c, info);
  return true;
}

void grapple_release(ai_component& k, bool stop_throw_anims, bool detach) {
  // 1.
  ai_component* c = carried_of(k);
  if (c == nullptr) return;
  grapple_link_record& theirs = c->ensure_grapple_link();
  if (entity* ce = c->owner) {
    // 2.
    ce->set_character_collision(true);
    ce->set_object_collision(true);
    if (physical_interface* p = get_physical_interface(*ce)) {
      p->flags |= physical_interface::ENABLED;
      p->floor_entity = static_cast<entity*>(nullptr);
    }
    // 3.
    set_bit(ce->flag_word2, F2_NOT_TARGETABLE, !theirs.carried_was_targetable);
    set_bit(ce->flag_word2, F2_INVULNERABLE, theirs.carried_was_invulnerable);
    ce->enable_collisions(theirs.carried_had_collisions, true);
    // 4.
    ce->kill_anim(carry_channel);
    if (stop_throw_anims) ce->kill_anim(throw_channel);
    // 5.
    if (detach) link_placement::detach_in_place(*ce);
  }
  if (entity* ke = k.owner) {
    ke->kill_anim(carry_channel);
    if (stop_throw_anims) ke->kill_anim(throw_channel);
  }
  // 6.
  theirs.hung = false;
  theirs.carried_by = nullptr;
  k.grapple_link->carrying = nullptr;
}

void hang_in_hand(ai_component& k, ai_component& c, const grapple_info& info) {
  entity* ke = k.owner;
  entity* ce = c.owner;
  if (ke == nullptr || ce == nullptr) return;
  // 1.
  if (physical_interface* p = get_physical_interface(*ce)) p->set_floor_entity(nullptr);
  // 2, 3: a member's point is scaled as the root draws it.
  entity& hand = *grapple_hand(*ke, info);
  vector3d t = hand.get_abs_position();
  if ((hand.flag_word2 & F2_MEMBER) != 0) {
    if (entity* root = hand.get_conglomerate_root()) {
      const vector3d s = root->ext != nullptr && root->ext->render ? root->ext->render->scale : vector3d(1, 1, 1);
      const po& rp = *root->get_abs_po();
      // For an unturned root at (3, 0, 0) with scale 2 and a hand at (3.5, 2, 0), local is (0.5,
      // 2, 0), scaled (1, 4, 0), and the point becomes (4, 4, 0).
      const vector3d local = rp.inverse_xform_point(t);
      t = rp.xform_point(vector3d(local.x * s.x, local.y * s.y, local.z * s.z));
    }
  }
  // 4, 5.
  link_placement::place_at(*ce, hold_point(t, *ke->get_abs_po(), info.position));
  // 6.
  link_placement::attach_in_place(*ce, hand);
  c.ensure_grapple_link().hung = true;
}

void leave_grapple_links(ai_component& going) {
  if (carried_of(going) != nullptr) {
    ai_component* c = carried_of(going);
    entity* ce = c->owner;
    // A hand member may already be gone with the carrier, leaving the body without its parent:
    // it is then let go at the carrier's own hold point.
    const grapple_info info = grapple_info_for(going, *c);
    // hung tells a body that lost its parent from one attached without snap, which has no parent
    // yet and must not be moved. Read before the release, which clears hung.
    const bool orphaned = ce != nullptr && going.owner != nullptr && c->grapple_link->hung && ce->link != nullptr &&
                          ce->link->parent == nullptr;
    const vector3d hold = orphaned ? hold_point(going.owner->get_abs_position(), *going.owner->get_abs_po(), info.position)
                                   : vector3d(0.0f, 0.0f, 0.0f);
    if (ce != nullptr) ce->raise_signal(entity::PUT_DOWN);
    grapple_release(going, true, true);
    if (orphaned) link_placement::place_at(*ce, hold);
  }
  if (going.grapple_link != nullptr && going.grapple_link->carried_by != nullptr) {
    ai_component* k = going.grapple_link->carried_by;
    // Only the carrier's side: the going body itself is being taken apart.
    going.grapple_link->hung = false;
    if (k->owner != nullptr) k->owner->kill_anim(carry_channel);
    if (k->grapple_link != nullptr) k->grapple_link->carrying = nullptr;
    going.grapple_link->carried_by = nullptr;
  }
}

}  // namespace zv
