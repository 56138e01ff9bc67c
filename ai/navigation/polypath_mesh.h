#pragma once
// polypath_mesh: the level's navigation mesh. Triangles (cells) over the walkable floors, read from
// the ".path" chunk file the scene's "paths:" section names, linked through shared edges and filed
// in the cell lists of the terrain regions they overlap; routes are searched over it and followed
// by steering to the furthest node that can be walked to in a straight line.
//
// Rules of the room:
// - The mesh owns its cells and points, and keeps for each region of the terrain the cells that
//   overlap it (filled by assign_regions; the regions themselves hold nothing of the mesh); a cell names its corners by their place in the point list,
//   so two cells share a corner only when they name the same point (equal coordinates in separate
//   points do not link).
// - Counts in the file are hints. One over 2^20 (or below 0) is bad data, fatal and naming the
//   file; reservations are capped, so a count never sizes an allocation from the file. A point
//   that is NaN or infinite is bad data too. The reports name the ".path" file by its full name.
// - Every walk from cell to cell (the straight-walk test, route building) stops after as many steps
//   as there are cells: a mesh whose links go round answers "not walkable" or fails the plan.
// - The search goes backwards from the end cell and records, in each cell, the cell it came from;
//   routes are built along those records, never along links an edge shared by three cells may
//   have overwritten. One search state per mesh: searches never overlap. Main thread only.

#include <cstdint>
#include <memory>
#include <span>

#include "ai/ai_services.h"
#include "core/base/memory.h"
#include "core/math/vector3d.h"

namespace zv {

class chunk_file;
class entity;
class level_region;
class level_region_entry;
class level_terrain;
class polypath_mesh;

// One edge of a cell in the horizontal plane; its inward normal is computed on first use.
struct polypath_edge {
  float start_x = 0.0f, start_z = 0.0f, end_x = 0.0f, end_z = 0.0f;
  float normal_x = 0.0f, normal_z = 0.0f;
  bool normal_ready = false;

  // Signed distance of (x, z) from the edge's line; positive inside a cell whose normal points up.
  float side(float x, float z);
};

class polypath_cell {
public:
  // Results of trace_segment.
  enum : int { TRACE_OUTSIDE = 0, TRACE_INSIDE = 1, TRACE_EXIT = 2 };

  polypath_cell(const vector3d& p0, const vector3d& p1, const vector3d& p2, int32_t i0, int32_t i1, int32_t i2);

  // Strictly inside all three edges (y ignored).
  bool contains_xz(float x, float z);
  bool contains_xz(const vector3d& p) { return contains_xz(p.x, p.z); }
  // Follows the segment (sx, sz)-(ex, ez) out of the cell: 1 when the end lies inside, 2 when it
  // leaves through an edge (with that edge's link, index and the crossing on the segment's line),
  // else 0.
  int trace_segment(float sx, float sz, float ex, float ez, polypath_cell*& next, int& edge, float& hit_x,
                    float& hit_z);
  // Moves a point outside the cell to 90% of the way from the centroid to the border (x and z);
  // true when it moved.
  bool pull_inside(vector3d& p);
  // p lifted onto the cell's plane (y is 0 for a vertical cell).
  vector3d height_at(const vector3d& p) const;
  bool touches_sphere(const vector3d& centre, float radius) const;
  const vector3d& corner(int i) const { return c[i]; }
  int32_t corner_index(int i) const { return ci[i]; }
  // The index (0..2) of the edge whose corners are the points a and b in either order, or -1.
  int edge_with(int32_t a, int32_t b) const;
  int link_index(const polypath_cell* other) const;

  vector3d normal;
  vector3d plane_point;
  float plane_offset = 0.0f;
  vector3d c[3];
  int32_t ci[3];
  vector3d edge_normal_2, edge_normal_1, edge_normal_0;  // inward, in-plane, as long as their edges
  vector3d centroid;
  polypath_edge edges[3];
  polypath_cell* links[3] = {nullptr, nullptr, nullptr};
  int32_t query_id = 0;
  float g = 0.0f;
  float h = 0.0f;
  bool open = false;
  bool active = true;
  int32_t entry_edge = 0;
  float edge_link[3] = {0.0f, 0.0f, 0.0f};  // midpoint distances of edges {0,1}, {1,2}, {2,0}
  // Search bookkeeping: where the cell sits in the open heap, and the cell the search reached it
  // from (null for the root).
  int32_t heap_place = -1;
  polypath_cell* came_from = nullptr;
};

// A planned route: the start node, one node per portal (carrying the cell on its start side), the
// end node. Node places are indices; size() stands for the end marker.
class polypath_path {
public:
  struct node {
    vector3d point;
    polypath_cell* cell;
  };

  bool next_target(const vector3d& position, vector3d& out);
  float raw_length() const;
  float raw_length_sq() const;
  float smoothed_length() const;
  float smoothed_length_sq() const;
  void push_node(const vector3d& point, polypath_cell* cell) { nodes.push_back(node{point, cell}); }
  void finish();
  vector3d debug_point() const { return vector3d(0.0f, 0.0f, 0.0f); }
  int32_t end_marker() const { return static_cast<int32_t>(nodes.size()); }
  // The furthest node after n that can be walked to straight from n (the next one untested).
  int32_t advance(int32_t n) const;

  polypath_mesh* mesh = nullptr;
  vector3d start_point;
  polypath_cell* start_cell = nullptr;
  vector3d end_point;
  polypath_cell* end_cell = nullptr;
  int32_t current_node = 0;
  int32_t look_ahead_node = 0;
  vector3d saved_position;
  bool look_ahead_pending = false;
  node_vector<node> nodes;

private:
  template <class Measure>
  float smoothed(Measure m) const;
};

class polypath_mesh final : public polypath {
public:
  static constexpr int32_t max_count = 1 << 20;

  polypath_mesh() = default;
  ~polypath_mesh() override;
  polypath_mesh(const polypath_mesh&) = delete;
  polypath_mesh& operator=(const polypath_mesh&) = delete;

  // Empties the mesh, reads one block of "pt" and "tri" records, links the cells.
  void read(chunk_file& file);
  void add_cell(int32_t i, int32_t j, int32_t k);
  void build_links();
  // Files every cell in the cell lists of the regions it overlaps; the terrain is kept for
  // find_cell and set_active_within_radius (null: no regions).
  void assign_regions(level_terrain* level);
  // The cell under or nearest to a point; none when no region holds it and no cell lies below.
  polypath_cell* find_cell(const vector3d& point, level_region_entry* region = nullptr, entity* who = nullptr);
  void set_active_within_radius(const vector3d& centre, float radius, bool value) override;

  // The route from start to end (cells known); false leaves the path as it was.
  bool find_path(polypath_path& path, polypath_cell* start_cell, const vector3d& start_point,
                 polypath_cell* end_cell, const vector3d& end_point, float clearance);
  bool is_straight_walkable(polypath_cell* a, const vector3d& pa, polypath_cell* b, const vector3d& pb) const;

  int32_t cell_count() const { return static_cast<int32_t>(cells.size()); }
  // The cells filed in the region (empty for a region the mesh does not reach).
  std::span<polypath_cell* const> region_cells(const level_region* r) const;
  polypath_cell* cell(int32_t i) const { return cells[static_cast<size_t>(i)].get(); }

  node_vector<std::unique_ptr<polypath_cell>> cells;
  node_vector<vector3d> points;
  int32_t query_counter = 0;

  // Search statistics of the last find_path, for the benchmark.
  struct search_stats {
    int32_t expanded = 0;
    int32_t heap_moves = 0;
  } stats;

private:
  struct heap_entry {
    polypath_cell* cell;
    float f;
  };
  bool relax(polypath_cell* c, polypath_cell* parent, float cost);
  bool expand(polypath_cell* c);
  void heap_push(polypath_cell* c, float f);
  polypath_cell* heap_pop();
  void heap_move_up(int32_t place);
  void heap_set(int32_t place, const heap_entry& e) {
    heap_[static_cast<size_t>(place)] = e;
    e.cell->heap_place = place;
  }

  void file_in(const level_region* r, polypath_cell* c);

  // A region's cells filed by their boxes (x and z) in a grid of square buckets, so that find_cell
  // reads the cells about a point first; each bucket holds the cells' places in the region's list,
  // in list order.
  struct region_grid {
    float x0 = 0.0f, z0 = 0.0f;  // the grid's low corner
    float bucket = 1.0f;         // a bucket's side
    float inverse = 1.0f;
    int32_t columns = 0, rows = 0;
    node_vector<uint32_t> first;    // per bucket, row by row, and one past the last: its entries
    node_vector<uint32_t> entries;  // places in the region's list
  };
  void build_region_grids();
  // The places in the region's list of the cells whose boxes the buckets within reach of (x, z) in
  // x and z hold, ascending and once each, into out; false when the grid cannot narrow the search
  // there.
  bool near_cells(const region_grid& grid, float x, float z, float reach, node_vector<uint32_t>& out);

  node_unordered_map<const level_region*, node_vector<polypath_cell*>> region_cells_;
  node_unordered_map<const level_region*, region_grid> region_grids_;
  // find_cell's scratch: the near cells' places, and a bit per place of the longest list.
  node_vector<uint32_t> near_;
  node_vector<uint64_t> near_bits_;
  node_vector<heap_entry> heap_;
  node_vector<polypath_path::node> route_;  // find_path's route under construction
  int32_t query_id_ = 0;
  vector3d target_;
  level_terrain* terrain_ = nullptr;
};

// The level's mesh from its open ".path" file: read, linked and filed in the regions of the
// running world's terrain. The entry behind ai_services::read_polypath.
polypath* read_level_polypath(chunk_file& file);

}  // namespace zv
