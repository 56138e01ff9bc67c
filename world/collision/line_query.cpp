/*
 * Runs a segment against the world and keeps the outcome in the record, so later calls can read it
 * or move it along with the entity struck. A check first settles which region the segment begins
 * in, then runs the world query, stores the hit both in world space and in the struck entity's
 * frame, and last derives the surface bits from that stored hit. Following a moving entity
 * therefore needs an earlier check that struck one.
 */
#include "world/collision/line_query.h"

#include <utility>

#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "world/collision/colgeom.h"
#include "world/collision/world_queries.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/terrain/crawl_box.h"

namespace zv {

namespace {

level_region_entry* find_entry(const vector3d& p) {
  level_terrain* t = level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr;
  return t != nullptr ? t->find_region_entry(p) : nullptr;
}

bool inside(const crawl_box& b, const vector3d& p) {
  const vector3d q = p - b.position;
  for (const vector4d& plane : b.box.planes) {
    if (vector3d_dot(q, vector3d(plane.x, plane.y, plane.z)) - plane.w > 0.0f) return false;
  }
  return true;
}

}  // namespace

void line_query::clear_result() {
  const vector3d s = start, e = end;
  *this = line_query();
  start = s;
  end = e;
}

bool line_query::check(uint32_t flags, bool allow_swap) {
  vector3d a = start, b = end;
  // Only a record that has run is cleared, so a start_entry set by the owner before the first
  // check is used without a lookup.
  if (ran) {
    level_region_entry* kept = (flags & level_world::qf_keep_start) ? start_entry : nullptr;
    clear_result();
    start_entry = kept;
  }
  ran = true;
  if (start_entry == nullptr) {
    start_entry = find_entry(a);
    if (start_entry == nullptr && allow_swap) {
      start_entry = find_entry(b);
      // Only the local copies trade places; start and end stay as the owner set them, and a miss
      // still reports end.
      if (start_entry != nullptr) std::swap(a, b);
    }
  }
  hit = false;
  hit_point = local_hit_point = end;
  surface_flags = 0;
  hit_entity.reset();
  if (start_entry == nullptr) return false;

  behind_entry = nullptr;
  entity* struck = nullptr;
  hit = world_segment_query(a, b, start_entry, flags | level_world::qf_two_sided, hit_point, hit_normal, &behind_entry,
                            &struck);
  hit_entity = struck;
  if (!hit) return false;
  if (struck != nullptr) {
    const po& abs = *struck->get_abs_po();
    local_hit_point = abs.inverse_xform_point(hit_point);
    local_hit_normal = abs.inverse_xform_vector(hit_normal);
  } else {
    local_hit_point = hit_point;
    local_hit_normal = hit_normal;
  }
  // A null here means the query named no region, so one is looked up 0.05 along the normal, off
  // the surface itself: a hit at z = 2 with normal (0, 0, 1) looks at z = 2.05.
  if (behind_entry == nullptr && (flags & (level_world::qf_surface_class | level_world::qf_behind))) {
    behind_entry = find_entry(hit_point + hit_normal * 0.05f);
    if (behind_entry == nullptr) behind_entry = start_entry;
  }
  if (flags & level_world::qf_surface_class) surface_flags = classify(flags);
  return hit;
}

uint32_t line_query::classify(uint32_t flags) const {
  uint32_t s = 0;
  const entity* struck = hit_entity.get();
  if (flags & level_world::qf_terrain) {
    s = surface_solid;
  } else if ((flags & level_world::qf_colliders) && struck != nullptr && struck->has_entity_collision()) {
    s = surface_solid;
  } else if ((flags & level_world::qf_flagged_list) && struck != nullptr && struck->has_camera_collision()) {
    s = surface_camera;
  }
  if (startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::FORCE_TIGHTCRAWL]) {
    s |= surface_tight_crawl;
  }
  if (struck != nullptr) {
    const colgeom* g = struck->get_colgeom();
    const bool capsule = g != nullptr && g->get_type() == colgeom::CAPSULE;
    const bool other_shape = g != nullptr && !capsule;
    const uint32_t word = struck->flag_word2;
    // The order decides between marks: the no-crawl cases win, and an entity with both
    // F2_SMALLCRAWL and F2_MUSTCRAWL gets only the tight bit here.
    if ((word & F2_NONCRAWL) || capsule || struck->flavor == entity_flavor::MANIP) {
      s |= surface_no_crawl;
    } else if ((word & F2_SMALLCRAWL) && other_shape) {
      s |= surface_tight_crawl;
    } else if ((word & F2_MUSTCRAWL) && other_shape) {
      s |= surface_must_crawl;
    }
  }
  if ((s & surface_no_crawl) == 0 && behind_entry != nullptr) {
    for (const crawl_box* box : behind_entry->get_region()->get_crawl_boxes()) {
      if (box == nullptr) continue;
      if ((s & surface_tight_crawl) && box->type == crawl_box::TIGHT_CRAWL) continue;
      if (!inside(*box, hit_point)) continue;
      // Bits gathered so far are kept: solid (4) and tight (8) become 13.
      if (box->type == crawl_box::NO_CRAWL) return s | surface_no_crawl;
      if (box->type == crawl_box::TIGHT_CRAWL) s |= surface_tight_crawl;
      // A bit, not a sum: two marked boxes (or a marked entity in one) still mean "must crawl".
      if (box->forced != 0) s |= surface_must_crawl;
    }
  }
  return s;
}

// Goes from the entity's frame to the world; the surface bits and regions stay as the last check
// left them.
void line_query::update_local_points() {
  // An entity hit that has gone since leaves the points where they were last put.
  entity* struck = hit_entity.get();
  if (struck == nullptr) return;
  const po& abs = *struck->get_abs_po();
  hit_point = abs.xform_point(local_hit_point);
  hit_normal = abs.xform_vector(local_hit_normal);
}

}  // namespace zv
