// The locomotion's navigation services: route planning over the level's mesh, the body's cell,
// the cliff probe, the arrival test and straight path lengths.
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/line_query.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

int sign_of(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// The point where the segment p-q meets the cell's plane lies inside the cell.
bool meets_inside(const polypath_cell& c, const vector3d& p, const vector3d& q) {
  const float s1 = vector3d_dot(p - c.c[0], c.normal);
  const float s2 = vector3d_dot(q - c.c[0], c.normal);
  // Ends on the same side never cross the plane. This also rejects two zeros, a segment lying in
  // the plane, so s1 - s2 below is never zero.
  if (sign_of(s1) == sign_of(s2)) return false;
  // Weights each end by the other's distance: s1 = 3 and s2 = -1 give (3q + p) / 4, three quarters
  // of the way from p to q.
  const vector3d x = (s1 * q - s2 * p) * (1.0f / (s1 - s2));
  return vector3d_dot(x - c.c[2], c.edge_normal_2) >= 0.0f && vector3d_dot(x - c.c[1], c.edge_normal_1) >= 0.0f &&
         vector3d_dot(x - c.c[0], c.edge_normal_0) >= 0.0f;
}

}  // namespace

// Finds the cell under the body with a vertical segment through its feet, trying the remembered
// cell, then its neighbours, then the whole mesh. The answer is kept in nav_cell, null when
// nothing is found; without a mesh or a body nav_cell stays as it was.
polypath_cell* locomotion::update_nav_cell() {
  polypath_mesh* mesh = level_mesh();
  entity* body = get_entity();
  if (mesh == nullptr || body == nullptr) return nullptr;
  const vector3d feet = body->get_abs_position();
  // How far below the feet to look: two units, more for a body held above its floor or a large
  // one. Without physics, radius 3 gives 5, while radius 1.5 keeps 2.
  float drop = 2.0f;
  if (physical_interface* phys = body->physical.get()) {
    drop = phys->get_floor_offset() + 2.0f;
  } else if (body->get_radius() > 2.0f) {
    drop = body->get_radius() + 2.0f;
  }
  const vector3d p = feet + vector3d(0.0f, probe_lift, 0.0f);
  const vector3d q = feet - vector3d(0.0f, drop, 0.0f);
  if (path_cache && nav_cell != nullptr) {
    if (meets_inside(*nav_cell, p, q)) return nav_cell;
    polypath_cell* was = nav_cell;
    nav_cell = nullptr;
    for (polypath_cell* next : was->links) {
      if (next != nullptr && meets_inside(*next, p, q)) return nav_cell = next;
    }
  }
  return nav_cell = mesh->find_cell(p, body->get_primary_region(), body);
}

// Refiles the body's sector only where it could have changed, which is close to a portal of its
// region. With no region, or while the owner holds a frame token, there is nothing to narrow it
// down, so it refiles at once.
void locomotion::update_region(level_region_entry* region, const vector3d&, const vector3d& position) {
  entity* body = get_entity();
  if (body == nullptr) return;
  body->flag_word2 &= ~F2_REFILE_PENDING;
  auto refile = [&] {
    level_terrain* terrain = level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr;
    body->compute_sector(terrain, false);
    // A vehicle's driver is carried along, so its sector is refiled with the body's.
    if (owner != nullptr && owner->vehicle_link != nullptr && owner->vehicle_link->driver != nullptr) {
      if (entity* driver = owner->vehicle_link->driver->owner) driver->compute_sector(terrain, false);
    }
  };
  if (region == nullptr || (owner != nullptr && owner->frame_token)) {
    refile();
    return;
  }
  const float r = std::fmax(body->get_radius(), 1.0f);
  for (const level_portal_link& link : region->get_links()) {
    const level_portal* portal = link.portal;
    if (portal == nullptr) continue;
    const vector3d c = portal->get_center();
    const float reach = portal->get_radius() + r;
    // Cheap sphere test first: a portal of radius 3 and a body of radius 1 must be within 4,
    // compared as 16.
    if ((position - c).length2() > reach * reach) continue;
    const vector3d n = portal->get_normal();
    // Then the distance to the portal's plane, measured along its normal.
    if (std::fabs(vector3d_dot(n, position) - vector3d_dot(n, c)) < portal->get_thickness() + r) {
      refile();
      return;
    }
  }
}

// Follows the frame's step from the last position to the present one, cell by cell in x and z,
// starting at nav_cell. Crossing into a neighbour is allowed; at a border edge the body is pushed
// back inside and the trace begins again. On the fifth push it returns to where the frame began.
void locomotion::keep_on_mesh() {
  polypath_mesh* mesh = level_mesh();
  entity* body = get_entity();
  if (mesh == nullptr || body == nullptr || body->move == nullptr) return;
  const vector3d from = body->get_last_position();
  vector3d to = body->get_abs_position();
  auto put_back = [&] {
    body->set_abs_position(from);
    body->update_last_po();
  };
  polypath_cell* cell = nav_cell;
  int pushes = 0;
  // A walk over cells that link round ends at the cell count, with the body put back.
  for (int32_t steps = 0; cell != nullptr; ++steps) {
    if (steps > mesh->cell_count()) {
      put_back();
      break;
    }
    polypath_cell* next = nullptr;
    int edge = 0;
    float hx = 0.0f, hz = 0.0f;
    const int r = cell->trace_segment(from.x, from.z, to.x, to.z, next, edge, hx, hz);
    if (r == polypath_cell::TRACE_INSIDE) break;
    if (r == polypath_cell::TRACE_EXIT && next != nullptr) {
      cell = next;
      continue;
    }
    if (r == polypath_cell::TRACE_EXIT) {
      polypath_edge& e = cell->edges[edge];
      e.side(0.0f, 0.0f);  // makes the inward normal
      body->push_out_along(vector3d(e.normal_x, 0.0f, e.normal_z), 0.0f);
      // The push moved the end of the step, so the walk restarts from the first cell with the new
      // end.
      to = body->get_abs_position();
      cell = nav_cell;
      if (++pushes >= 5) {
        put_back();
        break;
      }
      continue;
    }
    // The trace gave neither an inside nor an exit; the step is undone only if this cell really
    // holds its start.
    if (cell->contains_xz(from)) put_back();
    break;
  }
  if (pushes > 0) probe_ground();
}

void locomotion::clear_route() {
  // The cost must be taken off while the route still has its nodes, so this comes before the
  // clear.
  if (kind != HELICOPTER && kind != CRAWL && path != nullptr && !route.nodes.empty()) path->remove_route_cost(route);
  route.clear();
}

bool locomotion::next_patrol_point(const vector3d& previous, const vector3d& current, vector3d& out) {
  if (path == nullptr) {
    // Without a graph the caller still gets a usable point, its current one.
    out = current;
    return false;
  }
  return path->pick_next_node_near(previous, current, out, patrol_id);
}

bool locomotion::nearest_patrol_point(const vector3d& point, vector3d& out) {
  if (path == nullptr) {
    out = point;
    return false;
  }
  return path->nearest_patrol_node(point, out, patrol_id);
}

// Answers true only when a route over the mesh was found. A false with straight_way set means the
// goal can be walked to directly, or one end has no cell; a false with it clear means no mesh,
// poly paths off, or a failed search.
bool locomotion::plan_path(const vector3d& goal, bool, bool) {
  clear_route();
  straight_way = false;
  polypath_mesh* mesh = level_mesh();
  if (!use_poly_paths || mesh == nullptr) return false;
  // The search starts from nav_cell, so it has to be brought up to date first.
  update_nav_cell();
  polypath_cell* goal_cell = mesh->find_cell(goal);
  const vector3d at = body_position();
  if (nav_cell == nullptr || goal_cell == nullptr || mesh->is_straight_walkable(nav_cell, at, goal_cell, goal)) {
    straight_way = true;
    return false;
  }
  straight_way = mesh->find_path(planned_path, nav_cell, at, goal_cell, goal, 2.0f);
  return straight_way;
}

int32_t locomotion::replan(bool a, bool b) {
  clear_route();
  on_planned_path = plan_path(move_target, a, b);
  // The count rises whether or not a route was found, so each call answers a new number.
  return ++plan_count;
}

bool locomotion::cliff_ahead(const vector3d& position, const vector3d& direction, float distance, bool check_face,
                             vector3d* out_normal) {
  if (ignore_cliffs) return false;
  vector3d d(direction.x, 0.0f, direction.z);
  // A nearly vertical direction has no heading to probe along.
  if (d.length2() <= 0.0001f) return false;
  d = d * (1.0f / d.length());
  if (out_normal != nullptr) *out_normal = vector3d(0.0f, 0.0f, 0.0f);
  const uint32_t flags = level_world::qf_terrain | level_world::qf_colliders | 0x2000;
  const vector3d a = position + d * distance;
  // A lies at the body's height, on the floor's plane or under a rising floor, where a query meets
  // nothing: the probes made at that height start above it (probe_lift). The drop is still
  // measured from A.
  const vector3d lift(0.0f, probe_lift, 0.0f);
  line_query down;
  down.start = a + lift;
  down.end = a - vector3d(0.0f, 2.0f, 0.0f);
  // Walkable ground within two units below the point ahead means no cliff; an entity that can't be
  // walked on does not count as ground.
  if (down.check(flags, false) && (down.hit_entity == nullptr || down.hit_entity->is_walkable())) return false;
  if (!check_face) return true;
  // Looks back from below the edge for the drop's face, a little past the body: 0.88 units for a
  // distance of 0.8.
  line_query back;
  back.start = down.end;
  back.end = down.end - d * (1.1f * distance);
  if (back.check(flags, false)) {
    if (out_normal != nullptr) *out_normal = back.hit_normal;
    // The face must look along the heading, within about 27 degrees.
    return vector3d_dot(back.hit_normal, d) >= 0.89f;
  }
  // With no face found, it is a cliff only if nothing stands between the body and the point ahead.
  line_query across;
  across.start = position + lift;
  across.end = a + lift;
  return !across.check(flags, false);
}

bool locomotion::reached_waypoint(vector3d target, const vector3d& position, const vector3d& previous, float radius,
                                  bool flat) {
  if (radius < 0.0f) return false;
  vector3d a = target - position, b = target - previous;
  // Height differences under one unit are ignored even when the test is not flat.
  if (flat || std::fabs(a.y) < 1.0f) {
    a.y = 0.0f;
    b.y = 0.0f;
  }
  if (a.length2() <= radius * radius) return true;
  // Catches a fast body that stepped over the point: 3 units before it last frame and 2 past it
  // now gives 3 x -2 = -6, so it has arrived.
  return vector3d_dot(a, b) < 0.0f;
}

float locomotion::path_length(const vector3d& point) { return (point - body_position()).length(); }

float locomotion::path_length_squared(const vector3d& point) { return (point - body_position()).length2(); }

}  // namespace zv
