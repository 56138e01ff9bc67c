#include "hwl/level_services.h"

#include <cstring>

#include "entity/base/entity.h"
#include "entity/entity_services.h"
#include "entity/maker/entity_maker.h"
#include "frontend/frontend_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

// The settings' hero name, as the front end keeps it (31 characters at most).
char hero_name[32] = "";

// Both arguments must have the same type F, which is why the lambdas below carry a unary plus: it
// turns them into plain function pointers.
template <class F>
void keep_or(F& entry, F stand_in) {
  if (entry == nullptr) entry = stand_in;
}

}  // namespace

void install_level_services() {
  entity_services& s = entity_services_table();
  keep_or(s.create_entity_maker, +[] { new entity_maker(); });
  keep_or(s.destroy_entity_maker, +[] { delete entity_maker::instance; });
  keep_or(s.release_cached_entities, +[] {
    // A null instance makes the call do nothing, so a release after the maker is gone is allowed.
    if (entity_maker::instance != nullptr) entity_maker::instance->clear_cache();
  });
  keep_or(s.release_entity, +[](entity* e) {
    if (entity_maker::instance != nullptr) entity_maker::instance->release_entity(e);
  });
  keep_or(s.frame_advance, +[](entity* e, float dt) { e->frame_advance(dt); });
  keep_or(s.record_last_position, +[](entity* e) { e->update_last_po(); });

  // An animation the entity stops leaves the world's list.
  world_hooks w = get_world_hooks();
  keep_or(w.remove_anim, +[](entity_anim* a) {
    if (world_dynamics_system::instance != nullptr) world_dynamics_system::instance->remove_anim(a);
  });
  // w is a copy, unlike the reference s, so the filled table has to be handed back.
  set_world_hooks(w);

  frontend_services f = get_frontend_services();
  keep_or(f.set_hero_name, +[](const char* name) {
    std::strncpy(hero_name, name, sizeof hero_name - 1);
    // strncpy writes no terminator when the name has 31 characters or more.
    hero_name[sizeof hero_name - 1] = '\0';
  });
  keep_or(f.get_hero_name, +[]() -> const char* { return hero_name; });
  set_frontend_services(f);
}

}  // namespace zv
