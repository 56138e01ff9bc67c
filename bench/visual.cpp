// Visual representations.
// - Mesh text files: a generated mesh of 10 000 wedges (a grid, one wedge a vertex) loaded as a
//   visual rep from its text and its binary (NIBF) form, in bytes per second, beside tinyobjloader
//   reading the same geometry written as OBJ (v, vt, vn per wedge, f per face), in the same run.
// - Billboard batches: a frame of 5 000 billboards (unlocked, axis-locked, screen-space; textures of
//   one and of four frames) batched into the renderer's scratch meshes, in time per billboard
//   (items), beside a plain GLM loop that writes the same number of camera-facing quads (four
//   corners with uv and colour each) into an array; the heap calls of a steady frame are counted.
// - set_xform(0): the geometry manager's world transform, one store of the matrix.
#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_renderer.h"
#include "core/base/memory.h"
#include "core/files/file_manager.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/testing/fake_device.h"
#include "hwl/platform/display_settings.h"
#include "tools/chunk/nibf_writer.h"
#include "tools/tga/tga_writer.h"
#include "tools/txtmesh/txtmesh_writer.h"
#include "visual/mesh/pmesh.h"
#include "visual/reps/billboard.h"
#include "visual/view/geometry_manager.h"

namespace {

using namespace zv;

// The renderer core on a device that draws nothing, in a scratch folder holding the files.
class bench_world {
public:
  bench_world() {
    std::filesystem::create_directories("text");
    std::filesystem::create_directories("nibf");
    std::filesystem::create_directories("tga");
    const tools::txtmesh_mesh grid = tools::txtmesh_grid(10000);
    wedges = static_cast<int>(grid.wedges.size());
    const std::string text = tools::txtmesh_text(grid);
    nibf_writer nibf;
    std::string why;
    if (!nibf_from_text(text, nibf, why)) std::fprintf(stderr, "bench_visual: %s\n", why.c_str());
    const std::string binary(nibf.view());
    std::ofstream("text/grid.txtmesh", std::ios::binary) << text;
    std::ofstream("nibf/grid.txtmesh", std::ios::binary) << binary;
    std::ofstream("grid.obj", std::ios::binary) << tools::txtmesh_obj(grid);
    sizes = {text.size(), binary.size(), std::filesystem::file_size("grid.obj")};
    for (const char* name : {"glow0", "glow1", "glow2", "glow3"}) {
      std::ofstream(std::string("tga/") + name + ".tga", std::ios::binary) << tools::tga_solid(16, 16, 200, 160, 60, 255, 32);
    }
    std::ofstream("tga/glow4.ifl") << "glow0.tga\nglow1.tga\nglow2.tga\nglow3.tga\n";

    files = std::make_unique<file_manager>(file_manager_modes{false, false});
    file_manager::instance = files.get();
    files->set_root_name(pooled_string((folder.path + "\\").c_str()));
    renderer.emplace(&device, nullptr);
    view = std::make_unique<geometry_manager>();
    view->set_view(vector3d(0, 1, -10), vector3d(0, 1, 0), vector3d(0, 1, 0));
  }
  ~bench_world() {
    view.reset();
    file_manager::instance = nullptr;
    files.reset();
    renderer.reset();
  }

  bench::scratch_folder folder;
  int wedges = 0;
  std::vector<size_t> sizes;  // text, binary, OBJ
  bench::quiet_device device;
  std::unique_ptr<file_manager> files;
  std::optional<bench::renderer_on> renderer;
  std::unique_ptr<geometry_manager> view;
};

bench_world& world() {
  static bench_world w;
  return w;
}

// --- Mesh text files against OBJ ----------------------------------------------------------------

void mesh_text_load(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  bench_world& w = world();
  const pooled_string name(binary ? "nibf\\grid" : "text\\grid");
  for (auto _ : state) {
    pmesh mesh(name, 2u);
    benchmark::DoNotOptimize(mesh.face_count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.sizes[binary ? 1 : 0]));
  state.counters["wedges"] = w.wedges;
}
BENCHMARK(mesh_text_load)->ArgName("nibf")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void tinyobj_load(benchmark::State& state) {
  bench_world& w = world();
  for (auto _ : state) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    const bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, "grid.obj", nullptr, true);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(attrib.vertices.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.sizes[2]));
  state.counters["wedges"] = w.wedges;
}
BENCHMARK(tinyobj_load)->Unit(benchmark::kMillisecond);

// --- Billboard batches ----------------------------------------------------------------------------

constexpr int billboard_count = 5000;

void fill_records(std::vector<draw_record>& records) {
  records.resize(billboard_count);
  for (int i = 0; i < billboard_count; ++i) {
    draw_record& r = records[static_cast<size_t>(i)];
    r = draw_record();
    r.world.set_position(vector3d(static_cast<float>(i % 100) * 0.2f - 10.0f, static_cast<float>(i / 100) * 0.1f, 5.0f));
    r.animation.offset = i * 7;
    r.angle = 0.001f * static_cast<float>(i);
  }
}

void billboard_batch(benchmark::State& state) {
  world();
  const int kind = static_cast<int>(state.range(0));  // 0 unlocked, 1 axis-locked, 2 screen-space
  const bool four_frames = state.range(1) != 0;
  billboard b;
  b.mat.set_texture(pooled_string(four_frames ? "glow4" : "glow0"));
  b.width = 0.3f, b.height = 0.6f;
  b.bb_flags = kind == 0 ? 0u : (kind == 1 ? billboard::AXIS_LOCK | billboard::AXIS_LOCK_PERSPECTIVE : billboard::AXIS_LOCK);
  std::vector<draw_record> records;
  fill_records(records);
  auto frame = [&] {
    gfxListResetScratch();
    gfxListInit();
    gfxSetPerspectiveMatrix(90, 320, 240, 0.02f, 300, 0, 1);
    gfxSetViewMatrix(geometry_manager::instance->xforms[geometry_manager::VIEW]);
    reset_billboard_batches();
    b.render_batch(0, records.data(), billboard_count, nullptr);
  };
  frame();  // the first frame makes what every later one reuses
  const uint64_t calls_before = mem_heap_calls();
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  state.SetItemsProcessed(state.iterations() * billboard_count);
  state.counters["heap_calls_per_frame"] =
      frames > 0 ? static_cast<double>(mem_heap_calls() - calls_before) / static_cast<double>(frames) : 0.0;
  state.counters["batches"] = billboard_batches_drawn();
}
BENCHMARK(billboard_batch)
    ->ArgNames({"kind", "four_frames"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The plain reference: the same number of camera-facing quads written with GLM.
void glm_quads(benchmark::State& state) {
  struct vertex {
    glm::vec3 position;
    glm::vec2 uv;
    uint32_t color;
  };
  std::vector<glm::vec3> centres(billboard_count);
  std::vector<float> angles(billboard_count);
  for (int i = 0; i < billboard_count; ++i) {
    centres[static_cast<size_t>(i)] = glm::vec3(static_cast<float>(i % 100) * 0.2f - 10.0f, static_cast<float>(i / 100) * 0.1f, 5.0f);
    angles[static_cast<size_t>(i)] = 0.001f * static_cast<float>(i);
  }
  std::vector<vertex> out(static_cast<size_t>(billboard_count) * 4);
  const glm::mat4 view = glm::lookAtLH(glm::vec3(0, 1, -10), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
  const glm::vec2 uv[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  for (auto _ : state) {
    for (int i = 0; i < billboard_count; ++i) {
      const glm::vec3 p = glm::vec3(view * glm::vec4(centres[static_cast<size_t>(i)], 1.0f));
      const float a = angles[static_cast<size_t>(i)];
      const float ca = std::cos(a), sa = std::sin(a);
      const glm::vec3 right = glm::vec3(ca, -sa, 0) * 0.1125f, up = glm::vec3(sa, ca, 0) * 0.225f;
      const glm::vec3 corners[4] = {p - right - up, p + right - up, p - right + up, p + right + up};
      vertex* v = &out[static_cast<size_t>(i) * 4];
      for (int c = 0; c < 4; ++c) v[c] = {corners[c], uv[c], 0xFFFFFFFFu};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * billboard_count);
}
BENCHMARK(glm_quads)->Unit(benchmark::kMicrosecond);

// --- The world transform ---------------------------------------------------------------------------

void set_xform_world(benchmark::State& state) {
  bench_world& w = world();
  matrix4x4 m;
  m.m[12] = 1.0f;
  for (auto _ : state) {
    w.view->set_xform(0, m);
    benchmark::DoNotOptimize(w.view->xforms[0].m[12]);
    m.m[13] += 1.0f;
  }
}
BENCHMARK(set_xform_world);

// Beside it, a plain copy of the matrix.
void matrix_store(benchmark::State& state) {
  matrix4x4 m, into;
  m.m[12] = 1.0f;
  for (auto _ : state) {
    into = m;
    benchmark::DoNotOptimize(into.m[12]);
    m.m[13] += 1.0f;
  }
}
BENCHMARK(matrix_store);

}  // namespace
