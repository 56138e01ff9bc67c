// World segment and sphere queries per second against a collision mesh of about 100 000 triangles
// (a city of blocks between streets), beside Bullet on the same triangles in the same run: its
// btBvhTriangleMeshShape ray test for the segments, and for the spheres the way its sphere against
// a triangle mesh works (the mesh's tree gives the triangles whose boxes meet the sphere's box, and
// SphereTriangleDetector tests each; the nearest contact is kept). And segment queries among many
// entities, through the query index and by walking the whole list, beside Bullet's collision world
// (its dynamic AABB tree broadphase) on the same shapes.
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
//
// The crowd: N entities (250 to 16 000) in one region, as the sample level's crates stand, in columns
// 1.6 apart four high, each one unit above the one below, every other one a capsule (radius 0.4,
// axis 0.2 long, a crate's) and the others a box mesh 0.8 wide (12 triangles); so the crowd's floor
// grows with N at one density. The segments (a table of 4096), each starting outside every shape:
// motion, 0.6 long in any direction from anywhere in the crowd (the world sweep's motion lines), and
// sight, 20 long and nearly level.
// Ours: world_segment_query for colliders (both sides of triangles, as line queries ask), with an
// index open (filed before the timing) or walking the whole list; Bullet: btCollisionWorld::rayTest
// with the closest hit, over a btCapsuleShape or btBoxShape object per entity (the box without its
// collision margin, so that both sides see the same boxes). Bullet's table_hits run a few percent
// above ours: its convex ray cast takes some segments that pass a shape by up to a few hundredths
// for hits (each such segment, measured exactly, misses).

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
#include "world/collision/capsule_colgeom.h"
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

// Ours and Bullet's nanoseconds a probe, and Bullet's time over ours.
void side_by_side_counters(benchmark::State& state, std::chrono::steady_clock::duration ours,
                           std::chrono::steady_clock::duration bullets, size_t probes) {
  const double n = static_cast<double>(probes);
  state.counters["ours_ns"] = std::chrono::duration<double, std::nano>(ours).count() / n;
  state.counters["bullet_ns"] = std::chrono::duration<double, std::nano>(bullets).count() / n;
  state.counters["bullet_over_ours"] = std::chrono::duration<double>(bullets).count() / std::chrono::duration<double>(ours).count();
}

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
  side_by_side_counters(state, ours, bullets, probes);
  const char* labels[] = {"sight", "probe", "long", "sphere radius 0.5", "sphere radius 2"};
  state.SetLabel(labels[which]);
}
BENCHMARK(BM_side_by_side)->DenseRange(0, 4);

// ---- the crowd ----

class crowd {
public:
  explicit crowd(int n) {
    entry_ = level_.add_region("CROWD", {-1000, -10, -1000}, {1000, 100, 1000});
    level_.terrain_present = false;
    installed_ = std::make_unique<zv::testing_support::fake_level::installed>(level_);
    const int columns = (n + 3) / 4;
    side_ = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(columns))));
    zv::tools::coll_description box;
    box.add_box({-0.4f, 0, -0.4f}, {0.4f, 0.8f, 0.4f});
    const std::string box_bytes = zv::tools::coll_bytes(box);
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    world_ = std::make_unique<btCollisionWorld>(dispatcher_.get(), broadphase_.get(), config_.get());
    capsule_shape_ = std::make_unique<btCapsuleShape>(0.4f, 0.2f);
    box_shape_ = std::make_unique<btBoxShape>(btVector3(0.4f, 0.4f, 0.4f));
    // Without its collision margin, which rays would meet 0.04 outside the box's faces.
    box_shape_->setMargin(0.0f);
    for (int i = 0; i < n; ++i) {
      const int column = i / 4;
      const zv::vector3d at(1.6f * static_cast<float>(column % side_), 1.0f * static_cast<float>(i % 4),
                            1.6f * static_cast<float>(column / side_));
      entities_.push_back(std::make_unique<zv::entity>(zv::entity_id(), uint32_t{zv::F1_COLLISIONS | zv::F1_VISIBLE}));
      zv::entity* e = entities_.back().get();
      e->set_rel_position(at);
      auto object = std::make_unique<btCollisionObject>();
      btTransform placement;
      placement.setIdentity();
      if (i % 2 == 0) {
        auto* c = new zv::capsule_colgeom(e);
        c->set_definition({zv::vector3d(0, 0.4f, 0), zv::vector3d(0, 0.6f, 0), 0.4f});
        c->transform(*e->get_abs_po());
        e->get_extension().geometry = c;
        object->setCollisionShape(capsule_shape_.get());
        placement.setOrigin(btVector3(at.x, at.y + 0.5f, at.z));
      } else {
        auto* m = new zv::mesh_colgeom(zv::pooled_string("BOX.COLL"), reinterpret_cast<const uint8_t*>(box_bytes.data()),
                                       static_cast<int32_t>(box_bytes.size()));
        m->owner = e;
        e->get_extension().geometry = m;
        object->setCollisionShape(box_shape_.get());
        placement.setOrigin(btVector3(at.x, at.y + 0.4f, at.z));
      }
      // The origin is the shape's lowest point: every point of either shape lies within 1 of it.
      e->set_radius(1.0f);
      object->setWorldTransform(placement);
      world_->addCollisionObject(object.get());
      objects_.push_back(std::move(object));
      entry_->region->collision.push_back(e);
    }
    world_->updateAabbs();
  }
  ~crowd() {
    for (auto& o : objects_) world_->removeCollisionObject(o.get());
  }

  std::vector<segment> table(bool sight) const {
    zv::zv_srand(sight ? 14 : 13);
    const float extent = 1.6f * static_cast<float>(side_);
    std::vector<segment> out;
    for (int i = 0; i < table_size; ++i) {
      // Starts outside every shape (0.6 or more across from a column's axis), where the two sides
      // agree: a ray that starts inside a shape is no hit to Bullet.
      zv::vector3d from;
      do {
        from = zv::vector3d(uniform(0, extent), uniform(0, 4), uniform(0, extent));
      } while (std::hypot(from.x - 1.6f * std::round(from.x / 1.6f), from.z - 1.6f * std::round(from.z / 1.6f)) < 0.6f);
      zv::vector3d d = sight ? zv::vector3d(std::cos(uniform(0, 6.2831853f)), uniform(-0.1f, 0.1f), 0)
                             : zv::vector3d(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
      if (sight) d.z = std::sqrt(std::max(0.0f, 1.0f - d.x * d.x)) * (uniform(0, 1) < 0.5f ? -1.0f : 1.0f);
      if (d.length2() < 1e-6f) d = zv::vector3d(0, -1, 0);
      d.normalize();
      out.push_back({from, from + d * (sight ? 20.0f : 0.6f)});
    }
    return out;
  }

  bool ours(const segment& s, zv::vector3d& hit) {
    zv::vector3d normal(0, 0, 1);
    return zv::world_segment_query(s.from, s.to, entry_, zv::level_world::qf_colliders | zv::level_world::qf_two_sided,
                                   hit, normal, nullptr, nullptr);
  }
  bool bullets(const segment& s, float& fraction) {
    const btVector3 from(s.from.x, s.from.y, s.from.z), to(s.to.x, s.to.y, s.to.z);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    world_->rayTest(from, to, callback);
    fraction = callback.m_closestHitFraction;
    return callback.hasHit();
  }

private:
  zv::testing_support::fake_level level_;
  zv::testing_support::fake_region_entry* entry_;
  std::unique_ptr<zv::testing_support::fake_level::installed> installed_;
  std::vector<std::unique_ptr<zv::entity>> entities_;
  int side_ = 1;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btCollisionWorld> world_;
  std::unique_ptr<btCapsuleShape> capsule_shape_;
  std::unique_ptr<btBoxShape> box_shape_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
};

enum class crowd_side { index, whole_list, bullet };

void crowd_queries(benchmark::State& state, crowd_side side) {
  const int n = static_cast<int>(state.range(0));
  const bool sight = state.range(1) != 0;
  crowd c(n);
  const std::vector<segment> table = c.table(sight);
  zv::world_query_index index;
  zv::world_query_testing::set_entity_search(side == crowd_side::whole_list ? zv::world_query_testing::entity_search::whole_list
                                                                            : zv::world_query_testing::entity_search::index);
  int hits = 0;
  for (const segment& s : table) {
    zv::vector3d hit;
    float fraction = 1.0f;
    hits += side == crowd_side::bullet ? c.bullets(s, fraction) : c.ours(s, hit);
  }
  size_t k = 0;
  for (auto _ : state) {
    if (side == crowd_side::bullet) {
      float fraction = 1.0f;
      benchmark::DoNotOptimize(c.bullets(table[k], fraction));
      benchmark::DoNotOptimize(fraction);
    } else {
      zv::vector3d hit;
      benchmark::DoNotOptimize(c.ours(table[k], hit));
      benchmark::DoNotOptimize(hit);
    }
    k = (k + 1) % table.size();
  }
  zv::world_query_testing::set_entity_search(zv::world_query_testing::entity_search::index);
  state.SetLabel(sight ? "sight" : "motion");
  state.counters["entities"] = n;
  state.counters["table_hits"] = hits;
  state.SetItemsProcessed(state.iterations());
}

void crowd_sizes(benchmark::internal::Benchmark* b) {
  for (int sight : {0, 1}) {
    for (int n : {250, 1000, 4000, 16000}) b->Args({n, sight});
  }
}

void BM_crowd_segment_query_index(benchmark::State& state) { crowd_queries(state, crowd_side::index); }
BENCHMARK(BM_crowd_segment_query_index)->Apply(crowd_sizes);

void BM_crowd_segment_query_whole_list(benchmark::State& state) { crowd_queries(state, crowd_side::whole_list); }
BENCHMARK(BM_crowd_segment_query_whole_list)->Apply(crowd_sizes);

void BM_crowd_bullet_ray_test(benchmark::State& state) { crowd_queries(state, crowd_side::bullet); }
BENCHMARK(BM_crowd_bullet_ray_test)->Apply(crowd_sizes);


// The crowd's index and Bullet in turn, 64 segments at a time, as BM_side_by_side does. Args: N and
// the table (0 motion, 1 sight).
void BM_crowd_side_by_side(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  const bool sight = state.range(1) != 0;
  crowd c(n);
  const std::vector<segment> table = c.table(sight);
  zv::world_query_index index;
  for (const segment& s : table) {
    zv::vector3d hit;
    benchmark::DoNotOptimize(c.ours(s, hit));  // files the list
  }
  constexpr size_t batch = 64;
  clock::duration ours{}, bullets{};
  size_t k = 0, probes = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    for (size_t i = k; i < k + batch; ++i) {
      zv::vector3d hit;
      benchmark::DoNotOptimize(c.ours(table[i], hit));
      benchmark::DoNotOptimize(hit);
    }
    const auto t1 = clock::now();
    for (size_t i = k; i < k + batch; ++i) {
      float fraction = 1.0f;
      benchmark::DoNotOptimize(c.bullets(table[i], fraction));
      benchmark::DoNotOptimize(fraction);
    }
    const auto t2 = clock::now();
    ours += t1 - t0;
    bullets += t2 - t1;
    probes += batch;
    k = (k + batch) % table_size;
  }
  state.counters["entities"] = n;
  side_by_side_counters(state, ours, bullets, probes);
  state.SetLabel(sight ? "sight" : "motion");
}
BENCHMARK(BM_crowd_side_by_side)->Apply(crowd_sizes);

}  // namespace
