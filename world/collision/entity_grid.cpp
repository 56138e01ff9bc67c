#include "world/collision/entity_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "entity/base/entity.h"
#include "entity/base/link_interface.h"

namespace zv {

// ---- key_table ----

namespace {
constexpr uint64_t empty_key = ~0ull;
}  // namespace

void key_table::reset(size_t expected) {
  size_t capacity = 16;
  while (capacity < expected * 2) capacity <<= 1;
  slots_.assign(capacity, slot{empty_key, 0});
  used_ = 0;
}

size_t key_table::slot_of(uint64_t key) const {
  uint64_t h = key * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(h) & mask;
  while (slots_[i].key != key && slots_[i].key != empty_key) i = (i + 1) & mask;
  return i;
}

const int32_t* key_table::find(uint64_t key) const {
  if (slots_.empty()) return nullptr;
  const slot& s = slots_[slot_of(key)];
  return s.key == key ? &s.value : nullptr;
}

int32_t& key_table::get(uint64_t key, int32_t fresh) {
  if (slots_.empty() || (used_ + 1) * 2 > slots_.size()) grow();
  slot& s = slots_[slot_of(key)];
  if (s.key != key) {
    s = {key, fresh};
    ++used_;
  }
  return s.value;
}

void key_table::grow() {
  node_vector<slot> old;
  old.swap(slots_);
  reset(std::max<size_t>(used_ + 1, old.size()));
  for (const slot& s : old) {
    if (s.key != empty_key) get(s.key, s.value);
  }
}

// ---- entity_grid ----

namespace {

constexpr uint64_t unfiled_key = ~0ull;        // a null entry or one left aside: never yielded
constexpr uint64_t everywhere_key = ~0ull - 1;  // yielded for every question
constexpr uint32_t unpacked = ~0u;              // an entry not in a packed run
constexpr float cell_limit = 1048576.0f;        // cell coordinates stay within +-2^20: 21 bits each
constexpr float least_cell = 0.5f;

bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The cell coordinate of x, or false beyond the grid's reach (NaN too).
bool cell_coordinate(float x, float inverse_cell, int64_t& out) {
  const float q = std::floor(x * inverse_cell);
  if (!(std::fabs(q) < cell_limit)) return false;
  out = static_cast<int64_t>(q) + static_cast<int64_t>(cell_limit);
  return true;
}

uint64_t pack(int64_t x, int64_t y, int64_t z) {
  return (static_cast<uint64_t>(x) << 42) | (static_cast<uint64_t>(y) << 21) | static_cast<uint64_t>(z);
}

float largest_magnitude(const vector3d& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

}  // namespace

bool entity_grid::cell_key(const vector3d& p, uint64_t& key) const {
  int64_t x, y, z;
  if (!cell_coordinate(p.x, inverse_cell_, x) || !cell_coordinate(p.y, inverse_cell_, y) ||
      !cell_coordinate(p.z, inverse_cell_, z)) {
    return false;
  }
  key = pack(x, y, z);
  return true;
}

void entity_grid::build(std::span<entity* const> list, skip_fn skip, reach_fn reach) {
  list_ = list;
  reach_ = reach;
  const size_t n = list.size();
  prev_.assign(n, none);
  key_of_.assign(n, unfiled_key);
  places_.resize(n);
  everywhere_.clear();
  // The cells are twice the largest reach of the usual entries; a few far larger ones (a reach over
  // four times the middle one) are yielded for every question instead of making every cell big.
  reaches_.clear();
  for (entity* e : list) {
    if (e == nullptr || (skip != nullptr && skip(e))) continue;
    const float r = reach(e);
    if (std::isfinite(r)) reaches_.push_back(std::max(r, 0.0f));
  }
  float bound = 0.0f;
  if (!reaches_.empty()) {
    const auto middle = reaches_.begin() + static_cast<std::ptrdiff_t>(reaches_.size() / 2);
    std::nth_element(reaches_.begin(), middle, reaches_.end());
    const float limit = 4.0f * std::max(*middle, least_cell / 2.0f);
    for (float r : reaches_) {
      if (r <= limit) bound = std::max(bound, r);
    }
  }
  reach_bound_ = bound;
  cell_ = std::max(2.0f * bound, least_cell);
  inverse_cell_ = 1.0f / cell_;
  // The cells of the box the entries stand in are one table when it holds few more cells than
  // entries (a crowd, a room of crates): a cell is found by its place, and neighbours in z are
  // neighbours in memory. Entries moved out of it later are kept by key.
  int64_t lo[3] = {0, 0, 0}, hi[3] = {-1, -1, -1};
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    entity* e = list[i];
    if (e == nullptr || (skip != nullptr && skip(e))) continue;
    if (!(reach(e) <= reach_bound_)) continue;
    const vector3d p = e->get_abs_position();
    int64_t c[3];
    if (!cell_coordinate(p.x, inverse_cell_, c[0]) || !cell_coordinate(p.y, inverse_cell_, c[1]) ||
        !cell_coordinate(p.z, inverse_cell_, c[2])) {
      continue;
    }
    for (int a = 0; a < 3; ++a) {
      lo[a] = any ? std::min(lo[a], c[a]) : c[a];
      hi[a] = any ? std::max(hi[a], c[a]) : c[a];
    }
    any = true;
  }
  double volume = any ? 1.0 : 0.0;
  for (int a = 0; a < 3; ++a) volume *= static_cast<double>(hi[a] - lo[a] + 1);
  dense_.clear();
  run_start_.clear();
  packed_.clear();
  packed_at_.assign(n, unpacked);
  const bool dense = any && volume <= 4.0 * static_cast<double>(n) + 64.0;
  if (dense) {
    for (int a = 0; a < 3; ++a) {
      dense_low_[a] = lo[a];
      dense_size_[a] = hi[a] - lo[a] + 1;
    }
    dense_.assign(static_cast<size_t>(volume), none);
    cells_.reset(0);
  } else {
    for (int a = 0; a < 3; ++a) dense_low_[a] = dense_size_[a] = 0;
    cells_.reset(n);
  }
  for (size_t i = 0; i < n; ++i) {
    entity* e = list[i];
    if (e == nullptr || (skip != nullptr && skip(e))) continue;
    link(static_cast<uint32_t>(i));
  }
  if (dense) pack_runs();
}

// The chains of the dense box become runs of packed_, cell by cell, each in ascending list order;
// the chains are left empty for the entries filed again later.
void entity_grid::pack_runs() {
  run_start_.assign(dense_.size() + 1, 0);
  size_t count = 0;
  for (size_t c = 0; c < dense_.size(); ++c) {
    run_start_[c] = static_cast<uint32_t>(count);
    for (int32_t i = dense_[c]; i != none; i = places_[static_cast<size_t>(i)].next) ++count;
  }
  run_start_[dense_.size()] = static_cast<uint32_t>(count);
  packed_.resize(count);
  for (size_t c = 0; c < dense_.size(); ++c) {
    // A chain runs from the last entry linked to the first: filled from the run's end.
    size_t at = run_start_[c + 1];
    for (int32_t i = dense_[c]; i != none; i = places_[static_cast<size_t>(i)].next) {
      const filed_place& f = places_[static_cast<size_t>(i)];
      packed_[--at] = {f.x, f.y, f.z, f.reach, static_cast<uint32_t>(i)};
      packed_at_[static_cast<size_t>(i)] = static_cast<uint32_t>(at);
    }
    dense_[c] = none;
  }
}

bool entity_grid::in_dense(uint64_t key, size_t& slot) const {
  const int64_t x = static_cast<int64_t>(key >> 42) - dense_low_[0];
  const int64_t y = static_cast<int64_t>((key >> 21) & 0x1fffff) - dense_low_[1];
  const int64_t z = static_cast<int64_t>(key & 0x1fffff) - dense_low_[2];
  if (x < 0 || y < 0 || z < 0 || x >= dense_size_[0] || y >= dense_size_[1] || z >= dense_size_[2]) return false;
  slot = static_cast<size_t>((x * dense_size_[1] + y) * dense_size_[2] + z);
  return true;
}

int32_t entity_grid::head_of(uint64_t key) const {
  size_t slot;
  if (in_dense(key, slot)) return dense_[slot];
  if (cells_.size() == 0) return none;
  const int32_t* head = cells_.find(key);
  return head != nullptr ? *head : none;
}

int32_t& entity_grid::head_for(uint64_t key) {
  size_t slot;
  if (in_dense(key, slot)) return dense_[slot];
  return cells_.get(key, none);
}

void entity_grid::link(uint32_t index) {
  entity* e = list_[index];
  const float reach = reach_(e);
  const vector3d p = e->get_abs_position();
  uint64_t key;
  if (!(reach <= reach_bound_) || !cell_key(p, key)) {
    key_of_[index] = everywhere_key;
    everywhere_.insert(std::lower_bound(everywhere_.begin(), everywhere_.end(), index), index);
    return;
  }
  key_of_[index] = key;
  int32_t& head = head_for(key);
  places_[index] = {p.x, p.y, p.z, std::max(reach, 0.0f), head};
  prev_[index] = none;
  if (head != none) prev_[static_cast<size_t>(head)] = static_cast<int32_t>(index);
  head = static_cast<int32_t>(index);
}

void entity_grid::unlink(uint32_t index) {
  const uint64_t key = key_of_[index];
  if (key == everywhere_key) {
    everywhere_.erase(std::lower_bound(everywhere_.begin(), everywhere_.end(), index));
    return;
  }
  if (uint32_t& at = packed_at_[index]; at != unpacked) {
    packed_[at].x = std::numeric_limits<float>::quiet_NaN();
    at = unpacked;
    return;
  }
  const int32_t before = prev_[index], after = places_[index].next;
  if (before != none) {
    places_[static_cast<size_t>(before)].next = after;
  } else {
    head_for(key) = after;
  }
  if (after != none) prev_[static_cast<size_t>(after)] = before;
}

void entity_grid::refile(uint32_t index) {
  if (index >= key_of_.size() || key_of_[index] == unfiled_key) return;
  unlink(index);
  link(index);
}

bool entity_grid::is_filed(uint32_t index) const { return index < key_of_.size() && key_of_[index] != unfiled_key; }

double entity_grid::cell_box(const float lo[3], const float hi[3], float margin, int64_t low[3],
                             int64_t high[3]) const {
  double cells = 1.0;
  for (int a = 0; a < 3; ++a) {
    const float from = std::clamp(std::floor((lo[a] - margin) * inverse_cell_), -cell_limit + 1.0f, cell_limit - 1.0f);
    const float to = std::clamp(std::floor((hi[a] + margin) * inverse_cell_), -cell_limit + 1.0f, cell_limit - 1.0f);
    low[a] = static_cast<int64_t>(from) + static_cast<int64_t>(cell_limit);
    high[a] = static_cast<int64_t>(to) + static_cast<int64_t>(cell_limit);
    cells *= static_cast<double>(high[a] - low[a] + 1);
  }
  return cells;
}

template <bool Segment>
void entity_grid::read_cells(const int64_t low[3], const int64_t high[3], const question& q,
                             node_vector<uint32_t>& out) const {
  // The squared distance from p to the sphere's centre, or to the segment with the point of the
  // segment nearest p clamped to its ends (as point_segment_distance_sq reckons it, to rounding).
  const auto distance2 = [&q](const vector3d& p) {
    if constexpr (!Segment) {
      return vector3d_distance2(q.a, p);
    } else {
      const float t = std::clamp(vector3d_dot(p - q.a, q.unit), 0.0f, q.length);
      return (q.a + q.unit * t - p).length2();
    }
  };
  // The box of the sphere's centre or of the segment's ends: an entry farther than its reach from
  // it on one axis is farther from the question, and is passed over before the distance is reckoned.
  const float lo[3] = {std::min(q.a.x, q.b.x), std::min(q.a.y, q.b.y), std::min(q.a.z, q.b.z)};
  const float hi[3] = {std::max(q.a.x, q.b.x), std::max(q.a.y, q.b.y), std::max(q.a.z, q.b.z)};
  // The runs of cells first .. last, which lie one after the other in packed_.
  const auto read_runs = [&](size_t first, size_t last) {
    for (uint32_t k = run_start_[first]; k < run_start_[last + 1]; ++k) {
      const packed_place& f = packed_[k];
      const float reach = (f.reach + q.radius) * 1.001f + q.margin;
      // A dead place's x is not a number: never yielded.
      if (!(f.x >= lo[0] - reach && f.x <= hi[0] + reach && f.y >= lo[1] - reach && f.y <= hi[1] + reach &&
            f.z >= lo[2] - reach && f.z <= hi[2] + reach)) {
        continue;
      }
      if (distance2(vector3d(f.x, f.y, f.z)) <= reach * reach) out.push_back(f.index);
    }
  };
  const auto read_chain = [&](int32_t i) {
    for (; i != none; i = places_[static_cast<size_t>(i)].next) {
      const filed_place& f = places_[static_cast<size_t>(i)];
      const vector3d p(f.x, f.y, f.z);
      // The user's own test, widened: its rounding can differ from this one's only by far less.
      const float reach = (f.reach + q.radius) * 1.001f + q.margin;
      const float d2 = distance2(p);
      if (d2 <= reach * reach) out.push_back(static_cast<uint32_t>(i));
    }
  };
  if (cells_.size() == 0) {
    // Every filed entry is in the dense box: only its part of the question's box is read.
    if (dense_.empty()) return;
    int64_t from[3], to[3];
    for (int a = 0; a < 3; ++a) {
      from[a] = std::max(low[a], dense_low_[a]) - dense_low_[a];
      to[a] = std::min(high[a], dense_low_[a] + dense_size_[a] - 1) - dense_low_[a];
      if (from[a] > to[a]) return;
    }
    for (int64_t x = from[0]; x <= to[0]; ++x) {
      for (int64_t y = from[1]; y <= to[1]; ++y) {
        const size_t row = static_cast<size_t>((x * dense_size_[1] + y) * dense_size_[2]);
        read_runs(row + static_cast<size_t>(from[2]), row + static_cast<size_t>(to[2]));
        for (int64_t z = from[2]; z <= to[2]; ++z) {
          if (const int32_t head = dense_[row + static_cast<size_t>(z)]; head != none) read_chain(head);
        }
      }
    }
    return;
  }
  for (int64_t x = low[0]; x <= high[0]; ++x) {
    for (int64_t y = low[1]; y <= high[1]; ++y) {
      for (int64_t z = low[2]; z <= high[2]; ++z) {
        const uint64_t key = pack(x, y, z);
        size_t cell;
        if (!run_start_.empty() && in_dense(key, cell)) {
          read_runs(cell, cell);
          read_chain(dense_[cell]);
        } else {
          read_chain(head_of(key));
        }
      }
    }
  }
}

void entity_grid::finish(node_vector<uint32_t>& out) const {
  out.insert(out.end(), everywhere_.begin(), everywhere_.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool entity_grid::gather(const vector3d& centre, float radius, node_vector<uint32_t>& out) const {
  out.clear();
  if (!finite(centre) || !std::isfinite(radius)) return false;
  // The user's distance test passes only within radius + the entry's reach on every axis; the
  // margin covers the rounding of that test and of the cell coordinates.
  const float margin = 1e-3f + largest_magnitude(centre) * 1e-5f;
  const float reach = (std::max(radius, 0.0f) + reach_bound_) * 1.001f + margin;
  const float at[3] = {centre.x, centre.y, centre.z};
  int64_t low[3], high[3];
  if (cell_box(at, at, reach, low, high) > static_cast<double>(list_.size())) return false;
  read_cells<false>(low, high, {centre, centre, std::max(radius, 0.0f), margin, zero_vector, 0.0f}, out);
  finish(out);
  return true;
}

bool entity_grid::gather_segment(const vector3d& start, const vector3d& end, node_vector<uint32_t>& out) const {
  out.clear();
  if (!finite(start) || !finite(end)) return false;
  const vector3d d = end - start;
  const float length = d.length();
  if (!std::isfinite(length)) return false;
  // The margin covers the rounding of the user's distance from a point to the segment, which grows
  // with the coordinates and the segment's length, and of the cell bounds below.
  const float scale = std::max(largest_magnitude(start), largest_magnitude(end)) + length;
  const float margin = 1e-3f + scale * 1e-5f;
  const float reach = reach_bound_ * 1.001f + margin;
  const question q{start, end, 0.0f, margin, length > 0.0f ? d * (1.0f / length) : zero_vector,
                   length > 0.0f ? length : 0.0f};
  const float s[3] = {start.x, start.y, start.z};
  const float e[3] = {end.x, end.y, end.z};
  const float step[3] = {d.x, d.y, d.z};
  // The segment is read slab by slab of cells across its longest axis: in each, the cells its part
  // there reaches (widened by the reach) on the other two axes, so that no cell is read twice.
  int along = 0;
  for (int a = 1; a < 3; ++a) {
    if (std::fabs(step[a]) > std::fabs(step[along])) along = a;
  }
  const float lo_along = std::min(s[along], e[along]), hi_along = std::max(s[along], e[along]);
  int64_t low[3], high[3];
  const float lo_all[3] = {std::min(s[0], e[0]), std::min(s[1], e[1]), std::min(s[2], e[2])};
  const float hi_all[3] = {std::max(s[0], e[0]), std::max(s[1], e[1]), std::max(s[2], e[2])};
  if (!(std::fabs(step[along]) > 0.0f) || length <= cell_) {
    // A point, or a segment no longer than a cell: the cells about it (slabs would read nearly the
    // same cells for more reckoning).
    if (cell_box(lo_all, hi_all, reach, low, high) > static_cast<double>(list_.size())) return false;
    read_cells<true>(low, high, q, out);
    finish(out);
    return true;
  }
  cell_box(lo_all, hi_all, reach, low, high);
  const int64_t first = low[along], last = high[along];
  if (static_cast<double>(last - first + 1) > static_cast<double>(list_.size())) return false;
  double cells = 0.0;
  for (int64_t slab = first; slab <= last; ++slab) {
    // The slab's cells hold the positions from its low bound to its high one; a position there is
    // within reach of the segment's points whose coordinate on this axis lies within reach of it.
    const float bound_low = static_cast<float>(slab - static_cast<int64_t>(cell_limit)) * cell_ - reach;
    const float bound_high = bound_low + cell_ + 2.0f * reach;
    float t0 = (std::max(bound_low, lo_along) - s[along]) / step[along];
    float t1 = (std::min(bound_high, hi_along) - s[along]) / step[along];
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::clamp(t0, 0.0f, 1.0f);
    t1 = std::clamp(t1, 0.0f, 1.0f);
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      const float p0 = a == along ? s[a] : s[a] + step[a] * t0;
      const float p1 = a == along ? s[a] : s[a] + step[a] * t1;
      lo[a] = std::min(p0, p1);
      hi[a] = std::max(p0, p1);
    }
    int64_t slab_low[3], slab_high[3];
    cell_box(lo, hi, reach, slab_low, slab_high);
    slab_low[along] = slab_high[along] = slab;
    double here = 1.0;
    for (int a = 0; a < 3; ++a) here *= static_cast<double>(slab_high[a] - slab_low[a] + 1);
    cells += here;
    if (cells > static_cast<double>(list_.size())) {
      out.clear();
      return false;
    }
    read_cells<true>(slab_low, slab_high, q, out);
  }
  finish(out);
  return true;
}

// ---- entity_grid_set ----

void entity_grid_set::clear() {
  grids_used_ = 0;
  // Sized for as many as the last use held, so that a use like it grows nothing.
  grid_of_.reset(std::max<size_t>(8, grid_of_.size()));
  places_of_.reset(std::max<size_t>(64, places_of_.size()));
  places_.clear();
}

const entity_grid& entity_grid_set::grid_for(uint64_t key, std::span<entity* const> list) {
  int32_t& slot = grid_of_.get(key, -1);
  if (slot < 0) {
    if (grids_used_ == grids_.size()) grids_.emplace_back();
    slot = static_cast<int32_t>(grids_used_++);
  } else if (grids_[static_cast<size_t>(slot)].filed_from(list)) {
    return grids_[static_cast<size_t>(slot)];
  }
  const int32_t g = slot;
  entity_grid& grid = grids_[static_cast<size_t>(g)];
  grid.build(list, skip_, reach_);
  for (uint32_t i = 0; i < list.size(); ++i) {
    if (!grid.is_filed(i)) continue;
    int32_t& first = places_of_.get(reinterpret_cast<uintptr_t>(list[i]), -1);
    places_.push_back({g, i, first});
    first = static_cast<int32_t>(places_.size() - 1);
  }
  return grid;
}

bool entity_grid_set::moved(entity* e) {
  if (e == nullptr) return false;
  bool below = false;
  family_.clear();
  family_.push_back(e);
  while (!family_.empty()) {
    entity* x = family_.back();
    family_.pop_back();
    if (x != e) below = true;
    if (const int32_t* first = places_of_.find(reinterpret_cast<uintptr_t>(x))) {
      for (int32_t p = *first; p >= 0; p = places_[static_cast<size_t>(p)].next) {
        const place& at = places_[static_cast<size_t>(p)];
        grids_[static_cast<size_t>(at.grid)].refile(at.index);
      }
    }
    if (x->link == nullptr) continue;
    for (entity* c = x->link->first_child; c != nullptr; c = c->link->next_sibling) family_.push_back(c);
  }
  return below;
}

}  // namespace zv
