// Routes and the queries a follower of a path graph asks: the nearest node it can reach, random
// nodes at a distance, patrol walks, the cost a route put on its edges, and the step along a route.
#include "world/paths/path_route.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/base/random.h"
#include "world/collision/intersections.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

// The candidates of the patrol walks of every graph (made and freed by the world).
node_vector<path_edge*>* patrol_candidates = nullptr;

// Gives the starting region for the sight queries below. Null when there is no running world, no
// terrain, or no region entry found for p; callers pass it on unchecked.
level_region_entry* region_entry_at(const vector3d& p) {
  level_world* w = level_world::instance;
  level_terrain* t = w != nullptr ? w->get_terrain() : nullptr;
  return t != nullptr ? t->find_region_entry(p) : nullptr;
}

}  // namespace

// --- Routes ----------------------------------------------------------------------------------------

void path_route::clear() {
  nodes.clear();
  length = 0.0f;
  cost = 0.0f;
  cost_change = 0.0f;
  cursor = 0;
}

// The cost change is left behind on purpose of bookkeeping: if the copy held it too, calling
// remove_route_cost for both routes would take the same amount off the edges twice.
void path_route::assign(const path_route& other) {
  nodes = other.nodes;
  length = other.length;
  cost = other.cost;
  cost_change = 0.0f;
  cursor = 0;
}

bool path_route::next_waypoint(const vector3d& new_position, const vector3d& previous_position, float radius,
                               vector3d& out_position, level_region_entry** out_entry, bool flat) {
  if (out_entry != nullptr) *out_entry = nullptr;
  if (cursor < 0 || cursor >= static_cast<int32_t>(nodes.size())) return false;
  const vector3d w = nodes[static_cast<size_t>(cursor)]->position;
  vector3d d1 = w - new_position;
  vector3d d2 = w - previous_position;
  vector3d d3 = new_position - previous_position;
  // All three vectors are flattened together, so the tests below compare horizontal distances
  // alike. A node 0.5 above the mover can then be reached with a radius of 0.3, which its height
  // alone would prevent.
  if (flat || std::fabs(d1.y) < 1.0f) d1.y = d2.y = d3.y = 0.0f;
  // The gap between the previous position and the sphere of this radius around the node; zero or
  // less means the step began inside it. With the node 5 away and a radius of 1 the gap is 4, so a
  // step of length 4 or more passes the node.
  const float t = d2.length() - radius;
  // The sign of t is tested before its square is used: t = -3 squares to 9, which would look like
  // a gap of 3 still to cover.
  if (d1.length2() <= radius * radius || t <= 0.0f || t * t <= d3.length2()) ++cursor;
  // Tested again because the cursor may just have passed the last node. It then stays at the node
  // count, and later calls stop at the range check above.
  if (cursor >= static_cast<int32_t>(nodes.size())) return false;
  const path_node* n = nodes[static_cast<size_t>(cursor)];
  out_position = n->position;
  if (out_entry != nullptr) *out_entry = n->region;
  return true;
}

// --- Queries ---------------------------------------------------------------------------------------

void path_graph::init_scratch() {
  if (patrol_candidates == nullptr) patrol_candidates = new node_vector<path_edge*>;
}

void path_graph::release_scratch() {
  delete patrol_candidates;
  patrol_candidates = nullptr;
}

// Without a running world nothing blocks sight, so the queries go by distance alone. Otherwise a
// hit in either query, terrain first and then colliders, hides the node.
bool path_graph::in_sight(const vector3d& p, level_region_entry* from, const path_node* n) {
  level_world* w = level_world::instance;
  if (w == nullptr) return true;
  vector3d hit_point(0.0f, 0.0f, 0.0f), hit_normal(0.0f, 0.0f, 0.0f);
  if (w->world_segment_query(p, n->position, from, level_world::qf_terrain, hit_point, hit_normal, nullptr, nullptr)) {
    return false;
  }
  return !w->world_segment_query(p, n->position, from, level_world::qf_colliders | level_world::qf_no_capsules,
                                 hit_point, hit_normal, nullptr, nullptr);
}

path_node* path_graph::find_nearest_node(const vector3d& p, bool use_edges, bool need_sight) {
  // Nothing is nearest to a point that is no place.
  if (nodes.empty() || !vector3d_finite(p)) return nullptr;
  level_region_entry* from = region_entry_at(p);
  if (use_edges && !edges.empty()) {
    for (path_edge* e : edges) {
      // Ends 3 above and 2 below p give a factor of 5, so an edge at squared distance 4 scores 20
      // and loses to a level one at 16. The floor of 1 keeps level edges from all scoring 0
      // whatever their distance.
      const float f = std::max(std::fabs(e->a->position.y - p.y) + std::fabs(e->b->position.y - p.y), 1.0f);
      e->sort_key = -(point_segment_distance_sq(e->a->position, e->b->position, p) * f);
    }
    // A copy is sorted because an edge's index is its place in the graph's own list. The keys are
    // negated scores, so descending order puts the lowest score first, and equal scores keep the
    // graph's order.
    node_vector<path_edge*> by_distance(edges);
    std::stable_sort(by_distance.begin(), by_distance.end(),
                     [](const path_edge* x, const path_edge* y) { return x->sort_key > y->sort_key; });
    for (const path_edge* e : by_distance) {
      const float da = vector3d_distance2(e->a->position, p);
      const float db = vector3d_distance2(e->b->position, p);
      path_node* first = da < db ? e->a : e->b;
      path_node* second = first == e->a ? e->b : e->a;
      // This pass demands sight even when need_sight is false; that argument governs the node pass
      // below.
      if (in_sight(p, from, first)) return first;
      if (in_sight(p, from, second)) return second;
    }
  }
  path_node* best = nullptr;
  float best_d2 = FLT_MAX;
  for (path_node* n : nodes) {
    const float d2 = vector3d_distance2(n->position, p);
    // Sight is queried after the distance test, sparing queries for nodes that could not win. A
    // hidden node leaves best_d2 alone, so it cannot shut out a visible one farther off.
    if (d2 < best_d2 && (!need_sight || in_sight(p, from, n))) {
      best = n;
      best_d2 = d2;
    }
  }
  return best;
}

bool path_graph::route_between_points(const vector3d& start, const vector3d& goal, path_route& out) {
  path_node* a = find_nearest_node(start, true, true);
  path_node* b = find_nearest_node(goal, true, true);
  if (a == nullptr || b == nullptr) {
    out.clear();
    return false;
  }
  return route_between_nodes(a, b, out);
}

path_node* path_graph::pick_random_node(const vector3d& p, bool need_sight, float minimum, float maximum) {
  node_vector<path_node*> candidates(nodes);
  level_region_entry* from = need_sight ? region_entry_at(p) : nullptr;
  while (!candidates.empty()) {
    const size_t i = static_cast<size_t>(zv_rand()) % candidates.size();
    path_node* n = candidates[i];
    // Removing the drawn node bounds the loop by the node count, even when no node passes.
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
    const float d2 = vector3d_distance2(n->position, p);
    // The sign is checked before squaring, since a bound of -1 would otherwise act as 1. A band of
    // 5 to 10 accepts squared distances from 25 to 100, both ends included.
    if (minimum >= 0.0f && d2 < minimum * minimum) continue;
    if (maximum >= 0.0f && d2 > maximum * maximum) continue;
    if (need_sight && !in_sight(p, from, n)) continue;
    return n;
  }
  return nullptr;
}

bool path_graph::pick_next_node(path_node* previous, path_node* current, vector3d& out, int32_t patrol_id) {
  if (current == nullptr) return false;
  node_vector<path_edge*> own;
  node_vector<path_edge*>& candidates = patrol_candidates != nullptr ? *patrol_candidates : own;
  candidates.clear();
  path_edge* way_back = nullptr;
  for (path_edge* e : current->edges) {
    if ((e->flags & path_edge::NO_PATROL) != 0 || !e->on_patrol(patrol_id)) continue;
    path_node* other = e->other_node(current);
    if (other == nullptr) continue;
    if (other == previous) {
      way_back = e;
      continue;
    }
    candidates.push_back(e);
  }
  if (!candidates.empty()) {
    const path_edge* chosen = candidates[static_cast<size_t>(zv_rand()) % candidates.size()];
    out = chosen->other_node(current)->position;
    // Emptied so that the shared list keeps no pointers to this graph's edges after the walk.
    candidates.clear();
    return true;
  }
  if (previous != nullptr && way_back != nullptr) {
    out = previous->position;
    return true;
  }
  out = current->position;
  return false;
}

// When both positions are nearest to the same node, no edge counts as the way back and all the
// patrol's edges there are open to the draw. An empty graph gives null nodes, so the result is
// false and out is untouched.
bool path_graph::pick_next_node_near(const vector3d& previous, const vector3d& current, vector3d& out,
                                     int32_t patrol_id) {
  path_node* from = find_nearest_node(previous, false, false);
  path_node* at = find_nearest_node(current, false, false);
  return pick_next_node(from, at, out, patrol_id);
}

bool path_graph::nearest_patrol_node(const vector3d& p, vector3d& out, int32_t patrol_id) {
  const path_node* best = nullptr;
  float best_d2 = FLT_MAX;
  for (const path_edge* e : edges) {
    if ((e->flags & path_edge::NO_PATROL) != 0 || !e->on_patrol(patrol_id)) continue;
    for (const path_node* n : {e->a, e->b}) {
      const float d2 = vector3d_distance2(n->position, p);
      if (d2 <= best_d2) {
        best = n;
        best_d2 = d2;
      }
    }
  }
  if (best == nullptr) return false;
  out = best->position;
  return true;
}

// The route keeps its cost change, so a second call would take it off again. Starting at 1 makes
// an empty or single-node route do nothing.
void path_graph::remove_route_cost(const path_route& route) {
  for (size_t i = 1; i < route.nodes.size(); ++i) {
    const path_node* a = route.nodes[i - 1];
    const path_node* b = route.nodes[i];
    if (a == nullptr || b == nullptr) continue;
    if (path_edge* e = find_edge(a, b)) e->extra_cost -= route.cost_change;
  }
}

}  // namespace zv
