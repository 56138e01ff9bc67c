// The route search over the navigation mesh, route building and route following.
#include <algorithm>
#include <cmath>

#include "ai/navigation/polypath_mesh.h"

namespace zv {

namespace {

// The edge of c toward parent: its link to it, else the edge whose corners both cells name (an edge
// shared by three cells may have overwritten the link), else -1.
int entry_edge_toward(const polypath_cell& c, const polypath_cell& parent) {
  const int i = c.link_index(&parent);
  if (i >= 0) return i;
  for (int e = 0; e < 3; ++e) {
    if (parent.edge_with(c.ci[e], c.ci[(e + 1) % 3]) >= 0) return e;
  }
  return -1;
}

// The largest difference along one axis, so never more than the straight-line distance: (0, 0, 0)
// to (3, 1, 4) gives 4, not 5.1.
float chebyshev(const vector3d& a, const vector3d& b) {
  return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

}  // namespace

// ---- The open heap ----

void polypath_mesh::heap_move_up(int32_t place) {
  const heap_entry moving = heap_[static_cast<size_t>(place)];
  while (place > 0) {
    const int32_t parent = (place - 1) / 2;
    // An equal f stops the climb, so the entry already above stays there.
    if (!(moving.f < heap_[static_cast<size_t>(parent)].f)) break;
    heap_set(place, heap_[static_cast<size_t>(parent)]);
    ++stats.heap_moves;
    place = parent;
  }
  // Needed even when nothing moved: relax finds an open cell's entry through heap_place, and a
  // freshly pushed entry has no place yet.
  heap_set(place, moving);
}

void polypath_mesh::heap_push(polypath_cell* c, float f) {
  heap_.push_back(heap_entry{c, f});
  heap_move_up(static_cast<int32_t>(heap_.size()) - 1);
}

// The heap must not be empty. The hole left at the top sinks to the bottom along the smaller
// children without looking at the last entry, which then fills the hole and climbs as far as its f
// allows.
polypath_cell* polypath_mesh::heap_pop() {
  polypath_cell* front = heap_.front().cell;
  front->heap_place = -1;
  const heap_entry last = heap_.back();
  heap_.pop_back();
  const auto n = static_cast<int32_t>(heap_.size());
  if (n == 0) return front;
  int32_t hole = 0;
  while (2 * hole + 2 < n) {
    const int32_t l = 2 * hole + 1;
    const int32_t r = l + 1;
    const int32_t child = heap_[static_cast<size_t>(l)].f < heap_[static_cast<size_t>(r)].f ? l : r;
    heap_set(hole, heap_[static_cast<size_t>(child)]);
    ++stats.heap_moves;
    hole = child;
  }
  // With an even count one parent has a left child only, which the loop above leaves out: for n =
  // 2 the hole goes from 0 to 1 here.
  if (2 * hole + 1 < n) {
    heap_set(hole, heap_[static_cast<size_t>(2 * hole + 1)]);
    hole = 2 * hole + 1;
  }
  heap_set(hole, last);
  heap_move_up(hole);
  return front;
}

// ---- The search ----

bool polypath_mesh::relax(polypath_cell* c, polypath_cell* parent, float cost) {
  if (c->query_id == query_id_) {
    if (!c->open) return false;
    // The sums are compared, not the bare costs, so a gain too small to change f in float is
    // ignored.
    if (!(c->h + cost < c->h + c->g)) return false;
    c->g = cost;
    if (parent != nullptr) {
      const int e = entry_edge_toward(*c, *parent);
      if (e >= 0) c->entry_edge = e;
    }
    c->came_from = parent;
    heap_[static_cast<size_t>(c->heap_place)].f = c->h + c->g;
    // The key only ever drops here, so moving up is enough to restore the order.
    heap_move_up(c->heap_place);
    return true;
  }
  c->query_id = query_id_;
  c->came_from = parent;
  if (parent != nullptr) {
    c->open = true;
    c->h = chebyshev(target_, c->centroid);
    c->g = cost;
    const int e = entry_edge_toward(*c, *parent);
    if (e >= 0) c->entry_edge = e;
  } else {
    c->open = false;
    c->g = 0.0f;
    c->h = 0.0f;
    c->entry_edge = 0;
  }
  heap_push(c, c->g + c->h);
  return true;
}

// Closes c and offers each linked neighbour the cost of crossing c from its entry edge. edge_link
// holds the edge pairs 0-1, 1-2 and 0-2 in that order: entering by edge 2 and leaving by edge 0
// costs edge_link[2].
bool polypath_mesh::expand(polypath_cell* c) {
  if (c->query_id != query_id_) return false;
  ++stats.expanded;
  c->open = false;
  const int a = c->entry_edge;
  for (int i = 0; i < 3; ++i) {
    if (c->links[i] == nullptr) continue;
    // Midpoint distance from the entry edge to edge i; the way back (i == a) costs edge_link[0].
    float step = c->edge_link[0];
    if (i != a) {
      const int lo = std::min(i, a);
      const int hi = std::max(i, a);
      step = (lo == 0 && hi == 1) ? c->edge_link[0] : (lo == 1 && hi == 2) ? c->edge_link[1] : c->edge_link[2];
    }
    relax(c->links[i], c, c->g + step);
  }
  return true;
}

// Searches backward, from end_cell to start_cell, so the came_from links already lead from start
// to end and the route needs no reversing. On failure path is left untouched.
bool polypath_mesh::find_path(polypath_path& path, polypath_cell* start_cell, const vector3d& start_point,
                              polypath_cell* end_cell, const vector3d& end_point, float clearance) {
  // A new id makes the marks of earlier searches stale at once, with no pass over the cells to
  // clear them.
  ++query_counter;
  query_id_ = query_counter;
  target_ = start_point;
  heap_.clear();  // the storage is kept for the next search
  stats = search_stats{};

  relax(end_cell, nullptr, 0.0f);
  bool found = false;
  while (!heap_.empty()) {
    polypath_cell* c = heap_pop();
    // Tested when popped, not when first reached, because a cheaper way may turn up while the cell
    // is still open.
    if (c == start_cell) {
      found = true;
      break;
    }
    expand(c);
  }
  // Popped cells have had their place reset already; these are the ones still waiting when the
  // search stopped.
  for (const heap_entry& e : heap_) e.cell->heap_place = -1;
  if (!found) return false;

  // Built aside, so that a route that cannot be finished leaves the old one; copied, so that each
  // path and the scratch keep the room they grew to.
  node_vector<polypath_path::node>& route = route_;
  route.clear();
  route.push_back(polypath_path::node{start_point, start_cell});
  vector3d current = start_point;
  const float clearance2 = clearance * clearance;
  int32_t steps = 0;
  for (polypath_cell* c = start_cell; c != nullptr && c != end_cell; c = c->came_from) {
    // A route visits no cell twice, so more steps than cells means the links run in a circle.
    if (++steps > cell_count()) return false;
    const int a = c->entry_edge;
    const vector3d& from = c->c[a];
    const vector3d e = c->c[(a + 1) % 3] - from;
    const float len2 = e.length2();
    vector3d point;
    // Also catches an edge of zero length, which would otherwise divide by zero below.
    if (len2 <= clearance2) {
      point = from + e * 0.5f;
    } else {
      const float len = std::sqrt(len2);
      const vector3d dir = e * (1.0f / len);
      // How far along the edge the previous point projects. On an edge from z = 10 to z = 0 with
      // clearance 2, a point at z = 9 gives t = 1, raised to 2, so the crossing is at z = 8.
      float t = vector3d_dot(current - from, dir);
      if (t < clearance) {
        t = clearance;
      } else if (t > len - clearance) {
        t = len - clearance;
      }
      point = from + dir * t;
    }
    // A point on the edge is not strictly inside the cell. Pulling it in changes x and z, so the
    // height has to be taken afterwards.
    if (!c->contains_xz(point)) c->pull_inside(point);
    point = c->height_at(point);
    route.push_back(polypath_path::node{point, c});
    current = point;
  }

  path.nodes.assign(route.begin(), route.end());
  path.mesh = this;
  path.start_point = start_point;
  path.start_cell = start_cell;
  path.end_point = end_point;
  path.end_cell = end_cell;
  path.finish();
  return true;
}

// Follows the segment from cell to cell in x and z only, and succeeds once it enters b. A border
// without a neighbour ends it, and the step limit stops a walk round cells linked in a circle.
bool polypath_mesh::is_straight_walkable(polypath_cell* a, const vector3d& pa, polypath_cell* b,
                                         const vector3d& pb) const {
  if (a == b) return true;
  polypath_cell* c = a;
  for (int32_t steps = 0; c != nullptr && steps < cell_count(); ++steps) {
    polypath_cell* next = nullptr;
    int edge = 0;
    float hx = 0.0f, hz = 0.0f;
    if (c->trace_segment(pa.x, pa.z, pb.x, pb.z, next, edge, hx, hz) != polypath_cell::TRACE_EXIT) return false;
    if (next == nullptr) return false;
    if (next == b) return true;
    c = next;
  }
  return false;
}

// ---- Following ----

void polypath_path::finish() {
  push_node(end_point, end_cell);
  current_node = 0;
  look_ahead_node = 0;
  look_ahead_pending = true;
}

// The furthest node reached from n before the first one that is not straight-walkable. The node
// right after n is accepted untested, so the result is always beyond n until the end marker.
int32_t polypath_path::advance(int32_t n) const {
  const int32_t end = end_marker();
  if (n >= end) return end;
  int32_t candidate = n + 1;
  const node& from = nodes[static_cast<size_t>(n)];
  while (candidate + 1 < end) {
    const node& to = nodes[static_cast<size_t>(candidate + 1)];
    if (mesh == nullptr || !mesh->is_straight_walkable(from.cell, from.point, to.cell, to.point)) break;
    ++candidate;
  }
  return candidate;
}

bool polypath_path::next_target(const vector3d& position, vector3d& out) {
  if (look_ahead_pending) {
    saved_position = position;
    look_ahead_node = advance(current_node);
    look_ahead_pending = false;
  }
  const int32_t end = end_marker();
  if (look_ahead_node < end) {
    const vector3d& ahead = nodes[static_cast<size_t>(look_ahead_node)].point;
    const float vx = ahead.x - position.x;
    const float vz = ahead.z - position.z;
    // Negative once the mover has crossed the line through the target at right angles to its leg:
    // saved x = -5, target -2, position -1.5 gives 3 * -0.5. Landing exactly on the target gives 0
    // and does not count as passed.
    if ((ahead.x - saved_position.x) * vx + (ahead.z - saved_position.z) * vz < 0.0f) {
      current_node = look_ahead_node;
      look_ahead_node = advance(current_node);
      saved_position = position;
    }
  }
  if (look_ahead_node >= end || current_node >= end) return false;
  out = nodes[static_cast<size_t>(look_ahead_node)].point;
  return true;
}

float polypath_path::raw_length() const {
  float sum = 0.0f;
  for (size_t i = 1; i < nodes.size(); ++i) sum += (nodes[i].point - nodes[i - 1].point).length();
  return sum;
}

// Sums the squares of the legs, not the square of the sum: legs of 3 and 4 give 25, not 49.
float polypath_path::raw_length_sq() const {
  float sum = 0.0f;
  for (size_t i = 1; i < nodes.size(); ++i) sum += (nodes[i].point - nodes[i - 1].point).length2();
  return sum;
}

// Measures the jumps a follower would make, from each node to the one advance picks, instead of
// every leg. A lone node has no jump and gives 0.
template <class Measure>
float polypath_path::smoothed(Measure measure) const {
  if (nodes.empty()) return 0.0f;
  float sum = 0.0f;
  int32_t q = 0;
  for (int32_t r = advance(q); r < end_marker(); q = r, r = advance(q)) {
    sum += measure(nodes[static_cast<size_t>(r)].point - nodes[static_cast<size_t>(q)].point);
  }
  return sum;
}

float polypath_path::smoothed_length() const {
  return smoothed([](const vector3d& d) { return d.length(); });
}

// As in raw_length_sq, each jump is squared by itself; the result equals smoothed_length squared
// only when there is a single jump.
float polypath_path::smoothed_length_sq() const {
  return smoothed([](const vector3d& d) { return d.length2(); });
}

}  // namespace zv
