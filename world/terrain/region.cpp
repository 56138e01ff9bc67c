/*
 * Entities are filed into lists by what they need at that moment, and those with a collision box
 * are also indexed by x for the floor search. The filing does not follow later changes by itself:
 * the update methods must be called when an entity's state changes, and build_static_index after
 * boxed entities have been added. The two index lookups turn an x into a range of candidates that
 * the caller still has to check. Script threads localised to the region are suspended and resumed
 * with it through an installed table of functions.
 */
#include "world/terrain/region.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "script/thread_localization.h"
#include "visual/light_queries.h"
#include "world/collision/mesh_colgeom.h"

namespace zv {

namespace {

// Files or unfiles e in one list by its rule.
void file_by_rule(slot_list<entity>& list, entity* e, bool belongs) {
  if (belongs) {
    list.add(e);
  } else {
    list.remove(e);
  }
}

bool is_flagged(const entity* e) {
  if (e->flag_word2 & (F2_SCANABLE | F2_BEAMABLE)) return true;
  const colgeom* g = e->get_colgeom();
  // The type must be checked before the cast, since only a mesh geometry has these flags.
  return g && g->get_type() == colgeom::MESH &&
         (static_cast<const mesh_colgeom*>(g)->flags & mesh_colgeom::COLLIDES_WITH_CAMERA);
}

bool is_per_frame(const entity* e) { return e->needs_frame_advance() || e->has_animated_vrep(); }

bool is_render(const entity* e) {
  // Motion blur or a trail is enough on its own, even for an entity that is not rendered or has no
  // mesh.
  return (e->is_rendered() && (e->flag_word1 & F1_HAS_MESH)) || (e->flag_word1 & (F1_MOTION_BLUR | F1_MOTION_TRAIL));
}

bool is_collision(const entity* e) { return e->get_colgeom() && e->are_collisions_enabled(); }

const entity_box* box_of(const entity* e) {
  return e->ext && e->ext->collision_box ? &*e->ext->collision_box : nullptr;
}

// Boxed entities are left out because the static index covers them; listed here as well, they
// would be tested twice by find_elevation.
bool is_walkable(const entity* e) { return is_collision(e) && e->is_walkable() && !box_of(e); }

const thread_localization& threads() {
  const thread_localization& t = installed_thread_localization();
  if (!t.get_region || !t.set_region || !t.set_suspended) fatal_errorf("region: script threads are not linked in");
  return t;
}

bool counted(const light* l) {
  auto query = installed_light_queries().counted_by_regions;
  if (!query) fatal_errorf("region: lights are not linked in");
  return query(l);
}

// The table's one entry that the regions fill, filled once as the program starts: a thread that ends
// leaves its region's list through it.
[[maybe_unused]] const bool leave_region_filled = [] {
  installed_thread_localization().leave_region = [](region* r, vm_thread* thread) { r->remove_local_thread(thread); };
  return true;
}();

bool finite_box(const entity_box& b) {
  const float v[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
  for (float f : v) {
    if (!std::isfinite(f)) return false;
  }
  // A flat box with equal limits passes. An inverted one would upset the index, which relies on
  // min.x not exceeding max.x.
  return b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z;
}

}  // namespace

region::region(const pooled_string& region_name) : name(region_name) {
  clip_planes.planes.reserve(6);
  // There are no local threads yet, so this returns before it needs the thread table, which may
  // not be filled in at this point.
  set_active(false);
}

// The level's script threads outlive its terrain (the world deletes the terrain first): a thread
// still localised here forgets this region, so its later unlocalize never reaches it.
region::~region() {
  if (local_threads.empty()) return;
  const thread_localization& t = threads();
  for (vm_thread* thread : local_threads) {
    // A thread that has since moved to another region keeps its pointer.
    if (t.get_region(thread) == this) t.set_region(thread, nullptr);
  }
}

void region::add_entity(entity* e) {
  if (!e) return;
  entities.add(e);
  if (is_flagged(e)) flagged.add(e);
  if (is_per_frame(e)) per_frame.add(e);
  if (is_render(e)) render.add(e);
  if (is_collision(e)) collision.add(e);
  if (is_walkable(e)) walkable.add(e);
}

void region::remove_entity(entity* e) {
  if (!e) return;
  // Every list, whatever e carries now: a geometry dropped since filing must not leave it listed.
  // The static table too (its place only: the index keeps counting it), or the floor searches and
  // the collision pass would reach an entity deleted after it left.
  for (slot_list<entity>* list : {&entities, &flagged, &per_frame, &render, &collision, &walkable}) list->remove(e);
  // A search, but of at most 255 places.
  auto place = std::find(statics.begin(), statics.end(), e);
  if (place != statics.end()) *place = nullptr;
}

void region::update_frame_list(entity* e) {
  if (e) file_by_rule(per_frame, e, is_per_frame(e));
}

void region::update_render_list(entity* e) {
  if (e) file_by_rule(render, e, is_render(e));
}

void region::update_collision_list(entity* e) {
  if (!e) return;
  // Walkable entities must also be collision entities, so both lists are refiled together.
  file_by_rule(collision, e, is_collision(e));
  file_by_rule(walkable, e, is_walkable(e));
}

void region::build_static_index() {
  // Clearing first means a region without boxes ends with empty statics, which both lookups test
  // before touching the index.
  statics.clear();
  first_index.clear();
  last_index.clear();
  static_max_x = -std::numeric_limits<float>::max();
  int count = 0;
  for (const entity* e : entities) count += e && box_of(e) ? 1 : 0;
  if (count == 0) return;
  // Places are stored in one byte and 255 stands for none, so 255 entities just fit as places 0 to
  // 254.
  if (count > max_static_entities) fatal_error(name + ": region has more than 255 static entities.  You must be insane!");
  for (entity* e : entities) {
    const entity_box* b = e ? box_of(e) : nullptr;
    if (!b) continue;
    if (!finite_box(*b)) fatal_error(name + ": static entity " + e->id.get_name() + " has a bounding box that is not finite or is inside out");
    statics.push_back(e);
    static_max_x = std::max(static_max_x, b->max.x);
  }
  // An exchange sort by minimum x, as the data was laid out against.
  for (size_t r = 0; r < statics.size(); ++r) {
    for (size_t s = r + 1; s < statics.size(); ++s) {
      if (box_of(statics[s])->min.x < box_of(statics[r])->min.x) std::swap(statics[r], statics[s]);
    }
  }
  static_min_x = box_of(statics[0])->min.x;
  // The extra 1 gives even a single flat box one cell. Boxes from 10 to 13.5 span 4.5 and get four
  // cells, at 10, 11, 12 and 13.
  const float span = static_max_x - static_min_x + 1.0f;
  // This has to precede the conversion to int, which is undefined for a value too large for it.
  if (!(span <= max_static_span)) {
    fatal_errorf("%s: static entities span %g units of x, more than the %g the index holds", name.c_str(),
                 static_cast<double>(span), static_cast<double>(max_static_span));
  }
  const int cells = static_cast<int>(span);
  first_index.resize(static_cast<size_t>(cells));
  last_index.resize(static_cast<size_t>(cells));
  int j = 0;
  for (int i = 0; i < cells; ++i) {
    const float x = static_min_x + static_cast<float>(i);
    while (j < count && box_of(statics[static_cast<size_t>(j)])->max.x < x) ++j;
    // Every entity before j ends left of this cell's edge, so the search can start at j. j never
    // needs to move back, because x only grows.
    first_index[static_cast<size_t>(i)] = static_cast<uint8_t>(j);
  }
  int k = count - 1;
  for (int i = 0; i < cells; ++i) {
    const float x = static_max_x - static_cast<float>(i);
    while (k >= 0 && x < box_of(statics[static_cast<size_t>(k)])->min.x) --k;
    // These cells count down from static_max_x, and every entity after k begins to the right of x.
    last_index[static_cast<size_t>(i)] = static_cast<uint8_t>(k < 0 ? 255 : k);
  }
}

int region::first_static_index(float x) const {
  if (statics.empty()) return -1;
  const float d = x - static_min_x;
  // Left of the table the search starts at the first cell's place, and the caller's box test
  // rejects what does not reach x.
  if (d < 0.0f) return first_index[0];
  if (!(d < static_cast<float>(first_index.size()))) return -1;  // past the table, or not a number
  // Truncation picks the cell edge at or below x, which can only widen the range: with a minimum
  // of 10, x = 12.7 uses the cell at 12.
  const int stored = first_index[static_cast<size_t>(d)];
  return stored < static_cast<int>(statics.size()) ? stored : -1;
}

int region::last_static_index(float x) const {
  if (statics.empty()) return -1;
  const float d = static_max_x - x;
  if (d < 0.0f) return last_index[0];
  const int last = static_cast<int>(statics.size()) - 1;
  // An x far to the left gets the last place, so the range can then cover the whole table; a NaN
  // ends here too.
  if (!(d < static_cast<float>(last_index.size()))) return last;
  // Here truncation picks an edge at or above x, again the wide side: with a maximum of 13.5, x =
  // 12.7 uses the cell at 13.5.
  const int stored = last_index[static_cast<size_t>(d)];
  return stored < static_cast<int>(statics.size()) ? stored : last;
}

void region::set_active(bool active) {
  // While HELD_INACTIVE is set, the ACTIVE flag stays as it is, whatever the argument.
  if (!(flags & HELD_INACTIVE)) {
    flags = static_cast<uint16_t>(active ? (flags | ACTIVE) : (flags & ~ACTIVE));
  }
  if (local_threads.empty()) return;
  const thread_localization& t = threads();
  for (vm_thread* thread : local_threads) t.set_suspended(thread, !active);
}

void region::set_active_by_script(bool active) {
  // The hold is lifted first, or set_active would leave the flag untouched; it is put back
  // afterwards when the region is to stay inactive.
  flags = static_cast<uint16_t>(flags & ~HELD_INACTIVE);
  set_active(active);
  if (!active) flags = static_cast<uint16_t>(flags | HELD_INACTIVE);
}

void region::add_local_thread(vm_thread* thread) {
  const thread_localization& t = threads();
  // Leaving the old region resumes the thread, so the suspension for this region must be set last.
  // If the old region is this one, the thread is taken out before it is appended and is not listed
  // twice.
  if (region* previous = t.get_region(thread)) previous->remove_local_thread(thread);
  local_threads.push_back(thread);
  t.set_region(thread, this);
  t.set_suspended(thread, !is_active());
}

void region::remove_local_thread(vm_thread* thread) {
  local_threads.erase(std::remove(local_threads.begin(), local_threads.end(), thread), local_threads.end());
  // The thread is resumed even if the region is inactive, so it does not stay suspended by a
  // region it has left. Its region pointer is not changed here.
  threads().set_suspended(thread, false);
}

void region::add_light(light* l) {
  if (lights.add(l) && counted(l)) ++counted_lights;
}

void region::remove_light(light* l) {
  // counted must answer as it did when the light was added, or counted_lights drifts from the
  // list.
  if (lights.remove(l) && counted(l)) --counted_lights;
}

void region::add_trigger(trigger* t) { triggers.add(t); }

void region::remove_trigger(trigger* t) { triggers.remove(t); }

// Boxes are appended without a search, so one added twice is listed twice.
void region::add_crawl_box(crawl_box* box) { crawl_boxes.push_back(box); }

void region::add_nav_cell(polypath_cell* cell) { nav_cells.add(cell); }

void region::set_ambient_sound(const pooled_string& sound_name) { ambient_sound = sound_name; }

}  // namespace zv
