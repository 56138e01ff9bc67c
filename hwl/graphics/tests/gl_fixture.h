#pragma once
// The renderer started on the real OpenGL device (Mesa through SDL's offscreen driver: no display
// needed) in a scratch working folder, windowed at 640x480, its prints dropped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

  struct rgb {
    int r, g, b;
  };
  // A pixel of the last read_pixels.
  rgb pixel(int x, int y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  static void expect_near(rgb got, rgb want, const std::string& what, int tolerance = 2) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
  }
  // The back buffer into pixels (8-bit R, G, B, A, top row first).
  void read_pixels() {
    uint32_t w = 0, h = 0;
    node_vector<uint8_t> px;
    ASSERT_TRUE(device.read_back_buffer(px, w, h));
    pixels.assign(px.begin(), px.end());
    width = static_cast<int>(w), height = static_cast<int>(h);
  }

  testing_support::temp_folder dir;
  testing_support::working_folder here;
  gl_backend device;
  void* window = nullptr;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

}  // namespace zv
