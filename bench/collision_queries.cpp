// World segment queries per second against a collision mesh of about 100 000 triangles (a city of
// blocks between streets), beside Bullet's btBvhTriangleMeshShape ray test on the same triangles in
// the same run.
//
// The city is a height field of 224 x 224 unit cells (100 352 triangles, 50 625 vertices): blocks of
// 8 x 8 cells between streets 2 cells wide, each block at its own height from 4 to 40, so that the
// walls are steep slopes one cell wide. It is carried by one entity in one region of a stand-in
// level with no terrain of its own, so every query goes the whole way: the region's collision list,
// the entity's cull, the mesh's x buckets and the triangle tests. Both sides test triangles from
// both sides and keep the nearest hit. Each case walks a table of 4096 prepared segments:
//   sight: 20 units long, nearly level, between 1 and 45 above the ground, anywhere in the city;
//   probe: 6 units straight down from between 0.1 and 45 above the ground (the floor searches);
//   long:  60 units, nearly level (long sight lines and web lines).
// Counter table_hits: how many of the table's segments hit, found once before the timing by each side
// (they must agree for the comparison to mean anything).

#include <benchmark/benchmark.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "entity/base/entity.h"
#include "tools/coll/coll_writer.h"
#include "world/collision/mesh_colgeom.h"
#include "world/collision/world_queries.h"
#include "world/testing/fake_level.h"

namespace {

constexpr int cells = 224;
constexpr int table_size = 4096;

struct segment {
  zv::vector3d from, to;
};

float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(zv::zv_rand()) / 32767.0f; }

class city {
public:
  city() : description_(zv::tools::city_blocks(cells, 8, 2, 4.0f, 40.0f, 7)) {
    const std::string bytes = zv::tools::coll_bytes(description_);
    auto* mesh = new zv::mesh_colgeom(zv::pooled_string("CITY.COLL"), reinterpret_cast<const uint8_t*>(bytes.data()),
                                      static_cast<int32_t>(bytes.size()));
    owner_ = std::make_unique<zv::entity>(zv::entity_id(), uint32_t{zv::F1_COLLISIONS});
    mesh->owner = owner_.get();
    owner_->get_extension().geometry = mesh;
    entry_ = level_.add_region("CITY", {-10, -10, -10}, {cells + 10.0f, 100, cells + 10.0f});
    entry_->region->collision = {owner_.get()};
    level_.terrain_present = false;
    installed_ = std::make_unique<zv::testing_support::fake_level::installed>(level_);

    for (const auto& v : description_.vertices) bullet_vertices_.insert(bullet_vertices_.end(), v.begin(), v.end());
    for (const auto& f : description_.faces) {
      for (uint16_t c : f.corners) bullet_indices_.push_back(c);
    }
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(description_.faces.size());
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(bullet_indices_.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = static_cast<int>(description_.vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(bullet_vertices_.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    arrays_ = std::make_unique<btTriangleIndexVertexArray>();
    arrays_->addIndexedMesh(part, PHY_INTEGER);
    shape_ = std::make_unique<btBvhTriangleMeshShape>(arrays_.get(), true);
  }

  int triangles() const { return static_cast<int>(description_.faces.size()); }

  bool ours(const segment& s, zv::vector3d& hit) {
    zv::vector3d normal(0, 0, 1);
    return zv::world_segment_query(s.from, s.to, entry_, zv::level_world::qf_colliders | zv::level_world::qf_two_sided, hit,
                                   normal, nullptr, nullptr);
  }

  bool bullets(const segment& s, float& fraction) {
    nearest_hit callback(btVector3(s.from.x, s.from.y, s.from.z), btVector3(s.to.x, s.to.y, s.to.z));
    shape_->performRaycast(&callback, callback.m_from, callback.m_to);
    fraction = callback.m_hitFraction;
    return callback.hit;
  }

private:
  struct nearest_hit : btTriangleRaycastCallback {
    nearest_hit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
      hit = true;
      return fraction;  // later triangles need to come nearer
    }
    bool hit = false;
  };

  zv::tools::coll_description description_;
  zv::testing_support::fake_level level_;
  zv::testing_support::fake_region_entry* entry_;
  std::unique_ptr<zv::entity> owner_;
  std::unique_ptr<zv::testing_support::fake_level::installed> installed_;
  std::vector<float> bullet_vertices_;
  std::vector<int> bullet_indices_;
  std::unique_ptr<btTriangleIndexVertexArray> arrays_;
  std::unique_ptr<btBvhTriangleMeshShape> shape_;
};

city& the_city() {
  static city c;
  return c;
}

std::vector<segment> level_segments(float length) {
  zv::zv_srand(11);
  std::vector<segment> table;
  for (int i = 0; i < table_size; ++i) {
    const zv::vector3d from(uniform(0, cells), uniform(1, 45), uniform(0, cells));
    const float angle = uniform(0, 6.2831853f);
    const zv::vector3d dir(std::cos(angle), uniform(-0.1f, 0.1f), std::sin(angle));
    table.push_back({from, from + dir * (length / dir.length())});
  }
  return table;
}

std::vector<segment> probes() {
  zv::zv_srand(12);
  std::vector<segment> table;
  for (int i = 0; i < table_size; ++i) {
    const zv::vector3d from(uniform(0, cells), uniform(0.1f, 45), uniform(0, cells));
    table.push_back({from, from - zv::vector3d(0, 6, 0)});
  }
  return table;
}

const std::vector<segment>& table_of(int which) {
  static const std::vector<segment> tables[3] = {level_segments(20), probes(), level_segments(60)};
  return tables[which];
}

const char* name_of(int which) { return which == 0 ? "sight" : which == 1 ? "probe" : "long"; }

void BM_world_segment_query(benchmark::State& state) {
  city& c = the_city();
  const std::vector<segment>& table = table_of(static_cast<int>(state.range(0)));
  int hits = 0;
  for (const segment& s : table) {
    zv::vector3d hit;
    hits += c.ours(s, hit);
  }
  size_t k = 0;
  for (auto _ : state) {
    zv::vector3d hit;
    benchmark::DoNotOptimize(c.ours(table[k], hit));
    benchmark::DoNotOptimize(hit);
    k = (k + 1) % table.size();
  }
  state.SetLabel(name_of(static_cast<int>(state.range(0))));
  state.counters["triangles"] = c.triangles();
  state.counters["table_hits"] = hits;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_world_segment_query)->Arg(0)->Arg(1)->Arg(2);

void BM_bullet_bvh_ray_test(benchmark::State& state) {
  city& c = the_city();
  const std::vector<segment>& table = table_of(static_cast<int>(state.range(0)));
  int hits = 0;
  for (const segment& s : table) {
    float fraction = 1.0f;
    hits += c.bullets(s, fraction);
  }
  size_t k = 0;
  for (auto _ : state) {
    float fraction = 1.0f;
    benchmark::DoNotOptimize(c.bullets(table[k], fraction));
    benchmark::DoNotOptimize(fraction);
    k = (k + 1) % table.size();
  }
  state.SetLabel(name_of(static_cast<int>(state.range(0))));
  state.counters["triangles"] = c.triangles();
  state.counters["table_hits"] = hits;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_bullet_bvh_ray_test)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
