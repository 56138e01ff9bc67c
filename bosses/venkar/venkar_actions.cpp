/*
 * Carries out three attacks of the boss: a leap followed by repeated area blasts, a single blast
 * at a punch's strike, and a grab that holds a victim in place. The order is init, start, update
 * each frame until it returns true, then stop, which also has to clean up a run that was cut
 * short. Progress is read from the animation in slot 10 and its raised marks, and in the first
 * attack also from count-down timers. start changes flag bits of the AI and stop changes them
 * back, so the two have to stay paired.
 */
#include "bosses/venkar/venkar_actions.h"

#include <cmath>

#include "ai/actions/fight_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/vehicle_link.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hero/goal/level_hook.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

constexpr uint32_t busy_in_attack = 0x40000;
// Cleared for the length of a tail blast or a ground punch; the grab takes 0x200 alone.
constexpr uint32_t goal_owned_bits = 0x200 | 0x2000000;

bool play(ai_component* ai, const char* set, int slot, uint32_t play_flags) {
  return ai != nullptr && ai->play_anim(packed_name(set), slot, play_flags, nullptr, nullptr, nullptr, nullptr, true);
}

void set_ai_flags(ai_component* ai, uint32_t mask, bool on) {
  if (ai != nullptr) ai->set_flags(mask, on);
}

sound_ifc* sound_of(entity& e) { return e.sound != nullptr ? dynamic_cast<sound_ifc*>(e.sound.base()) : nullptr; }

// Returns 0 when the entity has no sound interface or nothing was played, the same value
// loop_sound holds when no loop runs.
audInstanceId play_sound(entity& e, const char* group, bool looped) {
  sound_ifc* s = sound_of(e);
  if (s == nullptr) return 0;
  const packed_name name(group);
  sound_entry* played = looped ? s->play_3d_sound_grp_looped(name, 1.0f, 1.0f) : s->play_3d_sound_grp(name, 1.0f, 1.0f);
  return played != nullptr ? played->instance : 0;
}

void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

// The point on the ground below the entity; false without ground.
bool ground_below(entity* e, vector3d& point) {
  vector3d normal(0.0f, 1.0f, 0.0f);
  return e != nullptr && ai_ground_probe(e, &point, &normal, nullptr);
}

// Whatever starts in a slot shows its first frame at once.
void show_first_frame(entity& e, int slot) {
  if (entity_anim* a = e.get_anim(slot)) a->frame_advance(0.0f, false);
}

damage_interface* damage_of(entity* e) {
  return e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
}

}  // namespace

// set_rel_position works in the parent's space, so the world point first goes through the inverse
// of the parent's placement. Without a parent the point is used as it is.
void place_at_world_point(entity& e, const vector3d& world_point) {
  entity* parent = e.link != nullptr ? e.link->parent : nullptr;
  e.set_rel_position(parent != nullptr ? parent->get_abs_po()->inverse_xform_point(world_point) : world_point);
}

// --- Tail blast --------------------------------------------------------------------------------------

void venkar_tail_blast_action::init(const vector3d& position, float blast_radius, float blast_damage, float blast_push,
                                    float duration_base, float duration_var) {
  origin = position;
  radius = blast_radius;
  damage = blast_damage;
  push = blast_push;
  // The combat goal passes 2.25 and 0.75, so a signed draw between -1 and 1 gives 1.5 to 3
  // seconds.
  duration = duration_base + duration_var * zv_rand_signed();
  armed = true;
}

void venkar_tail_blast_action::start() {
  flags |= RUNNING;
  ai_component* ai = get_ai();
  if (ai != nullptr) ai->stop_moving(true);
  loop_sound = 0;
  time_left = duration;
  tick_timer = 0.0f;
  blasts = 0;
  launching = true;
  blasting = false;
  set_ai_flags(ai, busy_in_attack, true);
  set_ai_flags(ai, goal_owned_bits, false);
  if (ai != nullptr) ai->stop_moving(true);
  play(ai, "TAIL_BLAST_LAUNCH", 10, 0x209);
}

// Turns blasting off first, which keeps a later stop from calling the hook a second time.
void venkar_tail_blast_action::end_blast(entity& e) {
  blasting = false;
  e.kill_anim(9);
  call_level_hook("kill_venkar_tail_attack(entity)", {&e});
}

bool venkar_tail_blast_action::update(float dt) {
  // Runs during the launch too, so the leap eats into the blast: of 2.25 seconds a leap of 1
  // leaves about 1.25. Even a leap longer than the whole duration is followed by one tick, because
  // tick_timer is at 0 when blasting begins.
  count_down(time_left, dt);
  count_down(tick_timer, dt);
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr) return true;
  if (launching && e->anim_finished(10)) {
    vector3d ground = e->get_abs_position();
    ground_below(e, ground);
    call_level_hook("venkar_tail_attack(entity,vector3d)", {e, ground});
    loop_sound = play_sound(*e, "FLAMING_ASS", true);
    play(ai, "TAIL_BLAST_LOOP", 9, 0x205);
    launching = false;
    blasting = true;
  }
  if (blasting) {
    if (tick_timer <= 0.0f) {
      // Restarts from the full 0.1 without carrying over the overshoot, so a frame of 0.25 seconds
      // makes one blast and not two.
      tick_timer = tick;
      vector3d ground;
      if (ground_below(e, ground)) {
        ai_area_blast(e, static_cast<int32_t>(damage), ground, radius, push);
        ++blasts;
      }
      entity* target = ai != nullptr ? ai->get_target() : nullptr;
      // One hit on the target is enough to end the attack early. The check runs only on ticks and
      // does not ask who dealt the hit.
      const damage_interface* d = damage_of(target);
      if (d != nullptr && (d->flags & damage_interface::HIT_THIS_FRAME) != 0) time_left = 0.0f;
    }
    if (time_left <= 0.0f) {
      end_blast(*e);
      play(ai, "TAIL_BLAST_LAND", 10, 0x209);
    }
  }
  // Slot 10 has already finished once when the launch ends, so its end counts as the end of the
  // landing only when blasting is off as well.
  return !blasting && !launching && e->anim_finished(10);
}

void venkar_tail_blast_action::stop() {
  armed = false;
  audStopSound(loop_sound);
  loop_sound = 0;
  ai_component* ai = get_ai();
  set_ai_flags(ai, busy_in_attack, false);
  set_ai_flags(ai, goal_owned_bits, true);
  if (entity* e = get_entity()) {
    e->kill_anim(10);
    // Interrupted in mid-blast, the closing hook is still owed; after a normal end blasting is
    // already false and the hook is not repeated.
    if (blasting) end_blast(*e);
  }
  blasting = false;
  launching = false;
  flags &= ~RUNNING;
}

// --- Ground punch ------------------------------------------------------------------------------------

void venkar_ground_punch_action::init(float blast_radius, float blast_damage) {
  radius = blast_radius;
  damage = blast_damage;
  armed = true;
}

void venkar_ground_punch_action::start() {
  flags |= RUNNING;
  ai_component* ai = get_ai();
  entity* e = get_entity();
  if (ai != nullptr) ai->stop_moving(true);
  set_ai_flags(ai, busy_in_attack, true);
  set_ai_flags(ai, goal_owned_bits, false);
  if (e == nullptr) return;
  // Lasts until stop, so every way out of the punch has to pass through stop, or the boss stays
  // invulnerable.
  e->flag_word2 |= F2_INVULNERABLE;
  play(ai, "PUNCH_GROUND", 10, 0x209);
  // A mark left raised by an earlier animation would set off the blast at once, so it is cleared
  // before waiting for this one.
  e->clear_raised(entity::ANIM_ACTION);
  vector3d ground = e->get_abs_position();
  ground_below(e, ground);
  call_level_hook("venkar_ground_punch(entity,vector3d)", {e, ground});
  play_sound(*e, "GROUND_PUNCH", false);
}

// The frame time is not needed: the strike mark times the blast, and the end of slot 10 ends the
// action.
bool venkar_ground_punch_action::update(float) {
  entity* e = get_entity();
  if (e == nullptr) return true;
  if (e->test_raised(entity::ANIM_ACTION)) {
    e->clear_raised(entity::ANIM_ACTION);
    vector3d ground;
    if (ground_below(e, ground)) ai_area_blast(e, static_cast<int32_t>(damage), ground, radius, 9.0f);
  }
  return e->anim_finished(10);
}

void venkar_ground_punch_action::stop() {
  armed = false;
  ai_component* ai = get_ai();
  set_ai_flags(ai, busy_in_attack, false);
  set_ai_flags(ai, goal_owned_bits, true);
  if (entity* e = get_entity()) e->flag_word2 &= ~F2_INVULNERABLE;
  flags &= ~RUNNING;
}

// --- Grab --------------------------------------------------------------------------------------------

void venkar_grab_action::init(entity* grab_victim, int32_t grab_kind, float chance_of_voice) {
  victim = grab_victim;
  kind = grab_kind;
  voice_chance = chance_of_voice;
  victim_done = false;
  first_strike_done = false;
  caught = false;
}

void venkar_grab_action::start() {
  flags |= RUNNING;
  ai_component* ai = get_ai();
  entity* e = get_entity();
  if (ai != nullptr) ai->stop_moving(true);
  play(ai, "GRAB_LEAP_MISS", 10, 0xa09);
  if (e != nullptr) e->clear_raised(entity::ANIM_ACTION);
  victim_disabled = false;
  leaping = true;
  caught = false;
  entity* v = victim.get();
  if (e != nullptr && v != nullptr) {
    // The exception goes on both bodies, so that neither blocks the other during the leap and the
    // hold; stop takes both off again.
    e->add_collision_exception(v);
    if (ai_component* vai = ai_component::ai_of_entity(v)) {
      vai->stop_moving(true);
      dismount_vehicle(*vai);
    }
    v->add_collision_exception(e);
  }
  set_ai_flags(ai, 0x200, false);
  set_ai_flags(ai, busy_in_attack, true);
}

// Runs at the contact mark and needs a victim with an AI, since vai is used without a check. The
// order matters: both turn to face each other first, then the victim is set 1.2 ahead along the
// boss's new facing.
void venkar_grab_action::catch_victim(entity& boss, entity& v) {
  ai_component* ai = get_ai();
  ai_component* vai = ai_component::ai_of_entity(&v);
  vai->push_disable();
  // push_disable is owed exactly one pop_disable. stop pays it while victim_disabled is set and
  // victim_done is not.
  victim_disabled = true;
  caught = true;
  const vector3d boss_at = boss.get_abs_position();
  if (ai != nullptr) ai->rotate_yaw(ai->yaw_to_point(v.get_abs_position()), true);
  vai->rotate_yaw(vai->yaw_to_point(boss_at), true);
  place_at_world_point(v, boss.get_abs_position() + boss.get_abs_po()->get_z_facing() * hold_distance);
  const bool sting = kind == STING;
  play(ai, sting ? "GRAB_STING" : "GRAB_THROW", 10, 0x209);
  show_first_frame(boss, 10);
  play(vai, sting ? "RCT_VENKAR_GRAB_STING" : "RCT_VENKAR_GRAB_THROW", 10, 0x209);
  show_first_frame(v, 10);
  vai->set_flags(0x4000, sting);
  vai->set_flags(0x8000, !sting);
  vai->set_flags(0x1000 | 0x10000, false);
  if (physical_interface* body = get_physical_interface(v)) {
    const po& at = *v.get_abs_po();
    vector3d facing = at.get_z_facing();
    // Looking almost straight up or down leaves too little horizontal direction to build on: at
    // 0.99 it is about 0.14 long. The body's up axis then lies near the horizontal and takes its
    // place.
    if (std::fabs(facing.y) > 0.99f) facing = at.get_y_facing();
    facing.y = 0.0f;
    const po upright = build_po(facing, vector3d(0.0f, 1.0f, 0.0f), at.get_position());
    entity* parent = v.link != nullptr ? v.link->parent : nullptr;
    if (parent != nullptr) {
      // set_rel_po expects the parent's space, so the world placement is combined with the
      // parent's inverse.
      po rel;
      upright.multiply(parent->get_abs_po()->inverse(), rel);
      v.set_rel_po(rel);
    } else {
      v.set_rel_po(upright);
    }
    body->flags = (body->flags | 0x1000) & ~0x200u;
    body->update_floor(true);
    if (physical_interface* own = get_physical_interface(boss)) {
      own->velocity = vector3d(0.0f, 0.0f, 0.0f);
      own->pending_change = vector3d(0.0f, 0.0f, 0.0f);
      own->pending_half = vector3d(0.0f, 0.0f, 0.0f);
    }
  }
  v.update_last_po();
  // The reaction may be over already. The victim is then released here, and victim_done keeps stop
  // from releasing him twice.
  if (v.anim_finished(10)) {
    victim_done = true;
    vai->pop_disable();
  }
}

bool venkar_grab_action::update(float) {
  ai_component* ai = get_ai();
  entity* e = get_entity();
  if (e == nullptr) return true;
  if (ai != nullptr) ai->stop_moving(true);
  entity* v = victim.get();
  if (leaping) {
    if (v != nullptr && ai != nullptr) ai->face_point(v->get_abs_position(), 2.0f);
    // Contact is judged once. Leaping ends whether or not the victim is within 2, and after a miss
    // the leap animation simply runs out.
    if (e->test_raised(entity::ANIM_ACTION)) {
      leaping = false;
      e->clear_raised(entity::ANIM_ACTION);
      if (v != nullptr && ai_component::ai_of_entity(v) != nullptr &&
          (v->get_abs_position() - e->get_abs_position()).length() < catch_reach) {
        catch_victim(*e, *v);
      }
    }
  }
  if (e->test_raised(entity::ATTACK)) {
    e->clear_raised(entity::ATTACK);
    // The first blow of a sting sounds on the boss; later blows, and those of a throw, sound on
    // the victim if he still exists.
    if (kind == STING && !first_strike_done) {
      first_strike_done = true;
      play_sound(*e, "VNK_TAIL_IMPACT_FLESH", false);
    } else if (v != nullptr) {
      play_sound(*v, "PAIN", false);
      play_sound(*v, "IMPACT", false);
    }
  }
  if (!e->anim_finished(10)) return false;
  if (zv_rand_unit() < voice_chance && ai != nullptr && ai->speech != nullptr && !ai->speech->is_speaking()) {
    ai->speech->say_event(11, 1.0f, 1.2f, 0.0f);
  }
  if (damage_interface* d = damage_of(v)) {
    const vector3d from = e->get_abs_position();
    vector3d dir = v->get_abs_position() - from;
    const float len = dir.length();
    // Two bodies at the same point give no direction to normalize, so the boss's own facing is
    // used.
    dir = len > 1e-6f ? dir * (1.0f / len) : e->get_abs_po()->get_z_facing();
    d->apply_damage(e, end_damage, 1, from, dir, 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  }
  return true;
}

void venkar_grab_action::stop() {
  entity* e = get_entity();
  entity* v = victim.get();
  if (e != nullptr) e->kill_anim(10);
  if (victim_disabled && !victim_done && v != nullptr) {
    if (ai_component* vai = ai_component::ai_of_entity(v)) vai->pop_disable();
  }
  victim_disabled = false;
  if (e != nullptr && v != nullptr) {
    e->remove_collision_exception(v);
    v->remove_collision_exception(e);
  }
  ai_component* ai = get_ai();
  set_ai_flags(ai, 0x200, true);
  set_ai_flags(ai, busy_in_attack, false);
  flags &= ~RUNNING;
}

}  // namespace zv
