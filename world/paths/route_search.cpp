// The cheapest route between two nodes of a path graph.
//
// The route is defined by a depth-first walk over simple paths: each node tries its edges in the
// order of their direction toward the goal (the goal's own edge first), a branch is cut as soon as
// it costs as much as the cheapest route found, and a route replaces the one kept only when it is
// strictly cheaper. So the answer is the first route, in that walk's order, of the least cost, with
// costs summed in single precision along the route from its start.
//
// The walk is exponential in the number of cycles. The bounded search gives the same answer
// without the blow-up: a float Dijkstra gives the least cost F of the goal; a second pass from the
// goal gives, for every node, the highest cost on arrival from which some walk still reaches the
// goal at cost F (rounding is monotone, so that bound is exact); then the same depth-first walk in
// the same edge order enters a node only under its bound, and its first route is the answer: every
// branch it cuts holds no route of cost F, and nothing of cost F lies before the first one reached.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <span>

#include "core/base/error_report.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// Floats as integers in the order of their values (both zeros are 0), for bisection.
int64_t ordered(float f) {
  int32_t i;
  std::memcpy(&i, &f, sizeof i);
  return i >= 0 ? static_cast<int64_t>(i) : -static_cast<int64_t>(i & 0x7fffffff);
}
float from_ordered(int64_t k) {
  const int32_t i = k >= 0 ? static_cast<int32_t>(k) : static_cast<int32_t>(static_cast<uint32_t>(-k) | 0x80000000u);
  float f;
  std::memcpy(&f, &i, sizeof f);
  return f;
}

// The highest p with p + c <= u in float arithmetic (c finite, not negative); -infinity when none.
float highest_before(float c, float u) {
  if (u == -infinity) return -infinity;
  if (c == 0.0f) return u;
  // u - c is the answer or a few floats from it, unless p is much finer than c, where many floats
  // round to the same sum: then bisect, since p + c grows with p.
  float p = u - c;
  for (int step = 0; step < 4 && !(p + c <= u); ++step) p = std::nextafter(p, -infinity);
  int64_t lo, hi;
  if (p + c <= u) {
    for (int step = 0; step < 4; ++step) {
      const float up = std::nextafter(p, infinity);
      if (!(up + c <= u)) return p;
      p = up;
    }
    lo = ordered(p);
    hi = ordered(u);
  } else {
    lo = ordered(-std::numeric_limits<float>::max());
    hi = ordered(p);
    if (!(from_ordered(lo) + c <= u)) return -infinity;
  }
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo + 1) / 2;
    if (from_ordered(mid) + c <= u) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return from_ordered(lo);
}

// A heap entry: a cost that is not negative and a node, as one number that orders as the cost does
// (the bits of a float of no sign grow with it; -0 is taken as 0). Entries of equal cost come out in
// any order: neither bound depends on it.
uint64_t entry_of(float cost, int32_t node) {
  const float positive = cost + 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &positive, sizeof bits);
  return static_cast<uint64_t>(bits) << 32 | static_cast<uint32_t>(node);
}
float cost_of(uint64_t entry) {
  const auto bits = static_cast<uint32_t>(entry >> 32);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
int32_t node_of(uint64_t entry) { return static_cast<int32_t>(static_cast<uint32_t>(entry)); }

// The queue of both passes: entries taken first by `first`, equal ones in any order. Over a small
// graph the entries stand unsorted and a take looks through them all (the queue stays a few
// dozen long); over a larger one they form a binary heap.
template <class First>
class pass_queue {
public:
  pass_queue(node_vector<uint64_t>& storage, size_t nodes) : q_(storage), scan_(nodes <= 96) { q_.clear(); }
  bool empty() const { return q_.empty(); }
  void push(uint64_t e) {
    q_.push_back(e);
    if (!scan_) std::push_heap(q_.begin(), q_.end(), after_);
  }
  uint64_t pop() {
    if (scan_) {
      size_t best = 0;
      for (size_t i = 1; i < q_.size(); ++i) {
        if (first_(q_[i], q_[best])) best = i;
      }
      const uint64_t e = q_[best];
      q_[best] = q_.back();
      q_.pop_back();
      return e;
    }
    std::pop_heap(q_.begin(), q_.end(), after_);
    const uint64_t e = q_.back();
    q_.pop_back();
    return e;
  }

private:
  // The heap's order: the root is the entry no other comes before.
  struct after {
    bool operator()(uint64_t a, uint64_t b) const { return First()(b, a); }
  };
  node_vector<uint64_t>& q_;
  bool scan_;
  First first_;
  after after_;
};

}  // namespace

void path_graph::order_toward(path_node* n, const path_node* goal) {
  vector3d g = goal->position - n->position;
  g.normalize();
  for (path_edge* e : n->edges) {
    if (e->other_node(n) == goal) {
      e->sort_key = 1000.0f;
    } else {
      e->sort_key = vector3d_dot(g, n == e->a ? e->direction : -e->direction);
    }
  }
  // Edges of equal keys keep the graph's order, so the order is the same whatever ran before. A key
  // that is no number (a goal too far to take a direction to) counts as the lowest, so the order
  // stays an order.
  auto key = [](const path_edge* e) { return std::isnan(e->sort_key) ? -infinity : e->sort_key; };
  auto before = [&](const path_edge* x, const path_edge* y) {
    const float kx = key(x), ky = key(y);
    return kx != ky ? kx > ky : x->index < y->index;
  };
  // The order is total (no two edges share an index), so any sort gives it; a node has a few edges,
  // which an insertion sort orders quickest.
  node_vector<path_edge*>& list = n->edges;
  for (size_t i = 1; i < list.size(); ++i) {
    path_edge* e = list[i];
    size_t j = i;
    for (; j > 0 && before(e, list[j - 1]); --j) list[j] = list[j - 1];
    list[j] = e;
  }
  n->flags = static_cast<uint16_t>((n->flags | path_node::ORDERED_BY_DIRECTION) & ~path_node::ORDERED_BY_COST);
}

bool path_graph::route_between_nodes(path_node* start, path_node* goal, path_route& out) {
  return route_between_nodes(start, goal, out, route_search::bounded);
}

bool path_graph::route_between_nodes(path_node* start, path_node* goal, path_route& out, route_search how) {
  if (start == nullptr || goal == nullptr) return false;
  out.clear();
  for (path_node* n : nodes) n->flags &= static_cast<uint16_t>(~path_node::WORKING_BITS);
  scratch_route.clear();
  scratch_route.nodes.reserve(nodes.size());
  if (how == route_search::depth_first) return search_depth_first(start, goal, out);
  // The reader keeps every cost finite and not negative, and their sum within a float's reach; only
  // extra costs can break that.
  double total = 0.0;
  cost_.resize(edges.size());
  for (const path_edge* e : edges) {
    const float c = e->cost();
    cost_[static_cast<size_t>(e->index)] = c;
    total += static_cast<double>(c);
    if (!(c >= 0.0f) || !(total <= max_total_cost)) {
      warningf("Path '%s': the edge from node %d to node %d costs %g, which a route search cannot add up; no route "
               "is searched",
               name.c_str(), e->a->index, e->b->index, static_cast<double>(c));
      return false;
    }
  }
  return search_bounded(start, goal, out);
}

bool path_graph::search_depth_first(path_node* start, path_node* goal, path_route& out) {
  bool found = false;
  expand_route(start, goal, out, found);
  return found;
}

void path_graph::expand_route(path_node* n, path_node* goal, path_route& out, bool& found) {
  scratch_route.nodes.push_back(n);
  n->set_flag(path_node::ON_PATH, true);
  if (n == goal) {
    if (out.nodes.empty() || scratch_route.cost < out.cost) out.assign(scratch_route);
    found = true;
  } else {
    if ((n->flags & path_node::ORDERED_BY_DIRECTION) == 0) order_toward(n, goal);
    for (size_t i = 0; i < n->edges.size(); ++i) {
      path_edge* e = n->edges[i];
      path_node* m = e->other_node(n);
      const float c = e->cost();
      if (!(out.nodes.empty() || scratch_route.cost + c < out.cost)) continue;
      if (m == nullptr || (m->flags & path_node::ON_PATH) != 0) continue;
      const float cost = scratch_route.cost;
      const float length = scratch_route.length;
      scratch_route.cost += c;
      scratch_route.length += e->length;
      expand_route(m, goal, out, found);
      scratch_route.cost = cost;
      scratch_route.length = length;
    }
  }
  scratch_route.nodes.pop_back();
  n->set_flag(path_node::ON_PATH, false);
}

void path_graph::index_adjacency() {
  adjacency_start_.assign(nodes.size() + 1, 0);
  for (const path_edge* e : edges) {
    ++adjacency_start_[static_cast<size_t>(e->a->index) + 1];
    ++adjacency_start_[static_cast<size_t>(e->b->index) + 1];
  }
  for (size_t i = 1; i < adjacency_start_.size(); ++i) adjacency_start_[i] += adjacency_start_[i - 1];
  adjacency_.resize(2 * edges.size());
  node_vector<int32_t> next(adjacency_start_.begin(), adjacency_start_.end() - 1);
  for (const path_edge* e : edges) {
    adjacency_[static_cast<size_t>(next[static_cast<size_t>(e->a->index)]++)] = {e->b->index, e->index};
    adjacency_[static_cast<size_t>(next[static_cast<size_t>(e->b->index)]++)] = {e->a->index, e->index};
  }
  indexed_nodes_ = nodes.size();
  indexed_edges_ = edges.size();
}

bool path_graph::search_bounded(path_node* start, path_node* goal, path_route& out) {
  const size_t count = nodes.size();
  auto at = [](const path_node* n) { return static_cast<size_t>(n->index); };
  if (indexed_nodes_ != count || indexed_edges_ != edges.size() || adjacency_start_.size() != count + 1) {
    index_adjacency();
  }
  // Both bounds are the same whatever order the neighbours are taken in.
  auto neighbours = [&](int32_t i) {
    return std::span<const std::pair<int32_t, int32_t>>(adjacency_.data() + adjacency_start_[static_cast<size_t>(i)],
                                                        adjacency_.data() + adjacency_start_[static_cast<size_t>(i) + 1]);
  };

  // The least cost of every node from the start.
  cheapest_.assign(count, infinity);
  cheapest_[at(start)] = 0.0f;
  pass_queue<std::less<uint64_t>> nearer_first(heap_, count);
  nearer_first.push(entry_of(0.0f, start->index));
  while (!nearer_first.empty()) {
    const uint64_t entry = nearer_first.pop();
    const float d = cost_of(entry);
    const int32_t i = node_of(entry);
    if (d > cheapest_[static_cast<size_t>(i)]) continue;
    if (i == goal->index) break;
    for (const auto& [m, e] : neighbours(i)) {
      const float reach = d + cost_[static_cast<size_t>(e)];
      if (reach < cheapest_[static_cast<size_t>(m)]) {
        cheapest_[static_cast<size_t>(m)] = reach;
        nearer_first.push(entry_of(reach, m));
      }
    }
  }
  const float least = cheapest_[at(goal)];
  if (least == infinity) return false;

  // Per node, the highest arrival cost that still reaches the goal at the least cost. No walk
  // arrives at a node below its least cost (exact below the goal's, at least the goal's beyond), so
  // a node whose bound falls below that is never entered and is not followed further.
  latest_.assign(count, -infinity);
  latest_[at(goal)] = least;
  pass_queue<std::greater<uint64_t>> highest_first(heap_, count);
  highest_first.push(entry_of(least, goal->index));
  while (!highest_first.empty()) {
    const uint64_t entry = highest_first.pop();
    const float u = cost_of(entry);
    const int32_t i = node_of(entry);
    if (u < latest_[static_cast<size_t>(i)]) continue;
    for (const auto& [m, e] : neighbours(i)) {
      const size_t k = static_cast<size_t>(m);
      const float c = cost_[static_cast<size_t>(e)];
      const float floor_k = std::min(cheapest_[k], least);
      // The bound is u - c but for a rounding within a few units in the last place of u: a
      // neighbour it falls well below is passed over without working it out.
      if (u - c + u * 1e-6f < floor_k) continue;
      const float before = highest_before(c, u);
      if (before < floor_k) continue;
      if (before > latest_[k]) {
        latest_[k] = before;
        highest_first.push(entry_of(before, m));
      }
    }
  }

  // The depth-first walk, entering only nodes from which the least cost can still be had.
  struct walker {
    path_graph& g;
    path_node* goal;
    path_route& out;
    bool walk(path_node* n) {
      g.scratch_route.nodes.push_back(n);
      n->set_flag(path_node::ON_PATH, true);
      bool found = false;
      if (n == goal) {
        out.assign(g.scratch_route);
        found = true;
      } else {
        if ((n->flags & path_node::ORDERED_BY_DIRECTION) == 0) g.order_toward(n, goal);
        for (size_t i = 0; i < n->edges.size() && !found; ++i) {
          path_edge* e = n->edges[i];
          path_node* m = e->other_node(n);
          const float reach = g.scratch_route.cost + g.cost_[static_cast<size_t>(e->index)];
          if ((m->flags & path_node::ON_PATH) != 0 || !(reach <= g.latest_[static_cast<size_t>(m->index)])) continue;
          const float cost = g.scratch_route.cost;
          const float length = g.scratch_route.length;
          g.scratch_route.cost = reach;
          g.scratch_route.length += e->length;
          found = walk(m);
          g.scratch_route.cost = cost;
          g.scratch_route.length = length;
        }
      }
      g.scratch_route.nodes.pop_back();
      n->set_flag(path_node::ON_PATH, false);
      return found;
    }
  };
  return walker{*this, goal, out}.walk(start);
}

}  // namespace zv
