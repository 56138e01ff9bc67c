#pragma once
// The collision pass's partner search: where the second pass of entity contacts looks for the
// partners of a mover in one region. The region's collision list is filed, once per pass and only
// for the regions a mover reaches, in a uniform grid by position; a mover's sphere then reads the
// cells it can reach instead of every entry of the list. The pass moves entities as it goes, and
// every move is filed again at once, so the grid always holds the positions of the moment.
//
// Rules of the room:
// - The grid narrows, never decides: it yields every entry whose sphere the mover's may reach
//   (and some more), in list order, and the pass applies to them the same tests, in the same
//   order, as a walk over the whole list; entries it leaves out would have failed the sphere test.
//   Results are the same to the bit, pairs and order of contacts alike.
// - An entry without a finite position, or with a radius beyond the region's cell size, is yielded
//   for every mover; a mover without a finite sphere, or one reaching more cells than the list
//   holds entries, walks the whole list.
// - Valid while the list it was filed from is unchanged: the pass refiles no entity; a list that
//   changed anyway is filed again before it is read.
// - Main thread only, inside the collision pass.

#include <cstdint>
#include <span>

#include "core/base/memory.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;

// A table of 64-bit keys (never ~0) to ints, open addressing, grown at half full.
class key_table {
public:
  void reset(size_t expected);
  // The value of key, or null when absent.
  const int32_t* find(uint64_t key) const;
  // The value of key, made with fresh when absent.
  int32_t& get(uint64_t key, int32_t fresh);
  size_t size() const { return used_; }

private:
  size_t slot_of(uint64_t key) const;
  void grow();

  node_vector<uint64_t> keys_;
  node_vector<int32_t> values_;
  size_t used_ = 0;
};

class partner_grid {
public:
  // Files every entry of list, nulls and static entities left aside (the pass skips them whatever
  // their place: static_entry answers which they are).
  void build(std::span<entity* const> list, bool (*static_entry)(const entity*));
  // Files the entry at index again where its entity stands now.
  void refile(uint32_t index);
  // The indices of the entries whose sphere may reach the sphere (centre, radius), ascending,
  // into out (emptied first). False when the mover walks the whole list instead.
  bool gather(const vector3d& centre, float radius, node_vector<uint32_t>& out) const;
  // Whether list is the one filed (same entries, same place).
  bool filed_from(std::span<entity* const> list) const {
    return list.data() == list_.data() && list.size() == list_.size();
  }
  // Whether the entry at index is filed (not null, not static).
  bool is_filed(uint32_t index) const;
  std::span<entity* const> list() const { return list_; }
  float cell_size() const { return cell_; }

private:
  static constexpr int32_t none = -1;

  bool cell_key(const vector3d& p, uint64_t& key) const;
  void link(uint32_t index);
  void unlink(uint32_t index);

  std::span<entity* const> list_;
  float radius_bound_ = 0.0f;  // the largest radius of the entries filed in cells
  float cell_ = 1.0f;
  float inverse_cell_ = 1.0f;
  key_table cells_;                  // cell key -> first entry of the cell's chain
  node_vector<int32_t> next_;        // per entry: the next of its cell's chain
  node_vector<int32_t> prev_;        // per entry: the previous (none: the cell's first)
  node_vector<uint64_t> key_of_;     // per entry: its cell, ~0 for none or everywhere
  node_vector<uint32_t> everywhere_; // entries yielded for every mover, ascending
  node_vector<float> radii_;         // scratch of build
};

namespace collision_pass_testing {

// How the second pass finds a mover's partners: through the grid, or by walking the whole list
// (the reference the grid is held to).
enum class partner_search { grid, whole_list };
void set_partner_search(partner_search search);
partner_search get_partner_search();

// Called with every pair that reaches the narrow test, in order (null: nothing).
inline void (*pair_observer)(entity* first, entity* second) = nullptr;

}  // namespace collision_pass_testing

}  // namespace zv
