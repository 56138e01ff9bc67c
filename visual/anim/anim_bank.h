#pragma once
// level_anim_bank: the world's bank of animation images (the anim_bank of visual_services.h), kept
// by the upper-cased base name of their path with reference counts.
//
// Rules of the room:
// - The world makes the bank with its level and deletes it with the level; while it lives it is
//   the current bank, through which the entity system's load and acquire reach it. Without one
//   they answer false and null.
// - A load reads the file through the file manager into memory of the bank's own (a package may
//   map its files read-only, and the fix-up writes), fixes it up and keeps it until the bank goes:
//   every entry a load makes is held for the level, whatever its count.
// - The key ignores the folder, the extension and the case: two files of one base name in
//   different folders share the entry of the first one loaded.
// - Counts go up with acquire and down with release; a release of an image no entry holds (a
//   scene animation's own) does nothing.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "visual/anim/track_tree.h"
#include "visual/visual_services.h"

namespace zv {

class level_anim_bank final : public anim_bank {
public:
  struct entry {
    bool held_for_level = true;  // freed only with the bank
    int32_t references = 0;
    entity_track_tree* tree = nullptr;  // null once freed
    uint8_t* image = nullptr;           // the bytes the tree reads (mem_alloc)
  };

  // Becomes the current bank.
  level_anim_bank();
  // Frees every image; the current bank is none afterwards when it was this one.
  ~level_anim_bank() override;

  // Makes sure the animation named by path's base name is in the bank: the file folder + base name
  // + ".anml" is read and fixed up when it is not. False when the file is missing.
  bool load(const pooled_string& path);
  // The image of that base name with one reference more, or null when it was never loaded.
  entity_track_tree* acquire(const pooled_string& name);
  // A reference more to an image of the bank (nothing for another one).
  void retain(const entity_track_tree* tree);
  // A reference less to the entry holding the image; nothing for an image no entry holds.
  void release(const entity_track_tree* tree);
  bool is_loaded(const pooled_string& name) const;
  // The entry of that base name, or null.
  const entry* find(const pooled_string& name) const;

  static level_anim_bank* current() { return current_; }

private:
  static pooled_string key_of(const pooled_string& path);
  entry* entry_of(const entity_track_tree* tree);

  node_map<pooled_string, entry> entries_;
  static inline level_anim_bank* current_ = nullptr;
};

}  // namespace zv
