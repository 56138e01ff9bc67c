#pragma once
// The level's space as entities see it: regions, the region entries of the terrain, portals and the
// terrain's sector lookup. The terrain (world/terrain/) builds the real ones and derives them from
// these; entities only file themselves and search through the operations below.
//
// Rules of the room:
// - A region holds the entities filed in it. Its lists hold plain pointers and may hold nulls (a
//   removal nulls its entry, an insertion reuses a null entry); a list never holds an entity twice.
// - A region entry is the terrain's record of one region: the region itself and one link per
//   portal that touches it, with the entry on the portal's other side. Entries live as long as the
//   terrain, so entities keep pointers to them (their region set and primary region).
// - A point in solid space has no region entry.
// - Nothing here owns an entity; the world does.
// - Main thread only.

#include <cstdint>
#include <span>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;
class level_portal;
class level_region_entry;
struct crawl_box;

// The stamp of the walks over regions (the world queries, the visibility pass, the entities' region
// gathering): each walk increments it once and marks the regions it reaches with it, so that no
// walk ever clears anything. One counter for every walk, so that a mark left by one walk never
// passes for another's.
inline int region_visit_stamp = 0;

class level_region {
public:
  enum : uint16_t { ACTIVE = 0x1 };  // flags bit 0: the region is visible this frame

  level_region() = default;
  level_region(const level_region&) = delete;
  level_region& operator=(const level_region&) = delete;
  virtual ~level_region() = default;

  // Files e in the entity list (no duplicates, a null entry reused) and in the frame, render and
  // collision lists its flags call for.
  virtual void add_entity(entity* e) = 0;
  // Takes e out of every list of the region.
  virtual void remove_entity(entity* e) = 0;
  // Re-test e against the rule of that one list after a flag changed (the frame list follows
  // needs_frame_advance, the render list the visible bit, the collision list the collision bits),
  // adding it or nulling its entry.
  virtual void update_frame_list(entity* e) = 0;
  virtual void update_render_list(entity* e) = 0;
  virtual void update_collision_list(entity* e) = 0;
  // Every entity filed in the region, nulls included; valid until the region's lists change.
  virtual std::span<entity* const> get_entities() const = 0;
  // The entities with collision geometry and collisions enabled, nulls included.
  virtual std::span<entity* const> get_collision_entities() const = 0;
  // The scanable and beamable entities and those whose mesh collides with cameras, nulls included.
  virtual std::span<entity* const> get_flagged_entities() const = 0;
  // The crawl boxes placed in the region, in the order they were placed.
  virtual std::span<crawl_box* const> get_crawl_boxes() const = 0;
  // The region's name, as the terrain file gives it.
  virtual const pooled_string& get_name() const = 0;
  // The entities that need a frame step or have an animated visual rep (the world frame walks
  // these), nulls included; valid until the region's lists change.
  virtual std::span<entity* const> get_frame_entities() const = 0;
  // The static entities (those with a bounding box) sorted by their box's minimum x, and the range
  // of them that may contain x: first is -1 without any (the collision pass scans first to last).
  virtual std::span<entity* const> get_static_entities() const { return {}; }
  virtual int first_static_index(float x) const { return -1; }
  virtual int last_static_index(float x) const { return -1; }

  bool is_active() const { return (flags & ACTIVE) != 0; }

  uint16_t flags = 0;
  // Written and compared by the walks over regions (one stamp per walk), never by the region.
  int visit_stamp = 0;
};

struct level_portal_link {
  level_portal* portal;
  level_region_entry* far_entry;  // the entry on the portal's other side
};

class level_region_entry {
public:
  level_region_entry() = default;
  level_region_entry(const level_region_entry&) = delete;
  level_region_entry& operator=(const level_region_entry&) = delete;
  virtual ~level_region_entry() = default;

  virtual level_region* get_region() const = 0;
  // One link per portal that touches the region, in the terrain's order.
  virtual std::span<const level_portal_link> get_links() const = 0;
};

class level_portal {
public:
  level_portal() = default;
  level_portal(const level_portal&) = delete;
  level_portal& operator=(const level_portal&) = delete;
  virtual ~level_portal() = default;

  virtual vector3d get_center() const = 0;
  virtual float get_radius() const = 0;  // of the bounding sphere about the centre
  virtual float get_thickness() const = 0;
  virtual vector3d get_normal() const = 0;  // of the portal's plane, unit length
  // The closed byte: set by doors; a closed portal blocks sight and most refiling.
  virtual bool is_closed() const = 0;
  virtual void set_closed(bool closed) = 0;
  // True when the sphere reaches the portal: within the portal's bounding sphere and within
  // radius plus thickness of its plane.
  virtual bool touches_sphere(const vector3d& center, float radius) const = 0;
  virtual int get_triangle_count() const = 0;
  // True when the segment start-end crosses that triangle of the portal, with the crossing point, by
  // the rule of segment_face_test (world/terrain/plane_contacts.h).
  virtual bool segment_face_test(int triangle, const vector3d& start, const vector3d& end, vector3d& hit) const = 0;
};

class level_terrain {
public:
  level_terrain() = default;
  level_terrain(const level_terrain&) = delete;
  level_terrain& operator=(const level_terrain&) = delete;
  virtual ~level_terrain() = default;

  // The region entry of the sector that contains p (through the BSP); null in solid space.
  virtual level_region_entry* find_region_entry(const vector3d& p) = 0;
  // Replaces out with the entries that the sphere reaches from start through the portals it
  // touches, start first, each once; with skip_closed a closed portal is not followed.
  virtual void gather_regions_in_sphere(node_vector<level_region_entry*>& out, level_region_entry* start,
                                        const vector3d& center, float radius, bool skip_closed) = 0;
  // Every portal of the level.
  virtual std::span<level_portal* const> get_portals() const = 0;
  // Whether the segment passes into (or out of) solid space; on a hit, where, and the normal facing
  // the side the segment came from. hit_normal's value on entry is kept for a hit without a plane
  // of its own; a miss writes neither.
  virtual bool intersect_segment(const vector3d& start, const vector3d& end, vector3d& hit_point,
                                 vector3d& hit_normal) = 0;
  // Whether the sphere lies wholly in open space; when it does not, the contact point and normal
  // are written. Where several surfaces are touched, reference_direction picks the ones facing
  // against it (a zero direction: any).
  virtual bool sphere_clear(const vector3d& centre, float radius, const vector3d& reference_direction,
                            vector3d& contact_normal, vector3d& contact_point) = 0;

  // What bodies ask of the level geometry alone (no entities) while they move: the sphere, placed
  // at the end of its step by the mover, moved along the displacement that brought it there. True
  // when the whole move is free. Otherwise false with the first contact: where the centre's path
  // first passes into solid space (with that surface's normal, facing the side it came from), or
  // else sphere_clear's contact with the step as the reference direction (on the surface nearest
  // the centre, or the centre itself when it is buried deeper than radius; (0, 1, 0) for a buried
  // centre). The path is asked only for a step longer than the sphere is wide, from an open start:
  // a shorter one cannot carry the sphere past a surface without leaving it touching, and a start
  // in solid space has nothing to be stopped at.
  bool sweep_sphere(const vector3d& centre, float radius, const vector3d& displacement, vector3d& contact_normal,
                    vector3d& contact_point) {
    if (displacement.length2() > 4.0f * radius * radius &&
        !path_clear(centre, displacement, contact_normal, contact_point)) {
      return false;
    }
    return sphere_clear(centre, radius, displacement, contact_normal, contact_point);
  }
  // Whether a point moved by displacement to end stays in open space on its way (a start in solid
  // space counts as clear); otherwise false with where the path passes into solid space and that
  // surface's normal.
  bool path_clear(const vector3d& end, const vector3d& displacement, vector3d& contact_normal,
                  vector3d& contact_point) {
    const vector3d start = end - displacement;
    vector3d hit, normal = y_axis;
    if (find_region_entry(start) == nullptr || !intersect_segment(start, end, hit, normal)) return true;
    contact_point = hit;
    contact_normal = normal;
    return false;
  }
  // The height of the highest floor (a surface whose normal has y of 0.7 or more) met from 0.1
  // above point down to 6 units below that, in the level geometry and in region's walkable and
  // static entities; -10000 when there is none. floor_normal receives its normal ((0, 1, 0)
  // without a floor), floor_entity (may be null) the entity carrying it or null. region is this
  // terrain's entry for point, or null to look it up.
  virtual float find_elevation(const vector3d& point, vector3d& floor_normal, level_region_entry* region,
                               entity** floor_entity) = 0;
  // The nearest surface on the 6-unit probe from point along -normal, of any slope, in the level
  // geometry and region's collision entities that are not capsules: its point, or (-10000, -10000,
  // -10000) when nothing is met. A hit replaces normal by the surface's normal; hit_entity (may be
  // null) receives the entity hit, null for level geometry. region as for find_elevation.
  virtual vector3d find_surface_along(const vector3d& point, vector3d& normal, level_region_entry* region,
                                      entity** hit_entity) = 0;
  // Every region of the level, in the terrain's order.
  virtual std::span<level_region* const> get_regions() const = 0;
};

}  // namespace zv
