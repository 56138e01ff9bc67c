#pragma once
// The questions the game asks of the level as a whole: does a segment from here to there hit
// anything, and what, where and with which normal; does a sphere here touch anything; may a sphere
// stand here. Each combines the terrain's BSP tree with the entities the level's regions list: it
// starts in the region holding the start point, tests that region's entities and walks on through
// the portals the probe passes, so that only the regions along the probe are visited.
//
// Rules of the room:
// - Every caller passes query flags (level_world::qf_*): bit 0x1 asks for the terrain; an entity
//   takes part only when one of the bits 0x2 to 0x40 accepts it, tested in this order:
//     0x2  its geometry collides with entities      0x4  beamable (flag word 2 0x20)
//     0x20 not see-through (flag word 2 0x10000000), with geometry, without an AI
//     0x40 capsule geometry                         0x8  scanable (flag word 2 0x10)
//     0x10 camera collision (and the walk takes each region's flagged list instead of its
//          collision list)
//   then is rejected by 0x2000 (capsule geometry), 0x4000 (not visible), 0x8000 (not targetable).
//   0x80 moves the segment's start by an entity's pending timed move before testing it; 0x1000
//   tests mesh triangles from both sides (else only those facing the segment).
// - The terrain is the running world's (level_world::instance); without a world or a terrain
//   only the entities are tested.
// - Each query that tests entities increments the two stamps once (region_visit_stamp for
//   regions, entity::pass_counter for entities) and marks what it visits, so that a region or an
//   entity listed twice along the probe is visited once and nothing is ever cleared. An entity
//   whose collisions are disabled is skipped without being marked.
// - The segment is cut at every hit, so later tests see a shorter segment and the outputs end
//   holding the nearest hit. A walk follows only the first portal (in the region's order) that the
//   segment passes through, and the region beyond gives the final answer.
// - Optional outputs that are null are not written. No query reports an error: missing geometry, a
//   null start region or a degenerate segment simply give no hit, and so does a point, an end, a
//   radius or a motion that is not a finite number (the sweep then answers the sphere clear),
//   before anything is asked of the terrain or written.
// - While a world_query_index is open, the entity part of every query reads each region list
//   through a grid of it (world/collision/entity_grid.h) and tests only the entries that the
//   distance cull of their test could pass, in list order: the same hits in the same order, so the
//   same nearest hit, entity and entry, as the walk over the whole list. The entries the grid leaves
//   out are not marked (a mark means something only to the query that made it). A moving start
//   (0x80) walks the whole list, as does a question the grid cannot narrow.
// - Main thread only; the queries must not run inside one another (the stamps are global).

#include <cstdint>

#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "world/collision/entity_grid.h"

namespace zv {

class colgeom;
class entity;
class level_region_entry;

// The broad phase of the queries' entity part, open for as long as the object lives. The one who
// opens it answers for the positions it was filed from: every entity it moves, or whose geometry
// it places anew, it reports through moved (what is below the entity follows), and it refiles no
// entity in the regions while the index is open. Each region list is filed the first time a query
// reads it, so an index pays for itself over many queries among entities that mostly stand still,
// as in the collision pass's sweep of the moved bodies against the level. An index opened while
// another one is open leaves that one in charge: its reports go there.
class world_query_index {
public:
  world_query_index();
  ~world_query_index();
  world_query_index(const world_query_index&) = delete;
  world_query_index& operator=(const world_query_index&) = delete;

  // e and everything below it moved (or had its geometry placed): filed again where it stands.
  void moved(entity* e);

private:
  friend struct world_query_grids;
  world_query_index* outer_ = nullptr;
  entity_grid_set* grids_ = nullptr;  // the one in charge's: the grids kept from index to index
};

// True when anything was hit; then hit_point and hit_normal describe the nearest hit. hit_normal
// also carries in the normal the terrain reports for a hit without a plane of its own. hit_entry
// and hit_entity receive the region entry that listed the entity hit and the entity; a terrain hit
// leaves them unwritten.
bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry, uint32_t flags,
                         vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                         entity** hit_entity);

// Whether a sphere about centre touches the terrain or an accepted entity (of the entities only
// mesh geometry can be touched); the outputs as for the segment query. A terrain contact shrinks
// the radius to the contact's distance before the entities are tested.
bool world_sphere_query(const vector3d& centre, float radius, level_region_entry* start_entry, uint32_t flags,
                        vector3d& contact_point, vector3d& contact_normal, level_region_entry** hit_entry,
                        entity** hit_entity);

// True when the sphere at start is unobstructed; false with stop_point at the contact when it is
// not. motion is the direction of travel and picks which surfaces count; it does not move the
// sphere. With test_entities, the mesh entities of the start region's flagged list are tested
// first (no portals), and one that blocks answers without the terrain being asked.
bool world_sphere_sweep(const vector3d& start, float radius, const vector3d& motion, level_region_entry* start_entry,
                        vector3d& stop_point, bool test_entities);

// The segment against one entity: culled by the distance from the segment to the entity's centre
// against the largest of its radius, its geometry's radius and extra_radius. An entity without
// geometry is a sphere of that radius, whose normal points from the hit back to the start.
bool segment_entity_test(const vector3d& start, const vector3d& end, entity* e, vector3d& hit_point,
                         vector3d& hit_normal, float extra_radius, bool one_sided);

// The sphere against one entity: only mesh geometry can be touched.
bool sphere_entity_test(const vector3d& centre, float radius, entity* e, vector3d& contact_point,
                        vector3d& contact_normal, float extra_radius);

// The segment against one geometry placed by p (a capsule uses its own last world form instead);
// the hit normal of a capsule points from the hit back to the start.
bool segment_colgeom_test(const vector3d& start, const vector3d& end, colgeom* g, vector3d& hit_point,
                          vector3d& hit_normal, const po& p, bool one_sided);

// Fills the tables through which the layers below reach collision: the collision bank's mesh
// loader and the floor searches' segment-against-entity test. The program runs it at start-up.
void install_world_collision();

namespace world_query_testing {

// How the entity part finds its candidates while an index is open: through the index, or by
// walking the whole lists (the reference the index is held to).
enum class entity_search { index, whole_list };
void set_entity_search(entity_search search);
entity_search get_entity_search();

}  // namespace world_query_testing

}  // namespace zv
