/*
 * Runs the grelk's grab, counter, ground blast and rush. In the first three his animation sets the
 * pace: events raised on his entity say when to catch, strike or blast, and finished slots move
 * the attack on or end it; the rush ends on an AI flag instead. Setup comes before start where
 * there is one, update returns true when the attack is over, and stop gives back the flags and
 * clears what start set up. Grab and counter also disable the victim's AI with a push that needs
 * exactly one pop, so they record whether it has been made.
 */
#include "enemies/grelk/grelk_melee_actions.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/locomotion.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hero/goal/level_hook.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"
#include "world/collision/world_queries.h"
#include "world/game/message_board.h"

namespace zv {

namespace {

constexpr uint32_t busy_in_attack = 0x40000;  // also switches the HEAD aimer off
// Grab, ground zero and the rush take these off the grelk, and their stop methods switch them on
// outright, whatever they were before. Grab treats its victim the same way; the counter handles
// 0x200 alone.
constexpr uint32_t free_flags = 0x200 | 0x2000000;
// The first two are kept exclusive: wherever one is set below, the other is cleared in the same
// step, and the choke clears both.
constexpr uint32_t f1_lying_front = 0x4000, f1_lying_back = 0x8000, f1_bits_1000 = 0x1000, f1_bits_10000 = 0x10000;

ai_component* ai_of(entity* e) { return ai_component::ai_of_entity(e); }

void set_flags(ai_component* ai, uint32_t mask, bool on) {
  if (ai != nullptr) ai->flags = on ? ai->flags | mask : ai->flags & ~mask;
}

// Plays the set and shows its first frame at once.
bool play_now(entity& e, const char* set, int slot, uint32_t play_flags) {
  ai_component* ai = ai_of(&e);
  if (ai == nullptr || !ai->play_anim(packed_name(set), slot, play_flags, nullptr, nullptr, nullptr, nullptr, true)) {
    return false;
  }
  if (entity_anim* a = e.get_anim(slot)) a->frame_advance(0.0f, false);
  return true;
}

// Both positions are read before either one turns. Only yaw changes, so a difference in height
// tips neither of them over.
void face_each_other(entity& a, entity& b) {
  ai_component* aa = ai_of(&a);
  ai_component* ba = ai_of(&b);
  const vector3d pa = a.get_abs_position(), pb = b.get_abs_position();
  if (aa != nullptr) aa->rotate_yaw(aa->yaw_to_point(pb), true);
  if (ba != nullptr) ba->rotate_yaw(ba->yaw_to_point(pa), true);
}

void zero_motion(entity& e) {
  physical_interface* p = get_physical_interface(e);
  if (p == nullptr) return;
  p->velocity = p->angular_velocity = vector3d(0.0f, 0.0f, 0.0f);
  p->pending_change = p->pending_half = vector3d(0.0f, 0.0f, 0.0f);
}

// A vector no longer than 1e-5 comes back unscaled, which avoids dividing by zero when two
// entities share a position. Callers then get a near-zero vector, not one of length one.
vector3d unit_or_self(const vector3d& v) {
  const float l2 = v.length2();
  return l2 > 1e-10f ? v * (1.0f / std::sqrt(l2)) : v;
}

// A kind-1 blow of amount from the grelk (the squeeze, the strikes, the counter).
void strike(entity& grelk, entity& victim, int32_t amount, bool impact) {
  // A victim without a damage interface gets neither the sounds nor the blow.
  auto* d = victim.damage != nullptr ? dynamic_cast<damage_interface*>(victim.damage.base()) : nullptr;
  if (d == nullptr) return;
  if (victim.sound != nullptr) {
    if (impact) play_group(&victim, "IMPACT");
    play_group(&victim, "PAIN");
  }
  const vector3d from = grelk.get_abs_position();
  d->apply_damage(&grelk, amount, DAMAGE_PLAIN, from, unit_or_self(victim.get_abs_position() - from), 0, packed_name(),
                  vector3d(0.0f, 0.0f, 0.0f));
}

void say_taunt(ai_component* ai, float chance, bool line, float level, float volume) {
  if (ai == nullptr || ai->speech == nullptr || zv_rand_unit() >= chance || ai->speech->is_speaking()) return;
  if (line) {
    ai->speech->say(pooled_string("CHOKING"), level, volume);
  } else {
    ai->speech->say_event(ai_voice::TAUNT, level, volume, 0.0f);
  }
}

// The victim stood upright on its own facing.
void stand_upright(entity& e) {
  const po& p = *e.get_abs_po();
  const vector3d up(0.0f, 1.0f, 0.0f);
  vector3d facing = p.get_z_facing();
  // A dot above 0.99 means the body faces within about 8 degrees of straight up or down, as when
  // lying flat. Its Z axis then gives no usable heading, so the Y axis supplies one.
  if (std::fabs(vector3d_dot(facing, up)) > 0.99f) facing = p.get_y_facing();
  e.set_abs_po(build_po(facing, up, e.get_abs_position()));
}

// The push writes the hero's position directly, so it is refused while a vehicle or the crawl,
// swing or zip mode governs where he is.
bool hero_can_be_pushed(entity& hero) {
  if (!hero.is_hero()) return false;
  ai_component* ai = ai_of(&hero);
  if (ai == nullptr) return false;
  if (ai->vehicle_link != nullptr && ai->vehicle_link->vehicle != nullptr) return false;
  auto* loco = dynamic_cast<zelvan_locomotion*>(ai->loco);
  if (loco == nullptr || loco->kind != locomotion::HERO) return false;
  return loco->current_mode != zelvan_mode::CRAWL && loco->current_mode != zelvan_mode::SWING &&
         loco->current_mode != zelvan_mode::ZIP;
}

}  // namespace

// Looks 1000 units straight down. With no region or no hit his own position is returned, so
// callers get a usable point either way.
vector3d grelk_ground_point(entity& grelk) {
  const vector3d at = grelk.get_abs_position();
  vector3d hit, normal;
  level_region_entry* region = grelk.get_primary_region();
  if (region != nullptr &&
      world_segment_query(at, at - vector3d(0.0f, 1000.0f, 0.0f), region, 0x2001, hit, normal, nullptr, nullptr)) {
    return hit;
  }
  return at;
}

vector3d grelk_rush_point(entity& grelk, entity& target, float distance) {
  // The angle runs from 45 to 180 degrees off the target's facing: a draw of 0.5 gives 0.785 +
  // 1.178 = 1.963 radians, or 112.5 degrees. The spot is therefore never close to straight ahead
  // of the target, and the turn goes the same way round each time.
  const float a = 0.7853982f + zv_rand_unit() * 2.3561945f;
  po turn;
  turn.make_rotate_y(a);
  const vector3d v = turn.xform_vector(target.get_abs_po()->get_z_facing());
  vector3d point = target.get_abs_position() + v * distance;
  vector3d hit, normal;
  const vector3d from = grelk.get_abs_position();
  if (world_segment_query(from, point, grelk.get_primary_region(), 0x2003, hit, normal, nullptr, nullptr)) {
    point = point + normal * 0.5f;
  }
  return point;
}

// --- Grab --------------------------------------------------------------------------------------------

grelk_grab_action::grelk_grab_action(ai_goal* g) : cached(g) {
  const int32_t controls[4] = {187, 186, 185, 184};
  for (int i = 0; i < 4; ++i) mash_buttons[i].control_id = controls[i];
}

void grelk_grab_action::setup(entity* grabbed, int32_t kind, float taunt, int32_t damage) {
  victim = entity_handle(grabbed);
  grab_kind = kind;
  taunt_chance = taunt;
  strike_damage = damage;
  // The first squeeze comes after about a second; a draw of -0.4 gives 0.8. hold_timer is not set
  // here, since it starts only once the choke's pick-up has finished.
  squeeze_timer = 1.0f + 0.5f * zv_rand_signed();
  released = false;
  squeeze_count = 0;
}

void grelk_grab_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (ai != nullptr) ai->stop_moving(true);
  if (e != nullptr) {
    play_now(*e, "GRAB_LEAP", move_slot, 0xA09);
    // Both events are cleared once the leap is playing, because update reads ANIM_ACTION as the
    // moment of contact and ATTACK as a blow. One left over from an earlier set would trigger them
    // too early.
    e->clear_raised(entity::ANIM_ACTION);
    e->clear_raised(entity::ATTACK);
  }
  press_window = 0.0f;
  had_presses = holding = lifting = false;
  press_count = 0;
  leaping = true;
  victim_disabled_ = false;
  entity* held = victim.get();
  if (held != nullptr && e != nullptr) {
    // The exception is made on both sides, here and on the victim below, so the two bodies can
    // come together; stop removes both.
    e->add_collision_exception(held);
    if (ai_component* vai = ai_of(held)) {
      vai->stop_moving(true);
      if (vai->vehicle_link != nullptr && vai->vehicle_link->vehicle != nullptr) dismount_vehicle(*vai);
      set_flags(vai, free_flags, false);
      set_flags(vai, busy_in_attack, true);
    }
    held->add_collision_exception(e);
  }
  set_flags(ai, free_flags, false);
  set_flags(ai, busy_in_attack, true);
}

// The caller must have checked that held has an AI component, because it is used here without a
// test. The disable pushed here is popped by update when the victim's reaction ends, or by stop if
// that comes first; victim_disabled_ and released tell which is still owed.
void grelk_grab_action::catch_victim(entity& grelk, entity& held) {
  ai_component* vai = ai_of(&held);
  vai->push_disable();
  victim_disabled_ = true;
  holding = true;
  face_each_other(grelk, held);
  // Read after the turn above, so the spot lies toward the victim. PUNCH does not use it and
  // leaves the victim where he was caught.
  const vector3d in_front = grelk.get_abs_position() + grelk.get_abs_po()->get_z_facing();
  auto place_in_front = [&] {
    held.set_abs_position(in_front);
    face_each_other(grelk, held);
  };
  switch (grab_kind) {
    case SLAM:
      place_in_front();
      play_now(grelk, "GRAB_SLAM", move_slot, 0x209);
      play_now(held, "RCT_GRELK_GRAB_SLAM", reaction_slot, 0x209);
      set_flags(vai, f1_lying_front | f1_bits_1000 | f1_bits_10000, false);
      set_flags(vai, f1_lying_back, true);
      break;
    case PUNCH:
      play_now(grelk, "GRAB_PUNCH", move_slot, 0x209);
      play_now(held, "RCT_GRELK_GRAB_PUNCH", reaction_slot, 0x209);
      break;
    case THROW:
      place_in_front();
      play_now(grelk, "GRAB_PICK_UP_THROW", move_slot, 0x209);
      play_now(held, "RCT_GRELK_PICK_UP_THROW", reaction_slot, 0x209);
      set_flags(vai, f1_lying_back | f1_bits_1000 | f1_bits_10000, false);
      set_flags(vai, f1_lying_front, true);
      break;
    // CHOKE lands here, having no case of its own. Only this branch sets lifting, which makes
    // update wait for the pick-up to finish before the squeezing starts.
    default:
      place_in_front();
      play_now(grelk, "GRAB_PICK_UP_GLIDER", move_slot, 0x209);
      play_now(held, "RCT_GRELK_PICK_UP_GLIDER", reaction_slot, 0x209);
      lifting = true;
      set_flags(vai, f1_lying_front | f1_lying_back | f1_bits_1000 | f1_bits_10000, false);
      break;
  }
  if (physical_interface* body = get_physical_interface(held)) {
    stand_upright(held);
    body->flags = (body->flags | 0x1000) & ~0x200u;
    body->update_floor(true);
    zero_motion(grelk);
  }
  held.update_last_po();
  grelk.clear_raised(entity::ANIM_ACTION);
}

// Returns true only when the hero gets free. Any other victim is just pinned 0.4 units ahead of
// the grelk, with no squeeze damage and no way to break out by pressing buttons.
bool grelk_grab_action::squeeze(entity& grelk, entity& held, float dt) {
  held.set_abs_position(grelk.get_abs_position() + grelk.get_abs_po()->get_z_facing() * 0.4f);
  ai_component* vai = ai_of(&held);
  static const packed_name hero_goal("ZELVANX");
  const bool hero_held = vai != nullptr && held.is_hero() && vai->find_goal(hero_goal) != nullptr;
  if (!hero_held || held.damage == nullptr) return false;
  bool pressed = false;
  // The loop goes on after a press is found so that every button is updated. Several pressed in
  // the same update count as one press.
  for (axis_button& b : mash_buttons) {
    b.update(dt);
    pressed = pressed || b.positive != 0;
  }
  squeeze_timer = std::fmax(0.0f, squeeze_timer - dt);
  hold_timer = std::fmax(0.0f, hold_timer - dt);
  // The first press only opens the window: two updates later had_presses is true with the window
  // at zero, so the count goes back to 0 and about three seconds begin. Later presses add up until
  // the window runs out, and then they are wiped. If presses_to_break were 10, nine in one window
  // and one in the next would not free him.
  if (had_presses && press_window <= 0.0f) {
    press_window = 3.0f + zv_rand_signed();
    press_count = 0;
  }
  had_presses = press_count != 0;
  if (pressed) ++press_count;
  // Enough presses or an expired hold_timer ends the hold, so a hero who does nothing is let go
  // too, after being squeezed about once a second.
  if (press_count < presses_to_break && hold_timer > 0.0f) {
    if (squeeze_timer <= 0.0f) {
      squeeze_timer = 1.0f + 0.5f * zv_rand_signed();
      ++squeeze_count;
      strike(grelk, held, squeeze_damage, false);
    }
    return false;
  }
  // Free: the hero jumps out of the hold.
  held.kill_anim(reaction_slot);
  play_now(held, "JUMP_LAUNCH", move_slot, 0x209);
  return true;
}

bool grelk_grab_action::update(float dt) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr) return true;
  ai->stop_moving(true);
  press_window = std::fmax(0.0f, press_window - dt);
  entity* held = victim.get();
  bool broke_free = false;
  // One phase runs per update: the leap, then the lift for a choke, then the hold. A missed leap
  // leaves holding false, and the action simply lasts until the leap animation is over.
  if (leaping) {
    if (held != nullptr) ai->face_point(held->get_abs_position(), 2.0f);
    if (e->test_raised(entity::ANIM_ACTION)) {
      leaping = false;
      e->clear_raised(entity::ANIM_ACTION);
      // The distance is squared, so 4.0 means 2 units: a victim 1.5 away (2.25) is caught, one 2.5
      // away (6.25) is missed.
      if (held != nullptr && ai_of(held) != nullptr && (held->get_abs_position() - e->get_abs_position()).length2() < 4.0f) {
        catch_victim(*e, *held);
      }
    }
  } else if (lifting && held != nullptr && e->anim_finished(move_slot)) {
    e->clear_raised(entity::ANIM_ACTION);
    face_each_other(*e, *held);
    // The hold set takes over move_slot before the finished test at the bottom, which would
    // otherwise see the completed pick-up and end the grab.
    play_now(*e, "GRAB_HOLD", move_slot, 0x205);
    play_now(*held, "RCT_GRELK_GRAB_HOLD", reaction_slot, 0x205);
    post_message("Press some buttons repeatedly to break hold", 2.0f);
    lifting = false;
    hold_timer = 6.0f + 2.0f * zv_rand_signed();
    say_taunt(ai, taunt_chance, true, 1.2f, 1.0f);
  } else if (holding && !lifting && held != nullptr) {
    const vector3d d = held->get_abs_position() - e->get_abs_position();
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    if (grab_kind == CHOKE) {
      broke_free = squeeze(*e, *held, dt);
    } else if (e->test_raised(entity::ATTACK)) {
      e->clear_raised(entity::ATTACK);
      strike(*e, *held, strike_damage, true);
    }
    // After a break-out squeeze has already killed the reaction, so its end is not looked for
    // here. released stays false and stop makes the pop.
    if (!broke_free) {
      if (h > 0.5f && grab_kind != THROW) face_each_other(*e, *held);
      if (!released && held->anim_finished(reaction_slot)) {
        released = true;
        if (ai_component* vai = ai_of(held)) vai->pop_disable();
        victim_disabled_ = false;
      }
    }
  }
  if (e->anim_finished(move_slot)) {
    if (!broke_free) say_taunt(ai, taunt_chance, false, 1.0f, 1.2f);
    return true;
  }
  return broke_free;
}

void grelk_grab_action::stop() {
  entity* e = get_entity();
  entity* held = victim.get();
  if (e != nullptr) e->kill_anim(move_slot);
  if (held != nullptr) {
    held->kill_anim(reaction_slot);
    if (holding && !released && victim_disabled_) {
      if (ai_component* vai = ai_of(held)) vai->pop_disable();
    }
    if (e != nullptr) held->remove_collision_exception(e);
    ai_component* vai = ai_of(held);
    set_flags(vai, free_flags, true);
    set_flags(vai, busy_in_attack, false);
    if (e != nullptr) e->remove_collision_exception(held);
  }
  victim_disabled_ = false;
  ai_component* ai = get_ai();
  set_flags(ai, free_flags, true);
  set_flags(ai, busy_in_attack, false);
  flags &= ~RUNNING;
}

// --- Counter -----------------------------------------------------------------------------------------

void grelk_counter_action::setup(entity* attacker, int32_t kind, int32_t damage) {
  victim = entity_handle(attacker);
  counter_kind = kind;
  strike_damage = damage;
  running = true;
  released = false;
}

void grelk_counter_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  set_flags(ai, busy_in_attack, true);
  set_flags(ai, 0x200, false);
  if (ai != nullptr) ai->stop_moving(true);
  entity* held = victim.get();
  if (e == nullptr || held == nullptr) return;
  ai_component* vai = ai_of(held);
  // Pushed before the body test further down. If start returns there, released is still false, so
  // update or stop makes the matching pop.
  if (vai != nullptr) vai->push_disable();
  physical_interface* body = get_physical_interface(*held);
  if (body != nullptr) body->set_floor_entity(nullptr);
  e->add_collision_exception(held);
  held->add_collision_exception(e);
  if (vai != nullptr) vai->stop_moving(true);
  // The turn comes first because the facing read below decides where the victim is put.
  face_each_other(*e, *held);
  if (body == nullptr) return;
  vector3d f = e->get_abs_po()->get_z_facing();
  // Dropping the height and rescaling keeps the gap exact on a tilted grelk: facing (0, 0.6, 0.8)
  // becomes (0, 0, 1), so a punch victim stands 0.8 ahead, level with him.
  f.y = 0.0f;
  f = unit_or_self(f) * (counter_kind == PUNCH ? 0.8f : 2.0f);
  held->set_abs_position(e->get_abs_position() + f);
  play_now(*e, counter_kind == PUNCH ? "COUNTER_PUNCH" : "COUNTER_KICK", slot, 0x209);
  play_now(*held, counter_kind == PUNCH ? "RCT_GRELK_COUNTER_PUNCH" : "RCT_GRELK_COUNTER_KICK", slot, 0x209);
  zero_motion(*held);
  set_flags(vai, f1_lying_front | f1_bits_1000 | f1_bits_10000, false);
  set_flags(vai, f1_lying_back, true);
  body->flags |= 0x1000;
  body->update_floor(true);
  e->clear_raised(entity::ATTACK);
  held->update_last_po();
}

bool grelk_counter_action::update(float) {
  entity* e = get_entity();
  if (e == nullptr) return true;
  // Both actors are stopped on every update, so momentum or an outside push cannot pull the
  // matched animations apart.
  zero_motion(*e);
  entity* held = victim.get();
  if (e->test_raised(entity::ATTACK)) {
    e->clear_raised(entity::ATTACK);
    if (held != nullptr) strike(*e, *held, strike_damage, true);
  }
  if (held != nullptr) {
    zero_motion(*held);
    if (!released && held->anim_finished(slot)) {
      released = true;
      if (ai_component* vai = ai_of(held)) vai->pop_disable();
    }
    if (physical_interface* body = get_physical_interface(*held)) {
      body->flags |= 0x1000;
      body->update_floor(true);
    }
  }
  // Only the grelk's own set ends the counter. If the victim's reaction runs longer, stop pops the
  // disable.
  return e->anim_finished(slot);
}

void grelk_counter_action::stop() {
  running = false;
  entity* e = get_entity();
  entity* held = victim.get();
  if (e != nullptr) e->kill_anim(slot);
  if (!released && held != nullptr) {
    if (ai_component* vai = ai_of(held)) vai->pop_disable();
  }
  // Set whether or not a pop was made, so a second stop cannot pop again.
  released = true;
  ai_component* ai = get_ai();
  set_flags(ai, 0x200, true);
  if (e != nullptr && held != nullptr) {
    e->remove_collision_exception(held);
    held->remove_collision_exception(e);
  }
  set_flags(ai, busy_in_attack, false);
  flags &= ~RUNNING;
}

// --- Ground zero -------------------------------------------------------------------------------------

void grelk_ground_zero_action::setup(float x, float y, float z, float unused, float reach, float hover,
                                     float hover_var, float wave_damage, int32_t waves, bool frozen) {
  center = vector3d(x, y, z);
  unused_value = unused;
  radius = reach;
  hover_time = hover;
  hover_time_var = hover_var;
  damage = wave_damage;
  waves_left = waves;
  timer_frozen = frozen;
  configured = true;
  // Drawn once per setup and reused when a later wave resets hover_timer. A hover of 4 with a
  // variance of 1 and a draw of 0.5 gives 4.5 seconds.
  hover_time_drawn = hover_time + hover_time_var * zv_rand_signed();
}

void grelk_ground_zero_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  hover_timer = hover_time_drawn;
  // One phase flag is on at a time: launching, rising, hovering, then blasting. A repeat wave goes
  // back to rising, not to launching.
  hovering = blasting = rising = abort = false;
  launching = true;
  set_flags(ai, busy_in_attack, true);
  set_flags(ai, free_flags, false);
  if (e == nullptr) return;
  const vector3d ground = grelk_ground_point(*e);
  e->flag_word2 |= F2_INVULNERABLE;
  if (physical_interface* body = get_physical_interface(*e)) body->flags |= 0x100;
  play_now(*e, "GROUND_ZERO_LAUNCH", 10, 0x209);
  call_level_hook("grelk_ground_zero_start(entity,vector3d,num,num)",
                  {e, ground, hover_time_drawn, static_cast<float>(waves_left)});
}

void grelk_ground_zero_action::push_hero(entity& hero, const vector3d& d, float dt) {
  if (!hero_can_be_pushed(hero)) return;
  // Height is dropped, so the hero slides level; directly above or below the center the step is
  // zero and he stays put. No collision is tested here: update has only probed the line from the
  // center to him.
  const vector3d step = unit_or_self(vector3d(d.x, 0.0f, d.z)) * (dt * push_speed);
  hero.set_abs_position(hero.get_abs_position() + step);
}

bool grelk_ground_zero_action::update(float dt) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  entity* target = ai != nullptr ? ai->get_target() : nullptr;
  if (e == nullptr || target == nullptr) return true;
  const vector3d d = target->get_abs_position() - center;
  if (launching && e->test_raised(entity::ANIM_ACTION)) {
    // The event must be cleared at once, or the rising test just below would read the same one and
    // skip a phase.
    e->clear_raised(entity::ANIM_ACTION);
    launching = false;
    rising = true;
  }
  if (rising && e->test_raised(entity::ANIM_ACTION)) {
    e->clear_raised(entity::ANIM_ACTION);
    play_now(*e, "GROUND_ZERO_LOOPING", 9, 0x205);
    rising = false;
    hovering = true;
  }
  if (hovering) {
    // With the timer frozen, only abort can end the hover.
    if (!timer_frozen) hover_timer -= dt;
    wave_probe.clear_result();
    wave_probe.start = center;
    wave_probe.end = target->get_abs_position();
    wave_probe.start_entry = nullptr;
    const bool going = hover_timer > 0.0f && !abort;
    if (going && d.length2() <= radius * radius && !wave_probe.check(0x2003, false)) {
      push_hero(*target, d, dt);
    } else if (!going) {
      e->kill_anim(9);
      // An event left over from the loop would be taken for the blast's hit and bring the damage
      // before the animation reaches it.
      e->clear_raised(entity::ANIM_ACTION);
      play_now(*e, "GROUND_ZERO_BLAST", 10, 0x209);
      hovering = false;
      blasting = true;
    }
  }
  if (blasting) {
    if (e->test_raised(entity::ANIM_ACTION)) {
      post_message("Wave hits now!!!\n", 2.0f);
      e->clear_raised(entity::ANIM_ACTION);
      // Distance alone decides here. Cover that blocks the push through wave_probe does not block
      // the blast, and the wave is used up whether or not it hurts the target.
      if (d.length2() <= radius * radius) {
        if (auto* hurt = target->damage != nullptr ? dynamic_cast<damage_interface*>(target->damage.base()) : nullptr) {
          if (target->sound != nullptr) play_group(target, "PAIN");
          const float len = std::sqrt(d.length2());
          hurt->apply_damage(e, static_cast<int32_t>(damage), DAMAGE_HEAVY, center, len > 1e-5f ? d * (1.0f / len) : d, 0,
                             packed_name(), vector3d(0.0f, 0.0f, 0.0f));
        }
      }
      --waves_left;
    }
    if (waves_left > 0 && e->anim_finished(10)) {
      const vector3d ground = grelk_ground_point(*e);
      play_now(*e, "GROUND_ZERO_LAUNCH", 10, 0x209);
      call_level_hook("grelk_ground_zero_start(entity,vector3d,num,num)",
                      {e, ground, hover_time_drawn, static_cast<float>(waves_left)});
      rising = true;
      blasting = hovering = false;
      hover_timer = hover_time_drawn;
    }
  }
  // abort cuts the hovers short but does not cancel the waves: with three left, all three blasts
  // still play, each after a hover that ends at once. The last one ends the action as soon as it
  // hits.
  if (waves_left > 0) return false;
  return hover_timer <= 0.0f || abort;
}

void grelk_ground_zero_action::stop() {
  configured = false;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  set_flags(ai, busy_in_attack, false);
  set_flags(ai, free_flags, true);
  if (e != nullptr) {
    // Slot 10 is left alone, because the action ends the moment the last wave lands, when the
    // blast set may still be playing.
    e->kill_anim(9);
    e->flag_word2 &= ~F2_INVULNERABLE;
    if (physical_interface* body = get_physical_interface(*e)) body->flags &= ~0x100u;
    call_level_hook("grelk_ground_zero_finish(entity,vector3d)", {e, grelk_ground_point(*e)});
  }
  flags &= ~RUNNING;
}

// --- Blur attack -------------------------------------------------------------------------------------

void grelk_blur_attack_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  // Zero means there is no sound to stop. It is reset before the early returns so that stop cannot
  // act on an old instance.
  flame_sound = 0;
  if (e == nullptr || ai == nullptr) return;
  ai->stop_moving(true);
  post_message("Doing blur attack", 2.0f);
  call_level_hook("grelk_blur_attack_start(entity)", {e});
  entity* t = target.get();
  if (t == nullptr) return;
  const float s = (t->get_abs_position() - e->get_abs_position()).length2();
  // 36 is 6 units squared. A target 5 units away (25) gets a rush point about 8 units from it, one
  // 10 away (100) about 3.
  const float m = s < 36.0f ? 8.0f + 2.0f * zv_rand_signed() : 3.0f + 2.0f * zv_rand_signed();
  const vector3d point = grelk_rush_point(*e, *t, m);
  set_flags(ai, free_flags, false);
  if (ai->loco != nullptr) ai->loco->set_speed_modifier(speed_modifier);
  ai->goto_point(point, 1.0f, true, true, false);
  if (sound_ifc* snd = e->sound != nullptr ? dynamic_cast<sound_ifc*>(e->sound.base()) : nullptr) {
    if (sound_entry* played = snd->play_3d_sound_grp_looped(packed_name("FLAME"), 1.0f, 1.0f)) flame_sound = played->instance;
  }
}

bool grelk_blur_attack_action::update(float) {
  ai_component* ai = get_ai();
  // Ends on this AI flag, or when there is no AI; how near the grelk came to the target is not
  // looked at.
  return ai == nullptr || (ai->flags & 0x40) != 0;
}

void grelk_blur_attack_action::stop() {
  // The flame sound is looped, so it would play on after the rush if it were not stopped here.
  if (flame_sound != 0) audStopSound(flame_sound);
  flame_sound = 0;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  call_level_hook("grelk_blur_attack_finish(entity)", {e});
  if (ai != nullptr) {
    ai->stop_moving(true);
    set_flags(ai, free_flags, true);
    // The speed goes to 1.0 outright, not to whatever it was before the rush.
    if (ai->loco != nullptr) ai->loco->set_speed_modifier(1.0f);
  }
  flags &= ~RUNNING;
}

}  // namespace zv
