#pragma once
// render_hooks: the sixteen slots through which the renderer core hands mesh drawing, quads,
// lighting and frame set-up to the device code. gfx_install_render_hooks fills them after the
// device is made, from the functions the drawing parts offer (platform_render_functions); slots
// 9 and 10 are the empty operations around a mode switch, slots 11 to 14 are filled only with the
// device's own lighting, slot 15 stays empty. A slot left null is skipped by its callers.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"

namespace zv {

struct render_hooks {
  gfxDrawFn section_draw = nullptr;                        // [0]
  gfxDrawFn quad_draw = nullptr;                           // [1]
  void (*device_state)() = nullptr;                        // [2] lighting and depth state
  int (*mesh_load)(gfxFileBuf* image, gfxMesh* mesh) = nullptr;  // [3]
  void (*mesh_release)(gfxMesh* mesh) = nullptr;           // [4]
  void (*scratch_create)(gfxMesh* mesh, int vertices, int index) = nullptr;  // [5]
  void (*frame_reset)() = nullptr;                         // [6]
  int (*scratch_close)() = nullptr;                        // [7]
  void (*view_transforms)() = nullptr;                     // [8]
  void (*before_switch)() = nullptr;                       // [9] empty
  void (*after_switch)() = nullptr;                        // [10] empty
  void (*directional_light)(gfxLightNode* node) = nullptr; // [11]
  void (*point_light[3])(gfxLightNode* node) = {};         // [12], [13], [14]
  void (*unused)() = nullptr;                              // [15]
};

render_hooks& gfx_render_hooks();
// The drawing parts' functions for slots 0 to 8 and 11 to 14 (gfx_renderer.cpp registers them).
render_hooks& platform_render_functions();
// Fills the slots as described above; prints "Using D3D lighting." with the device's lighting.
void gfx_install_render_hooks();

}  // namespace zv
