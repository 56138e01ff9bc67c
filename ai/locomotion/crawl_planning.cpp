// The crawl kind's route planning: the survey of the target, the surface route, the gap test and
// the planners by the orientation of the body's and the target's surfaces.
#include <cmath>

#include "ai/locomotion/crawl_locomotion.h"
#include "ai/locomotion/entity_relation.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

using loco_math::unit;

// 135 degrees in radians, the limit turn_back sets on the size of first_yaw.
constexpr float three_quarter_turn = 2.35619455f;
const vector3d world_up(0.0f, 1.0f, 0.0f);

// A vector shorter than 1e-5 has no usable direction and comes back unchanged, so the requested
// length does not hold for it.
vector3d scaled_to(const vector3d& v, float length) {
  const float l2 = v.length2();
  return l2 > 1e-10f ? v * (length / std::sqrt(l2)) : v;
}

}  // namespace

void crawl_locomotion::clear_commands(bool all) {
  if (commands.empty()) return;
  auto it = commands.begin();
  if (!all) {
    locomotion_command* first = commands.front();
    // A first command that does not end when stopped keeps running, and so does a FACE; whatever
    // is queued behind it still goes.
    if (!first->ends_when_stopped() || first->name == packed_name("FACE")) ++it;
  }
  while (it != commands.end()) {
    locomotion_command* c = *it;
    // A queued command that was not started is released without a stop.
    if (c->active) c->stop(nullptr);
    c->release();
    it = commands.erase(it);
  }
}

void crawl_locomotion::replan_commands() {
  ++replan_count;
  locomotion_command* r = nullptr;
  // The running command leaves the list before the clearing, so it outlives the planning and can
  // be stopped once its successor is known. A first command that is not active has nothing to hand
  // over and is released at once.
  if (!commands.empty()) {
    r = commands.front();
    commands.pop_front();
    if (!r->active) {
      r->release();
      r = nullptr;
    }
    clear_commands(true);
  }

  survey_target();
  bool planned = false;
  if (allow_zip && graph_route_found) {
    plan_graph_zip_route(route, move_target);
    planned = true;
  }
  if (!planned) {
    surface_route points;
    if (trace_surface_route(points, body_position(), own_up, move_target, target_normal)) {
      commands_from_surface_route(points);
      planned = true;
    }
  }
  // The gap test: the target must lie within about 14 degrees of the body's own surface plane (a
  // dot product below 0.25) with no floor on the way. Between two floor-like surfaces with a
  // straight way it is skipped, and so is a graph search the survey has already tried.
  if (!planned && (!straight_way || target_floorness < 0.8f || own_floorness < 0.8f) && !graph_route_tried &&
      std::fabs(vector3d_dot(own_up, target_direction)) < 0.25f &&
      !floor_between(own_position, target_direction, target_distance, own_up)) {
    graph_route_tried = true;
    graph_route_found = plan_graph_route(move_target);
    if (graph_route_found) {
      plan_graph_zip_route(route, move_target);
      planned = true;
    }
  }
  if (!planned) {
    // Floorness is the y of a surface normal, so 0.9 allows about 26 degrees of tilt. A ceiling
    // target has a negative value and also goes to the wall planner; the three other branches
    // differ by the body's own surface.
    if (target_floorness < 0.9f) {
      plan_to_wall_or_ceiling();
    } else if (own_floorness >= 0.9f) {
      plan_floor_to_floor();
    } else if (own_floorness <= -0.9f) {
      plan_ceiling_to_floor();
    } else {
      plan_wall_to_floor();
    }
  }

  locomotion_command* n = commands.empty() ? nullptr : commands.front();
  if (r != nullptr) {
    // Both commands must still be alive here, because stop gets the successor and start gets the
    // predecessor. The release therefore comes last.
    r->stop(n);
    if (n != nullptr) n->start(r);
    r->release();
  } else if (n != nullptr) {
    n->start(nullptr);
  }
  replan_pending = false;
}

void crawl_locomotion::survey_target() {
  entity* body = get_entity();
  steer_point = move_target;
  avoid_state = 0.0f;
  avoid_dir = vector3d(0.0f, 0.0f, 0.0f);
  plan_count = 0;
  replan(true, false);
  route.clear();

  const po* m = body->get_abs_po();
  // The target's normal starts as the body's own up. It stays so when no surface is found near the
  // target and the way is not straight.
  target_normal = m->get_y_facing();
  level_terrain* t = level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr;
  level_region_entry* sector = t != nullptr ? t->find_region_entry(move_target) : nullptr;
  vector3d at, normal;
  if (sector != nullptr && find_nearest_surface(move_target, move_radius, sector, 0x2803, at, normal)) {
    target_normal = normal;
  } else if (straight_way) {
    target_normal = world_up;
  }
  own_right = m->get_x_facing();
  own_up = m->get_y_facing();
  own_forward = m->get_z_facing();
  own_position = m->get_position();
  target_floorness = target_normal.y;
  own_floorness = own_up.y;
  const vector3d v = move_target - own_position;
  target_distance = v.length();
  target_direction = target_distance > 0.0001f ? v * (1.0f / target_distance) : own_forward;

  decide_graph_zip();

  waypoints.clear();
  const auto& pts = planned_path.nodes;
  if (on_planned_path && pts.size() > 1) {
    vector3d prev = own_position;
    // Node 0 is skipped and the first leg is measured from the body itself. The waypoints point
    // into planned_path.nodes, so they hold only as long as that array is left alone.
    for (int32_t origin = 0; origin + 1 < planned_path.end_marker();) {
      const int32_t candidate = planned_path.advance(origin);
      const polypath_path::node& to = pts[static_cast<size_t>(candidate)];
      const vector3d d = to.point - prev;
      const float l2 = d.length2();
      // For a leg too short to normalise, direction stays the raw difference and length the tiny
      // squared length, which avoids dividing by almost zero.
      waypoint w{&to, d, l2};
      if (l2 > 0.00001f) {
        w.length = std::sqrt(l2);
        w.direction = d * (1.0f / w.length);
      }
      waypoints.push_back(w);
      prev = to.point;
      origin = candidate;
    }
  }
  first_yaw = yaw_to_point(first_point());
  if (physical_interface* phys = body->physical.get()) floor_offset = phys->get_floor_offset();

  vector3d s;
  for (float* c : {&s.x, &s.y, &s.z}) {
    *c = 2.0f * zv_rand_unit() - 1.0f;
    // Each component is kept at least 0.01 away from zero, so the vector has a direction to scale
    // and is not parallel to an axis.
    if (std::fabs(*c) < 0.01f) *c = *c < 0.0f ? -0.01f : 0.01f;
  }
  // With a random value from 0 to 1 the scatter is 0.6 to 1.4 times move_radius long. It is drawn
  // once per survey, so the probes of one plan share the same offset.
  scatter = scaled_to(s, (zv_rand_unit() + 0.75f) * move_radius * 0.8f);
}

bool crawl_locomotion::find_nearest_surface(const vector3d& point, float d, level_region_entry* sector,
                                            uint32_t flags, vector3d& out_point, vector3d& out_normal) {
  bool result = false;
  // The search radius shrinks with each accepted hit, so later probes must find something nearer.
  // With no hit the outputs stay untouched.
  float best = d;
  const vector3d axes[6] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  if ((flags & 1) != 0) {
    for (const vector3d& a : axes) {
      vector3d h, n;
      // The axis ray reaches 5 units past the radius because a slanted surface can be near while
      // the ray meets it far off. For d = 2 and a plane 1.8 away whose normal tilts 60 degrees
      // from the axis, the ray hits at 3.6; the second probe, along the normal, finds the true
      // 1.8.
      if (!terrain_probe(point, point + a * (best + 5.0f), h, n)) continue;
      vector3d h2, m2;
      if (terrain_probe(point, point - n * best, h2, m2)) {
        out_point = h2;
        out_normal = m2;
        best = (h2 - point).length();
        result = true;
      } else if ((h - point).length2() < best * best) {
        out_point = h;
        out_normal = n;
        best = (h - point).length();
        result = true;
      }
    }
  }
  // The entities within what the terrain left: the same six probes through the entity part.
  if (sector != nullptr && (flags & 0x7e) != 0 && level_world::instance != nullptr) {
    const uint32_t entity_flags = flags & ~1u;
    for (const vector3d& a : axes) {
      ++probe_count;
      vector3d h, n;
      if (level_world::instance->world_segment_query(point, point + a * best, sector, entity_flags, h, n, nullptr,
                                                     nullptr) &&
          (h - point).length2() < best * best) {
        out_point = h;
        out_normal = n;
        best = (h - point).length();
        result = true;
      }
    }
  }
  return result;
}

// ---- Building blocks ----

vector3d crawl_locomotion::in_plane_scatter(const vector3d& n) const { return scatter - n * vector3d_dot(scatter, n); }

// Moves the aim sideways by the scatter, within the surface plane, then probes down against the
// normal. The aim is filled in on a miss too, because callers test their sight line to it before
// they look at the hit.
bool crawl_locomotion::aim_probe(line_query& q, const vector3d& x, const vector3d& n, float lift, float depth,
                                 vector3d& aim) {
  aim = x + n * lift + in_plane_scatter(n);
  return scenery_probe(q, aim, aim - n * depth);
}

void crawl_locomotion::finish() {
  if (on_planned_path) {
    append_path_goto(move_target, move_radius);
  } else {
    append_goto(move_target, move_radius);
  }
}

// The survey sets first_yaw to the turn toward the first point; after a zip onto the route it is
// replaced by the angle between the first two legs.
bool crawl_locomotion::turn_back() const { return std::fabs(first_yaw) > three_quarter_turn; }

vector3d crawl_locomotion::first_point() const {
  return !waypoints.empty() ? waypoints[0].node->point : move_target;
}

// After a zip onto the planned route: the route goes on from its first waypoint.
void crawl_locomotion::path_hand_off() {
  if (!on_planned_path) return;
  if (!waypoints.empty()) planned_path.current_node = static_cast<int32_t>(waypoints[0].node - planned_path.nodes.data());
  if (waypoints.size() > 1) {
    // The zip arrives along leg 0, so the next turn is measured from that leg. If leg 0 runs along
    // +z and leg 1 along -z, the angle is 180 degrees and a FACE comes first.
    first_yaw = signed_angle_in_plane(identity_po, waypoints[0].direction, waypoints[1].direction);
    if (turn_back()) append_face(waypoints[1].node->point);
  }
}

void crawl_locomotion::waypoint_chain(vector3d c, size_t first) {
  for (size_t i = first; i < waypoints.size(); ++i) {
    const vector3d node = waypoints[i].node->point;
    line_query q;
    vector3d aim;
    const bool hit = aim_probe(q, node, target_normal, 0.0f, 10.0f, aim);
    // The chance test stands before the sight test, so a refused zip saves that probe.
    if (allow_zip && chance(waypoints[i].length) && clear_sight(c, aim) && hit) {
      append_zip_query(q);
    } else {
      // Intermediate waypoints count as reached within 1 unit; the last one takes the move's own
      // radius.
      append_goto(node, i + 1 == waypoints.size() ? move_radius : 1.0f);
    }
    // The next sight line starts at the waypoint, whether it was walked or zipped to.
    c = node;
  }
}

void crawl_locomotion::last_leg() {
  // Needs at least one waypoint; both callers return or branch away when there is none.
  const waypoint& last = waypoints.back();
  const vector3d n = last.node->point;
  line_query q;
  vector3d aim;
  const bool hit = aim_probe(q, move_target, target_normal, 0.0f, 10.0f, aim);
  if (allow_zip && chance((move_target - n).length()) && clear_sight(n, aim) && hit) {
    append_zip_query(q);
    append_goto(move_target, move_radius);
    // The zip leaves the mesh path, so the closing walk is a plain GOTO and the path must no
    // longer be followed.
    on_planned_path = false;
    return;
  }
  planned_path.current_node = static_cast<int32_t>(last.node - planned_path.nodes.data());
  append_path_goto(move_target, move_radius);
}

void crawl_locomotion::commands_from_surface_route(const surface_route& points) {
  vector3d c = own_position;
  for (size_t i = 0; i < points.size(); ++i) {
    const surface_route_point& p = points[i];
    const bool last = i + 1 == points.size();
    const float d = (p.position - c).length();
    line_query q;
    vector3d aim;
    // A corner point is probed from 0.5 above to 0.5 below it, so the hit belongs to the surface
    // at that point. The last point may sit higher over its surface and gets 10 units.
    const bool hit = last ? aim_probe(q, p.position, p.normal, 0.0f, 10.0f, aim)
                          : aim_probe(q, p.position, p.normal, 0.5f, 1.0f, aim);
    if (allow_zip && chance(d) && clear_sight(c, aim) && hit) {
      append_zip_query(q);
    } else {
      append_goto(p.position, last ? move_radius : 0.75f);
    }
    c = p.position + p.normal * floor_offset;
  }
}

// ---- Planners by orientation ----

void crawl_locomotion::plan_floor_to_floor() {
  if (waypoints.empty()) {
    line_query q;
    vector3d aim;
    const bool hit = aim_probe(q, move_target, target_normal, 0.0f, 10.0f, aim);
    if (allow_zip && chance(target_distance) && clear_sight(own_position, aim) && hit) {
      append_zip_query(q);
      // After a zip onto the planned route the survey's first_yaw no longer describes the turn to
      // make, so the turn test is skipped.
      if (on_planned_path) {
        finish();
        return;
      }
    }
    if (turn_back()) append_face(move_target);
    finish();
    return;
  }
  waypoint_chain(own_position, 0);
  last_leg();
}

// The drop onto the floor the two planners share: a zip on the probe when zip is set (then, on the
// planned route, its hand-off and the finish), else a turn when the target lies behind, and the
// finish.
void crawl_locomotion::drop_to_floor(const line_query& probe, bool zip, const vector3d& x) {
  if (zip) {
    append_zip_query(probe);
    if (on_planned_path) {
      path_hand_off();
      finish();
      return;
    }
  }
  if (turn_back()) append_face(x);
  finish();
}

void crawl_locomotion::plan_ceiling_to_floor() {
  // No chance test: a body on a ceiling drops whenever it can.
  const vector3d x = first_point();
  line_query q;
  vector3d aim;
  const bool hit = aim_probe(q, x, target_normal, 0.0f, 10.0f, aim);
  drop_to_floor(q, allow_zip && clear_sight(own_position, aim) && hit, x);
}

void crawl_locomotion::plan_wall_to_floor() {
  const vector3d x = first_point();
  line_query h;
  vector3d aim;
  const bool h_hit = aim_probe(h, x, target_normal, 1.0f, 10.0f, aim);
  bool go_on = true;
  if (!clear_sight(own_position, aim)) {
    // Blocked: up to the ceiling over the target first, when it can be seen.
    line_query j;
    // The ray rises from the aim over the target, so nothing it can hit lies between that spot and
    // the ceiling. Only the way from the body to the ceiling, half a unit below it, still needs a
    // sight test. The plan is then two zips, up and down.
    if (scenery_probe(j, aim, aim + world_up * 10000.0f) && clear_sight(own_position, j.hit_point + j.hit_normal * 0.5f)) {
      if (allow_zip) append_zip_query(j);
    } else {
      go_on = false;
    }
  }
  drop_to_floor(h, go_on && h_hit && allow_zip, x);
}

void crawl_locomotion::plan_to_wall_or_ceiling() {
  const vector3d x = first_point();
  vector3d c = own_position;
  bool zipped = false;
  bool skip_turn_back = false;
  vector3d face_target = x;
  if (allow_zip) {
    const bool alike = vector3d_dot(target_normal, own_up) >= 0.9f;
    // A change of surface takes the zip whenever the sight is clear; between surfaces within about
    // 26 degrees of each other the chance decides.
    if (!alike || chance((x - own_position).length())) {
      line_query q;
      vector3d aim;
      const bool hit = aim_probe(q, x, target_normal, 0.0f, 10.0f, aim);
      if (clear_sight(own_position, aim) && hit) {
        append_zip_query(q);
        zipped = true;
        c = q.hit_point + q.hit_normal * floor_offset;
        if (on_planned_path) {
          if (!waypoints.empty()) {
            planned_path.current_node = static_cast<int32_t>(waypoints[0].node - planned_path.nodes.data());
          }
          if (waypoints.size() < 2) {
            skip_turn_back = true;
          } else {
            first_yaw = signed_angle_in_plane(identity_po, waypoints[0].direction, waypoints[1].direction);
            face_target = waypoints[1].node->point;
          }
        }
      }
    }
  }
  // A zip has already covered waypoint 0, so the chain needs a second one and starts there, from
  // the landing point raised by the floor offset.
  if (waypoints.size() > (zipped ? 1u : 0u)) {
    waypoint_chain(c, zipped ? 1 : 0);
    last_leg();
    return;
  }
  if (!skip_turn_back && turn_back()) append_face(face_target);
  finish();
}

// ---- The surface route ----

bool crawl_locomotion::trace_surface_route(surface_route& out, const vector3d& s, const vector3d& u0,
                                           const vector3d& t, const vector3d& nt) {
  out.clear();
  const vector3d dir0 = unit(t - s);
  // Within about 8 degrees of the surface's up the target gives no heading along the surface.
  if (std::fabs(vector3d_dot(dir0, u0)) > 0.99f) return false;
  vector3d cur = s;
  vector3d up = u0;
  vector3d fwd = build_po(dir0, up, vector3d(0, 0, 0)).get_z_facing();
  vector3d l_start = cur, l_end = t;
  int tries = 10;
  auto refuse = [&out]() {
    out.clear();
    return false;
  };
  for (;;) {
    line_query l;
    if (!scenery_probe(l, l_start, l_end)) {
      // A miss on the first pass means nothing stands between body and target, so there is no
      // surface to follow and the other planners take over.
      if (tries <= 0 || tries == 10) return refuse();
      out.push_back({t, nt});
      return !out.empty();
    }
    // Each obstacle met uses up a try and the tenth refuses the route, so at most nine points come
    // before the target.
    if (--tries <= 0) return refuse();
    const vector3d h = l.hit_point, n = l.hit_normal;
    // Moving onto the new surface continues along the old up, as from a floor up a wall. When the
    // normals are parallel or opposite that is no heading, and the old forward serves.
    const vector3d g = std::fabs(vector3d_dot(n, up)) > 0.99f ? fwd : up;
    const vector3d f1 = build_po(g, n, vector3d(0, 0, 0)).get_z_facing();
    const vector3d q1 = h + n * floor_offset + f1 * int_finish_dist;
    float v = vector3d_dot(n, up) > 0.99f ? (l_end - l_start).length() : (h - l_start).length();

    line_query ground;
    // The slanted ray goes from one unit above the landing point to one unit below and ahead of
    // it; a miss means the surface ends too soon to stand on.
    if (!scenery_probe(ground, q1 + n, q1 + n + f1 - n * 2.0f)) return refuse();

    // Edge scan along the current surface, one unit at a time, just under it.
    const vector3d e0 = cur - up * (floor_offset + 0.1f);
    // Each ray runs backward, from ahead toward the body, just under the surface. Once its start
    // is past the edge it meets the outer face.
    vector3d e_start = e0 + fwd, e_end = e0;
    line_query e;
    bool edge = false;
    v -= 1.0f;
    for (;;) {
      if (scenery_probe(e, e_start, e_end)) {
        line_query body_height;
        const vector3d lift = up * (floor_offset + 0.3f);
        // This line runs 0.2 above the body's position over the same step, so an obstacle there
        // refuses the whole route.
        if (scenery_probe(body_height, e_end + lift, e_start + lift, true)) return refuse();
        const vector3d em = e.hit_normal, eh = e.hit_point;
        line_query standing;
        const vector3d base = eh + em * 0.1f;
        // Something against the outer face means this is no free edge and the scan goes on. If it
        // is free, the face must also continue one unit further down to be climbed.
        if (!scenery_probe(standing, base + up * (floor_offset + 1.0f), base)) {
          line_query face;
          const vector3d fp = eh + em * 0.3f - up;
          edge = scenery_probe(face, fp, fp - em);
          break;
        }
      }
      e_end = e_start;
      e_start = e_start + fwd;
      e.hit = false;
      // The test comes after the probe, so the scan slightly overshoots: a length of 4.5 starts at
      // 3.5 and gives five one-unit steps.
      if (v < 0.0f) break;
      v -= 1.0f;
    }
    surface_route_point point{};
    if (edge) {
      const vector3d m = e.hit_normal;
      vector3d g2 = up * -1.0f;
      if (std::fabs(vector3d_dot(g2, m)) > 0.99f) g2 = fwd;
      const vector3d f2 = build_po(g2, m, vector3d(0, 0, 0)).get_z_facing();
      // Refuses a corner whose new heading points more than about 139 degrees away from the
      // target.
      if (vector3d_dot(dir0, f2) < -0.75f) return refuse();
      point = {e.hit_point + m * floor_offset + f2 * ext_finish_dist, m};
      up = m;
      fwd = f2;
    } else {
      if (vector3d_dot(dir0, f1) < -0.75f) return refuse();
      point = {q1, n};
      up = n;
      fwd = f1;
    }
    out.push_back(point);
    cur = point.position;
    l_start = cur;
    // On a surface facing like the target's the next line goes to the target; otherwise it runs
    // 500 units straight ahead to find the next surface.
    l_end = vector3d_dot(up, nt) > 0.9f ? t : cur + fwd * 500.0f;
  }
}

}  // namespace zv
