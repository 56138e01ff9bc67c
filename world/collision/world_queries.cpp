#include "world/collision/world_queries.h"

#include <cmath>
#include <limits>
#include <span>

#include "entity/base/entity.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/intersections.h"
#include "world/collision/mesh_colgeom.h"
#include "world/collision/segment_entity_test.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr uint32_t entity_bits = 0x7e;

level_terrain* running_terrain() {
  return level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr;
}

void next_stamps() {
  ++region_visit_stamp;
  ++entity::pass_counter;
}

bool is_capsule(const colgeom* g) { return g != nullptr && g->get_type() == colgeom::CAPSULE; }

// The acceptance bits, in the order they are tested, then the rejection bits.
bool accepted(entity* e, uint32_t flags) {
  const colgeom* g = e->get_colgeom();
  const bool accept = ((flags & level_world::qf_colliders) && e->has_entity_collision()) ||
                      ((flags & level_world::qf_beamable) && (e->flag_word2 & F2_BEAMABLE)) ||
                      ((flags & level_world::qf_sight_blockers) && !(e->flag_word2 & F2_AI_SEES_THROUGH) &&
                       g != nullptr && e->ai == nullptr) ||
                      ((flags & level_world::qf_capsules) && is_capsule(g)) ||
                      ((flags & level_world::qf_scanable) && (e->flag_word2 & F2_SCANABLE)) ||
                      ((flags & level_world::qf_flagged_list) && e->has_camera_collision());
  if (!accept) return false;
  if ((flags & level_world::qf_no_capsules) && is_capsule(g)) return false;
  if ((flags & level_world::qf_visible_only) && !e->is_visible()) return false;
  if ((flags & level_world::qf_targetable_only) && !e->is_targetable()) return false;
  return true;
}

// Skips a null entry, one this query already visited, and (without marking it) one whose
// collisions are disabled; marks the rest.
bool visit(entity* e) {
  if (e == nullptr || e->pass_stamp == entity::pass_counter) return false;
  if (!e->are_collisions_enabled()) return false;
  e->pass_stamp = entity::pass_counter;
  return true;
}

// How far from its position a query's test can touch an entity: the largest of its radius and its
// geometry's, as segment_entity_test and sphere_entity_test cull by it. Not a number where no cull
// holds: that largest radius not above zero (the test goes to the geometry, wherever it is), and a
// radius of its own below zero (the sphere sweep adds it to the sphere's, and a sum below zero still
// reaches as far as its size).
float query_reach(entity* e) {
  const colgeom* g = e->get_colgeom();
  const float gr = g != nullptr ? g->get_radius() : 0.0f;
  const float own = e->get_radius();
  float r = own;
  if (gr > r) r = gr;
  if (!(r > 0.0f) || !(own >= 0.0f)) return std::numeric_limits<float>::quiet_NaN();
  return r;
}

world_query_testing::entity_search current_search = world_query_testing::entity_search::index;
world_query_index* open_index = nullptr;

}  // namespace

struct world_query_grids {
  // The grid of r's list (flagged or collision) that a query is about to read, or null without an
  // index.
  static const entity_grid* of(level_region* r, bool flagged, std::span<entity* const> list) {
    if (open_index == nullptr || current_search != world_query_testing::entity_search::index) return nullptr;
    return &open_index->grids_->grid_for(reinterpret_cast<uintptr_t>(r) | (flagged ? 1u : 0u), list);
  }
};

namespace {

// The entries of the list the grid yields for a question (one buffer: a walk reads its region's
// entries before it goes on to the next region).
node_vector<uint32_t>& yielded() {
  static node_vector<uint32_t> entries;
  return entries;
}

// Calls meet(e) for the entries of r's list that a query must meet, in list order: those the
// index's grid yields when narrow (a question put to the grid) answers true, else every entry. meet
// answers false to stop.
template <class Narrow, class Meet>
void for_each_candidate(level_region* r, bool flagged, Narrow narrow, Meet meet) {
  const std::span<entity* const> list = flagged ? r->get_flagged_entities() : r->get_collision_entities();
  if (const entity_grid* grid = world_query_grids::of(r, flagged, list)) {
    node_vector<uint32_t>& entries = yielded();
    if (narrow(*grid, entries)) {
      for (uint32_t i : entries) {
        if (!meet(list[i])) return;
      }
      return;
    }
  }
  for (entity* e : list) {
    if (!meet(e)) return;
  }
}

void write_hit(level_region_entry* entry, entity* e, level_region_entry** hit_entry, entity** hit_entity) {
  if (hit_entry != nullptr) *hit_entry = entry;
  if (hit_entity != nullptr) *hit_entity = e;
}

// From the hit back to the start, made unit length unless it is too short to.
vector3d toward_start(const vector3d& start, const vector3d& hit) {
  const vector3d n = start - hit;
  return n.length2() > 1e-10f ? n * (1.0f / n.length()) : n;
}

bool world_segment_walk(const vector3d& start, const vector3d& end, level_region_entry* entry, uint32_t flags,
                        vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                        entity** hit_entity) {
  level_region* r = entry->get_region();
  r->visit_stamp = region_visit_stamp;
  if ((end - start).length2() <= 1e-6f) return false;
  vector3d current_end = end;
  bool found = false;
  const bool one_sided = (flags & level_world::qf_two_sided) == 0;
  const bool moving_start = (flags & level_world::qf_moving_start) != 0;
  // The cull of segment_entity_test is against the segment as it stands at the region's start: it
  // only shortens later on. A moving start is another segment for every entity.
  const auto narrow = [&](const entity_grid& grid, node_vector<uint32_t>& out) {
    return !moving_start && grid.gather_segment(start, end, out);
  };
  for_each_candidate(r, (flags & level_world::qf_flagged_list) != 0, narrow, [&](entity* e) {
    if (!visit(e) || !accepted(e, flags)) return true;
    vector3d test_start = start;
    if (moving_start && e->has_last_po()) test_start = e->get_last_po().xform_point(start);
    if (!segment_entity_test(test_start, current_end, e, hit_point, hit_normal, 0.0f, one_sided)) return true;
    found = true;
    write_hit(entry, e, hit_entry, hit_entity);
    // A hit at the start leaves nothing nearer to find.
    if (vector3d_dot(hit_point - test_start, current_end - test_start) <= 0.01f) return false;
    current_end = hit_point;
    return true;
  });
  if (found) return true;
  for (const level_portal_link& link : entry->get_links()) {
    const level_portal* p = link.portal;
    if (link.far_entry->get_region()->visit_stamp == region_visit_stamp || p->is_closed()) continue;
    const float radius = p->get_radius();
    if (point_segment_distance_sq(start, current_end, p->get_center()) > radius * radius) continue;
    const int faces = p->get_triangle_count();
    for (int i = 0; i < faces; ++i) {
      vector3d crossing;
      if (p->segment_face_test(i, start, current_end, crossing)) {
        return world_segment_walk(start, current_end, link.far_entry, flags, hit_point, hit_normal, hit_entry,
                                  hit_entity);
      }
    }
  }
  return false;
}

bool world_sphere_walk(const vector3d& centre, float radius, level_region_entry* entry, uint32_t flags,
                       vector3d& contact_point, vector3d& contact_normal, level_region_entry** hit_entry,
                       entity** hit_entity) {
  while (true) {
    entry->get_region()->visit_stamp = region_visit_stamp;
    if (radius <= 0.0001f) return false;
    bool found = false;
    // The cull of sphere_entity_test leaves out the query's radius: the centre must lie within the
    // entity's own reach.
    const auto narrow = [&](const entity_grid& grid, node_vector<uint32_t>& out) {
      return grid.gather(centre, 0.0f, out);
    };
    for_each_candidate(entry->get_region(), (flags & level_world::qf_flagged_list) != 0, narrow, [&](entity* e) {
      if (!visit(e) || !accepted(e, flags)) return true;
      if (!sphere_entity_test(centre, radius, e, contact_point, contact_normal, 0.0f)) return true;
      found = true;
      write_hit(entry, e, hit_entry, hit_entity);
      radius = (contact_point - centre).length();
      return true;
    });
    if (found) return true;
    level_region_entry* next = nullptr;
    for (const level_portal_link& link : entry->get_links()) {
      const level_portal* p = link.portal;
      if (link.far_entry->get_region()->visit_stamp == region_visit_stamp || p->is_closed()) continue;
      const float reach = p->get_radius() + radius;
      if (vector3d_distance2(centre, p->get_center()) > reach * reach) continue;
      if (p->get_triangle_count() < 1) continue;
      next = link.far_entry;
      break;
    }
    if (next == nullptr) return false;
    entry = next;
  }
}

}  // namespace

bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry, uint32_t flags,
                         vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                         entity** hit_entity) {
  if (!vector3d_finite(start) || !vector3d_finite(end)) return false;
  bool hit = false;
  if (flags & level_world::qf_terrain) {
    if (level_terrain* t = running_terrain()) hit = t->intersect_segment(start, end, hit_point, hit_normal);
  }
  if (start_entry == nullptr || (flags & entity_bits) == 0) return hit;
  const vector3d entity_end = hit ? hit_point : end;
  next_stamps();
  // An entity hit is nearer than the terrain's: the segment already ended there.
  return world_segment_walk(start, entity_end, start_entry, flags, hit_point, hit_normal, hit_entry, hit_entity) ||
         hit;
}

bool world_sphere_query(const vector3d& centre, float radius, level_region_entry* start_entry, uint32_t flags,
                        vector3d& contact_point, vector3d& contact_normal, level_region_entry** hit_entry,
                        entity** hit_entity) {
  if (!vector3d_finite(centre) || !std::isfinite(radius)) return false;
  bool hit = false;
  if (flags & level_world::qf_terrain) {
    if (level_terrain* t = running_terrain()) {
      hit = !t->sphere_clear(centre, radius, zero_vector, contact_normal, contact_point);
    }
  }
  if (start_entry == nullptr || (flags & entity_bits) == 0) return hit;
  if (hit) radius = (contact_point - centre).length();
  next_stamps();
  return world_sphere_walk(centre, radius, start_entry, flags, contact_point, contact_normal, hit_entry,
                           hit_entity) ||
         hit;
}

bool world_sphere_sweep(const vector3d& start, float radius, const vector3d& motion, level_region_entry* start_entry,
                        vector3d& stop_point, bool test_entities) {
  if (!vector3d_finite(start) || !std::isfinite(radius) || !vector3d_finite(motion)) return true;
  if (test_entities && start_entry != nullptr) {
    next_stamps();
    level_region* r = start_entry->get_region();
    r->visit_stamp = region_visit_stamp;
    bool blocked = false;
    const auto narrow = [&](const entity_grid& grid, node_vector<uint32_t>& out) {
      return grid.gather(start, radius, out);
    };
    for_each_candidate(r, true, narrow, [&](entity* e) {
      if (!visit(e)) return true;
      colgeom* g = e->get_colgeom();
      const float reach = e->get_radius() + radius;
      if (!(vector3d_distance2(start, e->get_abs_position()) < reach * reach)) return true;
      if (g == nullptr || g->get_type() != colgeom::MESH) return true;
      const po& abs = *e->get_abs_po();
      vector3d point, normal;
      if (!sphere_mesh_contact(abs.inverse_xform_point(start), radius, abs.inverse_xform_vector(motion),
                               *static_cast<const mesh_colgeom*>(g), point, normal)) {
        return true;
      }
      stop_point = abs.xform_point(point);
      blocked = true;
      return false;
    });
    if (blocked) return false;
  }
  level_terrain* t = running_terrain();
  if (t == nullptr) return true;
  vector3d normal;
  return t->sphere_clear(start, radius, motion, normal, stop_point);
}

bool segment_entity_test(const vector3d& start, const vector3d& end, entity* e, vector3d& hit_point,
                         vector3d& hit_normal, float extra_radius, bool one_sided) {
  if (!vector3d_finite(start) || !vector3d_finite(end)) return false;
  colgeom* g = e->get_colgeom();
  const float gr = g != nullptr ? g->get_radius() : 0.0f;
  float r = e->get_radius();
  if (gr > r) r = gr;
  if (extra_radius > r) r = extra_radius;
  if (r <= 0.0f) {
    return g != nullptr && segment_colgeom_test(start, end, g, hit_point, hit_normal, *e->get_abs_po(), one_sided);
  }
  const vector3d c = e->get_abs_position();
  if (g != nullptr) {
    if (point_segment_distance_sq(start, end, c) > r * r) return false;
    return segment_colgeom_test(start, end, g, hit_point, hit_normal, *e->get_abs_po(), one_sided);
  }
  vector3d p;
  if (!segment_sphere_hit(start, end, c, r, p)) return false;
  hit_point = p;
  hit_normal = toward_start(start, p);
  return true;
}

bool sphere_entity_test(const vector3d& centre, float radius, entity* e, vector3d& contact_point,
                        vector3d& contact_normal, float extra_radius) {
  if (!vector3d_finite(centre) || !std::isfinite(radius)) return false;
  colgeom* g = e->get_colgeom();
  const float gr = g != nullptr ? g->get_radius() : 0.0f;
  float r = e->get_radius();
  if (gr > r) r = gr;
  if (extra_radius > r) r = extra_radius;
  if (r > 0.0f) {
    if (g == nullptr) return false;
    // The query's own radius is not added.
    if (vector3d_distance2(centre, e->get_abs_position()) > r * r) return false;
  }
  if (g == nullptr || g->get_type() != colgeom::MESH) return false;
  const po& abs = *e->get_abs_po();
  vector3d point, normal;
  if (!sphere_mesh_contact(abs.inverse_xform_point(centre), radius, zero_vector, *static_cast<const mesh_colgeom*>(g),
                           point, normal)) {
    return false;
  }
  contact_point = abs.xform_point(point);
  contact_normal = abs.xform_vector(normal);
  return true;
}

bool segment_colgeom_test(const vector3d& start, const vector3d& end, colgeom* g, vector3d& hit_point,
                          vector3d& hit_normal, const po& p, bool one_sided) {
  if (g == nullptr || !vector3d_finite(start) || !vector3d_finite(end)) return false;
  if (g->get_type() == colgeom::CAPSULE) {
    // The capsule's own world form, as its last transform left it.
    const auto* c = static_cast<const capsule_colgeom*>(g);
    if (!segment_capsule_hit(start, end, c->world_base, c->world_end, c->get_core_radius(), hit_point)) return false;
    hit_normal = toward_start(start, hit_point);
    return true;
  }
  if (g->get_type() != colgeom::MESH) return false;
  const vector3d local_start = p.inverse_xform_point(start);
  const vector3d local_end = p.inverse_xform_point(end);
  // The facing test's direction, only when triangles facing away are passed over.
  vector3d direction = zero_vector;
  if (one_sided) {
    direction = local_end - local_start;
    direction.normalize();
  }
  vector3d local_hit, local_normal;
  if (!segment_mesh_test(local_start, local_end, *static_cast<const mesh_colgeom*>(g), local_hit, local_normal,
                         one_sided ? 0x2 : 0, direction)) {
    return false;
  }
  hit_point = p.xform_point(local_hit);
  hit_normal = p.xform_vector(local_normal);
  return true;
}

void install_world_collision() {
  install_collision_mesh_loader();
  installed_entity_segment_queries().segment_entity_test = segment_entity_test;
}

namespace {

// The grids of the index in charge, kept from one index to the next for their room (an index is
// opened for a pass and closed after it, frame after frame).
entity_grid_set& kept_grids() {
  static entity_grid_set grids(nullptr, &query_reach);
  return grids;
}

}  // namespace

world_query_index::world_query_index() {
  if (open_index != nullptr) {
    outer_ = open_index;
  } else {
    grids_ = &kept_grids();
    open_index = this;
  }
}

world_query_index::~world_query_index() {
  if (open_index != this) return;
  open_index = nullptr;
  grids_->clear();
}

void world_query_index::moved(entity* e) { (outer_ != nullptr ? outer_ : this)->grids_->moved(e); }

namespace world_query_testing {

void set_entity_search(entity_search search) { current_search = search; }
entity_search get_entity_search() { return current_search; }

}  // namespace world_query_testing

}  // namespace zv
