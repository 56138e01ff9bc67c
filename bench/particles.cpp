// Particle generators and beams.
// - Update: 100 generators of 512 particles each advanced one frame, in time per particle (items):
//   no forces; three forces (constant, resist, topoint); the floor test and bounce on (a box-world
//   terrain of one floor, through the level's segment test). Each frame also emits the few
//   particles that are due, as a running cloud does.
// - Render: the same clouds written into draw records and batched into the renderer's scratch
//   meshes (a device that draws nothing), with a texture of one frame and one of four frames.
// - Beside them, in the same run, a streaming loop reads and writes as many bytes as the rings
//   hold (100 x 512 x 36), in bytes per second: the update's bytes per second over it is the
//   fraction of the memory bandwidth the update reaches.
// - Heap calls of a steady frame (the engine's heap and operator new) are counted: zero expected.
// - Beams: 100 static beams (collided once after their last move) against 100 dynamic ones
//   (collided every frame) in front of a wall with a hero standing beside them, per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_renderer.h"
#include "core/base/memory.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "hwl/graphics/gfx_api.h"
#include "tools/particles/particle_file_writer.h"
#include "tools/tga/tga_writer.h"
#include "visual/effects/beam.h"
#include "visual/effects/particles.h"
#include "visual/reps/billboard.h"
#include "visual/reps/visual_reps.h"
#include "visual/view/geometry_manager.h"
#include "visual/visual_rep.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;

constexpr int generator_count = 100;
constexpr int ring = 512;

// The particle files, textures and level of the benchmarks, in a scratch folder.
struct effects_world {
  effects_world() : renderer(&device, nullptr) {
    std::filesystem::create_directories("fx");
    std::filesystem::create_directories("tga");
    for (const char* name : {"spark0", "spark1", "spark2", "spark3"})
      std::ofstream(std::string("tga/") + name + ".tga", std::ios::binary) << tools::tga_solid(8, 8, 255, 200, 80, 255, 32);
    std::ofstream("tga/spark4.ifl") << "spark0.tga\nspark1.tga\nspark2.tga\nspark3.tga\n";
    auto file = [](const char* name, const char* texture, const char* flags, std::vector<particle_file_desc::force> forces) {
      particle_file_desc d;
      d.texture = texture;
      d.life = 1000.0f;  // nothing dies: the ring stays full
      d.life_variance = 0.0f;
      d.rate = 600;      // ten new particles a frame at 60 a second
      d.rate_variance = 0.0f;
      d.speed = 3.0f;
      d.jitter_xz = d.jitter_y = 0.5f;
      d.shrink_time = 0.0f;
      d.flags = flags;
      d.forces = std::move(forces);
      std::ofstream(std::string("fx/") + name + ".ent", std::ios::binary) << write_particle_file(d).text();
    };
    file("plain", "spark0", "", {});
    file("plain4", "spark4", "", {});
    file("forces", "spark0", "", {{"constant", 0, -9.8f, 0, 0, 40}, {"resist", 0, 0, 0, 0.5f, 2}, {"topoint", 0, 5, 0, 2, 10}});
    file("bounce", "spark0", "BSP_COLLISION", {{"constant", 0, -9.8f, 0, 0, 40}});
    files = std::make_unique<file_manager>(file_manager_modes{false, false});
    file_manager::instance = files.get();
    files->set_root_name(pooled_string((folder.path + "\\").c_str()));
    view = std::make_unique<geometry_manager>();
    view->set_view(vector3d(0, 2, -20), vector3d(0, 2, 0), vector3d(0, 1, 0));
    level.add_box(vector3d(-100, -10, -100), vector3d(100, 0, 100));  // the floor, top at y 0
    level.add_box(vector3d(-100, -10, 40), vector3d(100, 50, 42));    // the wall the beams meet
    world.level_space = &level.terrain();
    install_world_collision();
    // Instances share their prototype's billboard, as in the game.
    visual_hooks h = get_visual_hooks();
    h.share_visual_rep = visual_rep_add_ref;
    h.copy_visual_rep = clone_visual_rep;
    set_visual_hooks(h);
  }
  ~effects_world() {
    clear_billboard_bank();
    world.level_space = nullptr;
    view.reset();
    file_manager::instance = nullptr;
  }

  bench::scratch_folder folder;
  bench::quiet_device device;
  bench::renderer_on renderer;
  testing_support::scoped_instance<entity_registry> registry;
  std::unique_ptr<file_manager> files;
  std::unique_ptr<geometry_manager> view;
  testing_support::box_world level;
  world_dynamics_system world;
};

effects_world& fx() {
  static effects_world w;
  return w;
}

// 100 generators of the file, shown, their rings filled.
struct clouds {
  explicit clouds(const char* name) {
    fx();
    prototype = std::make_unique<particle_generator>(pooled_string((std::string("fx\\") + name).c_str()),
                                                     entity_id((std::string("PROTO_") + name).c_str()),
                                                     entity_flavor::PARTICLE, 0u);
    for (int i = 0; i < generator_count; ++i) {
      const std::string id = std::string(name) + "_" + std::to_string(i);
      made.emplace_back(static_cast<particle_generator*>(prototype->make_instance(entity_id(id.c_str()), 0u)));
      made.back()->set_rel_position(vector3d(static_cast<float>(i % 10) - 5.0f, 1.0f + static_cast<float>(i / 10), 0.0f));
      made.back()->frame_advance(1.0f);  // 600 due: the ring fills
    }
  }
  ~clouds() {
    made.clear();
    prototype.reset();
    clear_billboard_bank();
  }
  void advance() {
    for (auto& g : made) g->frame_advance(1.0f / 60.0f);
  }
  int particles() const {
    int n = 0;
    for (const auto& g : made) n += g->counted();
    return n;
  }
  std::unique_ptr<particle_generator> prototype;
  std::vector<std::unique_ptr<particle_generator>> made;
};

// Every heap call of the engine and of operator new (the engine's allocation operators count them).
uint64_t heap_calls() { return mem_heap_calls(); }

// The heap calls of steady frames, counted over frames of its own outside the timing loop (the
// benchmark library's own bookkeeping is no part of a frame).
template <class Frame>
double heap_calls_per_frame(Frame&& frame) {
  constexpr int frames = 20;
  const uint64_t before = heap_calls();
  for (int i = 0; i < frames; ++i) frame();
  return static_cast<double>(heap_calls() - before) / frames;
}

void report(benchmark::State& state, int particles, double calls) {
  state.SetItemsProcessed(state.iterations() * particles);
  state.SetBytesProcessed(state.iterations() * particles * static_cast<int64_t>(sizeof(particle)));
  state.counters["particles"] = particles;
  state.counters["heap_calls_per_frame"] = calls;
}

void particle_update(benchmark::State& state) {
  static const char* names[] = {"plain", "forces", "bounce"};
  const char* name = names[state.range(0)];
  if (state.range(0) == 2) level_world::instance = &fx().world;
  clouds c(name);
  c.advance();
  const double calls = heap_calls_per_frame([&] { c.advance(); });
  for (auto _ : state) c.advance();
  report(state, c.particles(), calls);
  state.SetLabel(name);
}
BENCHMARK(particle_update)->ArgName("case")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void particle_render(benchmark::State& state) {
  const bool four = state.range(0) != 0;
  clouds c(four ? "plain4" : "plain");
  auto frame = [&] {
    reset_billboard_batches();
    for (auto& g : c.made) {
      // A frame's scratch meshes hold a few clouds; each cloud starts a fresh list as a frame does.
      gfxListResetScratch();
      gfxListInit();
      g->render(nullptr, 2, 1.0f);
    }
  };
  frame();
  const double calls = heap_calls_per_frame(frame);
  for (auto _ : state) frame();
  report(state, c.particles(), calls);
  state.counters["batches"] = billboard_batches_drawn();
  state.SetLabel(four ? "four-frame texture" : "one-frame texture");
}
BENCHMARK(particle_render)->ArgName("four_frames")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The memory bandwidth over as many bytes as the rings hold: each float read, changed and written.
void stream_same_bytes(benchmark::State& state) {
  const size_t floats = static_cast<size_t>(generator_count) * ring * sizeof(particle) / sizeof(float);
  std::vector<float> bytes(floats, 1.0f);
  for (auto _ : state) {
    float* p = bytes.data();
    for (size_t i = 0; i < floats; ++i) p[i] = p[i] * 0.999f + 0.001f;
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(floats * sizeof(float)));
}
BENCHMARK(stream_same_bytes)->Unit(benchmark::kMicrosecond);

void beams(benchmark::State& state) {
  effects_world& w = fx();
  level_world::instance = &w.world;
  const bool dynamic = state.range(0) != 0;
  entity hero(entity_id(dynamic ? "HERO_D" : "HERO_S"), 0u);
  hero.set_rel_position(vector3d(0, 1, 10));
  hero.radius = 0.5f;
  w.world.heroes[0] = &hero;
  std::vector<std::unique_ptr<beam>> made;
  for (int i = 0; i < 100; ++i) {
    made.push_back(std::make_unique<beam>(entity_id(((dynamic ? "BD" : "BS") + std::to_string(i)).c_str()), 0u));
    beam& b = *made.back();
    b.set_rel_position(vector3d(static_cast<float>(i) * 0.5f - 25.0f, 1.0f, 0.0f));
    b.max_length = 60.0f;
    if (dynamic) b.beam_flags |= beam::DYNAMIC_COLLISION;
    b.compute_sector(&w.level.terrain(), false);
    b.frame_advance(1.0f / 60.0f);
  }
  for (auto _ : state) {
    for (auto& b : made) b->frame_advance(1.0f / 60.0f);
  }
  state.SetItemsProcessed(state.iterations() * 100);
  state.SetLabel(dynamic ? "dynamic" : "static");
  w.world.heroes[0] = nullptr;
}
BENCHMARK(beams)->ArgName("dynamic")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
