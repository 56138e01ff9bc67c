// Filing in the regions of the level, forced regions, list refiling, showing and suspending, doors,
// look_at, collision exceptions and the small lookups.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/ai_interface.h"
#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "visual/visual_rep.h"
#include "world/collision/colgeom.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

// How far above an origin in solid space the region of a body standing on the floor is looked for.
constexpr float feet_lift = 0.05f;

// One multi-region refiling at a time: the regions it reached (marked with region_visit_stamp).

node_vector<level_region_entry*>& scratch_regions() {
  // Kept between refilings; compute_sector empties it before gather_regions fills it.
  static node_vector<level_region_entry*> list;
  return list;
}

bool world_exists() { return level_world::instance != nullptr; }

}  // namespace

// Changes the region's side only. The caller keeps the entity's own set in step, as compute_sector
// does by inserting into regions first.
void entity::add_to_region(level_region* r) { r->add_entity(this); }

void entity::remove_from_region(level_region* r) { r->remove_entity(this); }

// Changes the entity's side only and answers whether the region was new to the set; the region
// itself is not told.
bool entity::add_region(level_region_entry* r) { return regions.insert(r).second; }

// Without a world the regions are not touched and only the set is emptied. The primary region and
// the forced flag stay as they were.
void entity::remove_from_regions() {
  if (world_exists()) {
    for (level_region_entry* r : regions) remove_from_region(r->get_region());
  }
  regions.clear();
}

// Forcing sets primary_region to null, so a forced entity answers the first region of its set, or
// null when it was forced into none.
level_region_entry* entity::get_primary_region() const {
  if ((flag_word1 & F1_REGIONS_FORCED) == 0) return primary_region;
  return regions.empty() ? nullptr : *regions.begin();
}

bool entity::in_active_region() const {
  return std::any_of(regions.begin(), regions.end(),
                     [](const level_region_entry* r) { return r->get_region()->is_active(); });
}

// Refiles the entity after a move. An entity with a bounding radius is filed in the regions its
// sphere reaches through portals, one without in the single region holding its position. Forced
// entities keep their regions, but the pending flag is cleared for them too.
void entity::compute_sector(level_terrain* terrain, bool filter) {
  flag_word2 &= ~F2_REFILE_PENDING;
  if ((flag_word1 & F1_REGIONS_FORCED) || skips_sector_update()) return;
  // The position itself decides whether the entity moved; a hash of it would take two different
  // positions for one.
  const vector3d p = get_abs_position();
  if (p.x == sector_position.x && p.y == sector_position.y && p.z == sector_position.z) return;
  sector_position = p;
  level_region_entry* entry = terrain != nullptr ? terrain->find_region_entry(p) : nullptr;
  // A body's origin is at its feet: on the floor's plane, or a hair under it after a ground snap,
  // the point itself lies in no region, the room just above it does.
  if (entry == nullptr && terrain != nullptr) entry = terrain->find_region_entry(p + vector3d(0.0f, feet_lift, 0.0f));
  // The old filing is kept. sector_position has already been updated, so the lookup is not tried
  // again until the entity moves.
  if (entry == nullptr) return;  // solid space

  if (get_bounding_radius() > 0.0f) {
    primary_region = entry;
    scratch_regions().clear();
    // The new stamp outdates the marks of the previous refiling. After gather_regions, a region
    // carries this number only if the entity reaches it now.
    ++region_visit_stamp;
    gather_regions(entry, filter);
    for (auto it = regions.begin(); it != regions.end();) {
      level_region* r = (*it)->get_region();
      // Regions without the new stamp were not reached this time: they drop the entity. erase
      // returns the next iterator, so only the other branch advances.
      if (r->visit_stamp != region_visit_stamp) {
        remove_from_region(r);
        it = regions.erase(it);
      } else {
        ++it;
      }
    }
    for (level_region_entry* r : scratch_regions()) {
      // insert reports true only for a region not in the set yet, so a region the entity stayed in
      // is not given the entity twice.
      if (regions.insert(r).second) add_to_region(r->get_region());
    }
    return;
  }

  if (!regions.empty() && *regions.begin() == entry) return;
  if (world_exists()) {
    for (level_region_entry* r : regions) remove_from_region(r->get_region());
  }
  regions.clear();
  primary_region = entry;
  regions.insert(entry);
  add_to_region(entry->get_region());
}

// An open portal lets everything through. A closed one still passes doors, entities of flavor
// ENTITY, and conglomerates that have a visual rep or collision geometry; other flavors stop
// there.
bool entity::portal_passable(const level_portal& p) const {
  if (!p.is_closed() || (flag_word2 & F2_DOOR) || flavor == entity_flavor::ENTITY) return true;
  return flavor == entity_flavor::CONGLOMERATE && (vrep != nullptr || get_colgeom() != nullptr);
}

// Tests a segment from the entity's origin to the first vertex of each face against each triangle
// of the portal, and stops at the first hit. It needs vrep to be set. A mesh of 200 faces and a
// portal of 2 triangles cost up to 400 tests.
bool entity::mesh_crosses_portal(const level_portal& p) {
  const po& abs = *get_abs_po();
  const vector3d from = abs.get_position();
  const int faces = vrep->get_face_count();
  const int triangles = p.get_triangle_count();
  for (int f = 0; f < faces; ++f) {
    const vector3d to = abs.xform_point(vrep->get_face_first_vertex(f));
    for (int t = 0; t < triangles; ++t) {
      vector3d hit;
      if (p.segment_face_test(t, from, to, hit)) return true;
    }
  }
  return false;
}

// Walks depth first from region to region. The stamp is set before the links are followed, so
// loops of portals end and each region is listed once. The sphere stays the entity's own at every
// depth, so the walk spreads only through portals that it touches.
void entity::gather_regions(level_region_entry* start, bool filter) {
  start->get_region()->visit_stamp = region_visit_stamp;
  scratch_regions().push_back(start);
  for (const level_portal_link& l : start->get_links()) {
    // A region refused at one portal stays unstamped, so another portal may still lead into it.
    if (l.far_entry->get_region()->visit_stamp == region_visit_stamp) continue;
    if (!portal_passable(*l.portal)) continue;
    if (!l.portal->touches_sphere(get_abs_position(), get_bounding_radius())) continue;
    // The finer mesh test comes last because it costs the most, and after the null check because
    // it reads vrep directly.
    if (filter && vrep != nullptr && vrep->get_kind() == visual_rep::MESH && vrep->get_face_list_word() == 0 &&
        !mesh_crosses_portal(*l.portal)) {
      continue;
    }
    gather_regions(l.far_entry, filter);
  }
}

// The first call drops the ordinary filing; later calls add to the forced set. Forcing A and then
// B leaves the entity in both. A null region as the first call leaves it forced and in no region.
void entity::force_region(level_region_entry* r) {
  if ((flag_word1 & F1_REGIONS_FORCED) == 0) {
    if (world_exists()) {
      for (level_region_entry* old : regions) remove_from_region(old->get_region());
    }
    regions.clear();
  }
  flag_word1 |= F1_REGIONS_FORCED;
  primary_region = nullptr;
  if (r != nullptr && regions.insert(r).second) add_to_region(r->get_region());
}

// Freezes the present filing: the set stays as it is, and compute_sector leaves it alone from here
// on.
void entity::force_current_region() {
  primary_region = nullptr;
  flag_word1 |= F1_REGIONS_FORCED;
}

// Until the next compute_sector the entity is in no region and has no primary region, so
// in_active_region answers false in between.
void entity::unforce_regions() {
  if ((flag_word1 & F1_REGIONS_FORCED) == 0) return;
  if (world_exists()) {
    for (level_region_entry* r : regions) remove_from_region(r->get_region());
  }
  regions.clear();
  flag_word1 &= ~F1_REGIONS_FORCED;
  // Out of every region now: the next refiling files it where it stands, moved or not.
  constexpr float max_float = std::numeric_limits<float>::max();
  sector_position = vector3d(max_float, max_float, max_float);
}

// Regions are added to those this entity was already forced into. If the other entity has no
// regions the loop does nothing, and this entity is not marked as forced.
void entity::force_regions_like(entity* other) {
  // A copy: forcing this entity's own regions must not walk a set that force_region changes.
  const node_vector<level_region_entry*> wanted(other->regions.begin(), other->regions.end());
  for (level_region_entry* r : wanted) force_region(r);
}

// Called after the flags have changed, as motion_blur_on and motion_blur_off do, so that the
// regions see the new state.
void entity::update_region_frame_lists() {
  for (level_region_entry* r : regions) r->get_region()->update_frame_list(this);
}

void entity::update_region_render_lists() {
  for (level_region_entry* r : regions) r->get_region()->update_render_list(this);
}

void entity::update_region_collision_lists() {
  for (level_region_entry* r : regions) r->get_region()->update_collision_list(this);
}

void entity::set_visible(bool on) {
  if (is_visible() == on) return;
  if (on) {
    flag_word1 |= F1_VISIBLE;
  } else {
    flag_word1 &= ~F1_VISIBLE;
    // Hiding also drops this flag, and showing the entity again does not bring it back.
    flag_word2 &= ~F2_FLAG18;
  }
  update_region_render_lists();
  if (!on) return;
  // On becoming visible the lights take the ambient of the entity's region, chosen by the same
  // rule as in get_primary_region.
  if (light_manager* lights = get_light_set()) {
    level_region_entry* r = (flag_word1 & F1_REGIONS_FORCED) ? (regions.empty() ? nullptr : *regions.begin())
                                                             : primary_region;
    if (r != nullptr) lights->take_region_ambient(r->get_region());
  }
}

void entity::set_visible_family(bool on) {
  set_visible(on);
  // The children are visited even when this entity already had the wanted state, since set_visible
  // returns early only for itself.
  for (entity* c = link->first_child; c != nullptr; c = c->link->next_sibling) c->set_visible_family(on);
}

// The flag keeps push_disable and pop_disable paired: two calls to suspend push once, and a single
// unsuspend undoes them.
void entity::suspend() {
  if (flag_word1 & F1_SUSPENDED) return;
  flag_word1 |= F1_SUSPENDED;
  if (ai != nullptr) ai->push_disable();
}

void entity::unsuspend() {
  if ((flag_word1 & F1_SUSPENDED) == 0) return;
  flag_word1 &= ~F1_SUSPENDED;
  if (ai != nullptr) ai->pop_disable();
}

// ---- doors ----

void entity::post_load() {
  // The door takes the portal whose plane is nearest to its visual center. Only portals within
  // reach are considered, and on equal distances the earlier one stays.
  if (flag_word2 & F2_DOOR) {
    const vector3d center = get_visual_center();
    level_portal* best = nullptr;
    float best_distance = 1e28f;
    level_terrain* terrain = world_exists() ? level_world::instance->get_terrain() : nullptr;
    if (terrain != nullptr) {
      for (level_portal* p : terrain->get_portals()) {
        const float reach = 1.25f * p->get_radius();
        const vector3d offset = center - p->get_center();
        if (offset.length() > reach) continue;
        const float distance = std::fabs(vector3d_dot(p->get_normal(), offset));
        // For a portal of radius 2 and thickness 0.1, reach is 2.5 and the limit is 0.1 + 0.5 =
        // 0.6: a center 0.4 off the plane qualifies, one 0.7 off does not.
        if (distance >= p->get_thickness() + 0.2f * reach) continue;
        if (distance < best_distance) {
          best_distance = distance;
          best = p;
        }
      }
    }
    if (best != nullptr) {
      get_extension().door_portal = best;
      // The portal takes over the open or closed state the door was loaded with.
      best->set_closed((flag_word2 & F2_DOOR_CLOSED) != 0);
    } else {
      warningf("'is_door' flag specified for entity %s but couldn't find a suitable portal for it",
               id.get_name().c_str());
    }
  }
  if (ext != nullptr) {
    // A copy: an item's post_load may change its carrier's list.
    const node_vector<entity*> items(ext->items);
    for (entity* item : items) {
      if (item != nullptr) item->post_load();
    }
  }
}

void entity::set_is_door(bool on) {
  if (!on) {
    flag_word2 &= ~F2_DOOR;
    return;
  }
  const bool was_closed = (flag_word2 & F2_DOOR_CLOSED) != 0;
  // Making an entity a door also closes it. The portal is told only if the closed bit was not set
  // before.
  flag_word2 |= F2_DOOR | F2_DOOR_CLOSED;
  if (!was_closed && ext != nullptr && ext->door_portal != nullptr) ext->door_portal->set_closed(true);
}

// Returns the state that results, not the one asked for: an entity that is not a door ends up open
// even when closed is true.
bool entity::set_door_closed(bool closed) {
  const bool was = (flag_word2 & F2_DOOR_CLOSED) != 0;
  const bool now = (flag_word2 & F2_DOOR) != 0 && closed;
  set_bits(flag_word2, F2_DOOR_CLOSED, now);
  if (now != was && ext != nullptr && ext->door_portal != nullptr) ext->door_portal->set_closed(now);
  return now;
}

// ---- turning ----

void entity::look_at(const vector3d& target) {
  const vector3d d = target - get_abs_position();
  const float dl = d.length();
  const vector3d z = dl > 0.001f ? d * (1.0f / dl) : vector3d(0.0f, 0.0f, 1.0f);
  vector3d x(z.z, 0.0f, -z.x);
  const float xl = x.length();
  // Looking straight up or down leaves no horizontal direction to derive x from, so world x stands
  // in and the division by zero is avoided.
  x = xl > 0.00001f ? x * (1.0f / xl) : vector3d(1.0f, 0.0f, 0.0f);
  const vector3d y = vector3d_cross(z, x);
  po turn;
  turn.from_axes(x, y, z, vector3d(0.0f, 0.0f, 0.0f));
  // The axes were built in world space while rel_po is relative to the parent, so the parent's
  // turn is taken out.
  if (entity* parent = link->parent) turn = turn * parent->get_abs_po()->inverse();
  turn.orthonormalize();
  // Only the three axis rows are copied; the position row of rel_po stays, so the entity turns in
  // place.
  for (int row = 0; row < 3; ++row) rel_po.set_row(row, turn.get_row(row));
  dirty_family(false);
  po_changed();
}

// ---- collision exceptions ----

void entity::add_collision_exception(entity* e) {
  if (e == nullptr) return;
  node_vector<entity_handle>& list = get_extension().collision_exceptions;
  // Partners destroyed since hold nothing: their entries make room, the others keep their order.
  std::erase_if(list, [](const entity_handle& h) { return !h; });
  if (list.empty()) list.reserve(2);
  if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
}

void entity::remove_collision_exception(entity* e) {
  if (ext == nullptr || e == nullptr) return;  // a gone partner's entry answers null: never taken for e
  node_vector<entity_handle>& list = ext->collision_exceptions;
  auto it = std::find(list.begin(), list.end(), e);
  if (it != list.end()) list.erase(it);
}

// ---- lookups ----

entity* entity::get_conglomerate_root() {
  // Climbs only while the current entity is a member, so one that is not a member is its own root
  // even when it has a parent.
  entity* e = this;
  while ((e->flag_word2 & F2_MEMBER) && e->link->parent != nullptr) e = e->link->parent;
  return e;
}

bool entity::has_entity_collision() const {
  const colgeom* g = get_colgeom();
  return g != nullptr && are_collisions_enabled() && g->collides_with_entities();
}

bool entity::has_camera_collision() const {
  const colgeom* g = get_colgeom();
  return g != nullptr && are_collisions_enabled() && g->collides_with_cameras();
}

bool entity::is_hero() const { return world_exists() && level_world::instance->is_hero(this); }

// ---- placement ----

void entity::push_out_along(const vector3d& v, float d) {
  if (!has_last_po()) return;
  const vector3d p = move->pending.get_position();
  vector3d o = p;
  const float k = vector3d_dot(p, v);
  // With a zero v, or a move that already goes along v, o stays equal to p and the whole move is
  // undone.
  if ((v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) && k <= 0.0f) {
    o = v * (k - d);
    // The correction is never longer than the move itself: for a move of (0, -2, 0) and d 0.1 the
    // entity goes back by 2, not 2.1.
    if (o.length2() > p.length2()) o = p;
  }
  const vector3d target = get_abs_position() - o;
  if (entity* parent = link->parent) {
    // The target is an absolute position, so under a parent it is converted to the parent's frame
    // before it is stored.
    rel_po.set_position(parent->get_abs_po()->inverse_xform_point(target));
    dirty_family(false);
    po_changed();
  } else {
    set_rel_position(target);
  }
  move->pending.set_position(p - o);
}

level_region_entry* entity::follow_parent_region(bool follow) {
  flag_word2 &= ~F2_REFILE_PENDING;
  if (flag_word1 & F1_REGIONS_FORCED) return regions.empty() ? nullptr : *regions.begin();
  if (entity* parent = link->parent) {
    // With follow the parent's present region is used as it stands; without it the parents are
    // brought up to date first, from the top of the chain down.
    level_region_entry* r = follow ? parent->get_primary_region() : parent->follow_parent_region(false);
    // The parent's region only triggers the refiling. compute_sector then files the entity by its
    // own position, which may give a different region.
    if (r != get_primary_region() && world_exists()) compute_sector(level_world::instance->get_terrain(), false);
  }
  return get_primary_region();
}

}  // namespace zv
