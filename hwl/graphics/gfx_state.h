#pragma once
// gfx_state: the renderer's global state that its parts share (one instance; zero before gfxInit).

#include <cstdint>

#include "hwl/graphics/gfx_api.h"

namespace zv {

struct gfx_state {
  void* window = nullptr;  // from gfxSetWindow
  bool windowed = false;
  int screen_width = 0;    // the back buffer's size
  int screen_height = 0;
  gfxFileHooks hooks;
};
gfx_state& gfx();

}  // namespace zv
