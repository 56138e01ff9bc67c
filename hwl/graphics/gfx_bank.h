#pragma once
// gfx_bank: the renderer's ordered dictionary of name keys, one for textures and one for meshes.
//
// Rules of the room:
// - A skip list (Pugh): entries ordered by their keys compared as C strings of at most 32
//   characters, each with 1 to 16 forward links. A new entry's extra levels are the number of
//   consecutive 2-bit draws that are all zero (at most 15), the draws taken two bits at a time from
//   the C run time's generator, seven per value; the list's top level grows by at most one per
//   insertion. Each bank runs that generator on a state of its own (seeded 1): what a level loads
//   leaves the program's random sequence alone, so a demo replays the same after any other load. A terminal entry (31 bytes 0xFF and a zero) ends every level; the walks stop at it
//   by identity, so even a key that compares above it (32 bytes 0xFF) stays inside the list.
// - Every entry carries a reference count: inserting an existing key counts it once more and keeps
//   the entry's record; removing counts down and unlinks at 0.
// - Entries and the head come from the renderer's allocation services (alignment 4).
// - Main thread only.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"

namespace zv {

class gfx_bank {
public:
  static constexpr int max_links = 16;

  struct entry {
    gfxNameKey key;
    void* record;
    int32_t count;
    int32_t links;  // forward links this entry has (1..16)
    entry* forward[1];  // `links` of them
  };

  gfx_bank();   // empty: the head's 16 links point at the terminal entry
  ~gfx_bank();  // frees the head and the terminal entry; every entry must have been removed
  gfx_bank(const gfx_bank&) = delete;
  gfx_bank& operator=(const gfx_bank&) = delete;

  // The entry of an equal key, or null; counts are not changed.
  entry* lookup(const gfxNameKey& key) const;
  // An existing key's count grows by one (its record stays); otherwise a new entry of count 1.
  entry* insert(const gfxNameKey& key, void* record);
  // -1 when the key is absent; otherwise the count falls by one and the new count is answered; at 0
  // or below the entry is unlinked and freed.
  int32_t remove(const gfxNameKey& key);
  // Key order along level 0; null after the last.
  entry* first() const;
  entry* next(const entry* e) const;
  int32_t top_level() const { return level_; }

private:
  int random_level();
  // The entry at or after key on level 0, with the last entry before it on every level in update.
  entry* find_path(const gfxNameKey& key, entry** update) const;
  static int compare(const gfxNameKey& a, const gfxNameKey& b);

  entry* head_ = nullptr;
  entry* terminal_ = nullptr;
  int32_t level_ = 0;  // the highest level in use (0-based)
  uint32_t random_state_ = 1;
  int random_bits_ = 0;
  int randoms_left_ = 0;
};

}  // namespace zv
