/*
 * Points the effect hooks at the shared-cache functions and puts the default entity source in
 * place.
 */
#include "items/effects/install_effects.h"

#include "items/carried_item.h"
#include "items/effect_info.h"
#include "items/effects/effect_cache.h"

namespace zv {

void install_effects() {
  effect_hooks hooks;
  hooks.fill_cache = fill_effect_cache;
  hooks.update_cache = update_effect_cache;
  hooks.spawn = [](effect_info& info, const vector3d& position, const vector3d& direction, entity* source,
                   entity* attach) {
    // Fields not set here keep their defaults, so a hooked spawn is never kept and gives its
    // position in world space even when attached.
    effect_spawn how;
    how.position = position;
    how.direction = direction;
    how.target = source;
    how.item = as_carried_item(source);  // an item plays its own sound groups
    how.attach_to = attach;
    spawn_effect(info, how);
  };
  hooks.share = share_effect;
  hooks.release = release_effect;
  set_effect_hooks(hooks);
  set_effect_entity_source(default_effect_entity_source());
}

}  // namespace zv
