// The renderer on the real OpenGL device (Mesa through SDL's offscreen driver: no display needed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/testing/temp_folder.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/textures.h"
#include "hwl/platform/display_settings.h"
#include "hwl/platform/main_window.h"
#include "hwl/graphics/tests/gl_fixture.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

class GlRenderer : public GlRendererTest {
protected:
  // Clears a whole frame to red and nothing else, so a screenshot taken after it has one known
  // colour everywhere.
  void red_frame() {
    gfxListInit();
    gfxSetClearColor(1, 0, 0, 1);
    gfxListSend(true);
  }
  // An uncompressed 640x480 24-bit BMP is 54 header bytes plus 640 * 480 * 3 = 921600, hence
  // 921654.
  void expect_red_shot(const char* name) {
    const std::string bmp = dir.read(name);
    ASSERT_EQ(bmp.size(), 921654u) << name;
    // BMP pixels are stored B, G, R, so red is 0, 0, 255; the explicit length 3 keeps the zero
    // bytes, at which the string constructor would otherwise stop. Looking at one pixel in 1009
    // gives 305 samples spread over changing columns.
    for (size_t i = 54; i < bmp.size(); i += 3 * 1009) ASSERT_EQ(bmp.substr(i, 3), std::string("\0\0\xFF", 3)) << i;
  }
};

TEST_F(GlRenderer, a_clear_to_red_gives_red_screenshots_numbered_in_turn) {
  // The fixture starts the renderer in its constructor, where ASSERT macros cannot be used, so
  // this test checks that the start worked.
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(d3d_no_tnl());
  ASSERT_NE(adapters().current, nullptr);
  red_frame();
  gfx_screenshot();
  expect_red_shot("Shot0000.bmp");
  gfx_screenshot();
  expect_red_shot("Shot0001.bmp");
}

TEST_F(GlRenderer, clears_stay_inside_the_viewport) {
  // The first frame paints everything blue, so a second clear that ignored the viewport would show
  // as red on the right.
  gfxListInit();
  gfxSetClearColor(0, 0, 1, 1);
  gfxListSend(true);
  gfxListInit();
  gfxSetViewport(0, 0, 319, 479);  // the left half
  gfxSetClearColor(1, 0, 0, 1);
  gfxListSend(true);
  gfx_screenshot();
  const std::string bmp = dir.read("Shot0000.bmp");
  ASSERT_EQ(bmp.size(), 921654u);
  // A row is 640 * 3 = 1920 bytes, already a multiple of 4, so the BMP has no row padding to skip.
  const size_t row = 54 + 240 * 1920;  // a middle row
  EXPECT_EQ(bmp.substr(row + 10 * 3, 3), std::string("\0\0\xFF", 3));   // left: red
  EXPECT_EQ(bmp.substr(row + 600 * 3, 3), std::string("\xFF\0\0", 3));  // right: still blue
  gfxListInit();
  gfxSetViewport(0, 0, 639, 479);
}

TEST_F(GlRenderer, the_device_comes_back_after_a_simulated_loss) {
  device.simulate_loss();
  gfxResetDevice();
  red_frame();
  gfx_screenshot();
  expect_red_shot("Shot0000.bmp");
}

TEST_F(GlRenderer, textures_reach_the_device_fitted_with_their_mip_chain) {
  dir.write("big.tga", tools::tga_solid(256, 256, 255, 255, 255, 255, 32));
  gfxSetIgnoreTextureLimits(0);  // detail level 0: 128 texels and 16 bits at most
  gfxTexture* t = gfxLoadTextureStr("big");
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->texture, nullptr);
  EXPECT_NE(t->texture->name, 0u);
  EXPECT_EQ(t->texture->width, 128u);
  EXPECT_EQ(t->texture->format, 26u);
  // The full chain from 128 down to 1 (128, 64, 32, 16, 8, 4, 2, 1) has 8 levels.
  EXPECT_EQ(t->texture->levels, 8u);
  EXPECT_EQ(gfxReleaseTexture(t), 0);
  gfxTexture* target = gfxCreateRenderTexture(64, 64);
  ASSERT_NE(target, nullptr);
  EXPECT_NE(target->texture->framebuffer, 0u);
  gfxListInit();
  gfxListBeginScene();
  gfxSetRenderTarget(target);
  gfxSetViewport(0, 0, 63, 63);
  gfxSetClearFlags(1);
  gfxListEndScene();
  gfxListSend(true);
  EXPECT_EQ(gfxReleaseTexture(target), -1);  // not in the bank
  // The release above only reports -1 for a render target, so the test destroys it directly.
  gfx_destroy_texture(target);
}

}  // namespace
}  // namespace zv
