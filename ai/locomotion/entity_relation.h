#pragma once
// Signed angles of a direction against a node's frame, and entity_relation, the spatial relation
// between two entities that a goal keeps for its target and works out lazily.
//
// Rules of the room:
// - Angles are radians in [-pi, pi]. A node's frame is the rows x, y, z of its absolute po (right,
//   up, forward); a member that stands for a skeleton bone (bone_index >= 0) uses (-y, -x, -z). A
//   null node has a zero frame, so every angle against it is pi/2.
// - Projections leave a vector alone when its squared length is 1e-10 or less.
// - The holder sets self once and, at each think, sets other and clears the flags; each value is
//   then worked out at most once per think unless a caller forces it. self is the holder's own
//   entity, which outlives it; other is held by handle and reads null once it has gone, so a
//   holder that reads it between thinks finds no target rather than a freed one.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class entity;
struct po;

struct node_frame {
  vector3d right, up, forward;
};
node_frame frame_of(entity* node);

// 0 above 0.9999, pi below -0.9999, pi/2 for exactly 0, else arccos.
float safe_acos(float x);
float signed_xz_angle(entity* node, const vector3d& d);
float signed_y_angle(entity* node, const vector3d& d);
float signed_xz_angle_between(entity* node, const vector3d& a, const vector3d& b);
float signed_y_angle_between(entity* node, const vector3d& a, const vector3d& b);
// In the po's own x-z plane (its rows as they stand), signed by its y row.
float signed_angle_in_plane(const po& frame, const vector3d& a, const vector3d& b);

class entity_relation {
public:
  enum : int32_t {
    HAS_DIST_SQ = 0x1,
    HAS_DIST = 0x2,
    HAS_DIRECTION = 0x4,
    HAS_ANGLE_FROM = 0x8,
    HAS_ANGLE_TO = 0x10,
    HAS_LINE_OF_SIGHT = 0x20,
    HAS_FACING_DOT = 0x40,
    HAS_FACING_ANGLE = 0x80,
    HAS_HORIZONTAL_DIST = 0x100,
  };
  // Filter flags of the sight probe: terrain and the entities that block AI sight, or terrain only.
  static constexpr uint32_t sight_blockers = 0x21;
  static constexpr uint32_t terrain_only = 0x1;

  // A new think: the other entity, every cached value stale.
  void set_other(entity* e) {
    other = e;
    flags = 0;
  }

  float dist_sq(bool force = false);
  float dist(bool force = false);
  float horizontal_dist(bool force = false);
  float height_diff() const;
  vector3d direction(bool force = false);
  vector3d offset() const;
  // other, or self once other has gone.
  entity* far_end() const;
  float facing_dot(bool force = false);
  float facing_angle(bool force = false);
  float angle_to_target(bool force = false);
  float angle_from_target(bool force = false);
  // True when a segment probe from self to other hits nothing.
  bool line_of_sight(bool force, uint32_t query_flags);
  // The number of sight probes run, for the holder's accounting and the tests.
  int32_t probes = 0;

  int32_t flags = 0;
  entity* self = nullptr;
  entity_handle other;
  float cached_dist_sq = 0.0f;
  float cached_dist = 0.0f;
  float cached_horizontal_dist = 0.0f;
  vector3d cached_direction{0.0f, 0.0f, 0.0f};
  float cached_angle_to = 0.0f;
  float cached_angle_from = 0.0f;
  float cached_facing_dot = 0.0f;
  float cached_facing_angle = 0.0f;
  bool cached_line_of_sight = false;

private:
  bool valid(int32_t bit, bool force) const { return !force && (flags & bit) != 0; }
};

}  // namespace zv
