/*
 * Turns entity files into live entities and keeps a cache of entities for reuse. create_from_file
 * clones a prototype from the world lists when one is filed under the name and otherwise reads the
 * file; both paths then share the same placing, sector and naming steps. create_entity and
 * create_plain put a cache in front: release_entity marks an entity as free, and take hands a free
 * one out again before it copies the first of the list. Most kinds are built by functions in a
 * shared reader table, which must be filled before such a file is read. The newest maker is the
 * current instance, and the static hooks reach it through that pointer. With owner_widget set,
 * prototypes are bypassed and add_to_world marks the entity for the widget.
 */
#include "entity/maker/entity_maker.h"

#include <algorithm>
#include <cmath>

#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/text/packed_name.h"
#include "core/text/split_path.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/conglomerate_members.h"
#include "entity/physics/physical_interface.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/visual_rep.h"
#include "world/entity_lists.h"
#include "world/game_modes.h"
#include "world/level_world.h"

namespace zv {

namespace {

// May be null, so callers test it before use; a maker can work without world lists.
world_entity_lists* lists() { return world_entity_lists::instance; }

// Unlike the world lists, the file manager is required, so its absence ends the program here and
// callers need no test.
file_manager& files() {
  if (file_manager::instance == nullptr) fatal_error_cstr("entity_maker: no file manager");
  return *file_manager::instance;
}

const packed_name& ent_extension() {
  static const packed_name k(".ENT");
  return k;
}

// The kinds whose entities start inactive, unless their looks animate.
bool rests_when_made(entity_flavor f) {
  switch (f) {
    case entity_flavor::ENTITY:
    case entity_flavor::MARKER:
    case entity_flavor::MIC:
    case entity_flavor::LIGHT_SOURCE:
    case entity_flavor::CONGLOMERATE:
    case entity_flavor::BEAM:
      return true;
    default:
      return false;
  }
}

// Clones of these kinds are movable.
bool clone_is_movable(entity_flavor f) {
  switch (f) {
    case entity_flavor::MARKER:
    case entity_flavor::PARTICLE:
    case entity_flavor::PHYSICAL:
    case entity_flavor::ITEM:
    case entity_flavor::BEAM:
    case entity_flavor::SCANNER:
      return true;
    default:
      return false;
  }
}

constexpr uint32_t movable_bit = F1_MOVABLE;  // flag word 1 bit 27

void check_not_handheld(const entity& e) {
  if (e.is_a_handheld_item())
    fatal_errorf("Don't add handheld items in scripts (%s).  Add them in ENX instead.", e.file_name.c_str());
}

void place(entity& e, const po& placement) { e.set_rel_po(placement); }

// The readers of the kind keywords that other subsystems build, in the order they are tested.
struct kind_entry {
  const char* keyword;
  const char* widget_word;  // null: allowed in widget mode
  // A pointer to a member of the reader table, not the function itself. The table of kinds can
  // thus be a constant, while the function is looked up when a file is read, after the subsystems
  // have installed theirs.
  entity_kind_readers::chunk_reader entity_kind_readers::*reader;
  bool movable;             // flag word 1 bit 27 added to the construction flags
};

// The keyword is compared as a whole, so each accepted spelling has a row: "lensflar" and
// "lensflare" lead to one reader, as do "conglom" and "char".
constexpr kind_entry chunk_kinds[] = {
    {"light", "light source", &entity_kind_readers::read_light_source, false},
    {"lensflar", "lensflar", &entity_kind_readers::read_lensflare, true},
    {"lensflare", "lensflar", &entity_kind_readers::read_lensflare, true},
    {"neolight", "neolight", &entity_kind_readers::read_neolight, true},
    {"conglom", nullptr, &entity_kind_readers::read_conglomerate, false},
    {"char", nullptr, &entity_kind_readers::read_conglomerate, false},
    {"turret", "turret", &entity_kind_readers::read_turret, false},
    {"item", "item", &entity_kind_readers::read_item, true},
    {"gun", "gun", &entity_kind_readers::read_gun, true},
    {"melee", "melee", &entity_kind_readers::read_melee_item, true},
    {"thrown", "thrown item", &entity_kind_readers::read_thrown_item, true},
    {"manip", "manip object", &entity_kind_readers::read_manip_obj, true},
    {"switch", "switch object", &entity_kind_readers::read_switch_obj, true},
    {"polytube", "polytube", &entity_kind_readers::read_polytube, true},
    {"scanner", "scanner", &entity_kind_readers::read_scanner, false},
    {"sky", "sky", &entity_kind_readers::read_sky, false},
};

[[noreturn]] void widget_refusal(const char* word) { fatal_errorf("Widgets cannot be a%s", word); }

// The noreturn mark lets read_new_format end in this call without returning an entity.
[[noreturn]] void unknown_kind(const chunk_file& file) { fatal_errorf("%s: unknown chunk", file.get_name().c_str()); }

[[noreturn]] void no_reader(const chunk_file& file, const char* keyword) {
  fatal_errorf("%s: '%s' entities cannot be made: no maker of that kind is installed", file.get_name().c_str(), keyword);
}

}  // namespace

// Translates the caller's creation bits into flag word 1. INVISIBLE works in reverse: 0 gives
// F1_VISIBLE alone, and WALKABLE | MOVABLE gives F1_WALKABLE, F1_VISIBLE, F1_FLAG23 and
// F1_MOVABLE. START_ACTIVE and OLD_MOVES have no counterpart here; the old-format path handles
// them from the raw creation flags.
uint32_t entity_maker::construction_flags(uint32_t c) {
  uint32_t f = 0;
  if (c & WALKABLE) f |= F1_WALKABLE;
  if ((c & INVISIBLE) == 0) f |= F1_VISIBLE;
  if (c & FLAG12) f |= F1_FLAG12;
  if (c & FAR_FOG) f |= F1_FAR_FOG;
  if (c & MOVABLE) f |= F1_FLAG23 | F1_MOVABLE;
  return f;
}

namespace {

// The maker's entries of the entity file hooks; the same for every maker (they go through the
// current instance).
entity_file_hooks maker_hooks() {
  entity_file_hooks hooks;
  // The instance is looked up at each call, not captured, so the hook follows a newer maker
  // without being installed again.
  hooks.create_from_file = [](const pooled_string& name, const entity_id& id, const po& placement, uint32_t flags) {
    return entity_maker::instance->create_from_file(name, id, placement, flags);
  };
  hooks.make_file_physical = [](entity& e) { make_file_physical_interface(e); };
  hooks.read_physics = [](entity& e, chunk_file& file) { get_physical_interface(e)->read_physics(file); };
  hooks.copy_physical_settings = [](entity& e, const entity& prototype) {
    get_physical_interface(e)->copy_settings(*get_physical_interface(prototype));
  };
  return hooks;
}

}  // namespace

// Installed as a plain function pointer on the entity class. The null test covers an entity that
// gives something back when no maker is left.
void entity_maker::release_to_current_maker(entity* item) {
  if (instance != nullptr) instance->release_entity(item);
}

void entity_maker::leave_current_maker_cache(entity* e) {
  if (instance != nullptr) instance->forget_cached(e);
}

entity_maker::entity_maker() {
  instance = this;
  merge_entity_file_hooks(maker_hooks());
  entity::release_to_maker = &release_to_current_maker;
  entity::leave_maker_cache = &leave_current_maker_cache;
}

entity_maker::~entity_maker() {
  // Runs before the hooks are removed and before instance is cleared, because entities destroyed
  // here may still call back into the maker. It also runs for a maker that is no longer current,
  // since each one empties its own cache.
  clear_cache();
  // Another maker made since is the current one and keeps the entries it shares with this one.
  if (instance != this) return;
  remove_entity_file_hooks(maker_hooks());
  // The pointer is cleared only if it is still this maker's function, so a replacement set by
  // other code stays in place.
  if (entity::release_to_maker == &release_to_current_maker) entity::release_to_maker = nullptr;
  if (entity::leave_maker_cache == &leave_current_maker_cache) entity::leave_maker_cache = nullptr;
  instance = nullptr;
}

// The prototype key is the bare file name in upper case, without directory or extension:
// "Props\Lever" is read as "props\lever" but looked up as "LEVER". Files of the same name in
// different folders therefore share one prototype. With neither a prototype nor a readable file
// this does not return null; the failures checked here are fatal.
entity* entity_maker::create_from_file(const pooled_string& name, const entity_id& id, const po& placement,
                                       uint32_t creation_flags, const node_vector<level_region_entry*>* regions,
                                       const pooled_string& folder) {
  pooled_string n = lower_case(name);
  path_parts parts;
  split_path(parts, n);
  // The swap happens before the key is formed, so the prototype is searched for under TAMMGRELK.
  // The parts are split again because the later steps use parts.name.
  if (parts.name == "grelk" && game_uses_tamm_grelk_as_enemy()) {
    n = parts.directory + "tammgrelk" + parts.extension;
    split_path(parts, n);
  }
  uint32_t construction = construction_flags(creation_flags);
  const bool widget = owner_widget != nullptr;
  entity* prototype = nullptr;
  if (!widget && lists() != nullptr) prototype = lists()->find_prototype(upper_case(parts.name));

  // The clone path needs only the translated flags. read_file gets the raw ones as well, since
  // old-style files interpret those themselves.
  entity* e = prototype != nullptr ? clone(*prototype, id, placement, construction)
                                   : read_file(n, id, placement, creation_flags, construction, folder);

  e->apply_flag_requests(creation_flags);
  // Applies the caller's placement to either path's result. The scale is checked again afterwards
  // because the check in add_to_world may have seen the entity before it stood here.
  place(*e, placement);
  validate_entity_scale(*e);
  e->post_frame();
  if (!widget) {
    // Only plain entities and conglomerates that cannot move get the box computed here.
    if ((e->flavor == entity_flavor::ENTITY || e->flavor == entity_flavor::CONGLOMERATE) &&
        (e->flag_word1 & movable_bit) == 0)
      e->compute_collision_bbox();
    // Regions named by the caller win over the computed sector. An empty list counts the same as
    // null and falls through to the terrain lookup.
    if (regions != nullptr && !regions->empty()) {
      for (level_region_entry* r : *regions) e->force_region(r);
    } else if (level_world::instance != nullptr) {
      e->compute_sector(level_world::instance->get_terrain(), lists() != nullptr && lists()->sector_filter());
    }
  }
  // A later clone derives its key from the prototype's file_name, so this must hold the name after
  // any swap. Members get the owner's name with their own in brackets: member HEAD of "hero"
  // becomes "hero[HEAD]".
  e->file_name = n;
  if (e->is_a_conglomerate()) {
    for (int i = 0, count = conglomerate_member_count(e); i < count; ++i) {
      entity* member = conglomerate_member_at(e, i);
      if (member != nullptr) member->file_name = e->file_name + "[" + conglomerate_member_name(e, member) + "]";
    }
  }
  if (lists() != nullptr) lists()->note_entity_file(e, parts.name);
  e->hook_footstep_sounds();
  // Set here as well, because not every kind's path passes through add_to_world, which would have
  // set it.
  if (widget) e->owner_widget = owner_widget;
  return e;
}

// Makes the instance, files it by kind and leaves the final placement to create_from_file. The key
// rebuilt from file_name matches the one read_file used for keep_file_state, which lets
// instance_of find the values from the file.
entity* entity_maker::clone(entity& prototype, const entity_id& id, const po& placement, uint32_t construction) {
  if (clone_is_movable(prototype.flavor)) construction |= F1_MOVABLE;
  path_parts parts;
  split_path(parts, prototype.file_name);
  entity* e = instance_of(prototype, upper_case(parts.name), id, construction);
  file_clone(e);
  if (e->flavor == entity_flavor::ENTITY || e->flavor == entity_flavor::SKY) place(*e, placement);
  return e;
}

namespace {

// The damage component's values that play changes, maxima before the values they bound.
const char* const damage_state_keys[6] = {"MAX_HIT_POINTS", "MAX_ARMOR_POINTS", "HIT_POINTS",
                                          "ARMOR_POINTS",   "ALLOW_ARMOR",      "ARMOR_ONLY"};
// Flag word 1 bits a clone takes from its prototype, less those the copy itself works out (the
// mesh and the shared geometry).
constexpr uint32_t file_state_word1_bits = F1_VISIBLE | F1_HIRES_SHADOW | F1_HIDDEN_MEMBER;
// Flag word 2 bits a clone keeps of its own (as the copy does).
constexpr uint32_t own_word2_bits = 0xc0f00;

}  // namespace

// Records flags and damage values as they were just after reading. The prototype is itself an
// entity in play, so its hit points or visibility may have changed by the time it is copied.
// Reading the same key again overwrites the record.
void entity_maker::keep_file_state(const pooled_string& key, entity& prototype) {
  entity_file_state& s = file_states_[key];
  s.flag_word1 = prototype.flag_word1;
  s.flag_word2 = prototype.flag_word2;
  s.flag_word3 = prototype.flag_word3;
  s.has_damage = static_cast<bool>(prototype.damage);
  for (int i = 0; i < 6 && s.has_damage; ++i) {
    // Zeroed first, so a key for which get_ifc_num delivers nothing is recorded as 0 and not as a
    // leftover from an earlier read.
    s.damage[i] = 0.0f;
    prototype.get_ifc_num(packed_name(damage_state_keys[i]), s.damage[i]);
  }
}

// Copies the live model, then puts the recorded file values over what play may have changed. An
// empty key, or one with no record, yields the plain copy; that is the case for lists made by
// create_plain, which sets no file_key.
entity* entity_maker::instance_of(entity& model, const pooled_string& key, const entity_id& id, uint32_t construction) {
  entity* e = model.make_instance(id, construction);
  auto it = key.empty() ? file_states_.end() : file_states_.find(key);
  if (it == file_states_.end()) return e;
  const entity_file_state& s = it->second;
  e->flag_word1 = (e->flag_word1 & ~file_state_word1_bits) | (s.flag_word1 & file_state_word1_bits);
  // The mask works the other way round from word 1: the copy keeps only its own bits 8 to 11 and
  // 18 to 19, and everything else comes from the file record. In word 1 just the three listed bits
  // come from the record.
  e->flag_word2 = (e->flag_word2 & own_word2_bits) | (s.flag_word2 & ~own_word2_bits);
  e->flag_word3 = (e->flag_word3 & ~F3_USE_AMBIENT) | (s.flag_word3 & F3_USE_AMBIENT);
  // Both sides must have damage: the record may come from an entity without it, and then its array
  // holds nothing usable.
  if (s.has_damage && e->damage) {
    for (int i = 0; i < 6; ++i) e->set_ifc_num(packed_name(damage_state_keys[i]), s.damage[i]);
  }
  return e;
}

// Where a clone is filed, by its kind.
void entity_maker::file_clone(entity* e) {
  // Items go to the item list only and so skip the scale check, resting rule and post_frame of
  // add_to_world. Light sources are filed twice, in the world and in the light list.
  switch (e->flavor) {
    case entity_flavor::ENTITY:
    case entity_flavor::CONGLOMERATE:
    case entity_flavor::MANIP:
    case entity_flavor::SWITCH:
    case entity_flavor::MARKER:
    case entity_flavor::PARTICLE:
    case entity_flavor::BEAM:
    case entity_flavor::SCANNER:
    case entity_flavor::TURRET:
    case entity_flavor::LENSFLARE:
    case entity_flavor::NEOLIGHT:
    case entity_flavor::SKY:
      add_to_world(e);
      break;
    case entity_flavor::LIGHT_SOURCE:
      add_to_world(e);
      if (lists() != nullptr) lists()->add_to_light_list(e);
      break;
    case entity_flavor::ITEM:
      if (lists() != nullptr) lists()->add_item(e);
      break;
    default:
      break;  // not filed
  }
}

// Reads the ".enx" file beside the entity file, if there is one. False means it does not exist;
// the caller decides whether that matters, as it does for new-format items.
bool entity_maker::read_companion(entity& e, const pooled_string& folder, const pooled_string& base_name) {
  const pooled_string companion = base_name + ".enx";
  if (!files().exists(companion.c_str(), folder.c_str(), true)) return false;
  chunk_file enx;
  enx.open(folder + companion, chunk_file::open_read | chunk_file::text_only);
  // While this object lives, reports name the extension file and not the entity file.
  const entity_file_context reading(enx.get_name());
  e.read_enx(enx);
  enx.close();
  return true;
}

entity* entity_maker::read_file(const pooled_string& n, const entity_id& id, const po& placement,
                                uint32_t creation_flags, uint32_t construction, const pooled_string& folder) {
  path_parts parts;
  split_path(parts, n);
  const pooled_string ent_name = parts.name + ".ent";
  pooled_string path;
  // A directory in the name is taken as it is, without a test for the file. Otherwise the caller's
  // folder is tried, then the character's own folder, then the bare name: "lever" without a folder
  // looks for "characters\lever\lever.ent" and falls back to "lever.ent".
  if (!parts.directory.empty()) {
    path = parts.directory + ent_name;
  } else if (!folder.empty() && files().exists(ent_name.c_str(), folder.c_str(), true)) {
    path = folder + ent_name;
  } else {
    const pooled_string characters = pooled_string("characters\\") + parts.name + "\\";
    path = files().exists(ent_name.c_str(), characters.c_str(), true) ? characters + ent_name : ent_name;
  }

  chunk_file file;
  file.open(path, chunk_file::open_read);
  // Every report raised while the file is read names it.
  const entity_file_context reading(file.get_name());
  preload_mesh(file);
  // The folder the file was really found in, which may differ from the path asked for. The
  // companion file is looked for there, and the guard below keeps the folder searchable until this
  // function returns, so it covers the companion too.
  const pooled_string found = files().get_found_folder(path);
  // Files named inside this one are found beside it while it is read.
  struct search_folder_guard {
    explicit search_folder_guard(const pooled_string& f) : folder(f) { files().add_search_folder(ent_extension(), folder); }
    ~search_folder_guard() { files().remove_search_folder(ent_extension(), folder); }
    pooled_string folder;
  } beside(found);

  pooled_string tag;
  file.read_string(tag);
  entity* e = nullptr;
  // The first word decides the format. Anything other than NEWENT is taken as the kind name of an
  // old-style file.
  if (tag == "NEWENT") {
    int16_t body_part = -1;
    e = read_new_format(file, id, placement, construction, body_part);
    file.close();
    if (!read_companion(*e, found, parts.name) && e->flavor == entity_flavor::ITEM) {
      fatal_errorf("File %s%s.enx not found, for an entity which requires it.", found.c_str(), parts.name.c_str());
    }
    // Stays -1 unless the file has an "animid" chunk.
    e->body_part_id = body_part;
  } else {
    debug_print("Loading old-style entity: %s", file.get_name().c_str());
    // Closed before the read because the old-style creators receive a path, without extension, and
    // not the open file.
    file.close();
    e = read_old_format(tag, found + parts.name, id, placement, creation_flags);
    read_companion(*e, found, parts.name);
  }
  // Widget entities are not kept as prototypes. The state is recorded before create_from_file
  // applies the caller's flag requests, so those requests do not spread to later clones through
  // the record.
  if (owner_widget == nullptr) {
    keep_file_state(upper_case(parts.name), *e);
    if (lists() != nullptr) lists()->insert_prototype(upper_case(parts.name), e);
  }
  return e;
}

// Expects "node", a name, an optional "animid" with a part name, an optional "po" with twelve
// numbers, then the kind keyword. After each optional chunk the next word is read into token, so
// the order is fixed. In "NEWENT node lever switch chunkend" read_file takes the first word, and
// "switch" is what reaches the kind table.
entity* entity_maker::read_new_format(chunk_file& file, const entity_id& id, const po& placement,
                                      uint32_t construction, int16_t& body_part) {
  pooled_string token;
  file.read_string(token);
  if (token != "node") fatal_errorf("%s: expected \"node\" chunk", file.get_name().c_str());
  // Read only to move past it; the name is not used.
  pooled_string node_name;
  file.read_string(node_name);
  file.read_string(token);
  if (token == "animid") {
    pooled_string part;
    file.read_string(part);
    if (body_part_table::instance == nullptr) fatal_error_cstr("entity_maker: the body part table does not exist");
    // A part name not yet in the table is added, so an unfamiliar name is no error here.
    body_part = static_cast<int16_t>(body_part_table::instance->find_or_add(part.c_str()));
    file.read_string(token);
  }
  if (token == "po") {
    // Given column by column; read and not applied: the entity stands at the caller's placement.
    for (int i = 0; i < 12; ++i) {
      float ignored;
      file.read_float(ignored);
    }
    file.read_string(token);
  }

  const bool widget = owner_widget != nullptr;
  if (token == "physical") {
    if (widget) widget_refusal("physical entity");
    unknown_kind(file);  // no reader makes this kind
  }
  if (token == "entity") {
    preload_mesh(file);
    entity* e = entity::entity_from_file(file, id, entity_flavor::ENTITY, construction);
    add_to_world(e);
    place(*e, placement);
    return e;
  }
  // The keyword is followed by the name of another file, and the reader gets that name in place of
  // the open chunk file. The same holds for "lffile" below, but only particle systems are made
  // movable here.
  if (token == "partsys") {
    if (widget) widget_refusal("particle system");
    pooled_string particle_file;
    file.read_string(particle_file);
    auto read = get_entity_kind_readers().read_particle_generator;
    if (read == nullptr) no_reader(file, "partsys");
    return read(particle_file, id, construction | F1_MOVABLE);
  }
  if (token == "lffile") {
    if (widget) widget_refusal("lffile");
    pooled_string flare_file;
    file.read_string(flare_file);
    auto load = get_entity_kind_readers().load_lensflare;
    if (load == nullptr) no_reader(file, "lffile");
    return load(flare_file, id, construction);
  }
  // The widget refusal comes before the reader lookup, so a widget gets that message even when no
  // reader is installed. A null widget_word, as for conglomerates, lets the kind through.
  for (const kind_entry& k : chunk_kinds) {
    if (token != k.keyword) continue;
    if (widget && k.widget_word != nullptr) widget_refusal(k.widget_word);
    auto read = get_entity_kind_readers().*(k.reader);
    if (read == nullptr) no_reader(file, k.keyword);
    entity* e = read(file, id, construction | (k.movable ? F1_MOVABLE : 0u));
    // Only the sky is placed at this point; create_from_file places whatever this returns.
    if (e->flavor == entity_flavor::SKY) place(*e, placement);
    return e;
  }
  if (token == "ladder") {
    if (!widget) debug_print("Warning: %s function has been disabled.\n", "ladder chunks");
    unknown_kind(file);
  }
  // "crate" and any other keyword make no entity.
  unknown_kind(file);
}

// Old creators return nothing: they build the entity under the given id, and it is then fetched
// from the registry. The id must therefore identify the new entity alone.
entity* entity_maker::read_old_format(const pooled_string& token, const pooled_string& path, const entity_id& id,
                                      const po& placement, uint32_t creation_flags) {
  entity_flavor kind = entity_flavor_from_name(token);
  if (kind == entity_flavor::NULL_FLAVOR || kind == entity_flavor::IGNORE_FLAVOR)
    fatal_errorf("Invalid entity type: %s", token.c_str());
  // The old names are shifted by one: "physical" in a file makes a plain entity, and the mobile
  // kind becomes PHYSICAL, which has no case below and ends in the fatal default.
  if (kind == entity_flavor::PHYSICAL) {
    kind = entity_flavor::ENTITY;
  } else if (kind == entity_flavor::MOBILE) {
    kind = entity_flavor::PHYSICAL;
  }
  // Creators see just these six bits; FAR_FOG, for one, is dropped. The beam maker gets the
  // unfiltered flags.
  const uint32_t options = creation_flags & (START_ACTIVE | INVISIBLE | OLD_MOVES | WALKABLE | FLAG12 | MOVABLE);
  const entity_kind_readers& r = get_entity_kind_readers();
  entity_kind_readers::old_creator creator = nullptr;
  switch (kind) {
    case entity_flavor::ENTITY: creator = &create_old_entity; break;
    case entity_flavor::MARKER: creator = r.create_old_marker; break;
    case entity_flavor::PARTICLE: creator = r.create_old_particle_generator; break;
    case entity_flavor::ITEM: creator = r.create_old_item; break;
    case entity_flavor::MORPHABLE_ITEM: creator = r.create_old_morphable_item; break;
    case entity_flavor::LIGHT: creator = r.create_light; break;
    // Beams have no old-style creator. They are built by the same function that create_beam uses,
    // and activity and visibility are set here because no creator does it.
    case entity_flavor::BEAM: {
      if (r.new_beam == nullptr) fatal_errorf("%s: unknown chunk", (path + ".ent").c_str());
      entity* beam = r.new_beam(id, creation_flags);
      beam->set_active((options & START_ACTIVE) != 0);
      beam->set_visible((options & INVISIBLE) == 0);
      break;
    }
    default:
      // The kinds without an old-style creator make no entity.
      fatal_errorf("%s: unknown chunk", (path + ".ent").c_str());
  }
  if (kind != entity_flavor::BEAM) {
    // The table's creators may not be installed, so a null one is reported like an unknown kind.
    if (creator == nullptr) fatal_errorf("%s: unknown chunk", (path + ".ent").c_str());
    creator(path, options, id);
  }
  if (entity_registry::instance == nullptr) fatal_error_cstr("entity_maker: the entity registry does not exist");
  entity* e = entity_registry::instance->find_entity(id, entity_flavor::IGNORE_FLAVOR, false);
  place(*e, placement);
  return e;
}

// Returns a cached entity when the name's list has one to reuse or copy, and reads the file
// otherwise. A list emptied by forget_cached is filled again and not replaced, so its record stays
// the same.
entity* entity_maker::create_entity(const pooled_string& name, uint32_t creation_flags) {
  path_parts parts;
  split_path(parts, name);
  entity_maker_record*& entry = cache_[upper_case(parts.name)];
  if (entry != nullptr && !entry->entities.empty()) return take(*entry, creation_flags);

  entity* e = create_from_file(name, entity_id::make_unique(), po(), creation_flags);
  if (entry == nullptr) entry = new entity_maker_record;
  // take passes this key to instance_of, which uses it to find the recorded file values.
  entry->file_key = upper_case(parts.name);
  enter(*entry, e);
  if (e->is_a_conglomerate()) {
    for (int i = 0, count = conglomerate_member_count(e); i < count; ++i) {
      entity* member = conglomerate_member_at(e, i);
      // Members attached to a bone stay part of the conglomerate. The others get a list each, so
      // they can be released on their own, and members_ ties the list to this first member.
      if (member == nullptr || member->bone_index >= 0) continue;
      auto* list = new entity_maker_record;
      enter(*list, member);
      members_.emplace_back(member, list);
    }
  }
  return e;
}

// Links both ways: the list holds the entity, and the entity points back to its list.
// release_entity and forget_cached work from that back pointer alone.
void entity_maker::enter(entity_maker_record& list, entity* e) {
  check_not_handheld(*e);
  list.entities.push_back(e);
  e->maker_record = &list;
}

// The list must not be empty, because its first entity serves as the model. The released count
// spares the search when nothing is free: with three entities and one released, the first call
// clears the mark and returns that one, and the next call finds the count at 0 and makes a fourth.
entity* entity_maker::take(entity_maker_record& list, uint32_t creation_flags) {
  entity* first = list.entities.front();
  if (list.released > 0) {
    for (entity* e : list.entities) {
      if ((e->flag_word2 & F2_RELEASED) == 0) continue;
      --list.released;
      e->flag_word2 &= ~F2_RELEASED;
      // Cached entities are reset with the caller's creation flags as their new flag word.
      e->reset(creation_flags);
      // A reused conglomerate takes its members' placements from the first one, as they may have
      // moved in play. The first itself has no other model and is left alone. The smaller count
      // bounds the loop in case the two differ in members.
      if (e->is_a_conglomerate() && e != first) {
        const int count = std::min(conglomerate_member_count(e), conglomerate_member_count(first));
        for (int i = 0; i < count; ++i) {
          entity* member = conglomerate_member_at(e, i);
          entity* model = conglomerate_member_at(first, i);
          if (member == nullptr || model == nullptr) continue;
          member->set_rel_po(model->rel_po);
        }
      }
      e->unforce_regions();
      return e;
    }
  }
  // creation_flags goes in directly as flag word 1 bits, as in the reset above, without
  // construction_flags. The copy is made movable.
  entity* c = instance_of(*first, list.file_key, entity_id::make_unique(), creation_flags | F1_MOVABLE);
  enter(list, c);
  if (c->is_a_conglomerate()) {
    const int count = std::min(conglomerate_member_count(c), conglomerate_member_count(first));
    for (int i = 0; i < count; ++i) {
      entity* member = conglomerate_member_at(c, i);
      entity* model = conglomerate_member_at(first, i);
      if (member == nullptr || model == nullptr || member->bone_index >= 0) continue;
      // Puts the copy's member into the list that belongs to the model's matching member. If that
      // member has been forgotten, its entry is null, nothing matches and the new member stays
      // outside the cache.
      for (auto& [cached, member_list] : members_) {
        if (cached != model) continue;
        enter(*member_list, member);
        break;
      }
    }
  }
  // Differs from file_clone in the default: here a kind not named goes into the world, and only
  // PHYSICAL is left unfiled.
  switch (c->flavor) {
    case entity_flavor::PHYSICAL:
      break;
    case entity_flavor::ITEM:
      if (lists() != nullptr) lists()->add_item(c);
      break;
    case entity_flavor::LIGHT_SOURCE:
      add_to_world(c);
      if (lists() != nullptr) lists()->add_to_light_list(c);
      break;
    default:
      add_to_world(c);
      break;
  }
  return c;
}

// Takes a dying entity out of its list. The entity must have a maker_record, which is used without
// a test. If it was the first of the list, the next one becomes the model for later copies.
void entity_maker::forget_cached(entity* e) {
  entity_maker_record* list = e->maker_record;
  e->maker_record = nullptr;
  node_vector<entity*>& v = list->entities;
  auto it = std::find(v.begin(), v.end(), e);
  if (it != v.end()) {
    v.erase(it);
    // Keeps released equal to the number of marked entities in the list, which take depends on.
    if (e->flag_word2 & F2_RELEASED) --list->released;
  }
  // A member's list stays (its clones' members are in it); it no longer matches anything.
  for (auto& [member, member_list] : members_)
    if (member == e) member = nullptr;
}

// Null, uncached and already released entities are ignored; the last test keeps one entity from
// being counted twice. The entity is not destroyed: it stays in its list, out of the world,
// inactive and hidden, until take finds its mark.
void entity_maker::release_entity(entity* e) {
  if (e == nullptr || e->maker_record == nullptr || (e->flag_word2 & F2_RELEASED)) return;
  e->flag_word2 |= F2_RELEASED;
  e->renew_handle();  // whoever held it lets go: the cache hands it out again as a new entity
  e->remove_from_world();
  e->force_region(nullptr);
  e->set_active(false);
  e->set_visible(false);
  ++e->maker_record->released;
  if (lists() != nullptr) lists()->forget_entity(e);
}

// If remove_entity reports true, the lists have dealt with the entity and deleting it here would
// free it twice. Widget entities bypass the lists and are deleted directly.
void entity_maker::destroy_entity(entity* e) {
  if (e == nullptr) return;
  if (lists() != nullptr && e->owner_widget == nullptr && lists()->remove_entity(e)) return;
  delete e;
}

void entity_maker::add_to_world(entity* e) {
  if (owner_widget != nullptr) {
    e->owner_widget = owner_widget;
  } else if (lists() != nullptr) {
    lists()->add_entity_to_list(e);
  }
  validate_entity_scale(*e);
  if (rests_when_made(e->flavor)) {
    visual_rep* v = e->get_visual_rep();
    // An animated mesh texture needs the entity to stay active. A marker without a visual is put
    // to rest here, so code that wants such an entity active must say so after this call, as
    // create_old_entity does.
    if (!(v != nullptr && v->get_kind() == visual_rep::MESH && v->has_animated_texture())) e->set_active(false);
  }
  e->post_frame();
}

// Beams and polytubes are cached under a name of their own, the first one made without a file.
entity* entity_maker::create_plain(const char* key, entity_kind_readers::plain_maker make, const char* kind,
                                   uint32_t creation_flags) {
  // These keys share one map with the file names, so they must not equal the upper-case name of an
  // entity file.
  entity_maker_record*& entry = cache_[pooled_string(key)];
  if (entry != nullptr && !entry->entities.empty()) return take(*entry, creation_flags);
  // Tested only once the cache has nothing to offer, so cached entities can be handed out without
  // an installed maker.
  if (make == nullptr) fatal_errorf("entity_maker: %s cannot be made: no maker of that kind is installed", kind);
  entity* e = make(entity_id::make_unique(), creation_flags);
  if (entry == nullptr) entry = new entity_maker_record;
  enter(*entry, e);
  return e;
}

entity* entity_maker::create_beam(uint32_t creation_flags) {
  return create_plain("_BEAM", get_entity_kind_readers().new_beam, "beams", creation_flags);
}

entity* entity_maker::create_polytube(uint32_t creation_flags) {
  return create_plain("_POLYTUBE", get_entity_kind_readers().new_polytube, "polytubes", creation_flags);
}

void entity_maker::destroy_list(entity_maker_record* list) {
  // The list goes first, so a destructor that gives an entity back finds no list to give it to.
  node_vector<entity*> doomed;
  doomed.swap(list->entities);
  // With no record, release_entity returns at once for these entities, so none of them can reach
  // the list deleted next.
  for (entity* e : doomed) e->maker_record = nullptr;
  delete list;
  for (entity* e : doomed) destroy_entity(e);
}

void entity_maker::clear_cache() {
  // A list is judged by its first entity. An empty one counts as non-item and goes in the first
  // pass.
  auto is_item_list = [](const entity_maker_record* list) {
    return list != nullptr && !list->entities.empty() && list->entities.front()->is_an_item();
  };
  // Non-items first: they may still carry items, which they give back as they go.
  for (int pass = 0; pass < 2; ++pass) {
    const bool items = pass == 1;
    for (auto& [key, list] : cache_) {
      if (list == nullptr || is_item_list(list) != items) continue;
      destroy_list(list);
      // Writes null into the map entry itself, so the second pass skips what the first has
      // destroyed.
      list = nullptr;
    }
    for (auto& [member, list] : members_) {
      if (list == nullptr || is_item_list(list) != items) continue;
      destroy_list(list);
      list = nullptr;
    }
  }
  cache_.clear();
  members_.clear();
}

// Counts released entities too. The key must be in the upper-case form that create_entity files
// under; find is used so that asking adds no entry.
int entity_maker::cached_count(const pooled_string& key) const {
  auto it = cache_.find(key);
  return it != cache_.end() && it->second != nullptr ? static_cast<int>(it->second->entities.size()) : 0;
}

// An entity attached to a bone is not filed in the world unless force is set.
entity* entity_maker::make_entity_from_chunk(chunk_file& file, const entity_id& id, uint32_t construction, bool force) {
  preload_mesh(file);
  entity* e = entity::entity_from_file(file, id, entity_flavor::ENTITY, construction);
  if (force || e->bone_index < 0) add_to_world(e);
  return e;
}

// Loads the mesh that lies beside the entity file under the same name: "props\lever.ent" leads to
// "lever.pcmesh" in "props\", with textures from "props\tga\". A missing mesh is no error. The
// paths are set first because gfxLoadMesh receives the bare name only.
void entity_maker::preload_mesh(chunk_file& file) {
  path_parts parts;
  split_path(parts, file.get_name());
  path_parts mesh;
  mesh.directory = files().strip_root(parts.directory);
  mesh.name = parts.name;
  mesh.extension = ".pcmesh";
  if (!files().exists_parts(mesh)) return;
  gfxSetMeshPath(mesh.directory.c_str());
  gfxSetTexturePath((mesh.directory + "tga\\").c_str());
  gfxLoadMesh(mesh.name.c_str());
}

// Builds a plain entity from an old-style file. It returns nothing; read_old_format finds the
// entity by its id.
void create_old_entity(const pooled_string& path, uint32_t options, const entity_id& id) {
  entity* e = entity::entity_from_old_file(path, id, entity_flavor::ENTITY, true);
  if (options & entity_maker::MOVABLE) e->flag_word1 |= F1_MOVABLE;
  if (entity_maker::instance != nullptr) entity_maker::instance->add_to_world(e);
  const bool active = (options & entity_maker::START_ACTIVE) != 0;
  const bool moves = (options & entity_maker::OLD_MOVES) != 0;
  if (active && moves) warningf("Pure entity %s is active and not stationary.", e->id.get_name().c_str());
  // Must follow add_to_world, which puts plain entities to rest and would undo an earlier
  // START_ACTIVE.
  e->set_active(active);
  e->set_stationary(!moves);
  e->set_walkable((options & entity_maker::WALKABLE) != 0);
  e->set_flag12((options & entity_maker::FLAG12) != 0);
  e->set_visible((options & entity_maker::INVISIBLE) == 0);
}

// Measures the length of the three axes, each starting four numbers after the last in the matrix,
// from the absolute placement. A scale inherited from a parent therefore counts.
void validate_entity_scale(entity& e) {
  const po& p = *e.get_abs_po();
  auto axis = [&](int i) { return vector3d(p.m[4 * i], p.m[4 * i + 1], p.m[4 * i + 2]).length(); };
  const float x = axis(0), y = axis(1), z = axis(2);
  // Lengths of a rotation's axes differ in their last bits; a real scale differs by far more.
  constexpr float tolerance = 1e-4f;
  // The tolerance is relative to the x axis: lengths 1, 1 and 1.00005 pass, while 1, 1 and 1.001
  // are fatal.
  if (std::fabs(x - y) > tolerance * x || std::fabs(x - z) > tolerance * x)
    fatal_errorf("%s: non-uniform scaling is not supported", e.id.get_name().c_str());
  // A uniform scale of 2 passes the test above but is refused here if the entity has collision
  // geometry, where only 0.99 to 1.01 is allowed.
  if (e.get_colgeom() != nullptr && (x < 0.99f || x > 1.01f))
    fatal_errorf("%s: scaling is not supported on entities with collision geometry", e.id.get_name().c_str());
}

}  // namespace zv
