// The class "item": pick-ups, inventory items and hand-held weapons as script values: counts and
// pick-up times, limbs, draw, holster and use, the launch of thrown items and the projectiles they
// spawned, items made from entity files, and the target of the next throw.
#include <cstring>

#include "core/math/po.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/maker/entity_maker.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/item/item.h"
#include "items/weapon_queries.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_classes.h"
#include "scriptlib/items/item_script_classes.h"

namespace zv {

template <>
struct script_handle_kind<item> {
  static constexpr const char* class_name = "item";
  static item* find(uint32_t handle) {
    entity* e = script_handle_kind<entity>::find(handle);
    return e != nullptr && e->is_an_item() ? dynamic_cast<item*>(e) : nullptr;
  }
  static uint32_t handle_of(item& i) { return i.script_handle(); }
};

namespace {

// Squared length a launch direction needs to be made unit length.
constexpr float launch_tolerance = 0.00001f;

bool is_item_flavor(const entity& e) { return e.flavor == entity_flavor::ITEM; }

// The hand-held item behind it, or the fatal script error naming the function and the item.
handheld_item& handheld_of(script_call& call, item& it, const char* function) {
  auto* h = it.is_a_handheld_item() ? dynamic_cast<handheld_item*>(&it) : nullptr;
  if (h == nullptr) call.fail(pooled_string("item::") + function + ": " + it.id.get_name() + " is not a hand-held item");
  return *h;
}
// The same test for a thrown item.
item& thrown_of(script_call& call, item& it, const char* function) {
  if (!it.is_a_thrown_item()) call.fail(pooled_string("item::") + function + ": " + it.id.get_name() + " is not a thrown item");
  return it;
}

struct launch {
  vector3d direction{0.0f, 0.0f, 0.0f};
  float force = 0.0f;
};
launch launch_of(const item& it) {
  launch l;
  weapon::get_aim(it, l.direction, l.force);
  return l;
}

entity* create_item(script_call& call, const pooled_string& path) {
  path_parts parts;
  split_path(parts, path);
  const pooled_string name = upper_case(parts.name);
  entity_maker* maker = entity_maker::instance;
  if (maker == nullptr) return nullptr;
  // At the world origin, with the flags every script-made entity has.
  entity* e = maker->create_from_file(name, entity_id::make_unique(), po(), entity_maker::SCRIPT_FLAGS, nullptr,
                                      parts.directory);
  if (e == nullptr || e->flavor != entity_flavor::ITEM) call.fail(pooled_string(": entity ") + name + " is not an item");
  e->set_default_active();
  return e;
}

}  // namespace

void register_item_script_class() {
  // The named class's read_value keeps the token's case, as scene data spell item names.
  auto* made = new named_entity_class("item", "entity", "item ", " is not a item", is_item_flavor);
  script_library_class* cls = made;
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("item"));
  }
  bind_member(cls, "set_pickup_time(num)", [](item& it, float seconds) { it.pickup_delay = seconds; });
  bind_member(cls, "set_count(num)", [](item& it, int n) { it.set_count(n); });
  bind_member(cls, "get_count()", [](item& it) { return static_cast<float>(it.get_count()); });
  bind_member(cls, "set_launch_force(num)", [](script_call& call, item& it, float force) {
    launch l = launch_of(thrown_of(call, it, "set_launch_force(num)"));
    weapon::set_aim(it, l.direction, force);
  });
  bind_member(cls, "get_launch_force()",
              [](script_call& call, item& it) { return launch_of(thrown_of(call, it, "get_launch_force()")).force; });
  // Stored as given, then made unit length when it is long enough to be.
  bind_member(cls, "set_launch_vec(vector3d)", [](script_call& call, item& it, finite_vector3d v) {
    launch l = launch_of(thrown_of(call, it, "set_launch_vec(vector3d)"));
    if (v.length2() > launch_tolerance * launch_tolerance) v.normalize();
    weapon::set_aim(it, v, l.force);
  });
  bind_member(cls, "get_launch_vec()",
              [](script_call& call, item& it) { return launch_of(thrown_of(call, it, "get_launch_vec()")).direction; });
  bind_member(cls, "get_visual_item()", [](script_call& call, item& it) -> entity* {
    return handheld_of(call, it, "get_visual_item()").get_hand_entity();
  });
  struct last_grenade {
    const char* signature;
    weapon::last_projectile_kind kind;
  };
  for (const last_grenade& g : {last_grenade{"get_last_grenade_spawned()", weapon::last_projectile_kind::SPAWNED},
                                last_grenade{"get_last_grenade_armed()", weapon::last_projectile_kind::ARMED},
                                last_grenade{"get_last_grenade_detonated()", weapon::last_projectile_kind::DETONATED}}) {
    bind_member(cls, g.signature, [g](script_call& call, item& it) -> entity* {
      return weapon::last_projectile(thrown_of(call, it, g.signature), g.kind);
    });
  }
  bind_member(cls, "set_drawn_limb(str)", [](script_call& call, item& it, const pooled_string& limb) {
    handheld_item& h = handheld_of(call, it, "set_drawn_limb(str)");
    h.drawn_limb = limb;
    h.draw(true);
  });
  bind_member(cls, "set_holster_limb(str)", [](script_call& call, item& it, const pooled_string& limb) {
    handheld_item& h = handheld_of(call, it, "set_holster_limb(str)");
    h.holster_limb = limb;
    h.holster(true);
  });
  bind_member(cls, "holster()", [](item& it) { it.holster(true); });
  bind_member(cls, "draw()", [](item& it) { it.draw(true); });
  // Used in its owner's hand; an item nobody holds has no one to use it.
  bind_member(cls, "use()", [](script_call& call, item& it) {
    handheld_item& h = handheld_of(call, it, "use()");
    if (entity* owner = h.get_owner()) h.activate(*owner);
  });
  bind_global("create_item(str)", [](script_call& call, const pooled_string& path) { return create_item(call, path); });
  // One record for the whole program: the next throw reads it, whoever throws.
  bind_global("set_target_info(entity,vector3d,vector3d)", [](entity* target, finite_vector3d point, finite_vector3d direction) {
    weapon::set_launch_globals(target, point, direction);
  });
  bind_member(cls, "get_owner()",
              [](script_call& call, item& it) -> entity* { return handheld_of(call, it, "get_owner()").get_owner(); });
  bind_member(cls, "set_damage(num)", [](item& it, int damage) {
    if (auto* g = it.is_a_gun() ? dynamic_cast<gun*>(&it) : nullptr) {
      g->shot_damage = damage;
    } else if (it.is_a_thrown_item()) {
      weapon::set_item_damage(it, damage);
    }
  });
  bind_global("to_item(entity)", [](script_call& call, entity& e) -> entity& {
    return convert_entity(call, e, e.is_an_item(), "to_item(): ", " is not a item");
  });
}

}  // namespace zv
