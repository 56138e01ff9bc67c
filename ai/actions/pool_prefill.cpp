/*
 * Keeps one static table that ties a class name and a fill count to the entry points of that
 * class's cache, so unrelated action and command classes can be filled by a single loop. Changes
 * made through set_pool_prefill land in the same rows that prefill_pools later runs, so an
 * override has to come first to affect a fill. The two release functions go the other way and
 * empty the registries once no AI is alive.
 */
#include "ai/actions/pool_prefill.h"

#include <cstring>

#include "ai/actions/pooled_actions.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion_command.h"

namespace zv {

namespace {

template <class C>
pool_prefill_row row(const char* name, int count) {
  return {name, count, C::cache::top_up, C::cache::count, C::cache::used_count};
}

[[noreturn]] void ais_still_about() { fatal_error_cstr("Tried to release AI caches when there are AI's still about!"); }

}  // namespace

std::span<pool_prefill_row> pool_prefill_table() {
  static pool_prefill_row rows[] = {
      row<anim_action>("anim_action", 5),
      row<melee_strike_action>("melee_strike_action", 5),
      row<melee_item_action>("melee_item_action", 2),
      row<gun_fire_action>("gun_fire_action", 6),
      row<reload_action>("reload_action", 2),
      row<cock_action>("cock_action", 2),
      row<draw_weapon_action>("draw_weapon_action", 3),
      row<holster_weapon_action>("holster_weapon_action", 3),
      row<item_throw_action>("item_throw_action", 2),
      row<item_launch_action>("item_launch_action", 2),
      row<hit_switch_action>("hit_switch_action", 2),
      row<goto_command>("goto_command", 15),
      row<path_goto_command>("path_goto_command", 15),
      row<face_command>("face_command", 5),
  };
  return rows;
}

bool set_pool_prefill(const char* class_name, void (*top_up)(int), int (*instances)(), int (*in_use)()) {
  for (pool_prefill_row& r : pool_prefill_table()) {
    if (std::strcmp(r.class_name, class_name) != 0) continue;
    r.top_up = top_up;
    r.instances = instances;
    r.in_use = in_use;
    return true;
  }
  return false;
}

const pool_prefill_row* find_pool_prefill(const char* class_name) {
  for (const pool_prefill_row& r : pool_prefill_table()) {
    if (std::strcmp(r.class_name, class_name) == 0) return &r;
  }
  return nullptr;
}

void prefill_pools() {
  for (const pool_prefill_row& r : pool_prefill_table()) {
    // set_pool_prefill accepts a null top_up, which leaves that row unfilled.
    if (r.top_up != nullptr) r.top_up(r.count);
  }
}

void release_action_caches() {
  // Checked before anything is deleted, since release_all also deletes instances still in use,
  // which a live AI's goals could be holding.
  if (ai_component::live_count() > 0) ais_still_about();
  cache_registry<ai_action>::release_all();
}

void release_command_caches() {
  if (ai_component::live_count() > 0) ais_still_about();
  cache_registry<locomotion_command>::release_all();
}

}  // namespace zv
