// The entity class's carried-item family: giving items, looking them up, using and dropping them,
// waiting for a loose item's pick-up, and the two globals that take loose items out of the world.
#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "items/carried_item.h"
#include "items/item/item.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/items/item_script_classes.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

// The carried item at index i (truncated), or null: outside the list, or not an item.
carried_item* carried_at(const entity& e, int i) {
  if (i < 0 || i >= e.get_item_count()) return nullptr;
  return as_carried_item(e.get_item(static_cast<unsigned>(i)));
}

// The entity's use of a carried item: it becomes the last one used, an item is activated by its
// user (guns fire, thrown items are thrown), then the user raises USE_ITEM. A hand-held item is
// updated every frame from then on, wherever it is.
void use_carried(entity& user, entity* found) {
  if (found == nullptr) return;
  if (auto* it = dynamic_cast<item*>(found)) {
    user.get_extension().current_item = found;
    it->activate(user);
    user.raise_signal(entity::USE_ITEM);
  } else {
    user.use_item(found);
  }
  if (found->is_a_handheld_item() && world_dynamics_system::instance != nullptr)
    world_dynamics_system::instance->add_always_active_entity(found);
}

}  // namespace

void register_carried_item_functions(script_library_class& cls) {
  bind_member(&cls, "add_item(entity)", [](entity& e, entity& given) {
    if (e.is_hero()) {
      warningf("This doesn't actually give the item to the hero.  Talk to a coder to find out the new way to do this");
      return;
    }
    e.add_item(&given);
  });
  bind_member(&cls, "get_num_items()", [](entity& e) { return static_cast<float>(e.get_item_count()); });
  // An item with a count of 0 is no item to the script, though its quantity reads 0.
  bind_member(&cls, "get_item(num)", [](entity& e, int i) -> entity* {
    carried_item* it = carried_at(e, i);
    return it != nullptr && it->get_count() != 0 ? it : nullptr;
  });
  bind_member(&cls, "get_item_quantity(num)", [](entity& e, int i) {
    carried_item* it = carried_at(e, i);
    return it != nullptr ? static_cast<float>(it->get_count()) : 0.0f;
  });
  bind_member(&cls, "get_item_by_name(str)",
              [](entity& e, const pooled_string& name) { return e.get_item_by_name(upper_case(name)); });
  bind_member(&cls, "use_item(str)",
              [](entity& e, const pooled_string& name) { use_carried(e, e.get_item_by_name(upper_case(name))); });
  bind_member(&cls, "use_item_by_id(str)",
              [](entity& e, const pooled_string& id) { use_carried(e, e.find_handheld_by_id(lower_case(id))); });
  bind_member(&cls, "get_last_item_used()", [](entity& e) { return e.get_current_item(); });
  bind_member(&cls, "disgorge_items()", [](entity& e) { e.disgorge_items(nullptr); });
  bind_member(&cls, "is_picked_up()", [](entity& e) { return e.is_picked_up(); });
  // Tested at once, so an item taken already lets the script go on in the same frame.
  bind_member(&cls, "wait_for_pickup()", [](script_call& call, entity& e) {
    if (!e.is_picked_up()) call.wait();
  });

  // The world's list keeps its length: the entry becomes null, the item is left as it is.
  bind_global("remove_item_from_world(num)", [](int k) {
    world_dynamics_system* w = world_dynamics_system::instance;
    if (w == nullptr || k < 0 || static_cast<size_t>(k) >= w->items.size()) return;
    w->items[static_cast<size_t>(k)] = nullptr;
  });
  // Plain items only: a morphable item (or anything else) is left where it is.
  bind_global("remove_item_entity_from_world(entity)", [](entity& e) {
    world_dynamics_system* w = world_dynamics_system::instance;
    if (w != nullptr && e.flavor == entity_flavor::ITEM) w->remove_item(&e);
  });
}

}  // namespace zv
