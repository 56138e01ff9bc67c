/*
 * Both searches work the same way: a segment is tested against the BSP tree, then against entities
 * of the start's region, and its end is pulled up to each hit that is taken, so later tests run
 * over a shorter segment. They clear last_floor_entity and the optional out pointer before
 * anything can return, so a search without a region leaves both null. find_elevation filters by
 * slope and height, while find_floor_point takes the nearest surface along a caller-given up.
 */
#include "world/terrain/floor_queries.h"

#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "world/collision/colgeom.h"
#include "world/collision/segment_entity_test.h"
#include "world/terrain/terrain.h"

namespace zv {

entity_handle last_floor_entity;

namespace {

constexpr float reach = 6.0f;
constexpr float walkable_slope = 0.7f;

bool entity_hit(const vector3d& start, const vector3d& end, entity* e, vector3d& hit, vector3d& normal) {
  auto test = installed_entity_segment_queries().segment_entity_test;
  if (!test) fatal_errorf("floor search: the entity segment test is not linked in");
  return test(start, end, e, hit, normal, 0.0f, true);
}

const region* region_of(terrain& t, const sector* s, const vector3d& start) {
  if (!s) s = t.find_sector(start);
  return s ? s->entry->reg : nullptr;
}

}  // namespace

float find_elevation(terrain& t, const vector3d& point, vector3d& floor_normal, const sector* s,
                     entity** floor_entity) {
  last_floor_entity = nullptr;
  if (floor_entity) *floor_entity = nullptr;
  // The lift keeps a floor at exactly the point's height below the start: for y = 2 the segment
  // runs from 2.1 down to -3.9.
  const vector3d start = point + vector3d(0, 0.1f, 0);
  vector3d end = start - vector3d(0, reach, 0);
  float height = no_floor;
  vector3d normal(0, 1, 0);
  const region* r = region_of(t, s, start);
  if (!r) {
    floor_normal = normal;
    return height;
  }
  vector3d hit, hit_normal(0, 1, 0);
  // A hit that is too steep (over about 45 degrees) leaves end alone, so an entity below it can
  // still be the floor.
  if (t.intersect_segment(start, end, hit, hit_normal) && hit_normal.y >= walkable_slope) {
    height = hit.y;
    normal = hit_normal;
    end = hit;
  }
  auto take = [&](entity* e) {
    // The height test is strict, so at equal height the tree or the earlier entity keeps the
    // floor.
    if (entity_hit(start, end, e, hit, hit_normal) && hit_normal.y >= walkable_slope && hit.y > height) {
      height = hit.y;
      normal = hit_normal;
      end = hit;
      last_floor_entity = e;
      if (floor_entity) *floor_entity = e;
    }
  };
  for (entity* e : r->walkable) {
    if (e) take(e);
  }
  // These bound an inclusive range by x alone and err on the wide side, so each candidate's box is
  // checked again in the loop.
  const int first = r->first_static_index(start.x);
  const int last = r->last_static_index(start.x);
  if (first != -1 && last >= first) {
    for (int i = first; i <= last; ++i) {
      entity* e = r->statics[static_cast<size_t>(i)];
      // Removed since the index was built, or its box taken away.
      if (e == nullptr || e->ext == nullptr || !e->ext->collision_box) continue;
      const entity_box& b = *e->ext->collision_box;
      if (e->is_walkable() && e->get_colgeom() && e->are_collisions_enabled() && b.min.x < start.x &&
          start.x < b.max.x && b.min.z < start.z && start.z < b.max.z) {
        take(e);
      }
    }
  }
  floor_normal = normal;
  return height;
}

void find_floor_point(terrain& t, vector3d& point, const vector3d& start, vector3d& up, const sector* s,
                      entity** floor_entity) {
  last_floor_entity = nullptr;
  if (floor_entity) *floor_entity = nullptr;
  // The segment is fixed before up is overwritten with a hit's normal; it is 6 units long only
  // when up has unit length.
  vector3d end = start - up * reach;
  vector3d result(no_floor, no_floor, no_floor);
  vector3d hit, hit_normal = up;
  if (t.intersect_segment(start, end, hit, hit_normal)) {
    end = hit;
    result = hit;
    up = hit_normal;
  }
  if (const region* r = region_of(t, s, start)) {
    for (entity* e : r->collision) {
      if (!e || !e->are_collisions_enabled()) continue;
      const colgeom* g = e->get_colgeom();
      if (!g || g->get_type() == colgeom::CAPSULE) continue;
      if (entity_hit(start, end, e, hit, hit_normal)) {
        end = hit;
        result = hit;
        up = hit_normal;
        last_floor_entity = e;
        if (floor_entity) *floor_entity = e;
      }
    }
  }
  point = result;
}

}  // namespace zv
