#pragma once
// effect_cache: the ring of ready-made effect entities shared by every effect_info copied from one
// another (a weapon type and all its instances), and the effect operations on a record.
//
// Rules of the room:
// - A cache belongs to its users: each record sharing it counts once; the last release removes its
//   entities and frees it.
// - Entries hold their entities through entity handles: an effect entity destroyed elsewhere
//   leaves an entry that ages and spawns nothing, never a stale pointer; the next fill makes it anew.
// - A spawn from a filled cache creates no entity: it re-places the entry under the cursor, even
//   one still showing, so at most cache_count cached effects of one kind show at once.
// - Every user ages the cache once per frame; only one user in turn (the tick) really ages it, so
//   the entries age one frame step per frame whatever the number of users.
// - The sound lines go to the debug print. Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "items/effect_info.h"

namespace zv {

class chunk_file;
class entity;

struct effect_cache_entry {
  float time_left = -1.0f;  // seconds; -1: idle
  float fade_time = 0.0f;   // seconds before the end at which the fade starts
  entity_handle effect;
};

struct effect_cache {
  int users = 0;
  int tick = 0;  // 0 .. users - 1: the user whose update ages the entries
  node_vector<effect_cache_entry> entries;
  size_t cursor = 0;  // the next entry handed out
};

// Where effect entities come from and go: the entity maker and the world unless a test says
// otherwise.
struct effect_entity_source {
  entity* (*create)(const pooled_string& name, uint32_t creation_flags) = nullptr;
  // Takes back an effect entity the record no longer wants.
  void (*dispose)(entity* e) = nullptr;
  // Hands an uncached effect to the world to die after seconds (0: the next world frame).
  void (*expire)(entity* e, float seconds) = nullptr;
};
void set_effect_entity_source(const effect_entity_source& source);
const effect_entity_source& get_effect_entity_source();
effect_entity_source default_effect_entity_source();

constexpr uint32_t effect_creation_flags = 0x81;

// How one spawn plays.
struct effect_spawn {
  vector3d position{0.0f, 0.0f, 0.0f};
  vector3d direction{0.0f, 0.0f, 1.0f};
  bool keep = false;         // a fresh entity kept alive until the next spawn or stop_kept
  entity* item = nullptr;    // the spawning item: its sound groups and its owner's region
  entity* target = nullptr;  // handed to the script
  entity* attach_to = nullptr;
  const vector3d* local_position = nullptr;
  bool at_local_position = false;
  bool with_sound = true;
};

// The cache of cache_count entities, made when the record has none (this record its first user).
void fill_effect_cache(effect_info& info);
// Ages the cache by dt (see the rules above).
void update_effect_cache(effect_info& info, float dt);
// Plays the effect; answers the new sound counter.
int spawn_effect(effect_info& info, const effect_spawn& how);
// to becomes a copy of from: its settings but scale_variance, the sound counter reset, from's
// cache shared; its own previous cache given up first. Kept effect and sound stay its own.
void share_effect(effect_info& to, const effect_info& from);
// Gives up the record's reference; the last one releases the cache's entities and frees it.
void release_effect(effect_info& info);
// Stops the kept sound, hands the kept effect to the world to go next frame, clears both.
void stop_kept_effect(effect_info& info);
// Forces the kept effect into e's region alone.
void force_kept_into_region(effect_info& info, entity* e);

// Reads one effect key (effect, script, lifetime, cache, sound_skip) whose label was just read;
// the script name gets script_arguments appended. False for any other label (nothing read).
bool read_effect_key(chunk_file& file, const pooled_string& label, effect_info& info, const char* script_arguments);
// Reads effect keys up to "chunkend"; any other label is fatal: "<file>: unknown keyword '<label>'
// in <section> section". Then warms the effect up.
void read_effect_section(chunk_file& file, effect_info& info, const char* section, const char* script_arguments);
// Loads the effect's file, makes and puts away one entity of it, then fills the cache. Nothing for
// an unnamed effect.
void warm_up_effect(effect_info& info);

}  // namespace zv
