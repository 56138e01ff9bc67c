#pragma once
// entity_kinds: how the subsystems that build entity kinds (lights, particle generators, lens
// flares, neolights and beams of the visuals; items, guns, turrets, scanners, skies and markers of
// the level objects; manipulated objects, switches and polytubes of the entity system) hand their
// constructors to the world. The world reads entity files through them and registers each new
// entity in the lists its kind belongs to (world_dynamics_system::install_entity_kinds).
//
// Rules of the room:
// - A maker only constructs (under the id, with the creation flags, from the rest of the entity
//   chunk or the file named); it files nothing. The world does the registration.
// - The program installs every maker. A null one (a test that leaves the kind's subsystem out)
//   makes entity files of that kind fatal (the entity maker's report, "no maker of that kind is
//   installed"). Markers are made as plain MARKER entities when no marker maker is installed.
// - Scene lights: the "light" block of a scene's entity instance is read by read_light into a
//   record that make_scene_light turns into a light source; without them a "light" block or a light
//   instance is fatal, naming the file, and so is a light instance without a "light" block.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "entity/base/entity_names.h"

namespace zv {

class chunk_file;
class entity;
class entity_id;
struct light_parameters;  // the light block's record, the visuals'

// The camera classes of the level's fixed cameras.
enum class camera_class { camera, chase, mouselook, ai, sniper, station, quillo };

struct entity_kind_makers {
  using chunk_maker = entity* (*)(chunk_file& file, const entity_id& id, uint32_t creation_flags);
  using named_maker = entity* (*)(const pooled_string& file_name, const entity_id& id, uint32_t creation_flags);
  // Old-style entity files: the path without extension and the old-style option bits (entity
  // maker's START_ACTIVE, INVISIBLE, OLD_MOVES, WALKABLE, FLAG12, MOVABLE).
  using old_maker = entity* (*)(const pooled_string& path, const entity_id& id, uint32_t option_bits);
  using plain_maker = entity* (*)(const entity_id& id, uint32_t creation_flags);

  chunk_maker light_source = nullptr;
  named_maker particle_generator = nullptr;  // the particle file's name
  chunk_maker item = nullptr;
  chunk_maker gun = nullptr;
  chunk_maker melee_item = nullptr;
  chunk_maker thrown_item = nullptr;
  chunk_maker manip_obj = nullptr;
  chunk_maker switch_obj = nullptr;
  chunk_maker polytube = nullptr;
  chunk_maker lensflare = nullptr;
  named_maker lensflare_file = nullptr;      // the lens flare file's name
  chunk_maker turret = nullptr;
  chunk_maker scanner = nullptr;
  chunk_maker neolight = nullptr;
  chunk_maker sky = nullptr;

  old_maker old_item = nullptr;              // takes care of the physics option itself
  old_maker old_morphable_item = nullptr;
  old_maker old_particle_generator = nullptr;
  old_maker old_light = nullptr;
  old_maker marker = nullptr;                // null: a plain MARKER entity

  plain_maker beam = nullptr;
  plain_maker plain_polytube = nullptr;
  // A scene's box trigger, kind BOX_TRIGGER (the world copies the box into it); null: a plain
  // BOX_TRIGGER entity.
  plain_maker box_trigger = nullptr;

  // A scene's "light" block, read up to its "chunkend"; freed with free_light.
  light_parameters* (*read_light)(chunk_file& file) = nullptr;
  void (*free_light)(light_parameters* light) = nullptr;
  // A light source of the record under id.
  entity* (*make_scene_light)(const entity_id& id, const light_parameters& light) = nullptr;

  // The level's cameras (the visuals' camera classes, the hero's chase camera) of that class and
  // kind under the name, looking at target where the class takes one; and the microphone held by
  // holder. Null: a plain entity of the kind stands in (the microphone under its holder).
  entity* (*camera)(camera_class c, entity_flavor kind, const entity_id& id, entity* target) = nullptr;
  entity* (*microphone)(const entity_id& id, entity* holder) = nullptr;
};

namespace entity_kinds_detail {
inline entity_kind_makers installed_makers;
}
inline entity_kind_makers& get_entity_kind_makers() { return entity_kinds_detail::installed_makers; }

}  // namespace zv
