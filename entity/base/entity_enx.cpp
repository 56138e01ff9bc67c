// Entity extension files (".enx"): collision, door, surface and AI flags, the components' sections,
// lighting, carried items and weapons.
#include <cmath>

#include "ai/ai_interface.h"
#include "core/base/context_stack.h"
#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/text/packed_name.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/base/section_tokens.h"
#include "hwl/graphics/gfx_api.h"
#include "items/carried_item.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/mesh_colgeom.h"
#include "world/entity_lists.h"

namespace zv {

namespace {

constexpr int max_include_depth = 256;
// Added by geometry_error when the entity is a conglomerate and the caller asks for the hint.
constexpr const char* conglomerate_root_geometry = "\n\nThis entity is a conglomerate. It needs a collision root node.";
// The material flag bit that the "remove_backface_cull" keyword clears.
constexpr uint32_t backface_cull = 0x800;

using section_tokens::at_section_end;
using section_tokens::next_token;

// For the sections that accept a keyword in two spellings. Sections that compare with == directly
// accept just the one they name.
bool is(const pooled_string& k, const char* lower, const char* upper) { return k == lower || k == upper; }

// Does not return, so a keyword loop needs no way to carry on after an unknown word.
[[noreturn]] void bad_keyword(const char* section, const pooled_string& k) {
  fatal_errorf("Bad keyword %s in %s section", k.c_str(), section);
}

// Fatal "<entity>: error reading <file>: <what>", with the conglomerate's hint when it is one.
[[noreturn]] void geometry_error(const entity& e, const chunk_file& file, const char* what, bool hint) {
  // Callers pass hint as false when the geometry exists but has the wrong type, since a collision
  // root node is then not what is lacking.
  const bool conglomerate = hint && e.is_a_conglomerate();
  fatal_errorf("%s: error reading %s: %s%s", e.id.get_name().c_str(), file.get_name().c_str(), what,
               conglomerate ? conglomerate_root_geometry : "");
}

// Hands the hook back, so that a call can follow at once, as in need(hook, file, section)(*this).
// A reader that is not installed ends in an error naming the file and section instead of a call
// through null.
template <class Hook>
Hook need(Hook hook, const chunk_file& file, const char* section) {
  if (hook == nullptr) fatal_errorf("%s: the '%s' section cannot be read: its reader is not installed", file.get_name().c_str(), section);
  return hook;
}

// Far beyond any character or object, and still small enough for the squared distances of the
// collision code.
constexpr float max_capsule_radius = 10000.0f;

bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Works on copies that start from the capsule's present values. A key left out of the block keeps
// its old value, and the capsule changes only after the whole block has been read and checked. The
// token that ends this block is consumed here, so the caller's loop goes on with the enclosing
// section.
void read_capsule_block(capsule_colgeom& c, chunk_file& file) {
  vector3d base = c.base_point, end = c.end_point;
  float radius = c.radius;
  for (pooled_string k = next_token(file, true); !at_section_end(k); k = next_token(file, true)) {
    if (k == "base") {
      file.read_float(base.x);
      file.read_float(base.y);
      file.read_float(base.z);
    } else if (k == "end") {
      file.read_float(end.x);
      file.read_float(end.y);
      file.read_float(end.z);
    } else if (k == "radius") {
      file.read_float(radius);
    } else {
      bad_keyword("collision_data", k);
    }
  }
  // A capsule the collision code cannot work with ends here, naming the file.
  const char* fault = nullptr;
  // The finite tests are needed beside the range tests: a NaN radius is neither <= 0 nor above the
  // maximum, so comparisons alone would let it through. A radius of exactly 10000 passes.
  if (!finite(base) || !finite(end)) {
    fault = "an end point that is not a finite number";
  } else if (!std::isfinite(radius) || radius <= 0.0f) {
    fault = "a radius that is not above 0";
  } else if (radius > max_capsule_radius) {
    fault = "a radius larger than any level";
  }
  // A base that is its end is a sphere about that point, which the collision code handles.
  if (fault != nullptr) {
    fatal_errorf("%s: capsule with %s (base %g %g %g, end %g %g %g, radius %g)", file.get_name().c_str(), fault,
                 static_cast<double>(base.x), static_cast<double>(base.y), static_cast<double>(base.z),
                 static_cast<double>(end.x), static_cast<double>(end.y), static_cast<double>(end.z),
                 static_cast<double>(radius));
  }
  c.base_point = base;
  c.end_point = end;
  c.radius = radius;
}

// What the hook answers is passed on unchecked, null included; both callers test it and report the
// name that failed.
entity* create_from_file(const pooled_string& name, const entity_id& id, uint32_t flags, const chunk_file& file) {
  auto create = need(get_entity_file_hooks().create_from_file, file, "items");
  return create(name, id, po(), flags);
}

// The number 7 gives "_ENTID_7". The "items:" section builds its ids from the owner's name and a
// running count instead.
entity_id next_unique_id() { return entity_id(pooled_string::format("_ENTID_%d", entity_id::take_unique_number())); }

}  // namespace

namespace {

// Calls each(&entity_file_hooks::entry) for every entry of the table.
template <class Fn>
void for_each_hook(Fn&& each) {
  // Merging, removing and restoring all go through this list, so an entry added to the table must
  // be added here too or those three will pass it over. The entries differ in type, which is why
  // the callbacks take theirs as auto.
  each(&entity_file_hooks::create_from_file);
  each(&entity_file_hooks::make_file_physical);
  each(&entity_file_hooks::read_physics);
  each(&entity_file_hooks::copy_physical_settings);
  each(&entity_file_hooks::make_anim);
  each(&entity_file_hooks::anim_load_file);
  each(&entity_file_hooks::anim_share_table);
  each(&entity_file_hooks::damage_read);
  each(&entity_file_hooks::damage_copy_from);
  each(&entity_file_hooks::sound_read);
  each(&entity_file_hooks::sound_share_groups);
  each(&entity_file_hooks::read_sound_groups);
  each(&entity_file_hooks::free_sound_groups);
}

}  // namespace

// A null entry leaves the installed one as it is, so several libraries can each install their own
// part of the table in separate calls.
void merge_entity_file_hooks(const entity_file_hooks& hooks) {
  entity_file_hooks& h = entity_file_detail::installed_hooks;
  for_each_hook([&](auto entry) {
    if (hooks.*entry != nullptr) h.*entry = hooks.*entry;
  });
}

// Clears an entry only while it still holds the hook given. One that another merge has since
// replaced stays installed.
void remove_entity_file_hooks(const entity_file_hooks& hooks) {
  entity_file_hooks& h = entity_file_detail::installed_hooks;
  for_each_hook([&](auto entry) {
    if (hooks.*entry != nullptr && h.*entry == hooks.*entry) h.*entry = nullptr;
  });
}

// The table is saved in the initializer list, before the body merges. Saved any later, it would
// already hold the new hooks.
scoped_entity_file_hooks::scoped_entity_file_hooks(const entity_file_hooks& hooks)
    : installed_(hooks), saved_(get_entity_file_hooks()) {
  merge_entity_file_hooks(hooks);
}

// Puts back only the entries this scope had set; changes made to others meanwhile remain. Nested
// scopes must end in reverse order: if A is followed by B on the same entry, ending A first would
// let B put A's hook back afterwards.
scoped_entity_file_hooks::~scoped_entity_file_hooks() {
  entity_file_hooks& h = entity_file_detail::installed_hooks;
  for_each_hook([&](auto entry) {
    if (installed_.*entry != nullptr) h.*entry = saved_.*entry;
  });
}

// pushed_ records whether a stack existed at this moment, so that the destructor pops only what
// was pushed here, even if a stack is created in between.
entity_file_context::entity_file_context(const pooled_string& file_name) : pushed_(context_stack::instance != nullptr) {
  if (pushed_) context_stack::instance->push(file_name);
}

// The stack is tested again because it may have gone since the push.
entity_file_context::~entity_file_context() {
  if (pushed_ && context_stack::instance != nullptr) context_stack::instance->pop();
}

// Also reads the included files, for the same entity, through handle_enx_chunk. Each chunk's
// handler must consume its section up to the end token, because the next token is taken as a
// label.
void entity::read_enx(chunk_file& file) {
  // The file's own end closes it: a stray "chunkend" is a chunk no entity knows.
  for (pooled_string label = next_token(file); !label.empty(); label = next_token(file)) {
    if (!handle_enx_chunk(file, label)) {
      fatal_errorf("%s: unknown chunk '%s' for entity %s(%s)", file.get_filename().c_str(), label.c_str(),
                   id.get_name().c_str(), entity_flavor_name(flavor));
    }
  }
}

// Answers true once it has consumed the section. For a label it doesn't know it answers false
// without reading anything, so the caller can try its own labels. damage_label goes to the damage
// reader unchanged.
bool entity::read_shared_section(chunk_file& file, const pooled_string& label, const pooled_string& damage_label) {
  const entity_file_hooks& hooks = get_entity_file_hooks();
  if (label == "ai:") {
    // ACTIVE is set only on an AI core created here. An entity that already has one keeps its
    // flags and just reads the section into it. The second test is needed because
    // create_ai_interface can leave ai null.
    if (ai == nullptr) {
      create_ai_interface();
      if (ai == nullptr) fatal_errorf("%s: the 'ai:' section cannot be read: no AI core is installed", file.get_name().c_str());
      ai->set_flags(ai_interface::ACTIVE, true);
    }
    ai->read_ai_file(file);
    return true;
  }
  if (label == "physics:") {
    // The body is made before its settings are read, so that the reader has one to fill.
    need(hooks.make_file_physical, file, "physics:")(*this);
    need(hooks.read_physics, file, "physics:")(*this, file);
    // A body read from a file moves under forces: a mass of 0 or less would ignore them or turn
    // them around.
    const float mass = physical ? physical.base()->mass : 1.0f;
    // Without a body the mass counts as 1 and passes. The finite test catches NaN, for which mass
    // <= 0 is false.
    if (!std::isfinite(mass) || mass <= 0.0f) {
      fatal_errorf("%s: physics: mass %g is not above 0", file.get_name().c_str(), static_cast<double>(mass));
    }
    return true;
  }
  if (label == "animation:") {
    need(hooks.make_anim, file, "animation:")(*this);
    // Unlike most sections here, this one skips words it doesn't know without an error.
    for (pooled_string k = next_token(file, false); !at_section_end(k); k = next_token(file, false)) {
      if (k == "ani_file" || k == "append_ani_file") {
        pooled_string name;
        file.read_string(name);
        // The last argument is true for "append_ani_file" and false for "ani_file"; both keywords
        // are followed by a file name.
        need(hooks.anim_load_file, file, "animation:")(*this, name, k == "append_ani_file");
      }
    }
    return true;
  }
  if (label == "damage_interface:") {
    need(hooks.damage_read, file, "damage_interface:")(*this, file, damage_label);
    return true;
  }
  return false;
}

// Tries the shared sections first and then the labels below. True means the chunk was dealt with,
// even if only by a warning; false makes read_enx stop with its unknown chunk error.
bool entity::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  const entity_file_hooks& hooks = get_entity_file_hooks();
  if (read_shared_section(file, label, label)) return true;
  if (label == "enx_include") {
    pooled_string name;
    file.read_string(name);
    // A depth of 256 still passes and 257 is fatal. This bounds the nesting even where the test
    // for an open file below finds nothing.
    if (enx_include_depth > max_include_depth) {
      fatal_errorf("Possible circular reference in enx_include_files (next one '%s')", name.c_str());
    }
    path_parts parts;
    split_path(parts, name);
    const pooled_string include_name = parts.name + parts.extension;
    // A missing include is only a warning: true is returned and reading goes on with the next
    // label. An include that exists but cannot be opened is fatal further down.
    if (file_manager::instance == nullptr ||
        !file_manager::instance->exists(include_name.c_str(), parts.directory.c_str(), true)) {
      warningf("ENX include file '%s' does not exist", name.c_str());
      return true;
    }
    // A file that is open already is one of the files including it: reading it again cannot end.
    const file_record* record = file_manager::instance->find_record(packed_name(include_name.c_str()));
    if (record != nullptr && (record->flags & file_in_use)) {
      fatal_errorf("Possible circular reference in enx_include_files (next one '%s')", name.c_str());
    }
    chunk_file include;
    include.open(parts.directory + include_name, chunk_file::open_read | chunk_file::text_only);
    if (include.not_open()) fatal_errorf("cannot open include '%s'", name.c_str());
    // The destructor lowers the depth however the block is left, so files included one after
    // another don't add up; only nesting does.
    struct depth_guard {
      depth_guard() { ++enx_include_depth; }
      ~depth_guard() { --enx_include_depth; }
    } depth;
    // Lives until the include has been read, so the context stack names that file during its
    // sections and the including file again afterwards.
    const entity_file_context reading(include.get_name());
    // The include's sections act on this entity at the point where the include stands, so later
    // sections of the including file apply on top of them.
    read_enx(include);
    return true;
  }
  if (label == "collision_flags:") {
    colgeom* g = get_colgeom();
    if (g == nullptr) geometry_error(*this, file, "cannot apply collision flags to an entity without a collision mesh", true);
    if (g->get_type() != colgeom::MESH)
      geometry_error(*this, file, "cannot apply collision flags to an entity whose collision is not a mesh", false);
    // The cast relies on the type test above: a capsule treated as a mesh would have its flags
    // written to the wrong place.
    auto* m = static_cast<mesh_colgeom*>(g);
    for (pooled_string k = next_token(file, false); !at_section_end(k); k = next_token(file, false)) {
      if (is(k, "camera_collision", "CAMERA_COLLISION")) {
        // The two keywords work in opposite directions: this one sets a bit, and
        // "no_entity_collision" clears one. Bits not named in the section stay as they are.
        m->flags |= mesh_colgeom::COLLIDES_WITH_CAMERA;
      } else if (is(k, "no_entity_collision", "NO_ENTITY_COLLISION")) {
        m->flags &= ~static_cast<uint32_t>(mesh_colgeom::COLLIDES_WITH_ENTITIES);
      } else {
        bad_keyword("collision_flags", k);
      }
    }
    return true;
  }
  if (label == "collision_data:") {
    colgeom* g = get_colgeom();
    if (g == nullptr) geometry_error(*this, file, "cannot apply collision data to an entity without a collision geometry", true);
    // "capsule:" opens a block inside this section. read_capsule_block consumes that block's end
    // token, so the end seen by this loop is the section's own.
    for (pooled_string k = next_token(file, true); !at_section_end(k); k = next_token(file, true)) {
      if (k == "capsule:") {
        if (g->get_type() != colgeom::CAPSULE)
          geometry_error(*this, file, "cannot apply capsule collision data to an entity whose collision is not a capsule", false);
        read_capsule_block(*static_cast<capsule_colgeom*>(g), file);
      } else if (k == "non_character_collide" || k == "character_collide") {
        // The comparison supplies the value: "character_collide" passes true and
        // "non_character_collide" passes false. The terrain pair works the same way.
        g->set_character_collide(k == "character_collide");
      } else if (k == "non_terrain_collide" || k == "terrain_collide") {
        g->set_terrain_collide(k == "terrain_collide");
      } else {
        bad_keyword("collision_data", k);
      }
    }
    return true;
  }
  // These three old labels get their own fatal messages, which say more than the general unknown
  // chunk error.
  if (label == "targeting_flags:")
    fatal_errorf("%s: targeting_flags no longer supported. Move data into destroy_info.", file.get_filename().c_str());
  if (label == "destroy_info:")
    fatal_errorf("%s: 'destroy_info:' No longer supported. Move data into damage_interface.", file.get_filename().c_str());
  if (label == "script_objects:")
    fatal_errorf("%s: script object attach is no longer supported", file.get_filename().c_str());
  if (label == "action_flags:") {
    // Keywords only set bits here; the section has none that clears one.
    for (pooled_string k = next_token(file, false); !at_section_end(k); k = next_token(file, false)) {
      if (is(k, "actionable", "ACTIONABLE")) {
        flag_word2 |= F2_ACTIONABLE;
      } else if (is(k, "use_facing", "USE_FACING")) {
        flag_word2 |= F2_USE_FACING;
      } else {
        bad_keyword("action_flags", k);
      }
    }
    return true;
  }
  if (label == "entity_flags:") {
    for (pooled_string k = next_token(file, true); !at_section_end(k); k = next_token(file, true)) {
      if (k == "walkable") {
        set_walkable(true);
        flag_word2 |= F2_FILE_WALKABLE;
      } else if (k == "noncrawl") {
        flag_word2 |= F2_NONCRAWL;
      } else if (k == "smallcrawl") {
        flag_word2 |= F2_SMALLCRAWL;
      } else if (k == "mustcrawl") {
        flag_word2 |= F2_MUSTCRAWL;
      } else if (k == "cover") {
        flag_word2 |= F2_COVER;
      } else if (k == "ai_see_thru" || k == "non_block_los") {
        // Two spellings for one bit, so either has the same effect.
        flag_word2 |= F2_AI_SEES_THROUGH;
      } else if (k == "beamable") {
        // The same bit can also be set by "beamable" in the "scan_flags:" section.
        flag_word2 |= F2_BEAMABLE;
      } else if (k == "special_target") {
        flag_word2 |= F2_SPECIAL_TARGET;
      } else if (k == "dont_optimize") {
        set_ext_flags(F2_DONT_OPTIMISE, true);
      } else {
        bad_keyword("entity_flags", k);
      }
    }
    return true;
  }
  if (label == "scan_flags:") {
    for (pooled_string k = next_token(file, false); !at_section_end(k); k = next_token(file, false)) {
      if (is(k, "scanable", "SCANABLE")) {
        // Without a mesh the keyword is dropped with a warning and the rest of the section is
        // still read.
        if (get_mesh() != nullptr) {
          flag_word2 |= F2_SCANABLE;
        } else {
          warningf("%s: %s: entity must have mesh visrep to be set as SCANABLE%s", file.get_name().c_str(),
                   id.get_name().c_str(),
                   is_a_conglomerate() ? "\n\nThis entity is a conglomerate. It needs a visrep for the root node." : "");
        }
      } else if (is(k, "beamable", "BEAMABLE")) {
        flag_word2 |= F2_BEAMABLE;
      } else {
        bad_keyword("scan_flags", k);
      }
    }
    return true;
  }
  if (label == "door_flags:") {
    for (pooled_string k = next_token(file, false); !at_section_end(k); k = next_token(file, false)) {
      if (is(k, "is_door", "IS_DOOR")) {
        set_is_door(true);
      } else if (is(k, "open", "OPEN")) {
        // A door can only be marked open here. With no "open" keyword, the closed state stays what
        // it was before the section.
        set_door_closed(false);
      } else {
        bad_keyword("door_flags", k);
      }
    }
    return true;
  }
  if (label == "min_detail:") {
    int32_t detail;
    file.read_int(detail);
    if (detail < 0 || detail > 2) fatal_error_cstr("Bad min_detail value");
    // The section holds a single number, so the next token must be its end.
    pooled_string k = next_token(file, false);
    if (!at_section_end(k)) bad_keyword("min_detail", k);
    return true;
  }
  if (label == "lighting:") {
    for (pooled_string k = next_token(file, false); !at_section_end(k); k = next_token(file, false)) {
      if (k == "max_lights") {
        uint32_t n = 1;
        file.read_uint(n);
        // The number is read even when the entity has no light set. Left unread, it would be taken
        // for the next keyword and end in an error.
        if (get_light_set() != nullptr) set_max_lights(n);
      } else if (k == "use_ambient") {
        flag_word3 |= F3_USE_AMBIENT;
      } else {
        bad_keyword("lighting", k);
      }
    }
    return true;
  }
  if (label == "sound_interface:") {
    need(hooks.sound_read, file, "sound_interface:")(*this, file, label);
    return true;
  }
  if (label == "items:") {
    int n = 0;
    // Each token is the name of an item to create. The count makes the ids: for an entity CRATE
    // the items become INV_CRATE0, INV_CRATE1 and so on.
    for (pooled_string k = next_token(file, false); !at_section_end(k); k = next_token(file, false), ++n) {
      const entity_id item_id(pooled_string::format("INV_%s%d", id.get_name().c_str(), n));
      entity* item = create_from_file(k, item_id, 0, file);
      // Checked before add_item, so a name that creates nothing or something other than an item
      // stops the load and names the file.
      if (item == nullptr || !item->is_an_item())
        fatal_errorf("%s: items: '%s' is not an item", file.get_name().c_str(), k.c_str());
      add_item(item);
    }
    return true;
  }
  if (label == "flags:") {
    for (pooled_string k = next_token(file, false); !at_section_end(k); k = next_token(file, false)) {
      if (k == "cast_shadow") {
        flag_word1 |= F1_HIRES_SHADOW;
      } else if (k == "remove_backface_cull") {
        gfxMesh* m = get_mesh();
        if (m == nullptr) {
          debug_print("useless 'remove_backface_cull' flag found");
          // An entity without a mesh gets only a debug message; the other keywords of the section
          // still apply.
          continue;
        }
        // Clears the one bit in each section's material, so flags of 0x801 become 0x1. Sections
        // without a material are passed over.
        for (uint32_t i = 0; i < m->section_count && m->sections != nullptr; ++i)
          if (gfxMaterial* material = m->sections[i].material) material->flags &= ~backface_cull;
      } else {
        fatal_errorf("unknown label found in flags: '%s'", k.c_str());
      }
    }
    return true;
  }
  if (label == "non_ai_weapons:") {
    for (pooled_string k = next_token(file, false); !at_section_end(k); k = next_token(file, false)) {
      // Creation and the messages use an upper-case copy of the name, so the file may write it in
      // either case.
      pooled_string name = k;
      name.to_upper();
      entity* w = create_from_file(name, next_unique_id(), 0x81, file);
      if (w == nullptr || w->flavor != entity_flavor::ITEM)
        fatal_errorf("Entity weapon: entity %s is not an item", name.c_str());
      carried_item* weapon = as_carried_item(w);
      // The flavor, the carried_item conversion and the handheld test must all succeed before
      // item_flags is touched. Each failure is fatal and names the weapon.
      if (weapon == nullptr || !w->is_a_handheld_item())
        fatal_errorf("Entity weapon: entity %s is not an handheld item", name.c_str());
      w->set_default_active();
      // Set before add_item, so the weapon already carries both bits when the entity takes it.
      weapon->item_flags |= carried_item::BRAIN_WEAPON | carried_item::NON_AI_WEAPON;
      const bool added = add_item(w);
      if (w->is_a_gun() && world_entity_lists::instance != nullptr)
        world_entity_lists::instance->add_always_active_entity(w);
      if (!added) {
        warningf("%s: brain weapon '%s' added more than once to entity '%s'", file.get_name().c_str(), name.c_str(),
                 id.get_name().c_str());
      } else {
        // Only a weapon that add_item accepted is drawn. hide comes after draw, so hiding has the
        // last word.
        weapon->draw(true);
        weapon->hide();
      }
    }
    return true;
  }
  // No label matched, and nothing after the label has been read.
  return false;
}

}  // namespace zv
