/*
 * Builds a graph of nodes joined by straight or curved edges from the tokens of a chunk file, and
 * finds the point at a given distance along a curved edge. read drives the building: it checks the
 * numbers that follow a keyword and only then hands them to add_node, add_edge or add_spline_edge,
 * which rely on those checks. Nodes are named by their place in the node list, so a node has to be
 * read before an edge can refer to it. The graph owns its nodes, edges and camera track, while
 * nodes and edges point at one another without owning.
 */
#include "world/paths/path_graph.h"

#include <algorithm>
#include <cmath>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/entity_services.h"
#include "visual/visual_services.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

// Null has three causes that the caller cannot tell apart: no world is running, it has no terrain
// loaded, or p lies in solid space.
level_region_entry* region_entry_at(const vector3d& p) {
  level_world* w = level_world::instance;
  level_terrain* t = w != nullptr ? w->get_terrain() : nullptr;
  return t != nullptr ? t->find_region_entry(p) : nullptr;
}

bool either(const pooled_string& token, const char* lower, const char* upper) {
  return token == lower || token == upper;
}

// A switch of a camera_track block: "off" in either case is 0, any other word 1.
uint8_t read_switch(chunk_file& file) {
  pooled_string word;
  file.read_string(word);
  return either(word, "off", "OFF") ? 0 : 1;
}

}  // namespace

// --- Edges ---------------------------------------------------------------------------------------

void path_edge::assign(const path_edge& other) {
  // reset runs first, so other must be a different edge. It also leaves extra_cost and sort_key at
  // zero rather than copied; index and direction keep what this edge had.
  reset();
  a = other.a;
  b = other.b;
  flags = other.flags;
  length = other.length;
  weight = other.weight;
}

// Does not take the edge out of the edge lists of its two nodes. A weight of 1 is neutral, since
// the cost is weight times length.
void path_edge::reset() {
  a = nullptr;
  b = nullptr;
  flags = 0;
  length = 0.0f;
  extra_cost = 0.0f;
  sort_key = 0.0f;
  weight = 1.0f;
}

void path_edge::draw_debug(uint32_t color, float width) {
  if (a == nullptr || b == nullptr) return;
  auto* draw = get_visual_services().draw_debug_line;
  if (draw != nullptr) draw(a->position, b->position, color, width);
}

// Patrols 0 to 7 own bits 8 to 15 of flags, so patrol 3 tests 0x800. An id of -1 asks for no
// particular patrol and accepts the edge whatever its flags; other ids outside the range match
// nothing.
bool path_edge::on_patrol(int32_t patrol_id) const {
  if (patrol_id == -1) return true;
  if (patrol_id < 0 || patrol_id > 7) return false;
  return (flags & (1u << (8 + patrol_id))) != 0;
}

void path_spline_edge::reset() {
  curve.control_pts.clear();
  curve.curve_pts.clear();
  curve.dirty = true;
  nodes.clear();
  segments.clear();
  total_length = 0.0f;
  path_edge::reset();
}

void path_spline_edge::draw_debug(uint32_t color, float) {
  // The curve points are derived from the control points, so a dirty curve is rebuilt here before
  // its points are read.
  if (curve.dirty) curve.rebuild();
  auto* tube = get_entity_services().draw_tube;
  if (tube != nullptr && !curve.curve_pts.empty()) {
    tube(curve.curve_pts.data(), static_cast<int>(curve.curve_pts.size()), 0.1f, 3, color);
  }
}

// The length table is copied along with the curve it measures, so no rebuild of it is needed.
// extra_cost and sort_key start at zero instead of being taken from other.
void path_spline_edge::assign(const path_spline_edge& other) {
  curve = other.curve;
  nodes = other.nodes;
  total_length = other.total_length;
  segments = other.segments;
  a = other.a;
  b = other.b;
  flags = other.flags;
  length = other.length;
  weight = other.weight;
  extra_cost = 0.0f;
  sort_key = 0.0f;
}

// Measures the straight lines between control points, not the bent curve. Control points at x = 0,
// 3 and 7 give the segments 0 to 3 and 3 to 7 and a total of 7. Entries are appended, so segments
// must be empty on entry.
void path_spline_edge::build_length_table() {
  total_length = 0.0f;
  for (size_t i = 1; i < curve.control_pts.size(); ++i) {
    path_segment s;
    s.length = (curve.control_pts[i] - curve.control_pts[i - 1]).length();
    s.start = total_length;
    s.end = s.start + s.length;
    segments.push_back(s);
    total_length += s.length;
  }
}

// The cursor remembers its segment between calls, so no search is needed, but one call moves it by
// one segment at most. A caller has to advance in steps shorter than a segment to stay in the
// right one.
void path_spline_edge::point_at_distance(path_cursor& cursor, vector3d& out) {
  if (segments.empty()) {
    out = a != nullptr ? a->position : vector3d(0.0f, 0.0f, 0.0f);
    return;
  }
  const int32_t last = static_cast<int32_t>(segments.size()) - 1;
  // A cursor last used on an edge with more segments may hold an index too large for this one.
  int32_t i = std::clamp(cursor.segment, int32_t{0}, last);
  if (cursor.distance < segments[static_cast<size_t>(i)].start && i > 0) --i;
  if (cursor.distance > segments[static_cast<size_t>(i)].end && i < last) ++i;
  cursor.segment = i;
  const path_segment& s = segments[static_cast<size_t>(i)];
  // Turns the distance into a fraction of the segment: 4 on a segment from 3 to 7 gives 0.25.
  // Before the first segment or past the last one the fraction falls outside 0 to 1 and is passed
  // on as it is.
  curve.segment_point(i, (cursor.distance - s.start) / s.length, out);
}

// --- The graph -----------------------------------------------------------------------------------

path_graph::~path_graph() {
  clear();
  name = pooled_string();
}

path_node* path_graph::node_at(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(nodes.size())) return nullptr;
  return nodes[static_cast<size_t>(index)];
}

// Direction does not matter: an edge from b to a is found as well. With a null end the answer is
// null, the same as for "not joined".
path_edge* path_graph::find_edge(const path_node* a, const path_node* b) const {
  if (a == nullptr || b == nullptr) return nullptr;
  for (path_edge* e : edges) {
    if ((e->a == a && e->b == b) || (e->a == b && e->b == a)) return e;
  }
  return nullptr;
}

void path_graph::clear() {
  while (!edges.empty()) {
    delete edges.front();
    edges.erase(edges.begin());
  }
  for (path_node* n : nodes) delete n;
  nodes.clear();
  delete track;
  // Nulled so that a second clear, such as the destructor's, does not delete it again.
  track = nullptr;
  scratch_route.clear();
  indexed_nodes_ = indexed_edges_ = 0;
  adjacency_start_.clear();
}

// A position already present, compared exactly, adds nothing and uses up no number, so later nodes
// are numbered as if the repeat were absent. A node without a region entry draws a warning but is
// kept, with a null entry, because dropping it would shift the numbers of the nodes after it.
void path_graph::add_node(const vector3d& position, uint16_t flags) {
  for (const path_node* n : nodes) {
    if (n->position.x == position.x && n->position.y == position.y && n->position.z == position.z) return;
  }
  level_region_entry* entry = region_entry_at(position);
  if (entry == nullptr) {
    warningf("%s: a node has been placed outside of the world (%g, %g, %g)", name.c_str(),
             static_cast<double>(position.x), static_cast<double>(position.y), static_cast<double>(position.z));
  }
  nodes.push_back(new path_node(position, entry, flags, static_cast<int32_t>(nodes.size())));
}

// The fields every edge takes from its ends, and its place in their lists.
void path_graph::join(path_edge* e, path_node* a, path_node* b, uint16_t flags, float weight) {
  e->a = a;
  e->b = b;
  // The straight distance between the ends, for a spline too; the length along its control points
  // is total_length. It must not be zero, as the direction is divided by it.
  e->length = (b->position - a->position).length();
  e->direction = b->position - a->position;
  e->direction /= e->length;
  e->flags = flags;
  e->weight = weight;
  a->edges.push_back(e);
  b->edges.push_back(e);
}

// A second edge between the same two nodes, in either direction, is dropped silently, and the
// first keeps its flags and weight. Both nodes must be non-null.
void path_graph::add_edge(path_node* a, path_node* b, uint16_t flags, float weight) {
  if (find_edge(a, b) != nullptr) return;
  auto* e = new path_edge;
  join(e, a, b, flags, weight);
  e->index = static_cast<int32_t>(edges.size());
  edges.push_back(e);
}

// Expects numbers already checked by read: at least two, all naming existing nodes, with different
// ends. Only the two end nodes list the edge; the nodes between merely shape the curve.
void path_graph::add_spline_edge(int32_t count, const int32_t* numbers, uint16_t flags, float weight) {
  path_node* a = node_at(numbers[0]);
  path_node* b = node_at(numbers[count - 1]);
  // A spline of two nodes is just another edge between them, so it is dropped if they are joined.
  // A longer one may take a different way round and is kept beside an existing edge.
  if (count <= 2 && find_edge(a, b) != nullptr) return;
  auto* e = new path_spline_edge;
  join(e, a, b, flags, weight);
  for (int32_t i = 0; i < count; ++i) {
    path_node* n = node_at(numbers[i]);
    e->nodes.push_back(n);
    e->curve.control_pts.push_back(n->position);
  }
  if (count > 2) {
    e->curve.type = 1;
    e->curve.subdivisions = 10;
  } else {
    e->curve.type = 0;
    e->curve.subdivisions = 2;
  }
  e->curve.end_points = true;
  e->curve.rebuild();
  e->build_length_table();
  e->index = static_cast<int32_t>(edges.size());
  edges.push_back(e);
}

// The range is that of the nodes read so far, so naming a node that comes later in the chunk is
// fatal too.
path_node* path_graph::numbered_node(const chunk_file& file, int32_t number) const {
  path_node* n = node_at(number);
  if (n == nullptr) {
    const pooled_string file_name = file.get_name();
    fatal_errorf("%s: bad node number %d in path '%s'", file_name.c_str(), number, name.c_str());
  }
  return n;
}

// The route search needs every cost finite and not negative (it settles nodes cheapest first), and
// every sum of costs along a route finite; an edge's direction needs a length.
void path_graph::check_price(const chunk_file& file, const char* kind, int32_t first, int32_t last,
                             const path_node* a, const path_node* b, float weight) {
  const pooled_string file_name = file.get_name();
  if (!std::isfinite(weight) || weight < 0.0f) {
    fatal_errorf("%s: bad weight %g on the %s from node %d to node %d in path '%s'", file_name.c_str(),
                 static_cast<double>(weight), kind, first, last, name.c_str());
  }
  const float length = (b->position - a->position).length();
  // Written as a negated test so that a length that is not a number fails as well.
  if (!(length > 0.0f)) {
    fatal_errorf("%s: the %s from node %d to node %d in path '%s' has no length", file_name.c_str(), kind, first,
                 last, name.c_str());
  }
  if (!std::isfinite(weight * length)) {
    fatal_errorf("%s: the %s from node %d to node %d in path '%s' costs %g (weight %g, length %g)", file_name.c_str(),
                 kind, first, last, name.c_str(), static_cast<double>(weight * length), static_cast<double>(weight),
                 static_cast<double>(length));
  }
  // Sums the costs of all edges read in this chunk, in double; weight 2 over length 5 adds 10. A
  // route that takes no edge twice cannot cost more than this sum, so bounding it bounds such
  // routes.
  read_cost_ += static_cast<double>(weight * length);
  if (read_cost_ > max_total_cost) {
    fatal_errorf("%s: the %s from node %d to node %d in path '%s' brings the costs of its edges to %g, more than a "
                 "route may add up to",
                 file_name.c_str(), kind, first, last, name.c_str(), read_cost_);
  }
}

// token holds the graph's name on entry and "chunkend" on return.
void path_graph::read(chunk_file& file, pooled_string& token) {
  read_cost_ = 0.0;
  name = token;
  name.to_upper();
  const pooled_string file_name_text = file.get_name();
  const char* file_name = file_name_text.c_str();
  for (;;) {
    file.read_string(token);
    if (token == "chunkend") return;
    if (either(token, "node", "NODE")) {
      vector3d p;
      int16_t flags;
      file.read_float(p.x);
      file.read_float(p.y);
      file.read_float(p.z);
      file.read_short(flags);
      if (!vector3d_finite(p)) {
        fatal_errorf("%s: node %d at (%g, %g, %g) in path '%s' is not a place", file_name,
                     static_cast<int>(nodes.size()), static_cast<double>(p.x), static_cast<double>(p.y),
                     static_cast<double>(p.z), name.c_str());
      }
      // Flags are read as a signed short; the cast keeps the bits, so -1 becomes 0xFFFF.
      add_node(p, static_cast<uint16_t>(flags));
    } else if (either(token, "edge", "EDGE")) {
      int32_t first, second;
      float weight;
      int16_t flags;
      file.read_int(first);
      file.read_int(second);
      file.read_float(weight);
      file.read_short(flags);
      path_node* a = numbered_node(file, first);
      path_node* b = numbered_node(file, second);
      // Distinct numbers name distinct positions, so only a node joined to itself has no length.
      if (a == b) fatal_errorf("%s: edge from node %d to itself in path '%s'", file_name, first, name.c_str());
      // Must come before add_edge, whose join divides by the length.
      check_price(file, "edge", first, second, a, b, weight);
      add_edge(a, b, static_cast<uint16_t>(flags), weight);
    } else if (either(token, "spline", "SPLINE")) {
      int32_t count;
      float weight;
      int16_t flags;
      file.read_int(count);
      file.read_float(weight);
      file.read_short(flags);
      pooled_string pts;
      file.read_string(pts);
      if (pts != "pts") fatal_error_cstr("Syntax error with spline edge, pts keyword is missing");
      if (count < 2) fatal_errorf("%s: spline of %d nodes in path '%s'", file_name, count, name.c_str());
      // Read one number at a time: the count only ever says how many to read, never how much to hold.
      node_vector<int32_t> numbers;
      for (int32_t i = 0; i < count; ++i) {
        int32_t k;
        file.read_int(k);
        numbered_node(file, k);
        // Two equal neighbours would make a segment of length zero, by which point_at_distance
        // divides. A node may still return later, as in 1, 2, 1, 3.
        if (i > 0 && k == numbers.back()) {
          fatal_errorf("%s: spline segment of no length (node %d twice) in path '%s'", file_name, k, name.c_str());
        }
        numbers.push_back(k);
      }
      // Ends that meet, as in 4, 5, 4, leave no distance between them and so no direction for
      // join.
      if (numbers.front() == numbers.back()) {
        fatal_errorf("%s: spline from node %d back to itself in path '%s'", file_name, numbers.front(), name.c_str());
      }
      check_price(file, "spline edge", numbers.front(), numbers.back(), node_at(numbers.front()),
                  node_at(numbers.back()), weight);
      add_spline_edge(count, numbers.data(), static_cast<uint16_t>(flags), weight);
    } else if (either(token, "camera_track:", "CAMERA_TRACK:")) {
      // A graph of "paths:" has no camera settings: its block is read and dropped.
      camera_track unused;
      read_camera_track(file, track != nullptr ? *track : unused);
    } else {
      fatal_errorf("Bad keyword '%s' in path '%s' section!", token.c_str(), name.c_str());
    }
  }
}

// Consumes the block's own "chunkend", so read carries on with the graph's next keyword. Settings
// the block does not mention keep their values.
void path_graph::read_camera_track(chunk_file& file, camera_track& into) {
  pooled_string key;
  for (;;) {
    file.read_string(key);
    if (key == "chunkend") return;
    float value;
    if (key == "attach_distance") {
      file.read_float(into.attach_distance);
    } else if (key == "detach_max_distance") {
      file.read_float(value);
      // Stored squared, so 3 becomes 9, to be compared with a squared distance without a root.
      into.detach_max_distance_sq = value * value;
    } else if (key == "detach_min_distance") {
      file.read_float(value);
      into.detach_min_distance_sq = value * value;
    } else if (key == "y_distance") {
      file.read_float(into.y_distance);
    } else if (key == "xz_distance") {
      file.read_float(into.xz_distance);
    } else if (key == "focus_lock") {
      file.read_float(into.focus_lock);
    } else if (key == "speed_limit") {
      file.read_float(into.speed_limit);
    } else if (key == "search_distance") {
      file.read_float(into.search_distance);
    } else if (either(key, "type", "TYPE")) {
      pooled_string word;
      file.read_string(word);
      if (either(word, "sticky", "STICKY")) {
        into.type = camera_track::STICKY;
      } else if (either(word, "special", "SPECIAL")) {
        into.type = camera_track::SPECIAL;
      }
    } else if (key == "orientation_laziness") {
      file.read_float(into.orientation_laziness);
    } else if (key == "floating") {
      into.floating = read_switch(file);
    } else if (key == "correct_collision") {
      into.correct_collision = read_switch(file);
    } else if (key == "auto_correct") {
      into.auto_correct = read_switch(file);
    } else if (key == "attach_auto_correct") {
      into.attach_auto_correct = read_switch(file);
    } else {
      // Only the keyword has been consumed, so a value after it is taken as the next keyword and
      // is warned about in turn.
      warningf("Bad keyword '%s' in camera_track '%s' section!", key.c_str(), name.c_str());
    }
  }
}

}  // namespace zv
