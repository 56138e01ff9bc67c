/*
 * Keeps counted records in a skip list ordered by name key. Insertion and removal share one search
 * that collects, for each level in use, the last entry before the key, and then relink behind
 * those entries; lookup walks the same way without collecting. The head and the terminal entry
 * bound every level, so the walks need no null tests.
 */
#include "hwl/graphics/gfx_bank.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "core/base/random.h"
#include "hwl/graphics/gfx_core.h"

namespace zv {
namespace {

// The size is counted from the start of forward, so a one-link entry has room for one pointer, not
// sixteen. Reading forward[links] or beyond leaves the block.
gfx_bank::entry* make_entry(int links) {
  const size_t size = offsetof(gfx_bank::entry, forward) + sizeof(gfx_bank::entry*) * static_cast<size_t>(links);
  void* block = gfx_mem_alloc(static_cast<int32_t>(size), 4);
  std::memset(block, 0, size);
  auto* e = static_cast<gfx_bank::entry*>(block);
  e->links = links;
  return e;
}

}  // namespace

int gfx_bank::compare(const gfxNameKey& a, const gfxNameKey& b) {
  for (int i = 0; i < 32; ++i) {
    const auto x = static_cast<unsigned char>(a.bytes[i]), y = static_cast<unsigned char>(b.bytes[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

gfx_bank::gfx_bank() {
  terminal_ = make_entry(max_links);
  std::memset(terminal_->key.bytes, 0xFF, 31);
  head_ = make_entry(max_links);
  for (int i = 0; i < max_links; ++i) head_->forward[i] = terminal_;
  random_bits_ = zv_rand_step(random_state_);
  randoms_left_ = 7;
}

gfx_bank::~gfx_bank() {
  gfx_mem_free(head_);
  gfx_mem_free(terminal_);
}

// Draws of 0, 0, 2 give level 2. The refill follows the seventh draw at once, so a run of zeros
// carries on into the next value.
int gfx_bank::random_level() {
  int level = 0;
  int b;
  do {
    b = random_bits_ & 3;
    if (b == 0) ++level;
    random_bits_ >>= 2;
    if (--randoms_left_ == 0) {
      random_bits_ = zv_rand_step(random_state_);
      randoms_left_ = 7;
    }
  } while (b == 0);
  return level > max_links - 1 ? max_links - 1 : level;
}

gfx_bank::entry* gfx_bank::lookup(const gfxNameKey& key) const {
  entry* p = head_;
  for (int k = level_; k >= 0; --k)
    while (p->forward[k] != terminal_ && compare(p->forward[k]->key, key) < 0) p = p->forward[k];
  p = p->forward[0];
  return (p != terminal_ && compare(p->key, key) == 0) ? p : nullptr;
}

gfx_bank::entry* gfx_bank::find_path(const gfxNameKey& key, entry** update) const {
  entry* p = head_;
  for (int k = level_; k >= 0; --k) {
    while (p->forward[k] != terminal_ && compare(p->forward[k]->key, key) < 0) p = p->forward[k];
    update[k] = p;
  }
  return p->forward[0];
}

gfx_bank::entry* gfx_bank::insert(const gfxNameKey& key, void* record) {
  entry* update[max_links];
  entry* p = find_path(key, update);
  if (p != terminal_ && compare(p->key, key) == 0) {
    ++p->count;
    return p;
  }
  int level = random_level();
  // find_path fills update only up to the old level_, so a new top level needs head_ as its
  // predecessor. With level_ at 1 and a draw of 5, the entry goes to level 2 and gets three links.
  if (level > level_) {
    level = ++level_;
    update[level] = head_;
  }
  entry* e = make_entry(level + 1);
  e->key = key;
  e->record = record;
  e->count = 1;
  for (int k = 0; k <= level; ++k) {
    e->forward[k] = update[k]->forward[k];
    update[k]->forward[k] = e;
  }
  return e;
}

int32_t gfx_bank::remove(const gfxNameKey& key) {
  entry* update[max_links];
  entry* p = find_path(key, update);
  if (p == terminal_ || compare(p->key, key) != 0) return -1;
  if (--p->count > 0) return p->count;
  const int32_t count = p->count;
  // An entry occupies levels 0 up to its highest without gaps, so the first predecessor that
  // points elsewhere ends the loop before p's links run out.
  for (int k = 0; k <= level_ && update[k]->forward[k] == p; ++k) update[k]->forward[k] = p->forward[k];
  gfx_mem_free(p);
  while (level_ > 0 && head_->forward[level_] == terminal_) --level_;
  return count;
}

gfx_bank::entry* gfx_bank::first() const { return head_->forward[0] == terminal_ ? nullptr : head_->forward[0]; }

gfx_bank::entry* gfx_bank::next(const entry* e) const {
  return e->forward[0] == terminal_ ? nullptr : e->forward[0];
}

}  // namespace zv
