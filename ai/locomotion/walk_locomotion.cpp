/*
 * Moves a body over the ground, either straight to a target or along a route planned over the
 * navigation mesh. goto_point stores the target and asks for the route; kind_step then picks a
 * steer point, turns toward it and steps along the body's own facing. adjust_bones keeps nav_cell
 * on the mesh cell under a body with physics, and the path length queries start from that cell,
 * using a trial route kept apart from planned_path. A body without physics is held at the height
 * above ground that begin_move measured.
 */
#include "ai/locomotion/walk_locomotion.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"
#include "world/level_world.h"

namespace zv {

namespace {

// Both arcs are full widths centred on the facing, so 200 degrees allows a steer point up to 100
// degrees to either side. kind_step uses the narrower one until it clears fresh_move.
constexpr float arc_fresh = 3.4906585f;   // 200 degrees: right after a move begins
constexpr float arc_moving = 4.1887902f;  // 240 degrees
constexpr uint32_t ground_flags = 0x2003;

}  // namespace

walk_locomotion::walk_locomotion(ai_component* owning_ai) : locomotion(owning_ai) {
  kind = WALK;
  tracked_position = body_position();
}

// The caller owns the copy. Its tracked_position comes from the new owner's body through the
// constructor, not from this object.
locomotion* walk_locomotion::clone(ai_component* new_owner) const {
  auto* copy = new walk_locomotion(new_owner);
  copy->copy_settings(*this);
  return copy;
}

void walk_locomotion::adjust_bones(float arg) {
  polypath_mesh* mesh = level_mesh();
  entity* body = get_entity();
  if (use_poly_paths && path_cache && mesh != nullptr && body != nullptr) {
    const vector3d p = body->get_abs_position();
    // find_cell looks for cells beneath the point with a downward probe, so the point is raised by
    // probe_lift to keep it from starting level with the floor.
    const vector3d above = p + vector3d(0.0f, probe_lift, 0.0f);
    physical_interface* phys = body->physical.get();
    if (phys != nullptr && phys->on_floor) {
      if (nav_cell == nullptr) {
        nav_cell = mesh->find_cell(above, body->get_primary_region(), body);
      } else if (p.x != tracked_position.x || p.z != tracked_position.z) {
        // Follow the move from cell to linked cell; leaving the mesh (or going round) looks afresh.
        polypath_cell* c = nav_cell;
        polypath_cell* found = nullptr;
        // An exit over an edge without a link gives a null next, which ends the walk with found
        // still null and leads to the full search below.
        for (int32_t steps = 0; c != nullptr && steps < mesh->cell_count(); ++steps) {
          polypath_cell* next = nullptr;
          int edge = 0;
          float hx = 0.0f, hz = 0.0f;
          const int r = c->trace_segment(tracked_position.x, tracked_position.z, p.x, p.z, next, edge, hx, hz);
          if (r == polypath_cell::TRACE_INSIDE) {
            found = c;
            break;
          }
          if (r != polypath_cell::TRACE_EXIT) break;
          c = next;
        }
        nav_cell = found != nullptr ? found : mesh->find_cell(above, body->get_primary_region(), body);
      }
    } else {
      // Off the floor the cell is dropped, so landing starts with a fresh search instead of a
      // trace across the jump.
      nav_cell = nullptr;
    }
    // Updated on the floor and off it, because the next trace must start at the position nav_cell
    // belongs to.
    tracked_position = p;
  }
  locomotion::adjust_bones(arg);
}

void walk_locomotion::begin_move() {
  locomotion::begin_move();
  entity* body = get_entity();
  const bool crouched = owner != nullptr && (owner->get_flags() & ai_component::CROUCHED) != 0;
  // The result of play_on picks the fallback: when the crouched animation can't be played, the
  // upright one is used at the same speed.
  if (!crouched || !play_on(2, run ? "CROUCH_RUN" : "CROUCH_WALK", speed_modifier)) {
    play_on(2, run ? "RUN" : "WALK", speed_modifier);
  }
  facing_anim_on = false;
  fresh_move = true;
  if (body != nullptr && body->physical.get() == nullptr && !xz_movement && level_world::instance != nullptr) {
    const vector3d p = body->get_abs_position();
    vector3d hit, normal;
    // The height kept here is added back by snap_to_ground. A body at y 5.0 over ground at 4.2
    // gets 0.8, and is later put at 3.8 over ground at 3.0. With no ground within 4 units the
    // offset is 0.
    ground_offset = level_world::instance->world_segment_query(p, p - vector3d(0.0f, 4.0f, 0.0f),
                                                               body->get_primary_region(), ground_flags, hit, normal,
                                                               nullptr, nullptr)
                        ? p.y - hit.y
                        : 0.0f;
  }
}

void walk_locomotion::end_move() {
  stop_on(2);
  locomotion::end_move();
}

// Returns true once the base accepts the target, even if the cliff test at the end stops the move
// at once, so true does not prove that the body is under way.
bool walk_locomotion::goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) {
  if (!locomotion::goto_point(point, radius, run_to, use_path, force)) return false;
  steer_point = move_target;
  fresh_move = true;
  avoid_state = 0.0f;
  avoid_dir = vector3d(0.0f, 0.0f, 0.0f);
  ground_offset = 0.0f;
  // A new target starts its count of plans afresh; kind_step gives up on a stuck body when this
  // has reached 3.
  plan_count = 0;
  if (use_path) {
    replan(true, false);
  } else {
    clear_route();
    on_planned_path = false;
  }
  // Only a move without a planned route is tested for a cliff, since it heads straight for the
  // target.
  if (moving && !on_planned_path) {
    const vector3d p = body_position();
    vector3d normal;
    if (cliff_ahead(p, move_target - p, 1.0f, true, &normal)) end_move();
  }
  return true;
}

// Changes the height only. When the 4 unit probe finds no ground the body stays where it is, so it
// is not dropped over a deep edge.
void walk_locomotion::snap_to_ground(uint32_t flags) {
  entity* body = get_entity();
  if (body == nullptr || level_world::instance == nullptr) return;
  const vector3d p = body->get_abs_position();
  vector3d hit, normal;
  if (level_world::instance->world_segment_query(p, p - vector3d(0.0f, 4.0f, 0.0f), body->get_primary_region(), flags,
                                                 hit, normal, nullptr, nullptr)) {
    body->set_abs_position(vector3d(p.x, hit.y + ground_offset, p.z));
  }
}

void walk_locomotion::probe_ground() {
  entity* body = get_entity();
  if (body != nullptr && body->physical.get() == nullptr && !xz_movement) snap_to_ground(3);
}

// Returns true when there is nothing left to do: no body, no move, the target reached, or a stuck
// move given up. False means that the move or a turn in place goes on.
bool walk_locomotion::kind_step(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return true;
  bool done = true;
  if (moving) {
    done = false;
    const vector3d p = body->get_abs_position();
    bool arrived = false;
    if (!cruising) {
      steer_point = move_target;
      if (on_planned_path) {
        vector3d next;
        // When the route has no further node the body steers for move_target itself, which was set
        // as the steer point just above.
        if (planned_path.next_target(p, next)) {
          steer_point = next;
        } else {
          on_planned_path = false;
        }
        move_start = p;
      }
      if (reached_waypoint(move_target, p, move_start, move_radius, true)) {
        done = true;
        on_planned_path = false;
        arrived = true;
      }
    }
    if (!arrived) {
      last_position = p;
      if (!cruising) {
        const bool cosmetic = owner != nullptr && owner->is_cosmetic();
        if (!cosmetic && !begin_after_turn) {
          // The move is stopped, not finished: begin_after_turn marks that it should resume after
          // the turn, and the early return skips stepping and the stuck clock for this frame.
          if (!within_yaw_of_point(steer_point, fresh_move ? arc_fresh : arc_moving)) {
            end_move();
            begin_after_turn = true;
            face_point(steer_point, 1.0f);
            return false;
          }
        }
        fresh_move = false;
        const float yaw = yaw_to_point(steer_point);
        if (std::fabs(yaw) > 0.08726647f) {
          const float dx = move_target.x - p.x, dz = move_target.z - p.z;
          // Turning gets faster near the target, so the body does not circle it. With radius 1, a
          // target 3 units away gives 1 + 1/8 = 1.125 times turn_rate, and one 1.5 units away
          // gives 1 + 1/1.25 = 1.8 times.
          float limit = (1.0f + 1.0f / (dx * dx + dz * dz - move_radius * move_radius)) * turn_rate * dt;
          if (!run) limit *= 0.75f;
          rotate_yaw(std::fmax(-limit, std::fmin(limit, yaw)));
        }
      }
      if (!anim_owns_motion()) {
        vector3d d = cruising ? body_forward() : steer_point - p;
        physical_interface* phys = body->physical.get();
        if (xz_movement || (phys != nullptr && (phys->flags & physical_interface::ENABLED) != 0)) {
          // Height is left out of the remaining distance, so a target above or below does not
          // lengthen the last step.
          d.y = 0.0f;
          if (cruising && d.length2() > 1e-10f) d = d * (1.0f / d.length());
        }
        if (d.length2() > 0.00001f) {
          float step = (run ? run_speed : walk_speed) * speed_modifier * dt;
          // The step never exceeds the distance left: at speed 5 and dt 0.1 it would be 0.5, but
          // with 0.3 to go it is 0.3. It is taken along the facing, so a body still turning walks
          // a curve.
          if (!cruising && step * step > d.length2()) step = d.length();
          const vector3d moved = body_forward() * step;
          body->set_abs_position(p + moved);
          body->record_frame_motion(moved, dt);
          update_region(body->get_primary_region(), last_position, body->get_abs_position());
        }
      }
      if (!cruising && body->physical.get() != nullptr) {
        const float limit = run ? run_stuck_distance : walk_stuck_distance;
        // avoid_dir is the place where progress was last seen. Getting further from it than the
        // limit moves it and restarts the clock; a limit of 0 or less does so on each step, which
        // turns stuck detection off.
        if (limit <= 0.0f || (body->get_abs_position() - avoid_dir).length2() > limit * limit) {
          avoid_dir = body->get_abs_position();
          avoid_state = 0.0f;
        } else {
          avoid_state += dt;
        }
        if (avoid_state >= 0.75f) {
          if (plan_count >= 3) {
            done = true;
            on_planned_path = false;
          } else {
            replan(true, true);
            avoid_state = 0.0f;
          }
        }
      }
    }
  }
  // Runs after the step, so the ground is probed at the new x and z.
  if ((moving || cruising || jockeying) && body->physical.get() == nullptr && !xz_movement) snap_to_ground(ground_flags);
  return done;
}

// Gives back straight, which the caller has already worked out in its own measure, when there is
// no mesh, no cell at either end, a clear straight walk or no route. Otherwise measure reads
// trial_path_, which the next call overwrites.
template <class Measure>
float walk_locomotion::route_length(const vector3d& point, Measure measure, float straight) {
  polypath_mesh* mesh = level_mesh();
  if (!use_poly_paths || mesh == nullptr) return straight;
  update_nav_cell();
  polypath_cell* goal = mesh->find_cell(point);
  const vector3d at = body_position();
  if (nav_cell == nullptr || goal == nullptr || mesh->is_straight_walkable(nav_cell, at, goal, point)) return straight;
  if (!mesh->find_path(trial_path_, nav_cell, at, goal, point, 2.0f)) return straight;
  return measure(trial_path_);
}

float walk_locomotion::path_length(const vector3d& point) {
  return route_length(point, [](const polypath_path& r) { return r.smoothed_length(); }, locomotion::path_length(point));
}

float walk_locomotion::path_length_squared(const vector3d& point) {
  return route_length(point, [](const polypath_path& r) { return r.smoothed_length_sq(); },
                      locomotion::path_length_squared(point));
}

float walk_locomotion::raw_path_length(const vector3d& point) {
  return route_length(point, [](const polypath_path& r) { return r.raw_length(); }, locomotion::path_length(point));
}

float walk_locomotion::raw_path_length_squared(const vector3d& point) {
  return route_length(point, [](const polypath_path& r) { return r.raw_length_sq(); },
                      locomotion::path_length_squared(point));
}

}  // namespace zv
