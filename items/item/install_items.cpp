/*
 * Connects the item classes to the rest of the program through tables of function pointers, so
 * that other code can create, question and operate items through a plain entity. The services and
 * weapon tables are copied, changed and stored back, which keeps entries set by others. Each
 * weapon entry casts the entity it gets and, for the wrong kind, does nothing or returns a neutral
 * value. Signal name registration is a chain: names not handled here pass on to the function that
 * was installed before.
 */
#include "items/item/install_items.h"

#include "core/base/pooled_string.h"
#include "core/signal/signal_manager.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/item/item.h"
#include "items/item_queries.h"
#include "items/items_services.h"
#include "items/level_objects/install_level_objects.h"
#include "items/melee/melee_item.h"
#include "items/thrown/install_thrown.h"
#include "items/weapon_queries.h"
#include "world/entity_kinds.h"

#include <cstring>

namespace zv {

namespace {

// The entry the items found for the other signaller classes of the subsystem.
void (*other_signal_names)(const char*) = nullptr;

// Tries the item class, then the level objects, then the earlier entry. The null test protects
// strcmp; a null name still goes on to the later steps.
void register_signal_names(const char* class_name) {
  if (class_name != nullptr && std::strcmp(class_name, "item") == 0) {
    if (signal_manager::instance == nullptr) return;
    // The enum value is registered as the signal's id, so these ids agree with those
    // item::get_signal_id() returns.
    for (int i = item::PICKUP; i < item::ITEM_SIGNAL_COUNT; ++i) {
      signal_manager::instance->register_signal(pooled_string(item::signal_name(i)), static_cast<uint16_t>(i));
    }
    register_thrown_signal_names();
    return;
  }
  if (register_level_object_signals(class_name)) return;
  if (other_signal_names != nullptr) other_signal_names(class_name);
}

// Null for an entity of another kind, which is why each entry using it tests the result before
// reading a member.
const handheld_item* as_handheld(const entity& e) { return dynamic_cast<const handheld_item*>(&e); }
// Asks the virtual is_a_gun() first, so other entities are turned away without a dynamic_cast.
const gun* as_gun(const entity& e) { return e.is_a_gun() ? dynamic_cast<const gun*>(&e) : nullptr; }
gun* as_gun(entity& e) { return e.is_a_gun() ? dynamic_cast<gun*>(&e) : nullptr; }

}  // namespace

void install_items() {
  entity_kind_makers& m = get_entity_kind_makers();
  m.item = &make_item;
  m.gun = &make_gun;
  m.melee_item = &make_melee_item;
  m.old_item = &make_old_item;
  m.old_morphable_item = &make_old_morphable_item;

  items_services s = get_items_services();
  // Keeps the earlier entry only if it is not this one. Without the test a second install would
  // store the function as its own successor, and an unknown class name would recurse without end.
  if (s.register_signal_names != &register_signal_names) other_signal_names = s.register_signal_names;
  s.register_signal_names = &register_signal_names;
  // A dual item is used where it is: the pick-up pass leaves it alone.
  s.is_held = [](entity* e) {
    carried_item* c = as_carried_item(e);
    return c != nullptr && c->is_dual();
  };
  s.check_pickup = [](entity* e) {
    if (auto* i = dynamic_cast<item*>(e)) i->check_pickup();
  };
  // s is a local copy, so its new entries take effect only here.
  set_items_services(s);
  install_level_objects();

  item_queries q;
  // Reads the owner through its handle, so a destroyed holder comes back as null.
  q.get_holder = [](const entity& e) -> entity* {
    const handheld_item* h = as_handheld(e);
    return h != nullptr ? h->owner.get() : nullptr;
  };
  set_item_queries(q);

  weapon_queries w = get_weapon_queries();
  w.handheld_flags = [](const entity& e) {
    const handheld_item* h = as_handheld(e);
    return h != nullptr ? h->flags : 0u;
  };
  // Replaces the whole word, the drawn bit and the bits of derived kinds included; to change one
  // bit, read handheld_flags first and write the combined value.
  w.set_handheld_flags = [](entity& e, uint32_t flags) {
    if (auto* h = dynamic_cast<handheld_item*>(&e)) h->flags = flags;
  };
  w.drawn_limb = [](const entity& e) {
    const handheld_item* h = as_handheld(e);
    return h != nullptr ? h->drawn_limb : pooled_string();
  };
  // Changes only the stored name; an existing hand entity stays where it is until the next draw().
  w.set_drawn_limb = [](entity& e, const pooled_string& limb) {
    if (auto* h = dynamic_cast<handheld_item*>(&e)) h->drawn_limb = limb;
  };
  // Out to the drawn limb (made when missing), shown as asked.
  w.place_in_limb = [](entity& e, bool show) {
    if (auto* h = dynamic_cast<handheld_item*>(&e)) h->draw(show);
  };
  // The trigger of any item kind: plain items raise their use signal, guns and thrown items fire.
  w.activate = [](entity& e, entity* user) {
    auto* i = dynamic_cast<item*>(&e);
    if (i == nullptr) return;
    // The user comes first, then the owner, then the item itself, so activate() always has an
    // entity to refer to.
    entity* holder = user != nullptr ? user : i->owner.get();
    i->activate(holder != nullptr ? *holder : e);
  };
  w.refire_timer = [](const entity& e) {
    const gun* g = as_gun(e);
    return g != nullptr ? g->refire_timer : 0.0f;
  };
  w.rounds_fired = [](const entity& e) {
    const gun* g = as_gun(e);
    return g != nullptr ? g->shots_fired : 0;
  };
  w.reset_rounds_fired = [](entity& e) {
    if (gun* g = as_gun(e)) g->shots_fired = 0;
  };
  // Answers from the gun's clicked_empty flag, not from a count of rounds.
  w.is_empty = [](const entity& e) {
    const gun* g = as_gun(e);
    return g != nullptr && g->clicked_empty;
  };
  w.needs_cock = [](const entity& e) {
    const gun* g = as_gun(e);
    return g != nullptr && g->needs_cock;
  };
  w.set_needs_cock = [](entity& e, bool on) {
    if (gun* g = as_gun(e)) g->needs_cock = on;
  };
  // Looks at the PUMP_ACTION bit in flags; the pump_action word of the ai_info section sets a bit
  // in ai_flags and has no effect here.
  w.cock_after_each_shot = [](const entity& e) {
    const gun* g = as_gun(e);
    return g != nullptr && g->is_pump_action();
  };
  w.reload = [](entity& e) {
    if (gun* g = as_gun(e)) g->reload();
  };
  w.cock = [](entity& e) {
    if (gun* g = as_gun(e)) g->cock();
  };
  w.set_barrel_name = [](entity& e, const pooled_string& node) {
    if (gun* g = as_gun(e)) g->barrel_name = node;
  };
  // The explicit target of the next pull; the velocity stands for the surface normal.
  w.set_launch = [](entity& e, entity* target, const vector3d& point, const vector3d& velocity) {
    if (gun* g = as_gun(e)) g->set_target_info(target, point, velocity);
  };
  w.target_beam_on = [](const entity& e) {
    const gun* g = as_gun(e);
    return g != nullptr && (g->flags & gun::TARGET_BEAM_ON) != 0;
  };
  // Continuous fire: the gun fires at its refire rate by itself until it is ended.
  w.continuous_fire = [](const entity& e) {
    const gun* g = as_gun(e);
    return g != nullptr && g->is_firing();
  };
  // Zeroing the timer keeps a wait left from an earlier shot from carrying over into the new
  // burst.
  w.begin_firing = [](entity& e) {
    gun* g = as_gun(e);
    if (g == nullptr) return;
    g->flags |= gun::FIRING;
    g->refire_timer = 0.0f;
  };
  w.end_firing = [](entity& e) {
    if (gun* g = as_gun(e)) g->stop_firing();
  };
  w.set_target_beam = [](entity& e, bool on) {
    gun* g = as_gun(e);
    if (g == nullptr) return;
    if (on) {
      g->enable_target_beam();
    } else {
      g->disable_target_beam();
    }
  };
  // Anything but a melee item answers 1.0 here and 0.0 for ext_range below.
  w.damage_mod = [](const entity& e) {
    const auto* mi = dynamic_cast<const melee_item*>(&e);
    return mi != nullptr ? mi->damage_mod : 1.0f;
  };
  w.ext_range = [](const entity& e) {
    const auto* mi = dynamic_cast<const melee_item*>(&e);
    return mi != nullptr ? mi->ext_range : 0.0f;
  };
  // As with the services, nothing put into w counts until it is stored.
  set_weapon_queries(w);
  install_thrown_items();
}

}  // namespace zv
