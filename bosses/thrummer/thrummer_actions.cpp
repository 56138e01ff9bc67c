/*
 * Runs the boss's attacks, most of them as small stage machines. setup() stores the tuning,
 * start() plays the first animation and claims what the attack needs, and update() moves stage on
 * when an animation ends, an action frame is raised or a timer runs out, returning true at the
 * last stage. stop() gives back what start() claimed: the busy bit, the boss's gravity and the
 * falling goal's priority are restored only there, so it must follow start() even when an attack
 * is cut short. The ring, spinner and jump hurt through ai_area_blast, while the volley and
 * gauntlet shot go through fire_named_gun. The shock punch differs: it only adds a level hook to
 * the ordinary melee strike.
 */
#include "bosses/thrummer/thrummer_actions.h"

#include <cmath>

#include "ai/actions/fight_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion.h"
#include "core/base/random.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/level_hook.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/input/input_api.h"
#include "items/guns/gun.h"
#include "items/weapon_queries.h"
#include "world/collision/world_queries.h"
#include "world/game/message_board.h"

namespace zv {

namespace {

// Held in the AI's flags from start() to stop() by the ring, spinner, jump, volley and super
// blast.
constexpr uint32_t busy_in_attack = 0x40000;

// False without an AI. The actions ignore the answer and learn how an animation is getting on by
// asking the entity about its channel.
bool play(ai_component* ai, const char* set, int slot, uint32_t play_flags) {
  return ai != nullptr && ai->play_anim(packed_name(set), slot, play_flags, nullptr, nullptr, nullptr, nullptr, true);
}

// Sets or clears the whole mask and leaves the other bits alone, so one call can carry several
// bits. A null AI is ignored.
void set_ai_flags(ai_component* ai, uint32_t mask, bool on) {
  if (ai != nullptr) ai->flags = on ? ai->flags | mask : ai->flags & ~mask;
}

// Null when the entity has no sound interface, or has one of another kind.
sound_ifc* sound_of(entity& e) { return e.sound != nullptr ? dynamic_cast<sound_ifc*>(e.sound.base()) : nullptr; }

// Returns 0 when nothing was played, so callers can keep the result and test it against 0 before
// stopping or bending the sound.
audInstanceId play_sound(entity& e, const packed_name& group, bool looped) {
  sound_ifc* s = sound_of(e);
  if (s == nullptr) return 0;
  sound_entry* played = looped ? s->play_3d_sound_grp_looped(group, 1.0f, 1.0f) : s->play_3d_sound_grp(group, 1.0f, 1.0f);
  return played != nullptr ? played->instance : 0;
}

// Null while there is no input manager, which is why the callers test the result before starting a
// rumble.
vibration_effect* vibration() {
  input_manager* m = input_manager::instance;
  return m != nullptr ? m->vibration : nullptr;
}

void stop_vibration() {
  vibration_effect* v = vibration();
  if (v != nullptr && v->is_running()) v->stop();
}

// The ground point below the boss (the probe's point, lifted a quarter of the normal) and the normal.
bool ground_below(entity* e, vector3d& point, vector3d& normal) {
  return e != nullptr && ai_ground_probe(e, &point, &normal, nullptr);
}

// Spreads base by a random signed share of var: with base 3.5 and var 0.5, a draw of -0.5 gives
// 3.25.
float drawn(float base, float var) { return base + var * zv_rand_signed(); }

// Stops at exactly 0, so 0.01 less a step of 0.03 leaves 0 and not -0.02. The overshoot is
// dropped, and a timer that is set again runs its full length.
void count_down(float& timer, float dt) {
  timer -= dt;
  if (timer < 0.0f) timer = 0.0f;
}

}  // namespace

// --- Shared ----------------------------------------------------------------------------------------

void shake_settings::shake_at(const entity& e) const {
  if (!enabled) return;
  shake_cam(const_cast<entity&>(e).get_abs_position(), falloff, strength, time);
}

entity* fire_named_gun(const char* name, entity& e, ai_component& ai, const vector3d& point, bool use_gun_aim,
                       const shake_settings* shake) {
  // Without the item nothing happens at all: no shake, no shot and no use.
  entity* item = e.get_item_by_name(pooled_string(name));
  if (item == nullptr) return nullptr;
  entity* result = nullptr;
  if (use_gun_aim) {
    if (gun* g = item->is_a_gun() ? dynamic_cast<gun*>(item) : nullptr) {
      g->aim(0.0f, true, vector3d(0.0f, 0.0f, 0.0f));
      result = g->target_entity.get();
    }
  }
  if (result == nullptr) {
    // The wanted point and a straight-up normal are the starting values, so the launch has
    // something usable where the trace leaves them as they are.
    vector3d hit_point = point, hit_normal(0.0f, 1.0f, 0.0f);
    entity* hit = nullptr;
    ai.trace_shot(point, hit, hit_point, hit_normal, item, 1.0f);
    result = hit;
    weapon::set_launch(*item, hit, hit_point, hit_normal);
  }
  if (shake != nullptr) shake->shake_at(e);
  // The use sets the gun off for its holder (the shot leaves the gauntlet), then is recorded.
  weapon::activate(*item, &e);
  e.use_item(item);
  return result;
}

// --- Ring blast --------------------------------------------------------------------------------------

void thrummer_ring_blast_action::setup(bool weak_ring, float frequency, const shake_settings* shake_with,
                                       int32_t first_damage, float first_radius, float first_force) {
  // A null shake_with leaves the shake settings the action already has; the other setups here
  // treat it the same way.
  weak = weak_ring;
  hit_frequency = frequency;
  if (shake_with != nullptr) shake = *shake_with;
  damage = first_damage;
  radius = first_radius;
  force = first_force;
  stage = CHARGING;
  ring_sound = 0;
  pulse_timer = 0.0f;
  wait_timer = 0.0f;
}

// Plays the charge and tells the level where the ground is. The damage waits for update() to see
// the action frame.
void thrummer_ring_blast_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  vector3d ground(0.0f, 0.0f, 0.0f), normal(0.0f, 1.0f, 0.0f);
  ground_below(e, ground, normal);
  stage = CHARGING;
  play(get_ai(), weak ? "WEAK_BLAST_RING" : "BLAST_RING", channel, 0xA01);
  // A mark left over from an earlier animation would set off the blast on the first update, before
  // the charge has shown.
  if (e != nullptr) e->clear_raised(entity::ANIM_ACTION);
  blast_started = false;
  wait_timer = 0.0f;
  set_ai_flags(get_ai(), busy_in_attack, true);
  call_level_hook(weak ? "thrummer_weak_ring_charge(entity,vector3d)" : "thrummer_ring_charge(entity,vector3d)",
                  {e, ground});
}

// Does two jobs, told apart by blast_started. The first call that finds ground sends the start
// hook and the blast from setup(); later calls are the strong ring's pulses. With no ground it
// returns with blast_started still false, so a strong ring's next pulse tries the first blast
// again.
void thrummer_ring_blast_action::blast() {
  entity* e = get_entity();
  vector3d ground, normal;
  if (!ground_below(e, ground, normal)) return;
  // Raised a little along the normal, so the blast's centre sits off the surface: flat ground at
  // height 2 gives 2.1. The hook still gets the unraised point.
  const vector3d at = ground + normal * 0.1f;
  if (!blast_started) {
    call_level_hook(weak ? "thrummer_weak_ring_blast(entity,vector3d)" : "thrummer_ring_blast_start(entity,vector3d)",
                    {e, ground});
    ai_area_blast(e, damage, at, radius, force);
    post_message("FIRST BLAST!!\n", 1.0f);
    blast_started = true;
    return;
  }
  if (weak) return;
  // The pulses keep the ring's own strength whatever the first blast was set up with.
  ai_area_blast(e, 20, at, 4.0f, 9.0f);
  post_message("BLAST RING!!\n", 1.0f);
}

// A weak ring goes from CHARGING straight to RELEASING, with its single blast in between. A strong
// ring passes through PULSING, where it blasts again at intervals until the animation raises a
// second action frame.
bool thrummer_ring_blast_action::update(float dt) {
  count_down(pulse_timer, dt);
  count_down(wait_timer, dt);
  entity* e = get_entity();
  if (e == nullptr) return true;
  switch (stage) {
    case CHARGING:
      if (e->test_raised(entity::ANIM_ACTION)) {
        blast();
        if (vibration_effect* v = vibration()) v->start_constant(0.8f, false);
        shake.shake_at(*e);
        // The mark has to go before PULSING begins, because that stage reads the next one as the
        // end of the pulses.
        e->clear_raised(entity::ANIM_ACTION);
        stage = weak ? RELEASING : PULSING;
        static const packed_name weak_ring("WEAK_RING"), strong_ring("STRONG_RING");
        ring_sound = play_sound(*e, weak ? weak_ring : strong_ring, false);
      } else if (wait_timer <= 0.0f) {
        // Zero means the wait has not begun, as start() leaves it. The first update sets 3.0, and
        // the branch below gives up once 0.5 or less is left, so the charge gets about 2.5 s to
        // raise its action frame.
        wait_timer = 3.0f;
      } else if (wait_timer <= 0.5f) {
        // The charge's action frame never came.
        post_message("I'm bored.\n", 3.0f);
        wait_timer = 0.0f;
        stage = DONE;
      }
      break;
    case PULSING:
      if (e->test_raised(entity::ANIM_ACTION)) {
        // Set only if the start hook went out, so the end hook is sent only when it is owed.
        // Clearing the flag afterwards keeps stop() from sending it a second time.
        if (blast_started) {
          vector3d ground(0.0f, 0.0f, 0.0f), normal;
          ground_below(e, ground, normal);
          call_level_hook("thrummer_ring_blast_end(entity,vector3d)", {e, ground});
          blast_started = false;
        }
        if (vibration_effect* v = vibration()) v->start(0.8f, 0.5f, 0.0f, 0.25f, 1, 0.3f);
        e->clear_raised(entity::ANIM_ACTION);
        stage = RELEASING;
        return false;
      }
      if (pulse_timer <= 0.0f) {
        // Despite its name, hit_frequency is the gap between pulses: 0.5 gives a pulse every half
        // second, and 0 gives one on each update. The timer has usually run out when PULSING
        // begins, so the first pulse comes at once.
        pulse_timer = hit_frequency;
        blast();
      }
      break;
    case RELEASING:
      if (e->anim_finished(channel)) stage = DONE;
      break;
    default:
      break;
  }
  return stage == DONE;
}

// Also serves a ring cut short, so it pays whatever is still owed: the end hook, the busy bit and
// the rumble.
void thrummer_ring_blast_action::stop() {
  entity* e = get_entity();
  if (e != nullptr) e->kill_anim(channel);
  // A weak ring leaves blast_started set after its blast but has no end hook, hence the second
  // test.
  if (blast_started && !weak) {
    vector3d ground(0.0f, 0.0f, 0.0f), normal;
    ground_below(e, ground, normal);
    call_level_hook("thrummer_ring_blast_end(entity,vector3d)", {e, ground});
  }
  blast_started = false;
  set_ai_flags(get_ai(), busy_in_attack, false);
  stop_vibration();
  flags &= ~RUNNING;
}

// --- Spinner -----------------------------------------------------------------------------------------

void thrummer_spinner_action::setup(float x, float y, float z, float spin_time, float spin_var, float dizzy_time,
                                    float dizzy_var, float frequency, const shake_settings* shake_with,
                                    int32_t blast_damage, float blast_radius, float blast_force) {
  // The point the hero is dragged towards, which need not be where the boss stands; the blasts are
  // centred on the boss itself.
  centre = vector3d(x, y, z);
  spin_duration = spin_time;
  spin_variance = spin_var;
  dizzy_duration = dizzy_time;
  dizzy_variance = dizzy_var;
  hit_frequency = frequency;
  if (shake_with != nullptr) shake = *shake_with;
  damage = blast_damage;
  radius = blast_radius;
  force = blast_force;
  spin_sound = 0;
}

// The start hook goes out with the first pulse, not from start(), so a spin stopped during its
// charge sends neither the start nor the end hook.
void thrummer_spinner_action::pulse() {
  entity* e = get_entity();
  if (!start_hook_called) {
    start_hook_called = true;
    call_level_hook("thrummer_spinner_start(entity)", {e});
  }
  ai_area_blast(e, damage, e->get_abs_position(), radius, force);
  post_message("chapow!!\n", 1.0f);
}

// Prepares the spin and plays its charge; the blasts and the drag wait until update() sees that
// animation finish.
void thrummer_spinner_action::start() {
  flags |= RUNNING;
  ai_component* ai = get_ai();
  entity* e = get_entity();
  // Stands for nothing to restore: stop() writes the priority back only when the saved value is
  // above 0.
  saved_falling_priority = -1.0f;
  static const packed_name falling("FALLING");
  if (ai_goal* fall = ai != nullptr ? ai->find_goal(falling) : nullptr) {
    // A priority of 2 is saved, held at 0 during the spin and put back by stop(). One of 0 or less
    // is left untouched and needs no restoring.
    saved_falling_priority = fall->priority_mod;
    // The fall may not take over while the boss spins.
    if (fall->priority_mod > 0.0f) fall->priority_mod = 0.0f;
  }
  vector3d ground(0.0f, 0.0f, 0.0f), normal;
  ground_below(e, ground, normal);
  stage = CHARGING;
  start_hook_called = false;
  hit_timer = 0.0f;
  play(ai, "SPIN_BLAST_CHARGE", channel, 0xA01);
  set_ai_flags(ai, busy_in_attack, true);
  // Both bits are set again when the landing begins, and by stop() for a spin that never got that
  // far.
  set_ai_flags(ai, 0x2000000 | 0x200, false);
  call_level_hook("thrummer_spinner_launch(entity,vector3d)", {e, ground});
}

// Moves the hero a short step towards centre on each spinning update. It gives up, leaving the
// hero where he is, if he is in a vehicle, behind cover, in one of the exempt movement modes or
// ruled out by his body or AI flags.
void thrummer_spinner_action::drag(float dt) {
  ai_component* ai = get_ai();
  entity* hero = ai != nullptr ? ai->get_target() : nullptr;
  if (hero == nullptr || !hero->is_hero()) return;
  ai_component* hero_ai = ai_component::ai_of_entity(hero);
  if (hero_ai != nullptr && hero_ai->vehicle_link != nullptr && hero_ai->vehicle_link->vehicle != nullptr) return;
  const vector3d at = hero->get_abs_position();
  // The query is a member used again on each call, so the last result is cleared before the new
  // end points go in.
  pull_query.clear_result();
  pull_query.start = centre;
  pull_query.end = at;
  pull_query.start_entry = get_entity()->get_primary_region();
  if (pull_query.check(0x2003, false)) return;  // behind cover
  auto* loco = hero_ai != nullptr ? dynamic_cast<zelvan_locomotion*>(hero_ai->loco) : nullptr;
  if (loco == nullptr || loco->kind != locomotion::HERO) return;
  // In these modes the hero keeps his own course and is not pulled.
  switch (loco->current_mode) {
    case zelvan_mode::CRAWL:
    case zelvan_mode::SWING:
    case zelvan_mode::ZIP:
    case zelvan_mode::HANG:
      return;
    default:
      break;
  }
  const physical_interface* body = get_physical_interface(*hero);
  if (body == nullptr || (body->flags & 0x100) != 0) return;
  // hero_ai cannot be null by now, since loco was reached through it.
  if ((hero_ai->flags2 & 0x80) != 0) return;
  // The pull is level, so the hero's height is unchanged. With centre at the origin and the hero
  // at x 3, z 4, the direction is (-0.6, 0, -0.8); at speed 5 and a dt of 0.02 the step is 0.1
  // long, or (-0.06, 0, -0.08).
  vector3d step(centre.x - at.x, 0.0f, centre.z - at.z);
  // Dividing by the length is skipped when the hero is practically on the centre, where it would
  // be a division by zero.
  if (step.length2() > 1e-10f) step = step * (1.0f / std::sqrt(step.length2()));
  step = step * (dt * pull_speed);
  hero->set_abs_position(at + step);
}

// Charge, spin, landing and dizzy spell follow one another. The charge and landing last as long as
// their animations, while the spin and the dizzy spell last for times drawn at random as each
// begins.
bool thrummer_spinner_action::update(float dt) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr) return true;
  switch (stage) {
    case CHARGING:
      if (!e->anim_finished(channel)) break;
      play(ai, "SPIN_BLAST", channel, 0x205);
      {
        static const packed_name spinning("SPINNING");
        spin_sound = play_sound(*e, spinning, true);
        // The pitch the sound started with is kept because the wind-down scales from it: with 0.25
        // s of spin left the pitch is a quarter of this. Scaling the current pitch instead would
        // compound on each update.
        spin_pitch_ = spin_sound != 0 ? audGetSoundParam(spin_sound, AUD_PARAM_PITCH) : 1.0f;
      }
      shake.shake_at(*e);
      pulse();
      spin_timer = drawn(spin_duration, spin_variance);
      // Asked to outlast the spin by 1.5 s, so the rumble carries into the landing; it is stopped
      // when the landing animation ends, or by stop().
      if (vibration_effect* v = vibration()) v->start(1.0f, spin_timer + 1.5f, 0.25f, 0.1f, 1, 0.3f);
      stage = SPINNING;
      break;
    case SPINNING:
      count_down(spin_timer, dt);
      count_down(hit_timer, dt);
      drag(dt);
      if (spin_timer <= 0.0f) {
        // Looped, so it has to be stopped by hand. Zeroing the handle tells stop() there is
        // nothing left to silence.
        if (spin_sound != 0) audStopSound(spin_sound);
        spin_sound = 0;
        play(ai, "SPIN_BLAST_LAND", channel, 0xA01);
        if (start_hook_called) {
          start_hook_called = false;
          call_level_hook("thrummer_spinner_end(entity)", {e});
        }
        stage = LANDING;
        set_ai_flags(ai, 0x2000000 | 0x200, true);
        break;
      }
      // The spin sound winds down over the last second.
      if (spin_timer <= 1.0f && spin_sound != 0) audSetSoundParam(spin_sound, AUD_PARAM_PITCH, spin_pitch_ * spin_timer);
      if (hit_timer <= 0.0f) {
        hit_timer = hit_frequency;
        pulse();
        ai_area_blast(e, damage, e->get_abs_position(), radius, force);
        post_message("Hey look, I'm spinning!!\n", 1.0f);
      }
      break;
    case LANDING:
      if (!e->anim_finished(channel)) break;
      play(ai, "SPIN_BLAST_DIZZY", channel, 0xA05);
      if (vibration_effect* v = vibration()) v->stop();
      dizzy_timer = drawn(dizzy_duration, dizzy_variance);
      stage = DIZZY;
      call_level_hook("thrummer_dizzy_start(entity)", {e});
      break;
    case DIZZY:
      count_down(dizzy_timer, dt);
      if (dizzy_timer <= 0.0f) {
        // The dizzy animation is not waited for; it is cut off when the timer runs out.
        e->kill_anim(channel);
        stage = DONE;
      }
      break;
    default:
      break;
  }
  return stage == DONE;
}

void thrummer_spinner_action::stop() {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  vector3d ground(0.0f, 0.0f, 0.0f), normal;
  ground_below(e, ground, normal);
  if (e != nullptr) e->kill_anim(channel);
  // Still set only when the spin was broken off before its landing; otherwise update() has already
  // sent the end hook.
  if (start_hook_called) {
    start_hook_called = false;
    call_level_hook("thrummer_spinner_end(entity)", {e});
  }
  stop_vibration();
  set_ai_flags(ai, busy_in_attack, false);
  set_ai_flags(ai, 0x2000000 | 0x200, true);
  call_level_hook("thrummer_spinner_land(entity,vector3d)", {e, ground});
  // The stage passes LANDING only where the dizzy start hook is sent, so this end hook goes out
  // only after its start.
  if (stage > LANDING) call_level_hook("thrummer_dizzy_end(entity)", {e});
  if (spin_sound != 0) audStopSound(spin_sound);
  spin_sound = 0;
  static const packed_name falling("FALLING");
  if (saved_falling_priority > 0.0f && ai != nullptr) {
    if (ai_goal* fall = ai->find_goal(falling)) fall->priority_mod = saved_falling_priority;
  }
  flags &= ~RUNNING;
}

// --- Blast jump --------------------------------------------------------------------------------------

void thrummer_blast_jump_action::setup(const vector3d& destination, int32_t mode, const shake_settings* shake_with,
                                       int32_t blast_damage, float blast_radius, float blast_force) {
  // Holds the destination until start() turns it into the launch direction, so each start() needs
  // a fresh setup() before it.
  direction = destination;
  target_mode = mode;
  if (shake_with != nullptr) shake = *shake_with;
  damage = blast_damage;
  radius = blast_radius;
  force = blast_force;
}

void thrummer_blast_jump_action::setup_to_point(const vector3d& destination, const shake_settings* shake_with,
                                                int32_t blast_damage, float blast_radius, float blast_force) {
  setup(destination, HEIGHT_AWARE, shake_with, blast_damage, blast_radius, blast_force);
}

void thrummer_blast_jump_action::setup_to_point_fixed_speed(const vector3d& destination,
                                                            const shake_settings* shake_with, int32_t blast_damage,
                                                            float blast_radius, float blast_force) {
  setup(destination, FIXED_SPEED, shake_with, blast_damage, blast_radius, blast_force);
}

// Works out the launch velocity now but only stores it, split into direction and speed. The boss
// leaves the ground later, in take_off().
void thrummer_blast_jump_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  physical_interface* body = e != nullptr ? get_physical_interface(*e) : nullptr;
  // Saved before the jump's own multiplier replaces it, so stop() can put it back; 1 is kept when
  // there is no body.
  saved_gravity = body != nullptr ? body->gravity_multiplier : 1.0f;
  if (body != nullptr) body->gravity_multiplier = jump_gravity;
  const vector3d destination = direction;
  vector3d v(0.0f, 0.0f, 0.0f);
  if (ai != nullptr && e != nullptr) {
    // The sign does not matter to the test below: a destination 2.5 above or 2.5 below takes the
    // ledge jump, while one 1.5 above takes the plain launch.
    const float rise = destination.y - e->get_abs_position().y;
    // Between heights: the lob over the edge between, flown at the jump's gravity; the plain launch
    // where there is no edge.
    if (target_mode == HEIGHT_AWARE && std::fabs(rise) >= 2.0f) v = ai->compute_ledge_jump(destination, nullptr);
    if (v.length2() == 0.0f) v = ai->compute_launch_velocity(destination, 10.0f);
  }
  speed = std::sqrt(v.length2());
  const vector3d ahead = e != nullptr ? e->get_abs_po()->get_z_facing() : vector3d(0.0f, 0.0f, 1.0f);
  if (speed < 1e-6f) {
    // No launch to speak of: no 0/0 direction.
    direction = ahead;
    speed = 0.0f;
  } else {
    direction = v * (1.0f / speed);
  }
  // Chooses the forward or backward animations by whether the launch agrees with the boss's
  // facing. A launch exactly sideways counts as backward, and the no-launch case above counts as
  // forward.
  forward = vector3d_dot(direction, ahead) > 0.0f;
  stage = CHARGING;
  play(ai, pick("BLAST_JUMP_LAUNCH_F", "BLAST_JUMP_LAUNCH_B"), channel, 0xA01);
  if (e != nullptr) e->clear_raised(entity::ANIM_ACTION);
  set_ai_flags(ai, busy_in_attack, true);
  // The bit is remembered rather than just set again afterwards, so an AI that had it clear before
  // the jump still has it clear after.
  saved_ai_flag_0x200 = ai != nullptr && (ai->flags & 0x200) != 0;
  set_ai_flags(ai, 0x200, false);
  call_level_hook("thrummer_jump_charge(entity)", {e});
}

// Turns the stored launch into motion, then sets off the blast at the feet. The blast and its hook
// need ground below, but the jump goes ahead without it.
void thrummer_blast_jump_action::take_off(entity& e) {
  e.clear_raised(entity::ANIM_ACTION);
  shake.shake_at(e);
  if (physical_interface* body = get_physical_interface(e)) {
    e.set_stationary(false);
    body->flags = (body->flags | 0x1) & ~0x10u;
    // Direction times speed rebuilds the velocity worked out in start().
    body->apply_force(direction * speed, true);
  }
  vector3d ground, normal;
  if (ground_below(&e, ground, normal)) {
    const vector3d at = ground + normal * 0.1f;
    call_level_hook("thrummer_jump_blast(entity,vector3d)", {&e, at});
    ai_area_blast(&e, damage, at, radius, force);
  }
  static const packed_name blast_jump("blast_jump");
  jump_sound = play_sound(e, blast_jump, false);
  stage = LAUNCHED;
}

// The elapsed time is unused, since each stage ends on an animation or on reaching the ground.
bool thrummer_blast_jump_action::update(float) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr) return true;
  switch (stage) {
    case CHARGING:
      // The take-off comes at the charge's action frame, or at its end when it has none.
      if (e->test_raised(entity::ANIM_ACTION) || e->anim_finished(channel)) take_off(*e);
      break;
    case LAUNCHED:
      // Take-off can come partway through the launch animation, so the rest of it plays out before
      // the flying one replaces it.
      if (e->anim_finished(channel)) {
        play(ai, pick("BLAST_JUMP_FLY_F", "BLAST_JUMP_FLY_B"), channel, 0x205);
        stage = FLYING;
      }
      break;
    case FLYING: {
      physical_interface* body = get_physical_interface(*e);
      level_region_entry* region = e->get_primary_region();
      // The boss flies on until his body reports the floor. With no region or no body that report
      // is not waited for, and the ground check below decides alone.
      if (region != nullptr && body != nullptr && !body->on_floor) break;
      const vector3d from = e->get_abs_position();
      vector3d hit, normal;
      // Ground must also lie within 3 units straight below, or the boss stays in FLYING and looks
      // again on the next update. The point found is what the landing hook receives.
      if (!world_segment_query(from, from - vector3d(0.0f, 3.0f, 0.0f), region, 3, hit, normal, nullptr, nullptr)) break;
      if (body != nullptr) body->flags |= 0x10;
      play(ai, pick("BLAST_JUMP_LAND_F", "BLAST_JUMP_LAND_B"), channel, 0xA01);
      call_level_hook("thrummer_jump_land(entity,vector3d)", {e, hit});
      stage = LANDING;
      break;
    }
    case LANDING:
      if (e->anim_finished(channel)) stage = DONE;
      break;
    default:
      break;
  }
  return stage > LANDING;
}

// Puts back the gravity and the flag bit that start() saved, whether or not the boss has landed.
void thrummer_blast_jump_action::stop() {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e != nullptr) e->kill_anim(channel);
  set_ai_flags(ai, busy_in_attack, false);
  set_ai_flags(ai, 0x200, saved_ai_flag_0x200);
  if (physical_interface* body = e != nullptr ? get_physical_interface(*e) : nullptr) body->gravity_multiplier = saved_gravity;
  flags &= ~RUNNING;
}

// --- Blast volley ------------------------------------------------------------------------------------

void thrummer_blast_volley_action::setup(bool weak_volley, int32_t shot_count, const shake_settings* shake_with) {
  weak = weak_volley;
  // At least one shot, so a count of 0 or less still gives a single blast.
  shots_left = shot_count > 0 ? shot_count : 1;
  if (shake_with != nullptr) shake = *shake_with;
}

void thrummer_blast_volley_action::start() {
  flags |= RUNNING;
  stage = CHARGING;
  play(get_ai(), weak ? "WEAK_BLAST_CHARGE" : "BLAST_CHARGE", channel, 0xA01);
  set_ai_flags(get_ai(), busy_in_attack, true);
}

// Counts the shot as its animation starts, not when the gun fires. A count of 3 drops to 2, 1 and
// 0 over three animations, and the release follows the third.
void thrummer_blast_volley_action::play_shot() {
  play(get_ai(), weak ? "WEAK_BLAST" : "BLAST", channel, 0xA01);
  if (entity* e = get_entity()) e->clear_raised(entity::ANIM_ACTION);
  --shots_left;
}

void thrummer_blast_volley_action::fire_shots(entity& e, ai_component& ai) {
  // Cleared first, so one action frame fires once even though update() keeps testing for the mark
  // through the rest of the animation.
  e.clear_raised(entity::ANIM_ACTION);
  entity* target = ai.get_target();
  if (target == nullptr) {
    // Nothing to shoot at: the volley ends with this animation.
    shots_left = 0;
    return;
  }
  // Read afresh for each shot, so later shots follow a target that has moved.
  const vector3d aim = target->get_abs_position();
  shake.shake_at(e);
  // A shot that finds the target ends the volley early: zeroing shots_left makes update() play the
  // release next. A missing gun answers null, which cannot match because target was checked above.
  // The left gun still fires after a right-hand hit.
  if (fire_named_gun("THRUMMER_GAUNTLETR", e, ai, aim, false, nullptr) == target) shots_left = 0;
  if (!weak && fire_named_gun("THRUMMER_GAUNTLETL", e, ai, aim, false, nullptr) == target) shots_left = 0;
}

bool thrummer_blast_volley_action::update(float) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr) return true;
  switch (stage) {
    case CHARGING:
      if (e->anim_finished(channel)) {
        play_shot();
        stage = FIRING;
      }
      break;
    case FIRING:
      if (e->test_raised(entity::ANIM_ACTION)) fire_shots(*e, *ai);
      if (e->anim_finished(channel)) {
        if (shots_left > 0) {
          play_shot();
        } else {
          play(ai, weak ? "WEAK_BLAST_RELEASE" : "BLAST_RELEASE", channel, 0xA01);
          stage = RELEASING;
        }
      }
      break;
    case RELEASING:
      if (e->anim_finished(channel)) stage = DONE;
      break;
    default:
      break;
  }
  return stage > RELEASING;
}

void thrummer_blast_volley_action::stop() {
  if (entity* e = get_entity()) e->kill_anim(channel);
  set_ai_flags(get_ai(), busy_in_attack, false);
  flags &= ~RUNNING;
}

// --- Gauntlet shot -----------------------------------------------------------------------------------

void thrummer_gauntlet_action::setup(bool right_arm, const vector3d& right_aim, bool left_arm,
                                     const vector3d& left_aim, const shake_settings* shake_with) {
  right = right_arm;
  right_point = right_aim;
  left = left_arm;
  left_point = left_aim;
  if (shake_with != nullptr) shake = *shake_with;
}

// Raises the chosen arms and points their aimers at the given spots. The guns wait for update() to
// count out the raise time.
void thrummer_gauntlet_action::start() {
  flags |= RUNNING;
  ai_component* ai = get_ai();
  static const packed_name r_arm("R_ARM"), l_arm("L_ARM");
  if (right) {
    play(ai, "R_ARM_BLAST", 4, 0xA05);
    if (ai != nullptr) {
      ai->enable_aimer(r_arm, true);
      ai->set_aimer_point(r_arm, right_point);
    }
  }
  if (left) {
    // The left arm takes channel 5 only when the right arm already has 4. stop() relies on the
    // same rule to kill the right channels.
    play(ai, "L_ARM_BLAST", right ? 5 : 4, 0xA05);
    if (ai != nullptr) {
      ai->enable_aimer(l_arm, true);
      ai->set_aimer_point(l_arm, left_point);
    }
  }
  stage = RAISING;
  timer = raise_time;
  // Tells the hook which arms are in use as one number: 1 for left, 2 for right, 3 for both.
  const float arms = (left ? 1.0f : 0.0f) + (right ? 2.0f : 0.0f);
  call_level_hook("thrummer_gauntlet(entity,num)", {get_entity(), arms});
}

// The update that ends the raise only moves to FIRE, so the shots leave on the next one. That same
// update then falls through to LOWERING and takes its dt off the lowering time.
bool thrummer_gauntlet_action::update(float dt) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr) return true;
  if (stage == RAISING) {
    timer -= dt;
    if (timer <= 0.0f) stage = FIRE;
    return false;
  }
  if (stage == FIRE) {
    static const packed_name r_arm("R_ARM"), l_arm("L_ARM");
    // The aim point is read back from the aimer at the moment of firing, not taken from setup().
    if (right) fire_named_gun("THRUMMER_GAUNTLETR", *e, *ai, ai->get_aimer_point(r_arm), true, nullptr);
    if (left) fire_named_gun("THRUMMER_GAUNTLETL", *e, *ai, ai->get_aimer_point(l_arm), true, nullptr);
    timer = lower_time;
    stage = LOWERING;
  }
  if (stage == LOWERING) {
    timer -= dt;
    if (timer <= 0.0f) stage = DONE;
  }
  return stage >= DONE;
}

void thrummer_gauntlet_action::stop() {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e != nullptr) {
    if (left || right) e->kill_anim(4);
    if (left && right) e->kill_anim(5);
  }
  if (ai != nullptr) {
    static const packed_name r_arm("R_ARM"), l_arm("L_ARM");
    // Both aimers are switched off whichever arms were used, so neither goes on tracking its point
    // after the shot.
    ai->enable_aimer(r_arm, false);
    ai->enable_aimer(l_arm, false);
  }
  flags &= ~RUNNING;
}

// --- Shock punch and super blast ---------------------------------------------------------------------

thrummer_shock_punch_action::thrummer_shock_punch_action(ai_goal* g) : cached(g) {
  const pooled_string punch("SHOCK_PUNCH");
  init(punch, punch, 7, 6, 0.0f, 1.0f);
}

void thrummer_shock_punch_action::start() {
  entity* e = get_entity();
  // The mark is tested before the strike's own start runs; without it the punch goes ahead and the
  // level hears nothing.
  if (e != nullptr && e->test_raised(entity::ATTACK)) call_level_hook("thrummer_shock_punch(entity)", {e});
  melee_strike_action::start();
}

void thrummer_super_blast_action::start() {
  flags |= RUNNING;
  stage = 0;
  start_hook_called = false;
  play(get_ai(), "SUPER_BLAST_CHARGE", channel, 0xA01);
  set_ai_flags(get_ai(), busy_in_attack, true);
}

// The stages are bare numbers: 0 charge, 1 blast, 2 release, 3 lying down, 4 getting up, and 5
// finished. Only stage 3 runs on a timer; the others wait for their animation to end.
bool thrummer_super_blast_action::update(float dt) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr) return true;
  switch (stage) {
    case 0:
      if (!e->anim_finished(channel)) break;
      play(ai, "SUPER_BLAST", channel, 0x201);
      if (!start_hook_called) {
        start_hook_called = true;
        call_level_hook("thrummer_super_blast_start(entity)", {e});
      }
      ++stage;
      break;
    case 1:
      if (!e->anim_finished(channel)) break;
      play(ai, "SUPER_BLAST_RELEASE", channel, 0x201);
      if (start_hook_called) {
        start_hook_called = false;
        call_level_hook("thrummer_super_blast_end(entity)", {e});
      }
      ++stage;
      break;
    case 2:
      if (!e->anim_finished(channel)) break;
      play(ai, "SUPER_BLAST_DOWN", channel, 0x205);
      // The time on the ground is drawn anew for each blast: with 3 and 1 set, a draw of 0.5 gives
      // 3.5 s.
      down_timer = drawn(down_time, down_time_var);
      ++stage;
      break;
    case 3:
      down_timer -= dt;
      if (down_timer <= 0.0f) {
        play(ai, "SUPER_BLAST_GETUP", channel, 0x201);
        ++stage;
      }
      break;
    case 4:
      if (e->anim_finished(channel)) ++stage;
      break;
    default:
      break;
  }
  return stage > 4;
}

void thrummer_super_blast_action::stop() {
  entity* e = get_entity();
  if (e != nullptr) e->kill_anim(channel);
  // Set only between the blast's start and its release, so a blast stopped in that stretch still
  // sends its end hook, and one that got further does not send it twice.
  if (start_hook_called) {
    start_hook_called = false;
    call_level_hook("thrummer_super_blast_end(entity)", {e});
  }
  set_ai_flags(get_ai(), busy_in_attack, false);
  flags &= ~RUNNING;
}

}  // namespace zv
