#pragma once
// entity_grid: one region list's entries filed in a uniform grid by position, so that a question
// about a sphere or a segment reads the cells it can reach instead of every entry of the list. The
// collision pass finds a mover's partners through such grids, and the world queries their
// candidates while an index is open (world_queries.h). entity_grid_set keeps the grids of one such
// use, files each list the first time it is read and files again every entity reported moved.
//
// Rules of the room:
// - A grid narrows, never decides: it yields every entry whose sphere (its position and the reach
//   the grid's user gives it) the question's sphere or segment may touch, and some more, ascending
//   and once each; the user applies its own tests to them, in list order, as a walk over the whole
//   list would. An entry left out would have failed the user's distance test. The grid keeps where
//   it filed each entry and with what reach, and culls by them with a margin wider than any
//   difference of rounding, so the entries out of reach cost no read of their entity.
// - An entry without a finite position, or whose reach is not at most the grid's bound (a reach
//   that is not a number included: the user's way to say "never culled"), is yielded for every
//   question; a question without finite numbers, or one reaching more cells than the list holds
//   entries, is not narrowed (gather answers false and the user walks the whole list).
// - Valid while the list it was filed from is unchanged and nothing filed moved unreported: a list
//   that changed size or storage is filed again before it is read, and the user reports every move
//   (entity_grid_set::moved), a change of an entry's reach among them. The same entries in the same storage are taken for an unchanged list,
//   so the user must not refile entities in its regions while its grids are held.
// - Where the entries stand in a box of few more cells than entries (a crowd, a room of crates),
//   the cells are one table over that box and each cell's entries one run in list order, as the
//   first filing left them: a question reads its cells by place and their entries in order. An
//   entry filed again later leaves its run and joins its cell's chain (kept by key outside the
//   box), so moves cost no refiling of the runs.
// - Main thread only.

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
  // A key beside its value: a look-up reads one cache line.
  struct slot {
    uint64_t key;
    int32_t value;
  };
  size_t slot_of(uint64_t key) const;
  void grow();

  node_vector<slot> slots_;
  size_t used_ = 0;
};

class entity_grid {
public:
  // Entries the grid leaves aside (never yielded): the user skips them whatever their place.
  using skip_fn = bool (*)(const entity*);
  // How far from its position an entry can be touched; not a number: from anywhere.
  using reach_fn = float (*)(entity*);

  // Files every entry of list, nulls and those skip answers left aside (skip may be null).
  void build(std::span<entity* const> list, skip_fn skip, reach_fn reach);
  // Files the entry at index again where its entity stands now.
  void refile(uint32_t index);
  // The entries that may reach the sphere (centre, radius), into out (emptied first). False when
  // the user walks the whole list instead.
  bool gather(const vector3d& centre, float radius, node_vector<uint32_t>& out) const;
  // The entries that may reach the segment from start to end, as gather.
  bool gather_segment(const vector3d& start, const vector3d& end, node_vector<uint32_t>& out) const;
  // Whether list is the one filed (same entries, same place).
  bool filed_from(std::span<entity* const> list) const {
    return list.data() == list_.data() && list.size() == list_.size();
  }
  // Whether the entry at index is filed (not null, not left aside).
  bool is_filed(uint32_t index) const;

private:
  static constexpr int32_t none = -1;

  bool cell_key(const vector3d& p, uint64_t& key) const;
  // The first entry of a cell's chain (none for an empty cell), and the same to be written: the
  // cells of the box the first filing held are a dense table, those outside it (where moves take
  // entries) the key table's.
  int32_t head_of(uint64_t key) const;
  int32_t& head_for(uint64_t key);
  bool in_dense(uint64_t key, size_t& slot) const;
  void link(uint32_t index);
  void unlink(uint32_t index);
  void pack_runs();
  // A question put to the grid: the sphere (a, radius), or the segment a .. b (read_cells<true>)
  // (its unit direction and length beside it), with the margin that widens every entry's reach.
  struct question {
    vector3d a, b;
    float radius;
    float margin;
    vector3d unit;
    float length;
  };
  // Where an entry in a cell was filed and its reach there, beside the chains, so that a question
  // passes over the entries out of its reach without reading their entities.
  struct filed_place {
    float x, y, z, reach;
    int32_t next;  // the next entry of its cell's chain
  };
  // An entry as the dense box's first filing left it, in a run of its cell's entries: read in
  // order, without following chains. An entry filed again since is dead there (x not a number)
  // and found on its cell's chain instead.
  struct packed_place {
    float x, y, z, reach;
    uint32_t index;
  };
  // The entries of the cells of the box low .. high (cell coordinates, inclusive) that the question
  // may reach, onto out.
  template <bool Segment>
  void read_cells(const int64_t low[3], const int64_t high[3], const question& q, node_vector<uint32_t>& out) const;
  // The cell coordinates of the box about the point range lo .. hi widened by margin on each axis;
  // answers how many cells it holds.
  double cell_box(const float lo[3], const float hi[3], float margin, int64_t low[3], int64_t high[3]) const;
  void finish(node_vector<uint32_t>& out) const;

  std::span<entity* const> list_;
  reach_fn reach_ = nullptr;
  float reach_bound_ = 0.0f;  // the largest reach of the entries filed in cells
  float cell_ = 1.0f;
  float inverse_cell_ = 1.0f;
  key_table cells_;                  // cell key -> first entry of the cell's chain, outside the dense box
  node_vector<int32_t> dense_;       // the first entry of each cell of the dense box, z fastest
  int64_t dense_low_[3] = {0, 0, 0}; // the dense box's lowest cell
  int64_t dense_size_[3] = {0, 0, 0};
  node_vector<uint32_t> run_start_;    // per dense cell and one more: where its run of packed_ starts
  node_vector<packed_place> packed_;   // the dense box's entries by cell, as first filed
  node_vector<uint32_t> packed_at_;    // per entry: its place in packed_, or ~0 (on a chain, or none)
  node_vector<int32_t> prev_;        // per entry: the previous of its cell's chain (none: the first)
  node_vector<uint64_t> key_of_;     // per entry: its cell, ~0 for none or everywhere
  node_vector<filed_place> places_;  // per entry in a cell: where it was filed, the next in its cell
  node_vector<uint32_t> everywhere_; // entries yielded for every question, ascending
  node_vector<float> reaches_;       // scratch of build
};

// The grids of one use (the lists it reads while its entities hold still or report their moves),
// each known by a key of the user's choice.
class entity_grid_set {
public:
  entity_grid_set(entity_grid::skip_fn skip, entity_grid::reach_fn reach) : skip_(skip), reach_(reach) {}

  // Forgets every grid (the entities they hold may go away).
  void clear();
  // The grid of list, known by key: filed at the positions of the moment the first time it is
  // asked for, and again when the list changed since.
  const entity_grid& grid_for(uint64_t key, std::span<entity* const> list);
  // e and every entity below it were moved: each is filed again in every grid that holds it.
  // Answers whether e has an entity below it.
  bool moved(entity* e);

private:
  struct place {
    int32_t grid;
    uint32_t index;
    int32_t next;  // the entity's next place, -1 for none
  };

  entity_grid::skip_fn skip_;
  entity_grid::reach_fn reach_;
  node_vector<entity_grid> grids_;
  size_t grids_used_ = 0;
  key_table grid_of_;    // key -> grid
  key_table places_of_;  // entity -> its first place
  node_vector<place> places_;
  node_vector<entity*> family_;
};

}  // namespace zv
