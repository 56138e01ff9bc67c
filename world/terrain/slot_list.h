#pragma once
// slot_list: the registers of a region. A list of pointers whose places never move: a removal nulls
// its place, an insertion takes the lowest null place (appending when there is none), and no
// pointer is listed twice.
//
// Rules of the room:
// - Filing and removal cost the same however long the list is: an index from each listed pointer
//   to its place (an open-addressed table, so a look-up is one or two cache lines) answers whether
//   and where it is listed, and a summary of the null places (one bit per place, and above each
//   level of 64-bit words one bit per word telling whether it has a bit set) finds the lowest null
//   place with one word read per level.
// - The places read as a span, nulls included, in place order; the span stays valid until the list
//   changes. A null pointer is never filed and never found.
// - Main thread only.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "core/base/memory.h"

namespace zv {

// Where each pointer of a list is: linear probing in a power-of-two table at most half full, and
// removal by shifting the entries after it back (no tombstones, so long use never slows it down).
class place_index {
public:
  static constexpr uint32_t none = UINT32_MAX;

  // The pointer's place, or none.
  uint32_t find(const void* key) const {
    if (count_ == 0) return none;
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return slots_[i].place;
      if (!slots_[i].key) return none;
    }
  }
  // Records the pointer's place unless it has one; answers whether it was recorded.
  bool insert(const void* key, uint32_t place);
  // Forgets the pointer; answers its place, or none.
  uint32_t erase(const void* key);
  void clear() {
    slots_.clear();
    count_ = 0;
    mask_ = 0;
  }

private:
  struct slot {
    const void* key;
    uint32_t place;
  };
  size_t home(const void* key) const {
    // Fibonacci hashing of the address (its low bits are alignment and say little).
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  void grow();

  node_vector<slot> slots_;
  size_t count_ = 0;
  size_t mask_ = 0;
};

// Which places of a list are free, lowest first.
class free_place_set {
public:
  static constexpr uint32_t none = UINT32_MAX;

  void insert(uint32_t place);
  void erase(uint32_t place);
  // The lowest free place, or none.
  uint32_t lowest() const;
  bool empty() const { return levels_.empty() || levels_.back()[0] == 0; }
  void clear() { levels_.clear(); }

private:
  // Room for the word of this place at level 0 and for the words above it.
  void make_room(uint32_t place);

  // levels_[0] holds one bit per place; each level above one bit per word of the level below. The
  // top level is a single word.
  node_vector<node_vector<uint64_t>> levels_;
};

template <class T>
class slot_list {
public:
  // Files p unless it is listed (or null); answers whether it was filed.
  bool add(T* p) {
    if (!p) return false;
    const uint32_t hole = holes_.lowest();
    const uint32_t place = hole != free_place_set::none ? hole : static_cast<uint32_t>(places_.size());
    if (!where_.insert(p, place)) return false;
    if (hole != free_place_set::none) {
      places_[hole] = p;
      holes_.erase(hole);
    } else {
      places_.push_back(p);
    }
    return true;
  }
  // Nulls p's place; answers whether it was listed.
  bool remove(T* p) {
    const uint32_t place = p ? where_.erase(p) : place_index::none;
    if (place == place_index::none) return false;
    places_[place] = nullptr;
    holes_.insert(place);
    return true;
  }
  bool contains(T* p) const { return p && where_.find(p) != place_index::none; }
  void clear() {
    places_.clear();
    where_.clear();
    holes_.clear();
  }
  // The list filed afresh with these, in order.
  slot_list& operator=(std::initializer_list<T*> items) {
    clear();
    for (T* p : items) add(p);
    return *this;
  }

  // The places, nulls included.
  operator std::span<T* const>() const { return places_; }
  size_t size() const { return places_.size(); }
  bool empty() const { return places_.empty(); }
  T* operator[](size_t i) const { return places_[i]; }
  T* back() const { return places_.back(); }
  auto begin() const { return places_.cbegin(); }
  auto end() const { return places_.cend(); }

private:
  node_vector<T*> places_;
  place_index where_;
  free_place_set holes_;
};

inline bool place_index::insert(const void* key, uint32_t place) {
  if (2 * (count_ + 1) > slots_.size()) grow();
  size_t i = home(key);
  for (; slots_[i].key; i = (i + 1) & mask_) {
    if (slots_[i].key == key) return false;
  }
  slots_[i] = {key, place};
  ++count_;
  return true;
}

inline uint32_t place_index::erase(const void* key) {
  if (count_ == 0) return none;
  size_t i = home(key);
  for (; slots_[i].key != key; i = (i + 1) & mask_) {
    if (!slots_[i].key) return none;
  }
  const uint32_t place = slots_[i].place;
  // Close the gap: an entry after it moves back into it unless its home lies after the gap (in
  // the run's cyclic order), where a search for it would stop short at the gap.
  for (size_t j = (i + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
    const size_t k = home(slots_[j].key);
    if (((j - k) & mask_) >= ((j - i) & mask_)) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = {nullptr, 0};
  --count_;
  return place;
}

inline void place_index::grow() {
  node_vector<slot> old(std::max<size_t>(16, 2 * slots_.size()), slot{nullptr, 0});
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  for (const slot& s : old) {
    if (!s.key) continue;
    size_t i = home(s.key);
    while (slots_[i].key) i = (i + 1) & mask_;
    slots_[i] = s;
  }
}

inline void free_place_set::make_room(uint32_t place) {
  if (levels_.empty()) levels_.emplace_back(1, 0);
  size_t words = place / 64 + 1;
  for (size_t level = 0;; ++level) {
    node_vector<uint64_t>& here = levels_[level];
    if (here.size() < words) here.resize(words, 0);
    if (here.size() == 1) return;
    words = (here.size() + 63) / 64;
    if (level + 1 == levels_.size()) {
      // A new top level: one bit for each word below that has a free place.
      node_vector<uint64_t> above(words, 0);
      for (size_t w = 0; w < here.size(); ++w) {
        if (here[w] != 0) above[w / 64] |= uint64_t{1} << (w % 64);
      }
      levels_.push_back(std::move(above));
    }
  }
}

inline void free_place_set::insert(uint32_t place) {
  make_room(place);
  size_t at = place;
  for (node_vector<uint64_t>& level : levels_) {
    uint64_t& word = level[at / 64];
    const bool had_any = word != 0;
    word |= uint64_t{1} << (at % 64);
    if (had_any) return;
    at /= 64;
  }
}

inline void free_place_set::erase(uint32_t place) {
  size_t at = place;
  for (node_vector<uint64_t>& level : levels_) {
    if (at / 64 >= level.size()) return;
    uint64_t& word = level[at / 64];
    word &= ~(uint64_t{1} << (at % 64));
    if (word != 0) return;
    at /= 64;
  }
}

inline uint32_t free_place_set::lowest() const {
  if (empty()) return none;
  size_t at = 0;
  for (size_t level = levels_.size(); level-- > 0;) {
    at = at * 64 + static_cast<size_t>(std::countr_zero(levels_[level][at]));
  }
  return static_cast<uint32_t>(at);
}

}  // namespace zv
