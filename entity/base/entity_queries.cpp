/*
 * Searches the level's entities by kind and state bits, either around a point through the regions
 * a sphere reaches or over the world's main list. Both searches empty one shared list, append the
 * entities that pass and return the count; the caller then reads the list through the accessor.
 * Because the list is shared, a second search wipes the first one's answer, so a caller that
 * searches again while looping must copy the entities first.
 */
#include "entity/base/entity_queries.h"

#include "entity/base/entity.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

node_vector<entity*>* results = nullptr;

node_vector<entity*>& fresh_results() {
  if (results == nullptr) results = new node_vector<entity*>;
  results->clear();
  return *results;
}

node_vector<level_region_entry*>& gathered_regions() {
  static node_vector<level_region_entry*> list;
  return list;
}

bool kind_passes(uint32_t mask, const entity& e) {
  return ((mask & QUERY_ANY) != 0) || ((mask & QUERY_HAS_AI) && e.ai != nullptr) ||
         ((mask & QUERY_HAS_DAMAGE) && e.damage) || ((mask & QUERY_HAS_PHYSICS) && e.physical) ||
         ((mask & QUERY_SPECIAL_TARGET) && (e.flag_word2 & F2_SPECIAL_TARGET)) ||
         ((mask & QUERY_SWITCH) && e.flavor == entity_flavor::SWITCH) ||
         ((mask & QUERY_GRENADE) && e.is_a_grenade());
}

// A pair of state bits: yes asks for the state, no for its absence; neither asks nothing.
bool state_bit_passes(uint32_t mask, uint32_t yes, uint32_t no, bool (*state)(const entity&), const entity& e) {
  if ((mask & (yes | no)) == 0) return true;
  const bool holds = state(e);
  // With both bits of a pair set nothing passes: QUERY_ALIVE with QUERY_DEAD rejects a living
  // entity by the second test and a dead one by the first.
  return !((mask & yes) && !holds) && !((mask & no) && holds);
}

bool state_passes(uint32_t mask, const entity& e) {
  return state_bit_passes(mask, QUERY_VISIBLE, QUERY_HIDDEN, [](const entity& x) { return x.is_visible(); }, e) &&
         state_bit_passes(mask, QUERY_ALIVE, QUERY_DEAD, [](const entity& x) { return x.is_alive(); }, e) &&
         state_bit_passes(mask, QUERY_ACTIVE, QUERY_INACTIVE, [](const entity& x) { return x.is_active(); }, e) &&
         state_bit_passes(mask, QUERY_IN_ACTIVE_REGION, QUERY_NOT_IN_ACTIVE_REGION,
                          [](const entity& x) { return x.in_active_region(); }, e);
}

uint32_t sight_filter(uint32_t mask) {
  uint32_t f = 0;
  if (mask & QUERY_SIGHT_TERRAIN) f |= level_world::qf_terrain;
  if (mask & QUERY_SIGHT_ENTITIES) f |= level_world::qf_colliders;
  if (mask & QUERY_SIGHT_OBJECTS) f |= level_world::qf_beamable;
  if (mask & QUERY_SIGHT_SKIP_CAPSULES) f |= level_world::qf_no_capsules;
  if (mask & QUERY_SIGHT_STATIC) f |= level_world::qf_sight_blockers;
  return f;
}

// QUERY_SIGHT_SKIP_CAPSULES is left out because it only modifies a segment query: set alone, it
// starts no line-of-sight test.
constexpr uint32_t sight_bits = QUERY_SIGHT_TERRAIN | QUERY_SIGHT_ENTITIES | QUERY_SIGHT_OBJECTS | QUERY_SIGHT_STATIC;

}  // namespace

int find_entities_in_radius(uint32_t mask, const vector3d& point, float radius, level_region_entry* start) {
  node_vector<entity*>& out = fresh_results();
  level_world* world = level_world::instance;
  level_terrain* terrain = world != nullptr ? world->get_terrain() : nullptr;
  if (start == nullptr) start = terrain != nullptr ? terrain->find_region_entry(point) : nullptr;
  if (start == nullptr) return 0;

  node_vector<level_region_entry*>& reached = gathered_regions();
  if (terrain != nullptr) {
    terrain->gather_regions_in_sphere(reached, start, point, radius, false);
  } else {
    reached.assign(1, start);
  }

  // A new number for each search makes the stamps of earlier searches stale, so no entity has to
  // be reset beforehand.
  const int stamp = ++entity::pair_counter;
  const float radius2 = radius * radius;
  const bool sight = (mask & sight_bits) != 0;
  const uint32_t filter = sight_filter(mask);
  for (level_region_entry* r : reached) {
    for (entity* e : r->get_region()->get_entities()) {
      if (e == nullptr || e->query_stamp == stamp) continue;
      if (!kind_passes(mask, *e) || !state_passes(mask, *e)) continue;
      const vector3d at = e->get_abs_position();
      if (vector3d_distance2(point, at) > radius2) continue;
      // Stamped before the sight test, so an entity filed in several regions costs at most one
      // segment query, even when it is blocked.
      e->query_stamp = stamp;
      if (sight && world != nullptr) {
        vector3d hit_point, hit_normal;
        entity* hit = nullptr;
        // The segment ends at the entity's own position, so hitting the entity itself counts as a
        // clear view.
        if (world->world_segment_query(point, at, start, filter, hit_point, hit_normal, nullptr, &hit) && hit != e) {
          continue;
        }
      }
      out.push_back(e);
    }
  }
  return static_cast<int>(out.size());
}

int find_entities(uint32_t mask) {
  node_vector<entity*>& out = fresh_results();
  const level_world* world = level_world::instance;
  if (world == nullptr) return 0;
  for (entity* e : world->get_entities()) {
    if (e != nullptr && kind_passes(mask, *e) && state_passes(mask, *e)) out.push_back(e);
  }
  return static_cast<int>(out.size());
}

const node_vector<entity*>& entity_query_results() {
  // Made here too, so asking before the first search, or after the list was freed, gives an empty
  // list and not a null reference.
  if (results == nullptr) results = new node_vector<entity*>;
  return *results;
}

// References handed out by entity_query_results dangle after this; the next search makes a new
// list.
void free_entity_query_list() {
  delete results;
  results = nullptr;
}

}  // namespace zv
