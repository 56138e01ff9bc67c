#pragma once
// The records that tie the terrain's regions, portals and BSP sectors together.
//
// A point leads to a sector (the BSP lookup), the sector to its region_entry, and the entry to its
// region and, through its links, to the portals that lead out of it. Every pointer here lives
// exactly as long as the terrain that made it: region entries are held by value in the terrain's
// region map, whose nodes never move. The links name the terrain's own portals and entries, so
// portal_of and far_entry_of turn them back into those.

#include <span>

#include "core/base/memory.h"
#include "world/level_space.h"

namespace zv {

class portal;
class region;

class region_entry : public level_region_entry {
public:
  level_region* get_region() const override;
  std::span<const level_portal_link> get_links() const override { return links; }

  node_vector<level_portal_link> links;  // one per portal touching the region, in file order
  region* reg = nullptr;                 // owned by the terrain's region list
};

// The terrain's portal and entry behind a link of one of its region entries.
portal* portal_of(const level_portal_link& link);
region_entry* far_entry_of(const level_portal_link& link);

// A leaf of the BSP tree names one of these by its place in the terrain's sector table.
struct sector {
  region_entry* entry = nullptr;
};

}  // namespace zv
