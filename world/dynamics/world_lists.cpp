// The world's lists: entities, items, lights, animations, parked entities, crawl and camera boxes,
// path graphs, controllers and surfaces; removal by kind; the region questions the rest of the game
// asks of the world.
#include <algorithm>
#include <cmath>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/entity_services.h"
#include "entity/maker/entity_maker.h"
#include "visual/entity_anim.h"
#include "visual/visual_services.h"
#include "world/controllers/entity_controller.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/hook_calls.h"
#include "world/paths/path_graph.h"
#include "world/terrain/terrain.h"

namespace zv {

namespace {

// Slots are nulled and not erased, so the indices of a walk in progress stay valid and the list
// keeps its length.
template <class T>
void null_slots(node_vector<T*>& list, const T* p) {
  std::replace(list.begin(), list.end(), const_cast<T*>(p), static_cast<T*>(nullptr));
}

// As null_slots, but tells whether p was there. A null p would match any empty slot, so callers
// must rule it out first.
template <class T>
bool null_slots_found(node_vector<T*>& list, const T* p) {
  bool found = false;
  for (T*& slot : list) {
    if (slot == p) {
      slot = nullptr;
      found = true;
    }
  }
  return found;
}

// Holes are filled first, so the order in the list is not the order of adding.
template <class T>
void put_in_first_null(node_vector<T*>& list, T* p) {
  auto hole = std::find(list.begin(), list.end(), nullptr);
  if (hole != list.end()) {
    *hole = p;
  } else {
    list.push_back(p);
  }
}

// Null counts as not listed, although the lists may well contain null slots.
template <class T>
bool listed(const node_vector<T*>& list, const T* p) {
  return p != nullptr && std::find(list.begin(), list.end(), p) != list.end();
}

path_graph* find_named(const node_vector<path_graph*>& list, const pooled_string& name) {
  for (path_graph* g : list) {
    if (g != nullptr && g->name == name) return g;
  }
  return nullptr;
}

// Refuses a null graph or a name already taken. On false the list has not taken the graph, which
// stays the caller's.
bool append_unnamed(node_vector<path_graph*>& list, path_graph* g) {
  if (g == nullptr || find_named(list, g->name) != nullptr) return false;
  list.push_back(g);
  return true;
}

// The list owns its graphs: one found here is deleted, while one that is not listed is left alone.
void erase_and_delete(node_vector<path_graph*>& list, path_graph* g) {
  auto it = std::find(list.begin(), list.end(), g);
  if (it == list.end()) return;
  list.erase(it);
  delete g;
}

// The kinds that start inactive when they are placed, unless their looks animate.
bool rests_when_placed(entity_flavor f) {
  return f == entity_flavor::ENTITY || f == entity_flavor::MARKER || f == entity_flavor::MIC ||
         f == entity_flavor::LIGHT_SOURCE || f == entity_flavor::CONGLOMERATE;
}

entity_maker& maker() {
  if (entity_maker::instance == nullptr) fatal_error_cstr("world: there is no entity maker");
  return *entity_maker::instance;
}

// The key of the cached entities: the file name without folder and extension, upper-cased.
pooled_string cache_key(const pooled_string& file_name) {
  path_parts parts;
  split_path(parts, file_name);
  // Only the bare name counts, so "props\crate.ent" and "crate" both give CRATE, and files of the
  // same name in different folders share one key.
  pooled_string key = parts.name;
  key.to_upper();
  return key;
}

const vector3d parking_place(-9000.0f, -9000.0f, -9000.0f);

}  // namespace

// Takes the entity out of its regions and puts it far from the level without deleting it. rel_po
// is written directly, which is why the family is marked dirty and po_changed is called
// afterwards.
void park_entity(entity& e) {
  e.remove_from_regions();
  e.force_region(nullptr);
  e.set_active(false);
  e.rel_po.set_position(parking_place);
  e.dirty_family(false);
  e.po_changed();
}

// Only warns and never alters the entity. Axis lengths of 1, 1 and 1.00005 pass as uniform; 1, 1
// and 1.5 do not.
void world_dynamics_system::validate_entity_scale(entity& e) {
  const po& p = *e.get_abs_po();
  const auto axis = [&](int i) { return vector3d(p.m[4 * i], p.m[4 * i + 1], p.m[4 * i + 2]).length(); };
  const float x = axis(0), y = axis(1), z = axis(2);
  // Lengths of a rotation's axes differ in their last bits; a real scale differs by far more.
  constexpr float tolerance = 1e-4f;
  // The tolerance is multiplied by x, so large and small entities are judged by the same
  // proportion.
  if (std::fabs(x - y) > tolerance * x || std::fabs(x - z) > tolerance * x) {
    warningf("%s: non-uniform scaling is not supported", e.id.get_name().c_str());
    return;
  }
  // The three lengths agree by now, so x stands for all of them.
  if (e.get_colgeom() != nullptr && (x < 0.99f || x > 1.01f)) {
    warningf("%s: scaling is not supported on entities with collision geometry", e.id.get_name().c_str());
  }
}

void world_dynamics_system::add_entity_to_list(entity* e) {
  // Every slot before the mark is taken, so the first null slot lies at or after it.
  const auto from = entities.begin() + static_cast<std::ptrdiff_t>(std::min(entities_filled, entities.size()));
  const auto hole = std::find(from, entities.end(), nullptr);
  const size_t at = static_cast<size_t>(hole - entities.begin());
  if (hole != entities.end()) {
    *hole = e;
  } else {
    entities.push_back(e);
  }
  // With slots a, null, b and the mark at 1, the new entity goes to slot 1 and the mark becomes 2.
  // A null e leaves its slot empty, so the mark must stay on it.
  entities_filled = e != nullptr ? at + 1 : at;
}

// The entity is listed and filed in its sector before it may be put to rest. The last position is
// recorded at the end, so the first frame has one to start from.
void world_dynamics_system::add_entity(entity* e) {
  add_entity_to_list(e);
  validate_entity_scale(*e);
  e->compute_sector(level_space, scene_loading);
  if (rests_when_placed(e->flavor) && !e->has_animated_vrep()) e->set_active(false);
  call_hook(get_entity_services().record_last_position, e);
}

bool world_dynamics_system::has_entity(const entity* e) const { return listed(entities, e); }

// Asks the registry, not the entities list, so what it finds need not be held by this list.
// Without a registry or a name the answer is null.
entity* world_dynamics_system::find_entity(const pooled_string& name) const {
  if (entity_registry::instance == nullptr || name.empty()) return nullptr;
  return entity_registry::instance->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true);
}

// Duplicates are refused because the frame collects every filled slot here without looking at the
// pass stamp; a second slot would advance the entity twice.
void world_dynamics_system::add_always_active_entity(entity* e) {
  if (listed(always_active, e)) return;
  put_in_first_null(always_active, e);
}

// A second call for the same entity adds a second record. The first one to run out removes the
// entity, and scrub then drops the others.
void world_dynamics_system::add_time_limited_entity(entity* e, float seconds) {
  timed_entities.push_back({e, seconds});
  e->set_ext_flag16(true);
}

// The name is taken relative to the fx folder, so "spark" asks for "fx\spark". The caller need not
// remove the effect: its time record makes expire_timed_entities do so.
entity* world_dynamics_system::spawn_timed_effect(const pooled_string& name, const po& placement, float seconds) {
  entity* e = maker().create_from_file(pooled_string("fx\\") + name, entity_id::make_unique(), placement,
                                       entity_maker::SCRIPT_FLAGS);
  add_time_limited_entity(e, seconds);
  call_hook(get_entity_services().record_last_position, e);
  return e;
}

// Items are kept apart from entities, so removal must go through remove_item. A handheld item is
// also made always active, which collects it each frame without its being filed in a region.
void world_dynamics_system::add_item(entity* item) {
  items.push_back(item);
  if (item->is_a_handheld_item()) add_always_active_entity(item);
  call_hook(get_entity_services().record_last_position, item);
}

// The light goes to the maker's add_to_world as well as to lights, so taking it away must clear
// both; remove_light_source does that.
void world_dynamics_system::add_light_source(entity* light) {
  maker().add_to_world(light);
  lights.push_back(light);
}

// Reuses the slots that advance_animations and remove_anim have nulled.
void world_dynamics_system::add_anim(entity_anim* anim) { put_in_first_null(animations, anim); }

void world_dynamics_system::remove_anim(entity_anim* anim) {
  auto it = std::find(animations.begin(), animations.end(), anim);
  // A null anim would match an empty slot, so it is ruled out before anything is released or
  // written.
  if (anim == nullptr || it == animations.end()) return;
  if (anim->owner != nullptr) call_hook(get_entity_services().release_anim, anim->owner, anim);
  *it = nullptr;
}

// The lists that outlive one pass of the frame, or that other code walks between passes.
void world_dynamics_system::scrub(entity* e) {
  null_slots(active_this_frame, e);
  null_slots(always_active, e);
  null_slots(attached_this_frame, e);
  null_slots(collision_candidates, e);
  null_slots(removal_requests, e);
  // Time records are erased and not nulled, so the later ones move up; expire_timed_entities
  // corrects its index for this.
  timed_entities.erase(std::remove_if(timed_entities.begin(), timed_entities.end(),
                                      [e](const timed_entity& t) { return t.e == e; }),
                       timed_entities.end());
  for (sorted_draw_entry& d : sorted_draw_list) {
    if (d.e == e) d.e = nullptr;
  }
  spawned_effects.remove(e);
  // The record stays with a null entity, so the scene anim still counts as playing.
  for (playing_scene_anim& p : playing_scene_anims) {
    if (p.e == e) p.e = nullptr;
  }
  for (preload_record& r : preload_queue) {
    if (r.e == e) r.e = nullptr;
  }
  forget_slots(e);
  // An entity taken out of the world is no longer the prototype of its file (the next request
  // reads the file again) nor a cached entity: a carried item's carrier may delete it.
  for (auto* map : {&cached_entities, &prototypes}) {
    for (auto it = map->begin(); it != map->end();) {
      // erase returns the next iterator, so the walk goes on over the map it is changing. Every
      // key that leads to e is dropped.
      it = it->second == e ? map->erase(it) : std::next(it);
    }
  }
}

// Clears the single pointers to e. Hero and camera slots are nulled in place and hero_count is not
// changed, so the other heroes keep their numbers.
void world_dynamics_system::forget_slots(entity* e) {
  if (e == nullptr) return;
  auto forget = [e](entity*& slot) {
    if (slot == e) slot = nullptr;
  };
  for (entity*& h : heroes) forget(h);
  for (entity*& c : hero_cameras) forget(c);
  for (camera_rig* rig : {&user_cam, &scene_analyzer_cam}) forget(rig->camera);
  for (entity** slot : {&mouse_cam, &ai_cam, &sniper_cam, &quillo_cam, &collision_proxy, &reference_entity,
                        &render_camera, &global_chase_camera, &global_hero}) {
    forget(*slot);
  }
}

// Takes e out of the world without deleting it. True means that entities held it and the caller
// now has to delete or keep it; scrub runs in either case.
bool world_dynamics_system::remove_from_entity_lists(entity* e) {
  if (e == nullptr) return false;
  const auto first = std::find(entities.begin(), entities.end(), e);
  const bool found = first != entities.end();
  if (found) {
    // The mark drops to the new hole if that lies before it: with the mark at 5, freeing slot 2
    // sets it to 2. Otherwise add_entity_to_list would start its search past the hole.
    entities_filled = std::min(entities_filled, static_cast<size_t>(first - entities.begin()));
    std::replace(first, entities.end(), e, static_cast<entity*>(nullptr));
  }
  scrub(e);
  return found;
}

// Takes e out of the current frame and the always-active list only. It stays in the world, with
// its time records, cache entries and hero slots untouched.
void world_dynamics_system::remove_from_frame_lists(entity* e) {
  if (e == nullptr) return;
  null_slots(active_this_frame, e);
  null_slots(always_active, e);
  null_slots(attached_this_frame, e);
  null_slots(collision_candidates, e);
}

// Like remove_from_entity_lists, this does not delete: true hands the item to the caller, who may
// go on using it.
bool world_dynamics_system::remove_item(entity* item) {
  if (item == nullptr) return false;
  const bool found = null_slots_found(items, item);
  scrub(item);
  return found;
}

// The light is deleted only if entities held it as well; otherwise it just leaves the lists.
void world_dynamics_system::remove_light_source(entity* light) {
  lights.erase(std::remove(lights.begin(), lights.end(), light), lights.end());
  if (remove_from_entity_lists(light)) delete light;
}

// Deletes e when its list held it, so after true the pointer must not be used. On false e has
// still been scrubbed, but not deleted.
bool world_dynamics_system::remove_entity(entity* e) {
  if (e == nullptr) return false;
  if (e->flavor == entity_flavor::LIGHT_SOURCE) lights.erase(std::remove(lights.begin(), lights.end(), e), lights.end());
  const bool held = e->flavor == entity_flavor::ITEM ? remove_item(e) : remove_from_entity_lists(e);
  if (held) delete e;
  return held;
}

// Takes the entity out but does not delete it. An empty slot or an index past the end does
// nothing.
void world_dynamics_system::remove_entity_at(size_t index) {
  if (index < entities.size()) remove_from_entity_lists(entities[index]);
}

void world_dynamics_system::remove_item_at(size_t index) {
  if (index < items.size()) remove_item(items[index]);
}

// All callers with the same key share one parked entity, which is created on the first request.
// The folder matters only for that creation, since a later call with another folder gets the
// entity already cached.
entity* world_dynamics_system::get_cached_entity(const pooled_string& file_name, const pooled_string& folder) {
  const pooled_string key = cache_key(file_name);
  auto it = cached_entities.find(key);
  if (it != cached_entities.end()) return it->second;
  po parked;
  parked.set_position(parking_place);
  entity* e = maker().create_from_file(file_name, entity_id::make_unique(), parked, 0, nullptr, folder);
  park_entity(*e);
  cached_entities[key] = e;
  return e;
}

bool world_dynamics_system::has_cached_entity(const pooled_string& file_name) const {
  return cached_entities.count(cache_key(file_name)) != 0;
}

// The box joins crawl_boxes in any case. When no region is found at its position, it is filed in
// none and a warning is given.
crawl_box* world_dynamics_system::add_crawl_box(int32_t type, bool forced, const vector3d& position,
                                                const convex_box& box) {
  auto* b = new crawl_box;
  b->type = type;
  b->position = position;
  b->box = box;
  b->forced = forced ? 1 : 0;
  crawl_boxes.push_back(b);
  const sector* s = level_terrain_data != nullptr ? level_terrain_data->find_sector(position) : nullptr;
  if (s != nullptr && s->entry != nullptr && s->entry->reg != nullptr) {
    s->entry->reg->add_crawl_box(b);
  } else {
    warningf("Crawl box placed outside world at <%.3f, %.3f, %.3f>", position.x, position.y, position.z);
  }
  return b;
}

camera_box* world_dynamics_system::add_camera_box(const vector3d& position, const convex_box& box,
                                                  const node_vector<level_region*>& forced_regions) {
  auto* b = new camera_box;
  b->position = position;
  b->box = box;
  b->forced_regions = forced_regions;
  // Boxes start enabled, and one without forced regions is left so by the frame; for the rest the
  // frame sets this anew each time.
  b->enabled = 1;
  camera_boxes.push_back(b);
  return b;
}

path_graph* world_dynamics_system::find_path_graph(const pooled_string& name) const {
  return find_named(path_graphs, name);
}
// Camera paths have a list of their own, so one may bear the same name as a path graph.
path_graph* world_dynamics_system::find_camera_path(const pooled_string& name) const {
  return find_named(camera_paths, name);
}
bool world_dynamics_system::add_path_graph(path_graph* g) { return append_unnamed(path_graphs, g); }
bool world_dynamics_system::add_camera_path(path_graph* g) { return append_unnamed(camera_paths, g); }
void world_dynamics_system::remove_path_graph(path_graph* g) { erase_and_delete(path_graphs, g); }
void world_dynamics_system::remove_camera_path(path_graph* g) { erase_and_delete(camera_paths, g); }

// Returns the new count, which is one more than the index: the first controller added gives 1.
int world_dynamics_system::add_controller(entity_controller* c, node_vector<entity_controller*>& list) {
  list.push_back(c);
  return static_cast<int>(list.size());
}

int world_dynamics_system::add_player_controller(player_controller_base* c) {
  player_controllers.push_back(c);
  return static_cast<int>(player_controllers.size());
}

// An unknown region, or a level without terrain, is passed over without a warning.
void world_dynamics_system::set_region_ambient_sound(const pooled_string& region_name, const pooled_string& sound,
                                                     float volume) {
  region_entry* entry = level_terrain_data != nullptr ? level_terrain_data->find_region(region_name) : nullptr;
  if (entry == nullptr || entry->reg == nullptr) return;
  entry->reg->set_ambient_sound(sound);
  entry->reg->ambient_sound_volume = volume;
}

surface_record& world_dynamics_system::surface(int index) { return surfaces[index]; }

void world_dynamics_system::reload_particle_generators() {
  for (entity* e : entities) {
    if (e != nullptr && e->flavor == entity_flavor::PARTICLE) call_hook(get_visual_services().reload_particle_file, e);
  }
}

namespace {

constexpr int32_t radius_damage_kind = 6;

void hit_by_radius_damage(world_dynamics_system& w, entity* e, const vector3d& point, float damage) {
  // The pain sound does not depend on the damage component, so a hero without one is still heard.
  if (w.is_hero(e) && e->sound) e->sound.base()->play_3d_sound_grp(packed_name("PAIN"), 1.0f, 1.0f);
  if (!e->damage) return;
  vector3d direction = e->get_abs_position() - point;
  // At the very centre of the blast the offset is too short to divide by its length, so it is
  // passed on as it is. Otherwise it becomes a unit vector: (3, 0, 4) has length 5 and gives (0.6,
  // 0, 0.8).
  if (direction.length2() > 1e-10f) direction *= 1.0f / direction.length();
  // A blast carries no velocity of its own: with the record's default (0, 0, 1) there, the hit
  // reactions would take a crawl along +z for the launch and never throw the body off its feet.
  e->damage.get()->apply_damage(nullptr, ftol_truncate(damage), radius_damage_kind, point, direction, 0, packed_name(),
                                vector3d(0.0f, 0.0f, 0.0f));
}

}  // namespace

// Damage does not fall off with distance: everyone within the radius, its edge included, takes the
// full amount. Distances are compared squared, which spares a root for each entity.
void world_dynamics_system::apply_radius_damage(const vector3d& point, float radius, float damage, bool heroes_only) {
  const float reach2 = radius * radius;
  if (heroes_only) {
    for (int i = 0; i < hero_count; ++i) {
      entity* h = heroes[i];
      // On this path heroes are not asked whether they are visible or alive, as the entities below
      // are.
      if (h != nullptr && (h->get_abs_position() - point).length2() <= reach2) hit_by_radius_damage(*this, h, point, damage);
    }
    return;
  }
  if (level_space == nullptr) return;
  level_region_entry* start = level_space->find_region_entry(point);
  // A point outside every region harms nobody, since the search for regions has to start from one.
  if (start == nullptr) return;
  node_vector<level_region_entry*> reached;
  level_space->gather_regions_in_sphere(reached, start, point, radius, true);
  // An entity filed in several of the regions is still hit once.
  node_vector<entity*> hit;
  for (level_region_entry* r : reached) {
    for (entity* e : r->get_region()->get_entities()) {
      if (e == nullptr || !e->is_visible() || !e->damage || !e->is_alive()) continue;
      // The regions reach further than the sphere, so each entity is measured too, by its position
      // and not by its extent.
      if ((e->get_abs_position() - point).length2() > reach2) continue;
      if (std::find(hit.begin(), hit.end(), e) != hit.end()) continue;
      hit.push_back(e);
      hit_by_radius_damage(*this, e, point, damage);
    }
  }
}

bool world_dynamics_system::segment_is_clear(const vector3d& start, const vector3d& end, const entity* expected) {
  level_region_entry* from = heroes[0] != nullptr ? heroes[0]->get_primary_region() : nullptr;
  vector3d point, normal;
  entity* hit = nullptr;
  if (!world_segment_query(start, end, from, qf_terrain | qf_beamable, point, normal, nullptr, &hit)) return true;
  // A hit on terrain may leave hit null, so a null expected must not be allowed to match it; with
  // no entity expected, any hit blocks the segment.
  return expected != nullptr && hit == expected;
}

entity* world_dynamics_system::find_prototype(const pooled_string& key) const {
  auto it = prototypes.find(key);
  return it != prototypes.end() ? it->second : nullptr;
}

// emplace leaves an existing entry as it is, so the first prototype under a key stays until scrub
// drops it.
void world_dynamics_system::insert_prototype(const pooled_string& key, entity* prototype) {
  prototypes.emplace(key, prototype);
}

}  // namespace zv
