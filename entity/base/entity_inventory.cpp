// The items an entity carries: adding with stacking, using, look-ups, stepping through the usable
// ones, and handing over or scattering everything.
#include <limits>

#include "core/base/error_report.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "items/carried_item.h"
#include "world/entity_lists.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr float max_float = std::numeric_limits<float>::max();

bool usable(const carried_item& item) {
  return item.get_count() > 0 || (item.is_a_thrown_item() && (item.item_flags & carried_item::DROPPABLE_EMPTY));
}

// Scatter offset of a dropped item along one axis from a draw of the random generator: -0.375 up
// to 0.3675 in steps of 0.0075.
float scatter(int draw) { return (static_cast<float>(draw % 100) * 0.03f - 1.5f) * 0.25f; }

}  // namespace

bool entity::add_item(entity* e) {
  carried_item* item = as_carried_item(e);
  // Only items leave the world's lists for the carrier, which then owns them: any other entity
  // would stay in the main list and be deleted twice.
  if (item == nullptr) {
    fatal_errorf("%s: add_item: %s is not an item", id.get_name().c_str(),
                 e != nullptr ? e->id.get_name().c_str() : "(no entity)");
  }
  node_vector<entity*>& list = get_extension().items;
  item->carried = true;
  if (level_world::instance != nullptr) {
    e->remove_from_regions();
    e->primary_region = nullptr;
    // Out of every region now, so the next refiling must file it wherever it then is.
    e->sector_position = vector3d(max_float, max_float, max_float);
  }
  if ((item->item_flags & carried_item::BRAIN_WEAPON) == 0) {
    if (auto* stack = as_carried_item(find_stackable_item(e))) {
      stack->set_count(stack->get_count() + item->get_count());
      item->set_count(0);
      return false;
    }
  }
  // One carrier's list at a time: an item still in another's moves here.
  if (entity* previous = item->carrier.get(); previous != nullptr && previous != this) previous->forget_item(e);
  item->carrier = this;
  list.push_back(e);
  if (world_entity_lists::instance != nullptr) {
    world_entity_lists::instance->remove_item(e);
    // Out of every region and the item list, a hand-held item would never age again (a gun's
    // refire timer, its effect caches): it stays on the always-active list as a loose one is.
    if (e->is_a_handheld_item()) world_entity_lists::instance->add_always_active_entity(e);
  }
  e->set_visible(false);
  if (e->is_a_handheld_item() && item->owner == nullptr) item->owner = this;
  if (level_world::instance != nullptr) item->run_callbacks_script();
  return true;
}

void entity::use_item(entity* e) {
  if (e == nullptr) return;
  if (ext != nullptr) ext->current_item = e;
  e->raise_signal(carried_item::USE_SIGNAL);
  raise_signal(USE_ITEM);
}

entity* entity::get_item(unsigned index) const {
  if (ext == nullptr || index >= ext->items.size()) return nullptr;
  return ext->items[index];
}

int entity::get_item_index(const entity* e) const {
  if (ext == nullptr) return -1;
  for (size_t i = 0; i < ext->items.size(); ++i)
    if (ext->items[i] == e) return static_cast<int>(i);
  return -1;
}

entity* entity::find_stackable_item(entity* e) const {
  const carried_item* newcomer = as_carried_item(e);
  if (ext == nullptr || newcomer == nullptr) return nullptr;
  for (entity* c : ext->items) {
    const carried_item* carried = as_carried_item(c);
    if (carried != nullptr && carried->can_stack_with(*newcomer)) return c;
  }
  return nullptr;
}

entity* entity::get_item_by_name(const pooled_string& name) const {
  if (ext == nullptr) return nullptr;
  for (entity* c : ext->items) {
    const carried_item* item = as_carried_item(c);
    if (item != nullptr && item->item_name == name) return c;
  }
  return nullptr;
}

entity* entity::find_handheld_by_id(const pooled_string& wanted) const {
  if (ext == nullptr) return nullptr;
  for (entity* c : ext->items) {
    const carried_item* item = as_carried_item(c);
    if (item != nullptr && c->is_a_handheld_item() && item->item_id == wanted) return c;
  }
  return nullptr;
}

namespace {

// The available-item walk of both directions: from k, by step (1 or n - 1), until an item with a
// count other than 0 or back at k.
entity* step_available(const node_vector<entity*>& list, int k, int step) {
  const int n = static_cast<int>(list.size());
  auto count_of = [&](int j) {
    const carried_item* item = as_carried_item(list[static_cast<size_t>(j)]);
    return item != nullptr ? item->get_count() : 0;
  };
  int j = k;
  do {
    j = (j + step) % n;
  } while (j != k && count_of(j) == 0);
  return count_of(j) > 0 ? list[static_cast<size_t>(j)] : nullptr;
}

}  // namespace

entity* entity::next_available_item(entity* e) const {
  if (ext == nullptr || ext->items.empty()) return nullptr;
  const int k = get_item_index(e);
  return step_available(ext->items, k < 0 ? 0 : k, 1);
}

entity* entity::prev_available_item(entity* e) const {
  if (ext == nullptr || ext->items.empty()) return nullptr;
  const int k = get_item_index(e);
  const int n = static_cast<int>(ext->items.size());
  return step_available(ext->items, k < 0 ? 0 : k, n - 1);
}

void entity::disgorge_items(entity* target) {
  if (ext == nullptr) return;
  // The items that stay are kept by the carrier, which releases them with itself; the list is
  // walked as a copy because a target may be this entity's own item.
  node_vector<entity*> kept;
  const node_vector<entity*> carried = ext->items;
  level_terrain* terrain = level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr;
  for (entity* e : carried) {
    carried_item* item = as_carried_item(e);
    if (item == nullptr || (item->item_flags & carried_item::BRAIN_WEAPON) || !usable(*item)) {
      kept.push_back(e);
      continue;
    }
    if (target != nullptr) {
      // An item merged into one of the target's stacks belongs to nobody else: it stays here.
      if (!target->add_item(e)) kept.push_back(e);
      continue;
    }
    item->carried = false;
    item->carrier.reset();
    // A loose item again: the world's pick-up pass (and its unload) walks the world's item list.
    if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_item(e);
    e->set_visible(true);
    const int r1 = zv_rand();
    const int r2 = zv_rand();
    po placed;
    placed.set_position(get_abs_position() + vector3d(scatter(r2), 0.125f, scatter(r1)));
    e->set_rel_po(placed);
    item->pickup_delay = 0.5f;
    e->compute_sector(terrain, false);
    e->raise_signal(carried_item::SCHWING_SIGNAL);
  }
  ext->items.swap(kept);
  if (get_item_index(ext->current_item) < 0) ext->current_item = nullptr;
}

void entity::forget_item(const entity* item) {
  if (ext == nullptr || item == nullptr) return;
  std::erase(ext->items, item);
  if (ext->current_item == item) ext->current_item = nullptr;
}

}  // namespace zv
