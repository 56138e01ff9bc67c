#include "ai/navigation/polypath_mesh.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/intersections.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr float unit_epsilon2 = 1e-10f;
// Reservations from the file's count hints never exceed this; the lists grow past it as records come.
constexpr int32_t reserve_cap = 4096;

vector3d unit(const vector3d& v) {
  const float l2 = v.length2();
  if (l2 > unit_epsilon2) return v * (1.0f / std::sqrt(l2));
  return v;
}

int sign_of(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

}  // namespace

// ---- Edges and cells ----

float polypath_edge::side(float x, float z) {
  if (!normal_ready) {
    float dx = end_x - start_x;
    float dz = end_z - start_z;
    const float l2 = dx * dx + dz * dz;
    if (l2 > unit_epsilon2) {
      const float l = std::sqrt(l2);
      dx /= l;
      dz /= l;
    }
    normal_x = dz;
    normal_z = -dx;
    normal_ready = true;
  }
  return (x - start_x) * normal_x + (z - start_z) * normal_z;
}

polypath_cell::polypath_cell(const vector3d& p0, const vector3d& p1, const vector3d& p2, int32_t i0, int32_t i1,
                             int32_t i2)
    : c{p0, p1, p2}, ci{i0, i1, i2} {
  normal = unit(vector3d_cross(p1 - p0, p2 - p0));
  plane_point = p0;
  plane_offset = -vector3d_dot(plane_point, normal);
  centroid = (p0 + p1 + p2) * 0.33333334f;
  for (int i = 0; i < 3; ++i) {
    const vector3d& a = c[i];
    const vector3d& b = c[(i + 1) % 3];
    edges[i] = polypath_edge{a.x, a.z, b.x, b.z};
  }
  const vector3d m01 = (p0 + p1) * 0.5f;
  const vector3d m12 = (p1 + p2) * 0.5f;
  const vector3d m20 = (p2 + p0) * 0.5f;
  edge_link[0] = (m01 - m12).length();
  edge_link[1] = (m12 - m20).length();
  edge_link[2] = (m20 - m01).length();
  edge_normal_2 = vector3d_cross(normal, p0 - p2);
  edge_normal_1 = vector3d_cross(normal, p2 - p1);
  edge_normal_0 = vector3d_cross(normal, p1 - p0);
}

bool polypath_cell::contains_xz(float x, float z) {
  return edges[0].side(x, z) > 0.0f && edges[1].side(x, z) > 0.0f && edges[2].side(x, z) > 0.0f;
}

int polypath_cell::trace_segment(float sx, float sz, float ex, float ez, polypath_cell*& next, int& edge,
                                 float& hit_x, float& hit_z) {
  int count = 0;
  const float dx = ex - sx;
  const float dz = ez - sz;
  for (int j = 0; j < 3; ++j) {
    polypath_edge& e = edges[j];
    if (e.side(ex, ez) > 0.0f) {
      ++count;
      continue;
    }
    if (e.side(sx, sz) < 0.0f) continue;
    const float fx = e.end_x - e.start_x;
    const float fz = e.end_z - e.start_z;
    const float denom = dx * fz - dz * fx;
    if (denom == 0.0f) continue;
    const float ax = e.start_x - sx;
    const float az = e.start_z - sz;
    const float t = (ax * fz - az * fx) / denom;
    const float m = (ax * dz - az * dx) / denom;
    hit_x = sx + t * dx;
    hit_z = sz + t * dz;
    if (m >= 0.0f && m <= 1.0f) {
      next = links[j];
      edge = j;
      return TRACE_EXIT;
    }
  }
  return count == 3 ? TRACE_INSIDE : TRACE_OUTSIDE;
}

bool polypath_cell::pull_inside(vector3d& p) {
  polypath_cell* next = nullptr;
  int edge = 0;
  float hx = 0.0f, hz = 0.0f;
  switch (trace_segment(centroid.x, centroid.z, p.x, p.z, next, edge, hx, hz)) {
    case TRACE_EXIT:
      p.x = centroid.x + 0.9f * (hx - centroid.x);
      p.z = centroid.z + 0.9f * (hz - centroid.z);
      return true;
    case TRACE_INSIDE:
      return false;
    default:
      p.x = centroid.x;
      p.z = centroid.z;
      return true;
  }
}

vector3d polypath_cell::height_at(const vector3d& p) const {
  vector3d out = p;
  out.y = normal.y == 0.0f ? 0.0f : -(normal.x * p.x + normal.z * p.z + plane_offset) / normal.y;
  return out;
}

bool polypath_cell::touches_sphere(const vector3d& centre, float radius) const {
  const float r2 = radius * radius;
  for (int i = 0; i < 3; ++i) {
    if (point_segment_distance_sq(c[i], c[(i + 1) % 3], centre) <= r2) return true;
  }
  return false;
}

int polypath_cell::edge_with(int32_t a, int32_t b) const {
  for (int i = 0; i < 3; ++i) {
    const int32_t p = ci[i];
    const int32_t q = ci[(i + 1) % 3];
    if ((p == a && q == b) || (p == b && q == a)) return i;
  }
  return -1;
}

int polypath_cell::link_index(const polypath_cell* other) const {
  for (int i = 0; i < 3; ++i) {
    if (links[i] == other) return i;
  }
  return -1;
}

// ---- The mesh ----

polypath_mesh::~polypath_mesh() = default;

void polypath_mesh::read(chunk_file& file) {
  cells.clear();
  points.clear();
  bool warned = false;
  // The mesh shares its base name with the level's scene, instances and terrain: the report names
  // the ".path" file itself.
  auto bad_data = [&file]() { return pooled_string("PolyPath '") + file.get_name() + "' has bad data, please re-export!"; };
  auto read_count = [&]() {
    int32_t n = 0;
    file.read_int(n);
    if (n < 0 || n > max_count) fatal_error(bad_data());
    return static_cast<size_t>(std::min(n + 1, reserve_cap));
  };
  pooled_string token;
  while (!file.at_end()) {
    file.read_string(token);
    const char* t = token.c_str();
    if (token.empty() || std::strcmp(t, "chunkend") == 0) break;
    if (std::strcmp(t, "num_pts") == 0) {
      const size_t n = read_count();
      if (points.capacity() < n) points.reserve(n);
    } else if (std::strcmp(t, "pt") == 0) {
      vector3d p;
      file.read_float(p.x);
      file.read_float(p.y);
      file.read_float(p.z);
      // The binary form holds any bits: a NaN or infinite corner would give routes through NaN
      // nodes and cells that every containment test answers wrongly.
      if (!vector3d_finite(p)) fatal_error(bad_data());
      if (points.size() >= static_cast<size_t>(max_count)) fatal_error(bad_data());
      points.push_back(p);
    } else if (std::strcmp(t, "num_tris") == 0) {
      const size_t n = read_count();
      if (cells.capacity() < n) cells.reserve(n);
    } else if (std::strcmp(t, "tri") == 0) {
      int32_t i = 0, j = 0, k = 0;
      file.read_int(i);
      file.read_int(j);
      file.read_int(k);
      const auto count = static_cast<int32_t>(points.size());
      if (i < 0 || j < 0 || k < 0 || i >= count || j >= count || k >= count) continue;
      if (i == j || j == k || k == i) continue;
      const vector3d& pi = points[static_cast<size_t>(i)];
      const vector3d n = vector3d_cross(points[static_cast<size_t>(j)] - pi, points[static_cast<size_t>(k)] - pi);
      if (n.y < 0.0f) {
        if (!warned) warning(bad_data());
        warned = true;
        std::swap(j, k);
      }
      if (cells.size() >= static_cast<size_t>(max_count)) fatal_error(bad_data());
      add_cell(i, j, k);
    }
  }
  build_links();
}

void polypath_mesh::add_cell(int32_t i, int32_t j, int32_t k) {
  cells.push_back(std::make_unique<polypath_cell>(points[static_cast<size_t>(i)], points[static_cast<size_t>(j)],
                                                  points[static_cast<size_t>(k)], i, j, k));
}

// The pairwise pass over every two cells, in the same order and with the same overwrites, but
// visiting for each cell only the cells that share one of its edges: the others never link.
void polypath_mesh::build_links() {
  struct edge_entry {
    uint64_t key;
    int32_t cell;
    bool operator<(const edge_entry& o) const { return key != o.key ? key < o.key : cell < o.cell; }
  };
  auto key_of = [](int32_t a, int32_t b) {
    const auto lo = static_cast<uint32_t>(std::min(a, b));
    const auto hi = static_cast<uint32_t>(std::max(a, b));
    return (static_cast<uint64_t>(lo) << 32) | hi;
  };
  const int32_t n = cell_count();
  node_vector<edge_entry> by_edge;
  by_edge.reserve(static_cast<size_t>(n) * 3);
  for (int32_t r = 0; r < n; ++r) {
    const polypath_cell& c = *cells[static_cast<size_t>(r)];
    for (int e = 0; e < 3; ++e) by_edge.push_back(edge_entry{key_of(c.ci[e], c.ci[(e + 1) % 3]), r});
  }
  std::sort(by_edge.begin(), by_edge.end());
  auto range_of = [&](uint64_t key) {
    return std::equal_range(by_edge.begin(), by_edge.end(), edge_entry{key, 0},
                            [](const edge_entry& a, const edge_entry& b) { return a.key < b.key; });
  };

  // s has the edge (a, b): its matching link (0, 1, 2 tested in that order) becomes r.
  auto link = [](polypath_cell& s, polypath_cell& r, int32_t a, int32_t b) {
    for (int e = 0; e < 3; ++e) {
      const int32_t p = s.ci[e];
      const int32_t q = s.ci[(e + 1) % 3];
      if ((p == a && q == b) || (p == b && q == a)) {
        s.links[e] = &r;
        return true;
      }
    }
    return false;
  };

  node_vector<int32_t> partners;
  for (int32_t ri = 0; ri < n; ++ri) {
    polypath_cell& r = *cells[static_cast<size_t>(ri)];
    partners.clear();
    for (int e = 0; e < 3; ++e) {
      auto [lo, hi] = range_of(key_of(r.ci[e], r.ci[(e + 1) % 3]));
      for (auto it = lo; it != hi; ++it) {
        if (it->cell != ri) partners.push_back(it->cell);
      }
    }
    std::sort(partners.begin(), partners.end());
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    for (int32_t si : partners) {
      polypath_cell& s = *cells[static_cast<size_t>(si)];
      for (int e = 0; e < 3; ++e) {
        if (r.links[e] != nullptr) continue;
        if (link(s, r, r.ci[e], r.ci[(e + 1) % 3])) {
          r.links[e] = &s;
          break;
        }
      }
    }
  }
}

namespace {

struct region_flood {
  polypath_cell& cell;
  float radius;
  int stamp;
  node_vector<level_region_entry*> reached;

  bool crosses(level_portal& portal) const {
    for (int f = 0; f < portal.get_triangle_count(); ++f) {
      for (int j = 0; j < 3; ++j) {
        const vector3d& a = cell.c[j];
        const vector3d& b = cell.c[(j + 1) % 3];
        vector3d hit;
        if (portal.segment_face_test(f, cell.centroid, a, hit) || portal.segment_face_test(f, a, b, hit) ||
            portal.segment_face_test(f, cell.centroid, (a + b) * 0.5f, hit)) {
          return true;
        }
      }
    }
    return false;
  }

  void flood(level_region_entry* entry) {
    entry->get_region()->visit_stamp = stamp;
    reached.push_back(entry);
    for (const level_portal_link& l : entry->get_links()) {
      if (l.far_entry == nullptr || l.far_entry->get_region()->visit_stamp == stamp) continue;
      if (!l.portal->touches_sphere(cell.centroid, radius)) continue;
      if (l.portal->get_triangle_count() == 0) continue;
      if (crosses(*l.portal)) flood(l.far_entry);
    }
  }
};

}  // namespace

std::span<polypath_cell* const> polypath_mesh::region_cells(const level_region* r) const {
  auto it = region_cells_.find(r);
  if (it == region_cells_.end()) return {};
  return it->second;
}

void polypath_mesh::file_in(const level_region* r, polypath_cell* c) {
  // A flood reaches each region once and the corners' regions are told apart, so a cell is never
  // filed twice in one list.
  region_cells_[r].push_back(c);
}

void polypath_mesh::assign_regions(level_terrain* level) {
  terrain_ = level;
  region_cells_.clear();
  if (level == nullptr) return;
  for (auto& owned : cells) {
    polypath_cell& c = *owned;
    if (level_region_entry* entry = level->find_region_entry(c.centroid)) {
      float r2 = 0.0f;
      for (const vector3d& corner : c.c) r2 = std::max(r2, (corner - c.centroid).length2());
      region_flood walk{c, std::sqrt(r2), ++region_visit_stamp, {}};
      walk.flood(entry);
      for (level_region_entry* e : walk.reached) file_in(e->get_region(), &c);
      continue;
    }
    level_region_entry* seen[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
      seen[i] = level->find_region_entry(c.c[i]);
      if (seen[i] == nullptr || (i > 0 && seen[0] == seen[i]) || (i > 1 && seen[1] == seen[i])) continue;
      file_in(seen[i]->get_region(), &c);
    }
  }
  build_region_grids();
}

namespace {

void box_of(const polypath_cell& c, float& lo_x, float& hi_x, float& lo_z, float& hi_z) {
  lo_x = std::min({c.c[0].x, c.c[1].x, c.c[2].x});
  hi_x = std::max({c.c[0].x, c.c[1].x, c.c[2].x});
  lo_z = std::min({c.c[0].z, c.c[1].z, c.c[2].z});
  hi_z = std::max({c.c[0].z, c.c[1].z, c.c[2].z});
}

bool finite_box(float lo_x, float hi_x, float lo_z, float hi_z) {
  return std::isfinite(lo_x) && std::isfinite(hi_x) && std::isfinite(lo_z) && std::isfinite(hi_z);
}

}  // namespace

void polypath_mesh::build_region_grids() {
  region_grids_.clear();
  near_bits_.clear();
  for (const auto& [region, list] : region_cells_) {
    if (list.size() < 16) continue;  // a short list is read whole as quickly
    near_bits_.resize(std::max(near_bits_.size(), (list.size() + 63) / 64), 0);
    float lo_x = FLT_MAX, hi_x = -FLT_MAX, lo_z = FLT_MAX, hi_z = -FLT_MAX;
    node_vector<float> extents;
    extents.reserve(list.size());
    bool finite = true;
    for (const polypath_cell* c : list) {
      float a, b, d, e;
      box_of(*c, a, b, d, e);
      finite = finite && finite_box(a, b, d, e);
      lo_x = std::min(lo_x, a);
      hi_x = std::max(hi_x, b);
      lo_z = std::min(lo_z, d);
      hi_z = std::max(hi_z, e);
      extents.push_back(std::max(b - a, e - d));
    }
    if (!finite) continue;
    // Buckets as wide as a middling cell, fewer when that would make more buckets than cells.
    const auto middle = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
    std::nth_element(extents.begin(), middle, extents.end());
    float bucket = std::max(*middle, 0.5f);
    const float width = hi_x - lo_x, depth = hi_z - lo_z;
    while ((width / bucket + 1.0f) * (depth / bucket + 1.0f) > 4.0f * static_cast<float>(list.size())) bucket *= 2.0f;
    region_grid g;
    g.x0 = lo_x;
    g.z0 = lo_z;
    g.bucket = bucket;
    g.inverse = 1.0f / bucket;
    g.columns = static_cast<int32_t>(width * g.inverse) + 1;
    g.rows = static_cast<int32_t>(depth * g.inverse) + 1;
    // The buckets a box overlaps; one it only touches at its high side is left out (a question that
    // reaches only that bucket lies at least its reach from the box).
    auto span_of = [&g](float lo, float hi, float origin, int32_t count, int32_t& from, int32_t& to) {
      from = std::clamp(static_cast<int32_t>(std::floor((lo - origin) * g.inverse)), 0, count - 1);
      to = std::clamp(static_cast<int32_t>(std::ceil((hi - origin) * g.inverse)) - 1, from, count - 1);
    };
    // Counted, then filed: each bucket's entries in list order.
    g.first.assign(static_cast<size_t>(g.columns) * static_cast<size_t>(g.rows) + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
      node_vector<uint32_t> next;
      if (pass == 1) {
        for (size_t b = 1; b < g.first.size(); ++b) g.first[b] += g.first[b - 1];
        g.entries.assign(g.first.back(), 0);
        next.assign(g.first.begin(), g.first.end() - 1);
      }
      for (uint32_t place = 0; place < list.size(); ++place) {
        float a, b, d, e;
        box_of(*list[place], a, b, d, e);
        int32_t c0, c1, r0, r1;
        span_of(a, b, g.x0, g.columns, c0, c1);
        span_of(d, e, g.z0, g.rows, r0, r1);
        for (int32_t r = r0; r <= r1; ++r) {
          for (int32_t c = c0; c <= c1; ++c) {
            const size_t at = static_cast<size_t>(r) * static_cast<size_t>(g.columns) + static_cast<size_t>(c);
            if (pass == 0) {
              ++g.first[at + 1];
            } else {
              g.entries[next[at]++] = place;
            }
          }
        }
      }
    }
    region_grids_.emplace(region, std::move(g));
  }
}

bool polypath_mesh::near_cells(const region_grid& g, float x, float z, float reach, node_vector<uint32_t>& out) {
  out.clear();
  // Far from the origin the buckets' rounding grows: there the grid does not narrow anything.
  if (!std::isfinite(x) || !std::isfinite(z)) return false;
  const float scale = std::max({std::fabs(x), std::fabs(z), std::fabs(g.x0), std::fabs(g.z0)});
  if (scale * 1e-6f > 0.01f * reach) return false;
  // Bucket coordinates, held within -1 .. count before they are cut to integers (rounded down).
  auto bucket_of = [](float v, int32_t count) {
    v = std::clamp(v, -1.0f, static_cast<float>(count));
    const auto i = static_cast<int32_t>(v);
    return static_cast<float>(i) > v ? i - 1 : i;
  };
  const int32_t c_lo = bucket_of((x - reach - g.x0) * g.inverse, g.columns);
  const int32_t c_hi = bucket_of((x + reach - g.x0) * g.inverse, g.columns);
  const int32_t r_lo = bucket_of((z - reach - g.z0) * g.inverse, g.rows);
  const int32_t r_hi = bucket_of((z + reach - g.z0) * g.inverse, g.rows);
  if (c_hi < 0 || r_hi < 0 || c_lo >= g.columns || r_lo >= g.rows) return true;  // no cell of the region within reach
  const int32_t c0 = std::max(c_lo, 0), c1 = std::min(c_hi, g.columns - 1);
  const int32_t r0 = std::max(r_lo, 0), r1 = std::min(r_hi, g.rows - 1);
  // A bit per place: set by the buckets, read in ascending order, cleared as read.
  uint32_t low_word = UINT32_MAX, high_word = 0;
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      const size_t at = static_cast<size_t>(r) * static_cast<size_t>(g.columns) + static_cast<size_t>(c);
      const uint32_t from = g.first[at], to = g.first[at + 1];
      if (from == to) continue;
      // A bucket's places ascend.
      low_word = std::min(low_word, g.entries[from] >> 6);
      high_word = std::max(high_word, g.entries[to - 1] >> 6);
      for (uint32_t i = from; i < to; ++i) near_bits_[g.entries[i] >> 6] |= uint64_t{1} << (g.entries[i] & 63);
    }
  }
  for (uint32_t w = low_word; w <= high_word && low_word != UINT32_MAX; ++w) {
    for (uint64_t bits = near_bits_[w]; bits != 0; bits &= bits - 1) {
      out.push_back(w * 64 + static_cast<uint32_t>(std::countr_zero(bits)));
    }
    near_bits_[w] = 0;
  }
  return true;
}

polypath_cell* polypath_mesh::find_cell(const vector3d& point, level_region_entry* region, entity* who) {
  if (region == nullptr && terrain_ != nullptr) region = terrain_->find_region_entry(point);
  float close_limit = -FLT_MAX;
  if (who != nullptr) {
    float t = 0.0f;
    if (physical_interface* phys = who->physical.get()) {
      t = phys->get_floor_offset();
    } else {
      t = who->get_radius();
      if (t < 1.0f) t = who->get_visual_radius();
    }
    if (t < 1.0f) t = 1.0f;
    close_limit = (t + 1.0f) * (t + 1.0f);
  }

  polypath_cell* best = nullptr;
  float best_d2 = FLT_MAX;
  bool close = false;
  vector3d probe_end = point - vector3d(0.0f, 2000.0f, 0.0f);

  // The plane hit of the segment from..to (ends on different sides), or false.
  auto plane_hit = [](const polypath_cell& c, const vector3d& from, const vector3d& to, vector3d& q) {
    const float a = vector3d_dot(c.normal, from - c.c[0]);
    const float b = vector3d_dot(c.normal, to - c.c[0]);
    if (sign_of(a) == sign_of(b)) return false;
    q = (a * to - b * from) * (1.0f / (a - b));
    return true;
  };
  auto below_hit = [&](polypath_cell& c, vector3d& q) {
    if (!plane_hit(c, point, probe_end, q)) return false;
    return vector3d_dot(q - c.c[2], c.edge_normal_2) >= 0.0f && vector3d_dot(q - c.c[1], c.edge_normal_1) >= 0.0f &&
           vector3d_dot(q - c.c[0], c.edge_normal_0) >= 0.0f;
  };
  auto border_hit = [&](polypath_cell& c, vector3d& e) {
    polypath_cell* next = nullptr;
    int edge = 0;
    float hx = 0.0f, hz = 0.0f;
    if (c.trace_segment(c.centroid.x, c.centroid.z, point.x, point.z, next, edge, hx, hz) != polypath_cell::TRACE_EXIT)
      return false;
    return plane_hit(c, vector3d(hx, 99999.0f, hz), vector3d(hx, -99999.0f, hz), e);
  };

  // A border point lies over the cell's outline, so it is at least as far as the cell's box in x
  // and z: a cell whose box is no nearer than the best so far cannot win that way. It lies on an
  // edge too, so within the corners' heights: for a cell no steeper than 60 degrees that distance is
  // added, less a margin wider than the rounding of the border point's height (worked out from a
  // line 2 x 99999 long).
  auto box_d2 = [&point](const polypath_cell& c) {
    const float lo_x = std::min({c.c[0].x, c.c[1].x, c.c[2].x}), hi_x = std::max({c.c[0].x, c.c[1].x, c.c[2].x});
    const float lo_z = std::min({c.c[0].z, c.c[1].z, c.c[2].z}), hi_z = std::max({c.c[0].z, c.c[1].z, c.c[2].z});
    const float dx = point.x < lo_x ? lo_x - point.x : (point.x > hi_x ? point.x - hi_x : 0.0f);
    const float dz = point.z < lo_z ? lo_z - point.z : (point.z > hi_z ? point.z - hi_z : 0.0f);
    return dx * dx + dz * dz;
  };
  auto height_bound2 = [&point](const polypath_cell& c) {
    if (!(std::fabs(c.normal.y) >= 0.5f * c.normal.length())) return 0.0f;
    const float lo_y = std::min({c.c[0].y, c.c[1].y, c.c[2].y}), hi_y = std::max({c.c[0].y, c.c[1].y, c.c[2].y});
    const float above = point.y < lo_y ? lo_y - point.y : (point.y > hi_y ? point.y - hi_y : 0.0f);
    if (above <= 0.1f) return 0.0f;
    float scale = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
    for (const vector3d& k : c.c) scale = std::max({scale, std::fabs(k.x), std::fabs(k.y), std::fabs(k.z)});
    const float dy = std::max(0.0f, above - (0.1f + 1e-4f * scale));
    return dy * dy;
  };
  // outside: how far the point lies beyond the edge it is furthest outside of (a signed distance
  // from the edge's line); the border point is no nearer than that either, less the rounding of
  // both.
  auto border_may_win = [&](const polypath_cell& c, float outside) {
    const float margin =
        1e-5f * (1.0f + std::fabs(point.x) + std::fabs(point.z) + std::fabs(c.c[0].x) + std::fabs(c.c[0].z));
    const float beyond = std::max(0.0f, outside - margin);
    const float flat = std::max(box_d2(c), beyond * beyond);
    return flat < best_d2 && flat + height_bound2(c) < best_d2;
  };

  // A grid's near search (the cells within a reach of the point in x and z) is the whole first
  // search when its answer lies within this of the point (nine tenths of the reach, squared) and no
  // cell under or over the point was taken or passed over at this distance or more while nothing
  // nearer was held: a cell it leaves out could only have been taken further away than the answer,
  // and so was not.
  float near_bound2 = -1.0f;
  bool uncertain = false;
  auto first_search = [&](polypath_cell* c) {
    vector3d q;
    // The three sides are contains_xz's own tests, all of them kept for the border's bound.
    const float s0 = c->edges[0].side(point.x, point.z);
    const float s1 = c->edges[1].side(point.x, point.z);
    const float s2 = c->edges[2].side(point.x, point.z);
    if (s0 > 0.0f && s1 > 0.0f && s2 > 0.0f) {
      if (!below_hit(*c, q)) return;
      const float d2 = (q - point).length2();
      if (d2 >= near_bound2 && best_d2 >= near_bound2 && !(!close && d2 < close_limit)) uncertain = true;
      if (d2 < best_d2 || (!close && d2 < close_limit)) {
        best = c;
        best_d2 = d2;
        probe_end = q;
        close = d2 < close_limit;
      }
    } else if (!close && border_may_win(*c, std::max({-s0, -s1, -s2})) && border_hit(*c, q)) {
      float d2 = (q - point).length2();
      if (q.y > point.y) d2 *= 1000.0f;
      if (d2 < best_d2) {
        best = c;
        best_d2 = d2;
      }
    }
  };
  if (region != nullptr) {
    const std::span<polypath_cell* const> list = region_cells(region->get_region());
    auto grid = region_grids_.find(region->get_region());
    if (grid != region_grids_.end()) {
      // The cells within two thirds of a bucket of the point first (an answer within a bucket's
      // half, as a point over a floor has), then within two and a half buckets, each time in list
      // order; an answer stands when the rule above holds.
      for (const float reach : {0.65f * grid->second.bucket, 2.5f * grid->second.bucket}) {
        if (!near_cells(grid->second, point.x, point.z, reach, near_)) break;
        near_bound2 = 0.81f * reach * reach;
        for (uint32_t place : near_) first_search(list[place]);
        if (best != nullptr && best_d2 < near_bound2 && !uncertain) return best;
        best = nullptr;
        best_d2 = FLT_MAX;
        close = false;
        probe_end = point - vector3d(0.0f, 2000.0f, 0.0f);
        near_bound2 = -1.0f;
        uncertain = false;
      }
    }
    for (polypath_cell* c : list) first_search(c);
  } else {
    for (const auto& owned : cells) first_search(owned.get());
  }
  if (best != nullptr || region == nullptr) return best;

  for (const auto& owned : cells) {
    polypath_cell* c = owned.get();
    vector3d q;
    if (c->contains_xz(point)) {
      if (!below_hit(*c, q)) continue;
      const float d2 = (q - point).length2();
      if (d2 < best_d2) {
        best = c;
        best_d2 = d2;
        probe_end = q;
      }
    } else if (box_d2(*c) < best_d2 && border_hit(*c, q)) {
      const float d2 = (q - point).length2();
      if (d2 < best_d2) {
        best = c;
        best_d2 = d2;
      }
    }
  }
  if (best == nullptr) fatal_error_cstr("No polypath cells found in level (second search)!");
  return best;
}

void polypath_mesh::set_active_within_radius(const vector3d& centre, float radius, bool value) {
  if (terrain_ == nullptr) return;
  level_region_entry* entry = terrain_->find_region_entry(centre);
  if (entry == nullptr) return;
  node_vector<level_region_entry*> reached;
  terrain_->gather_regions_in_sphere(reached, entry, centre, radius, false);
  for (level_region_entry* e : reached) {
    for (polypath_cell* c : region_cells(e->get_region())) {
      if (c->touches_sphere(centre, radius)) c->active = value;
    }
  }
}

polypath* read_level_polypath(chunk_file& file) {
  auto* mesh = new polypath_mesh;
  mesh->read(file);
  mesh->assign_regions(level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr);
  return mesh;
}

}  // namespace zv
