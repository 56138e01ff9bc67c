#pragma once
// world_entity_lists: the running world's lists of entities and its prototypes, as the entity maker
// fills and empties them (world_dynamics_system derives from it and from level_world).
// entity_kind_readers: the world's readers of the entity kinds that other subsystems build (lights,
// particles, items, turrets, skies ...), which the maker calls for an entity file's kind keyword.
//
// Rules of the room:
// - world_entity_lists::instance is set exactly while level_world::instance is (both are the one
//   world); callers test it before use.
// - The lists hold plain pointers and may hold nulls (removal nulls an entry, insertion reuses an
//   empty slot). The world owns the entities of its main list and its item list.
// - The prototype map holds, per upper-cased base name of an entity file, the first entity made
//   from it; it lives as long as the level's data. Prototypes are ordinary level entities.
// - The kinds' readers are filled from the subsystems' makers when the program starts
//   (world_dynamics_system::install_entity_kinds); a null entry (a test that leaves the kind's
//   subsystem out) makes files of that kind fatal.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

class chunk_file;
class entity;
class entity_id;
struct po;

class world_entity_lists {
public:
  world_entity_lists() = default;
  world_entity_lists(const world_entity_lists&) = delete;
  world_entity_lists& operator=(const world_entity_lists&) = delete;
  virtual ~world_entity_lists() = default;

  // Puts e into the first empty slot of the main entity list, or appends it.
  virtual void add_entity_to_list(entity* e) = 0;
  // Nulls e's entries in this frame's update list, the always-active list and the collision list
  // (not the main list); e lives on.
  virtual void forget_entity(entity* e) = 0;
  // Takes e out of every list (an item out of the item list, anything else out of the main list and
  // the prototype map) and destroys it when the world owned it; answers whether it did.
  virtual bool remove_entity(entity* e) = 0;
  // Appends an item to the item list (a hand-held item also joins the always-active list), then its
  // post_frame.
  virtual void add_item(entity* item) = 0;
  // Nulls the item's entries in the item list and this frame's lists; answers whether it was in the
  // item list (it is then no longer the world's).
  virtual bool remove_item(entity* item) = 0;
  // Adds e to the entities advanced every frame wherever they are, once.
  virtual void add_always_active_entity(entity* e) = 0;
  // Appends a light source to the world's light list.
  virtual void add_to_light_list(entity* light) = 0;
  // Records that e was made from the entity file of that base name (for every kind but cameras,
  // markers, microphones, light sources, particle generators, lights and box triggers).
  virtual void note_entity_file(entity* e, const pooled_string& base_name) = 0;
  // The prototype of an upper-cased base name, or null; inserting keeps an existing entry.
  virtual entity* find_prototype(const pooled_string& key) const = 0;
  virtual void insert_prototype(const pooled_string& key, entity* prototype) = 0;
  // The flag the maker hands to compute_sector for a new entity.
  virtual bool sector_filter() const = 0;

  static inline world_entity_lists* instance = nullptr;
};

struct entity_kind_readers {
  // Each makes its kind from the rest of an entity chunk (the file stands after the keyword) under
  // id with the creation flags, files it as its kind requires and answers it.
  using chunk_reader = entity* (*)(chunk_file& file, const entity_id& id, uint32_t creation_flags);
  // The same with a file name read after the keyword in place of the chunk.
  using named_reader = entity* (*)(const pooled_string& name, const entity_id& id, uint32_t creation_flags);
  // Old-style creators: the kind from the old-style file path (folder + base name, no extension),
  // with the creation-flag bits 0, 2, 3, 4, 5 and 7, registered under id.
  using old_creator = void (*)(const pooled_string& path, uint32_t option_bits, const entity_id& id);
  // A kind made without a file (beams, polytubes), handed to the maker's add_to_world.
  using plain_maker = entity* (*)(const entity_id& id, uint32_t creation_flags);
  // A conglomerate's "trigger" node: the "convxbox" blocks up to its "chunkend" (other tokens
  // skipped) grown into one box, then a movable box trigger under id at placement, in no region
  // list.
  using trigger_reader = entity* (*)(chunk_file& file, const entity_id& id, const po& placement);

  chunk_reader read_light_source = nullptr;
  named_reader read_particle_generator = nullptr;  // the particle file's name
  chunk_reader read_lensflare = nullptr;
  named_reader load_lensflare = nullptr;           // the lens flare file's name
  chunk_reader read_neolight = nullptr;
  chunk_reader read_conglomerate = nullptr;        // "conglom" and "char"
  chunk_reader read_turret = nullptr;
  chunk_reader read_item = nullptr;
  chunk_reader read_gun = nullptr;
  chunk_reader read_melee_item = nullptr;
  chunk_reader read_thrown_item = nullptr;
  chunk_reader read_manip_obj = nullptr;
  chunk_reader read_switch_obj = nullptr;
  chunk_reader read_polytube = nullptr;
  chunk_reader read_scanner = nullptr;
  chunk_reader read_sky = nullptr;
  trigger_reader read_box_trigger = nullptr;

  old_creator create_old_marker = nullptr;
  old_creator create_old_particle_generator = nullptr;
  old_creator create_old_item = nullptr;
  old_creator create_old_morphable_item = nullptr;
  old_creator create_light = nullptr;

  plain_maker new_beam = nullptr;
  plain_maker new_polytube = nullptr;
};

namespace entity_kind_detail {
inline entity_kind_readers installed_readers;
}
inline entity_kind_readers& get_entity_kind_readers() { return entity_kind_detail::installed_readers; }

}  // namespace zv
