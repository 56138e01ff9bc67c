#pragma once
// The renderer started on the real OpenGL device (Mesa through SDL's offscreen driver: no display
// needed) in a scratch working folder, windowed at 640x480, its prints dropped.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/testing/temp_folder.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/platform/display_settings.h"
#include "hwl/platform/main_window.h"

namespace zv {

class GlRendererTest : public ::testing::Test {
protected:
  GlRendererTest() : here(dir.path()) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    display() = display_settings{};
    adapters() = adapter_globals{};
    gfx() = gfx_state{};
    window = create_main_window(true);
    gfx_install_renderer(&device);
    gfxFileHooks h;
    h.print = [](const char*) {};
    gfxSetFileHooks(h);
    gfxSetWindow(window, true);
    gfxInit();
  }
  ~GlRendererTest() override {
    gfxShutdown();
    gfx_install_api(nullptr);
    set_device_backend(nullptr);
    release_main_window();
  }

  testing_support::temp_folder dir;
  testing_support::working_folder here;
  gl_backend device;
  void* window = nullptr;
};

}  // namespace zv
