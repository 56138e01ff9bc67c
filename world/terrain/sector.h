#pragma once
// The records that tie the terrain's regions, portals and BSP sectors together.
//
// A point leads to a sector (the BSP lookup), the sector to its region_entry, and the entry to its
// region and, through its neighbours, to the portals that lead out of it. Every pointer here lives
// exactly as long as the terrain that made it: region entries are held by value in the terrain's
// region map, whose nodes never move.

#include <utility>

#include "core/base/memory.h"

namespace zv {

class portal;
class region;
struct region_entry;

struct region_neighbour {
  portal* via;
  region_entry* entry;  // the region on the portal's other side
};

struct region_entry {
  node_vector<region_neighbour> neighbours;  // one per portal touching the region, in file order
  region* reg = nullptr;                     // owned by the terrain's region list
};

// A leaf of the BSP tree names one of these by its place in the terrain's sector table.
struct sector {
  region_entry* entry = nullptr;
};

}  // namespace zv
