#pragma once
// The "box world": a test double of the running level (world/level_world.h) and its terrain
// (world/level_space.h) whose solid space is a union of axis-aligned boxes and half-spaces, with
// entities that the segment query can hit and that can carry floors. Physics tests build their
// level through box_level, so the same tests can later run on a level made by the real terrain and
// collision queries from the same solids.
//
// Rules of the double:
// - Open space is everything outside the solids; all of it is one region (a fake_region), and a
//   point inside a solid has no region entry.
// - sphere_clear tests the sphere where it stands: of the solids it overlaps, the one whose surface
//   lies deepest into the sphere gives the contact point (the surface point nearest the centre) and
//   the normal (the face's, pointing to the open side). A centre deeper than the radius inside a
//   solid gives the centre itself and (0, 1, 0), as the level's BSP does; a centre on a face with no
//   radius touches nothing. The reference direction is not read. intersect_segment is the level
//   part of world_segment_query; sweep_sphere (the terrain's) follows the centre's path through it.
// - The level part of world_segment_query reports the nearest point where the segment enters a
//   solid, with the face's normal, or where a segment that starts inside one leaves it, with the
//   normal facing into the solid. Hit points lie exactly on the face met.
// - Entities (add_obstacle, add_entity_box) take part in the entity part of the query only with a
//   start entry, with collisions enabled and accepted by the query flags as the world's query
//   accepts them (0x2 entity collision, 0x4 beamable, 0x8 scanable, 0x10 camera collision, 0x20
//   sight blockers, 0x40 capsules; 0x2000, 0x4000, 0x8000 reject). An entity box is an axis-aligned
//   box about the entity's absolute position, entered from outside, and with 0x1000 also left from
//   inside, giving the face's own outward normal as a mesh does; any other obstacle is a sphere of
//   its radius whose hit normal points from the hit back to the start.
// - The floor searches see the solids and the entity boxes: find_elevation the boxes of walkable
//   entities, find_surface_along those whose geometry is not a capsule.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "entity/base/entity.h"
#include "world/collision/capsule_colgeom.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/testing/fake_level.h"

namespace zv::testing_support {

// The collision code's capsule with its centres (in its owner's frame) and radius given.
class placed_capsule : public capsule_colgeom {
public:
  placed_capsule(entity* geometry_owner, const vector3d& base, const vector3d& end, float r)
      : capsule_colgeom(geometry_owner) {
    set_definition({base, end, r});
    world_base = base;
    world_end = end;
    world_radius = r;
  }
};

// What a physics test builds its level from. Solids are added before the first query.
class box_level : public level_world {
public:
  // Solid space: the box between the corners, or the side of the plane normal.p = d that the normal
  // points away from.
  virtual void add_box(const vector3d& min, const vector3d& max) = 0;
  virtual void add_half_space(const vector3d& normal, float d) = 0;
  // e becomes something queries can hit: a box from e's absolute position + min to + max that
  // moves with it, or (add_obstacle) its own shape.
  virtual void add_entity_box(entity& e, const vector3d& min, const vector3d& max) = 0;
  virtual void add_obstacle(entity& e) = 0;
  virtual void add_hero(entity& e) = 0;
  virtual void set_frame_step(float dt) = 0;
  // The terrain as the running world gives it.
  level_terrain& terrain() { return *get_terrain(); }

  // Installs a level as the running world for the scope of the object.
  class installed {
  public:
    explicit installed(box_level& w) : saved_(level_world::instance) { level_world::instance = &w; }
    ~installed() { level_world::instance = saved_; }
    installed(const installed&) = delete;
    installed& operator=(const installed&) = delete;

  private:
    level_world* saved_;
  };
};

class box_world : public box_level, public level_terrain {
public:
  box_world() : region_("box world"), entry_(&region_) {}

  void add_box(const vector3d& min, const vector3d& max) override { boxes.push_back({min, max}); }
  void add_half_space(const vector3d& normal, float d) override {
    const float l = normal.length();
    half_spaces.push_back({normal * (1.0f / l), d / l});
  }
  void add_entity_box(entity& e, const vector3d& min, const vector3d& max) override {
    entity_boxes.push_back({&e, min, max});
    obstacles.push_back(&e);
  }
  void add_obstacle(entity& e) override { obstacles.push_back(&e); }
  void add_hero(entity& e) override { heroes.push_back(&e); }
  void set_frame_step(float dt) override { frame_step = dt; }

  fake_region_entry* entry() { return &entry_; }

  // ---- level_terrain ----
  level_region_entry* find_region_entry(const vector3d& p) override {
    for (const box& b : boxes)
      if (strictly_inside(b, p)) return nullptr;
    for (const plane_side& h : half_spaces)
      if (vector3d_dot(h.normal, p) - h.d < 0.0f) return nullptr;
    return &entry_;
  }
  void gather_regions_in_sphere(node_vector<level_region_entry*>& out, level_region_entry* start, const vector3d&,
                                float, bool) override {
    out.clear();
    out.push_back(start);
  }
  std::span<level_portal* const> get_portals() const override { return {}; }
  std::span<level_region* const> get_regions() const override { return {}; }

  bool intersect_segment(const vector3d& start, const vector3d& end, vector3d& hit_point,
                         vector3d& hit_normal) override {
    return solid_segment(start, end, hit_point, hit_normal);
  }
  bool sphere_clear(const vector3d& c, float r, const vector3d&, vector3d& normal, vector3d& point) override {
    ++sweeps;
    float best = std::numeric_limits<float>::max();
    bool touched = false;
    auto take = [&](float separation, const vector3d& q, const vector3d& n) {
      if (separation < best) {
        best = separation;
        point = q;
        normal = n;
        touched = true;
      }
    };
    for (const plane_side& h : half_spaces) {
      const float s = vector3d_dot(h.normal, c) - h.d;
      if (s >= r) continue;
      if (s <= -r) {
        take(s, c, y_axis);
      } else {
        take(s, c - h.normal * s, h.normal);
      }
    }
    for (const box& b : boxes) sphere_box(c, r, b.min, b.max, take);
    return !touched;
  }

  float find_elevation(const vector3d& point, vector3d& floor_normal, level_region_entry* region,
                       entity** floor_entity) override {
    if (floor_entity != nullptr) *floor_entity = nullptr;
    const vector3d start = point + vector3d(0, 0.1f, 0);
    vector3d end = start - vector3d(0, 6, 0);
    float height = -10000.0f;
    floor_normal = y_axis;
    if (region == nullptr && find_region_entry(start) == nullptr) return height;
    vector3d hit, n;
    if (solid_segment(start, end, hit, n) && n.y >= 0.7f) {
      height = hit.y;
      floor_normal = n;
      end = hit;
    }
    for (const placed_box& b : entity_boxes) {
      if (!b.owner->is_walkable() || !b.owner->are_collisions_enabled()) continue;
      const vector3d at = b.owner->get_abs_position();
      if (segment_box(start, end, at + b.min, at + b.max, false, hit, n) && n.y >= 0.7f && hit.y > height) {
        height = hit.y;
        floor_normal = n;
        end = hit;
        if (floor_entity != nullptr) *floor_entity = b.owner;
      }
    }
    return height;
  }

  vector3d find_surface_along(const vector3d& point, vector3d& normal, level_region_entry*, entity** hit_entity) override {
    if (hit_entity != nullptr) *hit_entity = nullptr;
    vector3d end = point - normal * 6.0f;
    vector3d result(-10000.0f, -10000.0f, -10000.0f);
    vector3d hit, n;
    if (solid_segment(point, end, hit, n)) {
      end = hit;
      result = hit;
      normal = n;
    }
    for (const placed_box& b : entity_boxes) {
      const colgeom* g = b.owner->get_colgeom();
      if (!b.owner->are_collisions_enabled() || g == nullptr || g->get_type() == colgeom::CAPSULE) continue;
      const vector3d at = b.owner->get_abs_position();
      if (segment_box(point, end, at + b.min, at + b.max, false, hit, n)) {
        end = hit;
        result = hit;
        normal = n;
        if (hit_entity != nullptr) *hit_entity = b.owner;
      }
    }
    return result;
  }

  // ---- level_world ----
  level_terrain* get_terrain() override { return terrain_present ? this : nullptr; }
  std::span<entity* const> get_entities() const override { return main_list; }
  bool is_hero(const entity* e) const override { return std::find(heroes.begin(), heroes.end(), e) != heroes.end(); }
  float get_time_dilation() const override { return time_dilation; }
  void set_time_dilation(float dilation) override { time_dilation = dilation; }
  float get_frame_step() const override { return frame_step; }

  bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry, uint32_t filter,
                           vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                           entity** hit_entity) override {
    ++segment_queries;
    queries.push_back({start, end, filter});
    bool hit = false;
    vector3d stop = end;
    if (filter & qf_terrain) {
      hit = solid_segment(start, end, hit_point, hit_normal);
      if (hit) stop = hit_point;
    }
    if (start_entry == nullptr || (filter & 0x7e) == 0) return hit;
    for (entity* e : obstacles) {
      if (!e->are_collisions_enabled() || !accepted(*e, filter)) continue;
      vector3d p, n;
      if (!entity_segment(*e, start, stop, (filter & 0x1000) != 0, p, n)) continue;
      hit = true;
      stop = p;
      hit_point = p;
      hit_normal = n;
      if (hit_entry != nullptr) *hit_entry = &entry_;
      if (hit_entity != nullptr) *hit_entity = e;
    }
    return hit;
  }

  struct box {
    vector3d min, max;
  };
  struct plane_side {
    vector3d normal;  // unit length
    float d;
  };
  struct placed_box {
    entity* owner;
    vector3d min, max;  // about the owner's absolute position
  };
  struct query {
    vector3d start, end;
    uint32_t filter;
  };

  std::vector<box> boxes;
  std::vector<plane_side> half_spaces;
  std::vector<placed_box> entity_boxes;
  std::vector<entity*> obstacles;
  std::vector<entity*> main_list;
  std::vector<entity*> heroes;
  bool terrain_present = true;
  float time_dilation = 1.0f;
  float frame_step = 1.0f / 60.0f;
  int sweeps = 0;  // sphere tests
  int segment_queries = 0;
  std::vector<query> queries;

private:
  static bool strictly_inside(const box& b, const vector3d& p) {
    return p.x > b.min.x && p.x < b.max.x && p.y > b.min.y && p.y < b.max.y && p.z > b.min.z && p.z < b.max.z;
  }
  static float axis(const vector3d& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
  static vector3d unit(int i, float sign) {
    return vector3d(i == 0 ? sign : 0.0f, i == 1 ? sign : 0.0f, i == 2 ? sign : 0.0f);
  }

  template <class Take>
  static void sphere_box(const vector3d& c, float r, const vector3d& lo, const vector3d& hi, Take& take) {
    const vector3d q(std::clamp(c.x, lo.x, hi.x), std::clamp(c.y, lo.y, hi.y), std::clamp(c.z, lo.z, hi.z));
    const vector3d out = c - q;
    if (out.length2() > 0.0f) {
      const float dist = out.length();
      if (dist >= r) return;
      // The face whose normal leans most along centre - point, as where two of the box's planes meet.
      int best = 0;
      for (int i = 1; i < 3; ++i)
        if (std::fabs(axis(out, i)) > std::fabs(axis(out, best))) best = i;
      take(dist, q, unit(best, axis(out, best) > 0.0f ? 1.0f : -1.0f));
      return;
    }
    // Inside: the nearest face.
    float depth = std::numeric_limits<float>::max();
    int face = 0;
    float sign = 1.0f;
    for (int i = 0; i < 3; ++i) {
      const float below = axis(c, i) - axis(lo, i), above = axis(hi, i) - axis(c, i);
      if (below < depth) {
        depth = below;
        face = i;
        sign = -1.0f;
      }
      if (above < depth) {
        depth = above;
        face = i;
        sign = 1.0f;
      }
    }
    if (depth >= r) {
      // On a face, a sphere of no radius is in open space, as the level's BSP puts it.
      if (depth <= 0.0f) return;
      take(-depth, c, y_axis);
      return;
    }
    const vector3d n = unit(face, sign);
    take(-depth, c + n * depth, n);
  }

  // Slab test of start-end against the box: the entry point with the entry face's outward normal,
  // or (only with leaving) for a start inside, the exit point with the exit face's outward normal.
  // The point is put exactly on the face.
  static bool segment_box(const vector3d& start, const vector3d& end, const vector3d& lo, const vector3d& hi,
                          bool leaving, vector3d& hit, vector3d& normal) {
    const vector3d d = end - start;
    float t_in = -std::numeric_limits<float>::max(), t_out = std::numeric_limits<float>::max();
    vector3d n_in = y_axis, n_out = y_axis;
    for (int i = 0; i < 3; ++i) {
      const float s = axis(start, i), v = axis(d, i), a = axis(lo, i), b = axis(hi, i);
      if (v == 0.0f) {
        if (s < a || s > b) return false;
        continue;
      }
      float t0 = (a - s) / v, t1 = (b - s) / v;
      vector3d f0 = unit(i, -1.0f), f1 = unit(i, 1.0f);
      if (t0 > t1) {
        std::swap(t0, t1);
        std::swap(f0, f1);
      }
      if (t0 > t_in) {
        t_in = t0;
        n_in = f0;
      }
      if (t1 < t_out) {
        t_out = t1;
        n_out = f1;
      }
    }
    if (t_in > t_out) return false;
    if (t_in >= 0.0f) {
      if (t_in > 1.0f) return false;
      hit = on_face(start + d * t_in, n_in, lo, hi);
      normal = n_in;
      return true;
    }
    if (!leaving || t_out < 0.0f || t_out > 1.0f) return false;
    hit = on_face(start + d * t_out, n_out, lo, hi);
    normal = n_out;
    return true;
  }
  static vector3d on_face(vector3d p, const vector3d& outward, const vector3d& lo, const vector3d& hi) {
    if (outward.x != 0.0f) p.x = outward.x > 0.0f ? hi.x : lo.x;
    if (outward.y != 0.0f) p.y = outward.y > 0.0f ? hi.y : lo.y;
    if (outward.z != 0.0f) p.z = outward.z > 0.0f ? hi.z : lo.z;
    return p;
  }

  bool solid_segment(const vector3d& start, const vector3d& end, vector3d& hit_point, vector3d& hit_normal) const {
    float best = 2.0f;
    const vector3d d = end - start;
    for (const plane_side& h : half_spaces) {
      const float s0 = vector3d_dot(h.normal, start) - h.d, s1 = vector3d_dot(h.normal, end) - h.d;
      if ((s0 >= 0.0f) == (s1 >= 0.0f)) continue;
      const float t = s0 / (s0 - s1);
      if (t < best) {
        best = t;
        hit_normal = s0 >= 0.0f ? h.normal : -h.normal;
        const vector3d p = start + d * t;
        hit_point = p - h.normal * (vector3d_dot(h.normal, p) - h.d);
      }
    }
    for (const box& b : boxes) {
      vector3d p, n;
      if (!segment_box(start, end, b.min, b.max, true, p, n)) continue;
      const float t = d.length2() > 0.0f ? vector3d_dot(p - start, d) / d.length2() : 0.0f;
      if (t < best) {
        best = t;
        // Left from inside: the normal faces into the solid, as the level's tree gives it.
        hit_normal = strictly_inside(b, start) ? -n : n;
        hit_point = p;
      }
    }
    return best <= 1.0f;
  }

  static bool accepted(entity& e, uint32_t filter) {
    const colgeom* g = e.get_colgeom();
    const bool capsule = g != nullptr && g->get_type() == colgeom::CAPSULE;
    const bool yes = ((filter & 0x2) && e.has_entity_collision()) || ((filter & 0x4) && (e.flag_word2 & F2_BEAMABLE)) ||
                     ((filter & 0x8) && (e.flag_word2 & F2_SCANABLE)) || ((filter & 0x10) && e.has_camera_collision()) ||
                     ((filter & 0x20) && !(e.flag_word2 & F2_AI_SEES_THROUGH) && g != nullptr && e.ai == nullptr) ||
                     ((filter & 0x40) && capsule);
    if (!yes) return false;
    if ((filter & 0x2000) && capsule) return false;
    if ((filter & 0x4000) && !e.is_visible()) return false;
    if ((filter & 0x8000) && !e.is_targetable()) return false;
    return true;
  }

  bool entity_segment(entity& e, const vector3d& start, const vector3d& end, bool two_sided, vector3d& hit,
                      vector3d& normal) const {
    const vector3d at = e.get_abs_position();
    for (const placed_box& b : entity_boxes)
      if (b.owner == &e) return segment_box(start, end, at + b.min, at + b.max, two_sided, hit, normal);
    const float r = e.get_radius();
    const vector3d d = end - start, m = start - at;
    const float a = d.length2(), bq = vector3d_dot(m, d), c = m.length2() - r * r;
    const float disc = bq * bq - a * c;
    if (a == 0.0f || disc < 0.0f) return false;
    const float t = (-bq - std::sqrt(disc)) / a;
    if (t < 0.0f || t > 1.0f) return false;
    hit = start + d * t;
    normal = start - hit;
    normal.normalize();
    return true;
  }

  fake_region region_;
  fake_region_entry entry_;
};

}  // namespace zv::testing_support
