#pragma once
// convex_box: a convex volume bounded by exactly six planes, with an axis-aligned bounding box, read
// from a small block of a chunk file. Crawl boxes, camera boxes, box triggers, conglomerates and the
// convxbox chunk of entity instances carry one.
//
// Rules of the room:
// - Each plane is {normal x, y, z, d} (vector4d, d in w); the normals point out of the volume, so a
//   point q is inside a plane when normal . q - d <= 0.
// - Planes and bounding box are in the box's own frame; the owner keeps the origin beside it.
// - A box is a plain value: copies take the six planes and the bounding box.
// - An unknown keyword inside a box block is fatal and names the keyword and the file.

#include "core/math/vector3d.h"

namespace zv {

class chunk_file;

class convex_box {
public:
  // All planes zero; the bounding box empty (minimum +3.4028235e38, maximum -3.4028235e38).
  convex_box();

  // Keywords up to chunkend: "planes" (24 floats, the six planes in order) and "bbox" (minimum x,
  // y, z, then maximum x, y, z). Either may come more than once; the last one read wins; one that
  // is absent leaves what the box held.
  void read(chunk_file& file);

  // Whether the segment between two world-space points leaves the box placed at origin through one
  // of its planes; when it does, hit is that world-space point. With skip_bottom the plane whose
  // normal has the smallest y (the first on a tie) is not tested. hit is untouched otherwise.
  bool exit_point(const vector3d& from, const vector3d& to, const vector3d& origin, vector3d& hit,
                  bool skip_bottom) const;

  // True when the local point lies inside all six planes.
  bool contains(const vector3d& local) const;

  vector4d planes[6];
  vector3d bbox_min;
  vector3d bbox_max;
};

}  // namespace zv
