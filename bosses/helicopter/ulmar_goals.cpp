/*
 * Decides when and from where the helicopter attacks. Each goal scores itself in compute_priority,
 * and its think reads the target's position anew, gives the AI component a destination or a turn,
 * and starts guns and rockets as actions on its own list. The attacks span many frames, so each
 * goal keeps its progress in stage numbers and timers, which activate resets. Arrival comes back
 * through the owner's DESTINATION_REACHED flag, which moves the strafe and the hover-fire on to
 * their next step.
 */
#include "bosses/helicopter/ulmar_goals.h"

#include <algorithm>
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "bosses/helicopter/ulmar_actions.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "world/collision/world_queries.h"

namespace zv {

namespace {

constexpr vector3d world_up{0.0f, 1.0f, 0.0f};
constexpr uint32_t terrain_only = 0x1;

// Stops at 0, so a timer that has run out stays due until it is set again.
void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

bool reached(const ai_component& ai) { return (ai.flags & ai_interface::DESTINATION_REACHED) != 0; }

}  // namespace

// --- ulmar_goal -------------------------------------------------------------------------------------

entity* ulmar_goal::live_target() const {
  entity* t = owner->get_target();
  return t != nullptr && t->is_alive() ? t : nullptr;
}

int32_t ulmar_goal::start_machine_gun(float duration) {
  auto* gun = ulmar_machine_gun_action::cache::acquire(this);
  // The action's start does not set duration, so it is written here on every use; the rocket
  // starters do the same with their fields.
  gun->duration = duration;
  return start_action(gun);
}

void ulmar_goal::start_rockets(bool homing, int32_t count) {
  auto* salvo = ulmar_rocket_action::cache::acquire(this);
  salvo->homing = homing;
  salvo->count = count;
  start_action(salvo);
}

void ulmar_goal::start_strafe_rockets(int32_t count) {
  auto* salvo = ulmar_strafe_rocket_action::cache::acquire(this);
  salvo->count = count;
  start_action(salvo);
}

void ulmar_goal::turn_toward(const vector3d& point, float dt) {
  const float rate = owner->loco != nullptr ? owner->loco->turn_rate : fallback_turn_rate;
  const float limit = rate * dt;
  // With the fallback rate of 5 and dt 0.05 the limit is 0.25 rad, so a point 1 rad off takes
  // several frames. The rate and dt must not be negative, or the clamp bounds would cross.
  owner->rotate_yaw(std::clamp(owner->yaw_to_point(point), -limit, limit), false);
}

bool ulmar_goal::ground_below(entity& e, const vector3d& down) {
  const vector3d at = e.get_abs_position();
  vector3d hit, normal;
  // The reach is multiplied by down, so down has to be a unit vector for the 2.5 m to hold.
  return world_segment_query(at, at + down * ground_reach, e.get_primary_region(), terrain_only, hit, normal, nullptr,
                             nullptr);
}

ai_action* ulmar_goal::listed(int32_t id) const {
  if (id == 0) return nullptr;
  for (ai_action* a : actions) {
    if (a->id == id) return a;
  }
  return nullptr;
}

// --- ulmar_strafe_goal ------------------------------------------------------------------------------

ulmar_strafe_goal::ulmar_strafe_goal(ai_component* owning_ai) : ulmar_goal(owning_ai) {
  type_name = packed_name("ULMAR_STRAFE");
}

vector3d ulmar_strafe_goal::position_check(const vector3d& p, const vector3d& start, level_region_entry* region) {
  vector3d stop;
  if (world_sphere_sweep(p, check_radius, vector3d(0.0f, 0.0f, 0.0f), region, stop, false)) return p;
  vector3d hit, normal;
  if (!world_segment_query(start, p, region, terrain_only, hit, normal, nullptr, nullptr)) return p;
  // The stand-off follows the surface normal, not the flight line: a hit at (10, 15, 0) with
  // normal (-1, 0, 0) gives (5, 15, 0).
  return hit + normal * obstacle_stand_off;
}

float ulmar_strafe_goal::compute_priority(float) {
  if (strafe_stage == STRAFING) return priority = 1.0f;
  entity* t = live_target();
  // Outside a pass the score is 0.75, above the hover-fire's 0.7 and the hunt's 0.65. A target
  // more than 2.5 m above the terrain scores 0 here.
  priority = t != nullptr && ground_below(*t, world_up * -1.0f) ? 0.75f : 0.0f;
  return priority;
}

float ulmar_strafe_goal::think(float dt) {
  entity* target = live_target();
  entity* heli = get_entity();
  if (target == nullptr || heli == nullptr) return priority;
  const vector3d at = target->get_abs_position();
  // One stage is handled per call; a stage set here is first acted on in the next think.
  switch (strafe_stage) {
    case WAIT:
      wait_timer -= dt;
      if (wait_timer <= 0.0f) strafe_stage = POSITION;
      break;
    case POSITION: {
      // The angle covers -pi to pi, so a pass can begin on any side. Angle 0 gives direction (0,
      // 0, 1), and a target at the origin then gives a start point of (0, 15, 60).
      const float angle = 3.1415927f * zv_rand_signed();
      const vector3d direction(std::sin(angle), 0.0f, std::cos(angle));
      vector3d p = at + direction * start_distance;
      p.y = at.y + start_height;
      p = position_check(p, at + world_up * start_height, target->get_primary_region());
      owner->goto_point(p, arrival_radius, true, false, false);
      strafe_stage = RUN_IN;
      break;
    }
    case RUN_IN: {
      if (!reached(*owner)) break;
      vector3d d = at - heli->get_abs_position();
      d.y = 0.0f;
      const float l2 = d.length2();
      // Straight above the target there is no horizontal direction, so the last one is kept, at
      // first +z.
      if (l2 > 1e-10f) strafe_direction = d * (1.0f / std::sqrt(l2));
      // The run ends past the target, so the helicopter flies over it. From (0, 15, 60) with the
      // target at the origin the direction is (0, 0, -1) and the end point (0, 2, -30).
      vector3d p = at + strafe_direction * run_beyond;
      p.y = at.y + run_height;
      p = position_check(p, heli->get_abs_position(), heli->get_primary_region());
      owner->goto_point(p, arrival_radius, true, false, false);
      rockets_fired = false;
      strafe_stage = STRAFING;
      break;
    }
    case STRAFING: {
      if (reached(*owner)) {
        strafe_stage = WAIT;
        // No pause between passes: the next think goes straight on to POSITION.
        wait_timer = 0.0f;
        if (machine_gun != 0) release_action_id(machine_gun);
        machine_gun = 0;
        break;
      }
      const bool ahead = owner->within_yaw_of_point(at, view_cone);
      // The gun also fires at a target behind the helicopter when it is within 30; the distance is
      // compared squared, against 900.
      if (ahead || (at - heli->get_abs_position()).length2() <= gun_reach * gun_reach) {
        if (listed(machine_gun) == nullptr) machine_gun = start_machine_gun(-1.0f);
        // One salvo per pass, and only with the target in the cone. The flag is cleared when the
        // next run begins.
        if (!rockets_fired && ahead) {
          rockets_fired = true;
          start_strafe_rockets(4);
        }
      }
      break;
    }
    default: break;
  }
  return ai_goal::think(dt);
}

void ulmar_strafe_goal::activate() {
  ai_goal::activate();
  strafe_stage = WAIT;
  wait_timer = 0.0f;
}

void ulmar_strafe_goal::deactivate() {
  ai_goal::deactivate();
  // The new destination is the helicopter's own position, so it does not fly on to the end of the
  // run.
  if (entity* heli = get_entity()) owner->goto_point(heli->get_abs_position(), 3.0f, false, false, false);
  machine_gun = 0;
  rockets_fired = false;
  // Leaving STRAFING here matters: compute_priority would otherwise go on answering 1.0 for a goal
  // that is no longer active.
  strafe_stage = WAIT;
}

// --- ulmar_hover_fire_goal --------------------------------------------------------------------------

ulmar_hover_fire_goal::ulmar_hover_fire_goal(ai_component* owning_ai) : ulmar_goal(owning_ai) {
  type_name = packed_name("ULMAR_HOVER_FIRE");
}

float ulmar_hover_fire_goal::compute_priority(float) {
  entity* t = live_target();
  priority = t != nullptr && ground_below(*t, t->get_abs_po()->get_y_facing() * -1.0f) ? 0.7f : 0.0f;
  return priority;
}

float ulmar_hover_fire_goal::think(float dt) {
  entity* target = live_target();
  entity* heli = get_entity();
  if (target == nullptr || heli == nullptr) return ai_goal::think(dt);
  count_down(cooldown, dt);
  const vector3d at = target->get_abs_position();
  const vector3d own = heli->get_abs_position();
  const float d = (at - own).length();
  if (reached(*owner)) repositioning = false;
  // A new position is sought only between attacks, so an attack under way is not cut short by a
  // wall or by distance.
  if (!repositioning && attack_state == 0) {
    vector3d hit, normal;
    // The segment starts at the target, so the hit is the obstacle nearest to it, and the new
    // point lies 25 out from that surface.
    if (world_segment_query(at, own, target->get_primary_region(), terrain_only, hit, normal, nullptr, nullptr)) {
      owner->goto_point(hit + normal * clear_of_wall, 5.0f, true, false, false);
      repositioning = true;
    } else if (d > fire_range) {
      // The arrival radius of 25 is below the fire range of 30, which leaves some room for the
      // target to move.
      owner->goto_point(at, close_in_radius, true, false, false);
      repositioning = true;
    }
  }
  bool on_target = false;
  if (!repositioning) {
    on_target = owner->within_yaw_of_point(at, nose_cone);
    // on_target keeps its value from before this turn, so the attack can begin in the next think
    // at the earliest.
    if (!on_target) turn_toward(at, dt);
  }
  if (cooldown <= 0.0f && on_target && !repositioning && d <= fire_range && attack_state == 0) {
    attack_state = 1;
    attack_step = 0;
  }
  if (attack_state == 1) {
    if (attack_step == 0) {
      vector3d p(own.x, at.y, own.z);
      // A helicopter that has arrived crosses to the other side of the target's height: with the
      // target at 10, one at 12 goes to 7 and one at 9 goes to 13. Otherwise it levels with the
      // target.
      if (reached(*owner)) p.y = own.y > at.y ? at.y - hover_offset : at.y + hover_offset;
      owner->goto_point(p, 1.0f, true, false, false);
      start_machine_gun(burst_time);
      // A remainder of 0, 1 or 2 gives 2, 3 or 4 rockets.
      start_rockets(true, 2 + zv_rand() % 3);
      attack_step = 1;
    } else if (actions.empty()) {
      attack_step = 0;
      attack_state = 0;
      repositioning = false;
      // The attack ends when the goal's list is empty, so both gun and salvo must be over. The
      // next one waits 2 to 4 s.
      cooldown = 3.0f + zv_rand_signed();
    }
  }
  return ai_goal::think(dt);
}

void ulmar_hover_fire_goal::activate() {
  ai_goal::activate();
  attack_state = 0;
  attack_step = 0;
  repositioning = false;
  cooldown = 0.0f;
}

// --- ulmar_hunterkiller_goal ------------------------------------------------------------------------

ulmar_hunterkiller_goal::ulmar_hunterkiller_goal(ai_component* owning_ai) : ulmar_goal(owning_ai) {
  type_name = packed_name("ULMAR_HUNTERKILLER");
}

void ulmar_hunterkiller_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "rocket_delay") {
    file.read_float(rocket_delay);
  } else if (key == "rocket_delay_var") {
    file.read_float(rocket_delay_var);
  } else if (key == "num_rockets") {
    file.read_int(num_rockets);
  } else {
    // Keys not handled here go to the base goal; a key left out of the file keeps its default.
    ai_goal::handle_chunk(file, key);
  }
}

// There is no ground test, so this goal still scores for a target in the air, where the strafe and
// the hover-fire give 0.
float ulmar_hunterkiller_goal::compute_priority(float) { return priority = live_target() != nullptr ? 0.65f : 0.0f; }

float ulmar_hunterkiller_goal::think(float dt) {
  entity* target = live_target();
  entity* heli = get_entity();
  if (target == nullptr || heli == nullptr) return ai_goal::think(dt);
  count_down(rocket_timer, dt);
  const vector3d at = target->get_abs_position();
  const vector3d own = heli->get_abs_position();
  const float d = (at - own).length();
  // Height still to gain, negative when too high. With the target at 0, a helicopter at 5 gives 10
  // and climbs; one at 10 gives 5, within the slack of 7.5.
  const float e = (at.y + hunt_height) - own.y;
  bool moved = false;
  if (std::fabs(e) > height_slack) {
    owner->goto_point(own, 20.0f, true, false, false);
    owner->jockey_to_point(own + world_up * e);
    moved = true;
  } else if (d >= gun_off_range || rocket_timer <= 0.0f) {
    // The radius falls between 25 and 30. This test must come before the rocket timer is set again
    // below, or a salvo would no longer bring a new approach.
    owner->goto_point(at, 30.0f - 5.0f * std::fabs(zv_rand_signed()), true, false, false);
  }
  // The gun starts at 25 and stops at 40; between the two it stays as it is, so a target near one
  // limit does not switch it on and off.
  if (d <= gun_on_range && listed(machine_gun) == nullptr) {
    machine_gun = start_machine_gun(-1.0f);
  } else if (d >= gun_off_range && machine_gun != 0) {
    release_action_id(machine_gun);
    machine_gun = 0;
  }
  if ((reached(*owner) || moved) && !owner->within_yaw_of_point(at, nose_cone)) turn_toward(at, dt);
  if (rocket_timer <= 0.0f) {
    start_rockets(true, num_rockets);
    // The defaults give 3.5 to 5.5 s. If the variation exceeds the delay the sum can be negative,
    // and the next salvo is then due in the next think.
    rocket_timer = rocket_delay + rocket_delay_var * zv_rand_signed();
  }
  return ai_goal::think(dt);
}

void ulmar_hunterkiller_goal::activate() {
  ai_goal::activate();
  // The first salvo comes within half a second, without the full delay.
  rocket_timer = std::fabs(zv_rand_signed()) * 0.5f;
}

void ulmar_hunterkiller_goal::deactivate() {
  ai_goal::deactivate();
  machine_gun = 0;
}

// --- ulmar_rocket_test_goal -------------------------------------------------------------------------

ulmar_rocket_test_goal::ulmar_rocket_test_goal(ai_component* owning_ai) : ulmar_goal(owning_ai) {
  type_name = packed_name("ulmar_rocket_test");
}

float ulmar_rocket_test_goal::think(float dt) {
  count_down(rocket_timer, dt);
  // A target that is not alive counts too. Without one the timer rests at 0, and the volley starts
  // as soon as a target appears.
  if (rocket_timer <= 0.0f && owner->get_target() != nullptr) {
    start_machine_gun(3.0f);
    start_rockets(true, 4);
    // The 3 s burst and the four rockets fit within the 6 s period, so volleys do not normally
    // overlap.
    rocket_timer = volley_period;
  }
  return ai_goal::think(dt);
}

void ulmar_rocket_test_goal::activate() {
  ai_goal::activate();
  rocket_timer = 1.0f;
}

}  // namespace zv
