/*
 * Builds a small level in memory and answers spatial queries on it by scanning plain vectors.
 * add_region and add_portal create the regions, their entries and the links between them; point
 * lookups then walk the boxes, and gathering walks the links outward from an entry. Walls answer
 * only the terrain's segment and sphere tests, while obstacles answer only world_segment_query, so
 * a test must fill the set that the code under test will reach. Counters and the last filter
 * record what was asked, and the nested installed object makes the level the global world
 * instance.
 */
#pragma once
// Test doubles of the level's space and world (world/level_space.h, world/level_world.h): regions
// that record what is filed in them, box-shaped regions joined by square portals, and a world whose
// segment query answers from spheres placed in it.
//
// A fake_level owns everything it makes. Regions are axis-aligned boxes; a point in no box is solid
// space. Portals are squares on a plane, made of two triangles. A region's collision and flagged
// lists and crawl boxes are whatever a test puts in them. The level geometry that the terrain's own
// segment and sphere queries see is a set of walls: planes with solid space behind them.

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "world/level_space.h"
#include "world/level_world.h"

namespace zv::testing_support {

class fake_region : public level_region {
public:
  // pooled_name reads name, not the moved-from parameter, so name must stay declared before it:
  // members are initialised in declaration order.
  explicit fake_region(std::string region_name) : name(std::move(region_name)), pooled_name(name.c_str()) {}

  // Logs before the duplicate check, so a second add of the same entity shows in the log but
  // leaves the list alone. A slot emptied by remove_entity is refilled before the list grows.
  void add_entity(entity* e) override {
    log.push_back("add");
    if (std::find(entities.begin(), entities.end(), e) != entities.end()) return;
    auto hole = std::find(entities.begin(), entities.end(), nullptr);
    if (hole != entities.end()) {
      *hole = e;
    } else {
      entities.push_back(e);
    }
  }
  // Leaves a null in the slot so the other entities keep their indices; readers of get_entities
  // must therefore expect null elements. Removing an entity that is not filed only adds to the
  // log.
  void remove_entity(entity* e) override {
    log.push_back("remove");
    std::replace(entities.begin(), entities.end(), e, static_cast<entity*>(nullptr));
  }
  void update_frame_list(entity*) override { log.push_back("frame"); }
  void update_render_list(entity*) override { log.push_back("render"); }
  void update_collision_list(entity*) override { log.push_back("collision"); }
  std::span<entity* const> get_entities() const override { return entities; }
  std::span<entity* const> get_collision_entities() const override { return collision; }
  std::span<entity* const> get_flagged_entities() const override { return flagged; }
  std::span<crawl_box* const> get_crawl_boxes() const override { return crawl_boxes; }
  std::span<entity* const> get_frame_entities() const override { return frame_entities; }
  const pooled_string& get_name() const override { return pooled_name; }

  bool holds(const entity* e) const { return std::find(entities.begin(), entities.end(), e) != entities.end(); }

  std::string name;
  pooled_string pooled_name;
  std::vector<entity*> entities;
  std::vector<entity*> collision;
  std::vector<entity*> flagged;
  std::vector<crawl_box*> crawl_boxes;
  std::vector<entity*> frame_entities;  // filled by the test: the region's per-frame list
  std::vector<std::string> log;  // add, remove, frame, render, collision
};

// Does not own its region. get_links views the vector directly, so a span taken earlier may dangle
// once add_portal appends another link.
class fake_region_entry : public level_region_entry {
public:
  explicit fake_region_entry(fake_region* r) : region(r) {}
  level_region* get_region() const override { return region; }
  std::span<const level_portal_link> get_links() const override { return links; }

  fake_region* region;
  std::vector<level_portal_link> links;
};

struct triangle {
  vector3d a, b, c;
};

// The sphere test reads center, radius, normal and thickness, while the segment test reads only
// triangles. Nothing keeps the two in step, so a portal changed or built by hand must have both
// set to match.
class fake_portal : public level_portal {
public:
  vector3d get_center() const override { return center; }
  float get_radius() const override { return radius; }
  float get_thickness() const override { return thickness; }
  vector3d get_normal() const override { return normal; }
  bool is_closed() const override { return closed; }
  void set_closed(bool c) override { closed = c; }
  // First compares bounding spheres, then the distance to the portal's plane, which needs a unit
  // normal. With the default fields, a sphere of radius 0.5 at (0.55, 0, 0) touches, as 0.55 <=
  // 0.6, but at (0.7, 0, 0) it does not.
  bool touches_sphere(const vector3d& c, float r) const override {
    if (vector3d_distance2(c, center) > (radius + r) * (radius + r)) return false;
    return std::fabs(vector3d_dot(normal, c - center)) <= r + thickness;
  }
  int get_triangle_count() const override { return static_cast<int>(triangles.size()); }
  // Möller-Trumbore intersection, hitting from either side. dir is not normalised, so s is the
  // fraction of the segment and must lie in 0 to 1. hit is written only on success, and t must be
  // below get_triangle_count because it is not checked.
  bool segment_face_test(int t, const vector3d& start, const vector3d& end, vector3d& hit) const override {
    const triangle& tri = triangles[static_cast<size_t>(t)];
    const vector3d e1 = tri.b - tri.a, e2 = tri.c - tri.a, dir = end - start;
    const vector3d pv = vector3d_cross(dir, e2);
    const float det = vector3d_dot(e1, pv);
    // A determinant near zero means the segment runs parallel to the triangle, or one of them is
    // degenerate; leaving here avoids dividing by it.
    if (std::fabs(det) < 1e-9f) return false;
    const float inv = 1.0f / det;
    const vector3d tv = start - tri.a;
    const float u = vector3d_dot(tv, pv) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    const vector3d qv = vector3d_cross(tv, e1);
    const float v = vector3d_dot(dir, qv) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    const float s = vector3d_dot(e2, qv) * inv;
    if (s < 0.0f || s > 1.0f) return false;
    hit = start + dir * s;
    return true;
  }

  vector3d center{0.0f, 0.0f, 0.0f};
  float radius = 1.0f;
  float thickness = 0.1f;
  vector3d normal{1.0f, 0.0f, 0.0f};
  bool closed = false;
  std::vector<triangle> triangles;
};

// Spheres the world's segment query hits: with an entity, an entity's shape; without, the level's.
struct fake_obstacle {
  vector3d center;
  float radius;
  entity* owner;
};

class fake_level : public level_terrain, public level_world {
public:
  struct box {
    vector3d min, max;
  };

  // A region filling the box.
  fake_region_entry* add_region(const std::string& name, const vector3d& min, const vector3d& max) {
    // entries_ and boxes_ must grow together, since find_region_entry uses a box's index to pick
    // its entry. The objects sit behind unique_ptr, so the returned pointer stays valid as the
    // vectors grow, for as long as the level lives.
    regions_.push_back(std::make_unique<fake_region>(name));
    region_list_.push_back(regions_.back().get());
    entries_.push_back(std::make_unique<fake_region_entry>(regions_.back().get()));
    boxes_.push_back({min, max});
    return entries_.back().get();
  }
  // A square portal of half size `half` at center, facing along normal (an axis), joining a and b.
  fake_portal* add_portal(fake_region_entry* a, fake_region_entry* b, const vector3d& center,
                          const vector3d& normal, float half) {
    portals_.push_back(std::make_unique<fake_portal>());
    fake_portal* p = portals_.back().get();
    p->center = center;
    p->normal = normal;
    p->radius = half * std::sqrt(2.0f);
    // u is an axis perpendicular to the normal and w completes the frame. For normal (1, 0, 0) and
    // half 2, u is (0, 1, 0) and w is (0, 0, 1), so the corners lie at plus or minus 2 in y and z
    // and the radius is about 2.83. The normal must have unit length or w would stretch the
    // square.
    const vector3d u = std::fabs(normal.y) > 0.5f ? vector3d(1, 0, 0) : vector3d(0, 1, 0);
    const vector3d w = vector3d_cross(normal, u);
    const vector3d c0 = center - u * half - w * half, c1 = center + u * half - w * half;
    const vector3d c2 = center + u * half + w * half, c3 = center - u * half + w * half;
    p->triangles = {{c0, c1, c2}, {c0, c2, c3}};
    portal_list_.push_back(p);
    // With either side null the portal is still listed by get_portals, but no region links to it,
    // so gathering never passes through it.
    if (a != nullptr && b != nullptr) {
      a->links.push_back({p, b});
      b->links.push_back({p, a});
    }
    return p;
  }

  fake_region* region(fake_region_entry* e) const { return e->region; }

  // level_terrain
  level_region_entry* find_region_entry(const vector3d& p) override {
    ++sector_lookups;
    // Boxes are half-open, so a point on a shared face belongs to one region: with boxes from 0 to
    // 10 and 10 to 20 in x, x = 10 falls in the second. Where boxes overlap, the one added first
    // wins.
    for (size_t i = 0; i < boxes_.size(); ++i) {
      const box& b = boxes_[i];
      if (p.x >= b.min.x && p.x < b.max.x && p.y >= b.min.y && p.y < b.max.y && p.z >= b.min.z && p.z < b.max.z)
        return entries_[i].get();
    }
    return nullptr;
  }
  void gather_regions_in_sphere(node_vector<level_region_entry*>& out, level_region_entry* start, const vector3d& c,
                                float r, bool skip_closed) override {
    out.clear();
    out.push_back(start);
    // Breadth-first walk in which out is both result and queue; it grows inside the loop, hence
    // the index instead of iterators. Links run both ways, so the search for duplicates is what
    // ends the walk. start must not be null, and a region is reached only through portals the
    // sphere touches.
    for (size_t i = 0; i < out.size(); ++i) {
      for (const level_portal_link& l : out[i]->get_links()) {
        if (skip_closed && l.portal->is_closed()) continue;
        if (!l.portal->touches_sphere(c, r)) continue;
        if (std::find(out.begin(), out.end(), l.far_entry) == out.end()) out.push_back(l.far_entry);
      }
    }
  }
  std::span<level_portal* const> get_portals() const override { return portal_list_; }
  // The nearest wall the segment enters from its open side.
  bool intersect_segment(const vector3d& start, const vector3d& end, vector3d& hit_point,
                         vector3d& hit_normal) override {
    ++terrain_segment_queries;
    float best = 2.0f;
    const wall* hit = nullptr;
    for (const wall& w : walls) {
      const float da = vector3d_dot(start - w.point, w.normal), db = vector3d_dot(end - w.point, w.normal);
      // A start exactly on the plane counts as open and an end exactly on it is no hit. This also
      // keeps the divisor positive: da = 3 and db = -1 give t = 0.75.
      if (!(da >= 0.0f && db < 0.0f)) continue;
      const float t = da / (da - db);
      if (t < best) {
        best = t;
        hit = &w;
      }
    }
    if (hit == nullptr) return false;
    hit_point = start + (end - start) * best;
    hit_normal = hit->normal;
    return true;
  }
  // Clear unless a wall lies within radius of the centre; the first such wall gives the contact.
  bool sphere_clear(const vector3d& c, float r, const vector3d&, vector3d& contact_normal,
                    vector3d& contact_point) override {
    for (const wall& w : walls) {
      const float s = vector3d_dot(c - w.point, w.normal);
      // s is signed, so a centre at any depth behind the plane also counts as contact. With s =
      // 0.3 and r = 0.5 the contact point is the centre moved 0.3 back along the normal, onto the
      // plane.
      if (s < r) {
        contact_normal = w.normal;
        contact_point = c - w.normal * s;
        return false;
      }
    }
    return true;
  }
  // No floor or surface anywhere.
  float find_elevation(const vector3d&, vector3d& floor_normal, level_region_entry*, entity** floor_entity) override {
    floor_normal = vector3d(0, 1, 0);
    if (floor_entity != nullptr) *floor_entity = nullptr;
    // The same far-below value box_world returns when it finds no floor.
    return -10000.0f;
  }
  vector3d find_surface_along(const vector3d&, vector3d&, level_region_entry*, entity** hit_entity) override {
    if (hit_entity != nullptr) *hit_entity = nullptr;
    return vector3d(-10000.0f, -10000.0f, -10000.0f);
  }
  std::span<level_region* const> get_regions() const override { return region_list_; }

  // level_world
  level_terrain* get_terrain() override { return terrain_present ? this : nullptr; }
  std::span<entity* const> get_entities() const override { return main_list; }
  bool is_hero(const entity* e) const override { return std::find(heroes.begin(), heroes.end(), e) != heroes.end(); }
  bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry, uint32_t filter,
                           vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                           entity** hit_entity) override {
    // Recorded before any test, so queries that miss are counted too.
    last_query_filter = filter;
    ++segment_queries;
    float best = 2.0f;
    const fake_obstacle* hit = nullptr;
    const vector3d d = end - start;
    for (const fake_obstacle& o : obstacles) {
      const bool level_shape = o.owner == nullptr;
      // Spheres without an owner need the terrain flag; owned ones need at least one bit of 0x7e,
      // whichever it is, and the entity's own flags are not consulted.
      if (level_shape ? (filter & qf_terrain) == 0 : (filter & 0x7e) == 0) continue;
      // Nearest crossing of the segment with the sphere.
      const vector3d m = start - o.center;
      const float a = d.length2(), b = vector3d_dot(m, d), c = m.length2() - o.radius * o.radius;
      const float disc = b * b - a * c;
      if (a == 0.0f || disc < 0.0f) continue;
      // Only the nearer root is taken, so a segment starting inside a sphere misses it. From the
      // origin to (10, 0, 0), a sphere of radius 1 at (5, 0, 0) gives a = 100, b = -50, c = 24,
      // disc = 100 and t = 0.4, a hit at (4, 0, 0).
      const float t = (-b - std::sqrt(disc)) / a;
      if (t < 0.0f || t > 1.0f || t >= best) continue;
      best = t;
      hit = &o;
    }
    if (hit == nullptr) return false;
    hit_point = start + d * best;
    // The normal is fixed upward wherever the sphere is struck, and the entry handed back is the
    // caller's own, not one looked up at the hit.
    hit_normal = vector3d(0, 1, 0);
    if (hit_entry != nullptr) *hit_entry = start_entry;
    if (hit_entity != nullptr) *hit_entity = hit->owner;
    return true;
  }

  float get_time_dilation() const override { return time_dilation; }
  void set_time_dilation(float dilation) override { time_dilation = dilation; }
  float get_frame_step() const override { return frame_step; }

  // Installs this level as the running world for the scope of the object.
  class installed {
  public:
    // Nested installs must end in reverse order, as each puts back the instance it found. The
    // level must outlive this object.
    explicit installed(fake_level& level) : saved_(level_world::instance) { level_world::instance = &level; }
    ~installed() { level_world::instance = saved_; }
    installed(const installed&) = delete;
    installed& operator=(const installed&) = delete;

  private:
    level_world* saved_;
  };

  std::vector<entity*> main_list;
  std::vector<entity*> heroes;
  std::vector<fake_obstacle> obstacles;
  struct wall {
    vector3d point, normal;  // solid space behind the normal
  };
  std::vector<wall> walls;
  int terrain_segment_queries = 0;
  bool terrain_present = true;
  float time_dilation = 1.0f;
  float frame_step = 1.0f / 60.0f;
  uint32_t last_query_filter = 0;
  int segment_queries = 0;
  int sector_lookups = 0;

private:
  std::vector<std::unique_ptr<fake_region>> regions_;
  std::vector<std::unique_ptr<fake_region_entry>> entries_;
  std::vector<box> boxes_;
  std::vector<std::unique_ptr<fake_portal>> portals_;
  // Non-owning base-class pointers kept beside the owning vectors, because the spans returned by
  // get_portals and get_regions need contiguous arrays of exactly that pointer type.
  std::vector<level_portal*> portal_list_;
  std::vector<level_region*> region_list_;
};

}  // namespace zv::testing_support
