/*
 * Decides once per pass which heroes and AI characters lie inside each trigger's volume, and
 * raises ENTER and LEAVE signals when that changes. The manager owns the triggers in a linked
 * list, takes one snapshot of candidate positions and hands it to them in turn, newest first.
 * Volumes that are spheres are tested in blocks over coordinate arrays, while the others are asked
 * candidate by candidate. Separately, each trigger keeps a set of level regions it is registered
 * with, rebuilt by flooding through portals or fixed by name. The floods share one scratch list
 * and one visit stamp, so a rebuild has to finish before the next begins.
 */
#include "items/triggers/trigger.h"

#include <algorithm>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ai/component/ai_component.h"
#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal_manager.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/terrain/region.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

// The AI's second flag word: kept out of every trigger.
constexpr uint32_t ignore_triggers = 0x4000;

// An entity without an AI has no flag word and so is not kept out.
bool ignores_triggers(entity& e) {
  ai_interface* ai = e.ai.get();
  return ai != nullptr && (ai->get_flags2() & ignore_triggers) != 0;
}

float distance2(const vector3d& a, const vector3d& b) { return (a - b).length2(); }

void read_vector(chunk_file& file, vector3d& v) {
  file.read_float(v.x);
  file.read_float(v.y);
  file.read_float(v.z);
}

// Regions carry the triggers registered with them; a stand-in region of a test carries none.
void tell_region(level_region* r, trigger* t, bool add) {
  // The cast also yields null for a null region, so callers need no check of their own.
  auto* real = dynamic_cast<region*>(r);
  if (real == nullptr) return;
  if (add) {
    real->add_trigger(t);
  } else {
    real->remove_trigger(t);
  }
}

// The list is shared by all triggers and holds only the result of the latest gathering. The static
// one serves triggers used without a manager.
node_vector<level_region*>& visited_list() {
  static node_vector<level_region*> fallback;
  return trigger_manager::instance != nullptr ? trigger_manager::instance->visited : fallback;
}

level_terrain* current_terrain() {
  if (trigger_manager::instance != nullptr) return trigger_manager::instance->terrain();
  return world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->get_terrain() : nullptr;
}

// Walks depth first from region to region. The caller must raise region_visit_stamp beforehand, or
// regions marked by the previous flood would be passed over. The starting region is listed whether
// or not the sphere touches it.
void flood(level_region_entry* entry, const vector3d& centre, float radius, node_vector<level_region*>& out) {
  level_region* r = entry->get_region();
  if (r == nullptr) return;
  // Stamped before the links are followed, so that a ring of regions ends the recursion instead of
  // looping.
  r->visit_stamp = region_visit_stamp;
  out.push_back(r);
  for (const level_portal_link& link : entry->get_links()) {
    if (link.far_entry == nullptr || link.portal == nullptr) continue;
    level_region* far = link.far_entry->get_region();
    if (far == nullptr || far->visit_stamp == region_visit_stamp) continue;
    // A region refused here stays unstamped, so another portal that does touch the sphere can
    // still lead to it.
    if (!link.portal->touches_sphere(centre, radius)) continue;
    flood(link.far_entry, centre, radius, out);
  }
}

// The candidates of a block that lie strictly inside the sphere, as bits (bit k for the block's
// k-th); with SSE four lanes at a time, each lane working out distance2 in the same operations.
uint32_t inside_bits(const float* xs, const float* ys, const float* zs, const vector3d& centre, float radius2) {
  // A multiple of four lets the lanes fill the block exactly, and 32 is the number of bits in the
  // result. All three arrays must be readable for a whole block.
  static_assert(trigger_candidates::block % 4 == 0 && trigger_candidates::block <= 32);
  uint32_t bits = 0;
#if defined(__SSE2__)
  const __m128 cx = _mm_set1_ps(centre.x), cy = _mm_set1_ps(centre.y), cz = _mm_set1_ps(centre.z);
  const __m128 r2 = _mm_set1_ps(radius2);
  for (size_t k = 0; k < trigger_candidates::block; k += 4) {
    const __m128 dx = _mm_sub_ps(cx, _mm_loadu_ps(xs + k));
    const __m128 dy = _mm_sub_ps(cy, _mm_loadu_ps(ys + k));
    const __m128 dz = _mm_sub_ps(cz, _mm_loadu_ps(zs + k));
    const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    // The mask holds four bits, one per lane, moved to the place of this group: at k = 4, a hit in
    // the second lane gives 0b0010 << 4, which is bit 5. A comparison with NaN is false, so such a
    // lane never sets its bit.
    bits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(r2, d2))) << k;
  }
#else
  for (size_t k = 0; k < trigger_candidates::block; ++k) {
    if (radius2 > distance2(centre, vector3d(xs[k], ys[k], zs[k]))) bits |= 1u << k;
  }
#endif
  return bits;
}

}  // namespace

trigger_manager* trigger_manager::instance = nullptr;

// The hook is asked only when there is no dynamics system. With a system present, a slot beyond
// its hero_slots is simply empty.
entity* level_hero(int slot) {
  if (slot < 0 || slot >= max_hero_slots) return nullptr;
  if (world_dynamics_system::instance != nullptr) {
    return slot < world_dynamics_system::hero_slots ? world_dynamics_system::instance->heroes[slot] : nullptr;
  }
  auto get_hero = get_world_hooks().get_hero;
  return get_hero != nullptr ? get_hero(slot) : nullptr;
}

const char* trigger::signal_name(int index) {
  switch (index) {
    case ENTER: return "trigger::ENTER";
    case LEAVE: return "trigger::LEAVE";
    default: return "";
  }
}

// The enumerator's value doubles as the number registered for the signal. Without a signal manager
// nothing is registered.
void register_trigger_signals() {
  if (signal_manager::instance == nullptr) return;
  for (int i = 0; i < trigger::TRIGGER_SIGNAL_COUNT; ++i) {
    signal_manager::instance->register_signal(pooled_string(trigger::signal_name(i)), static_cast<uint16_t>(i));
  }
}

// --- trigger -----------------------------------------------------------------------------------

trigger::trigger(const pooled_string& trigger_name) : name(trigger_name) {}

trigger::~trigger() {
  // Regions hold plain pointers to their triggers, so each one has to drop this trigger before its
  // memory goes.
  for (level_region* r : regions) tell_region(r, this, false);
}

// With multiple_entrance the occupants list separates arrivals from those already inside, and a
// listed entity that no longer counts is a departure. Without it, any entity that counts sets
// found_new, and test() compares that with the earlier state.
void trigger::consider(entity* e, bool counts, bool& found_new, bool& found_left) {
  const auto listed = std::find(occupants.begin(), occupants.end(), e);
  if (counts) {
    if (multiple_entrance && listed != occupants.end()) return;
    found_new = true;
    triggering = e;
  } else if (multiple_entrance && listed != occupants.end()) {
    found_left = true;
    triggering = e;
  }
}

bool trigger::is_inside(entity& e) { return is_inside_at(e, e.get_abs_position()); }

void trigger_candidates::clear() {
  list.clear();
  x.clear();
  y.clear();
  z.clear();
  heroes = 0;
}

void trigger_candidates::add(const trigger_candidate& c) {
  list.push_back(c);
  // Ends up one past the last hero. It can serve as a count of heroes only because they are added
  // before the AIs.
  if (!c.is_ai) heroes = list.size();
  // NaN coordinates fail every distance comparison, so an ineligible candidate is never found by
  // the block test. It still keeps its place in the list, where consider() can notice that an
  // occupant has stopped counting.
  constexpr float nowhere = std::numeric_limits<float>::quiet_NaN();
  x.push_back(c.eligible ? c.position.x : nowhere);
  y.push_back(c.eligible ? c.position.y : nowhere);
  z.push_back(c.eligible ? c.position.z : nowhere);
}

void trigger_candidates::finish() {
  // Rounds up to whole blocks, because inside_bits() always reads a full one. If block were 8,
  // five candidates would give (5 + 7) / 8 * 8 = 8 and three lanes of padding; an empty list stays
  // empty.
  const size_t padded = (list.size() + block - 1) / block * block;
  constexpr float nowhere = std::numeric_limits<float>::quiet_NaN();
  x.resize(padded, nowhere);
  y.resize(padded, nowhere);
  z.resize(padded, nowhere);
}

// Positions are copied here, so every trigger given the same snapshot judges the same positions,
// even if a callback moves someone. The order, heroes first and then AIs, is relied on by
// first_inside() and test().
void trigger::collect_candidates(trigger_candidates& out, bool with_ais) {
  out.clear();
  for (int slot = 0; slot < max_hero_slots; ++slot) {
    entity* hero = level_hero(slot);
    if (hero == nullptr || !hero->is_alive()) continue;
    out.add({hero, entity_handle(hero), hero->get_abs_position(), !ignores_triggers(*hero), false});
  }
  if (with_ais && ai_component::ai_list != nullptr) {
    for (ai_component* ai : *ai_component::ai_list) {
      entity* e = ai != nullptr ? ai->owner : nullptr;
      // A hero with an AI component was already considered in the slots above and must not be
      // listed twice.
      if (e == nullptr || e->is_hero()) continue;
      const bool eligible = (ai->get_flags() & ai_interface::ACTIVE) != 0 && (ai->get_flags2() & ignore_triggers) == 0;
      out.add({e, entity_handle(e), e->get_abs_position(), eligible, true});
    }
  }
  out.finish();
}

// Returns the first candidate in list order, not the nearest. With checked set, the raw pointers
// may be stale, so the handle is asked and a destroyed entity is passed over.
entity* trigger::first_inside(const trigger_candidates& candidates, bool checked, const vector3d& centre,
                              float radius2) const {
  // The AIs follow the heroes.
  const size_t count = use_any_character ? candidates.list.size() : candidates.heroes;
  const float* xs = candidates.x.data();
  const float* ys = candidates.y.data();
  const float* zs = candidates.z.data();
  constexpr size_t block = trigger_candidates::block;
  for (size_t i = 0; i < count; i += block) {
    // A block at a time without a branch, then the first one inside that counts.
    for (uint32_t bits = inside_bits(xs + i, ys + i, zs + i, centre, radius2); bits != 0; bits &= bits - 1) {
      const size_t k = i + static_cast<size_t>(std::countr_zero(bits));
      // The count may end in the middle of a block. With two heroes and an AI in the third lane,
      // bits of 0b0100 give k = 2, which is past the heroes and must not count. Padding is already
      // excluded by its NaN coordinates.
      if (k >= count) break;
      const trigger_candidate& c = candidates.list[k];
      entity* e = checked ? c.who.get() : c.e;
      if (e != nullptr) return e;
    }
  }
  return nullptr;
}

void trigger::test() {
  trigger_candidates candidates;
  collect_candidates(candidates, use_any_character);
  // The snapshot was taken just now and no callback has run since, so the raw pointers can be
  // used.
  test(candidates, false);
}

// Returns true when a signal was raised, which tells the manager that callbacks may have destroyed
// entities. With multiple_entrance, one call reports at most one arrival or departure: two heroes
// stepping in together are announced by two successive calls.
bool trigger::test(const trigger_candidates& candidates, bool checked) {
  if (!active) return false;
  bool found_new = false, found_left = false;
  // An occupant destroyed since the last frame is this frame's departure.
  if (multiple_entrance) {
    const auto gone = std::find_if(occupants.begin(), occupants.end(), [](const entity_handle& h) { return !h; });
    if (gone != occupants.end()) {
      occupants.erase(gone);
      // The departed entity no longer exists, so LEAVE is raised with no triggering entity.
      triggering.reset();
      raise_signal(LEAVE);
      inside = !occupants.empty();
      return true;
    }
  }
  vector3d centre;
  float radius2 = 0.0f;
  // The shortcut finds arrivals only. Once a multiple_entrance trigger has occupants, the full
  // loop is needed to see who has left.
  if ((!multiple_entrance || occupants.empty()) && inside_sphere(centre, radius2)) {
    // No occupant to lose: the first candidate inside decides.
    if (entity* e = first_inside(candidates, checked, centre, radius2)) {
      found_new = true;
      triggering = e;
    }
  } else {
    for (const trigger_candidate& c : candidates.list) {
      if (found_new || found_left) break;
      if (c.is_ai && !use_any_character) break;  // the AIs follow the heroes
      entity* e = checked ? c.who.get() : c.e;  // a callback may have destroyed it
      if (e == nullptr) continue;
      consider(e, c.eligible && is_inside_at(*e, c.position), found_new, found_left);
    }
  }
  if (multiple_entrance) {
    if (found_new) {
      // Listed before the signal, so that a callback asking contains() already finds the newcomer.
      occupants.push_back(triggering);
      raise_signal(ENTER);
      inside = !occupants.empty();
    } else if (found_left) {
      const auto listed = std::find(occupants.begin(), occupants.end(), triggering);
      if (listed != occupants.end()) occupants.erase(listed);
      raise_signal(LEAVE);
      inside = !occupants.empty();
    }
    return found_new || found_left;
  }
  // Without multiple_entrance only the change between empty and occupied matters. If one hero
  // leaves while another stays, found_new and inside are both true and nothing is raised. On
  // LEAVE, triggering still names the last entity found inside.
  const bool raised = found_new != inside;
  if (found_new && !inside) raise_signal(ENTER);
  if (!found_new && inside) raise_signal(LEAVE);
  inside = found_new;
  return raised;
}

void trigger::set_active(bool on) {
  active = on;
  if (!on && inside) {
    raise_signal(LEAVE);
    inside = false;
  }
}

bool trigger::contains(const entity* e, bool any_mode) const {
  // Occupants are recorded only with multiple_entrance, so otherwise the answer is false even for
  // an entity standing inside.
  if (!any_mode && !multiple_entrance) return false;
  return e != nullptr && std::find(occupants.begin(), occupants.end(), e) != occupants.end();
}

void trigger::add_region_by_name(const pooled_string& region_name) {
  level_region* found = nullptr;
  if (level_terrain* t = current_terrain()) {
    for (level_region* r : t->get_regions()) {
      if (r != nullptr && r->get_name() == region_name) {
        found = r;
        break;
      }
    }
  }
  if (found == nullptr) {
    fatal_error(region_name + ": unknown region \"" + region_name + "\" in trigger parameters");
  }
  add_region(found);
  // From now on update_regions() leaves the set alone; otherwise a flood would replace the regions
  // chosen by name.
  regions_fixed = true;
}

void trigger::add_region(level_region* r) {
  if (r == nullptr) return;
  // The set refuses a duplicate, so a region is told about this trigger once however often it is
  // added.
  if (regions.insert(r).second) tell_region(r, this, true);
}

void trigger::flood_regions(level_region_entry* start, const vector3d& centre, float radius) {
  // A new stamp makes all earlier marks out of date at once, without visiting the regions to clear
  // them.
  ++region_visit_stamp;
  node_vector<level_region*>& list = visited_list();
  list.clear();
  flood(start, centre, radius, list);
  synchronise();
}

// Brings the set in line with the visited list and tells only the regions that differ. With A and
// B registered and B and C listed, A is told to remove the trigger, C to add it, and B hears
// nothing. An empty list removes the trigger everywhere.
void trigger::synchronise() {
  node_vector<level_region*>& list = visited_list();
  for (auto it = regions.begin(); it != regions.end();) {
    if (std::find(list.begin(), list.end(), *it) == list.end()) {
      tell_region(*it, this, false);
      it = regions.erase(it);
    } else {
      ++it;
    }
  }
  for (level_region* r : list) add_region(r);
}

// --- the kinds -----------------------------------------------------------------------------------

void point_trigger::read(chunk_file& file) {
  read_vector(file, centre);
  file.read_float(radius);
}

// The radius is checked before squaring, since a negative one would otherwise give a positive
// square. A point exactly on the sphere is outside.
bool point_trigger::is_inside_at(entity&, const vector3d& p) { return radius > 0.0f && radius * radius > distance2(centre, p); }

bool point_trigger::inside_sphere(vector3d& c, float& radius2) {
  c = centre;
  // No squared distance is below zero, so a radius of zero or less finds nobody, in agreement with
  // is_inside_at().
  radius2 = radius > 0.0f ? radius * radius : 0.0f;
  return true;
}

void point_trigger::update_regions() {
  // The centre is not followed, so one successful flood is enough. If no region was found, the set
  // is still empty and the next call tries again.
  if (regions_fixed || radius == 0.0f || !regions.empty()) return;
  level_terrain* t = current_terrain();
  level_region_entry* start = t != nullptr ? t->find_region_entry(centre) : nullptr;
  if (start == nullptr) return;
  flood_regions(start, centre, radius);
}

void plane_trigger::read(chunk_file& file) {
  read_vector(file, point);
  read_vector(file, normal);
}

// Inside is the side the normal points to, and the plane itself is outside. Only the sign matters,
// so the normal need not have unit length: with the point at the origin and normal (0, 0, 2), a z
// of 3 gives 6 and is inside.
bool plane_trigger::is_inside_at(entity&, const vector3d& p) { return vector3d_dot(p - point, normal) > 0.0f; }

// Only the region holding the plane's point is registered, although the half-space has no bound.
void plane_trigger::update_regions() {
  if (regions_fixed || !regions.empty()) return;
  level_terrain* t = current_terrain();
  level_region_entry* start = t != nullptr ? t->find_region_entry(point) : nullptr;
  if (start == nullptr || start->get_region() == nullptr) return;
  ++region_visit_stamp;
  node_vector<level_region*>& list = visited_list();
  list.clear();
  start->get_region()->visit_stamp = region_visit_stamp;
  list.push_back(start->get_region());
  synchronise();
}

void region_trigger::read(chunk_file& file) {
  pooled_string region_name;
  // The names run up to the word "chunkend", which is read here too. Each name found also fixes
  // the region set.
  for (file.read_string(region_name); region_name != "chunkend"; file.read_string(region_name)) {
    add_region_by_name(region_name);
  }
}

// Goes by the region the entity is currently assigned to and ignores the position in the snapshot.
// An entity in no region is outside.
bool region_trigger::is_inside_at(entity& e, const vector3d&) {
  level_region_entry* entry = e.get_region();
  level_region* r = entry != nullptr ? entry->get_region() : nullptr;
  return r != nullptr && regions.count(r) != 0;
}

void entity_trigger::read(chunk_file& file) {
  pooled_string entity_name;
  file.read_string(entity_name);
  entity* e = entity_registry::instance != nullptr
                  ? entity_registry::instance->find_entity(entity_id(entity_name), entity_flavor::IGNORE_FLAVOR, false)
                  : nullptr;
  if (e == nullptr) fatal_error(pooled_string("Unable to find entity ") + entity_name);
  // Held through a handle, so the other methods can tell when the followed entity has been
  // destroyed.
  followed = e;
  file.read_float(radius);
}

// Measured from where the followed entity is now, while p comes from the snapshot. The followed
// entity itself is not excluded if it is among the candidates.
bool entity_trigger::is_inside_at(entity&, const vector3d& p) {
  entity* f = followed.get();
  return f != nullptr && radius > 0.0f && radius * radius > distance2(f->get_abs_position(), p);
}

bool entity_trigger::inside_sphere(vector3d& centre, float& radius2) {
  entity* f = followed.get();
  centre = f != nullptr ? f->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
  // With the followed entity gone the sphere is empty, so a trigger without multiple_entrance that
  // was occupied raises LEAVE at its next test.
  radius2 = f != nullptr && radius > 0.0f ? radius * radius : 0.0f;
  return true;
}

vector3d entity_trigger::get_abs_position() {
  entity* f = followed.get();
  return f != nullptr ? f->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
}

void entity_trigger::update_regions() {
  entity* f = followed.get();
  if (regions_fixed || f == nullptr) return;
  const vector3d p = f->get_abs_position();
  // Folds the position into one number, (1, 2, 0) giving 1 + 5.4 + 0 = 6.4. An equal key ends the
  // call, so an entity at rest costs no flood.
  const float key = p.x + 2.7f * p.y + 5.92f * p.z;
  if (key == last_key) return;
  last_key = key;
  node_vector<level_region*>& list = visited_list();
  list.clear();
  // When the entity is at least as large as the trigger's sphere, the regions it already occupies
  // are taken over and no portals are tested. A region listed twice does no harm, as add_region()
  // ignores the second.
  if (f->get_bounding_radius() >= radius) {
    for (level_region_entry* entry : f->regions) {
      if (entry != nullptr && entry->get_region() != nullptr) list.push_back(entry->get_region());
    }
  } else if (level_region_entry* start = f->get_region()) {
    ++region_visit_stamp;
    flood(start, p, radius, list);
  }
  synchronise();
}

void box_trigger::read(chunk_file&) { debug_print("box_trigger::read() = STUB"); }

// The point is taken relative to the box and the normals are turned into world space; without an
// orientation they are used as they are. One plane with the point in front of it settles the
// matter. For normal (1, 0, 0) and d = 2, an x of 3 gives 1 and is outside, while an x of 2 gives
// 0 and still counts as inside.
bool box_trigger::is_inside_at(entity&, const vector3d& at) {
  entity* box = box_entity.get();
  if (box == nullptr || box->convex_box == nullptr) return false;
  const po* orientation = box->get_abs_po();
  const vector3d p = at - box->get_abs_position();
  for (const plane& pl : box->convex_box->planes) {
    const vector3d n = orientation != nullptr ? orientation->xform_vector(pl.normal) : pl.normal;
    if (vector3d_dot(n, p) - pl.d > 0.0f) return false;
  }
  return true;
}

vector3d box_trigger::get_abs_position() {
  entity* box = box_entity.get();
  return box != nullptr ? box->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
}

void box_trigger::update_regions() {
  entity* box = box_entity.get();
  if (regions_fixed || !regions.empty() || box == nullptr) return;
  const vector3d centre = box->get_abs_position();
  level_terrain* t = current_terrain();
  level_region_entry* start = t != nullptr ? t->find_region_entry(centre) : nullptr;
  if (start == nullptr) return;
  float radius = 0.0f;
  if (box->convex_box != nullptr) {
    const vector3d& lo = box->convex_box->bbox_min;
    const vector3d& hi = box->convex_box->bbox_max;
    constexpr float unset = std::numeric_limits<float>::max();
    // Bounds still at these extremes were never filled in, and their difference would overflow.
    // The radius is half the diagonal: corners (-1, -2, -2) and (1, 2, 2) differ by (2, 4, 4), of
    // length 6, giving 3. If it stays zero, the flood still lists the starting region.
    if (lo.x != unset && hi.x != -unset) radius = 0.5f * (hi - lo).length();
  }
  flood_regions(start, centre, radius);
}

// --- trigger_manager -------------------------------------------------------------------------------

trigger_manager::trigger_manager() { instance = this; }

trigger_manager::~trigger_manager() {
  // A manager made later may have taken over the pointer, and that one must stay in place.
  if (instance == this) instance = nullptr;
}

level_terrain* trigger_manager::terrain() const {
  if (terrain_override != nullptr) return terrain_override;
  return world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->get_terrain() : nullptr;
}

// Takes ownership; the trigger lives until remove_trigger() or clear() deletes it. As new triggers
// go in front, one created by a callback during test_triggers() is first tested in the next pass.
trigger* trigger_manager::push(trigger* t) {
  t->next = head;
  head = t;
  return t;
}

trigger* trigger_manager::create_trigger(const pooled_string& trigger_name, const pooled_string& type,
                                         chunk_file& file) {
  trigger* t = nullptr;
  if (type == "point") {
    t = new point_trigger(trigger_name);
  } else if (type == "plane") {
    t = new plane_trigger(trigger_name);
  } else if (type == "region") {
    t = new region_trigger(trigger_name);
  } else if (type == "entity") {
    t = new entity_trigger(trigger_name);
  } else {
    fatal_error(pooled_string("Unknown trigger type \"") + type + "\" on trigger \"" + trigger_name + "\"");
  }
  // Listed first, so that a fatal read leaves nothing unowned.
  push(t);
  t->read(file);
  return t;
}

// Triggers made in code share one name, so callers should keep the returned pointer rather than
// look it up.
trigger* trigger_manager::create_point_trigger(const vector3d& centre, float radius) {
  return push(new point_trigger(pooled_string("ANONYMOUS"), centre, radius));
}

trigger* trigger_manager::create_plane_trigger(const vector3d& point, const vector3d& normal) {
  return push(new plane_trigger(pooled_string("ANONYMOUS"), point, normal));
}

trigger* trigger_manager::create_entity_trigger(entity* e, float radius) {
  return push(new entity_trigger(pooled_string("ANONYMOUS"), e, radius));
}

trigger* trigger_manager::create_box_trigger(entity* box) {
  return push(new box_trigger(pooled_string("ANONYMOUS"), box));
}

// When names repeat, the most recently created trigger is returned.
trigger* trigger_manager::find_trigger(const pooled_string& trigger_name) const {
  for (trigger* t = head; t != nullptr; t = t->next) {
    if (t->name == trigger_name) return t;
  }
  return nullptr;
}

void trigger_manager::test_triggers() {
  bool with_ais = false;
  // The AIs are gathered only if some active trigger wants them, which spares the walk over
  // ai_list when heroes alone matter.
  for (trigger* t = head; t != nullptr && !with_ais; t = t->next) with_ais = t->active && t->use_any_character;
  trigger::collect_candidates(candidates, with_ais);
  bool checked = false;
  for (trigger* t = head; t != nullptr;) {
    trigger* following = t->next;  // a callback may remove the trigger it was raised by
    // The call stands first so that it always runs; with checked on the left, a true value would
    // skip every later test. Once a signal has been raised, checked stays true for the rest of the
    // pass.
    checked = t->test(candidates, checked) || checked;
    t = following;
  }
}

void trigger_manager::update_all_regions() {
  for (trigger* t = head; t != nullptr; t = t->next) t->update_regions();
}

void trigger_manager::remove_trigger(trigger* t) {
  // Walks the links rather than the triggers, so removing the head needs no separate case. A
  // trigger that is not in the list is left untouched.
  for (trigger** link = &head; *link != nullptr; link = &(*link)->next) {
    if (*link == t) {
      *link = t->next;
      delete t;
      return;
    }
  }
}

// Drops region pointers gathered earlier, so that none of them is carried into the new level.
void trigger_manager::begin_level() { visited = node_vector<level_region*>(); }

void trigger_manager::clear() {
  while (head != nullptr) {
    trigger* t = head;
    head = t->next;
    // The destructor still speaks to the trigger's regions, so clear() has to run while the
    // level's regions exist.
    delete t;
  }
  visited = node_vector<level_region*>();
}

}  // namespace zv
