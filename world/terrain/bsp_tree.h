#pragma once
// bsp_tree: the planes that split a level into open and solid space, and the queries on them.
//
// Rules of the room:
// - Each node has a plane {d, unit normal}. A point p is on the negative side when
//   normal . p - d < 0; exactly 0 counts as the non-negative side. The negative side is the left
//   child, the non-negative side the right child.
// - Open space lies on the non-negative side of the leaves' planes: a walk that leaves the tree
//   through a missing right child ends in the last node's sector, one that leaves through a missing
//   left child (or an empty tree) ends in solid space.
// - Nodes and sectors are referred to by their place in their tables (-1 for none), so the tables
//   may grow while the tree is read. The tree is at most max_depth nodes deep (the terrain reader
//   refuses deeper trees), which bounds the segment query's fixed frame table and the sphere
//   query's plane stack: no query allocates.
// - The queries keep program-wide working state (the segment frames, the plane stack, the touched
//   planes) and the sphere query turns planes around in place and back: main thread only, never
//   entered twice at once.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/plane.h"
#include "core/math/vector3d.h"

namespace zv {

struct sector;

struct bsp_node {
  int32_t left = -1;    // negative side
  int32_t right = -1;   // non-negative side
  plane split;          // d, then the normal
  int32_t sector = -1;  // place in the sector table
};

class bsp_tree {
public:
  static constexpr int segment_frames = 500;
  static constexpr int plane_stack_size = 64;
  // A path of this many nodes uses every plane-stack entry (one more for the leaf).
  static constexpr int max_depth = plane_stack_size - 1;
  static_assert(max_depth < segment_frames);

  // Where a child hangs: an iterator {node, side} names that child of the node, or the node
  // itself for root_side.
  enum side : int { right_side = 0, left_side = 1, root_side = 2 };
  struct iterator {
    int32_t node;
    int side;
  };

  // sectors: the terrain's sector table, which leaves index.
  explicit bsp_tree(const node_vector<sector>* sectors);
  bsp_tree(const bsp_tree&) = delete;
  bsp_tree& operator=(const bsp_tree&) = delete;

  // Building (the terrain reader). add_node normalises the normal when its squared length exceeds
  // 1e-10 (else keeps it) and sets d = normal . point; answers the node's place.
  void clear();
  void reserve(int32_t nodes);
  int32_t capacity() const { return static_cast<int32_t>(nodes_.capacity()); }
  int32_t add_node(const vector3d& point, const vector3d& normal, int32_t sector);
  // Hangs node under parent on that side (root_side makes it the root).
  void attach(int32_t parent, int on_side, int32_t node);

  int32_t root() const { return root_; }
  int32_t node_count() const { return static_cast<int32_t>(nodes_.size()); }
  const bsp_node& node(int32_t i) const { return nodes_[static_cast<size_t>(i)]; }
  // The node an iterator names, or -1.
  int32_t named(iterator it) const;

  // The sector holding the point, or null in solid space or an empty tree. Points into the
  // terrain's sector table.
  const sector* find_sector(const vector3d& p) const;

  // Whether the segment passes into (or out of) solid space through a plane. On a hit, hit_point
  // is where and hit_normal the plane's normal facing the side the segment came from; hit_normal's
  // value on entry is kept for a hit with no plane of its own. A miss writes neither. A segment
  // that never crosses a plane misses, even inside solid space.
  bool intersect_segment(const vector3d& start, const vector3d& end, vector3d& hit_point, vector3d& hit_normal);

  // The sphere query: whether the sphere touches solid space; on contact the places given to
  // begin_sphere_query hold the contact point and normal. Reached through terrain::sphere_clear.
  void begin_sphere_query(const vector3d& reference_direction, vector3d* contact_normal, vector3d* contact_point);
  bool intersect_sphere(iterator it, const vector3d& centre, float radius);

private:
  bool solid_leaf_contact(const vector3d& centre, float radius);

  const node_vector<sector>* sectors_;
  node_vector<bsp_node> nodes_;
  int32_t root_ = -1;

  // Sphere query state: the planes of the current path (a leaf pushes null), the planes the
  // sphere straddles on it, the reference direction and the output places.
  plane* plane_stack_[plane_stack_size] = {};
  int plane_depth_ = 0;
  node_vector<plane*> touched_;
  vector3d reference_direction_ = vector3d(0, 0, 0);
  vector3d* contact_normal_ = nullptr;
  vector3d* contact_point_ = nullptr;
};

}  // namespace zv
