/*
 * Runs both bodies of a grapple from one AI: pick-up, put-down and throw are each split into a
 * start that places the pair and plays their animations, an update that waits for the carrier's
 * channel, and a stop that settles the link. The state they share is the carrier's grapple link,
 * read again through one helper on each call, so a link broken from elsewhere is noticed. The
 * flags attached and released pass the outcome of update on to stop, so stop has to run after the
 * last update. The holder's variant builds on the throw: it makes sure something is carried, then
 * hands over to the throw's own start, update and stop.
 */
#include "ai/actions/grapple_actions.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/links/grapple_link.h"
#include "ai/links/link_placement.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/locomotion_math.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

// The throw has a channel of its own, so killing it leaves whatever plays on the hand channel
// alone.
constexpr int hand_channel = 11;
constexpr int throw_channel = 12;
constexpr uint32_t once = 0x201;
constexpr uint32_t looping = 0x205;

using link_placement::play_set;

// The carrier's animation on its entity and the carried one's on its own, on one channel; the
// carried body takes its first pose at once.
void play_pair(ai_component& carrier, ai_component& carried, const pooled_string& carrier_set,
               const pooled_string& carried_set, int channel, uint32_t flags) {
  play_set(carrier, carrier_set, channel, flags);
  // The pose is forced only when the animation really started; otherwise the carried body keeps
  // the pose it has.
  if (play_set(carried, carried_set, channel, flags) && carried.owner != nullptr) {
    link_placement::pose_slot(*carried.owner, channel);
  }
}

// Null covers three cases alike: no carrier, no link, or a link that carries nothing. Callers that
// compare the result with a non-null AI therefore also learn that the carrier is not null.
ai_component* carried_by_link(const ai_component* carrier) {
  return carrier != nullptr && carrier->grapple_link != nullptr ? carrier->grapple_link->carrying : nullptr;
}

void kill(entity* e, int channel) {
  if (e != nullptr) e->kill_anim(channel);
}

// The body's present on_floor value is passed back in. An entity without a physical interface is
// skipped.
void update_floor(entity* e) {
  if (physical_interface* p = e != nullptr ? get_physical_interface(*e) : nullptr) p->update_floor(p->on_floor);
}

// Each turns to face the other at once.
void face_each_other(ai_component& a, ai_component& b) {
  if (a.owner == nullptr || b.owner == nullptr) return;
  b.rotate_yaw(b.yaw_to_point(a.owner->get_abs_position()), false);
  a.rotate_yaw(a.yaw_to_point(b.owner->get_abs_position()), false);
}

// The thrown body is told PUT_DOWN and let go where it is, its throw animation stopped; its
// entity (may be null).
entity* let_go_in_place(ai_component& carrier, ai_component& carried) {
  // The entity is fetched first because it is still needed after the link is released: its throw
  // animation is killed and it is detached where it is.
  entity* ce = carried.owner;
  if (ce != nullptr) ce->raise_signal(entity::PUT_DOWN);
  grapple_release(carrier, false, false);
  if (ce != nullptr) {
    kill(ce, throw_channel);
    link_placement::detach_in_place(*ce);
  }
  return ce;
}

}  // namespace

// --- Pick-up ----------------------------------------------------------------------------------------

void grapple_pickup_action::set_partner(ai_component* ai) { partner = ai != nullptr ? ai->owner : nullptr; }

void grapple_pickup_action::start() {
  flags |= RUNNING;
  attached = false;
  ai_component* k = get_ai();
  entity* p = partner.get();
  ai_component* c = ai_component::ai_of_entity(p);
  if (k == nullptr || k->owner == nullptr || c == nullptr) return;
  // 2: one unit from the carrier, on the line toward it.
  const vector3d from = k->owner->get_abs_position();
  vector3d along = p->get_abs_position() - from;
  // Height is dropped before normalizing, so the partner lands at the carrier's height. With the
  // carrier at (0,0,0) and the partner at (3,2,4), along becomes (3,0,4), then (0.6,0,0.8). When
  // the two stand on one vertical line the vector stays near zero and the partner is put at the
  // carrier's own position.
  along.y = 0.0f;
  if (along.length2() > 1e-10f) along.normalize();
  link_placement::place_at(*p, from + along);
  update_floor(p);
  // 3, 4, 5.
  face_each_other(*k, *c);
  grapple_attach(*k, c, false);
  const grapple_info info = grapple_info_for(*k, *c);
  play_pair(*k, *c, info.owner_pickup_anim, info.slave_pickup_anim, hand_channel, once);
}

bool grapple_pickup_action::update(float) {
  ai_component* k = get_ai();
  ai_component* c = ai_component::ai_of_entity(partner.get());
  // Ends the action when the partner is gone or the link no longer carries it. Passing this test
  // also proves k is not null, which the lines below rely on.
  if (c == nullptr || carried_by_link(k) != c) return true;
  if (!k->owner->anim_finished(hand_channel)) {
    update_floor(c->owner);
    // Repeated on each update until the carrier's animation ends, so that neither body walks or
    // turns out of the paired pose.
    k->stop_moving(true);
    c->stop_moving(true);
    face_each_other(*k, *c);
    return false;
  }
  hang_in_hand(*k, *c, grapple_info_for(*k, *c));
  // Only records success. The carry loops and the PICKED_UP signal come from stop, which reads
  // this flag.
  attached = true;
  return true;
}

void grapple_pickup_action::stop() {
  ai_component* k = get_ai();
  ai_component* c = ai_component::ai_of_entity(partner.get());
  if (k != nullptr && c != nullptr) {
    // The link was lost or never made: only the animations are cleared, and there is nothing to
    // release.
    if (carried_by_link(k) != c) {
      kill(k->owner, hand_channel);
      kill(c->owner, hand_channel);
    } else if (attached) {
      const grapple_info info = grapple_info_for(*k, *c);
      play_pair(*k, *c, info.owner_carry_anim, info.slave_carry_anim, hand_channel, looping);
      c->owner->raise_signal(entity::PICKED_UP);
    } else {
      kill(k->owner, hand_channel);
      kill(c->owner, hand_channel);
      grapple_release(*k, true, false);
    }
  } else if (k != nullptr && !partner.get()) {
    kill(k->owner, hand_channel);
  }
  attached = false;
  flags &= ~RUNNING;
}

// --- Put-down ---------------------------------------------------------------------------------------

void grapple_putdown_action::start() {
  flags |= RUNNING;
  released = false;
  ai_component* k = get_ai();
  ai_component* c = carried_by_link(k);
  if (k == nullptr || k->owner == nullptr || c == nullptr || c->owner == nullptr) return;
  const grapple_info info = grapple_info_for(*k, *c);
  play_set(*k, info.owner_putdown_anim, hand_channel, once);
  entity& ce = *c->owner;
  // Detached before the new pose is set, since that pose is built from the carrier's absolute one
  // and must not be taken relative to the hand.
  link_placement::detach_in_place(ce);
  c->grapple_link->hung = false;
  // One unit in front, facing back at the carrier, upright as the carrier.
  const po& kp = *k->owner->get_abs_po();
  po at;
  // Negating both x and z is a half turn about the up axis and keeps the axes right-handed or
  // left-handed as they were. A carrier at (2,0,5) facing (0,0,1) puts the body at (2,0,6) facing
  // (0,0,-1).
  at.from_axes(-kp.get_x_facing(), kp.get_y_facing(), -kp.get_z_facing(), kp.get_position() + kp.get_z_facing());
  ce.set_rel_po(at);
  if (play_set(*c, info.slave_putdown_anim, hand_channel, once)) link_placement::pose_slot(ce, hand_channel);
}

bool grapple_putdown_action::update(float) {
  ai_component* k = get_ai();
  if (k == nullptr || k->owner == nullptr || !k->owner->anim_finished(hand_channel)) return false;
  if (ai_component* c = carried_by_link(k)) {
    kill(c->owner, hand_channel);
    if (c->owner != nullptr) c->owner->raise_signal(entity::PUT_DOWN);
    // The link is kept until the animation has finished, so that an earlier stop still finds the
    // body and can hang it back in the hand.
    grapple_release(*k, true, false);
    released = true;
  }
  return true;
}

void grapple_putdown_action::stop() {
  ai_component* k = get_ai();
  if (released) {
    // The carried body's animation was already killed in update.
    if (k != nullptr) kill(k->owner, hand_channel);
  } else if (ai_component* c = carried_by_link(k)) {
    const grapple_info info = grapple_info_for(*k, *c);
    hang_in_hand(*k, *c, info);
    play_pair(*k, *c, info.owner_carry_anim, info.slave_carry_anim, hand_channel, looping);
  }
  flags &= ~RUNNING;
}

// --- Throw ------------------------------------------------------------------------------------------

void grapple_throw_action::set_throw(const vector3d& direction, float speed, int32_t damage) {
  throw_direction = direction;
  throw_speed = speed;
  throw_damage = damage;
}

void grapple_throw_action::start() {
  flags |= RUNNING;
  ai_component* k = get_ai();
  if (k == nullptr || k->owner == nullptr) return;
  if (ai_component* c = carried_by_link(k)) {
    const grapple_info info = grapple_info_for(*k, *c);
    play_pair(*k, *c, info.owner_throw_anim, info.slave_throw_anim, throw_channel, once);
  }
  // A signal left raised from an earlier animation would otherwise release the body on the first
  // update.
  k->owner->clear_raised(entity::ANIM_ACTION);
  // Stays off until stop turns it on again, so each start needs its stop.
  k->owner->set_character_collision(false);
}

bool grapple_throw_action::update(float) {
  ai_component* k = get_ai();
  if (k == nullptr || k->owner == nullptr) return true;
  entity& ke = *k->owner;
  const bool finished = ke.anim_finished(throw_channel);
  // The body leaves the hand at the animation's ANIM_ACTION signal, or at its end if that signal
  // never came.
  if (!finished && !ke.test_raised(entity::ANIM_ACTION)) return false;
  if (ai_component* c = carried_by_link(k)) {
    ke.clear_raised(entity::ANIM_ACTION);
    entity* ce = let_go_in_place(*k, *c);
    // Without a damage interface the body is still let go, but receives no hit and no push.
    damage_interface* d = ce != nullptr && ce->damage.base() != nullptr ? ce->damage.base()->as_registered() : nullptr;
    if (d != nullptr) {
      d->apply_damage(&ke, throw_damage, damage_kind, ke.get_abs_position(), throw_direction, 0, packed_name(),
                      throw_direction * throw_speed);
    }
  }
  // A release in mid-animation does not end the action; the carrier plays the throw out first.
  return finished;
}

void grapple_throw_action::stop() {
  ai_component* k = get_ai();
  // Still carried here means the throw was cut short: the body is let go without damage or push.
  if (ai_component* c = carried_by_link(k)) let_go_in_place(*k, *c);
  if (k != nullptr && k->owner != nullptr) {
    kill(k->owner, throw_channel);
    k->owner->set_character_collision(true);
  }
  flags &= ~RUNNING;
}

// --- The holder's GRAPPLE action ---------------------------------------------------------------------

void grapple_action::init(entity* v, const vector3d& direction, float speed) {
  victim = v;
  set_throw(direction, speed, 0);
}

void grapple_action::set_throw_target(entity* v, const vector3d& point) {
  victim = v;
  vector3d velocity(0.0f, 0.0f, 0.0f);
  world_dynamics_system* w = world_dynamics_system::instance;
  entity* hero = w != nullptr ? w->heroes[0] : nullptr;
  if (ai_component* hero_ai = ai_component::ai_of_entity(hero)) {
    physical_interface* body = get_physical_interface(*hero);
    const float saved = body != nullptr ? body->gravity_multiplier : 1.0f;
    // The launch is computed with the hero's AI and body, so the doubled gravity is lent to that
    // body for this one call and put back straight after.
    if (body != nullptr) body->gravity_multiplier = 2.0f;
    velocity = hero_ai->compute_launch_velocity(point, 10.0f);
    if (body != nullptr) body->gravity_multiplier = saved;
  }
  const float length = velocity.length();
  // NaN compares unequal to zero and needs its own test. Without a hero AI the velocity is still
  // zero and also ends up here. A holder facing (0,0,1) then throws along about (0,0.71,0.71).
  if (length == 0.0f || std::isnan(length)) {
    entity* holder = get_entity();
    vector3d direction = (holder != nullptr ? holder->get_abs_po()->get_z_facing() : vector3d(0, 0, 1)) +
                         vector3d(0.0f, 1.0f, 0.0f);
    if (direction.length2() > 1e-10f) direction.normalize();
    set_throw(direction, 5.0f, 0);
  } else {
    // Splits the velocity into unit direction and speed: (0,6,8) becomes (0,0.6,0.8) at speed 10.
    set_throw(velocity * (1.0f / length), length, 0);
  }
}

void grapple_action::start() {
  ai_component* k = get_ai();
  if (k == nullptr || k->owner == nullptr) {
    grapple_throw_action::start();
    return;
  }
  // 1: busy, and no hit reactions while it holds.
  k->set_flags(ai_component::HEAD_OFF, true);
  k->set_flags(ai_component::START_BIT, false);
  k->set_flags(ai_component::EXPLOSION_REACTS, false);
  // 2, 3.
  ai_component* c = ai_component::ai_of_entity(victim.get());
  // A holder that already carries someone skips the pick-up and throws that body, whatever victim
  // names.
  if (carried_by_link(k) == nullptr && c != nullptr) {
    dismount_vehicle(*c);
    face_each_other(*k, *c);
    if (grapple_attach(*k, c, false)) {
      const grapple_info info = grapple_info_for(*k, *c);
      entity& ke = *k->owner;
      entity& ve = *c->owner;
      if (play_set(*c, info.slave_carry_anim, hand_channel, looping)) link_placement::pose_slot(ve, hand_channel);
      // Played here only to put the holder in the throw's first pose while the victim is hung in
      // its hand. It is killed below and started afresh by the throw's start.
      if (play_set(*k, info.owner_throw_anim, throw_channel, once)) link_placement::pose_slot(ke, throw_channel);
      hang_in_hand(*k, *c, info);
      ke.kill_anim(throw_channel);
      ke.raise_signal(entity::PICKED_UP);
      ve.raise_signal(entity::PICKED_UP);
    }
  }
  // 4.
  grapple_throw_action::start();
}

bool grapple_action::update(float dt) {
  ai_component* k = get_ai();
  if (k != nullptr && k->owner != nullptr) {
    const vector3d aim = k->owner->get_abs_position() + throw_direction * 5.0f;
    // Turns at most pi radians a second: at dt 1/30 the step is about 0.105, or 6 degrees.
    const float limit = dt * loco_math::pi;
    k->rotate_yaw(loco_math::clamp_abs(k->yaw_to_point(aim), limit), true);
  }
  return grapple_throw_action::update(dt);
}

void grapple_action::stop() {
  if (ai_component* k = get_ai()) {
    // Undoes the three flag changes of start, whether or not the throw took place.
    k->set_flags(ai_component::HEAD_OFF, false);
    k->set_flags(ai_component::START_BIT, true);
    k->set_flags(ai_component::EXPLOSION_REACTS, true);
  }
  grapple_throw_action::stop();
}

}  // namespace zv
