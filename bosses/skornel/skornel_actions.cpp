/*
 * Runs three skornel attacks as step machines: a ramming dive, volleys of feather missiles and a
 * shield that rebuilds armour. Each is set up first, then start() resets its step, update()
 * advances it once per frame and returns true when it is over, and stop() ends the animations and
 * undoes lasting changes. Animations pace the steps, mostly by a check that the slot has finished.
 * The dive moves the body itself and keeps physics motion at zero, while the feathers go through
 * the carried missile item, which must be present for anything to fire.
 */
#include "bosses/skornel/skornel_actions.h"

#include <algorithm>
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/component/collisions_off.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "entity/base/entity_queries.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "hero/goal/level_hook.h"
#include "items/weapon_queries.h"
#include "world/game/message_board.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr float pi = 3.14159265f;

bool play(ai_component* ai, const char* set, int slot, uint32_t play_flags) {
  return ai != nullptr && ai->play_anim(packed_name(set), slot, play_flags, nullptr, nullptr, nullptr, nullptr, true);
}

damage_interface* damage_of(entity* e) {
  return e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
}

physical_interface* physics_of(entity* e) {
  return e != nullptr && e->physical != nullptr ? dynamic_cast<physical_interface*>(e->physical.base()) : nullptr;
}

bool invulnerable(const entity& e) { return (e.flag_word2 & F2_INVULNERABLE) != 0; }

// Vectors shorter than about 0.00001 come back unchanged, since normalizing them would divide by
// almost zero. The result is therefore not always of unit length.
vector3d unit_or_same(vector3d v) {
  if (v.length2() > 1e-10f) v.normalize();
  return v;
}

// Rotates v about the unit axis by angle (Rodrigues).
vector3d rotate_about(const vector3d& v, const vector3d& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return v * c + vector3d_cross(axis, v) * s + axis * (vector3d_dot(axis, v) * (1.0f - c));
}

// A node of the skornel by name: a conglomerate's member, else the entity itself.
entity* node_named(entity& e, const char* name) {
  // Falls back to the entity itself when it has no such member, so callers may use the result
  // without a null test.
  if (e.is_a_conglomerate()) {
    if (entity* m = static_cast<conglomerate&>(e).get_member(pooled_string(name))) return m;
  }
  return &e;
}

const pooled_string& feather_id() {
  static const pooled_string id(feather_missile_id);
  return id;
}

}  // namespace

// Ends with a fatal error when the skornel carries no feather missile, naming the goal, entity and
// file. A null skornel passes without a check.
void require_feather_missile(const entity* skornel, const char* label) {
  if (skornel == nullptr || skornel->find_handheld_by_id(feather_id()) != nullptr) return;
  fatal_errorf("Goal '%s' of entity '%s' needs %s '%s' (entity file '%s')", label, skornel->id.get_name().c_str(),
               "item", feather_missile_id, skornel->file_name.c_str());
}

// --- Dive bomb ---------------------------------------------------------------------------------------

void skornel_dive_bomb_action::init_at_entity(entity* target_entity, float ram_speed, float ram_turn_rate) {
  target = entity_handle(target_entity);
  // Remembers that the dive had a target even after the entity is gone; plan() and the hit test in
  // fly() depend on it.
  has_target = target_entity != nullptr;
  if (target_entity != nullptr) point = target_entity->get_abs_position();
  // A zero or negative speed is replaced, because plan() divides by it.
  speed = ram_speed > 0.0f ? ram_speed : min_ram_speed;
  turn_rate = ram_turn_rate;
}

void skornel_dive_bomb_action::init_at_point(const vector3d& aim_point, float ram_speed, float ram_turn_rate) {
  target = entity_handle();
  has_target = false;
  point = aim_point;
  speed = ram_speed > 0.0f ? ram_speed : min_ram_speed;
  turn_rate = ram_turn_rate;
}

// Once the target is gone its last known position stays in place, and the dive goes on to that
// point.
void skornel_dive_bomb_action::refresh_point() {
  if (entity* t = target.get()) point = t->get_abs_position();
}

void skornel_dive_bomb_action::plan() {
  entity* e = get_entity();
  if (e == nullptr) return;
  const vector3d to = point - e->get_abs_position();
  // A target gets 1.5 seconds extra for chasing it as it moves. At 30 away and speed 20 the flight
  // lasts 1.5 seconds to a point and 3 to an entity.
  flight_time = to.length() / speed + (has_target ? 1.5f : 0.0f);
  heading = unit_or_same(to);
}

// The pending changes are cleared with the velocity, so that motion already queued doesn't push
// the body later.
void skornel_dive_bomb_action::zero_motion() {
  if (physical_interface* p = physics_of(get_entity())) {
    p->velocity = vector3d(0.0f, 0.0f, 0.0f);
    p->pending_change = vector3d(0.0f, 0.0f, 0.0f);
    p->pending_half = vector3d(0.0f, 0.0f, 0.0f);
  }
}

void skornel_dive_bomb_action::start() {
  flags |= RUNNING;
  step = 0;
  hit_list.clear();
  ai_component* ai = get_ai();
  entity* e = get_entity();
  if (e != nullptr && e->sound != nullptr && ai != nullptr && ai->speech != nullptr) {
    ai->speech->say(pooled_string("RAM_SCREAM"), 0.9f, 1.0f);
  }
  if (ai != nullptr) ai->stop_moving(false);
  call_level_hook("skornel_begin_dive_bomb(entity)", {e});
}

// Steps 0 to 2 prepare the dive and turn toward the point, step 3 flies, steps 4 and 5 play the
// ending. Any of timeout, crash, early break-off or hitting the target leads from step 3 to step
// 4.
bool skornel_dive_bomb_action::update(float dt) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr) return true;
  if (step == 0 || step == 2 || step == 3) refresh_point();
  switch (step) {
    case 0:
      step = 1;
      break;
    case 1:
      // A skornel without the opening animation still flies its dive rather than hanging here.
      play(ai, "BEGIN_AIR_RAM", slot, 0xA01);
      plan();
      step = 2;
      break;
    case 2:
      if (!e->anim_finished(slot)) {
        // Turns by a share of the remaining angle each frame: 1 radian off with dt 0.1 turns 0.1.
        // What is left when the opening animation ends is made up in one go.
        turn_yaw = std::clamp(ai->yaw_to_point(point), -pi, pi);
        ai->rotate_yaw(dt * turn_yaw, false);
      } else {
        play(ai, "AIR_RAM", slot, 0x205);
        ai->rotate_yaw(ai->yaw_to_point(point), false);
        step = 3;
      }
      break;
    case 3:
      flight_time -= dt;
      if (flight_time <= 0.0f) {
        step = 4;
      } else {
        fly(*e, dt);
      }
      break;
    case 4:
      play(ai, "END_AIR_RAM", slot, 0x201);
      zero_motion();
      step = 5;
      break;
    case 5:
      if (e->anim_finished(slot)) step = 6;
      break;
    default:
      break;
  }
  return step > 5;
}

void skornel_dive_bomb_action::fly(entity& e, float dt) {
  ai_component* ai = get_ai();
  const vector3d position = e.get_abs_position();
  vector3d to = point - position;
  const float distance = to.length();
  if (distance > 0.0001f) to = to * (1.0f / distance);
  const float c = vector3d_dot(heading, to);
  // Within about 8 degrees of straight toward or straight away from the point the heading is left
  // alone: there the cross product is too short to give a good axis. It also keeps acos inside its
  // domain.
  if (c > -0.99f && c < 0.99f) {
    // The turn is capped per frame: with turn_rate 2 and dt 0.05 the heading swings by at most 0.1
    // radian, so a quick target can be missed.
    const float angle = std::min(std::acos(c), turn_rate * dt);
    const vector3d axis = unit_or_same(vector3d_cross(heading, to));
    heading = unit_or_same(rotate_about(heading, axis, angle));
  }
  // The point now lies behind the heading. Closer than 4 this is allowed, as a near pass can still
  // hit; farther out the dive is given up.
  if (distance > 4.0f && vector3d_dot(heading, to) < 0.0f) {
    post_message("Break off dive early", 2.0f, message_white);
    step = 4;
    return;
  }
  const vector3d next = position + heading * (dt * speed);
  // An invulnerable skornel skips the world test and flies on through whatever is in the way.
  if (!invulnerable(e) && level_world::instance != nullptr) {
    vector3d hit, normal;
    bool crashed;
    {
      // The skornel's own collisions are off just for this query, so the segment starting inside
      // its body doesn't hit itself. The inner scope turns them back on before damage is dealt.
      const collisions_off off(&e);
      crashed = level_world::instance->world_segment_query(position, next, e.get_primary_region(), crash_filter, hit,
                                                           normal, nullptr, nullptr);
    }
    if (crashed) {
      // A crash costs the skornel the same damage it would deal, and it stays at the position
      // before the obstacle.
      step = 4;
      if (damage_interface* d = damage_of(&e)) {
        d->apply_damage(&e, ram_damage, ram_kind, position, heading, 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
      }
      ai->set_flags2(ai_component::KEEP_DAMAGE, true);
      play_group(&e, "RAM_HIT");
      return;
    }
  }
  ai->rotate_yaw(ai->yaw_to_point(next), false);
  e.set_abs_position(next);
  e.compute_sector(level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr, false);
  find_entities_in_radius(victim_filter, next, ram_radius, e.get_primary_region());
  // The query's list is shared; the hits below may run other queries.
  victims_.assign(entity_query_results().begin(), entity_query_results().end());
  bool hit_target = false;
  const entity_handle self(&e);
  for (const entity_handle& victim : victims_) {
    entity* v = victim.get();
    if (v == nullptr || v == &e || self.get() == nullptr) continue;
    const entity_handle vh(v);
    // The list lasts for the whole dive and is emptied in start(), so a victim that stays in the
    // radius over several frames is hit once.
    if (std::find(hit_list.begin(), hit_list.end(), vh) != hit_list.end()) continue;
    hit_list.push_back(vh);
    if (damage_interface* d = damage_of(v)) {
      d->apply_damage(&e, ram_damage, ram_kind, next, unit_or_same(v->get_abs_position() - next), 0, packed_name(),
                      vector3d(0.0f, 0.0f, 0.0f));
    }
    play_group(&e, "RAM_HIT");
    if (vh.get() != nullptr && vh.get()->ai != nullptr && ai->speech != nullptr) {
      ai->speech->say_event(ai_voice::TAUNT, 1.2f, 1.0f, 0.3f);
    }
    if (has_target && vh == target) hit_target = true;
  }
  // The body moves by the dive alone.
  zero_motion();
  // Decided after the loop, so others caught in the same frame as the target are hit too.
  if (hit_target) step = 4;
}

void skornel_dive_bomb_action::stop() {
  entity* e = get_entity();
  if (e != nullptr) e->kill_anim(slot);
  zero_motion();
  call_level_hook("skornel_end_dive_bomb(entity)", {e});
  ai_action::stop();
}

// --- Feathers ----------------------------------------------------------------------------------------

void skornel_feather_action::set_front() {
  entity* e = get_entity();
  // Picks the front or back animation by the sign of the dot product: a point 5 behind gives -5,
  // so back. It is settled at init and doesn't change when the target moves.
  front = e == nullptr || vector3d_dot(point - e->get_abs_position(), e->get_abs_po()->get_z_facing()) >= 0.0f;
}

void skornel_feather_action::init_at_point(const vector3d& aim_point, float missile_spread, int32_t count) {
  target = entity_handle();
  point = aim_point;
  spread = missile_spread;
  missiles_left = count;
  set_front();
}

void skornel_feather_action::init_at_entity(entity* target_entity, float missile_spread, int32_t count) {
  target = entity_handle(target_entity);
  if (target_entity != nullptr) point = target_entity->get_abs_position();
  spread = missile_spread;
  missiles_left = count;
  set_front();
}

void skornel_feather_action::start() {
  flags |= RUNNING;
  step = 0;
  volley_timer = 0.0f;
  play(get_ai(), front ? "FEATHER_FIRE_F" : "FEATHER_FIRE_B", slot, 0xA01);
  // Drops a signal left over from an earlier animation, which would otherwise open fire at once in
  // update().
  if (entity* e = get_entity()) e->clear_raised(entity::ANIM_ACTION);
}

void skornel_feather_action::fire_one(entity& e, bool right) {
  entity* item = e.find_handheld_by_id(feather_id());
  if (item == nullptr) return;
  weapon::set_drawn_limb(*item, pooled_string(right ? "BIP01 R FINGER21" : "BIP01 L FINGER21"));
  weapon::place_in_limb(*item, true);
  const po& frame = *e.get_abs_po();
  const float r1 = zv_rand_signed(), r2 = zv_rand_signed();
  // Shifts the aim sideways and up by random shares of spread: with r1 = 0.5 and spread 2 the aim
  // moves 1 along the x facing.
  const vector3d aim = point + (frame.get_x_facing() * r1 + frame.get_y_facing() * r2) * spread;
  const vector3d from = node_named(e, right ? "BIP01 R HAND" : "BIP01 L HAND")->get_abs_position();
  const vector3d direction = unit_or_same(aim - from);
  ai_component* ai = get_ai();
  weapon::set_launch_globals(ai != nullptr ? ai->get_target() : nullptr, point, vector3d(0.0f, 0.0f, 0.0f));
  vector3d own_direction;
  float own_speed = 0.0f;
  // Just the missile's own speed is kept; its direction is replaced by the one worked out here,
  // turned into the holder's frame.
  weapon::get_aim(*item, own_direction, own_speed);
  weapon::set_aim(*item, weapon::world_to_holder(*item, direction), own_speed);
  weapon::activate(*item, &e);
}

bool skornel_feather_action::update(float dt) {
  entity* e = get_entity();
  if (e == nullptr) return true;
  switch (step) {
    case 0:
      if (e->test_raised(entity::ANIM_ACTION) || e->anim_finished(slot)) {
        e->clear_raised(entity::ANIM_ACTION);
        step = 1;
      }
      break;
    case 1:
      // The animation sets the limit: when it ends the action is over, even with missiles left.
      if (e->anim_finished(slot)) {
        step = 2;
        break;
      }
      if (missiles_left <= 0) break;
      volley_timer -= dt;
      if (volley_timer > 0.0f) break;
      // start() sets the timer to 0, so the first volley leaves at once and later ones a full
      // period apart.
      volley_timer = volley_period;
      if (entity* t = target.get()) point = t->get_abs_position();
      fire_one(*e, true);
      --missiles_left;
      // Fires in pairs, right hand first. A count of 5 goes out as 2, 2 and 1, the last from the
      // right hand.
      if (missiles_left > 0) {
        fire_one(*e, false);
        --missiles_left;
      }
      break;
    default:
      break;
  }
  return step > 1;
}

void skornel_feather_action::stop() {
  if (entity* e = get_entity()) e->kill_anim(slot);
  ai_action::stop();
}

// --- Shield ------------------------------------------------------------------------------------------

void skornel_shield_action::start() {
  flags |= RUNNING;
  step = 0;
  entity* e = get_entity();
  play(get_ai(), "START_SHIELD", 9, 0xA01);
  if (physical_interface* p = physics_of(e)) {
    // The flag may have been set before the shield; stop() puts back this saved state instead of
    // just clearing it.
    saved_physical_flag = (p->flags & shield_physical_flag) != 0;
    p->set_flag(shield_physical_flag, true);
  }
  regen_rate = 0.0f;
  if (damage_interface* d = damage_of(e)) {
    clamped_int& a = d->armor_points;
    // The rate is taken before the armour is lifted to 55 percent. With max 200, value 50 and 5
    // seconds it is 150 / 5 = 30 per second; the lift to 110 then leaves 90 to fill, done after 3
    // seconds.
    if (shield_time > 0.0f) regen_rate = static_cast<float>(a.max - a.value) / shield_time;
    if (static_cast<float>(a.value) < 0.55f * static_cast<float>(a.max)) {
      a.set(ftol_truncate(0.55f * static_cast<float>(a.max)));
    }
    armour = static_cast<float>(a.value);
    start_hit_points = static_cast<float>(d->hit_points.value);
  }
  call_level_hook("skornel_begin_shield(entity)", {e});
}

bool skornel_shield_action::update(float dt) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr) return true;
  // Uses slot 10, so the flinch plays beside the shield animation in slot 9 without replacing it.
  if ((ai->flags & ai_interface::HIT_RECEIVED) != 0) play(ai, "PARTIAL_WOUNDED", 10, 0x209);
  damage_interface* d = damage_of(e);
  switch (step) {
    case 0:
      if (e->anim_finished(9)) {
        play(ai, "SHIELD_LOOP", 9, 0x5);
        step = 1;
      }
      break;
    case 1: {
      bool hurt = false;
      if (d != nullptr) {
        const float top = static_cast<float>(d->armor_points.max);
        // Armour is summed as a float because the stored value is whole: at 30 per second and dt
        // 0.016 a frame adds 0.48, which truncation would lose each time.
        armour = std::min(armour + dt * regen_rate, top);
        d->armor_points.set(ftol_truncate(armour));
        // Losing more than a fifth of the maximum hit points since start() breaks the shield
        // early: with 1000 at most, the 201st point lost.
        hurt = start_hit_points - static_cast<float>(d->hit_points.value) > 0.2f * static_cast<float>(d->hit_points.max);
      }
      e->raise_signal(entity::AI_BOSS_SIGNAL_1);
      shield_time -= dt;
      if (shield_time <= 0.0f || hurt) {
        shield_time = 0.0f;
        play(ai, "END_SHIELD", 9, 0x201);
        step = 2;
      }
      break;
    }
    case 2:
      if (e->anim_finished(9)) step = 3;
      break;
    default:
      break;
  }
  return step > 2;
}

void skornel_shield_action::stop() {
  entity* e = get_entity();
  if (e != nullptr) {
    e->kill_anim(9);
    e->kill_anim(10);
  }
  // Runs on an interrupted shield as well, so the flag doesn't stay set after the action.
  if (physical_interface* p = physics_of(e)) p->set_flag(shield_physical_flag, saved_physical_flag);
  call_level_hook("skornel_end_shield(entity)", {e});
  ai_action::stop();
}

}  // namespace zv
