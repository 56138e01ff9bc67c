#pragma once
// vertex_kernels: the CPU processing of mesh sections drawn from memory. One kernel per combination
// of vertex-processing flags copies a section's vertices and patches only what its flags change:
// texture scroll, the second and third coordinate pairs into the sets their stages read,
// environment-map coordinates, tint, and per-vertex or constant lighting.
//
// Rules of the room:
// - The kernel index is a byte of flags: the section's processing flags (scroll, layer 1, layer 2,
//   layer 3), the tint and lights flags the draw adds, 0x80 for a mesh with bones, and 0x40 in place
//   of 0x20 for an instance in constant light. 0x20 and 0x40 never come together, so 192 of the 256
//   entries hold a kernel.
// - The per-vertex loop of a kernel tests no flag and makes no call: the environment and colour
//   steps that the detail settings choose (environment maps, device lighting) are built into one
//   kernel per choice, and gfx_select_vertex_funcs picks the table of the current settings.
// - Source vertices are in the canonical layout (pair k in set k, set 3 zero). The values a kernel
//   reads besides the instance (scroll, layer-2 scale, tint, the set of each layer) are the section
//   render state's gfxVertexParams.
// - Every colour channel a kernel writes is held to 0..255; rounding is to nearest, ties to even.
// - Main thread only, while the render list is drawn.

#include <cstddef>
#include <cstdint>

#include "hwl/graphics/gfx_vertex.h"
#include "hwl/graphics/render_state.h"

namespace zv {

struct gfxMeshInstance;

enum : uint32_t {
  GFX_VP_UV_SCROLL = 0x01,
  GFX_VP_LAYER1_UV = 0x02,
  GFX_VP_LAYER2_UV = 0x04,
  GFX_VP_ENV_UV = 0x08,
  // GFX_VP_TINT = 0x10 (render_state.h)
  GFX_VP_LIGHTS = 0x20,
  GFX_VP_CONST_LIGHT = 0x40,
  GFX_VP_SKINNED = 0x80,
};

using gfxVertexKernel = void (*)(const gfxVertex* source, gfxVertex* out, const gfxMeshInstance* instance,
                                 uint32_t count);
// Entry i holds the kernel of flags i for the detail settings last selected, or null for the 64
// combinations that never occur.
struct gfx_vertex_kernel_table {
  gfxVertexKernel operator[](size_t index) const;
  static constexpr size_t size() { return 256; }
};
extern const gfx_vertex_kernel_table gfxVertexKernelTable;

// Forms the index from the processing flags, bones and constant lighting and runs the kernel over
// count vertices.
void gfx_run_vertex_kernel(uint32_t processing_flags, bool has_bones, bool constant_lighting, uint32_t count,
                           const gfxVertex* source, gfxVertex* out, const gfxMeshInstance* instance);
// The kernels of the current adapter's detail flags (environment maps, device lighting).
void gfx_select_vertex_funcs();

// The per-vertex steps on their own, for tests.
void gfxEnvCoordsLocal(const gfxVertex& v, const gfxMeshInstance& in, float uv[2]);
void gfxEnvCoordsWorld(const gfxVertex& v, const gfxMeshInstance& in, float uv[2]);
void gfxEnvCoordsCopy(const gfxVertex& v, const gfxMeshInstance& in, float uv[2]);
void gfxLightVertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in);
void gfxLightVertexTinted(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in);
void gfxConstLightVertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in);
void gfxConstLightVertexTinted(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in);
void gfxTintVertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in);
void gfxRefreshSpecularAlpha(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in);

}  // namespace zv
