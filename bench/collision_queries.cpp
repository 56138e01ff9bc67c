// World segment and sphere queries per second against a collision mesh of about 100 000 triangles
// (a city of blocks between streets), beside Bullet on the same triangles in the same run: its
// btBvhTriangleMeshShape ray test for the segments, and for the spheres the way its sphere against
// a triangle mesh works (the mesh's tree gives the triangles whose boxes meet the sphere's box, and
// SphereTriangleDetector tests each; the nearest contact is kept).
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
// The sphere cases, of radius 0.5 (a body's room) and 2 (a blast), walk a table of 4096 centres
// anywhere in the city, from the ground (or a roof) up to twice the radius above it, so that about
// half of them touch.
// Counter table_hits: how many of the table's probes hit, found once before the timing by each side
// (they must agree, or nearly so for spheres that graze a surface, for the comparison to mean
// anything).

#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/SphereTriangleDetector.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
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

  bool ours_sphere(const zv::vector3d& centre, float radius, zv::vector3d& point) {
    zv::vector3d normal;
    return zv::world_sphere_query(centre, radius, entry_, zv::level_world::qf_colliders, point, normal, nullptr, nullptr);
  }

  bool bullets_sphere(const zv::vector3d& centre, float radius, btVector3& point) {
    nearest_contact callback(btVector3(centre.x, centre.y, centre.z), radius);
    const btVector3 reach(radius, radius, radius);
    shape_->processAllTriangles(&callback, callback.centre - reach, callback.centre + reach);
    point = callback.point;
    return callback.hit;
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
  // As Bullet's sphere against a concave mesh tests each triangle the mesh's tree hands over.
  struct nearest_contact : btTriangleCallback {
    nearest_contact(const btVector3& c, float r) : centre(c), sphere(r) {}
    void processTriangle(btVector3* corners, int, int) override {
      btTriangleShape triangle(corners[0], corners[1], corners[2]);
      SphereTriangleDetector detector(&sphere, &triangle, 0.0f);
      btVector3 p, n;
      btScalar depth = 0, time = 0;
      if (!detector.collide(centre, p, n, depth, time, 0.0f)) return;
      const btScalar d2 = (p - centre).length2();
      if (hit && !(d2 < best)) return;
      hit = true;
      best = d2;
      point = p;
    }
    btVector3 centre;
    btSphereShape sphere;
    btVector3 point{0, 0, 0};
    btScalar best = 0;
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

// Centres over the ground or a roof (found by a probe straight down), up to twice the radius above it.
std::vector<zv::vector3d> sphere_centres(float radius) {
  zv::zv_srand(radius < 1 ? 14 : 15);
  std::vector<zv::vector3d> table;
  while (static_cast<int>(table.size()) < table_size) {
    const float x = uniform(0, cells), z = uniform(0, cells);
    zv::vector3d ground;
    if (!the_city().ours({{x, 60, z}, {x, -1, z}}, ground)) continue;
    table.push_back({x, ground.y + uniform(0, 2 * radius), z});
  }
  return table;
}

const std::vector<zv::vector3d>& centres_of(int which) {
  static const std::vector<zv::vector3d> tables[2] = {sphere_centres(0.5f), sphere_centres(2.0f)};
  return tables[which];
}

float radius_of(int which) { return which == 0 ? 0.5f : 2.0f; }

const std::vector<segment>& table_of(int which) {
  static const std::vector<segment> tables[3] = {level_segments(20), probes(), level_segments(60)};
  return tables[which];
}

const char* name_of(int which) { return which == 0 ? "sight" : which == 1 ? "probe" : "long"; }

// Walks a table of probes, one a timing round, after finding once how many of them hit.
template <class Table, class Probe>
void walk_table(benchmark::State& state, const Table& table, const char* label, Probe&& probe) {
  int hits = 0;
  for (const auto& p : table) hits += probe(p) ? 1 : 0;
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe(table[k]));
    k = (k + 1) % table.size();
  }
  state.SetLabel(label);
  state.counters["triangles"] = the_city().triangles();
  state.counters["table_hits"] = hits;
  state.SetItemsProcessed(state.iterations());
}

const char* sphere_name_of(int which) { return which == 0 ? "radius 0.5" : "radius 2"; }

void BM_world_segment_query(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  walk_table(state, table_of(which), name_of(which), [](const segment& s) {
    zv::vector3d hit;
    const bool found = the_city().ours(s, hit);
    benchmark::DoNotOptimize(hit);
    return found;
  });
}
BENCHMARK(BM_world_segment_query)->Arg(0)->Arg(1)->Arg(2);

void BM_bullet_bvh_ray_test(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  walk_table(state, table_of(which), name_of(which), [](const segment& s) {
    float fraction = 1.0f;
    const bool found = the_city().bullets(s, fraction);
    benchmark::DoNotOptimize(fraction);
    return found;
  });
}
BENCHMARK(BM_bullet_bvh_ray_test)->Arg(0)->Arg(1)->Arg(2);

void BM_world_sphere_query(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const float r = radius_of(which);
  walk_table(state, centres_of(which), sphere_name_of(which), [r](const zv::vector3d& p) {
    zv::vector3d point;
    const bool found = the_city().ours_sphere(p, r, point);
    benchmark::DoNotOptimize(point);
    return found;
  });
}
BENCHMARK(BM_world_sphere_query)->Arg(0)->Arg(1);

void BM_bullet_sphere_triangles(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const float r = radius_of(which);
  walk_table(state, centres_of(which), sphere_name_of(which), [r](const zv::vector3d& p) {
    btVector3 point;
    const bool found = the_city().bullets_sphere(p, r, point);
    benchmark::DoNotOptimize(point);
    return found;
  });
}
BENCHMARK(BM_bullet_sphere_triangles)->Arg(0)->Arg(1);

// Both sides in turn, 64 probes at a time over the same stretch of the table, each timed on its own
// clock: a busy machine slows both alike, so the ratio holds where the plain timings above wander.
// Counters: ours and Bullet's nanoseconds a probe, and Bullet's time over ours (above 1: ours is
// faster). Args: 0 to 2 the segment cases, 3 and 4 the spheres of radius 0.5 and 2.
void BM_side_by_side(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  city& c = the_city();
  const int which = static_cast<int>(state.range(0));
  const bool spheres = which >= 3;
  const std::vector<segment>& segments = table_of(spheres ? 0 : which);
  const std::vector<zv::vector3d>& centres = centres_of(spheres ? which - 3 : 0);
  const float r = radius_of(spheres ? which - 3 : 0);
  constexpr size_t batch = 64;
  clock::duration ours{}, bullets{};
  size_t k = 0, probes = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    for (size_t i = k; i < k + batch; ++i) {
      zv::vector3d point;
      if (spheres) {
        benchmark::DoNotOptimize(c.ours_sphere(centres[i], r, point));
      } else {
        benchmark::DoNotOptimize(c.ours(segments[i], point));
      }
      benchmark::DoNotOptimize(point);
    }
    const auto t1 = clock::now();
    for (size_t i = k; i < k + batch; ++i) {
      if (spheres) {
        btVector3 point;
        benchmark::DoNotOptimize(c.bullets_sphere(centres[i], r, point));
        benchmark::DoNotOptimize(point);
      } else {
        float fraction = 1.0f;
        benchmark::DoNotOptimize(c.bullets(segments[i], fraction));
        benchmark::DoNotOptimize(fraction);
      }
    }
    const auto t2 = clock::now();
    ours += t1 - t0;
    bullets += t2 - t1;
    probes += batch;
    k = (k + batch) % table_size;
  }
  const double n = static_cast<double>(probes);
  state.counters["ours_ns"] = std::chrono::duration<double, std::nano>(ours).count() / n;
  state.counters["bullet_ns"] = std::chrono::duration<double, std::nano>(bullets).count() / n;
  state.counters["bullet_over_ours"] = std::chrono::duration<double>(bullets).count() / std::chrono::duration<double>(ours).count();
  const char* labels[] = {"sight", "probe", "long", "sphere radius 0.5", "sphere radius 2"};
  state.SetLabel(labels[which]);
}
BENCHMARK(BM_side_by_side)->DenseRange(0, 4);

}  // namespace
