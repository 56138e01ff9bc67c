/*
 * Joins a driver and a vehicle through a pair of pointers, one in each AI's vehicle link, and
 * keeps bodies, animations and locomotion in step with that pair. Mounting makes all its checks
 * first, then stops both sides, sets the pair and seats the body; dismounting undoes this and
 * clears the pair near its end, since its earlier steps still need to find the vehicle. Remounting
 * and the departure of an AI are built on these two. A ride may be two deep, so several steps also
 * look at the vehicle's own vehicle, which selects the channel and the clip names.
 */
#include "ai/links/vehicle_link.h"

#include "ai/component/ai_component.h"
#include "ai/links/enabling_goal.h"
#include "ai/links/link_placement.h"
#include "ai/locomotion/locomotion.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

// This is attach_flags plus 0x800, the tween bit that seat() lifts for a moment so that the idle
// can replace the attach pose at once.
constexpr uint32_t idle_flags = 0xA05;
constexpr uint32_t attach_flags = 0x205;
constexpr int attach_channel = 12;

// Null both for an AI without a link and for one that rides nothing, so callers can walk up a
// chain of rides without further tests.
ai_component* vehicle_of(const ai_component& ai) {
  return ai.vehicle_link != nullptr ? ai.vehicle_link->vehicle : nullptr;
}
ai_component* driver_of(const ai_component& ai) {
  return ai.vehicle_link != nullptr ? ai.vehicle_link->driver : nullptr;
}

using link_placement::play_set;

// The animation time of channel in `to` follows `from`'s.
void follow_time(ai_component& to, ai_component& from, int channel) {
  entity_anim* a = to.owner != nullptr ? to.owner->get_anim(channel) : nullptr;
  entity_anim* b = from.owner != nullptr ? from.owner->get_anim(channel) : nullptr;
  if (a != nullptr && b != nullptr) a->set_time(b->time);
}

// The seat po: the vehicle's absolute po moved to its position plus its rotation of the seat offset.
po seat_po(entity& vehicle, const vector3d& seat) {
  po at = *vehicle.get_abs_po();
  // Only the position changes; the copy keeps the vehicle's orientation, so the driver faces the
  // way the vehicle does.
  at.set_position(at.get_position() + at.xform_vector(seat));
  return at;
}

// The driver's body on its vehicle: the idle sets, the seat and the seat node.
void seat(ai_component& d, ai_component& v, ai_component* w) {
  entity& de = *d.owner;
  entity& ve = *v.owner;
  // 6.
  const pooled_string m = v.vehicle_link->name;
  const pooled_string u = w != nullptr && w->vehicle_link != nullptr ? w->vehicle_link->name : pooled_string();
  const pooled_string key = w != nullptr ? m + "_" + u : m;
  // Kept on the driver for the whole ride, because leave_vehicle_links needs the seat position
  // again when the vehicle goes.
  d.mount_offset = d.ensure_vehicle_link().lookup(packed_name::from_string(key));
  // 7, 8.
  const int f = w != nullptr ? 8 : 1;
  pooled_string last = w != nullptr ? u + "_VEHICLE_IDLE" : pooled_string("VEHICLE_IDLE");
  // The outer vehicle is tried only when this set started. Otherwise last keeps its present name,
  // and that is what a driver on an unnamed vehicle will play.
  const bool g = play_set(v, last, f, idle_flags);
  if (g && w != nullptr) {
    last = m + "_VEHICLE_IDLE";
    if (play_set(*w, last, f, idle_flags)) follow_time(*w, v, f);
  }
  // 9.
  pooled_string own = last;
  // For m GUN and u WALKER this is GUN_WALKER_IDLE, for m GLIDER without an outer vehicle
  // GLIDER_IDLE. An unnamed vehicle leaves the driver on the set named last.
  if (!m.empty()) own = !u.empty() ? m + "_" + u + "_IDLE" : m + "_IDLE";
  if (play_set(d, own, f, idle_flags) && g) follow_time(d, v, f);
  // 10.
  const bool attached = play_set(v, pooled_string("VEHICLE_ATTACH"), attach_channel, attach_flags);
  // Posed before the driver is parented, so that its offset from the seat node is fixed with the
  // node where the attach pose puts it.
  if (attached) link_placement::pose_slot(ve, attach_channel);
  // 11, 12.
  link_placement::place_po(de, seat_po(ve, d.mount_offset.position));
  entity& node = link_placement::member_or_self(ve, d.mount_offset.node);
  // Comes after the placement because attaching keeps the body where it stands: the seat is
  // measured from the vehicle even when the parent is a member.
  link_placement::attach_in_place(de, node);
  // 13: the attach pose served only to seat the driver; the idle takes over without a tween.
  if (attached) {
    entity_anim* idle = ve.get_anim(f);
    uint32_t tween = 0;
    if (idle != nullptr && !idle->played_out()) {
      tween = idle->flags & 0x800u;
      idle->flags &= ~0x800u;
    }
    ve.kill_anim(attach_channel);
    // Looked up again after the kill instead of trusting the earlier pointer. The zero advance
    // applies the idle's pose now, without moving its time.
    idle = ve.get_anim(f);
    if (idle != nullptr && !idle->played_out()) {
      idle->flags |= tween;
      idle->frame_advance(0.0f, false);
    }
  }
}

void body_off(entity& e) {
  e.set_character_collision(false);
  e.set_object_collision(false);
  link_placement::physics_off(e);
}

// Takes null, since dismount passes the outer vehicle whether there is one or not.
void release_moves(ai_component* ai) {
  if (ai != nullptr && ai->loco != nullptr) ai->loco->release_move_anims(true);
}

}  // namespace

bool can_be_driven(const ai_component& vehicle) {
  return vehicle.vehicle_link != nullptr && vehicle.vehicle_link->driver == nullptr &&
         has_enabling_goal(vehicle, "VEHICLE");
}

bool mount_vehicle(ai_component& d, ai_component* v) {
  // 1, 2.
  if (v == nullptr || v == &d || !can_be_driven(*v)) return false;
  vehicle_link_record& link = d.ensure_vehicle_link();
  if (link.vehicle != nullptr) return false;
  // A vehicle that rides its own driver, or hangs from it, would make a ring.
  for (ai_component* up = v; up != nullptr; up = vehicle_of(*up)) {
    if (up == &d) return false;
  }
  if (d.owner != nullptr && v->owner != nullptr && v->owner->link != nullptr && v->owner->link->has_ancestor(d.owner)) {
    return false;
  }
  // 3.
  d.stop_moving(true);
  if (ai_component* rider = link.driver) dismount_vehicle(*rider);
  // 4.
  link.vehicle = v;
  v->stop_moving(true);
  v->vehicle_link->driver = &d;
  ai_component* w = vehicle_of(*v);
  // 5 .. 13.
  if (d.owner != nullptr) body_off(*d.owner);
  if (d.owner != nullptr && v->owner != nullptr) seat(d, *v, w);
  // 14.
  release_moves(v);
  if (d.loco != nullptr) d.loco->on_vehicle_mount();
  return true;
}

namespace {

// The dismount; a going driver's body (body_stays false) is being taken apart and is left alone.
void dismount(ai_component& d, bool body_stays) {
  // 1, 2.
  ai_component* v = vehicle_of(d);
  if (v == nullptr) return;
  // A middle AI sheds its own rider first: when GUN leaves WALKER, the rider on GUN gets off while
  // the ride is still nested, so the channel 8 sets are the ones stopped.
  if (ai_component* rider = driver_of(d)) dismount_vehicle(*rider);
  // 3.
  if (d.loco != nullptr) d.loco->on_vehicle_dismount();
  // 4.
  entity* de = body_stays ? d.owner : nullptr;
  if (de != nullptr) {
    de->set_character_collision(true);
    de->set_object_collision(true);
    if (physical_interface* p = get_physical_interface(*de)) p->flags |= physical_interface::ENABLED;
    link_placement::detach_in_place(*de);
  }
  // 5.
  ai_component* w = vehicle_of(*v);
  // In a nested ride the vehicle's channel 1 is left running, because there it may be playing its
  // own idle as a driver of the outer vehicle.
  if (w != nullptr && w->owner != nullptr) {
    w->owner->kill_anim(8);
  } else if (v->owner != nullptr) {
    v->owner->kill_anim(1);
  }
  if (v->owner != nullptr) v->owner->kill_anim(8);
  if (de != nullptr) {
    de->kill_anim(1);
    de->kill_anim(8);
  }
  // 6: the flying kinds' own step moves them again.
  const int kind = v->get_locomotion_kind();
  if (v->owner != nullptr && (kind == locomotion::WINGED || kind == locomotion::HELICOPTER)) {
    if (physical_interface* p = get_physical_interface(*v->owner)) p->flags &= ~physical_interface::GRAVITY;
  }
  if (v->loco != nullptr && v->loco->is_cruising()) v->loco->stop_cruise();
  // 7.
  if (v->vehicle_link != nullptr) v->vehicle_link->driver = nullptr;
  v->stop_moving(true);
  // Cleared before the stop that follows, so that the stop meets a driver with no vehicle.
  d.vehicle_link->vehicle = nullptr;
  d.stop_moving(true);
  // 8.
  release_moves(&d);
  release_moves(v);
  release_moves(w);
}

}  // namespace

void dismount_vehicle(ai_component& d) { dismount(d, true); }

// The vehicle is remembered first because the dismount clears the link. The mount makes all its
// checks again, and a rider sitting on the driver is put off by the dismount and not seated again.
void remount_vehicle(entity* e) {
  ai_component* d = ai_component::ai_of_entity(e);
  ai_component* v = d != nullptr ? vehicle_of(*d) : nullptr;
  if (v == nullptr) return;
  dismount_vehicle(*d);
  mount_vehicle(*d, v);
}

void leave_vehicle_links(ai_component& going) {
  if (ai_component* rider = driver_of(going)) {
    // The seat node may already be gone with the vehicle's members: the rider steps off its seat.
    const bool placed = rider->owner != nullptr && going.owner != nullptr;
    // Computed before the dismount and applied after it, when the rider is no longer parented to
    // the going body.
    const po at = placed ? seat_po(*going.owner, rider->mount_offset.position) : po();
    dismount_vehicle(*rider);
    if (placed) link_placement::place_po(*rider->owner, at);
  }
  dismount(going, false);
}

}  // namespace zv
