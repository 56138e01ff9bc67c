// Spawning, caching, parking and destroying entities from entity files while a level runs: global
// functions over the entity maker's caches (a released entity goes back to its file's cache and is
// handed out by the next creation from that file) and the world's parking and lifetimes. Without an
// entity maker (no game) nothing is made and the creations answer null.
#include <cmath>

#include "core/base/memory.h"
#include "entity/base/entity.h"
#include "entity/maker/entity_maker.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv::entity_script {

namespace {

// Entities a script creates for use; those made to fill the cache or for the world's own keeping
// are made with no flags.
constexpr uint32_t for_use = entity_maker::SCRIPT_FLAGS;
constexpr int cache_fill_limit = 5;
// The most entities one precache_entity makes, as many as a weapon's effect cache holds.
constexpr int precache_limit = 1024;

entity* make(const pooled_string& file, uint32_t flags) {
  entity_maker* maker = entity_maker::instance;
  return maker != nullptr ? maker->create_entity(file, flags) : nullptr;
}

// Made and given its kind's active state.
entity* make_active(const pooled_string& file, uint32_t flags) {
  entity* e = make(file, flags);
  if (e != nullptr) e->set_default_active();
  return e;
}

// Creates while more(i) holds, then gives every entity made back to the cache.
template <class More>
void fill_cache(const pooled_string& file, uint32_t flags, bool active, More more) {
  entity_maker* maker = entity_maker::instance;
  if (maker == nullptr) return;
  node_vector<entity*> made;
  for (int64_t i = 0; more(i); ++i) made.push_back(active ? make_active(file, flags) : make(file, flags));
  for (entity* e : made) maker->release_entity(e);
}

}  // namespace

void register_creation_functions() {
  bind_global("create_entity(str)", [](const pooled_string& file) { return make_active(file, for_use); });
  bind_global("create_entity_in_hero_region(str)", [](const pooled_string& file) {
    entity* e = make_active(file, for_use);
    world_dynamics_system* w = world();
    if (e != nullptr && w != nullptr && w->heroes[0] != nullptr) force_into_regions_of(*e, *w->heroes[0]);
    return e;
  });
  // The world takes it out when its lifetime has run out.
  bind_global("create_time_limited_entity(str,num)", [](const pooled_string& file, float seconds) {
    entity* e = make_active(file, 0);
    if (e != nullptr && world() != nullptr) world()->add_time_limited_entity(e, seconds);
    return e;
  });
  // Parked far away while its file's cache holds fewer than two, else given back to the cache.
  bind_global("create_preloaded_static_entity(str)", [](const pooled_string& file) {
    entity* e = make(file, 0);
    if (e == nullptr) return e;
    const size_t cached = e->maker_record != nullptr ? e->maker_record->entities.size() : 0;
    if (cached < 2) {
      park_entity(*e);
    } else {
      entity_maker::instance->release_entity(e);
    }
    return e;
  });
  // The count is compared as a float (2.5 makes 3). Every entity made is kept until all are, so a
  // count past precache_limit (1e7 ran for minutes), or one that is not a number, is the thread's
  // fatal report.
  bind_global("precache_entity(str,num)", [](script_call& call, const pooled_string& file, float n) {
    if (std::isnan(n) || n > static_cast<float>(precache_limit)) {
      call.fail(pooled_string::format("precache_entity(str,num): %s entities of %s asked for, at most %d",
                                      std::isnan(n) ? "nan" : pooled_string::format("%g", static_cast<double>(n)).c_str(),
                                      file.c_str(), precache_limit));
    }
    fill_cache(file, for_use, true, [n](int64_t i) { return static_cast<float>(i) < n; });
  });
  // At most five, whatever the count.
  bind_global("cache_entity(str,num)", [](const pooled_string& file, float n) {
    fill_cache(file, 0, false, [n](int64_t i) { return static_cast<float>(i) < n && i < cache_fill_limit; });
  });
  // A cached entity goes back to its cache (once: a released one is left alone); any other is
  // destroyed, through the world when the world holds it.
  bind_global("destroy_entity(entity)", [](entity& e) {
    entity_maker* maker = entity_maker::instance;
    if (maker == nullptr) return;
    if (e.maker_record == nullptr) {
      maker->destroy_entity(&e);
    } else if ((e.flag_word2 & F2_RELEASED) == 0) {
      maker->release_entity(&e);
    }
  });
  bind_global("load_effect_visual(str)", [](const pooled_string&) {});
  bind_global("play_effect(str,vector3d,num)", [](const pooled_string&, vector3d, float) -> entity* { return nullptr; });
}

}  // namespace zv::entity_script
