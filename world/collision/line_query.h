#pragma once
// line_query: the reusable segment probe through which most of the game asks the world's segment
// query (the hero's movement and crawling, web lines, cameras, AI sight and aiming, item throws).
// The owner sets start and end, calls check with query flags and reads the results.
//
// Rules of the room:
// - check finds the start's region itself (trying the end instead when the start is in solid space
//   and swapping is allowed: the query then runs from the end), always tests mesh triangles from
//   both sides, keeps the hit in the hit entity's own frame so it can follow the entity, and on
//   request finds the region behind the hit (qf_behind) and classifies the surface (qf_surface_class).
// - A record can be checked again and again: each check after the first starts from cleared
//   results; with qf_keep_start the start region found before is kept.
// - The record owns nothing: the entity and the region entries belong to the world. The hit entity
//   is held by handle (a record kept across frames, a zip's target, follows it only while it
//   lives); the region entries are the level's, which outlives every record.
// - A start and an end both in solid space (or a solid start without swapping) give no hit, with
//   the hit point at the end; nothing is reported.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class entity;
class level_region_entry;

class line_query {
public:
  enum : uint32_t {
    surface_no_crawl = 1,     // may not be crawled on
    surface_camera = 2,       // the hit entity blocks cameras
    surface_solid = 4,        // the terrain was asked for, or the hit entity collides with entities
    surface_tight_crawl = 8,  // crawled on in the tight manner
    surface_must_crawl = 32,  // must be crawled on
  };

  line_query() = default;
  line_query(const line_query&) = default;
  line_query& operator=(const line_query&) = default;

  // Every field but start and end back to its default.
  void clear_result();
  // Runs the query; answers hit.
  bool check(uint32_t flags, bool allow_swap);
  // With a hit entity, puts the world hit point and normal back on the entity where it is now.
  void update_local_points();

  vector3d start{0.0f, 0.0f, 0.0f};
  vector3d end{0.0f, 0.0f, 0.0f};
  level_region_entry* start_entry = nullptr;
  bool hit = false;
  bool ran = false;
  entity_handle hit_entity;
  vector3d hit_point{0.0f, 0.0f, 0.0f};
  vector3d hit_normal{0.0f, 0.0f, 1.0f};
  level_region_entry* behind_entry = nullptr;
  uint32_t surface_flags = 0;
  vector3d local_hit_point{0.0f, 0.0f, 0.0f};
  vector3d local_hit_normal{0.0f, 0.0f, 1.0f};

private:
  uint32_t classify(uint32_t flags) const;
};

}  // namespace zv
