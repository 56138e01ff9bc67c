/*
 * Flies a body by setting its position directly and blends two animations to suit the motion.
 * kind_step turns the body, works out a displacement from the steepness of the course, slides it
 * along walls and hands the distance really covered to update_flight_animation. That turns the
 * motion into a smoothed steepness, from which come the pair of animations and their weights, and
 * restart_flight_animation runs only when the pair changes or the channel needs starting. The
 * settings are described by two tables that file reading and named values share.
 */
#include "ai/locomotion/winged_locomotion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

using loco_math::clamp_abs;
using loco_math::pi;

// Within this angle of its course the body neither turns nor banks, which keeps it from twitching
// about the exact heading.
constexpr float two_and_a_half_degrees = 0.04363323f;
constexpr uint32_t flight_flags = 0xA05;

// The steepness of a direction: 0 level, 0.5 at 45 degrees, 1 straight up or down.
float steepness_of(const vector3d& d) { return (std::fabs(d.y) - std::sqrt(d.x * d.x + d.z * d.z)) * 0.5f + 0.5f; }

}  // namespace

// Indexed by the FLY_ values held in anim_a and anim_b, so the order must match the enum.
const char* const winged_locomotion::flight_anims[8] = {
    "FLY_IDLE", "FLY_FORWARD", "FLY_FORWARD_FLAP", "FLY_FORWARD_45_UP", "FLY_FORWARD_45_DOWN",
    "FLY_ASCEND", "FLY_DESCEND", "FLY_BACKWARD"};

winged_locomotion::winged_locomotion(ai_component* owning_ai) : flying_locomotion(owning_ai) {
  kind = WINGED;
  max_pitch = 0.0f;
  entity* body = get_entity();
  // kind_step works out the vertical movement itself, so gravity must not pull on the body as
  // well.
  if (body != nullptr && body->physical.get() != nullptr) body->physical->flags &= ~physical_interface::GRAVITY;
}

// Only settings are carried over. The weights, loop count, vertical step and current pair start at
// their defaults, and a new setting has to be added here as well as to the tables below.
locomotion* winged_locomotion::clone(ai_component* new_owner) const {
  auto* copy = new winged_locomotion(new_owner);
  copy->blend_speed = blend_speed;
  copy->air_brakes = air_brakes;
  copy->forward_speed = forward_speed;
  copy->backward_speed = backward_speed;
  copy->up_speed = up_speed;
  copy->down_speed = down_speed;
  copy->turn_factor = turn_factor;
  copy->min_flap_loop = min_flap_loop;
  copy->flap_loop_mod = flap_loop_mod;
  copy->soar_loop_mod = soar_loop_mod;
  copy->copy_flying_settings(*this);
  return copy;
}

namespace {

// The member pointer lets one row serve the file key, the named write and the named read.
struct winged_float {
  const char* key;
  const char* name;
  float winged_locomotion::*field;
};
const winged_float winged_floats[] = {
    {"blend_speed", "BLEND_SPEED", &winged_locomotion::blend_speed},
    {"air_brakes", "AIR_BRAKES", &winged_locomotion::air_brakes},
    {"forward_speed", "FORWARD_SPEED", &winged_locomotion::forward_speed},
    {"backward_speed", "BACKWARD_SPEED", &winged_locomotion::backward_speed},
    {"up_speed", "UP_SPEED", &winged_locomotion::up_speed},
    {"down_speed", "DOWN_SPEED", &winged_locomotion::down_speed},
    {"turn_factor", "TURN_FACTOR", &winged_locomotion::turn_factor},
};

struct winged_int {
  const char* key;
  const char* name;
  int32_t winged_locomotion::*field;
  int32_t floor;  // the least a named-value write leaves
};
// The floors apply to set_num alone. handle_chunk holds all three to at least 1, while a named
// write may leave min_flap_loop at 0 or below, which allows a switch from the first completed
// loop.
const winged_int winged_ints[] = {
    {"min_flap_loop", "MIN_FLAP_LOOP", &winged_locomotion::min_flap_loop, INT32_MIN},
    {"flap_loop_mod", "FLAP_LOOP_MOD", &winged_locomotion::flap_loop_mod, 1},
    {"soar_loop_mod", "SOAR_LOOP_MOD", &winged_locomotion::soar_loop_mod, 1},
};

}  // namespace

// A matched key takes exactly one value from the file and returns. Other keys are passed on
// unread, so the base can read their values.
void winged_locomotion::handle_chunk(chunk_file& file, const pooled_string& key) {
  const char* k = key.c_str();
  for (const winged_float& f : winged_floats) {
    if (std::strcmp(k, f.key) == 0) {
      file.read_float(this->*f.field);
      return;
    }
  }
  for (const winged_int& i : winged_ints) {
    if (std::strcmp(k, i.key) == 0) {
      int32_t v = 0;
      file.read_int(v);
      this->*i.field = std::max(1, v);
      return;
    }
  }
  flying_locomotion::handle_chunk(file, key);
}

bool winged_locomotion::set_num(const packed_name& name, float value) {
  for (const winged_float& f : winged_floats) {
    if (name == packed_name(f.name)) {
      this->*f.field = value;
      return true;
    }
  }
  for (const winged_int& i : winged_ints) {
    if (name == packed_name(i.name)) {
      // The fraction is cut before the floor is applied: 4.9 is stored as 4, and 0.5 for a loop
      // modulus becomes 0 and is then raised to 1.
      this->*i.field = std::max(i.floor, ftol_truncate(value));
      return true;
    }
  }
  return flying_locomotion::set_num(name, value);
}

bool winged_locomotion::get_num(const packed_name& name, float& out) {
  for (const winged_float& f : winged_floats) {
    if (name == packed_name(f.name)) {
      out = this->*f.field;
      return true;
    }
  }
  for (const winged_int& i : winged_ints) {
    if (name == packed_name(i.name)) {
      out = static_cast<float>(this->*i.field);
      return true;
    }
  }
  return flying_locomotion::get_num(name, out);
}

bool winged_locomotion::goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) {
  if (!flying_locomotion::goto_point(point, radius, run_to, use_path, force)) return false;
  // Holds until the next update_flight_animation, which sets hovering again from the measured
  // motion.
  hovering = !moving;
  return true;
}

bool winged_locomotion::kind_step(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return true;
  // False keeps the move open while physics has the body; position, animation and attitude are all
  // left alone.
  if (physics_holds_body()) return false;
  bool arrived = true;
  const vector3d p = body->get_abs_position();
  if (!moving) {
    target_bank = 0.0f;
    last_position = p;
    // The body does not move here. The remembered vertical step fades to 0, so a move begun soon
    // after starts from what is left of it: with the default brakes and dt 0.1, 0.03 becomes
    // 0.0175.
    vertical_step = air_brakes > 0.0f ? vertical_step - clamp_abs(vertical_step, air_brakes * mods.air_brakes * dt) : 0.0f;
  } else {
    arrived = false;
    bool travel = true;
    if (!cruising) {
      steer_toward_target(p);
      if (reached_waypoint(move_target, p, move_start, move_radius, xz_movement)) {
        arrived = true;
        travel = false;
      }
    }
    if (travel) {
      last_position = p;
      // While cruising this angle only decides the bank, since the turn below is for moves with a
      // target.
      const float yaw = !cruising ? yaw_to_point(steer_point) : (turning ? yaw_to_direction(face_dir) : 0.0f);
      if (std::fabs(yaw) <= two_and_a_half_degrees) {
        target_bank = 0.0f;
      } else {
        const float dx = move_target.x - p.x, dz = move_target.z - p.z;
        const float flat2 = dx * dx + dz * dz;
        // Within one unit of the target in x and z the heading is kept, because the angle to a
        // point so close swings widely with each step.
        if (!cruising && flat2 > 1.0f) {
          const float beyond = flat2 - move_radius * move_radius;
          // Turns quicken near the target: 3 units away with radius 1 gives 1 + 1/8 = 1.125. At or
          // inside the radius the factor is 1, which avoids dividing by zero or a negative number.
          const float k = beyond > 0.0f ? 1.0f / beyond + 1.0f : 1.0f;
          const float limit = turn_factor * mods.turn_factor * k * turn_rate * dt;
          rotate_yaw(std::fmax(-limit, std::fmin(limit, yaw)));
        }
        // Up to 15 degrees the body turns flat; beyond that the full bank is asked for, with its
        // sign opposite to the yaw.
        target_bank = std::fabs(yaw) <= pi / 12.0f ? 0.0f : (yaw >= 0.0f ? -bank_mod * max_bank : bank_mod * max_bank);
      }

      const po* m = body->get_abs_po();
      // Cruising follows the nose with its vertical part removed, so it flies level.
      vector3d d = !cruising ? steer_point - p : vector3d(m->m[8], 0.0f, m->m[10]);
      if (cruising) d.normalize();
      if (xz_movement) {
        d.y = 0.0f;
        if (cruising) d.normalize();
      }
      const float len = d.length();
      if (len > 1e-05f) {
        if (!cruising) d = d * (1.0f / len);
        const float s = steepness_of(d);
        const float v = d.y > 0.0f ? up_speed * mods.up_speed : down_speed * mods.down_speed;
        // With the default speeds a level course gives 10 units a second, a climb at 45 degrees 10
        // * 0.5 + 4 * 0.5 = 7, and a straight dive 8.
        float step = (forward_speed * mods.forward_speed * (1.0f - s) + v * s) * dt * speed_modifier;
        if (!cruising) step = std::fmin(step, len);
        vector3d displacement = d * step;
        // The horizontal part along the nose; the vertical part eased by the air brakes.
        const vector3d nose = [&] {
          vector3d z(m->m[8], 0.0f, m->m[10]);
          z.normalize();
          return z;
        }();
        const float horizontal = std::sqrt(displacement.x * displacement.x + displacement.z * displacement.z);
        float y = displacement.y;
        // The change from the last vertical step is limited, not the step itself. With the default
        // brakes and dt 0.1 it may change by 0.0125, so a climb from level flight builds up over
        // several frames. Brakes of 0 or less take the wanted step at once.
        if (air_brakes > 0.0f) y = vertical_step + clamp_abs(y - vertical_step, air_brakes * mods.air_brakes * dt);
        vertical_step = y;
        displacement = vector3d(nose.x * horizontal, y, nose.z * horizontal);
        const float radius = body->get_radius() > 0.0f ? 0.75f * body->get_radius() : 1.0f;
        // slide_move changes displacement in place, so the position and the recorded motion below
        // use what the walls allow. vertical_step keeps the value from before the slide.
        slide_move(displacement, radius);
        body->set_abs_position(p + displacement);
        body->record_frame_motion(displacement, dt);
        update_region(body->get_primary_region(), last_position, body->get_abs_position());
      }
    }
  }
  // Measured from the positions, so a body held up by a wall is animated by its real movement. A
  // body that is not moving gives zero, which means hovering.
  update_flight_animation(body->get_abs_position() - last_position, dt);
  attitude_step(dt);
  return arrived;
}

void winged_locomotion::update_flight_animation(const vector3d& motion, float dt) {
  entity* body = get_entity();
  if (body == nullptr) return;
  const float length = motion.length();
  // Hovering counts as straight up: the steepness then heads for 1, where FLY_IDLE has the whole
  // weight.
  vector3d u(0.0f, 1.0f, 0.0f);
  hovering = length < 0.001f;
  if (!hovering) u = motion * (1.0f / length);

  entity_anim* playing = body->get_anim(2);
  bool restart = playing == nullptr || body->anim_finished(2);

  const float g = steepness_of(u);
  const float target = u.y > 0.0f ? g : -g;
  // Runs from -1 (dive) through 0 (level) to 1 (climb or hover). At the default blend speed going
  // from 0 to 1 takes about 1.33 seconds.
  steepness += clamp_abs(target - steepness, blend_speed * mods.blend_speed * dt);

  const int32_t old_a = anim_a, old_b = anim_b;
  const float mag = std::fabs(steepness);
  if (mag >= 0.5f) {
    // Steepness 0.75 gives FLY_ASCEND half the weight. At 0.5 the 45 degree animation has all of
    // it, as it does just below 0.5 in the other branch, so changing pairs causes no jump in the
    // pose.
    weight_b = (mag - 0.5f) * 2.0f;
    anim_b = steepness >= 0.0f ? (hovering ? FLY_IDLE : FLY_ASCEND) : FLY_DESCEND;
    anim_a = steepness >= 0.0f ? FLY_FORWARD_45_UP : FLY_FORWARD_45_DOWN;
  } else {
    weight_b = mag * 2.0f;
    // The pick between soaring and flapping is kept while flight stays level; picking on each
    // frame would restart the channel again and again.
    if (anim_a != FLY_FORWARD && anim_a != FLY_FORWARD_FLAP) {
      anim_a = (zv_rand() & 1) != 0 ? FLY_FORWARD : FLY_FORWARD_FLAP;
      loop_count = 0;
    }
    anim_b = steepness >= 0.0f ? FLY_FORWARD_45_UP : FLY_FORWARD_45_DOWN;
  }
  // A new pair has to be played from the start of the call chain, since the blend update below
  // changes weights only.
  if (anim_a != old_a || anim_b != old_b) restart = true;
  weight_a = 1.0f - weight_b;

  if (!restart) {
    const bool wrapped = playing->time < last_flight_time;
    last_flight_time = playing->time;
    if ((anim_a == FLY_FORWARD || anim_a == FLY_FORWARD_FLAP) && wrapped) {
      ++loop_count;
      if (loop_count >= min_flap_loop) {
        const bool soaring = anim_a == FLY_FORWARD;
        const int32_t modulus = std::max(1, soaring ? flap_loop_mod : soar_loop_mod);
        // With the defaults, soaring switches after its third loop with 4 chances in 15 and
        // flapping with 4 in 10. The chance grows with each loop and becomes certain at 14 and 9
        // loops.
        if (zv_rand() % modulus <= loop_count) {
          anim_a = soaring ? FLY_FORWARD_FLAP : FLY_FORWARD;
          loop_count = 0;
          restart = true;
        }
      }
    }
    if (!restart) {
      if (owner != nullptr) owner->set_anim_blend(2, weight_a, weight_b);
      if (ai_component* driver = driver_ai()) driver->set_anim_blend(2, weight_a, weight_b);
      return;
    }
  }
  restart_flight_animation();
}

// The caller must have checked that there is a body.
void winged_locomotion::restart_flight_animation() {
  entity* body = get_entity();
  entity_anim* old = body->get_anim(2);
  // The time is read before kill_anim ends the animation. The new pair starts at it, so the wings
  // carry on from the same point, and last_flight_time takes it too, so the restart is not counted
  // as a loop.
  const float t = old != nullptr ? old->time : 0.0f;
  body->kill_anim(2);
  ai_component* driver = driver_ai();
  if (driver != nullptr) driver->owner->kill_anim(2);
  last_flight_time = t;

  auto play = [&](entity* e, const char* a, const char* b) {
    if (e == nullptr || e->anim == nullptr) return;
    const pooled_string name_a = e->anim->choose_anim(packed_name(a), nullptr, nullptr, nullptr, nullptr);
    const pooled_string name_b = e->anim->choose_anim(packed_name(b), nullptr, nullptr, nullptr, nullptr);
    // Both names are needed for a blend. If either is missing nothing is played on the channel,
    // which has already been killed.
    if (name_a.empty() || name_b.empty()) return;
    e->play_anim_blend(2, name_a, name_b, weight_a, weight_b, t, flight_flags, -1);
  };
  play(body, flight_anims[anim_a], flight_anims[anim_b]);
  if (driver != nullptr) {
    // Relies on driver_ai giving a driver only when the owner has a vehicle link. A link named
    // BIKE makes the driver play BIKE_FLY_IDLE where the body plays FLY_IDLE; an empty name adds
    // no underscore.
    const pooled_string& prefix = owner->vehicle_link->name;
    const std::string lead = prefix.empty() ? std::string() : std::string(prefix.c_str()) + "_";
    play(driver->owner, (lead + flight_anims[anim_a]).c_str(), (lead + flight_anims[anim_b]).c_str());
  }
}

}  // namespace zv
