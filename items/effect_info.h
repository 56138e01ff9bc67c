#pragma once
// effect_info: what a level object asks of the items subsystem's effects before that subsystem is
// built: an effect named by the entity that plays it and the script function to call, spawned
// from a shared cache of ready-made effect entities.
//
// Rules of the room:
// - The cache is shared by reference: a copy of a record takes one more reference, and each record
//   gives its reference up when it goes; the last one frees the cache and its entities.
// - An empty entity name is no effect: filling, ageing and spawning do nothing.
// - The subsystem installs its entries with set_effect_hooks; a null entry does nothing.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"
#include "entity/base/entity_handle.h"

namespace zv {

class entity;
struct effect_cache;  // the subsystem's own record

struct effect_info {
  pooled_string entity_name;
  pooled_string script_name;  // with its argument list
  float lifetime = 1.0f;      // seconds an effect entity plays
  int cache_count = 5;        // effect entities made ready in the cache
  effect_cache* cache = nullptr;
  float scale_variance = 0.0f;  // above 0: each spawn scales by 1 + v * u (u in -1..1), at least 0.1
  float fade_fraction = 0.0f;   // a cached effect fades over the last fade_fraction * lifetime seconds
  packed_name sound;            // sound group of the spawning item; empty: silent
  int16_t sound_skip = 0;       // the sound plays on one spawn out of sound_skip + 1
  int16_t sound_counter = 0;    // spawns since the sound last played
  int32_t kept_sound = 0;       // the sound instance of the kept effect
  entity_handle kept_effect;    // the effect a keeping spawn made; null once it is gone
};

struct effect_hooks {
  // Makes the cache of cache_count entities when the record has none.
  void (*fill_cache)(effect_info& info) = nullptr;
  // Ages the cache's playing entities by dt seconds.
  void (*update_cache)(effect_info& info, float dt) = nullptr;
  // Plays the effect at position along direction, from source, riding on attach (may be null).
  void (*spawn)(effect_info& info, const vector3d& position, const vector3d& direction, entity* source,
                entity* attach) = nullptr;
  // to becomes a copy of from sharing its cache (one more reference).
  void (*share)(effect_info& to, const effect_info& from) = nullptr;
  // Gives up the record's reference to its cache.
  void (*release)(effect_info& info) = nullptr;
};

namespace effect_detail {
inline effect_hooks installed_hooks;
}
inline void set_effect_hooks(const effect_hooks& hooks) { effect_detail::installed_hooks = hooks; }
inline const effect_hooks& get_effect_hooks() { return effect_detail::installed_hooks; }

}  // namespace zv
