// Gun shots per second: a rifle (one ray a shot) and an 8-pellet shotgun (eight) fired from a
// rooftop over a city of blocks at 100 capsule targets standing on the roofs, beside the same rays
// traced by Embree against the same triangles and capsules in the same run, and beside the world's
// segment query alone on those rays; so the ratios show what a shot costs beyond its rays (the aim's
// frame and spread, the hit, the damage, the pellets gathered per victim, the effects spawned from
// their caches). And the world frame's pick-up pass over 500 loose items with 2 heroes.
//
// The city is a height field of 64 x 64 unit cells (8 192 triangles): blocks of 8 x 8 cells between
// streets 2 cells wide, each block from 4 to 40 high, carried by one beamable entity in the one
// region of a stand-in level (no terrain of its own), so every shot goes the whole way through the
// region's collision list, the mesh's cull and its triangle tests. The targets are capsules (radius
// 0.4, 1.8 tall) at random places on a plane at y 41; the shooter stands at (32, 46, 32) and is
// handed each target in turn (as the AI hands its gun one), so a shot hits its target, another
// one, or a roof behind them. The rifle has no spread; the shotgun spreads 6 degrees.
// Counters: shots (a rate), rays_per_shot, hit_fraction (of the recorded rays, by each side; they
// must agree for the comparison to mean anything), created (entities made after the warm-up: the
// effect caches make none).

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/effect_source.h"
#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "items/effects/effect_cache.h"
#include "items/guns/gun.h"
#include "items/item/install_items.h"
#include "items/item/item.h"
#include "items/items_services.h"
#include "tools/coll/coll_writer.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/mesh_colgeom.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/fake_level.h"

namespace {

constexpr int cells = 64;
constexpr int target_count = 100;
constexpr float roof_plane = 41.0f;
constexpr float capsule_radius = 0.4f;
constexpr float capsule_height = 1.8f;


float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(zv::zv_rand()) / 32767.0f; }

struct ray {
  zv::vector3d from, to;
};

// The stand-in level: the real world queries, recording the aims' rays when asked.
class range_level : public zv::testing_support::fake_level {
public:
  bool world_segment_query(const zv::vector3d& start, const zv::vector3d& end, zv::level_region_entry* start_entry,
                           uint32_t flags, zv::vector3d& hit_point, zv::vector3d& hit_normal,
                           zv::level_region_entry** hit_entry, zv::entity** hit_entity) override {
    if (recording != nullptr && flags == zv::gun::query_flags) recording->push_back({start, end});
    return zv::world_segment_query(start, end, start_entry, flags, hit_point, hit_normal, hit_entry, hit_entity);
  }
  std::vector<ray>* recording = nullptr;
};

class shooting_range {
public:
  shooting_range() {
    zv::bench::install_plain_effect_source();
    zv::install_world_collision();

    description_ = zv::tools::city_blocks(cells, 8, 2, 4.0f, 40.0f, 7);
    const std::string bytes = zv::tools::coll_bytes(description_);
    auto* mesh = new zv::mesh_colgeom(zv::pooled_string("CITY.COLL"), reinterpret_cast<const uint8_t*>(bytes.data()),
                                      static_cast<int32_t>(bytes.size()));
    city_ = std::make_unique<zv::entity>(zv::entity_id(), uint32_t{zv::F1_COLLISIONS | zv::F1_VISIBLE});
    city_->flag_word2 |= zv::F2_BEAMABLE;
    mesh->owner = city_.get();
    city_->get_extension().geometry = mesh;
    entry_ = level_.add_region("CITY", {-10, -10, -10}, {cells + 10.0f, 100, cells + 10.0f});
    entry_->region->collision = {city_.get()};
    installed_ = std::make_unique<zv::testing_support::fake_level::installed>(level_);

    zv::zv_srand(5);
    for (int i = 0; i < target_count; ++i) {
      auto e = std::make_unique<zv::entity>(zv::entity_id(), uint32_t{zv::F1_COLLISIONS | zv::F1_VISIBLE});
      const zv::vector3d at(uniform(2, cells - 2), roof_plane, uniform(2, cells - 2));
      e->set_rel_position(at);
      auto* c = new zv::capsule_colgeom(e.get());
      c->set_definition({zv::vector3d(0, capsule_radius, 0), zv::vector3d(0, capsule_height - capsule_radius, 0),
                         capsule_radius});
      c->transform(*e->get_abs_po());
      e->get_extension().geometry = c;
      e->set_radius(capsule_height);
      e->damage = new zv::damage_interface(e.get());
      entry_->region->collision.push_back(e.get());
      entry_->region->entities.push_back(e.get());
      targets_.push_back(std::move(e));
    }
    shooter_ = std::make_unique<zv::entity>(zv::entity_id("SHOOTER"), uint32_t{zv::F1_VISIBLE});
    shooter_->set_rel_position(zv::vector3d(cells / 2.0f, roof_plane + 5.0f, cells / 2.0f));
  }
  ~shooting_range() { zv::set_effect_entity_source(zv::default_effect_entity_source()); }

  std::unique_ptr<zv::gun> make_gun(int pellets, float spread_deg) {
    auto g = std::make_unique<zv::gun>(zv::entity_id::make_unique(), 0u);
    g->pellets = pellets;
    g->spread = spread_deg * zv::handheld_item::degrees_to_radians;
    for (zv::effect_info* info : {&g->ricochet, &g->bodyhit, &g->bullet_hole, &g->muzzle_flash}) {
      info->entity_name = zv::pooled_string("fx");
      zv::fill_effect_cache(*info);
    }
    g->owner = shooter_.get();
    return g;
  }
  // One trigger pull at target i (its chest).
  void pull(zv::gun& g, size_t i) {
    zv::entity* t = targets_[i % targets_.size()].get();
    g.set_target_info(t, t->get_abs_position() + zv::vector3d(0, 1.0f, 0), zv::vector3d(0, 1, 0));
    g.activate(*shooter_);
  }
  void heal() {
    for (auto& t : targets_) t->damage.base()->hit_points.value = 1000;
  }

  range_level level_;
  zv::tools::coll_description description_;
  zv::testing_support::fake_region_entry* entry_ = nullptr;
  std::unique_ptr<zv::testing_support::fake_level::installed> installed_;
  std::unique_ptr<zv::entity> city_;
  std::vector<std::unique_ptr<zv::entity>> targets_;
  std::unique_ptr<zv::entity> shooter_;
};

// The same triangles and capsules in an Embree scene.
class embree_range {
public:
  explicit embree_range(const shooting_range& r) {
    device_ = rtcNewDevice(nullptr);
    scene_ = rtcNewScene(device_);
    const auto& d = r.description_;
    RTCGeometry mesh = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), d.vertices.size()));
    for (size_t i = 0; i < d.vertices.size(); ++i) {
      for (int k = 0; k < 3; ++k) v[3 * i + static_cast<size_t>(k)] = d.vertices[i][static_cast<size_t>(k)];
    }
    auto* f = static_cast<unsigned*>(rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                             3 * sizeof(unsigned), d.faces.size()));
    for (size_t i = 0; i < d.faces.size(); ++i) {
      for (int k = 0; k < 3; ++k) f[3 * i + static_cast<size_t>(k)] = d.faces[i].corners[static_cast<size_t>(k)];
    }
    rtcCommitGeometry(mesh);
    rtcAttachGeometry(scene_, mesh);
    rtcReleaseGeometry(mesh);
    // A round linear curve of one radius is a capsule.
    RTCGeometry caps = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_ROUND_LINEAR_CURVE);
    auto* cv = static_cast<float*>(rtcSetNewGeometryBuffer(caps, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4,
                                                           4 * sizeof(float), 2 * r.targets_.size()));
    auto* ci = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(caps, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT, sizeof(unsigned), r.targets_.size()));
    for (size_t i = 0; i < r.targets_.size(); ++i) {
      const zv::vector3d at = r.targets_[i]->get_abs_position();
      const float ends[2] = {capsule_radius, capsule_height - capsule_radius};
      for (int k = 0; k < 2; ++k) {
        float* p = cv + 8 * i + 4 * static_cast<size_t>(k);
        p[0] = at.x;
        p[1] = at.y + ends[k];
        p[2] = at.z;
        p[3] = capsule_radius;
      }
      ci[i] = static_cast<unsigned>(2 * i);
    }
    rtcCommitGeometry(caps);
    rtcAttachGeometry(scene_, caps);
    rtcReleaseGeometry(caps);
    rtcCommitScene(scene_);
  }
  ~embree_range() {
    rtcReleaseScene(scene_);
    rtcReleaseDevice(device_);
  }
  bool trace(const ray& r) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit h{};
    h.ray.org_x = r.from.x;
    h.ray.org_y = r.from.y;
    h.ray.org_z = r.from.z;
    h.ray.dir_x = r.to.x - r.from.x;
    h.ray.dir_y = r.to.y - r.from.y;
    h.ray.dir_z = r.to.z - r.from.z;
    h.ray.tnear = 0.0f;
    h.ray.tfar = 1.0f;
    h.ray.mask = 0xffffffffu;
    h.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene_, &context, &h);
    return h.hit.geomID != RTC_INVALID_GEOMETRY_ID;
  }

private:
  RTCDevice device_;
  RTCScene scene_;
};

constexpr int pull_table = 512;

// The rays of pull_table pulls of a gun with these pellets and spread, from a fresh seed.
std::vector<ray> recorded_rays(shooting_range& range, int pellets, float spread_deg) {
  auto g = range.make_gun(pellets, spread_deg);
  std::vector<ray> rays;
  range.level_.recording = &rays;
  zv::zv_srand(11);
  for (size_t i = 0; i < pull_table; ++i) range.pull(*g, i);
  range.level_.recording = nullptr;
  range.heal();
  return rays;
}

void gun_shots(benchmark::State& state, int pellets, float spread_deg) {
  zv::testing_support::scoped_instance<zv::entity_registry> registry;
  zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  shooting_range range;
  auto g = range.make_gun(pellets, spread_deg);
  zv::bench::effects_made = 0;
  zv::zv_srand(11);
  size_t i = 0;
  for (auto _ : state) {
    range.pull(*g, i);
    if (++i % 50 == 0) range.heal();
  }
  state.counters["shots"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
  state.counters["rays_per_shot"] = pellets;
  state.counters["created"] = static_cast<double>(zv::bench::effects_made);
}

// The recorded rays of the same guns, pellets rays at a time (one shot's worth per iteration).
enum class tracer { embree, world_query };
void same_rays(benchmark::State& state, int pellets, float spread_deg, tracer side) {
  zv::testing_support::scoped_instance<zv::entity_registry> registry;
  zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  shooting_range range;
  const std::vector<ray> rays = recorded_rays(range, pellets, spread_deg);
  embree_range embree(range);
  auto ours = [&](const ray& r) {
    zv::vector3d hit, normal(0, 0, 1);
    return zv::world_segment_query(r.from, r.to, range.entry_, zv::gun::query_flags, hit, normal, nullptr, nullptr);
  };
  int hits_embree = 0, hits_ours = 0;
  for (const ray& r : rays) {
    hits_embree += embree.trace(r) ? 1 : 0;
    hits_ours += ours(r) ? 1 : 0;
  }
  size_t at = 0;
  int64_t shots = 0;
  for (auto _ : state) {
    for (int p = 0; p < pellets; ++p) {
      const ray& r = rays[at];
      at = at + 1 < rays.size() ? at + 1 : 0;
      benchmark::DoNotOptimize(side == tracer::embree ? embree.trace(r) : ours(r));
    }
    ++shots;
  }
  state.counters["shots"] = benchmark::Counter(static_cast<double>(shots), benchmark::Counter::kIsRate);
  state.counters["rays_per_shot"] = pellets;
  state.counters["hit_fraction_embree"] = static_cast<double>(hits_embree) / static_cast<double>(rays.size());
  state.counters["hit_fraction_ours"] = static_cast<double>(hits_ours) / static_cast<double>(rays.size());
}

void BM_rifle_shots(benchmark::State& state) { gun_shots(state, 1, 0.0f); }
BENCHMARK(BM_rifle_shots);
void BM_rifle_rays_embree(benchmark::State& state) { same_rays(state, 1, 0.0f, tracer::embree); }
BENCHMARK(BM_rifle_rays_embree);
void BM_rifle_rays_world_query(benchmark::State& state) { same_rays(state, 1, 0.0f, tracer::world_query); }
BENCHMARK(BM_rifle_rays_world_query);
void BM_shotgun_shots(benchmark::State& state) { gun_shots(state, 8, 6.0f); }
BENCHMARK(BM_shotgun_shots);
void BM_shotgun_rays_embree(benchmark::State& state) { same_rays(state, 8, 6.0f, tracer::embree); }
BENCHMARK(BM_shotgun_rays_embree);
void BM_shotgun_rays_world_query(benchmark::State& state) { same_rays(state, 8, 6.0f, tracer::world_query); }
BENCHMARK(BM_shotgun_rays_world_query);

// The world frame's pick-up pass: every visible item of the item list in an active region that is
// not held is offered to the heroes. 500 HEALTH packs scattered over 100 x 100 units, 2 heroes at
// full health walking among them (a pack within reach is refused, which is the common case).
void BM_pickup_pass(benchmark::State& state) {
  zv::testing_support::scoped_instance<zv::entity_registry> registry;
  zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  zv::install_items();
  const int n = static_cast<int>(state.range(0));
  zv::gfx_recorder gfx;  // the world asks the renderer for its fog
  gfx.install();
  zv::world_dynamics_system world;
  world.last_dt = 1.0f / 60.0f;
  zv::testing_support::fake_level space;
  auto* room = space.add_region("ROOM", {-10, -10, -10}, {110, 10, 110});
  room->region->flags |= zv::level_region::ACTIVE;
  std::vector<std::unique_ptr<zv::entity>> heroes;
  for (int h = 0; h < 2; ++h) {
    heroes.push_back(std::make_unique<zv::entity>(zv::entity_id::make_unique(), uint32_t{zv::F1_VISIBLE}));
    heroes.back()->damage = new zv::damage_interface(heroes.back().get());
    world.heroes[h] = heroes.back().get();
  }
  std::vector<std::unique_ptr<zv::item>> packs;
  zv::zv_srand(3);
  for (int i = 0; i < n; ++i) {
    auto p = std::make_unique<zv::item>(zv::entity_id::make_unique(), uint32_t{zv::F1_VISIBLE});
    p->usage = zv::item_usage::HEALTH;
    p->set_rel_position(zv::vector3d(uniform(0, 100), 0, uniform(0, 100)));
    p->add_region(room);
    world.items.push_back(p.get());
    packs.push_back(std::move(p));
  }
  const zv::items_services& is = zv::get_items_services();
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    heroes[0]->set_rel_position(zv::vector3d(50 + 40 * std::cos(t), 0, 50 + 40 * std::sin(t)));
    heroes[1]->set_rel_position(zv::vector3d(50 + 20 * std::cos(-t), 0, 50 + 20 * std::sin(-t)));
    for (zv::entity* item : world.items) {
      if (item != nullptr && item->is_visible() && item->in_active_region() && !(is.is_held && is.is_held(item))) {
        if (is.check_pickup) is.check_pickup(item);
      }
    }
  }
  world.items.clear();
  for (auto& h : world.heroes) h = nullptr;
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["items"] = n;
}
BENCHMARK(BM_pickup_pass)->Arg(500)->Arg(2000);

}  // namespace
