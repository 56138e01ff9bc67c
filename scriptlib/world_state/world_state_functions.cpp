/*
 * Binds script functions for the running level and forwards them to the collision world, the world
 * dynamics system, the game object and the service hooks. Segment tests and floor lookups go
 * through level_space, while heroes, named regions, the polypath mesh and lip-sync come from
 * world(). A script calls col_check first and then reads the hit with the get_col_hit functions,
 * because last_hit is the only link between them. Where the level, mesh, list or hook is missing,
 * a binding does nothing or returns a fallback value, except that set_region_active fails the
 * call.
 */
#include "scriptlib/world_state/world_state_functions.h"

#include <cstdint>
#include <utility>

#include "ai/ai_interface.h"
#include "ai/ai_services.h"
#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "entity/base/entity.h"
#include "items/items_services.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_handle.h"
#include "visual/visual_services.h"
#include "world/collision/pair_contacts.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"

namespace zv {

namespace {

// An entity value pushed as it was kept, without looking it up.
struct kept_entity {
  uint32_t handle = 0;
};

}  // namespace

namespace binding {

template <>
struct result<kept_entity> {
  // size must equal the byte count push writes: both are 4, the width of the handle.
  static constexpr int size = 4;
  static void push(vm_stack& s, kept_entity v) { push_bytes(s, &v.handle, 4); }
};

}  // namespace binding

namespace {

// What get_elevation returns when there is no level terrain; with one, the answer is whatever
// find_elevation gives.
constexpr float no_floor = -10000.0f;
constexpr uint32_t line_of_sight_flags = 0x2025;

// The defaults are what the get_col_hit functions return before the first col_check, and after one
// where neither end lies in a usable sector.
struct collision_result {
  vector3d position{0.0f, 0.0f, 0.0f};
  vector3d normal{0.0f, 1.0f, 0.0f};
  uint32_t entity = 0;  // checked handle
};
// Written by col_check alone, so los_check and entity_col_check leave it as it was. The next
// col_check overwrites it, so a script has to read the hit before testing again.
collision_result last_hit;
// Nothing here sets it back to false, so the warning is printed at the first area_damage call and
// not repeated, even on a later level.
bool area_damage_reported = false;

world_dynamics_system* world() { return world_dynamics_system::instance; }
// Takes null so that world() can be passed straight in.
terrain* level_terrain_of(world_dynamics_system* w) { return w != nullptr ? w->level_terrain_data : nullptr; }

// Not to be confused with level_terrain_of: this one comes from level_world and finds sectors by
// position, the other comes from the dynamics system and finds regions by name.
level_terrain* level_space() {
  return level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr;
}

// The region entry of the sector holding p, or null (solid space, no region, no level).
level_region_entry* entry_at(const vector3d& p) {
  level_terrain* t = level_space();
  level_region_entry* entry = t != nullptr ? t->find_region_entry(p) : nullptr;
  // A non-null result also proves that level_world::instance exists, since the entry was found
  // through it. Both segment tests rely on this when they use the instance unchecked.
  return entry != nullptr && entry->get_region() != nullptr ? entry : nullptr;
}

float col_check(const vector3d& a, const vector3d& b, float flags) {
  // Cleared before the early return below, so a test that cannot start does not leave the previous
  // hit to be read as its own.
  last_hit = collision_result{};
  vector3d start = a;
  vector3d end = b;
  level_region_entry* entry = entry_at(start);
  if (entry == nullptr) {
    // With a in solid space and b in a room, the query runs from b to a. If b has no entry either,
    // the result is 0 and last_hit keeps its defaults.
    std::swap(start, end);
    entry = entry_at(start);
    if (entry == nullptr) return 0.0f;
  }
  entity* hit = nullptr;
  // Script numbers are floats, so the flag word arrives as one and becomes an integer here. A
  // float holds whole numbers exactly up to 16777216; a larger flag word may be rounded before it
  // gets here.
  const bool any = level_world::instance->world_segment_query(start, end, entry,
                                                             static_cast<uint32_t>(ftol_truncate(flags)),
                                                             last_hit.position, last_hit.normal, nullptr, &hit);
  // A hit without an entity, such as one on level geometry, stores 0.
  last_hit.entity = hit != nullptr ? hit->script_handle() : 0u;
  return any ? 1.0f : 0.0f;
}

// The two entities' collision geometries touch.
bool entities_collide(entity& a, entity& b) {
  colgeom* ga = a.get_colgeom();
  colgeom* gb = b.get_colgeom();
  // An entity without collision geometry touches nothing.
  if (ga == nullptr || gb == nullptr) return false;
  contact_lists& lists = pair_contact_lists();
  // The lists are shared storage reached by reference. Clearing them first keeps old contacts out
  // of this test, and clearing them afterwards keeps this pair's contacts from the next user; only
  // the yes or no is wanted.
  lists.clear();
  const bool touch = colgeom_pair_contacts(ga, gb, lists, 0, vector3d(0.0f, 0.0f, 0.0f));
  lists.clear();
  return touch;
}

void freeze_heroes(bool on) {
  game* g = game::instance;
  // A repeated request returns here, which keeps the AI disables paired: freeze_hero(1) twice
  // pushes one disable per hero, and a single freeze_hero(0) pops it.
  if (g == nullptr || g->hero_frozen == on) return;
  if (world_dynamics_system* w = world()) {
    for (entity* hero : w->heroes) {
      if (hero == nullptr) continue;
      if (on) {
        hero->flag_word2 |= F2_INVULNERABLE;
        if (hero->ai) hero->ai->push_disable();
      } else {
        hero->flag_word2 &= ~F2_INVULNERABLE;
        if (hero->ai) hero->ai->pop_disable();
      }
    }
  }
  g->hero_frozen = on;
}

lipsync_player_list* lipsync_list() { return world() != nullptr ? world()->lipsync_players : nullptr; }
polypath* navigation_mesh() { return world() != nullptr ? world()->navigation_mesh : nullptr; }

}  // namespace

// Each string gives the script name and argument types, and the lambda beside it must take
// matching parameters in the same order.
void register_world_state_functions() {
  bind_global("get_elevation(vector3d)", [](finite_vector3d p) {
    level_terrain* t = level_space();
    // Filled in by find_elevation and dropped; the script gets just the height.
    vector3d normal;
    return t != nullptr ? t->find_elevation(p, normal, nullptr, nullptr) : no_floor;
  });
  bind_global("los_check(vector3d,vector3d)", [](finite_vector3d a, finite_vector3d b) {
    level_region_entry* entry = entry_at(a);
    // Unlike col_check, the ends are not swapped: a first point without a sector counts as no line
    // of sight, even if the second point is in the open.
    if (entry == nullptr) return 0.0f;
    vector3d point;
    vector3d normal;
    entity* hit = nullptr;
    // The answer is inverted, 0 for a hit and 1 for a clear segment. The hit details go into
    // locals, so they never reach get_col_hit_pos and its companions.
    return level_world::instance->world_segment_query(a, b, entry, line_of_sight_flags, point, normal, nullptr, &hit)
               ? 0.0f
               : 1.0f;
  });
  bind_global("col_check(vector3d,vector3d,num)", [](finite_vector3d a, finite_vector3d b, float flags) { return col_check(a, b, flags); });
  bind_global("get_col_hit_pos()", [] { return last_hit.position; });
  bind_global("get_col_hit_norm()", [] { return last_hit.normal; });
  // The kept handle goes out as it is: a stale one is the binding's fatal at its first use.
  bind_global("get_col_hit_ent()", [] { return kept_entity{last_hit.entity}; });
  bind_global("entity_col_check(entity,entity)", [](entity& a, entity& b) { return entities_collide(a, b); });
  bind_global("area_damage(vector3d,num,num)", [](vector3d, float, float) {
    if (area_damage_reported) return;
    area_damage_reported = true;
    debug_print("Warning: %s function has been disabled.\n", "script_lib slf_area_damage_t");
  });
  bind_global("apply_radius_damage(vector3d,num,num,num)", [](finite_vector3d centre, float radius, float damage, float heroes) {
    if (world_dynamics_system* w = world()) w->apply_radius_damage(centre, radius, damage, heroes != 0.0f);
  });
  // This and the activating function below make the same mesh call and differ just in the last
  // argument.
  bind_global("deactivate_polypath_within_radius(vector3d,num)", [](finite_vector3d centre, float radius) {
    if (polypath* mesh = navigation_mesh()) mesh->set_active_within_radius(centre, radius, false);
  });
  bind_global("activate_polypath_within_radius(vector3d,num)", [](finite_vector3d centre, float radius) {
    if (polypath* mesh = navigation_mesh()) mesh->set_active_within_radius(centre, radius, true);
  });
  bind_global("set_region_active(str,num)", [](script_call& call, const pooled_string& name, float on) {
    terrain* t = level_terrain_of(world());
    region_entry* entry = t != nullptr ? t->find_region(name) : nullptr;
    if (entry == nullptr || entry->reg == nullptr) {
      // The dereference after this block relies on fail not returning, as entry or its region is
      // null here.
      call.fail(pooled_string("set_region_active(): region '") + name + "' not found");
    }
    entry->reg->set_active_by_script(on != 0.0f);
  });
  bind_global("suspend_all_ai()", [] {
    if (get_ai_services().enable_all_ais != nullptr) get_ai_services().enable_all_ais(true);
  });
  bind_global("unsuspend_all_ai()", [] {
    if (get_ai_services().enable_all_ais != nullptr) get_ai_services().enable_all_ais(false);
  });
  bind_global("freeze_hero(num)", [](float on) { freeze_heroes(on != 0.0f); });
  bind_global("clear_all_grenades()", [] {
    // The hook is a function pointer that may be unset, in which case the call has no effect.
    if (get_items_services().clear_all_grenades != nullptr) get_items_services().clear_all_grenades();
  });
  bind_global("set_hero_centric_mic(num)", [](float on) {
    if (game::instance != nullptr) game::instance->hero_listener = on != 0.0f;
  });
  // Without a game this answers false rather than failing.
  bind_global("is_hero_centric_mic()", [] { return game::instance != nullptr && game::instance->hero_listener; });
  // Plays nothing and warns at every call, with no once-only flag as area_damage has.
  bind_global("play_sound_vol(str,num)", [](const pooled_string&, float) {
    warning_cstr("Function play_sound_vol(str,num) not available!");
  });
  bind_global("create_lipsync(str,str,entity)", [](const pooled_string& anim, const pooled_string& file, entity& e) {
    lipsync_player_list* list = lipsync_list();
    // The script keeps this index as a number and hands it to play_lipsync and stop_lipsync. It is
    // -1 when the level has no list.
    return static_cast<float>(list != nullptr ? list->create(anim.c_str(), file.c_str(), &e) : -1);
  });
  bind_global("play_lipsync(num)", [](float n) {
    if (lipsync_player_list* list = lipsync_list()) list->start(ftol_truncate(n));
  });
  bind_global("stop_lipsync(num)", [](float n) {
    const int index = ftol_truncate(n);
    // A script may pass on the -1 of a create_lipsync that found no list; it ends here and never
    // reaches stop.
    if (index < 0) return;
    if (lipsync_player_list* list = lipsync_list()) list->stop(index);
  });
}

}  // namespace zv
