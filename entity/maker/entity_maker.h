#pragma once
// entity_maker: the one factory of entities from entity files (".ent", with their ".enx"
// companions), and the cache that hands out copies of entities made before.
//
// Rules of the room:
// - create_from_file is the only reader of ".ent" files. The first entity made from a file
//   becomes the world's prototype of that file (keyed by its upper-cased base name); every later
//   request for the same file clones the prototype (make_instance) and reads nothing.
// - Failures are fatal and name the file; create_from_file never answers null.
// - Where a file is looked for: a name with a folder only there; otherwise in the caller's folder
//   when the file is there, then in "characters\<name>\", then through the ".ent" folders of the
//   path file. Files named inside an entity file are found beside it while it is read.
// - A clone starts from the state its file gave the prototype (the flags it was read with, its
//   hit and armour points), never from what play has made of the prototype since: a crate made
//   after the file's first crate was smashed is visible and whole.
// - create_entity keeps, per file, a list of the entities it handed out; a released one is
//   reset and handed out again before a new clone is made. Cached entities stay in their list
//   until clear_cache (level unload) destroys them, non-items before items.
// - Widget mode (owner_widget set by an entity widget for one call): the file is always read,
//   only plain entities and conglomerates may be made, and the entity goes to the widget, not the
//   world; the prototype map is left alone.
// - The kinds built by other subsystems are made through the world's kind readers
//   (world/entity_lists.h); a conglomerate's members through entity/conglomerate_members.h.
// - One instance (entity_maker::instance), made by the game; it installs the entity files' hooks
//   (entity_file_hooks) for the maker and the physical interface. Main thread only.

#include <cstdint>
#include <utility>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/po.h"
#include "entity/base/entity_id.h"

namespace zv {

class chunk_file;
class entity;
class entity_widget;
class level_region_entry;

// The entities made for one file name (or one conglomerate member): the first is the one clones
// are made from.
class entity_maker_record {
public:
  node_vector<entity*> entities;
  int released = 0;
  pooled_string file_key;  // the file's upper-cased base name; empty for a member's list
};

// What a file gave its prototype when it was read (kept per file until the file is read again).
struct entity_file_state {
  uint32_t flag_word1 = 0, flag_word2 = 0, flag_word3 = 0;
  bool has_damage = false;
  float damage[6] = {};  // by the keys of the damage component, maxima first
};

class entity_maker {
public:
  // Creation flags (bits 9 to 29 are the flag requests of entity::apply_flag_requests).
  static constexpr uint32_t START_ACTIVE = 0x1;  // old-style files only
  static constexpr uint32_t INVISIBLE = 0x4;
  static constexpr uint32_t OLD_MOVES = 0x8;     // old-style files only
  static constexpr uint32_t WALKABLE = 0x10;
  static constexpr uint32_t FLAG12 = 0x20;
  static constexpr uint32_t MOVABLE = 0x80;
  static constexpr uint32_t FAR_FOG = 0x100;
  static constexpr uint32_t SCRIPT_FLAGS = 0x81;  // what scripts pass

  // Empty cache, no owner widget; becomes the instance and installs the hooks.
  entity_maker();
  // Destroys the cache; the instance and the hooks go.
  ~entity_maker();
  entity_maker(const entity_maker&) = delete;
  entity_maker& operator=(const entity_maker&) = delete;

  // Makes (or clones) the entity of the file name under id at placement with the creation flags,
  // files it in the world and in its regions (those listed, else the ones its position is in).
  // folder: where the caller expects the file (may be empty).
  entity* create_from_file(const pooled_string& name, const entity_id& id, const po& placement, uint32_t creation_flags,
                           const node_vector<level_region_entry*>* regions = nullptr,
                           const pooled_string& folder = pooled_string());
  // A released entity of the file (reset, keeping its id), or a new one under a fresh "_ENTID_"
  // id. Fatal for a hand-held item. An entity destroyed elsewhere has left its list; once a list
  // is empty the next request starts it again as the first.
  entity* create_entity(const pooled_string& name, uint32_t creation_flags);
  // An entity of list (a cache record): a released one reset with the creation flags, else a new
  // clone of its first filed with the world. A conglomerate's reset takes its free members so.
  entity* take_cached(entity_maker_record& list, uint32_t creation_flags) { return take(list, creation_flags); }
  // Gives an entity of create_entity back: out of the world and its regions, inactive, hidden,
  // kept in its list. Nothing for an entity made otherwise.
  void release_entity(entity* e);
  // Through the world when it exists and e belongs to no widget; otherwise deleted at once.
  void destroy_entity(entity* e);
  // Files a newly made entity with the world (or the owner widget), checks its scale, starts it
  // inactive when its kind rests, then its post_frame.
  void add_to_world(entity* e);
  entity* create_beam(uint32_t creation_flags);
  entity* create_polytube(uint32_t creation_flags);
  // Destroys every cached entity: the lists of non-items first, then those of items.
  void clear_cache();
  // A plain entity from the rest of an entity chunk (a conglomerate's member); filed in the world
  // when force is set or it follows no skeleton bone.
  entity* make_entity_from_chunk(chunk_file& file, const entity_id& id, uint32_t construction_flags, bool force);
  // Loads the renderer mesh "<base name>.pcmesh" that sits beside the open file, if there is one.
  void preload_mesh(chunk_file& file);

  // The flag word 1 of a new entity from the creation flags.
  static uint32_t construction_flags(uint32_t creation_flags);
  // Entities handed out for a file's upper-cased base name (0 before the first request).
  int cached_count(const pooled_string& key) const;

  entity_widget* owner_widget = nullptr;

  static inline entity_maker* instance = nullptr;

private:
  entity* clone(entity& prototype, const entity_id& id, const po& placement, uint32_t construction);
  // A copy of model (make_instance) that starts from the state its file gave the prototype of key.
  entity* instance_of(entity& model, const pooled_string& key, const entity_id& id, uint32_t construction);
  void keep_file_state(const pooled_string& key, entity& prototype);
  // The entity's entries for items given back and entities leaving the cache: they go to the
  // current maker.
  static void release_to_current_maker(entity* item);
  static void leave_current_maker_cache(entity* e);
  // Reads the ".enx" of that base name in folder into e when there is one; answers whether there
  // was.
  bool read_companion(entity& e, const pooled_string& folder, const pooled_string& base_name);
  // Steps of create_from_file for a file that is read: the entity made from it, with its
  // companion, the prototype entered and the search folder removed again.
  entity* read_file(const pooled_string& lower_name, const entity_id& id, const po& placement, uint32_t creation_flags,
                    uint32_t construction, const pooled_string& folder);
  entity* read_new_format(chunk_file& file, const entity_id& id, const po& placement, uint32_t construction,
                          int16_t& body_part);
  entity* read_old_format(const pooled_string& token, const pooled_string& path, const entity_id& id,
                          const po& placement, uint32_t creation_flags);
  entity* take(entity_maker_record& list, uint32_t creation_flags);
  entity* create_plain(const char* key, entity* (*make)(const entity_id&, uint32_t), const char* kind,
                       uint32_t creation_flags);
  void file_clone(entity* e);
  void enter(entity_maker_record& list, entity* e);
  // An entity destroyed by someone else (the world, a carrier) leaves its list.
  void forget_cached(entity* e);
  void destroy_list(entity_maker_record* list);

  node_map<pooled_string, entity_maker_record*> cache_;
  node_map<pooled_string, entity_file_state> file_states_;
  node_vector<std::pair<entity*, entity_maker_record*>> members_;
};

// The world's old-style creator of plain entities: the entity of the old-style file path (no
// extension) under id, filed with the world, with active, stationary, walkable, flag 12 and
// visibility from the option bits (creation-flag bits 0, 2, 3, 4, 5 and 7).
void create_old_entity(const pooled_string& path, uint32_t option_bits, const entity_id& id);
// Fatal "<name>: non-uniform scaling is not supported" when the axes of e's po differ in length;
// "<name>: scaling is not supported on entities with collision geometry" for a scaled entity with
// collision geometry.
void validate_entity_scale(entity& e);

}  // namespace zv
