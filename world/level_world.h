#pragma once
// level_world: what entities ask of the running level's world (world_dynamics_system derives from
// it): its terrain, its main entity list, its heroes, its segment query, its time dilation and its
// frame step.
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

  // The query flags of the world's segment and sphere queries (world/collision/world_queries.h
  // gives their meaning). Callers pass them as constants.
  enum : uint32_t {
    qf_terrain = 0x1,            // the terrain's BSP tree first; a hit shortens the segment
    qf_colliders = 0x2,          // entities whose geometry collides with entities
    qf_beamable = 0x4,           // entities marked beamable (flag word 2 0x20)
    qf_scanable = 0x8,           // entities marked scanable (flag word 2 0x10)
    qf_flagged_list = 0x10,      // walk the flagged lists; entities with camera collision
    qf_sight_blockers = 0x20,    // not see-through, with collision geometry, without an AI
    qf_capsules = 0x40,          // capsule geometry
    qf_moving_start = 0x80,      // start moved by an entity's last-frame transform
    qf_keep_start = 0x100,       // line query: keep the start region between checks
    qf_surface_class = 0x200,    // line query: classify the surface hit
    qf_behind = 0x400,           // line query: the region behind the hit
    qf_two_sided = 0x1000,       // mesh triangles from both sides
    qf_no_capsules = 0x2000,     // reject capsule geometry
    qf_visible_only = 0x4000,    // reject entities that are not visible
    qf_targetable_only = 0x8000, // reject entities that are not targetable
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

  // This frame's step in seconds, before any entity's time scale.
  virtual float get_frame_step() const = 0;

  static inline level_world* instance = nullptr;  // the running level's world, or null
};

}  // namespace zv
