#pragma once
// path_graph: a named graph of hand-placed points (path nodes) joined by straight or spline edges,
// read from the body of one path of a scene's "paths:" or "camera_paths:" section. AI characters
// walk routes and patrols on them, fliers and crawlers use the level's two auxiliary graphs, and
// the chase camera follows the camera paths, which carry a camera_track block.
//
// Rules of the room:
// - The graph owns its nodes, its edges and its camera track block; the world owns the graphs and
//   deletes them with the level. A node's number in the file is its place in the node list, which
//   counts only the nodes made (a node at exactly the position of an earlier one is not made).
// - An edge joins two nodes once: a second straight edge, or a spline of two nodes, between nodes
//   already joined is dropped. A spline of three nodes or more is always added. An edge's cost is
//   (weight + extra cost) * length, the same both ways; a spline is priced and pointed by its chord.
// - Built once while the scene is read, never edited afterwards: the queries (path_route.h) only
//   write the nodes' working bits, the edges' sort keys and extra costs, and the scratch route.
// - Bad data in a path body is fatal: a keyword outside the table, a spline without "pts", a node
//   number that names no node, a node at no finite place, an edge from a node to itself, a spline
//   of fewer than two nodes or with a segment of no length, and a weight that is negative or not a
//   finite number, or that makes an edge's cost, or the sum of every edge's cost, more than
//   max_total_cost (the route search needs costs that are finite and not negative, and sums of
//   them along a route that stay finite). A bad key in a camera_track block is a warning; a node outside
//   every sector is a warning and keeps no region.
// - Nodes find their region through the running world's terrain (level_world::instance).
// - Main thread only.

#include <cstdint>
#include <utility>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/spline.h"
#include "core/math/vector3d.h"
#include "world/paths/path_route.h"

namespace zv {

class chunk_file;
class level_region_entry;
class path_edge;

class path_node {
public:
  // Bits of flags that the route search owns; it clears them on every node before it starts.
  enum : uint16_t { ON_PATH = 0x1, ORDERED_BY_COST = 0x2, ORDERED_BY_DIRECTION = 0x4, WORKING_BITS = 0x7 };

  path_node(const vector3d& at, level_region_entry* entry, uint16_t node_flags, int32_t node_index)
      : position(at), region(entry), flags(node_flags), index(node_index) {}
  path_node(const path_node&) = delete;
  path_node& operator=(const path_node&) = delete;
  virtual ~path_node() = default;

  void set_flag(uint16_t mask, bool on) { flags = on ? static_cast<uint16_t>(flags | mask) : static_cast<uint16_t>(flags & ~mask); }

  vector3d position;
  level_region_entry* region;   // of the sector holding the position; null outside the world
  uint16_t flags;
  int32_t index;                // the node's place in its graph's list
  node_vector<path_edge*> edges;  // every edge touching the node, in the order added
};

class path_edge {
public:
  // Bit 0 of flags keeps the edge out of patrol walks; bits 8 to 15 put it on patrols 0 to 7.
  enum : uint16_t { NO_PATROL = 0x1 };

  path_edge() = default;
  path_edge(const path_edge&) = delete;
  path_edge& operator=(const path_edge&) = delete;
  virtual ~path_edge() = default;

  // reset, then the other's nodes, flags, length and weight.
  virtual void assign(const path_edge& other);
  // No nodes, flags, length, extra cost or sort key; weight 1.
  virtual void reset();
  virtual bool is_spline() const { return false; }
  // A debug line from node A to node B, packed ARGB.
  virtual void draw_debug(uint32_t color, float width);

  float cost() const { return (weight + extra_cost) * length; }
  // The end that is not n (B for A, A for anything else).
  path_node* other_node(const path_node* n) const { return n == a ? b : a; }
  // True for patrol id -1 (every edge) and for an id of 0 to 7 whose bit 8 + id is set.
  bool on_patrol(int32_t patrol_id) const;

  path_node* a = nullptr;
  path_node* b = nullptr;
  uint16_t flags = 0;
  float length = 0.0f;
  float weight = 1.0f;
  float extra_cost = 0.0f;
  float sort_key = 0.0f;
  vector3d direction = vector3d(0.0f, 0.0f, 0.0f);  // unit, from A to B
  int32_t index = 0;  // the edge's place in its graph's list; orders edges of equal sort keys
};

// One stretch of a spline edge between consecutive nodes: its distances along the edge.
struct path_segment {
  float start = 0.0f;
  float end = 0.0f;
  float length = 0.0f;
};

// Where a follower of a spline edge stands: a distance along it and the segment last used.
struct path_cursor {
  float distance = 0.0f;
  int32_t segment = 0;
};

class path_spline_edge : public path_edge {
public:
  path_spline_edge() = default;

  // The curve's points emptied and marked for regeneration, no nodes, no segments, then the base.
  void reset() override;
  bool is_spline() const override { return true; }
  // The curve's points as a tube of radius 0.1 with three sides.
  void draw_debug(uint32_t color, float width) override;
  using path_edge::assign;
  // The curve, the nodes, the total length and the segment table, then the base fields.
  void assign(const path_spline_edge& other);

  // The curve's point at the cursor's distance. The cursor's segment moves at most one each way
  // per call, so a cursor that jumps catches up over several calls, meanwhile giving points
  // beyond its segment's ends.
  void point_at_distance(path_cursor& cursor, vector3d& out);
  // Total 0, then one segment per pair of consecutive nodes, by the straight distance between them.
  void build_length_table();

  spline curve;
  float total_length = 0.0f;
  node_vector<path_node*> nodes;  // first = A, last = B
  node_vector<path_segment> segments;
};

// The chase camera's settings of a camera path. The scene reader attaches one with these values
// before the path is read; the chase camera reads it.
struct camera_track {
  enum : int32_t { FREE = 0, STICKY = 1, SPECIAL = 2 };
  float attach_distance = 2.0f;
  float detach_max_distance_sq = 4.0f;
  float detach_min_distance_sq = 2.0f;
  float y_distance = -1.0f;
  float xz_distance = 4.0f;
  float focus_lock = 0.0f;
  float speed_limit = 0.7f;
  float search_distance = 1.0f;
  int32_t type = FREE;
  float orientation_laziness = 5.0f;
  uint8_t floating = 1;
  uint8_t correct_collision = 1;
  uint8_t auto_correct = 1;
  uint8_t attach_auto_correct = 0;
};

class path_graph {
public:
  // Above this the sum of a route's costs, added in any order in single precision, might not stay
  // finite.
  static constexpr double max_total_cost = 1.7e38;

  path_graph() = default;
  path_graph(const path_graph&) = delete;
  path_graph& operator=(const path_graph&) = delete;
  virtual ~path_graph();

  // The name is the token's text upper-cased; then the body up to and including its "chunkend",
  // which token holds on return. A camera path has its camera_track block attached first.
  void read(chunk_file& file, pooled_string& token);

  // See the rules above: a node at an existing position, or an edge between joined nodes, is not
  // added. add_spline_edge takes the node numbers of the file (the reader checks them).
  void add_node(const vector3d& position, uint16_t flags);
  void add_edge(path_node* a, path_node* b, uint16_t flags, float weight);
  void add_spline_edge(int32_t count, const int32_t* numbers, uint16_t flags, float weight);

  // The first edge joining a and b in either order; null when either is null or none does.
  path_edge* find_edge(const path_node* a, const path_node* b) const;
  // Null outside 0 .. node count - 1.
  path_node* node_at(int32_t index) const;
  // The caller keeps the index in range.
  path_edge* edge_at(int32_t index) const { return edges[static_cast<size_t>(index)]; }
  // Every edge deleted (front first), then every node, then the camera track block.
  void clear();

  // --- Queries (path_route.cpp and route_search.cpp) ------------------------------------------------

  // The node nearest to p that can be reached in a straight line. With use_edges (and edges), the
  // nearer end of the edge passing nearest to p (weighted by how far its ends lie above or below
  // p) that p can see; otherwise, or when no edge gives one, the nearest node, seen from p when
  // need_sight. Null for an empty graph, a point that is not finite, or when no node passes.
  path_node* find_nearest_node(const vector3d& p, bool use_edges, bool need_sight);
  // The cheapest route from start to goal into out (emptied first); false, with out empty, when
  // either is null or the goal cannot be reached. Of equally cheap routes, the first that a
  // depth-first walk meets, each node trying its edges toward the goal first (the goal's own edge
  // before all). route_search picks the walk: see there.
  bool route_between_nodes(path_node* start, path_node* goal, path_route& out);
  bool route_between_nodes(path_node* start, path_node* goal, path_route& out, route_search how);
  // route_between_nodes between the nodes find_nearest_node(point, true, true) gives.
  bool route_between_points(const vector3d& start, const vector3d& goal, path_route& out);
  // A node drawn at random (zv_rand) whose distance from p is within the band (a negative bound is
  // off) and, with need_sight, that p can see; each node is tried once; null when none passes.
  path_node* pick_random_node(const vector3d& p, bool need_sight, float minimum, float maximum);
  // The patrol walk: a random edge of current (not bit 0, on the patrol, not back to previous)
  // gives out; at a dead end the way back to previous (true); with neither, current's own
  // position and false. False without writing out when current is null.
  bool pick_next_node(path_node* previous, path_node* current, vector3d& out, int32_t patrol_id);
  // pick_next_node between the nodes nearest (no edges, no sight) to the two positions.
  bool pick_next_node_near(const vector3d& previous, const vector3d& current, vector3d& out, int32_t patrol_id);
  // The end node of the patrol's edges nearest to p (the last of equally near ones); false when
  // the patrol has no edge.
  bool nearest_patrol_node(const vector3d& p, vector3d& out, int32_t patrol_id);
  // Takes the route's cost change off the extra cost of the edges between its consecutive nodes.
  void remove_route_cost(const path_route& route);

  // The candidate list that patrol walks of every graph share: made by the world's constructor,
  // freed by its destructor. Without it a walk uses a list of its own.
  static void init_scratch();
  static void release_scratch();

  pooled_string name;
  node_vector<path_node*> nodes;
  node_vector<path_edge*> edges;
  camera_track* track = nullptr;
  path_route scratch_route;

private:
  void read_camera_track(chunk_file& file, camera_track& into);
  static void join(path_edge* e, path_node* a, path_node* b, uint16_t flags, float weight);
  path_node* numbered_node(const chunk_file& file, int32_t number) const;
  // Fatal unless the edge between a and b (the nodes numbered first and last) has a weight and a
  // cost that are finite and not negative, and a length.
  void check_price(const chunk_file& file, const char* kind, int32_t first, int32_t last, const path_node* a,
                   const path_node* b, float weight);
  // Whether p (whose region entry is from) sees the node: no terrain and no entity collider in
  // between.
  static bool in_sight(const vector3d& p, level_region_entry* from, const path_node* n);
  // The node's edges in their search order toward goal (goal's own edge first).
  void order_toward(path_node* n, const path_node* goal);
  bool search_depth_first(path_node* start, path_node* goal, path_route& out);
  bool search_bounded(path_node* start, path_node* goal, path_route& out);
  void expand_route(path_node* n, path_node* goal, path_route& out, bool& found);

  double read_cost_ = 0.0;  // the costs of the edges read so far
  // The bounded search's view of the graph, made at its first search and again when the graph has
  // other nodes or edges: each node's neighbours as {node, edge} pairs from adjacency_start_[node].
  void index_adjacency();
  node_vector<int32_t> adjacency_start_;
  node_vector<std::pair<int32_t, int32_t>> adjacency_;
  size_t indexed_nodes_ = 0, indexed_edges_ = 0;
  // Scratch of the bounded search: per edge its cost, per node the two bounds.
  node_vector<float> cost_;
  node_vector<float> cheapest_;
  node_vector<float> latest_;
  node_vector<uint64_t> heap_;
};

}  // namespace zv
