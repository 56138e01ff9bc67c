#pragma once
// level_world: what entities ask of the running level's world (world_dynamics_system derives from
// it): its terrain, its main entity list, its heroes, its segment query and its time dilation.
//
// Rules of the room:
// - There is one world while a level runs and none before start-up or between levels:
//   level_world::instance is null then, and every caller tests it before use ("the world exists").
// - The world owns the level's entities; the lists here hold plain pointers and may hold nulls.
// - Main thread only.

#include <cstdint>
#include <span>

#include "core/math/vector3d.h"

namespace zv {

class entity;
class level_region_entry;
class level_terrain;

class level_world {
public:
  level_world() = default;
  level_world(const level_world&) = delete;
  level_world& operator=(const level_world&) = delete;
  virtual ~level_world() = default;

  // The level's terrain; null while none is loaded.
  virtual level_terrain* get_terrain() = 0;
  // The main entity list, nulls included, in list order.
  virtual std::span<entity* const> get_entities() const = 0;
  // True when e is in one of the world's hero slots (at most 8).
  virtual bool is_hero(const entity* e) const = 0;

  // Filter bits of world_segment_query.
  enum : uint32_t {
    QUERY_TERRAIN = 0x1,            // the level geometry first; a hit shortens the segment
    QUERY_ENTITY_COLLISION = 0x2,   // entities with entity collision
    QUERY_OBJECTS = 0x4,            // flag word 1 bit 5
    QUERY_CHARACTERS = 0x8,         // flag word 1 bit 4
    QUERY_CAMERA = 0x10,            // camera collision
    QUERY_STATIC = 0x20,            // regions not forced, collision geometry, no AI
    QUERY_CAPSULES = 0x40,          // capsule geometry
    QUERY_SKIP_CAPSULES = 0x2000,
    QUERY_SKIP_HIDDEN = 0x4000,
    QUERY_SKIP_UNTARGETABLE = 0x8000,
  };
  // True when the segment start-end hits something, with the nearest hit point and its normal;
  // hit_entry and hit_entity (each may be null) receive the hit's region entry and entity (null
  // for level geometry). start_entry is the region entry the segment starts in (may be null: then
  // only the level geometry is tested).
  virtual bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry,
                                   uint32_t filter, vector3d& hit_point, vector3d& hit_normal,
                                   level_region_entry** hit_entry, entity** hit_entity) = 0;

  // The world's time dilation: 1.0 normally, lower in slow motion; every entity's time scale starts
  // from it.
  virtual float get_time_dilation() const = 0;
  // Stores the dilation; fatal "Cannot set time dilation during a scene anim." while a scene
  // animation plays.
  virtual void set_time_dilation(float dilation) = 0;

  static inline level_world* instance = nullptr;  // the running level's world, or null
};

}  // namespace zv
