/*
 * Drives the renderer through its calls against a recording device and checks what reaches that
 * device, what is printed and which files appear. Tests on the fixture get the device installed
 * but call start() themselves, so whatever start-up has to see, such as Game.ini, file hooks or
 * adapter capabilities, is set before that call. Results are then read from device.calls, the
 * captured print text and the scratch folder. The plain TEST cases run without a started renderer.
 */
#include "hwl/graphics/gfx_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/gfx_hooks.h"
#include "hwl/graphics/gfx_surfaces.h"
#include "hwl/graphics/render_hooks.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/graphics/tests/renderer_fixture.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

// The callbacks take no argument that could carry a destination, so they log here. The vector
// outlives a test, so a test that compares it clears it first.
std::vector<std::string> callbacks;
void restore_a() { callbacks.push_back("restore a"); }
void release_a() { callbacks.push_back("release a"); }
void restore_b() { callbacks.push_back("restore b"); }
void release_b() { callbacks.push_back("release b"); }
void restore_c() { callbacks.push_back("restore c"); }
// This one and restore_e only supply further distinct addresses for filling the table; neither
// logs, so neither would show up in a comparison.
void restore_d() {}
void restore_e() {}

using RendererCore = RendererTest;

TEST_F(RendererCore, reset_callbacks_keep_one_pair_per_restore_and_their_order) {
  start();
  callbacks.clear();
  gfxAddResetCallback(restore_a, release_a);
  gfxAddResetCallback(restore_a, release_b);  // the same restore: not added again
  gfxAddResetCallback(restore_b, release_b);
  gfxAddResetCallback(restore_c, nullptr);
  EXPECT_EQ(gfx_reset_callback_count(), 3);
  gfxRemoveResetCallback(restore_d);  // not registered: nothing changes
  EXPECT_EQ(gfx_reset_callback_count(), 3);
  gfxRemoveResetCallback(restore_a);
  // Running the callbacks after the removal shows that taking out the first pair leaves the others
  // in the order they were added.
  gfx_run_restore_callbacks();
  EXPECT_EQ(callbacks, (std::vector<std::string>{"restore b", "restore c"}));
  // Two pairs are left here, so restore_d makes three and restore_a four. The fifth is refused
  // with a print and the count stays at 4.
  gfxAddResetCallback(restore_d, nullptr);
  gfxAddResetCallback(restore_a, release_a);
  gfxAddResetCallback(restore_e, nullptr);  // a fifth pair has no room
  EXPECT_EQ(gfx_reset_callback_count(), 4);
  EXPECT_NE(printed().find("no room for a fifth reset callback"), std::string::npos);
  // restore_e is absent from this clean-up because it was refused above.
  for (auto* f : {restore_a, restore_b, restore_c, restore_d}) gfxRemoveResetCallback(f);
}

TEST_F(RendererCore, the_device_is_reset_only_after_a_loss_and_runs_the_restore_callbacks) {
  start();
  callbacks.clear();
  gfxAddResetCallback(restore_a, release_a);
  printed().clear();
  // No loss has been reported yet, so the call must neither print nor run a callback.
  gfxResetDevice();
  EXPECT_EQ(printed(), "");
  EXPECT_TRUE(callbacks.empty());
  // This is the Direct3D answer for a lost device that is ready to be reset. The recorded calls
  // are cleared next so that front() is the reset itself.
  device.cooperative_level = d3d_err_devicenotreset;
  device.calls.clear();
  gfxResetDevice();
  EXPECT_EQ(printed(), "Resetting D3D Device.\n");
  // The release half of the pair is not called on this path: the log holds the restore entry
  // alone.
  EXPECT_EQ(callbacks, std::vector<std::string>{"restore a"});
  EXPECT_EQ(device.calls.front(), "reset(640x480,D3DFMT_D24S8)");
  EXPECT_EQ(gfxGetTextureStr("gfxbackbuf"), gfxGetBackBufferTexture());
  gfxRemoveResetCallback(restore_a);
}

TEST_F(RendererCore, start_up_makes_the_buffer_records_and_the_root_scene) {
  start();
  gfxTexture* back = gfxGetBackBufferTexture();
  EXPECT_EQ(back->kind, GFX_TEXTURE_MEMORY);
  EXPECT_EQ(back->width, 640u);
  EXPECT_EQ(gfxGetTextureStr("gfxfrontbuf"), gfxGetFrontBufferTexture());
  // A result of 0 means the captured text begins with the line of 72 dashes, not merely that it
  // contains one.
  EXPECT_EQ(printed().find(std::string(72, '-') + "\n"), 0u);
  // The setter answers the previous value, so this call reads the flag as start-up left it while
  // switching it off.
  EXPECT_EQ(gfxSetIgnoreTextureLimits(0), true);  // switched on before the font
  const std::vector<std::string> start_calls(device.calls.begin(), device.calls.begin() + 4);
  EXPECT_EQ(start_calls, (std::vector<std::string>{"create(0,D3DFMT_D32)", "create(0,D3DFMT_D24S8)",
                                                   "clear(3,00000000,0,0)", "present"}));
  EXPECT_EQ(device.calls[4], "default_states");
}

TEST_F(RendererCore, shutdown_releases_every_texture_whatever_its_count) {
  dir.write("a.tga", tools::tga_solid(4, 4, 1, 2, 3, 4, 32));
  start();
  // Two loads give the texture a count of two, yet the shutdown below releases it once, without
  // waiting for two releases.
  gfxLoadTextureStr("a");
  gfxLoadTextureStr("a");
  gfxShutdown();
  // Keeps the fixture's destructor from shutting the renderer down a second time.
  started = false;
  EXPECT_EQ(device.released_textures, 2);  // "a" and the built-in font
  EXPECT_EQ(device.calls.back(), "release");
}

TEST_F(RendererCore, device_results_become_texts) {
  std::string critical;
  // The hook lambda captures nothing, so it reaches the local string through this static pointer,
  // which is set again on each run.
  static std::string* sink = nullptr;
  sink = &critical;
  gfxFileHooks h;
  h.critical_error = [](const char* t) { *sink += t; };
  start(true, h);
  // The answer is true for a failure: 0 passes silently, while 5 goes to the critical error hook
  // with the line, the file and the code in eight hex digits.
  EXPECT_FALSE(gfxCheckD3DResult(0, "d3d_main", 12));
  EXPECT_EQ(critical, "");
  EXPECT_TRUE(gfxCheckD3DResult(5, "d3d_main", 12));
  EXPECT_EQ(critical, "GFX ERROR: Direct3D failure on line 12 of file d3d_main: UNKNOWN ERROR IN D3D: 00000005\n");
}

TEST_F(RendererCore, files_without_a_read_hook) {
  start();
  gfxFileBuf buf;
  EXPECT_FALSE(gfx_read_file("missing.tga", &buf, 0));
  EXPECT_EQ(printed().find("Can't read"), std::string::npos);
  dir.write("x.bin", "abc");
  ASSERT_TRUE(gfx_read_file("x.bin", &buf, 0));
  EXPECT_EQ(buf.size, 3);
  EXPECT_EQ(std::string(static_cast<char*>(buf.data), 3), "abc");
  EXPECT_EQ(buf.aux, nullptr);
  // The file was written as x.bin, so the lookup ignores case.
  EXPECT_TRUE(gfx_file_exists("X.BIN"));
  gfx_release_file(&buf);
  EXPECT_EQ(buf.data, nullptr);
  void* block = gfx_mem_alloc(10, 0);  // alignment 0 counts as 1
  EXPECT_NE(block, nullptr);
  gfx_mem_free(block);
}

TEST(RendererHooks, names_with_a_drive_lose_their_folder_prefix) {
  gfx_recorder rec;
  rec.install();
  struct row {
    const char* name;
    const char* trimmed;
  };
  const row rows[] = {{"c:\\g\\data\\tga\\water.tga", "tga\\water.tga"},
                      {"d:\\tga\\water.tga", "tga\\water.tga"},
                      {"tga\\water.tga", "tga\\water.tga"},
                      {"e:\\tga\\x.tga", "e:\\tga\\x.tga"}};
  for (const row& r : rows) {
    rec.printed.clear();
    gfxFileBuf buf;
    // Any non-null value will do: it shows that a failed read clears the pointer instead of
    // leaving it as it was.
    buf.data = &buf;
    EXPECT_FALSE(hook_gfx_read_file(r.name, &buf, 0));
    EXPECT_EQ(buf.data, nullptr);
    EXPECT_EQ(rec.printed, std::string("Error: Could not find memory image ") + r.trimmed + ".\n");
  }
  rec.printed.clear();
  // An overlong name must still end in the ordinary error; how much of it is printed is left open.
  const std::string long_name(80, 'a');
  gfxFileBuf buf;
  EXPECT_FALSE(hook_gfx_read_file(long_name.c_str(), &buf, 0));
  EXPECT_NE(rec.printed.find("Could not find memory image"), std::string::npos);
  const gfxFileHooks h = gfx_program_file_hooks();
  EXPECT_EQ(h.print, nullptr);
  EXPECT_EQ(h.critical_error, nullptr);
}

TEST_F(RendererCore, render_hooks_are_filled_from_the_drawing_parts_and_lights_only_with_device_lighting) {
  // Set before start() because start-up decides whether this function reaches the render hooks.
  // The first run has no device lighting and must leave the hook null even though a function is on
  // offer.
  platform_render_functions().directional_light = [](gfxLightNode*) {};
  start();
  EXPECT_NE(gfx_render_hooks().before_switch, nullptr);
  EXPECT_NE(gfx_render_hooks().after_switch, nullptr);
  EXPECT_EQ(gfx_render_hooks().directional_light, nullptr);
  EXPECT_EQ(printed().find("Using D3D lighting."), std::string::npos);
  gfxShutdown();
  // The second start sees a device with eight lights of both kinds and a detail level of 1, and
  // now the hook is passed on.
  device.adapters[0].caps.max_active_lights = 8;
  device.adapters[0].caps.directional_lights = device.adapters[0].caps.positional_lights = true;
  dir.write("Game.ini", "[Flags]\r\nDETAIL_LEVEL=1\r\n");
  printed().clear();
  start();
  EXPECT_NE(gfx_render_hooks().directional_light, nullptr);
  EXPECT_NE(printed().find("Using D3D lighting.\n"), std::string::npos);
  // The fixture does not reset these functions, so the lambda would otherwise stay in place for
  // later tests.
  platform_render_functions() = render_hooks{};
}

TEST(BmpPixel, fields_are_widened_by_a_left_shift) {
  struct row {
    uint32_t format;
    std::vector<uint8_t> texel;
    uint8_t b, g, r;
  };
  // Two-byte texels are little-endian. In format 23 the bytes 00 F8 are 0xF800, whose top five
  // bits are 31, and 31 << 3 is 0xF8, not 0xFF. In format 26 the low four bits of 0xF00F are 15,
  // and 15 << 4 is 0xF0. Format 28 gives three zeros.
  const row rows[] = {{23, {0xFF, 0xFF}, 0xF8, 0xFC, 0xF8}, {23, {0x00, 0xF8}, 0, 0, 0xF8},
                      {25, {0x1F, 0x80}, 0xF8, 0, 0},     {26, {0x0F, 0xF0}, 0xF0, 0, 0},
                      {21, {1, 2, 3, 4}, 1, 2, 3},        {20, {7, 8, 9}, 7, 8, 9}, {28, {5}, 0, 0, 0}};
  for (const row& r : rows) {
    uint8_t bgr[3];
    bmp_pixel(r.format, r.texel.data(), bgr);
    EXPECT_EQ(bgr[0], r.b) << r.format;
    EXPECT_EQ(bgr[1], r.g) << r.format;
    EXPECT_EQ(bgr[2], r.r) << r.format;
  }
}

using Screenshot = RendererTest;

TEST_F(Screenshot, a_red_frame_gives_a_640x480_bmp_of_red_pixels_and_the_next_number) {
  start();
  gfxListInit();
  gfxSetClearColor(1, 0, 0, 1);
  gfxListSend(true);
  gfx_screenshot();
  const std::string bmp = dir.read("Shot0000.bmp");
  // 640 * 480 * 3 is 921600 bytes of pixels, plus 54 bytes of headers.
  ASSERT_EQ(bmp.size(), 921654u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<uint8_t>(bmp[10]), 54);
  // Looks at one pixel in 997 rather than all of them. Pixels are stored blue first, so red is 00
  // 00 FF.
  for (size_t i = 54; i < bmp.size(); i += 3 * 997)
    ASSERT_EQ(bmp.substr(i, 3), std::string("\x00\x00\xFF", 3)) << i;
  gfx_screenshot();
  EXPECT_TRUE(dir.exists("Shot0001.bmp"));
  // A file already on disk is passed over and not overwritten, so the next shot takes number 3.
  dir.write("Shot0002.bmp", "");
  gfx_screenshot();
  EXPECT_TRUE(dir.exists("Shot0003.bmp"));
}

TEST_F(Screenshot, rows_are_padded_to_four_bytes_and_stored_bottom_up) {
  start();
  // A row of 642 pixels is 1926 bytes at three bytes each, which padding raises to 1928.
  gfxSurface* image = gfx_make_image_surface(642, 2, 23);
  int pitch = 0;
  auto* p = static_cast<uint8_t*>(gfx_lock(image, &pitch));
  p[0] = 0xFF, p[1] = 0xFF;  // the top-left pixel white
  gfx_unlock(image);
  gfx_save_surface_bmp("odd.bmp", image, 642, 2);
  const std::string bmp = dir.read("odd.bmp");
  EXPECT_EQ(bmp.size(), 54u + 2 * 1928u);
  EXPECT_EQ(bmp.substr(54 + 1928, 3), "\xF8\xFC\xF8");  // the top row comes last
  EXPECT_EQ(bmp.substr(54, 3), std::string(3, '\0'));
  gfx_release(image);
  // A size beyond the surface writes the surface and black around it, never reads past it.
  gfxSurface* small = gfx_make_image_surface(2, 1, 23);
  // A 4x3 picture is asked of a 2x1 surface. Its rows are 12 bytes, so the top row starts at 54 +
  // 24 and holds two white pixels, then two black ones.
  p = static_cast<uint8_t*>(gfx_lock(small, &pitch));
  p[0] = p[1] = p[2] = p[3] = 0xFF;
  gfx_unlock(small);
  gfx_save_surface_bmp("small.bmp", small, 4, 3);
  const std::string padded = dir.read("small.bmp");
  ASSERT_EQ(padded.size(), 54u + 3 * 12u);
  EXPECT_EQ(padded.substr(54 + 2 * 12, 12), "\xF8\xFC\xF8\xF8\xFC\xF8" + std::string(6, '\0'));  // the top row
  EXPECT_EQ(padded.substr(54, 24), std::string(24, '\0'));
  gfx_release(small);
  // A format the writer cannot convert must leave no file behind, not even an empty one.
  gfxSurface* unsupported = gfx_make_image_surface(4, 4, 41);
  gfx_save_surface_bmp("none.bmp", unsupported, 4, 4);
  EXPECT_FALSE(dir.exists("none.bmp"));
  gfx_release(unsupported);
}

TEST_F(Screenshot, the_staging_image_has_power_of_two_sides_and_copies_onto_the_back_buffer) {
  start();
  gfxSurface* back = gfx_get_back_buffer();
  EXPECT_EQ(back->width, 640u);
  EXPECT_EQ(back->format, static_cast<uint32_t>(fmt_x8r8g8b8));
  gfxSurface* staging = gfx_make_staging_surface(back->width, back->height, back->format);
  // 640 and 480 are rounded up to 1024 and 512, which makes the pitch 1024 * 4 = 4096 bytes.
  EXPECT_EQ(staging->width, 1024u);
  EXPECT_EQ(staging->height, 512u);
  int pitch = 0;
  auto* p = static_cast<uint8_t*>(gfx_lock_surface(staging, &pitch));
  EXPECT_EQ(pitch, 4096);
  p[0] = 0x30, p[1] = 0x20, p[2] = 0x10, p[3] = 0xFF;  // X8R8G8B8 0x102030
  gfx_unlock_surface(staging);
  gfx_copy_surface(staging, back);
  // Only the back buffer's 640x480 area is written, not the larger staging size.
  EXPECT_EQ(device.calls.back(), "write_back_buffer(640x480)");
  // The recorded back buffer holds red first, so the staging bytes 30 20 10 come out in the
  // opposite order.
  EXPECT_EQ(device.back_buffer[0], 0x10);
  EXPECT_EQ(device.back_buffer[2], 0x30);
  gfx_release_surface(back);
  gfx_release_staging_surface(staging);
}

}  // namespace
}  // namespace zv
