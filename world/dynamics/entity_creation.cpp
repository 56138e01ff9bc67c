// Entity creation by kind: the world's readers of the kinds other subsystems construct, and the
// registration that puts each new entity into the lists its kind belongs to. Items live only in
// `items`, light sources also in `lights`, manipulated objects, switches, polytubes and lens flares
// go into `entities` without the entity maker's start-up rules, the rest through the maker.
#include <cstdint>

#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "entity/base/entity_interface.h"
#include "entity/entity_services.h"
#include "entity/maker/entity_maker.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_kinds.h"
#include "world/hook_calls.h"

namespace zv {

namespace {

// Both bits are ORed into flag_word1 of generators made from old-style files; together they are
// 0x8800000, and bits the maker has already set stay as they are.
constexpr uint32_t particle_flags = 0x8000000u | 0x800000u;

// The readers are plain functions with no state of their own, so they look the world up here at
// each call. The world must therefore exist when an entity is made.
world_dynamics_system& world() {
  if (world_dynamics_system::instance == nullptr) fatal_error_cstr("world: an entity was made without a world");
  return *world_dynamics_system::instance;
}

entity_maker& maker() {
  if (entity_maker::instance == nullptr) fatal_error_cstr("world: there is no entity maker");
  return *entity_maker::instance;
}

// Makers are looked up afresh at each call, but the readers test for null only when they are
// installed. A maker whose reader is installed must stay non-null as long as that reader can be
// called.
const entity_kind_makers& makers() { return get_entity_kind_makers(); }

// The item registration: `items` only, a hand-held item also always active.
entity* as_item(entity* e) {
  world().add_item(e);
  return e;
}
entity* into_main_list(entity* e) {
  world().add_entity_to_list(e);
  return e;
}
entity* through_maker(entity* e) {
  maker().add_to_world(e);
  return e;
}

// The status of a scene instance marks a world-made entity unless its low byte is negative.
bool world_made(int32_t status) { return static_cast<int8_t>(status & 0xff) >= 0; }

// Forced regions replace the computed sector entirely: one entry in the list is enough to skip
// compute_sector. The placement is set first, and the last position is recorded only once both
// placement and regions are settled.
void place_in_scene(entity& e, const po& placement, const node_vector<level_region_entry*>& forced_regions) {
  e.set_rel_po(placement);
  if (!forced_regions.empty()) {
    for (level_region_entry* r : forced_regions) e.force_region(r);
  } else {
    e.compute_sector(world().level_space, false);
  }
  call_hook(get_entity_services().record_last_position, &e);
}

// --- The readers installed into the entity maker's table ---

entity* read_light_source(chunk_file& f, const entity_id& id, uint32_t flags) {
  entity* e = makers().light_source(f, id, flags);
  // Filing is left to add_light_source alone, whereas create_light and create_scene_light go
  // through the entity maker and append to `lights` themselves.
  world().add_light_source(e);
  return e;
}
entity* read_particle_generator(const pooled_string& name, const entity_id& id, uint32_t flags) {
  // The movable bit is passed in with the flags, so the kind's maker already sees it during
  // construction; read_sky sets it only on the finished entity.
  return through_maker(makers().particle_generator(name, id, flags | F1_MOVABLE));
}
// A kind its maker reads from a chunk file: the maker's entity, filed where the kind belongs.
template <entity_kind_makers::chunk_maker entity_kind_makers::*make, entity* (*file_as)(entity*)>
entity* read_kind(chunk_file& f, const entity_id& id, uint32_t flags) {
  // Maker and filing step are template arguments, so each kind gets its own stateless function
  // that fits a plain table entry. The maker is called untested here; fill_kind has checked it.
  return file_as((makers().*make)(f, id, flags));
}
entity* load_lensflare(const pooled_string& name, const entity_id& id, uint32_t flags) {
  return into_main_list(makers().lensflare_file(name, id, flags));
}
entity* read_sky(chunk_file& f, const entity_id& id, uint32_t flags) {
  entity* e = makers().sky(f, id, flags);
  // Set before registration, so that the entity maker files the sky with the bit already in place.
  e->flag_word1 |= F1_MOVABLE;
  return through_maker(e);
}

// Old-style files: the maker finds the entity by its id afterwards.
bool hidden(uint32_t options) { return (options & entity_maker::INVISIBLE) != 0; }

void create_old_marker(const pooled_string& path, uint32_t options, const entity_id& id) {
  // Without a marker maker a bare entity of the MARKER flavor with zero flags stands in, which is
  // why this reader can be installed unconditionally. The options reach only the maker.
  entity* e = makers().marker != nullptr ? makers().marker(path, id, options) : new entity(id, entity_flavor::MARKER, 0u);
  e->flag_word1 |= F1_MOVABLE;
  through_maker(e);
}
// Shared by both old item kinds, whose table entries have no parameter for a maker. Visibility and
// the movable bit are set before the item is filed.
void create_old_item_of(entity_kind_makers::old_maker make, const pooled_string& path, uint32_t options,
                        const entity_id& id) {
  entity* e = make(path, id, options);
  e->set_visible(!hidden(options));
  e->flag_word1 |= F1_MOVABLE;
  as_item(e);
}
void create_old_item(const pooled_string& path, uint32_t options, const entity_id& id) {
  create_old_item_of(makers().old_item, path, options, id);
}
void create_old_morphable_item(const pooled_string& path, uint32_t options, const entity_id& id) {
  create_old_item_of(makers().old_morphable_item, path, options, id);
}
void create_old_particle_generator(const pooled_string& path, uint32_t options, const entity_id& id) {
  entity* e = makers().old_particle_generator(path, id, options);
  e->flag_word1 |= particle_flags;
  e->set_visible(!hidden(options));
  through_maker(e);
}
void create_light(const pooled_string& path, uint32_t options, const entity_id& id) {
  entity* e = makers().old_light(path, id, options);
  // An old-style light is movable only on request, unlike old markers and items, which get the bit
  // every time.
  if ((options & entity_maker::MOVABLE) != 0) e->flag_word1 |= F1_MOVABLE;
  e->set_visible(!hidden(options));
  maker().add_to_world(e);
  world().lights.push_back(e);
}

entity* new_beam(const entity_id& id, uint32_t flags) { return through_maker(makers().beam(id, flags)); }
// A polytube made here goes through the entity maker, while one read from a chunk file is put
// straight into the main list by into_main_list.
entity* new_polytube(const entity_id& id, uint32_t flags) { return through_maker(makers().plain_polytube(id, flags)); }

// F is deduced from both arguments, so a reader whose signature differs from its table entry fails
// to compile. An unavailable kind leaves the entry as it was rather than clearing it.
template <class F>
void fill(F& entry, F reader, bool available) {
  if (available) entry = reader;
}
// The kind's reader, installed when the kind has a maker.
template <entity_kind_makers::chunk_maker entity_kind_makers::*make, entity* (*file_as)(entity*)>
void fill_kind(entity_kind_readers::chunk_reader& entry) {
  // The same member pointer is tested here and called in read_kind, so the check cannot drift to a
  // different maker.
  fill(entry, &read_kind<make, file_as>, makers().*make != nullptr);
}

}  // namespace

// Run this after the kind makers are set, because their presence is tested here. A second run
// picks up makers added since, but does not remove readers installed earlier.
void world_dynamics_system::install_entity_kinds() {
  const entity_kind_makers& m = makers();
  entity_kind_readers& r = get_entity_kind_readers();
  fill(r.read_light_source, &read_light_source, m.light_source != nullptr);
  fill(r.read_particle_generator, &read_particle_generator, m.particle_generator != nullptr);
  fill_kind<&entity_kind_makers::item, &as_item>(r.read_item);
  fill_kind<&entity_kind_makers::gun, &as_item>(r.read_gun);
  fill_kind<&entity_kind_makers::melee_item, &as_item>(r.read_melee_item);
  fill_kind<&entity_kind_makers::thrown_item, &as_item>(r.read_thrown_item);
  fill_kind<&entity_kind_makers::manip_obj, &into_main_list>(r.read_manip_obj);
  fill_kind<&entity_kind_makers::switch_obj, &into_main_list>(r.read_switch_obj);
  fill_kind<&entity_kind_makers::polytube, &into_main_list>(r.read_polytube);
  fill_kind<&entity_kind_makers::lensflare, &into_main_list>(r.read_lensflare);
  fill(r.load_lensflare, &load_lensflare, m.lensflare_file != nullptr);
  fill_kind<&entity_kind_makers::turret, &through_maker>(r.read_turret);
  fill_kind<&entity_kind_makers::scanner, &through_maker>(r.read_scanner);
  fill_kind<&entity_kind_makers::neolight, &through_maker>(r.read_neolight);
  fill(r.read_sky, &read_sky, m.sky != nullptr);
  fill(r.create_old_marker, &create_old_marker, true);
  fill(r.create_old_item, &create_old_item, m.old_item != nullptr);
  fill(r.create_old_morphable_item, &create_old_morphable_item, m.old_morphable_item != nullptr);
  fill(r.create_old_particle_generator, &create_old_particle_generator, m.old_particle_generator != nullptr);
  fill(r.create_light, &create_light, m.old_light != nullptr);
  fill(r.new_beam, &new_beam, m.beam != nullptr);
  fill(r.new_polytube, &new_polytube, m.plain_polytube != nullptr);
}

void world_dynamics_system::register_entity(entity* e) { maker().add_to_world(e); }

entity* world_dynamics_system::create_scene_light(const pooled_string& name, const po& placement,
                                                  const light_parameters* light,
                                                  const node_vector<level_region_entry*>& forced_regions,
                                                  int32_t status) {
  auto make = makers().make_scene_light;
  // Both checks come before the light is made, so a failure is reported with no entity registered.
  if (make == nullptr) fatal_errorf("%s: scene lights cannot be made: no light maker is installed", name.c_str());
  if (light == nullptr) fatal_errorf("%s: a scene light needs a 'light' block", name.c_str());
  entity* e = make(entity_id(name), *light);
  // Only the low byte counts, read as signed: 0x17F gives 127 and sets the bit, while 0x80 gives
  // -128 and leaves it alone.
  if (world_made(status)) e->flag_word1 |= F1_MOVABLE;
  maker().add_to_world(e);
  lights.push_back(e);
  place_in_scene(*e, placement, forced_regions);
  return e;
}

entity* world_dynamics_system::create_box_trigger(const pooled_string& name, const po& placement,
                                                  const convex_box& box,
                                                  const node_vector<level_region_entry*>& forced_regions,
                                                  int32_t status) {
  entity* e = makers().box_trigger != nullptr ? makers().box_trigger(entity_id(name), 0u)
                                              : new entity(entity_id(name), entity_flavor::BOX_TRIGGER, 0u);
  if (world_made(status)) e->flag_word1 |= F1_MOVABLE;
  // A box the maker has already attached is reused and overwritten below; the bare fallback entity
  // may need one created.
  if (e->convex_box == nullptr) e->create_convex_box();
  for (int i = 0; i < 6; ++i) {
    // The plane's x, y, z become the normal and w becomes d, with no change of sign or scale: (0,
    // 1, 0, -5) gives normal (0, 1, 0) and d = -5.
    e->convex_box->planes[i].normal = vector3d(box.planes[i].x, box.planes[i].y, box.planes[i].z);
    e->convex_box->planes[i].d = box.planes[i].w;
  }
  // The bounds are copied, not derived from the planes, so the caller must supply a box in which
  // the two agree.
  e->convex_box->bbox_min = box.bbox_min;
  e->convex_box->bbox_max = box.bbox_max;
  // Registration comes after the box is filled in and before the trigger is placed, the same order
  // as for scene lights.
  maker().add_to_world(e);
  place_in_scene(*e, placement, forced_regions);
  return e;
}

}  // namespace zv
