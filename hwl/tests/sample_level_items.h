#pragma once
// What the sample level's item scenarios share, on either fixture: the item kinds and the effects
// installed before the level loads, as the program installs them (every table given back after);
// an item made from its file and placed; a WALKER gunner with the gunner's AI file and a drill goal
// of the test that starts the AI's weapon actions one after another.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/goals/ai_goal.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/maker/entity_maker.h"
#include "items/effect_info.h"
#include "items/effects/effect_cache.h"
#include "items/effects/install_effects.h"
#include "items/item/install_items.h"
#include "items/item/item.h"
#include "items/item_queries.h"
#include "items/items_services.h"
#include "items/weapon_queries.h"
#include "world/entity_kinds.h"
#include "world/entity_lists.h"

namespace zv::testing_support {

// The item kinds and effects for a test's scope; made before the fixture's level.
class installed_items {
public:
  installed_items()
      : makers_(get_entity_kind_makers()), readers_(get_entity_kind_readers()), services_(get_items_services()),
        queries_(get_item_queries()), weapons_(get_weapon_queries()), effects_(get_effect_hooks()),
        source_(get_effect_entity_source()) {
    install_items();
    install_effects();
    item::reset_pickup_throttle();
  }
  ~installed_items() {
    get_entity_kind_makers() = makers_;
    get_entity_kind_readers() = readers_;
    set_items_services(services_);
    set_item_queries(queries_);
    set_weapon_queries(weapons_);
    set_effect_hooks(effects_);
    set_effect_entity_source(source_);
  }
  installed_items(const installed_items&) = delete;
  installed_items& operator=(const installed_items&) = delete;

private:
  entity_kind_makers makers_;
  entity_kind_readers readers_;
  items_services services_;
  item_queries queries_;
  weapon_queries weapons_;
  effect_hooks effects_;
  effect_entity_source source_;
};

// The entity of that file under id, at p, sorted into its region.
inline entity* place_from_file(const char* file, const char* id, const vector3d& p, level_terrain* rooms) {
  po at;
  at.set_position(p);
  entity* e = entity_maker::instance->create_from_file(pooled_string(file), entity_id(id), at, 0);
  if (e != nullptr) e->compute_sector(rooms, false);
  return e;
}

// A WALKER at p with the gunner's AI file, active.
inline ai_component* post_gunner(const char* id, const vector3d& p) {
  po at;
  at.set_position(p);
  entity* e = entity_maker::instance->create_from_file(pooled_string("walker"), entity_id(id), at, 0);
  if (e == nullptr) return nullptr;
  e->create_ai_interface();
  auto* ai = static_cast<ai_component*>(e->ai.base());
  ai->set_flags(ai_interface::ACTIVE, true);
  include_ai_file(*ai, pooled_string("M1sample\\ai\\gunner"));
  return ai;
}

// Starts its steps one after another, each once the actions of the one before are done.
class item_drill_goal : public ai_goal {
public:
  using step = std::function<ai_action*(ai_component&)>;
  item_drill_goal(ai_component* owning_ai, std::vector<step> drill) : ai_goal(owning_ai), steps(std::move(drill)) {}

  ai_goal* clone(ai_component* new_owner) override { return new item_drill_goal(new_owner, steps); }
  float compute_priority(float) override {
    priority = 1.0f;
    return priority;
  }
  float think(float dt) override {
    if (actions.empty() && next < steps.size()) start_action(steps[next++](*owner));
    return ai_goal::think(dt);
  }
  bool finished() const { return next == steps.size() && actions.empty(); }

  std::vector<step> steps;
  size_t next = 0;
};

}  // namespace zv::testing_support
