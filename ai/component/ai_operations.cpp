// The AI component's lookups, the parts it makes on demand, the damage source point, and the
// movement and animation orders that goals give through it.
#include <algorithm>
#include <cmath>

#include "ai/aimers/aimer.h"
#include "ai/combos/combo_table.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "visual/entity_anim.h"
#include "world/collision/capsule_alter_sys.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/line_query.h"

namespace zv {

// The first goal of the type in list order wins, so a second goal of the same type is not reached
// by the calls that go through here.
ai_goal* ai_component::find_goal(const packed_name& type) const {
  for (ai_goal* g : goals) {
    if (g->type_name == type) return g;
  }
  return nullptr;
}

void ai_component::add_goal(ai_goal* goal) {
  // Null and a goal already in the list are ignored. The check compares pointers, not types, so
  // two separate goals of one type can both be added.
  if (goal != nullptr && std::find(goals.begin(), goals.end(), goal) == goals.end()) goals.push_back(goal);
}

aimer* ai_component::find_aimer(const packed_name& name) const {
  for (aimer* a : aimers) {
    if (a->name == name) return a;
  }
  return nullptr;
}

bool ai_component::set_goal_num(const packed_name& type, const packed_name& name, float value) {
  ai_goal* g = find_goal(type);
  // A missing goal and a name the goal refuses both give false, so the caller cannot tell them
  // apart.
  return g != nullptr && g->set_num(name, value);
}

bool ai_component::get_goal_num(const packed_name& type, const packed_name& name, float& out) {
  ai_goal* g = find_goal(type);
  return g != nullptr && g->get_num(name, out);
}

bool ai_component::set_goal_str(const packed_name& type, const packed_name& name, const pooled_string& value) {
  ai_goal* g = find_goal(type);
  return g != nullptr && g->set_str(name, value);
}

bool ai_component::get_goal_str(const packed_name& type, const packed_name& name, pooled_string& out) {
  ai_goal* g = find_goal(type);
  return g != nullptr && g->get_str(name, out);
}

// This reaches the AI's own locomotion even while it drives a vehicle, unlike the movement orders,
// which go to the driven target.
bool ai_component::set_loco_num(const packed_name& name, float value) { return loco != nullptr && loco->set_num(name, value); }

bool ai_component::get_loco_num(const packed_name& name, float& out) { return loco != nullptr && loco->get_num(name, out); }

void ai_component::set_aimer_point(const packed_name& name, const vector3d& point) {
  if (aimer* a = find_aimer(name)) a->set_aim_point(point);
}

void ai_component::set_all_aimer_points(const vector3d& point) {
  for (aimer* a : aimers) a->set_aim_point(point);
}

vector3d ai_component::get_aimer_point(const packed_name& name) const {
  const aimer* a = find_aimer(name);
  // The zero vector stands for a missing aimer as well as for a point at the origin.
  return a != nullptr ? a->get_aim_point() : vector3d(0.0f, 0.0f, 0.0f);
}

void ai_component::enable_aimer(const packed_name& name, bool on) {
  if (aimer* a = find_aimer(name)) a->set_enabled(on);
}

void ai_component::enable_all_aimers(bool on) {
  for (aimer* a : aimers) a->set_enabled(on);
}

bool ai_component::is_aimer_enabled(const packed_name& name) const {
  const aimer* a = find_aimer(name);
  return a != nullptr && a->is_enabled();
}

void ai_component::look_at_point(const vector3d& point, bool track) {
  if (aimer* head = find_aimer(head_aimer_name())) {
    // Looking at something switches the head aimer on, unless HEAD_OFF is set, in which case it is
    // switched off here. The aim point is stored either way.
    head->set_enabled((flags & HEAD_OFF) == 0);
    head->set_region_check(track);
    head->set_aim_point(point);
  }
  // The flag is raised even when there is no head aimer, so it records that a look was ordered,
  // not that a head is turning.
  flags |= HEAD_LOOK_AT;
}

void ai_component::look_at_entity(entity* e, bool track) {
  if (e != nullptr) look_at_point(ai_entity_aim_point(e, true), track);
}

void ai_component::stop_look_at() {
  // Only a look that was ordered is undone, so the region check is left alone otherwise. The aimer
  // keeps its last point and stays enabled or not as it was.
  if ((flags & HEAD_LOOK_AT) != 0) {
    if (aimer* head = find_aimer(head_aimer_name())) head->set_region_check(false);
  }
  flags &= ~HEAD_LOOK_AT;
}

bool ai_component::send_radio_message(ai_component* target, const radio_message& message) {
  return receiver->send(target, message);
}

int ai_component::broadcast_radio_message(uint32_t mode_mask, const radio_message& message) {
  return receiver->broadcast(mode_mask, message);
}

bool ai_component::has_radio_message() const { return receiver->held.pending; }

radio_message& ai_component::current_radio_message() { return receiver->held; }

void ai_component::ensure_capsule_alter() {
  // Without an owner nothing is made and the pointer stays null, so a caller must still test it. A
  // later call can make the part once an owner is there.
  if (capsule_alter == nullptr && owner != nullptr) capsule_alter = new capsule_alter_sys(owner);
}

void ai_component::ensure_combo_table() {
  if (combos == nullptr) combos = new combo_table;
}

vehicle_link_record& ai_component::ensure_vehicle_link() {
  // A new record does not by itself make the AI a driver, which is why the walks along the chain
  // test both the record and its vehicle.
  if (vehicle_link == nullptr) vehicle_link = new vehicle_link_record;
  return *vehicle_link;
}

grapple_link_record& ai_component::ensure_grapple_link() {
  if (grapple_link == nullptr) grapple_link = new grapple_link_record;
  return *grapple_link;
}

vector3d ai_component::damage_source_point(const damage_info& record) {
  entity* attacker = record.source.get();
  entity* weapon = record.carrier.get();
  // The attacker's own position is given only when the eye can sense it, so the AI does not learn
  // where an unseen attacker stands. Damage the AI did to itself never counts as seen.
  const bool seen = attacker != nullptr && attacker != owner && eye != nullptr && eye->can_sense_entity(attacker, 5.0f);
  if (seen) return attacker->get_abs_position();
  // With a melee item, no weapon or no owner there is no shot to trace back, and the point of the
  // hit is the best answer.
  if (weapon == nullptr || weapon->is_a_melee_item() || owner == nullptr) return record.hit_pos;
  // A ranged hit from out of sight: back along the shot to what stands in the way.
  line_query q;
  // The line runs from the victim to a point 10 units back along the shot. With a hit at x = 0 and
  // a shot travelling towards +x, it ends at x = -10.
  q.start = owner->get_abs_position();
  q.end = record.hit_pos - record.hit_dir * 10.0f;
  q.start_entry = owner->get_primary_region();
  // The point is moved 2 units off the surface along its normal, so that it does not lie in the
  // surface itself. With nothing in the way the result is 8 units back, x = -8 in the same
  // example.
  if (q.check(0x2003, false)) return q.hit_point + q.hit_normal * 2.0f;
  return record.hit_pos - record.hit_dir * 8.0f;
}

// --- Aim points ---------------------------------------------------------------------------------

namespace {

const capsule_colgeom* capsule_of(entity* e) {
  colgeom* g = e->get_colgeom();
  // The type must be tested before the cast, since any other kind of geometry would be read as a
  // capsule.
  return g != nullptr && g->get_type() == colgeom::CAPSULE ? static_cast<const capsule_colgeom*>(g) : nullptr;
}

}  // namespace

vector3d ai_entity_top_point(entity* e, bool use_capsule) {
  if (e == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const vector3d at = e->get_abs_position();
  const po& frame = *e->get_abs_po();
  if (const capsule_colgeom* c = use_capsule ? capsule_of(e) : nullptr) {
    const vector3d a = c->world_base, b = c->world_end;
    vector3d ua = a - at, ub = b - at;
    ua.normalize();
    ub.normalize();
    vector3d axis;
    // The capsule's two ends are not stored in a fixed order, so the top has to be worked out. The
    // base end's direction from the entity's position is compared with the up axis and then the
    // forward axis; above 0.7, within about 45 degrees either way, that axis is taken as the
    // capsule's length. Up is tried first, so it wins when both would pass.
    if (std::fabs(vector3d_dot(ua, frame.get_y_facing())) > 0.7f) {
      axis = frame.get_y_facing();
    } else if (std::fabs(vector3d_dot(ua, frame.get_z_facing())) > 0.7f) {
      axis = frame.get_z_facing();
    } else {
      // The capsule lies along neither axis, so neither end can be called the top and the middle
      // is used.
      return (a + b) * 0.5f;
    }
    // The end further along the axis wins. Upright, with ends straight below and above the
    // position, the products are -1 and 1 and the upper end is returned. When they are equal it is
    // the world_end point.
    return vector3d_dot(ub, axis) >= vector3d_dot(ua, axis) ? b : a;
  }
  if (e->ai != nullptr) return at + frame.get_y_facing() * (0.75f * e->get_radius());
  return at;
}

vector3d ai_entity_aim_point(entity* e, bool use_capsule) {
  if (e == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const capsule_colgeom* c = capsule_of(e);
  if (use_capsule && c != nullptr) {
    const vector3d centre = (c->world_base + c->world_end) * 0.5f;
    // The aim point lies halfway from the centre to the top. With ends at heights 0 and 2 the
    // centre is 1, the top 2 and the result 1.5. When the top falls back to the middle, the aim
    // point is the centre.
    return centre + (ai_entity_top_point(e, true) - centre) * 0.5f;
  }
  const po& frame = *e->get_abs_po();
  // This is for an AI with a capsule when the caller did not ask for the capsule to be used. An AI
  // without one is aimed at by its bare position.
  if (e->ai != nullptr && c != nullptr) return e->get_abs_position() + frame.get_y_facing() * (0.4f * e->get_radius());
  return e->get_abs_position();
}

// --- Movement -------------------------------------------------------------------------------------

bool ai_component::is_held() const { return grapple_link != nullptr && grapple_link->carried_by != nullptr; }

ai_component* ai_component::driven_target() {
  // The walk starts at the AI itself, so the result is never null; an AI with no vehicle gets
  // itself back. Holds are not looked at here.
  ai_component* ai = this;
  // A chain of vehicles ends; a vehicle that names itself would not.
  for (int hops = 0; hops < 16 && ai->vehicle_link != nullptr && ai->vehicle_link->vehicle != nullptr; ++hops) {
    ai = ai->vehicle_link->vehicle;
  }
  return ai;
}

bool ai_component::goto_point(const vector3d& point, float radius, bool run, bool use_path, bool force) {
  ai_component* ai = this;
  for (int hops = 0;; ++hops) {
    // The walk stops at the first held AI, but those before it have already had their reached flag
    // updated.
    if (ai->is_held()) return false;
    if (ai->owner != nullptr) {
      // Both sides are squared to avoid a root. At offset (3, 0, 4) with radius 5 it is 25 <= 25,
      // which counts as reached. Each AI in the chain is measured from its own position, so driver
      // and vehicle can differ.
      const bool reached = (ai->owner->get_abs_position() - point).length2() <= radius * radius;
      ai->set_flags(DESTINATION_REACHED, reached);
    }
    if (hops >= 16 || ai->vehicle_link == nullptr || ai->vehicle_link->vehicle == nullptr) break;
    ai = ai->vehicle_link->vehicle;
  }
  // With no locomotion there is nothing to carry out, yet the order counts as accepted; false from
  // this method itself means that someone was held.
  if (ai->loco == nullptr) return true;
  return ai->loco->goto_point(point, radius, run, use_path, force);
}

void ai_component::reset_nav_cell() {
  if (loco != nullptr) loco->reset_nav_cell();
}

void ai_component::stop_moving(bool force) {
  ai_component* ai = driven_target();
  if (ai->loco == nullptr || ai->owner == nullptr) return;
  // The stop is a move order to the place where the body already stands, with a wide radius, the
  // present run setting and no path. It goes straight to the locomotion, so the reached flags that
  // goto_point() keeps are not touched here.
  ai->loco->goto_point(ai->owner->get_abs_position(), 100.0f, ai->loco->run, false, force);
  ai->loco->stop_jockey();
}

bool ai_component::face_point(const vector3d& point, float speed) {
  if (is_held()) return false;
  ai_component* ai = driven_target();
  // The AI giving the order and the final target must both be free, and the target needs a
  // locomotion.
  if (ai->is_held() || ai->loco == nullptr) return false;
  return ai->loco->face_point(point, speed);
}

bool ai_component::face_direction(const vector3d& direction, float speed) {
  if (is_held()) return false;
  ai_component* ai = driven_target();
  if (ai->is_held() || ai->loco == nullptr) return false;
  return ai->loco->face_direction(direction, speed);
}

namespace {

// The play flags adjusted by the chosen entry's: reversed, and tweened or not.
uint32_t entry_play_flags(uint32_t play_flags, unsigned chosen_flags) {
  if (chosen_flags & ANIM_REVERSE) play_flags |= 0x2;
  if (chosen_flags & ANIM_FORCE_TWEEN) play_flags |= 0x800;
  // This comes last, so an entry that asks for both gets no tween. The caller's own flags stand
  // where the entry asks for nothing.
  if (chosen_flags & ANIM_FORCE_NO_TWEEN) play_flags &= ~0x800u;
  return play_flags;
}

}  // namespace

bool ai_component::play_anim(const packed_name& set, int slot, uint32_t play_flags, int* damage,
                             float* recover_time, float* recover_var, unsigned* entry_flags, bool stop_when_missing) {
  if (owner == nullptr || owner->anim == nullptr) return false;
  unsigned chosen_flags = 0;
  const pooled_string name = owner->anim->choose_anim(set, damage, recover_time, recover_var, &chosen_flags);
  // The flags are handed out before the name is tested, so the caller gets them even when no
  // animation was found. With no owner or no animation interface the call has already returned and
  // the outputs are untouched.
  if (entry_flags != nullptr) *entry_flags = chosen_flags;
  if (name.empty()) {
    if (stop_when_missing) owner->kill_anim(slot);
    return false;
  }
  owner->play_anim(slot, name, 0.0f, entry_play_flags(play_flags, chosen_flags), -1);
  return true;
}

bool ai_component::play_anim_blend(const packed_name& set_a, const packed_name& set_b, float weight_a, float weight_b,
                                   int slot, uint32_t play_flags, int* damage, float* recover_time, float* recover_var,
                                   unsigned* entry_flags, bool stop_when_missing) {
  if (owner == nullptr || owner->anim == nullptr) return false;
  unsigned chosen_flags = 0;
  const pooled_string a = owner->anim->choose_anim(set_a, damage, recover_time, recover_var, &chosen_flags);
  if (entry_flags != nullptr) *entry_flags = chosen_flags;
  // The second set gives only its name. Damage, recovery and flags all come from the first, and
  // the nulls keep this call from overwriting them.
  const pooled_string b = owner->anim->choose_anim(set_b, nullptr, nullptr, nullptr, nullptr);
  // A blend needs both names; if one is missing, the other is not played alone.
  if (a.empty() || b.empty()) {
    if (stop_when_missing) owner->kill_anim(slot);
    return false;
  }
  owner->play_anim_blend(slot, a, b, weight_a, weight_b, 0.0f, entry_play_flags(play_flags, chosen_flags), -1);
  return true;
}

void ai_component::set_anim_blend(int slot, float weight_a, float weight_b) {
  entity_anim* a = owner != nullptr ? owner->get_anim(slot) : nullptr;
  if (a == nullptr) return;
  // The weights are left alone once an animation has come to rest, so its final pose keeps the
  // blend it ended with. Played backwards, the end is time 0: at time 1.5 of 1.5 a forward
  // animation with no loops left is skipped, while a reversed one is just starting and takes the
  // new weights.
  const bool no_loops_left = (a->flags & anim_ctrl::LOOPING) == 0 || a->loop_count == 0;
  const bool at_end = (a->flags & anim_ctrl::REVERSED) != 0 ? a->time <= 0.0f : a->time >= a->end_time;
  if (no_loops_left && at_end) return;
  a->set_blend(weight_a, weight_b);
}

bool ai_component::is_animating() const {
  if (owner == nullptr) return false;
  // One unfinished slot among 0 to 14 is enough, whatever is playing in it.
  for (int slot = 0; slot < 15; ++slot) {
    if (!owner->anim_finished(slot)) return true;
  }
  return false;
}

}  // namespace zv
