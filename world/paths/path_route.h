#pragma once
// path_route: a route found on a path graph, from its first node to its last, with its length,
// its cost and the cursor of the follower that walks it.
//
// Rules of the room:
// - A route holds pointers to the nodes of one graph and must not outlive it.
// - A search or an assignment makes a route with cost change 0; the locomotion takes a route's
//   cost change back off the graph (path_graph::remove_route_cost) before it clears the route.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/vector3d.h"

namespace zv {

class level_region_entry;
class path_node;

// How path_graph::route_between_nodes walks. Both give the same route, cost and length.
//   bounded:     the search the game runs. A depth-first walk over simple paths, edges toward the
//                goal first, cut wherever no cheapest route can follow: the cheapest cost and, per
//                node, the highest cost on arrival from which the goal is still reached at that cost
//                are found first, and the walk stops at the first route it reaches. Needs every edge
//                cost finite and not negative, which the path reader ensures for the weights; an
//                edge whose extra cost breaks that is warned about and no route is searched.
//   depth_first: the plain walk over every simple path, cut as soon as a branch costs as much as
//                the cheapest route found: the definition of the answer, kept for the tests to
//                compare against. Its cost grows with the number of simple paths the cut leaves,
//                which explodes on graphs with many cycles.
enum class route_search { bounded, depth_first };

class path_route {
public:
  path_route() = default;
  path_route(const path_route&) = delete;
  path_route& operator=(const path_route&) = delete;
  virtual ~path_route() = default;

  // No nodes; length, cost, cost change and cursor 0.
  void clear();
  // The other's nodes, length and cost; cost change and cursor 0.
  void assign(const path_route& other);

  // Moves the follower on: the cursor passes its node when the mover (at new_position, from
  // previous_position this frame) is within radius of it, or its sphere was crossed this step
  // (heights ignored when flat, or when the node is less than 1 above or below). At most one node
  // per call. While a node remains: its position and region entry, and true. Otherwise false (the
  // entry out null).
  bool next_waypoint(const vector3d& new_position, const vector3d& previous_position, float radius,
                     vector3d& out_position, level_region_entry** out_entry, bool flat);

  node_vector<path_node*> nodes;
  float length = 0.0f;
  float cost = 0.0f;
  float cost_change = 0.0f;
  int32_t cursor = 0;
};

}  // namespace zv
