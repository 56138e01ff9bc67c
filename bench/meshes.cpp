// Mesh vertex processing: the vertex kernels over a section of 8192 vertices (items are vertices,
// so items per second / 1000 is vertices per millisecond), and a frame of 20 instances of a skinned
// mesh (2000 vertices, 30 bones) drawn on a device that draws nothing, with CPU vertex processing on
// (every section through a kernel) and off.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/bench_renderer.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/testing/fake_device.h"
#include "hwl/graphics/vertex_kernels.h"
#include "hwl/platform/display_settings.h"
#include "tools/pcmesh/pcmesh_writer.h"

namespace {

using namespace zv;

constexpr uint32_t section_vertices = 8192;
// Shared, static-storage buffers: each kernel run refills source before timing and overwrites
// output on every iteration, so nothing carries over between runs.
gfxVertex source[section_vertices];
gfxVertex output[section_vertices];

// The game's default detail level: CPU vertices, environment maps, per-vertex lighting.
constexpr uint32_t default_detail = 0x5B0;

// Times one entry of gfxVertexKernelTable, chosen by the benchmark argument. All inputs are
// prepared before the loop, so only the kernel call and the optimisation barriers are timed.
void kernel(benchmark::State& state) {
  const auto index = static_cast<uint32_t>(state.range(0));
  d3d_adapter adapter;
  adapter.detail_flags = default_detail;
  // current is about to point at a local adapter, so the globals are copied here and put back at
  // the end; otherwise they would keep a dangling pointer after return.
  const adapter_globals saved = adapters();
  adapters().current = &adapter;
  gfx_select_vertex_funcs();
  for (uint32_t i = 0; i < section_vertices; ++i) {
    gfxVertex& v = source[i];
    std::memset(&v, 0, sizeof v);
    const float t = static_cast<float>(i) / section_vertices;
    v.position[0] = t, v.position[1] = 1 - t, v.position[2] = 2 + t;
    v.normal[0] = 0.6f * t, v.normal[1] = 0.8f, v.normal[2] = 0.6f * (1 - t);
    // The addition reaches only the two low bytes: the last vertex, i = 8191, gets 0xFF80803F, so
    // the top two bytes stay 0xFF80.
    v.diffuse = 0xFF806040u + i;
    v.specular = 0xFFFFFFFFu;
    for (int s = 0; s < 3; ++s) v.uv[s][0] = t, v.uv[s][1] = 1 - t;
  }
  gfxVertexParams& p = gfx_vertex_params();
  p.scroll[0] = 0.1f, p.scroll[1] = 0.2f;
  p.layer2_scale[0] = 2, p.layer2_scale[1] = 3;
  p.tint[0] = 0.9f, p.tint[1] = 0.8f, p.tint[2] = 0.7f, p.tint[3] = 0.5f;
  const int32_t sets[4] = {0, 3, 1, 2};
  std::memcpy(p.layer_set, sets, sizeof sets);
  gfxMeshInstance in{};
  in.eye[0] = 1, in.eye[1] = 2, in.eye[2] = -5;
  in.light_count = 8;  // the most an instance gathers
  for (int l = 0; l < 8; ++l) {
    // Steps of 0.7 radians put the eighth light at 4.9, short of a full turn (about 6.28), so no
    // two lights coincide.
    const float a = 0.7f * static_cast<float>(l);
    in.lights[l] = {{std::cos(a), 0.5f, std::sin(a), 0}, {0.1f, 0.2f, 0.05f * static_cast<float>(l), 1}, 0};
  }
  in.constant_color[0] = 40, in.constant_color[1] = 60, in.constant_color[2] = 20;
  // The index is used unchecked, so every Arg registered below must be a filled entry of the
  // table.
  const gfxVertexKernel k = gfxVertexKernelTable[index];
  for (auto _ : state) {
    k(source, output, &in, section_vertices);
    // The two barriers make the compiler treat the written vertices as observed, so it cannot drop
    // the work.
    benchmark::DoNotOptimize(output);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * section_vertices);
  adapters() = saved;
}
BENCHMARK(kernel)->ArgName("index")->Arg(0x00)->Arg(0x01)->Arg(0x0F)->Arg(0x1F)->Arg(0x2F)->Arg(0x5F)->Arg(0x8F)->Arg(0xDF);

void skinned_frame(benchmark::State& state) {
  const bool cpu = state.range(0) != 0;
  const bench::scratch_folder folder;
  tools::pcmesh_description d;
  d.meshes.push_back(tools::pcmesh_skinned_strip("skinned", 2000, 30, 2000));
  d.meshes[0].radius = 100;
  d.materials.push_back(tools::pcmesh_texture_material(""));
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // gfxLoadMesh opens it.
  std::ofstream("skinned.pcmesh", std::ios::binary) << tools::pcmesh_bytes(d);

  // Declared before the renderer, which is given its address, so it is destroyed after it.
  bench::quiet_device device;
  const bench::renderer_on renderer(&device, nullptr);
  d3d_adapter& a = *adapters().current;
  // Only the CPU vertex bit changes; the other detail flags stay the same for both cases.
  a.detail_flags = cpu ? (a.detail_flags | detail_cpu_vertices) : (a.detail_flags & ~detail_cpu_vertices);
  gfxMesh* mesh = gfxLoadMesh("skinned");
  static matrix4x4 bones[20][30];
  gfxRenderParams params[20];
  for (int i = 0; i < 20; ++i) {
    for (int b = 0; b < 30; ++b) {
      bones[i][b] = matrix4x4();
      // Elements 12 to 14 differ by instance and bone: instance 19, bone 29 gets 0.19, 5.8 and 50.
      bones[i][b].m[12] = 0.01f * static_cast<float>(i), bones[i][b].m[13] = static_cast<float>(b) * 0.2f;
      bones[i][b].m[14] = 50;
    }
    params[i].bones = bones[i];
    params[i].bone_count = 30;
  }
  for (auto _ : state) {
    gfxListInit();
    gfxSetPerspectiveMatrix(90, 320, 240, 1, 1000, 0, 1);
    gfxSetViewMatrix(matrix4x4());
    // The parameters are passed by address and, like the bones, filled once outside the timed
    // loop.
    for (auto& p : params) gfxListAddMesh(mesh, matrix4x4(), &p);
    gfxListSend(true);
  }
  // The factor must match the size of params, since each iteration adds one mesh per entry.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 20);  // instances
  gfxReleaseMesh(mesh);
}
BENCHMARK(skinned_frame)->ArgName("cpu_vertices")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
