#pragma once
// The damage interfaces' area search, as guided bodies look for targets with it.
//
// Every damage interface is kept in one registry; the area search lists, in registry order, those
// around a point that pass a filter. The damage interface fills this table; until it does, the
// search finds nothing. Main thread only.

#include "core/math/vector3d.h"

namespace zv {

class entity;

struct area_damage_hooks {
  enum : int { ALIVE = 0x1, VISIBLE = 0x2 };  // filter bits: hit points above 0; owner visible
  // Fills the area result list with the damage interfaces whose owners lie within radius of point
  // and pass filter (with use_regions also in the regions the sphere reaches from point's region);
  // answers their count.
  int (*area_damage)(const vector3d& point, float radius, int filter, bool use_regions) = nullptr;
  // The owner entity of entry index (0 to the last count - 1) of the area result list; null past
  // the list's end, which comes nearer as listed components are destroyed.
  entity* (*area_result_owner)(int index) = nullptr;
};

// The installed table; its entries are null until the damage interface installs them.
inline area_damage_hooks& installed_area_damage_hooks() {
  static area_damage_hooks table;
  return table;
}

}  // namespace zv
