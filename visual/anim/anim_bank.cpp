/*
 * Keeps animation images in a map under their upper-cased base name. A load reads the file into a
 * buffer, fixes it up in place and builds a tree over the same bytes, so tree and buffer share one
 * entry and are freed together. Lookups by name all go through one key function, while retain and
 * release find their entry by scanning for the tree's address.
 */
#include "visual/anim/anim_bank.h"

#include "core/base/context_stack.h"
#include "core/base/debug_print.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"

namespace zv {

level_anim_bank::level_anim_bank() { current_ = this; }

level_anim_bank::~level_anim_bank() {
  for (auto& [key, e] : entries_) {
    delete e.tree;
    mem_free(e.image);
  }
  entries_.clear();
  if (current_ == this) current_ = nullptr;
}

pooled_string level_anim_bank::key_of(const pooled_string& path) {
  path_parts parts;
  split_path(parts, path);
  parts.name.to_upper();
  return parts.name;
}

bool level_anim_bank::load(const pooled_string& path) {
  path_parts parts;
  split_path(parts, path);
  parts.extension = pooled_string(get_anim_list_ext());
  // The file as asked for, for the reports of its fix-up (which name the animation).
  const pooled_string file_name = parts.directory + parts.name + parts.extension;
  // The upper-cased name is both the map key and the name opened, so "walk" and "Walk" meet in one
  // entry.
  parts.name.to_upper();
  if (entries_.find(parts.name) != entries_.end()) return true;
  file_manager* files = file_manager::instance;
  if (files == nullptr) return false;
  const int32_t handle = files->open_parts(parts);
  if (handle < 0) return false;
  const int32_t size = files->get_size(handle);
  // A size of zero or less still gets a one-byte block; length then stays 0 and the fix-up is what
  // judges the empty input.
  auto* image = static_cast<uint8_t*>(mem_alloc(size > 0 ? size : 1));
  const int32_t got = size > 0 ? files->read(handle, image, size) : 0;
  files->close(handle);  // before the fix-up, which may end in a fatal report
  const uint32_t length = got > 0 ? static_cast<uint32_t>(got) : 0;
  // A fatal report that returns (a test's or harness's trap) leaves nothing behind.
  struct holder {
    uint8_t* bytes;
    ~holder() { mem_free(bytes); }
  } held{image};
  {
    const context_guard reading(file_name);
    entity_track_tree::fix_up(image, length, parts.name);
  }
  entry e;
  e.tree = new entity_track_tree(image, length, parts.name);
  e.image = image;
  // The entry owns the bytes from here on. Left set, the holder would free them on return, under
  // the tree that reads them.
  held.bytes = nullptr;
  entries_.emplace(parts.name, e);
  return true;
}

entity_track_tree* level_anim_bank::acquire(const pooled_string& name) {
  auto it = entries_.find(key_of(name));
  if (it == entries_.end()) return nullptr;
  entry& e = it->second;
  if (e.tree == nullptr && !e.held_for_level) return nullptr;
  ++e.references;
  return e.tree;
}

level_anim_bank::entry* level_anim_bank::entry_of(const entity_track_tree* tree) {
  if (tree == nullptr) return nullptr;
  for (auto& [key, e] : entries_) {
    if (e.tree == tree) return &e;
  }
  return nullptr;
}

void level_anim_bank::retain(const entity_track_tree* tree) {
  if (entry* e = entry_of(tree)) ++e->references;
}

void level_anim_bank::release(const entity_track_tree* tree) {
  entry* e = entry_of(tree);
  if (e == nullptr) {
    debug_print("anim_bank::release: image not in the bank");
    return;
  }
  // The count is tested as it was before the decrement, so the step from 1 to 0 is the one that
  // can free.
  if (e->references-- == 1 && !e->held_for_level) {
    delete e->tree;
    e->tree = nullptr;
    mem_free(e->image);
    e->image = nullptr;
  }
}

bool level_anim_bank::is_loaded(const pooled_string& name) const { return entries_.find(key_of(name)) != entries_.end(); }

const level_anim_bank::entry* level_anim_bank::find(const pooled_string& name) const {
  auto it = entries_.find(key_of(name));
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace zv
