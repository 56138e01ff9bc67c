#include "world/dynamics/install_world_hooks.h"

#include "entity/base/entity.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

world_dynamics_system* world() { return world_dynamics_system::instance; }

// Without a world there is no fog: the far plane stands where the entry's default puts it.
constexpr float no_fog_distance = 10000.0f;

}  // namespace

void install_world_hooks() {
  world_hooks w = get_world_hooks();
  w.spawn_effect = [](const char* name, const po& placement, float lifetime) -> entity* {
    return world() != nullptr ? world()->spawn_timed_effect(pooled_string(name), placement, lifetime) : nullptr;
  };
  w.get_cached_entity = [](const pooled_string& path, const pooled_string& second) -> entity* {
    return world() != nullptr ? world()->get_cached_entity(path, second) : nullptr;
  };
  w.park_entity = [](entity* e) {
    if (e != nullptr) park_entity(*e);
  };
  // The player's hero is the world's hero of that slot.
  w.get_hero = [](int index) -> entity* {
    if (world() == nullptr || index < 0 || index >= world_dynamics_system::hero_slots) return nullptr;
    return world()->heroes[index];
  };
  w.get_fog_distance = [] { return world() != nullptr ? world()->fog_far : no_fog_distance; };
  set_world_hooks(w);
}

}  // namespace zv
