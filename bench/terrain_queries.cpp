// Point-to-sector lookups and segment queries per second on a generated level of 1000 regions and
// a 20000-node BSP tree, read through the terrain reader from its text form; and the filing of N
// entities in one region's lists (N = 1 000 to 16 000, as a level of crates files them), beside
// the linear searches the lists used before.
//
// The level is a 40 x 25 grid of 10 x 10 rooms. A kd split of the grid (999 planes) leads to each
// room's chain of 19 planes (floor, ceiling, four walls just inside the room's edges, thirteen
// corner bevels), whose last plane names the room; one plane below everything heads the tree.
// Queries walk a table of 4096 prepared inputs so nothing can be folded or hoisted. The renderer is
// the recording stand-in: the rooms' meshes are only names here.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/terx/terx_writer.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"
#include "world/terrain/tests/linear_list.h"
#include "world/testing/fake_colgeom.h"

namespace {

constexpr int grid_x = 40;
constexpr int grid_z = 25;
constexpr float cell = 10.0f;
constexpr float height = 10.0f;
constexpr int table_size = 4096;

std::string room_name(int x, int z) { return "R" + std::to_string(x) + "_" + std::to_string(z); }

struct level_builder {
  zv::tools::terx_description d;

  int add(std::array<float, 3> point, std::array<float, 3> normal, std::string sector = "") {
    zv::tools::terx_node n;
    n.point = point;
    n.normal = normal;
    n.sector = std::move(sector);
    d.nodes.push_back(n);
    return static_cast<int>(d.nodes.size()) - 1;
  }

  // A room's planes, each the right child of the one before: open space is inside all of them.
  int room(int x, int z) {
    const float x0 = x * cell, z0 = z * cell, cx = x0 + cell / 2, cz = z0 + cell / 2;
    std::vector<int> chain;
    chain.push_back(add({cx, 0, cz}, {0, 1, 0}));
    chain.push_back(add({cx, height, cz}, {0, -1, 0}));
    chain.push_back(add({x0 + 0.1f, 0, cz}, {1, 0, 0}));
    chain.push_back(add({x0 + cell - 0.1f, 0, cz}, {-1, 0, 0}));
    chain.push_back(add({cx, 0, z0 + 0.1f}, {0, 0, 1}));
    chain.push_back(add({cx, 0, z0 + cell - 0.1f}, {0, 0, -1}));
    const float reach = 0.95f * cell * 0.70710678f;  // cuts the corners off
    for (int i = 0; i < 13; ++i) {
      const float a = 0.48332194f * static_cast<float>(i) + 0.3f;
      const float nx = std::cos(a), nz = std::sin(a);
      chain.push_back(add({cx + nx * reach, 0, cz + nz * reach}, {-nx, 0, -nz}));
    }
    d.nodes[static_cast<size_t>(chain.back())].sector = room_name(x, z);
    for (size_t i = 0; i + 1 < chain.size(); ++i) d.nodes[static_cast<size_t>(chain[i])].right = chain[i + 1];
    return chain.front();
  }

  // A kd split of the rooms [x0, x1) x [z0, z1): negative side left.
  int split(int x0, int x1, int z0, int z1) {
    if (x1 - x0 == 1 && z1 - z0 == 1) return room(x0, z0);
    int n;
    if (x1 - x0 >= z1 - z0) {
      const int m = (x0 + x1) / 2;
      n = add({m * cell, 0, 0}, {1, 0, 0});
      const int left = split(x0, m, z0, z1);
      const int right = split(m, x1, z0, z1);
      d.nodes[static_cast<size_t>(n)].left = left;
      d.nodes[static_cast<size_t>(n)].right = right;
    } else {
      const int m = (z0 + z1) / 2;
      n = add({0, 0, m * cell}, {0, 0, 1});
      const int left = split(x0, x1, z0, m);
      const int right = split(x0, x1, m, z1);
      d.nodes[static_cast<size_t>(n)].left = left;
      d.nodes[static_cast<size_t>(n)].right = right;
    }
    return n;
  }

  level_builder() {
    for (int x = 0; x < grid_x; ++x) {
      for (int z = 0; z < grid_z; ++z) d.regions.push_back({room_name(x, z), {}, {room_name(x, z)}});
    }
    const int root = add({0, -1000, 0}, {0, 1, 0});
    d.root = root;
    d.nodes[static_cast<size_t>(root)].right = split(0, grid_x, 0, grid_z);
  }
};

struct level {
  zv::gfx_recorder gfx;  // regions ask the renderer for their meshes
  std::string folder;
  std::unique_ptr<zv::file_manager> files;
  std::unique_ptr<zv::terrain> t;
  std::vector<zv::vector3d> points;
  std::vector<zv::vector3d> ends;

  level() {
    gfx.install();
    char pattern[] = "/tmp/zv_bench_terrain_XXXXXX";
    folder = mkdtemp(pattern) ? pattern : ".";
    level_builder b;
    std::string text;
    zv::tools::terx_text(b.d, text);
    std::FILE* f = std::fopen((folder + "/grid.terx").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    files = std::make_unique<zv::file_manager>(zv::file_manager_modes{false, false});
    files->set_root_name(zv::pooled_string((folder + "\\").c_str()));
    t = std::make_unique<zv::terrain>(zv::pooled_string("grid.terx"));
    zv::zv_srand(4321);
    auto uniform = [](float lo, float hi) { return lo + (hi - lo) * zv::zv_rand() / 32767.0f; };
    for (int i = 0; i < table_size; ++i) {
      const zv::vector3d p(uniform(-5, grid_x * cell + 5), uniform(-2, height + 2), uniform(-5, grid_z * cell + 5));
      points.push_back(p);
      // Segments of up to 30 units: most leave their room through a wall or reach the floor.
      ends.push_back(p + zv::vector3d(uniform(-30, 30), uniform(-12, 6), uniform(-30, 30)));
    }
  }
  ~level() {
    t.reset();
    files.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

level& the_level() {
  static level l;
  return l;
}

void BM_find_sector(benchmark::State& state) {
  level& l = the_level();
  int i = 0;
  int64_t in_rooms = 0;
  for (auto _ : state) {
    const zv::sector* s = l.t->find_sector(l.points[static_cast<size_t>(i)]);
    in_rooms += s != nullptr;
    benchmark::DoNotOptimize(s);
    i = (i + 1) & (table_size - 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["in_rooms"] = static_cast<double>(in_rooms) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_find_sector);

void BM_intersect_segment(benchmark::State& state) {
  level& l = the_level();
  int i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    zv::vector3d hit(0, 0, 0), normal(0, 1, 0);
    hits += l.t->intersect_segment(l.points[static_cast<size_t>(i)], l.ends[static_cast<size_t>(i)], hit, normal);
    benchmark::DoNotOptimize(hit);
    i = (i + 1) & (table_size - 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_intersect_segment);

void BM_sphere_clear(benchmark::State& state) {
  level& l = the_level();
  int i = 0;
  for (auto _ : state) {
    zv::vector3d normal(0, 0, 0), point(0, 0, 0);
    benchmark::DoNotOptimize(l.t->sphere_clear(l.points[static_cast<size_t>(i)], 0.8f, {0, -1, 0}, normal, point));
    i = (i + 1) & (table_size - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sphere_clear);

// The level's load, for scale.
void BM_load(benchmark::State& state) {
  level& l = the_level();
  for (auto _ : state) {
    l.files->reset_level();
    l.gfx.calls.clear();
    zv::terrain t(zv::pooled_string("grid.terx"));
    benchmark::DoNotOptimize(t.tree->node_count());
  }
  state.counters["nodes"] = l.t->tree->node_count();
  state.counters["regions"] = static_cast<double>(l.t->regions.size());
}
BENCHMARK(BM_load)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// N crates: drawn, with a capsule and collisions on, so each is filed in three lists (entities,
// render, collision); and the order in which half of them leave, so the holes are scattered.
struct crates {
  explicit crates(int n) {
    for (int i = 0; i < n; ++i) {
      all.push_back(std::make_unique<zv::entity>(zv::entity_id(), zv::F1_VISIBLE | zv::F1_HAS_MESH | zv::F1_COLLISIONS));
      all.back()->get_extension().geometry = new zv::testing_support::fake_capsule(all.back().get());
    }
    for (auto& e : all) leaving.push_back(e.get());
    std::mt19937 random(99u);
    std::shuffle(leaving.begin(), leaving.end(), random);
    leaving.resize(leaving.size() / 2);
  }
  zv::testing_support::scoped_instance<zv::entity_registry> registry;
  std::vector<std::unique_ptr<zv::entity>> all;
  std::vector<zv::entity*> leaving;
};

// One level's worth of filing: every crate filed, half of them taken out in scattered order and
// filed again, then all taken out. Items are filings and removals.
template <class Add, class Remove>
void file_a_level(const crates& c, Add add, Remove remove) {
  for (const auto& e : c.all) add(e.get());
  for (zv::entity* e : c.leaving) remove(e);
  for (zv::entity* e : c.leaving) add(e);
  for (const auto& e : c.all) remove(e.get());
}

void count_filings(benchmark::State& state, const crates& c) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * (c.all.size() + c.leaving.size())));
}

void BM_region_filing(benchmark::State& state) {
  crates c(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zv::region r(zv::pooled_string("ROOM"));
    file_a_level(c, [&](zv::entity* e) { r.add_entity(e); }, [&](zv::entity* e) { r.remove_entity(e); });
    benchmark::DoNotOptimize(r.entities.size());
  }
  count_filings(state, c);
}
BENCHMARK(BM_region_filing)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The same filings in the three lists through the linear searches the regions used before (the
// rules' tests left out, which only flatters this side).
void BM_region_filing_linear(benchmark::State& state) {
  crates c(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zv::node_vector<zv::entity*> lists[3];
    file_a_level(
        c, [&](zv::entity* e) { for (auto& l : lists) zv::test::linear_add(l, e); },
        [&](zv::entity* e) { for (auto& l : lists) zv::test::linear_remove(l, e); });
    benchmark::DoNotOptimize(lists[0].size());
  }
  count_filings(state, c);
}
BENCHMARK(BM_region_filing_linear)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The same filings in three slot lists, without the rules: what the lists cost on their own, the
// entities' memory never read.
void BM_slot_lists_alone(benchmark::State& state) {
  crates c(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zv::slot_list<zv::entity> lists[3];
    file_a_level(
        c, [&](zv::entity* e) { for (auto& l : lists) l.add(e); },
        [&](zv::entity* e) { for (auto& l : lists) l.remove(e); });
    benchmark::DoNotOptimize(lists[0].size());
  }
  count_filings(state, c);
}
BENCHMARK(BM_slot_lists_alone)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

