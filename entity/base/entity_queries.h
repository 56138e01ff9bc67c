#pragma once
// The shared searches for entities: around a point through the regions, and over the world's main
// list, filtered by kind and state.
//
// Rules of the room:
// - Both fill one shared result list (made on first use, emptied by each query) and answer its
//   length; the list stays valid until the next query, and callers read it in order.
// - An entity passes the kind filter when any set kind bit accepts it; a mask with no kind bit
//   finds nothing. Each set state bit must then hold.
// - find_entities_in_radius returns an entity filed in several reached regions once, and with any
//   of mask bits 28-31 also needs a clear line from the point to it.
// - free_entity_query_list gives the list's storage back (level end).
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;
class level_region_entry;

enum : uint32_t {
  // Kind bits.
  QUERY_ANY = 0x1,
  QUERY_HAS_AI = 0x2,
  QUERY_HAS_DAMAGE = 0x4,
  QUERY_HAS_PHYSICS = 0x8,
  QUERY_SPECIAL_TARGET = 0x10,  // flag word 2 bit 31
  QUERY_SWITCH = 0x20,          // flavor SWITCH
  QUERY_GRENADE = 0x40,
  // State bits.
  QUERY_VISIBLE = 0x10000,
  QUERY_HIDDEN = 0x20000,
  QUERY_ALIVE = 0x40000,
  QUERY_DEAD = 0x80000,
  QUERY_ACTIVE = 0x100000,
  QUERY_INACTIVE = 0x200000,
  QUERY_IN_ACTIVE_REGION = 0x400000,
  QUERY_NOT_IN_ACTIVE_REGION = 0x800000,
  // Line of sight: bits 28, 29, 30 and 31 ask the world's segment query for the level geometry
  // (0x1), entity collision (0x2), beamable entities (0x4) and sight blockers (0x20); bit 27 adds
  // "no capsules" (0x2000). An entity is skipped when the query hits anything else on the way.
  QUERY_SIGHT_TERRAIN = 0x10000000,
  QUERY_SIGHT_ENTITIES = 0x20000000,
  QUERY_SIGHT_OBJECTS = 0x40000000,
  QUERY_SIGHT_STATIC = 0x80000000,
  QUERY_SIGHT_SKIP_CAPSULES = 0x8000000,
};

// Entities within radius of point, searched from start (null: the region of the point's sector;
// none there gives 0) through the regions the sphere reaches.
int find_entities_in_radius(uint32_t mask, const vector3d& point, float radius, level_region_entry* start);
// The world's main entity list through the kind and state filters (no distance, no line of sight).
int find_entities(uint32_t mask);
// The result list of the last query.
const node_vector<entity*>& entity_query_results();
void free_entity_query_list();

}  // namespace zv
