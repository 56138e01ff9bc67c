// The navigation mesh beside Detour (Recast's run-time navigation library) in the same run, on the
// same meshes: each triangle is given to dtCreateNavMeshData as a three-vertex polygon with the
// adjacency the engine's build_links found, in a single tile with its bounding-volume tree.
//
// Meshes: a 100 x 100 grid of 2-unit squares (20 000 triangles), and a generated level of rooms
// joined by corridors (floors cut into 2-unit squares). Each case walks a table of 64 prepared
// pairs of points at least a third of the mesh apart.
// - find_path: the engine's search and route building (clearance 2) against findPath followed by
//   findStraightPath for the same points; counters expanded (cells closed per search) and
//   heap_moves (entries moved up or down per search; finding a cell's heap entry is an index, so
//   there are no scans).
// - find_cell: the engine's look-up over the cells of the point's region (the level cut into 100
//   box regions) and over all cells (no terrain), against findNearestPoly (half extents 0.5, 2,
//   0.5: the same question of the cell under a point 1 above the floor); find_cell_side_by_side
//   times both over the table in turn in one benchmark, detour_over_engine above 1 when the
//   engine is faster. The engine's side includes its terrain's region look-up (the test level's
//   100 boxes tried in turn).
// - straight_walk: is_straight_walkable against raycast.
// - build: add_cell for every triangle and build_links, against dtCreateNavMeshData and
//   dtNavMesh::init over the prepared arrays (adjacency given), at 1 000, 10 000 and 50 000 cells.

#include <benchmark/benchmark.h>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <algorithm>
#include <vector>

#include "ai/navigation/polypath_mesh.h"
#include "ai/testing/nav_meshes.h"
#include "tools/polypath/polypath_writer.h"
#include "world/testing/fake_level.h"

namespace {

constexpr int pairs = 64;
constexpr float cell_size = 0.25f;
constexpr float cell_height = 0.1f;

using zv::testing_support::mesh_of;

struct detour_input {
  std::vector<unsigned short> verts, polys, flags;
  std::vector<unsigned char> areas;
  float bmin[3], bmax[3];
  int vert_count = 0, poly_count = 0;
};

// Each triangle goes in with the engine's corner order, its edges' neighbours as its links.
detour_input detour_arrays(const zv::polypath_mesh& mesh) {
  detour_input in;
  in.bmin[0] = in.bmin[1] = in.bmin[2] = FLT_MAX;
  in.bmax[0] = in.bmax[1] = in.bmax[2] = -FLT_MAX;
  for (const zv::vector3d& p : mesh.points) {
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      in.bmin[k] = std::min(in.bmin[k], v[k]);
      in.bmax[k] = std::max(in.bmax[k], v[k]);
    }
  }
  in.bmin[1] -= 1.0f;
  in.bmax[1] += 1.0f;
  for (const zv::vector3d& p : mesh.points) {
    in.verts.push_back(static_cast<unsigned short>(std::lround((p.x - in.bmin[0]) / cell_size)));
    in.verts.push_back(static_cast<unsigned short>(std::lround((p.y - in.bmin[1]) / cell_height)));
    in.verts.push_back(static_cast<unsigned short>(std::lround((p.z - in.bmin[2]) / cell_size)));
  }
  in.vert_count = static_cast<int>(mesh.points.size());
  // Each link's cell index, without a scan per link.
  std::vector<std::pair<const zv::polypath_cell*, int>> sorted;
  for (int i = 0; i < mesh.cell_count(); ++i) sorted.push_back({mesh.cell(i), i});
  std::sort(sorted.begin(), sorted.end());
  auto find = [&sorted](const zv::polypath_cell* c) -> unsigned short {
    if (c == nullptr) return 0xffff;
    auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(c, 0));
    return static_cast<unsigned short>(it->second);
  };
  for (int i = 0; i < mesh.cell_count(); ++i) {
    const zv::polypath_cell& c = *mesh.cell(i);
    for (int k = 0; k < 3; ++k) in.polys.push_back(static_cast<unsigned short>(c.ci[k]));
    for (int k = 0; k < 3; ++k) in.polys.push_back(find(c.links[k]));
    in.flags.push_back(1);
    in.areas.push_back(0);
  }
  in.poly_count = mesh.cell_count();
  return in;
}

dtNavMesh* make_detour(const detour_input& in) {
  dtNavMeshCreateParams p{};
  p.verts = in.verts.data();
  p.vertCount = in.vert_count;
  p.polys = in.polys.data();
  p.polyFlags = in.flags.data();
  p.polyAreas = in.areas.data();
  p.polyCount = in.poly_count;
  p.nvp = 3;
  for (int k = 0; k < 3; ++k) {
    p.bmin[k] = in.bmin[k];
    p.bmax[k] = in.bmax[k];
  }
  p.walkableHeight = 2.0f;
  p.walkableRadius = 0.5f;
  p.walkableClimb = 0.9f;
  p.cs = cell_size;
  p.ch = cell_height;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) return nullptr;
  dtNavMesh* nav = dtAllocNavMesh();
  if (dtStatusFailed(nav->init(data, size, DT_TILE_FREE_DATA))) {
    dtFreeNavMesh(nav);
    return nullptr;
  }
  return nav;
}

struct query_pair {
  zv::vector3d a, b;
  zv::polypath_cell *ca, *cb;
  dtPolyRef ra, rb;
};

struct bench_mesh {
  zv::tools::polypath_description description;
  std::unique_ptr<zv::polypath_mesh> mesh;
  std::unique_ptr<zv::polypath_mesh> bare;  // the same mesh without terrain: look-ups try every cell
  detour_input input;
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  std::vector<query_pair> table;
  zv::testing_support::fake_level level;
  float extent = 0.0f;
  ~bench_mesh() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
  }
};

const float half_extents[3] = {0.5f, 2.0f, 0.5f};

void prepare(bench_mesh& m, float extent) {
  m.extent = extent;
  m.mesh = mesh_of(m.description);
  m.bare = mesh_of(m.description);
  m.input = detour_arrays(*m.mesh);
  m.nav = make_detour(m.input);
  m.query = dtAllocNavMeshQuery();
  m.query->init(m.nav, 65535);
  // 100 box regions over the level, for the look-ups as the engine makes them.
  const float step = extent / 10.0f;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      m.level.add_region("R", zv::vector3d(i * step - (i == 0 ? 10 : 0), -50, j * step - (j == 0 ? 10 : 0)),
                         zv::vector3d((i + 1) * step + (i == 9 ? 10 : 0), 50, (j + 1) * step + (j == 9 ? 10 : 0)));
    }
  }
  m.mesh->assign_regions(&m.level);
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  while (static_cast<int>(m.table.size()) < pairs) {
    // Points on the mesh: the centroids of random cells, nudged.
    const zv::polypath_cell* c1 = m.mesh->cell(static_cast<int>(next() * m.mesh->cell_count()) % m.mesh->cell_count());
    const zv::polypath_cell* c2 = m.mesh->cell(static_cast<int>(next() * m.mesh->cell_count()) % m.mesh->cell_count());
    query_pair q{c1->centroid, c2->centroid, nullptr, nullptr, 0, 0};
    if ((q.a - q.b).length() < extent / 3.0f) continue;
    q.ca = m.mesh->find_cell(q.a);
    q.cb = m.mesh->find_cell(q.b);
    const float pa[3] = {q.a.x, q.a.y, q.a.z}, pb[3] = {q.b.x, q.b.y, q.b.z};
    float near_a[3], near_b[3];
    m.query->findNearestPoly(pa, half_extents, &m.filter, &q.ra, near_a);
    m.query->findNearestPoly(pb, half_extents, &m.filter, &q.rb, near_b);
    if (q.ca == nullptr || q.cb == nullptr || q.ra == 0 || q.rb == 0) continue;
    zv::polypath_path path;
    if (!m.mesh->find_path(path, q.ca, q.a, q.cb, q.b, 2.0f)) continue;
    m.table.push_back(q);
  }
}

bench_mesh& grid_mesh() {
  static bench_mesh m;
  static bool made = [] {
    m.description = zv::tools::grid_path(100, 100, 2.0f);
    prepare(m, 200.0f);
    return true;
  }();
  (void)made;
  return m;
}

// Rooms of 12 to 24 units on a 5 x 5 plan, each joined to its east and south neighbours by a
// 4-unit-wide corridor (one in six left out), all cut into 2-unit squares.
bench_mesh& rooms_mesh() {
  static bench_mesh m;
  static bool made = [] {
    uint32_t seed = 99;
    auto pick = [&seed](int lo, int hi) {
      seed = seed * 1664525u + 1013904223u;
      return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    const int plan = 5;
    const float pitch = 40.0f;
    std::vector<int> half(plan * plan);
    for (int& h : half) h = pick(3, 6) * 2;  // half size: 6..12
    for (int i = 0; i < plan; ++i) {
      for (int j = 0; j < plan; ++j) {
        const float cx = i * pitch + 20.0f, cz = j * pitch + 20.0f;
        const float h = static_cast<float>(half[static_cast<size_t>(i * plan + j)]);
        m.description.add_floor(cx - h, cz - h, cx + h, cz + h, 0.0f, 2.0f);
        if (i + 1 < plan && pick(0, 5) != 0) {
          const float h2 = static_cast<float>(half[static_cast<size_t>((i + 1) * plan + j)]);
          m.description.add_floor(cx + h, cz - 2, cx + pitch - h2, cz + 2, 0.0f, 2.0f);
        }
        if (j + 1 < plan && (pick(0, 5) != 0 || i == 0)) {
          const float h2 = static_cast<float>(half[static_cast<size_t>(i * plan + j + 1)]);
          m.description.add_floor(cx - 2, cz + h, cx + 2, cz + pitch - h2, 0.0f, 2.0f);
        }
      }
    }
    prepare(m, plan * pitch);
    return true;
  }();
  (void)made;
  return m;
}

bench_mesh& bench_of(int which) { return which == 0 ? grid_mesh() : rooms_mesh(); }
const char* name_of(int which) { return which == 0 ? "grid" : "rooms"; }

void BM_find_path_engine(benchmark::State& state) {
  bench_mesh& m = bench_of(static_cast<int>(state.range(0)));
  zv::polypath_path path;
  size_t i = 0;
  double expanded = 0, moves = 0, searches = 0, nodes = 0;
  for (auto _ : state) {
    const query_pair& q = m.table[i++ % m.table.size()];
    benchmark::DoNotOptimize(m.mesh->find_path(path, q.ca, q.a, q.cb, q.b, 2.0f));
    expanded += m.mesh->stats.expanded;
    moves += m.mesh->stats.heap_moves;
    nodes += static_cast<double>(path.nodes.size());
    searches += 1;
  }
  state.counters["expanded"] = expanded / searches;
  state.counters["heap_moves"] = moves / searches;
  state.counters["route_nodes"] = nodes / searches;
  state.counters["cells"] = m.mesh->cell_count();
  state.SetLabel(name_of(static_cast<int>(state.range(0))));
}

void BM_find_path_detour(benchmark::State& state) {
  bench_mesh& m = bench_of(static_cast<int>(state.range(0)));
  std::vector<dtPolyRef> corridor(8192), straight_refs(8192);
  std::vector<float> straight(8192 * 3);
  std::vector<unsigned char> straight_flags(8192);
  size_t i = 0;
  double polys = 0, corners = 0, searches = 0;
  for (auto _ : state) {
    const query_pair& q = m.table[i++ % m.table.size()];
    const float pa[3] = {q.a.x, q.a.y, q.a.z}, pb[3] = {q.b.x, q.b.y, q.b.z};
    int count = 0, straight_count = 0;
    m.query->findPath(q.ra, q.rb, pa, pb, &m.filter, corridor.data(), &count, static_cast<int>(corridor.size()));
    m.query->findStraightPath(pa, pb, corridor.data(), count, straight.data(), straight_flags.data(),
                              straight_refs.data(), &straight_count, static_cast<int>(straight_refs.size()), 0);
    benchmark::DoNotOptimize(straight_count);
    polys += count;
    corners += straight_count;
    searches += 1;
  }
  state.counters["corridor"] = polys / searches;
  state.counters["corners"] = corners / searches;
  state.SetLabel(name_of(static_cast<int>(state.range(0))));
}

void BM_find_cell_engine(benchmark::State& state) {
  bench_mesh& m = bench_of(static_cast<int>(state.range(0)));
  const bool regions = state.range(1) != 0;
  size_t i = 0;
  for (auto _ : state) {
    const query_pair& q = m.table[i++ % m.table.size()];
    const zv::vector3d p = q.a + zv::vector3d(0.3f, 1.0f, -0.2f);
    benchmark::DoNotOptimize((regions ? m.mesh : m.bare)->find_cell(p));
  }
  state.SetLabel(std::string(name_of(static_cast<int>(state.range(0)))) + (regions ? " regions" : " all cells"));
}

void BM_find_cell_detour(benchmark::State& state) {
  bench_mesh& m = bench_of(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    const query_pair& q = m.table[i++ % m.table.size()];
    const float p[3] = {q.a.x + 0.3f, q.a.y + 1.0f, q.a.z - 0.2f};
    dtPolyRef ref = 0;
    float nearest[3];
    m.query->findNearestPoly(p, half_extents, &m.filter, &ref, nearest);
    benchmark::DoNotOptimize(ref);
  }
  state.SetLabel(name_of(static_cast<int>(state.range(0))));
}

// The two look-ups over the same table in one run, interleaved a table at a time, the ratio taken
// within the run (on a busy machine two separate benchmarks see different loads).
void BM_find_cell_side_by_side(benchmark::State& state) {
  bench_mesh& m = bench_of(static_cast<int>(state.range(0)));
  using clock_type = std::chrono::steady_clock;
  clock_type::duration ours{}, theirs{};
  int64_t queries = 0;
  for (auto _ : state) {
    const auto t0 = clock_type::now();
    for (const query_pair& q : m.table) {
      benchmark::DoNotOptimize(m.mesh->find_cell(q.a + zv::vector3d(0.3f, 1.0f, -0.2f)));
    }
    const auto t1 = clock_type::now();
    for (const query_pair& q : m.table) {
      const float p[3] = {q.a.x + 0.3f, q.a.y + 1.0f, q.a.z - 0.2f};
      dtPolyRef ref = 0;
      float nearest[3];
      m.query->findNearestPoly(p, half_extents, &m.filter, &ref, nearest);
      benchmark::DoNotOptimize(ref);
    }
    const auto t2 = clock_type::now();
    ours += t1 - t0;
    theirs += t2 - t1;
    queries += static_cast<int64_t>(m.table.size());
  }
  const double n = static_cast<double>(queries);
  state.counters["engine_ns"] = std::chrono::duration<double, std::nano>(ours).count() / n;
  state.counters["detour_ns"] = std::chrono::duration<double, std::nano>(theirs).count() / n;
  state.counters["detour_over_engine"] =
      std::chrono::duration<double>(theirs).count() / std::chrono::duration<double>(ours).count();
  state.SetLabel(std::string(name_of(static_cast<int>(state.range(0)))) + " regions");
}

void BM_straight_walk_engine(benchmark::State& state) {
  bench_mesh& m = bench_of(static_cast<int>(state.range(0)));
  size_t i = 0;
  double walkable = 0, n = 0;
  for (auto _ : state) {
    const query_pair& q = m.table[i++ % m.table.size()];
    const bool ok = m.mesh->is_straight_walkable(q.ca, q.a, q.cb, q.b);
    benchmark::DoNotOptimize(ok);
    walkable += ok ? 1 : 0;
    n += 1;
  }
  state.counters["walkable"] = walkable / n;
  state.SetLabel(name_of(static_cast<int>(state.range(0))));
}

void BM_straight_walk_detour(benchmark::State& state) {
  bench_mesh& m = bench_of(static_cast<int>(state.range(0)));
  std::vector<dtPolyRef> visited(8192);
  size_t i = 0;
  double walkable = 0, n = 0;
  for (auto _ : state) {
    const query_pair& q = m.table[i++ % m.table.size()];
    const float pa[3] = {q.a.x, q.a.y, q.a.z}, pb[3] = {q.b.x, q.b.y, q.b.z};
    float t = 0, normal[3];
    int count = 0;
    m.query->raycast(q.ra, pa, pb, &m.filter, &t, normal, visited.data(), &count, static_cast<int>(visited.size()));
    benchmark::DoNotOptimize(t);
    walkable += t == FLT_MAX ? 1 : 0;
    n += 1;
  }
  state.counters["walkable"] = walkable / n;
  state.SetLabel(name_of(static_cast<int>(state.range(0))));
}

zv::tools::polypath_description grid_of(int cells) {
  const int side = static_cast<int>(std::lround(std::sqrt(cells / 2.0)));
  return zv::tools::grid_path(side, side, 2.0f);
}

void BM_build_engine(benchmark::State& state) {
  const auto d = grid_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto mesh = mesh_of(d);
    benchmark::DoNotOptimize(mesh->cell_count());
  }
  state.counters["cells"] = static_cast<double>(d.tris.size());
}

void BM_build_detour(benchmark::State& state) {
  const auto d = grid_of(static_cast<int>(state.range(0)));
  const detour_input in = detour_arrays(*mesh_of(d));
  for (auto _ : state) {
    dtNavMesh* nav = make_detour(in);
    benchmark::DoNotOptimize(nav);
    dtFreeNavMesh(nav);
  }
  state.counters["cells"] = static_cast<double>(d.tris.size());
}

}  // namespace

BENCHMARK(BM_find_path_engine)->Arg(0)->Arg(1);
BENCHMARK(BM_find_path_detour)->Arg(0)->Arg(1);
BENCHMARK(BM_find_cell_engine)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0});
BENCHMARK(BM_find_cell_detour)->Arg(0)->Arg(1);
BENCHMARK(BM_find_cell_side_by_side)->Arg(0)->Arg(1);
BENCHMARK(BM_straight_walk_engine)->Arg(0)->Arg(1);
BENCHMARK(BM_straight_walk_detour)->Arg(0)->Arg(1);
BENCHMARK(BM_build_engine)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_detour)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
