/*
 * Starts a body's flight and, for the homing kind, steers it before each step. launch resets the
 * motion and gives the first impulse; update then runs timers, target search, steering and
 * propulsion in that order. Steering either rewrites the entity's placement or sets an angular
 * velocity, and propulsion reads the facing afterwards, so a turn made directly in the placement
 * already directs the same step's impulse. guidance_timer links the stages, since both search and
 * steering wait for it.
 */
#include "entity/physics/physical_behaviour.h"

#include <cmath>
#include <limits>

#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/damage/area_damage_search.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/physics_world.h"
#include "items/item_target_filter.h"

namespace zv {

namespace {

using namespace physics_detail;

constexpr float pi = 3.14159265f;

// A fresh uniform value in [-1, 1].
float random_signed() { return static_cast<float>(zv_rand()) * 2.0f / static_cast<float>(ZV_RAND_MAX) - 1.0f; }
float random_sign() { return (zv_rand() & 1) != 0 ? 1.0f : -1.0f; }

void zero_motion(physical_interface& b) {
  b.velocity = zero_vector;
  b.angular_velocity = zero_vector;
  b.pending_change = zero_vector;
  b.pending_half = zero_vector;
  b.previous_half = zero_vector;
}

// Counts a timer down by dt, stopping at 0.
void count_down(float& timer, float dt) {
  // Stops at exactly 0, which update relies on when it compares thrust_time with 0: 0.01 less a
  // step of 0.016 gives 0, not -0.006.
  timer -= dt;
  if (timer <= 0.0f) timer = 0.0f;
}

// An identity po turned so its z axis is facing, placed at position.
po facing_po(const vector3d& facing, const vector3d& position) {
  po p;
  p.look_at(facing);
  p.set_position(position);
  return p;
}

// The hero counts as seen even while not visible.
bool sees(entity& e) { return e.is_visible() || e.is_hero(); }

}  // namespace

// A known kind replaces and destroys the present behaviour, so older pointers to it end here.
// Another kind changes nothing and returns what is there, which may be null.
physical_behaviour* physical_interface::create_behaviour(int kind) {
  if (kind == 0) {
    behaviour = std::make_unique<physical_behaviour>(this);
  } else if (kind == 1) {
    behaviour = std::make_unique<homing_behaviour>(this);
  }
  return behaviour.get();
}

void physical_behaviour::launch(const vector3d& direction, float launch_speed) {
  zero_motion(*owner);
  owner->apply_force(direction * launch_speed, true);
}

void homing_behaviour::set_target(entity* e) {
  target = e;
  // Clearing the target keeps the last target point.
  if (e != nullptr) target_point = e->get_abs_position();
}

void homing_behaviour::set_owner_item(entity* item) { owner_item = item; }

void homing_behaviour::launch(const vector3d& direction, float launch_speed) {
  speed = launch_speed;
  // A delay of 1 with a variation of 0.2 gives 0.8 to 1.2 seconds; a result of 0 or less starts
  // guidance at once.
  guidance_timer = random_signed() * guidance_delay_variation + guidance_delay;
  wobble_timer = 0.0f;
  acceleration_timer = random_signed() * acceleration_delay_variation + acceleration_delay;
  owner->flags &= ~physical_interface::GRAVITY;
  physical_behaviour::launch(direction, launch_speed);
}

void homing_behaviour::update(float dt) {
  physical_interface& body = *owner;
  entity& e = *body.owner;
  // A negative value means unlimited thrust and must skip the countdown, which would turn it into
  // 0 and end the propulsion.
  if (thrust_time >= 0.0f) count_down(thrust_time, dt);
  count_down(wobble_timer, dt);
  count_down(guidance_timer, dt);
  count_down(acceleration_timer, dt);
  const vector3d p = e.get_abs_position();

  if (mode_flags & GUIDED) {
    if (target == nullptr || !target->is_targetable() || !sees(*target.get())) {
      target = nullptr;
      if (guidance_timer <= 0.0f) {
        const area_damage_hooks& area = installed_area_damage_hooks();
        const int n = area.area_damage != nullptr
                          ? area.area_damage(p, search_radius, area_damage_hooks::ALIVE | area_damage_hooks::VISIBLE, true)
                          : 0;
        if (n > 0) {
          const vector3d f = e.get_abs_po()->get_z_facing();
          float best = -std::numeric_limits<float>::max();
          // The body's own shape must not block its line of sight.
          const bool collisions = e.are_collisions_enabled();
          e.enable_collisions(false, false);
          const auto accepts = installed_item_target_hooks().item_target_filter;
          for (int i = 0; i < n; ++i) {
            entity* candidate = area.area_result_owner(i);
            if (candidate == nullptr || !sees(*candidate) || !candidate->is_targetable()) continue;
            if (owner_item != nullptr && accepts != nullptr && !accepts(*owner_item.get(), *candidate)) continue;
            const vector3d d = candidate->get_abs_position() - p;
            const float dist = d.length();
            if (dist <= 0.0001f) continue;
            // c is the cosine off the facing. In front, 0.5 at distance 10 scores 0.05, the same
            // as dead ahead at 20; behind, the score is negative, so anything in front wins.
            const float c = vector3d_dot(d * (1.0f / dist), f);
            // Nearer is better in front; farther off the axis is worse behind.
            const float score = c > 0.0f ? c / dist : c * dist;
            // Tested before the two segment queries, so only a candidate that would take the lead
            // is probed.
            if (score <= best) continue;
            vector3d hit, normal = zero_vector;
            const vector3d to = candidate->get_abs_position();
            if (segment_query(p, to, e.get_primary_region(), level_world::qf_terrain, hit, normal)) continue;
            entity* blocker = nullptr;
            // The probe may end on the candidate itself, which is no obstacle.
            if (segment_query(p, to, e.get_primary_region(), level_world::qf_beamable, hit, normal, &blocker) &&
                blocker != candidate) {
              continue;
            }
            target = candidate;
            best = score;
          }
          // The loop skips candidates only with continue, so the saved setting is restored on
          // every path.
          e.enable_collisions(collisions, false);
        }
        // Waits 0.4 to 0.9 seconds before the next search. This also holds back the steering
        // below, so a guided body without a target flies straight on or keeps its present spin.
        if (target == nullptr) guidance_timer = random_signed() * 0.25f + 0.65f;
      }
    }
  }

  if ((mode_flags & (GUIDED | POINT_GUIDED)) && guidance_timer <= 0.0f) {
    if ((mode_flags & GUIDED) && target != nullptr) target_point = target->get_abs_position();
    vector3d d = target_point - p;
    const float length = d.length();
    if (length != 0.0f) {
      d = d * (1.0f / length);
      vector3d f = e.get_abs_po()->get_z_facing();
      f.normalize();
      const float c = vector3d_dot(f, d);
      const float k = accuracy;
      if (k < 0.0f) {
        e.rel_po = facing_po(d, p);
        e.dirty_family(false);
        e.po_changed();
        body.angular_velocity = zero_vector;
      } else if (k >= 1.0f) {
        // At exactly 1 or -1 the cross product is zero and offers no axis to turn about.
        if (c > -1.0f && c < 1.0f) {
          vector3d axis = vector3d_cross(d, f);
          axis.normalize();
          // The smaller of the angle left and this step's limit, so the turn does not overshoot. A
          // factor of 0.35 and a dt of 0.02 allow about 0.022 radians.
          const float a = std::fmin(std::acos(c), turn_factor * pi * dt);
          po turn;
          turn.make_rotate_axis(axis, a);
          e.rel_po = facing_po(turn.xform_vector(f), p);
          e.dirty_family(false);
          e.po_changed();
          body.angular_velocity = zero_vector;
        }
      } else if (k > 0.0f && c <= k) {
        vector3d axis = vector3d_cross(d, f);
        axis.normalize();
        body.angular_velocity = axis * (turn_factor * pi);
      } else if (wobble_timer <= 0.0f) {
        const float x = random_signed(), y = random_signed(), z = random_signed();
        vector3d v(x, y, z);
        v.normalize();
        body.angular_velocity = v * (turn_factor * pi * random_sign());
        wobble_timer = random_signed() * wobble_variation + wobble_interval;
      }
    }
  }

  // Cleared before the impulse, so the speed does not add up from step to step.
  body.velocity = zero_vector;
  if (thrust_time == 0.0f) return;
  vector3d f = e.get_abs_po()->get_z_facing();
  f.normalize();
  body.apply_force(f * speed, true);
  // Comes after the impulse, so the gain counts from the next step.
  if (acceleration_timer <= 0.0f) speed += acceleration * dt;
}

}  // namespace zv
