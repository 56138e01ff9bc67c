/*
 * Connects thrown items and grenades to the rest of the game through tables of functions.
 * install_thrown_items sets the entity maker, then takes a copy of each service table, replaces
 * the entries it provides and stores the copy back, so entries set earlier by others survive. Most
 * queries go through as_thrown, and an entity of another kind gets a neutral answer such as zero,
 * null or its own input back.
 */
#include "items/thrown/install_thrown.h"

#include "entity/physics/physical_behaviour.h"
#include "entity/physics/physical_interface.h"
#include "items/item_target_filter.h"
#include "items/items_services.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "items/weapon_queries.h"
#include "world/entity_kinds.h"

namespace zv {

namespace {

// The const is cast away because handlers that receive a const entity still need the item's full
// interface. Null means not a thrown item.
thrown_item* as_thrown(const entity& e) {
  return e.is_a_thrown_item() ? dynamic_cast<thrown_item*>(const_cast<entity*>(&e)) : nullptr;
}

}  // namespace

void register_thrown_signal_names() { register_grenade_signals(); }

void install_thrown_items() {
  get_entity_kind_makers().thrown_item = &make_thrown_item;

  // Work on a copy: nothing takes effect until set_items_services stores it.
  items_services s = get_items_services();
  // The world is going: its grenades go with it.
  s.clear_thrown_items = [] { flying_grenades().clear(); };
  s.clear_all_grenades = [] { thrown_item::clear_all_grenades(); };
  set_items_services(s);

  weapon_queries w = get_weapon_queries();
  w.get_aim = [](const entity& e, vector3d& direction, float& speed) {
    if (thrown_item* t = as_thrown(e)) {
      direction = t->launch_vec;
      speed = t->launch_force;
    } else {
      // Both outputs are written for other entities too, so the caller never reads leftovers.
      direction = vector3d(0.0f, 0.0f, 0.0f);
      speed = 0.0f;
    }
  };
  w.set_aim = [](entity& e, const vector3d& direction, float speed) {
    if (thrown_item* t = as_thrown(e)) {
      t->launch_vec = direction;
      t->launch_force = speed;
    }
  };
  w.throw_velocity = [](const entity& e, const vector3d& target, const vector3d& origin) {
    thrown_item* t = as_thrown(e);
    return t != nullptr ? t->compute_throw_velocity(target, origin) : vector3d(0.0f, 0.0f, 0.0f);
  };
  w.world_to_holder = [](const entity& e, const vector3d& d) {
    thrown_item* t = as_thrown(e);
    // For anything else the direction passes through unchanged, as if holder and world space were
    // the same.
    return t != nullptr ? t->world_to_owner(d) : d;
  };
  w.holder_to_world = [](const entity& e, const vector3d& d) {
    thrown_item* t = as_thrown(e);
    return t != nullptr ? t->owner_to_world(d) : d;
  };
  w.set_launch_globals = [](entity* target, const vector3d& point, const vector3d&) {
    // These are static, one pair shared by all thrown items, so each call replaces the previous
    // target and point. The third argument is ignored.
    thrown_item::guidance_target = target;
    thrown_item::guidance_point = point;
  };
  w.live_projectiles = [](const entity& e) {
    thrown_item* t = as_thrown(e);
    return t != nullptr ? t->flying_count() : 0;
  };
  w.guided_projectile = [](const entity& e) -> entity* {
    thrown_item* t = as_thrown(e);
    if (t == nullptr || !t->has(thrown_item::ROCKET)) return nullptr;
    auto* g = static_cast<grenade*>(t->last_spawned.get());
    // A grenade that was webbed or ran out without a blast can still be last_spawned while idle in
    // its pool; the inactive test filters it out.
    return g != nullptr && !g->inactive ? g : nullptr;
  };
  w.last_projectile = [](const entity& e, weapon::last_projectile_kind kind) -> entity* {
    thrown_item* t = as_thrown(e);
    if (t == nullptr) return nullptr;
    // Unlike guided_projectile this does not test inactive: a detonated grenade is normally back
    // in its pool and is still returned.
    switch (kind) {
      case weapon::last_projectile_kind::SPAWNED: return t->last_spawned.get();
      case weapon::last_projectile_kind::ARMED: return t->last_armed.get();
      case weapon::last_projectile_kind::DETONATED: return t->last_detonated.get();
    }
    return nullptr;
  };
  // The hero's impact webs and the scripts' set_damage reach a thrown item's blast through this.
  w.set_item_damage = [](entity& e, int32_t damage) {
    // explode reads the damage when it goes off, so grenades already in flight use the new value
    // as well. Zero turns off the damage stage altogether.
    if (thrown_item* t = as_thrown(e)) t->damage = damage;
  };
  // Armed, or already going off: a web no longer stops it.
  w.grenade_armed = [](const entity& e) {
    const auto* g = e.is_a_grenade() ? dynamic_cast<const grenade*>(&e) : nullptr;
    return g != nullptr && (g->armed || g->exploded);
  };
  // Caught in a web: its intercept effect, entity::BEING_WEBBED, and back to the pool unexploded.
  w.grenade_webbed = [](entity& e) {
    if (auto* g = e.is_a_grenade() ? dynamic_cast<grenade*>(&e) : nullptr) g->intercept();
  };
  // A guided item's throws home in: its launch option bit 0, which is bit 0 (guided) of the flag
  // word of the guidance record its projectile gets.
  w.launch_options = [](const entity& e) {
    thrown_item* t = as_thrown(e);
    return t != nullptr && t->has(thrown_item::GUIDED) ? 0x1u : 0u;
  };
  w.clear_last_launch_flags = [](entity& e, uint32_t bits) {
    thrown_item* t = as_thrown(e);
    entity* projectile = t != nullptr ? t->last_spawned.get() : nullptr;
    physical_interface* p = projectile != nullptr ? get_physical_interface(*projectile) : nullptr;
    // Clears only the given bits, and only on the latest projectile: flags 0x5 with bits 0x1 leave
    // 0x4.
    if (p != nullptr && p->behaviour != nullptr) p->behaviour->mode_flags &= ~bits;
  };
  w.set_guidance_target = [](entity& projectile, const vector3d& point) {
    physical_interface* p = get_physical_interface(projectile);
    if (p == nullptr) return;
    // Moves the aim point only; the behaviour's target entity stays as it is. Projectiles without
    // homing are left alone.
    if (auto* b = dynamic_cast<homing_behaviour*>(p->behaviour.get())) b->target_point = point;
  };
  set_weapon_queries(w);

  installed_item_target_hooks().item_target_filter = [](entity& item, entity& candidate) {
    thrown_item* t = as_thrown(item);
    // Items that are not thrown accept every candidate here. Thrown ones use the same can_hit that
    // grenades apply to their blast targets, so targeting and damage agree.
    return t == nullptr || t->can_hit(&candidate);
  };
}

}  // namespace zv
