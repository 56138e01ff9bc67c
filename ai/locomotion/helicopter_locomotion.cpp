/*
 * Each frame kind_step first runs the engine sound timers, then steers, turns, slows and moves the
 * body, and last eases its attitude and sets the bank poses. begin_move and end_move switch the
 * gait animation, the pitch limit and a one-shot sound, which leaves a pending flag and a timer
 * that kind_step turns into the next loop. Poses and gaits go through play_mirrored, so a
 * vehicle's driver stays in time with the body. The shared flying base does the moving and the
 * attitude easing; the code here mostly supplies displacements and bank and pitch targets.
 */
#include "ai/locomotion/helicopter_locomotion.h"

#include <cmath>
#include <cstring>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

using loco_math::flat_unit;
using loco_math::pi;

constexpr float degrees_to_radians = 0.017453292f;
// Dead zone for yaw, in radians: a smaller error neither turns nor banks the body, so it doesn't
// twitch about its heading.
constexpr float two_and_a_half_degrees = 0.04363323f;
constexpr uint32_t gait_flags = 0xA05;
constexpr uint32_t bank_flags = 0x201;

sound_ifc* sound_of(entity* e) { return e != nullptr ? e->sound.get() : nullptr; }

}  // namespace

helicopter_locomotion::helicopter_locomotion(ai_component* owning_ai) : flying_locomotion(owning_ai) {
  kind = HELICOPTER;
  // The bank limit is 60 degrees and the pitch limit 15, the same as walk_pitch's default, until
  // begin_move or end_move sets the pitch limit again.
  max_bank = pi / 3.0f;
  max_pitch = pi / 12.0f;
  pitch_base_forward = true;
  jockey_speed = 10.0f;
  entity* body = get_entity();
  if (body != nullptr && body->physical.get() != nullptr) body->physical->flags &= ~physical_interface::GRAVITY;
}

helicopter_locomotion::~helicopter_locomotion() {
  // The engine must not outlive its body.
  if (loop_sound != 0) audStopSound(loop_sound);
  if (transition_sound != 0) audStopSound(transition_sound);
}

locomotion* helicopter_locomotion::clone(ai_component* new_owner) const {
  auto* copy = new helicopter_locomotion(new_owner);
  // Only settings are copied. Sound instances, pending flags and timers start fresh, since two
  // objects holding one instance id would each stop it on destruction.
  copy->walk_pitch = walk_pitch;
  copy->run_pitch = run_pitch;
  copy->copy_flying_settings(*this);
  return copy;
}

void helicopter_locomotion::handle_chunk(chunk_file& file, const pooled_string& key) {
  const char* k = key.c_str();
  float* field = nullptr;
  bool degrees = false;
  if (std::strcmp(k, "walk_pitch") == 0 || std::strcmp(k, "walk_pitch_deg") == 0) {
    field = &walk_pitch;
    // Index 10 is just past "walk_pitch": a terminator there means the value is already in
    // radians, an underscore means the "_deg" key. With "walk_pitch_deg" a value of 15 is stored
    // as about 0.262. Renaming a key means changing this index too.
    degrees = k[10] != '\0';
  } else if (std::strcmp(k, "run_pitch") == 0 || std::strcmp(k, "run_pitch_deg") == 0) {
    field = &run_pitch;
    degrees = k[9] != '\0';
  }
  if (field == nullptr) {
    flying_locomotion::handle_chunk(file, key);
    return;
  }
  float v = 0.0f;
  file.read_float(v);
  *field = degrees ? v * degrees_to_radians : v;
}

bool helicopter_locomotion::set_num(const packed_name& name, float value) {
  static const packed_name walk("WALK_PITCH"), run_p("RUN_PITCH");
  if (name == walk) {
    // Taken as radians, with no conversion. A move under way keeps its old max_pitch, because the
    // new value is copied there by begin_move or end_move; jockey_step reads it directly.
    walk_pitch = value;
  } else if (name == run_p) {
    run_pitch = value;
  } else {
    return flying_locomotion::set_num(name, value);
  }
  return true;
}

bool helicopter_locomotion::get_num(const packed_name& name, float& out) {
  static const packed_name walk("WALK_PITCH"), run_p("RUN_PITCH");
  if (name == walk) {
    out = walk_pitch;
  } else if (name == run_p) {
    out = run_pitch;
  } else {
    return flying_locomotion::get_num(name, out);
  }
  return true;
}

// ---- Engine sounds ----

bool helicopter_locomotion::play_loop(const char* group) {
  if (loop_sound != 0) audStopSound(loop_sound);
  loop_sound = 0;
  sound_ifc* s = sound_of(get_entity());
  if (s == nullptr) return false;
  // Returning true here keeps start_loop from marking the group missing just because sound is
  // switched off; loop_sound stays 0.
  if (!sound_ifc::all_sounds_enabled()) return true;
  sound_entry* played = s->play_3d_sound_grp_looped(packed_name(group), 0.0f, 1.0f);
  if (played == nullptr || played->instance == 0) {
    loop_volume = loop_fade = 0.0f;
    return false;
  }
  loop_sound = played->instance;
  loop_volume = 0.0f;
  // A positive fade makes kind_step raise the volume from 0 each frame until it reaches 1, where
  // the fade is set back to 0.
  loop_fade = 1.0f;
  audSetSoundParam(loop_sound, AUD_PARAM_VOLUME, 0.0f);
  return true;
}

bool helicopter_locomotion::play_transition(const char* group) {
  if (transition_sound != 0) audStopSound(transition_sound);
  transition_sound = 0;
  sound_ifc* s = sound_of(get_entity());
  if (s == nullptr) return false;
  if (!sound_ifc::all_sounds_enabled()) return true;
  sound_entry* played = s->play_3d_sound_grp(packed_name(group), 1.0f, 1.0f);
  if (played == nullptr) return false;
  transition_sound = played->instance;
  return true;
}

void helicopter_locomotion::start_transition(const char* group, bool& missing, bool& pending, float time) {
  // A group already marked missing isn't tried again, but the timer below still runs, so the
  // following loop comes in after the same delay.
  if (!missing) missing = !play_transition(group);
  // All four flags are cleared before the caller's own is set. pending refers to one of them, so
  // the other order would lose the request and no loop would follow.
  pending_accel = pending_decel = pending_turbo_accel = pending_turbo_decel = false;
  pending = true;
  transition_time = time;
}

void helicopter_locomotion::start_accel_sound() { start_transition("accel", missing_accel, pending_accel, 0.35f); }
void helicopter_locomotion::start_decel_sound() { start_transition("decel", missing_decel, pending_decel, 0.35f); }
void helicopter_locomotion::start_turbo() {
  start_transition("turbo_accel", missing_turbo_accel, pending_turbo_accel, 0.75f);
}
void helicopter_locomotion::end_turbo() {
  start_transition("turbo_decel", missing_turbo_decel, pending_turbo_decel, 0.35f);
}

void helicopter_locomotion::start_loop(const char* group, bool& missing) {
  // The old loop is stopped here as well as in play_loop, because play_loop isn't called for a
  // missing group and the previous engine loop would otherwise keep running.
  if (loop_sound != 0) audStopSound(loop_sound);
  loop_sound = 0;
  if (!missing) missing = !play_loop(group);
  pending_accel = pending_decel = pending_turbo_accel = pending_turbo_decel = false;
  transition_time = 0.0f;
}

void helicopter_locomotion::loop_hover() { start_loop("hover", missing_hover); }
void helicopter_locomotion::loop_fly() { start_loop("fly", missing_fly); }
void helicopter_locomotion::loop_turbo() { start_loop("turbo", missing_turbo); }

// ---- Animations ----

entity_anim* helicopter_locomotion::play_mirrored(int channel, const char* set, uint32_t flags, bool always_prefixed,
                                                 float timescale) {
  entity* body = get_entity();
  if (owner == nullptr || body == nullptr) return nullptr;
  entity_anim* mine = owner->play_anim(packed_name(set), channel, flags, nullptr, nullptr, nullptr, nullptr, false)
                          ? body->get_anim(channel)
                          : nullptr;
  // A negative timescale leaves the animation's own rate alone, as the gaits ask; the bank poses
  // pass 0 and are placed by hand in bank_pose.
  if (mine != nullptr && timescale >= 0.0f) mine->set_timescale(timescale);
  if (ai_component* driver = driver_ai()) {
    const pooled_string& prefix = owner->vehicle_link->name;
    // With a link named "cab", "FLY" becomes "cab_FLY". With an empty name a gait stays "FLY",
    // while a pose becomes "_BANK_LEFT".
    const std::string name =
        prefix.empty() && !always_prefixed ? std::string(set) : std::string(prefix.c_str()) + "_" + set;
    if (driver->play_anim(packed_name(name.c_str()), channel, flags, nullptr, nullptr, nullptr, nullptr, false) &&
        mine != nullptr) {
      if (entity_anim* theirs = driver->owner->get_anim(channel)) {
        if (timescale >= 0.0f) theirs->set_timescale(timescale);
        // The driver's animation takes the body's current time so that both show the same phase.
        // If the body's own animation failed, the driver still plays but isn't synchronised.
        theirs->set_time(mine->time);
      }
    }
  }
  return mine;
}

void helicopter_locomotion::begin_move() {
  flying_locomotion::begin_move();
  play_mirrored(2, "FLY", gait_flags, false, -1.0f);
  entity* body = get_entity();
  if (body != nullptr && body->physical.get() != nullptr) body->physical->flags &= ~physical_interface::GRAVITY;
  start_accel_sound();
  // The limit is chosen once at the start of the move, so a later change of run doesn't alter the
  // pitch until the next begin_move.
  max_pitch = run ? run_pitch : walk_pitch;
}

void helicopter_locomotion::end_move() {
  play_mirrored(2, "HOVER", gait_flags, false, -1.0f);
  max_pitch = walk_pitch;
  start_decel_sound();
  flying_locomotion::end_move();
}

void helicopter_locomotion::release_move_anims(bool force) {
  if (move_anims_released && !force) return;
  flying_locomotion::release_move_anims(force);
  if (entity_anim* hover = play_mirrored(2, "HOVER", gait_flags, false, -1.0f)) hover->frame_advance(0.0f, false);
}

void helicopter_locomotion::jockey_step(const vector3d& direction, float dt) {
  flying_locomotion::jockey_step(direction, dt);
  entity* body = get_entity();
  if (body == nullptr) return;
  const po* m = body->get_abs_po();
  const vector3d x_flat = flat_unit(vector3d(m->m[0], m->m[1], m->m[2]));
  const vector3d z_flat = flat_unit(vector3d(m->m[8], m->m[9], m->m[10]));
  // The stick direction is split along the body's level side and forward axes. Half deflection
  // sideways gives half of max_bank, 30 degrees at the defaults. kind_step leaves these targets
  // alone while jockeying.
  target_bank = max_bank * bank_mod * vector3d_dot(direction, x_flat);
  target_pitch = pitch_base_forward ? -walk_pitch * vector3d_dot(direction, z_flat) : walk_pitch * direction.y;
}

// ---- Frame step ----

float helicopter_locomotion::speed_factor(float e, float dist) const {
  // Each branch starts at full speed at its threshold angle and falls linearly, and the final line
  // stops it at 0. Avoiding, or within 15 units, it runs from 10 degrees to 0 at 55, so 32.5 gives
  // 0.5. Beyond 30 units and off by 60 degrees, running gives 1 - 30/60 = 0.5 and walking 1 -
  // 30/150 = 0.8. The branches are tested in order, and angles below an earlier threshold can
  // still reach the last one.
  float f = 1.0f;
  if (!cruising && avoiding && e > pi / 18.0f) {
    f = 1.0f - (e - pi / 18.0f) * 4.0f / pi;
  } else if (!cruising && dist <= 15.0f && e > pi / 18.0f) {
    f = 1.0f - (e - pi / 18.0f) * 4.0f / pi;
  } else if (!cruising && dist > 30.0f && e > pi / 6.0f) {
    f = 1.0f - (e - pi / 6.0f) / (run ? pi / 3.0f : 5.0f * pi / 6.0f);
  } else if ((cruising || dist > 10.0f) && e > pi / 12.0f) {
    f = 1.0f - (e - pi / 12.0f) / (run ? pi / 12.0f : pi / 4.0f);
  }
  return f < 0.0f ? 0.0f : f;
}

// Returns true when there is nothing left to do: no body, no move, or the waypoint reached this
// frame. A cruising move has no destination and so returns false.
bool helicopter_locomotion::kind_step(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return true;

  transition_time = std::fmax(0.0f, transition_time - dt);
  // At most one flag is set, and the loop call clears it, so each transition starts its loop once.
  if (transition_time == 0.0f) {
    if (pending_accel) {
      loop_fly();
    } else if (pending_decel) {
      loop_hover();
    } else if (pending_turbo_accel) {
      loop_turbo();
    } else if (pending_turbo_decel) {
      if (moving) {
        loop_fly();
      } else {
        loop_hover();
      }
    }
  }
  if (loop_sound != 0 && loop_fade != 0.0f) {
    loop_volume += 0.5f * loop_fade * dt;
    if (loop_volume >= 1.0f) {
      loop_volume = 1.0f;
      loop_fade = 0.0f;
    }
    audSetSoundParam(loop_sound, AUD_PARAM_VOLUME, loop_volume);
  }
  // The sound timers above have already advanced, so a held body still fades its engine loop;
  // steering, moving and banking are skipped.
  if (physics_holds_body()) return false;

  bool arrived = true;
  const vector3d p = body->get_abs_position();
  bool moved_on = false;  // the move of steps 7 to 13 runs
  if (!moving) {
    if (!jockeying) target_bank = target_pitch = 0.0f;
    last_position = p;
    // Even an idle body goes through fly_move, so its accel and decel limits also apply to coming
    // to rest.
    fly_move(vector3d(0.0f, 0.0f, 0.0f), dt);
  } else {
    arrived = false;
    moved_on = true;
    if (!cruising) {
      steer_toward_target(p);
      if (reached_waypoint(move_target, p, move_start, move_radius, xz_movement)) {
        arrived = true;
        // On arrival the turn and the move are skipped, but the attitude and bank code below still
        // runs.
        moved_on = false;
      }
    } else {
      avoiding = false;
    }
    if (moved_on) last_position = p;
  }

  if (moved_on) {
    // While cruising, yaw only chooses the bank; the rotation below is for steered moves.
    const float yaw = !cruising ? yaw_to_point(steer_point) : (turning ? yaw_to_direction(face_dir) : 0.0f);
    if (std::fabs(yaw) <= two_and_a_half_degrees) {
      target_bank = 0.0f;
    } else {
      if (!cruising) {
        const float dx = move_target.x - p.x, dz = move_target.z - p.z;
        const float beyond = dx * dx + dz * dz - move_radius * move_radius;
        // beyond is the squared distance left outside the move radius, so the turn limit rises
        // near the goal and keeps the body from circling it: 100 gives a factor of 1.01, 0.5 gives
        // 3. Inside the radius it is 1, which also avoids dividing by zero.
        const float k = beyond > 0.0f ? 1.0f / beyond + 1.0f : 1.0f;
        const float limit = k * turn_rate * dt;
        rotate_yaw(std::fmax(-limit, std::fmin(limit, yaw)));
      }
      // Up to 15 degrees off, the body turns level; past that it asks for full bank, with the sign
      // opposite to yaw's. attitude_step does the easing.
      target_bank = std::fabs(yaw) <= pi / 12.0f ? 0.0f : (yaw >= 0.0f ? -bank_mod * max_bank : bank_mod * max_bank);
    }

    vector3d d = !cruising ? steer_point - p : facing_target;
    if (xz_movement) {
      d.y = 0.0f;
      if (cruising) d.normalize();
    }
    const float dist = d.length();
    update_forces(dt);
    // The distance test guards the division by dist below. Physics mode doesn't divide by it and
    // needs a positive speed instead.
    if (!((!physics_mode && dist <= 1e-05f) || (physics_mode && speed <= 0.0f))) {
      vector3d displacement;
      if (physics_mode) {
        displacement = velocity * dt;
      } else {
        float step = (run ? run_speed : walk_speed) * speed_modifier * dt;
        // Capping the step at the remaining distance keeps a fast frame from overshooting the
        // steering point.
        if (!cruising) step = std::fmin(step, dist);
        const float e = std::fabs(!cruising ? yaw_to_point(steer_point) : yaw_to_direction(facing_target));
        displacement = d * (step * speed_factor(e, dist) / dist);
        if (pitch_base_forward) {
          target_pitch = -max_pitch;
        } else {
          vector3d n = displacement;
          n.normalize();
          target_pitch = max_pitch * n.y;
        }
        // Nose first: the horizontal part goes along the body's facing.
        const float horizontal = std::sqrt(displacement.x * displacement.x + displacement.z * displacement.z);
        const vector3d nose = flat_unit(body->get_abs_po()->get_z_facing());
        // Length is kept and only heading changes: (3, 1, 4) has a horizontal length of 5, so with
        // the nose along +z it becomes (0, 1, 5). speed_factor keeps this small while the nose
        // points elsewhere.
        displacement = vector3d(nose.x * horizontal, displacement.y, nose.z * horizontal);
      }
      fly_move(displacement, dt);
      if (dt > 0.0f) {
        // Taken from what fly_move really did, since limits and collisions may have shortened the
        // requested displacement.
        velocity = move_velocity;
        speed = velocity.length();
        clamp_speed();
      } else {
        velocity = vector3d(0.0f, 0.0f, 0.0f);
        speed = 0.0f;
      }
      update_region(body->get_primary_region(), last_position, body->get_abs_position());
    }
  }

  const float b0 = current_bank;
  attitude_step(dt);

  const float full = std::fabs(max_bank);
  // Two thresholds give one sound per bank. At a max_bank of 60 degrees it fires once the bank
  // passes 15 with a target of at least 39, and rearms only when the bank is back within 15.
  if (std::fabs(current_bank) <= 0.25f * full) {
    bank_sound_armed = true;
  } else if (bank_sound_armed && std::fabs(target_bank) >= 0.65f * full) {
    if (target_bank > 0.0f) {
      if (!missing_bank_right) missing_bank_right = !play_transition("bank_right");
    } else {
      if (!missing_bank_left) missing_bank_left = !play_transition("bank_left");
    }
    // The bank sound has replaced any transition still playing, so a pending loop is let in on the
    // next step instead of waiting out the old timer.
    transition_time = 0.0f;
    bank_sound_armed = false;
  }
  if (animation_banking && current_bank != b0) bank_pose(b0);
  return arrived;
}

void helicopter_locomotion::bank_pose(float b0) {
  entity* body = get_entity();
  ai_component* driver = driver_ai();
  if (current_bank == 0.0f) {
    body->kill_anim(3);
    if (driver != nullptr) driver->owner->kill_anim(3);
    return;
  }
  // The pose is started only when the bank leaves zero or changes sides; on other frames the
  // running animation is just moved to a new time.
  if ((b0 >= 0.0f && current_bank < 0.0f) || (b0 <= 0.0f && current_bank > 0.0f)) {
    play_mirrored(3, current_bank > 0.0f ? "BANK_RIGHT" : "BANK_LEFT", bank_flags, true, 0.0f);
  }
  // Bank share becomes animation time: 30 of 60 degrees shows the halfway frame. The 0.99 cap
  // keeps the pose short of its end time even at full bank.
  const float ratio = std::fmin(0.99f, std::fabs(current_bank) / std::fabs(max_bank));
  for (entity* e : {body, driver != nullptr ? driver->owner : nullptr}) {
    if (e == nullptr || e->anim_finished(3)) continue;
    if (entity_anim* a = e->get_anim(3)) a->set_time(a->end_time * ratio);
  }
}

}  // namespace zv
