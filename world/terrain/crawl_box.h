#pragma once
// crawl_box: a convex box of the level where crawling is ruled: the world places one per block of the
// scene's "crawl_boxes:" section and files it in the region at its position; the line query's
// surface classes read it.

#include <cstdint>

#include "core/math/vector3d.h"
#include "world/terrain/convex_box.h"

namespace zv {

struct crawl_box {
  enum : int32_t { TIGHT_CRAWL = 1, NO_CRAWL = 2 };  // other types rule neither
  int32_t type = 0;
  vector3d position{0.0f, 0.0f, 0.0f};  // the box's planes are relative to it
  convex_box box;
  int32_t forced = 0;  // the surface must be crawled on
};

}  // namespace zv
