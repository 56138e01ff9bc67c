#pragma once
// entity_file_hooks: what the entity's file readers (entity files, extension files, instance
// sections, clones) ask of the libraries above the entity base: the entity maker, and the
// components whose classes live there (physics, animation table, damage, sound).
//
// Rules of the room:
// - Each library installs its own entries when it starts: the entity maker installs
//   create_from_file and the physical interface's three; the animation, damage and sound
//   components theirs. Installing replaces exactly the entries given (set_entity_file_hooks takes a
//   whole table; merge_entity_file_hooks keeps what it leaves null); removing takes out exactly the
//   entries given that are still in place; scoped_entity_file_hooks puts back what was there.
// - A section whose component has no entry cannot be read: a fatal report names the file and
//   the section.
// - The "make when missing" entries answer the entity's existing component unchanged.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/math/po.h"

namespace zv {

class chunk_file;
class entity;
class entity_id;
class sound_group_table;  // the sound code's groups with their map by name

struct entity_file_hooks {
  // The entity maker: makes (or clones) the entity of the named file and files it in the world.
  entity* (*create_from_file)(const pooled_string& name, const entity_id& id, const po& placement,
                              uint32_t creation_flags) = nullptr;

  // The physical interface made for a "physics:" section or a prototype (made when missing:
  // enabled, gravity, mass 1.0, the entity no longer stationary); the section's reader; the copy of
  // a prototype's settings into e's (which exists).
  void (*make_file_physical)(entity& e) = nullptr;
  void (*read_physics)(entity& e, chunk_file& file) = nullptr;
  void (*copy_physical_settings)(entity& e, const entity& prototype) = nullptr;

  // The animation table: made when missing; a table file loaded into it (append: added to what it
  // holds); a prototype's table shared (made when missing).
  void (*make_anim)(entity& e) = nullptr;
  void (*anim_load_file)(entity& e, const pooled_string& name, bool append) = nullptr;
  void (*anim_share_table)(entity& e, const entity& prototype) = nullptr;

  // The damage component: made when missing, then the section read (label: the section's label,
  // empty for an instance section); a prototype's settings copied (made when missing).
  void (*damage_read)(entity& e, chunk_file& file, const pooled_string& label) = nullptr;
  void (*damage_copy_from)(entity& e, const entity& prototype) = nullptr;

  // The sound component: as the damage component; a prototype's sound groups shared.
  void (*sound_read)(entity& e, chunk_file& file, const pooled_string& label) = nullptr;
  void (*sound_share_groups)(entity& e, const entity& prototype) = nullptr;
  // A "sound_groups:" block (the scene's surface types) read into groups, made when null; the
  // groups of a block read again are added. free_sound_groups gives the table up.
  void (*read_sound_groups)(chunk_file& file, sound_group_table*& groups) = nullptr;
  void (*free_sound_groups)(sound_group_table* groups) = nullptr;
};

namespace entity_file_detail {
inline entity_file_hooks installed_hooks;
}
inline void set_entity_file_hooks(const entity_file_hooks& hooks) { entity_file_detail::installed_hooks = hooks; }
// Installs the entries of hooks that are not null, replacing what those entries held; the others
// stay as they are.
void merge_entity_file_hooks(const entity_file_hooks& hooks);
// Takes out the entries of hooks that are not null and still installed (an entry another library
// has put in since stays).
void remove_entity_file_hooks(const entity_file_hooks& hooks);
inline const entity_file_hooks& get_entity_file_hooks() { return entity_file_detail::installed_hooks; }

// Installs the entries of a table for one scope and puts back, at its end, what each of them held
// before (tests, and a maker that lives shorter than the program).
class scoped_entity_file_hooks {
public:
  explicit scoped_entity_file_hooks(const entity_file_hooks& hooks);
  ~scoped_entity_file_hooks();
  scoped_entity_file_hooks(const scoped_entity_file_hooks&) = delete;
  scoped_entity_file_hooks& operator=(const scoped_entity_file_hooks&) = delete;

private:
  entity_file_hooks installed_;
  entity_file_hooks saved_;
};

// While it lives, fatal reports and warnings name the entity file being read (the context stack's
// top). Nothing without a context stack.
class entity_file_context {
public:
  explicit entity_file_context(const pooled_string& file_name);
  ~entity_file_context();
  entity_file_context(const entity_file_context&) = delete;
  entity_file_context& operator=(const entity_file_context&) = delete;

private:
  bool pushed_;
};

}  // namespace zv
