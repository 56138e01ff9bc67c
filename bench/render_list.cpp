// Render-list build and send for a synthetic frame: 300 mesh sections (opaque by depth, each with an
// instance record), 200 HUD quads (translucent in key order and opaque) and 1000 glyphs (a quad copy
// each), in a 3-D root scene and a 2-D child scene. The node draws are empty: the list's own work
// and the device's frame calls are measured, on the recording device (CPU only) and on OpenGL
// through Mesa llvmpipe (the offscreen driver, no display needed). The arena high-water mark is
// reported as a counter.
// How the build grows with the number of translucent quads, 250 to 8000: glyphs of text (one depth
// for a whole string, the case of equal keys) and quads at depths of their own, each build ending
// with the key order in place (gfx_list_place_waiting, which the send does first); the counter
// seconds_per_quad stays flat when the cost is linear.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_renderer.h"
#include "core/base/random.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/testing/fake_device.h"
#include "hwl/platform/main_window.h"

namespace {

using namespace zv;

void nothing(void*) {}

// The record a mesh instance keeps in the arena: four matrices and the render parameters.
struct instance_record {
  matrix4x4 local_to_world, world_to_local, local_to_view;
  gfxRenderParams params;
  float eye[4];
};
struct section_node {
  instance_record* instance;
  gfxSection* section;
  uint32_t flags;
};

float depths[300];
float quad_depths[200];

void build_frame() {
  gfxListInit();
  gfxSetClearColor(0, 0, 0, 1);
  gfxSetPerspectiveMatrix(90, 320, 240, 0.02f, 300.0f, 0, 1);
  gfxSetViewMatrix(matrix4x4());
  static gfxSection section;
  instance_record* instance = nullptr;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) instance = static_cast<instance_record*>(gfxListAlloc(sizeof(instance_record), 16));
    auto* node = static_cast<section_node*>(gfxListAlloc(sizeof(section_node), 16));
    node->instance = instance, node->section = &section, node->flags = 0x10;
    gfxListAddNode(1, nothing, node, {0x10, depths[i], 0});
  }
  gfxListBeginScene();
  gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
  gfxQuad q;
  gfxInitQuad(&q);
  for (int i = 0; i < 200; ++i) {
    auto* copy = static_cast<gfxQuad*>(gfxListAlloc(sizeof(gfxQuad), 16));
    *copy = q;
    gfxListAddNode(2, nothing, copy, {i % 4 == 0 ? 0x30u : 0x21u, quad_depths[i], 0});
  }
  for (int i = 0; i < 1000; ++i) {
    auto* copy = static_cast<gfxQuad*>(gfxListAlloc(sizeof(gfxQuad), 16));
    *copy = q;
    gfxListAddNode(2, nothing, copy, {0x21, 1.0f, 0});
  }
  gfxListEndScene();
  gfx_list_place_waiting();  // the key order is part of the build, wherever the list does it
}

// The renderer with the frame's depths drawn once.
struct renderer_on : bench::renderer_on {
  renderer_on(device_backend* device, void* window) : bench::renderer_on(device, window) {
    zv_srand(3);
    for (float& d : depths) d = 0.02f + zv_rand_unit() * 299.0f;
    for (float& d : quad_depths) d = zv_rand_unit() * 1000.0f;
  }
};

void run(benchmark::State& state) {
  for (auto _ : state) {
    build_frame();
    gfxListSend(true);
  }
  state.counters["arena_high_water_bytes"] = gfx_arena_high_water();
  state.counters["arena_share_percent"] = 100.0 * gfx_arena_high_water() / gfx_arena_size;
}

void BM_render_list_recorded_device(benchmark::State& state) {
  bench::scratch_folder here;
  fake_device device;
  renderer_on r(&device, nullptr);
  for (auto _ : state) {
    device.calls.clear();
    build_frame();
    gfxListSend(true);
  }
  state.counters["arena_high_water_bytes"] = gfx_arena_high_water();
  state.counters["arena_share_percent"] = 100.0 * gfx_arena_high_water() / gfx_arena_size;
}
BENCHMARK(BM_render_list_recorded_device);

void BM_render_list_build_only(benchmark::State& state) {
  bench::scratch_folder here;
  fake_device device;
  renderer_on r(&device, nullptr);
  for (auto _ : state) build_frame();
}
BENCHMARK(BM_render_list_build_only);

void BM_render_list_llvmpipe(benchmark::State& state) {
  bench::scratch_folder here;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  void* window = create_main_window(true);
  gl_backend device;
  renderer_on r(&device, window);
  if (adapters().current == nullptr) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  run(state);
}
BENCHMARK(BM_render_list_llvmpipe)->Unit(benchmark::kMicrosecond);

// Lines of 100 glyphs (the last one shorter) at one depth, as the HUD's text comes.
void BM_render_list_glyphs(benchmark::State& state) {
  bench::scratch_folder here;
  fake_device device;
  renderer_on r(&device, nullptr);
  const auto glyphs = static_cast<int>(state.range(0));
  char line[101];
  for (int i = 0; i < 100; ++i) line[i] = static_cast<char>('A' + i % 26);
  line[100] = '\0';
  for (auto _ : state) {
    gfxListInit();
    gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
    gfxSetFont(0);
    gfxSetFontZ(5.0f);
    for (int done = 0; done < glyphs; done += 100)
      gfxListAddString(0, static_cast<float>(done / 100) * 12.0f, "%.*s", glyphs - done < 100 ? glyphs - done : 100, line);
    gfx_list_place_waiting();
  }
  state.counters["seconds_per_quad"] = benchmark::Counter(
      glyphs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_render_list_glyphs)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Translucent quads each at a depth of its own.
void BM_render_list_translucent_quads(benchmark::State& state) {
  bench::scratch_folder here;
  fake_device device;
  renderer_on r(&device, nullptr);
  const auto count = static_cast<int>(state.range(0));
  node_vector<float> keys(static_cast<size_t>(count));
  for (float& k : keys) k = zv_rand_unit() * 1000.0f;
  gfxQuad q;
  gfxInitQuad(&q);
  for (auto _ : state) {
    gfxListInit();
    gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
    for (float k : keys) {
      gfxSetQuadZ(&q, k);
      gfxListAddQuad(q);
    }
    gfx_list_place_waiting();
  }
  state.counters["seconds_per_quad"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_render_list_translucent_quads)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace
