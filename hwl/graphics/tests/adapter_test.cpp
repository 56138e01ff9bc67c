/*
 * Drives the graphics start-up, the mode switch and the display settings through the public gfx
 * calls, with a fake device in place of real hardware. The fixture's tests run in a temporary
 * working folder, where Game.ini is both input and output: start-up reads it, fills it in and
 * writes it back. Results are checked from four sides: the rewritten file, the text sent to the
 * print hook, the calls and present parameters the fake recorded, and the global adapter and
 * display state. That state outlives a test, so it has to be reset before a start that must not
 * inherit it. The last tests check the format tables and result texts directly, without a
 * start-up.
 */
#include "hwl/graphics/d3d_adapter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "core/testing/temp_folder.h"
#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/testing/fake_device.h"
#include "hwl/platform/display_settings.h"

namespace zv {
namespace {

using testing_support::temp_folder;
using testing_support::working_folder;

// Global because the print hook is a lambda without captures and cannot reach fixture members. The
// text piles up across starts, so a test that checks one start out of several clears it first.
std::string printed;

// Sets up a fresh state but does not start graphics: each test first adjusts the file or the fake
// device, then calls start().
class Adapter : public ::testing::Test {
protected:
  Adapter() : here(dir.path()) {
    // These three are process-wide, so values from the previous test would otherwise decide this
    // one.
    display() = display_settings{};
    adapters() = adapter_globals{};
    gfx() = gfx_state{};
    gfx_install_renderer(&device);
    gfxFileHooks h;
    h.print = [](const char* t) { printed += t; };
    gfxSetFileHooks(h);
    printed.clear();
  }
  // The body runs before the members are destroyed, so shutdown still has the fake device and the
  // folder. Tests that already shut down get here too, as does one that never started, so
  // gfxShutdown must bear a call with nothing running.
  ~Adapter() override {
    gfxShutdown();
    gfx_install_api(nullptr);
    set_device_backend(nullptr);
  }
  // The window mode has to be set before gfxInit, which creates the device from it.
  void start(bool windowed = false) {
    gfxSetWindow(nullptr, windowed);
    gfxInit();
  }
  // Reads the file again on each call, so a check sees what the latest write left on disk.
  std::string ini() const { return dir.read("Game.ini"); }
  // The line ending is part of the search, so that DETAIL_LEVEL=1 does not match DETAIL_LEVEL=10.
  bool has(const std::string& line) const { return ini().find(line + "\r\n") != std::string::npos; }
  // Valid only after a start that chose an adapter; the pointer is null after the constructor's
  // reset.
  d3d_adapter& current() { return *adapters().current; }

  // The order matters: here is built from dir.path(), so dir must be declared first, and it is
  // destroyed after here.
  temp_folder dir;
  working_folder here;
  fake_device device;
};

TEST_F(Adapter, an_empty_settings_file_starts_at_640x480x16_detail_0_and_gets_every_key) {
  dir.write("Game.ini", "");
  start();
  ASSERT_NE(adapters().current, nullptr);
  for (const char* line : {"GAME_RESOLUTION=640x480", "GAME_DEPTH=16", "TEXTURE_MAX_SIZE=128", "TEXTURE_DEPTH_16BPP=1",
                           "DETAIL_LEVEL=0", "DYNAMIC_LIGHTING_ON=3", "ENVMAP_ON=1", "SHADOW_DETAIL=2",
                           "MOUSE_SENSITIVITY=1"})
    EXPECT_TRUE(has(line)) << line << "\n" << ini();
  // The middle of three steps; exact comparison works because the factor is a fixed constant, not
  // a computed sum.
  EXPECT_EQ(display().mouse_factor, 0.045f);
  EXPECT_NE(printed.find("Mouse Sensitivity Set To: Medium\n"), std::string::npos);
  EXPECT_NE(printed.find("\n=============== Adapter 0 ===============\nName: fake.so\nDescription: Fake adapter\n"
                         "Driver Version: 6.14.10.4004\nVendor ID: 000010DE\nDevice ID: 00000110\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Mode[00] = 640x480xD3DFMT_X8R8G8B8xD3DFMT_A8R8G8B8\n"), std::string::npos);
  EXPECT_NE(printed.find("Selecting Adapter[0]: Pure Hardware Vertex Processing.\n"), std::string::npos);
  EXPECT_NE(printed.find("Depth Buffer Format: D3DFMT_D24S8\n"), std::string::npos);
  // 72 dashes and a newline make 73 characters. Comparing from position 0 also proves that nothing
  // is printed before the rule.
  EXPECT_EQ(printed.compare(0, 73, std::string(72, '-') + "\n"), 0);
}

// The file is written in stages: resolution and mouse keys are saved even when no adapter passes,
// while the detail keys appear only once a device is there.
TEST_F(Adapter, the_settings_before_the_device_lack_the_detail_keys) {
  device.adapters[0].caps.hw_transform_and_light = false;
  start();
  EXPECT_TRUE(adapters().no_tnl);
  EXPECT_TRUE(has("GAME_RESOLUTION=640x480"));
  EXPECT_TRUE(has("MOUSE_SENSITIVITY=1"));
  EXPECT_EQ(ini().find("DETAIL_LEVEL"), std::string::npos);
}

TEST_F(Adapter, modes_are_the_four_sizes_once_each_and_the_settings_choose_one) {
  struct row {
    const char* name;
    std::vector<raw_display_mode> modes;
    const char* settings;
    bool windowed;
    std::vector<std::string> listed;  // "WxH:format"
    // An index into the filtered list, not the device's own. In the first row 640x480 is the
    // device's second mode but becomes 0, because 1600x1200 before it is dropped.
    uint32_t selected;
    uint32_t width, height, format;  // the back buffer
  };
  auto m = [](uint32_t w, uint32_t h, uint32_t refresh, uint32_t f) { return raw_display_mode{w, h, refresh, f}; };
  // Format 22 counts as 32 bits and 23 as 16. Asking for 800x600 at 32 bits thus skips 800x600:23
  // and takes index 2; with only 16-bit modes the whole request is dropped and mode 0 gives
  // 640x480, although 800x600 is listed. In a window the listed mode does not shape the back
  // buffer at all.
  const row rows[] = {
      {"other sizes and refresh rates left out",
       {m(1600, 1200, 60, 22), m(640, 480, 60, 22), m(640, 480, 75, 22), m(1152, 864, 60, 22), m(800, 600, 60, 22)},
       "", false, {"640x480:22", "800x600:22"}, 0, 640, 480, 22},
      {"an exact match", {m(640, 480, 60, 23), m(800, 600, 60, 23), m(800, 600, 60, 22)},
       "GAME_RESOLUTION=800x600\r\nGAME_DEPTH=32\r\n", false, {"640x480:23", "800x600:23", "800x600:22"}, 2, 800,
       600, 22},
      {"no mode of that depth gives mode 0", {m(640, 480, 60, 23), m(800, 600, 60, 23)},
       "GAME_RESOLUTION=800x600\r\nGAME_DEPTH=32\r\n", false, {"640x480:23", "800x600:23"}, 0, 640, 480, 23},
      {"a window is 640x480 in the desktop's format", {m(1024, 768, 60, 23)}, "GAME_RESOLUTION=1024x768\r\n", true,
       {"1024x768:23"}, 0, 640, 480, 22},
      {"a format the device refuses is left out", {m(640, 480, 60, 24), m(640, 480, 60, 22)}, "", false,
       {"640x480:22"}, 0, 640, 480, 22},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A folder for each row, since start-up rewrites Game.ini and the next row must not read it. w
    // is declared after d so that it goes first, while the folder still exists.
    temp_folder d;
    working_folder w(d.path());
    d.write("Game.ini", std::string("[Flags]\r\n") + r.settings);
    display() = display_settings{};
    device.adapters[0].modes = r.modes;
    start(r.windowed);
    ASSERT_NE(adapters().current, nullptr);
    std::vector<std::string> listed;
    for (const display_mode& dm : current().modes)
      listed.push_back(std::to_string(dm.width) + "x" + std::to_string(dm.height) + ":" + std::to_string(dm.format));
    EXPECT_EQ(listed, r.listed);
    EXPECT_EQ(current().selected_mode, r.selected);
    EXPECT_EQ(device.last_present.back_buffer_width, r.width);
    EXPECT_EQ(device.last_present.back_buffer_height, r.height);
    EXPECT_EQ(device.last_present.back_buffer_format, r.format);
    EXPECT_EQ(gfxGetScreenWidth(), static_cast<int>(r.width));
    // Each row needs its own full start, so the device is released before the next one.
    gfxShutdown();
  }
}

TEST_F(Adapter, start_up_failure_flags) {
  struct row {
    const char* name;
    void (*setup)(fake_device&);
    // The flags are not exclusive. no_tnl is also true in the rows where the desktop or the modes
    // rule out the sole adapter, and it is false in the last row because adapter 0 passed before
    // adapter 1 failed.
    bool no_tnl, too_low;
  };
  const row rows[] = {
      {"an 8-bit palette desktop", [](fake_device& f) { f.adapters[0].desktop.format = fmt_p8; }, true, true},
      {"a desktop of a format with no known depth", [](fake_device& f) { f.adapters[0].desktop.format = 0; }, true,
       true},
      {"an 8-bit desktop of three colour channels",
       [](fake_device& f) { f.adapters[0].desktop.format = fmt_r3g3b2; }, true, true},
      {"no display modes", [](fake_device& f) { f.adapters[0].modes.clear(); }, true, true},
      {"no mode of the game's sizes", [](fake_device& f) { f.adapters[0].modes = {{1920, 1080, 60, 22}}; }, true, true},
      {"no hardware transform and lighting",
       [](fake_device& f) { f.adapters[0].caps.hw_transform_and_light = false; }, true, false},
      {"a second adapter without modes stops the start-up",
       [](fake_device& f) {
         f.adapters.push_back(fake_device::standard_adapter());
         f.adapters[1].modes.clear();
       },
       false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fake_device fresh;
    r.setup(fresh);
    // Copied into the fixture's device rather than installed anew, because the renderer was given
    // that object's address.
    device = fresh;
    adapters() = adapter_globals{};
    start();
    EXPECT_EQ(adapters().no_tnl, r.no_tnl);
    EXPECT_EQ(adapters().desktop_color_too_low, r.too_low);
    EXPECT_EQ(d3d_no_tnl() || d3d_desktop_color_too_low(), true);
    // Holds for the last row too: one adapter without modes prevents the device even though
    // another had passed.
    EXPECT_FALSE(device.device_made);
    gfxShutdown();
  }
}

TEST_F(Adapter, the_device_goes_on_the_first_adapter_that_passed) {
  device.adapters[0].caps.hw_transform_and_light = false;
  device.adapters.push_back(fake_device::standard_adapter());
  start();
  EXPECT_FALSE(adapters().no_tnl);
  ASSERT_NE(adapters().current, nullptr);
  EXPECT_EQ(adapters().system->current, 1);
  // The first recorded call is already for adapter 1, so no device was attempted on the one that
  // failed.
  EXPECT_EQ(device.calls[0], "create(1,D3DFMT_D32)");
}

TEST_F(Adapter, the_depth_buffer_is_the_first_format_the_device_accepts) {
  struct row {
    std::set<uint32_t> accepted;
    const char* found;
    // Expected answer for display code 11: 1 when the chosen depth format has 16 bits, which here
    // covers D15S1 as well as D16.
    int depth16;
    int tries;
  };
  // The number of tries shows the search order: D32 is first, D24S8 second, D16 fifth and D15S1
  // sixth. The first row accepts both D24S8 and D16 and stops at the second try, so the deeper
  // format wins.
  const row rows[] = {{{fmt_d24s8, fmt_d16}, "D3DFMT_D24S8", 0, 2},
                      {{fmt_d32}, "D3DFMT_D32", 0, 1},
                      {{fmt_d16}, "D3DFMT_D16", 1, 5},
                      {{fmt_d15s1}, "D3DFMT_D15S1", 1, 6}};
  for (const row& r : rows) {
    device.adapters[0].depth_formats = r.accepted;
    device.calls.clear();
    printed.clear();
    start();
    EXPECT_NE(printed.find(std::string("Depth Buffer Format: ") + r.found + "\n"), std::string::npos) << r.found;
    EXPECT_EQ(gfxGetDisplayInfo(11, 0), r.depth16) << r.found;
    // Each refused format costs one create call. Only entries that begin with "create" are
    // counted, so other recorded calls do not matter.
    EXPECT_EQ(std::count_if(device.calls.begin(), device.calls.end(),
                            [](const std::string& c) { return c.rfind("create", 0) == 0; }),
              r.tries);
    gfxShutdown();
  }
}

TEST_F(Adapter, high_resolution_shadows_need_shadow_detail_2_and_a_render_target_format) {
  start();
  EXPECT_TRUE(adapters().hires_shadows_enabled);
  EXPECT_NE(printed.find("Enabling high resolution shadows.\n"), std::string::npos);
  gfxShutdown();
  // Only the render target formats change between the two starts; SHADOW_DETAIL stays at its
  // default of 2.
  device.adapters[0].render_target_formats.clear();
  printed.clear();
  start();
  EXPECT_FALSE(adapters().hires_shadows_enabled);
  EXPECT_NE(printed.find("High resolution shadows disabled.\n"), std::string::npos);
}

TEST_F(Adapter, detail_levels_set_the_detail_flags) {
  struct row {
    const char* settings;
    uint32_t caps_lights;  // max active lights
    uint32_t flags;
  };
  // 0x800 is set in every row. Level 2 adds 0x100 and then follows the keys: 0x10 for lighting 1,
  // 0x400 for the environment map, 0x40 or 0x80 for shadow detail 1 or 2; lighting 9 is out of
  // range and adds nothing. Level 0 gives the fixed set 0x5B0 = 0x400 + 0x100 + 0x80 + 0x20 +
  // 0x10. An unknown level leaves only 0x800.
  const row rows[] = {
      {"DETAIL_LEVEL=0", 0, 0x800 | 0x5B0},
      {"DETAIL_LEVEL=1", 0, 0x800},
      {"DETAIL_LEVEL=1", 8, 0x800 | 0x200},
      {"DETAIL_LEVEL=2\r\nDYNAMIC_LIGHTING_ON=1\r\nENVMAP_ON=0\r\nSHADOW_DETAIL=1", 0, 0x800 | 0x100 | 0x10 | 0x40},
      {"DETAIL_LEVEL=2\r\nDYNAMIC_LIGHTING_ON=9\r\nENVMAP_ON=1\r\nSHADOW_DETAIL=2", 0, 0x800 | 0x100 | 0x400 | 0x80},
      {"DETAIL_LEVEL=5", 0, 0x800},
  };
  for (const row& r : rows) {
    dir.write("Game.ini", std::string("[Flags]\r\n") + r.settings + "\r\n");
    display() = display_settings{};
    device.adapters[0].caps.max_active_lights = r.caps_lights;
    // Both light kinds are on in every row, so the number of active lights alone decides 0x200 at
    // level 1: 8 sets it, 0 does not.
    device.adapters[0].caps.directional_lights = device.adapters[0].caps.positional_lights = true;
    printed.clear();
    start();
    EXPECT_EQ(current().detail_flags, r.flags) << r.settings;
    gfxShutdown();
  }
  // The text is cleared for each row, so this sees only the last one, level 5.
  EXPECT_NE(printed.find("INVALID DETAIL LEVEL SETTING: 5\n"), std::string::npos);
}

// Level 1 turns the file's 512 and 1 into 0 and 0, and the new values are written back over the
// old ones.
TEST_F(Adapter, the_texture_settings_follow_the_detail_level_not_the_file) {
  dir.write("Game.ini", "[Flags]\r\nTEXTURE_MAX_SIZE=512\r\nTEXTURE_DEPTH_16BPP=1\r\nDETAIL_LEVEL=1\r\n");
  start();
  EXPECT_EQ(gfxGetDisplayInfo(4, 0), 0);
  EXPECT_EQ(gfxGetDisplayInfo(5, 0), 0);
  EXPECT_TRUE(has("TEXTURE_MAX_SIZE=0"));
  EXPECT_TRUE(has("TEXTURE_DEPTH_16BPP=0"));
}

TEST_F(Adapter, mouse_sensitivity_is_clamped_to_its_three_steps) {
  struct row {
    const char* value;
    float factor;
    const char* name;
  };
  const row rows[] = {{"0", 0.025f, "Low"}, {"2", 0.1f, "High"}, {"-4", 0.025f, "Low"}, {"9", 0.1f, "High"}};
  for (const row& r : rows) {
    dir.write("Game.ini", std::string("[Flags]\r\nMOUSE_SENSITIVITY=") + r.value + "\r\n");
    printed.clear();
    // Loading the settings needs no device, so the rows skip start(). Values outside 0 to 2 go to
    // the nearer end: -4 acts as 0 and 9 as 2.
    display_settings_load();
    EXPECT_EQ(display().mouse_factor, r.factor) << r.value;
    EXPECT_EQ(gfxGetMouseSensitivity(), r.factor) << "the factor the hero's camera reads";
    EXPECT_NE(printed.find(std::string("Mouse Sensitivity Set To: ") + r.name), std::string::npos) << r.value;
  }
}

TEST_F(Adapter, display_information_by_code) {
  dir.write("Game.ini", "[Flags]\r\nGAME_RESOLUTION=800x600\r\nGAME_DEPTH=32\r\nDETAIL_LEVEL=2\r\n"
                        "DYNAMIC_LIGHTING_ON=1\r\nENVMAP_ON=0\r\nSHADOW_DETAIL=1\r\n");
  start();
  struct row {
    int code, index, value;
  };
  // Codes 1 to 3 give width, height and depth of a mode. Index -1 means the mode in use, 0 to 3
  // the listed modes, and anything else yields 0, as does the unknown code 13.
  const row rows[] = {{0, 0, 4},      {1, -1, 800},  {2, -1, 600}, {3, -1, 32}, {1, 3, 1280}, {2, 3, 1024},
                      {3, 0, 32},     {1, 4, 0},     {1, -2, 0},   {3, 99, 0},  {4, 0, 0},    {5, 0, 0},
                      {6, 0, 2048},   {7, 0, 2},     {8, 0, 1},    {9, 0, 1},   {10, 0, 0},   {11, 0, 0},
                      {12, 0, 1},     {13, 0, 0}};
  for (const row& r : rows) EXPECT_EQ(gfxGetDisplayInfo(r.code, r.index), r.value) << r.code << "," << r.index;

  // Values out of range are handled by code: 8 and 9 fall back to 0 (7 and 5 here), 10 turns any
  // nonzero value into 1, and 12 is clamped, so 7 becomes 2. The index field is unused.
  const row sets[] = {{8, 0, 3}, {8, 0, 2}, {8, 0, 7}, {9, 0, 2}, {9, 0, 5}, {10, 0, 4}, {12, 0, 7}, {11, 0, 1}};
  const int expect[] = {3, 2, 0, 2, 0, 1, 2, 1};
  for (size_t i = 0; i < std::size(sets); ++i) {
    gfxSetDisplayInfo(sets[i].code, sets[i].value);
    EXPECT_EQ(gfxGetDisplayInfo(sets[i].code, 0), expect[i]) << sets[i].code << "=" << sets[i].value;
  }
  EXPECT_TRUE(has("DYNAMIC_LIGHTING_ON=0"));  // every set rewrites the file
  EXPECT_TRUE(has("MOUSE_SENSITIVITY=2"));
  gfxSetDisplayInfo(7, 0);
  // Level 0 brings its own flags and ignores the lighting and shadow values just set to 0. The
  // mask leaves out 0x800 and 0x200 but keeps 0x40, which must be gone.
  EXPECT_EQ(current().detail_flags & 0x5F0, 0x5B0u);
  gfxSetDisplayInfo(1, 1024);
  // Width is stored by itself and not matched against the mode list: 1024x600 is not a listed
  // size.
  EXPECT_TRUE(has("GAME_RESOLUTION=1024x600"));
}

TEST_F(Adapter, switching_the_mode) {
  device.adapters[0].modes = {{640, 480, 60, 23}, {640, 480, 60, 22}, {800, 600, 60, 22}, {1024, 768, 60, 22}};
  start();
  printed.clear();
  // Remembered to prove that a switch to the mode already in use makes no device call.
  const size_t calls = device.calls.size();
  gfxSwitchResolution(0, 0, 0);  // right after start-up: the mode of the settings
  EXPECT_NE(printed.find("No-Switch Resolution-On-Same"), std::string::npos);
  EXPECT_EQ(device.calls.size(), calls);
  // Changed after start-up, so the switch has to search for a depth format again instead of
  // reusing the earlier one.
  device.adapters[0].depth_formats = {fmt_d16};
  gfxSwitchResolution(1024, 768, 32);
  EXPECT_EQ(gfxGetScreenWidth(), 1024);
  EXPECT_EQ(gfxGetScreenHeight(), 768);
  EXPECT_EQ(current().selected_mode, 3u);
  EXPECT_NE(printed.find("Setting Mode: 1024x768x32\n"), std::string::npos);
  EXPECT_NE(printed.find("ZBuffer Size: 16\n"), std::string::npos);
  EXPECT_EQ(gfxGetDisplayInfo(11, 0), 1);
  EXPECT_NE(printed.find("-----------------------Switch Resolution Complete-----------------------\n"),
            std::string::npos);
  EXPECT_EQ(device.last_present.back_buffer_width, 1024u);
  // A depth of 24 matches no mode and keeps the format.
  gfxSwitchResolution(800, 600, 24);
  EXPECT_EQ(device.last_present.back_buffer_format, static_cast<uint32_t>(fmt_x8r8g8b8));
  EXPECT_EQ(current().selected_mode, 2u);
}

TEST_F(Adapter, a_window_never_switches_modes) {
  start(true);
  printed.clear();
  gfxSwitchResolution(1024, 768, 32);
  // Compares the whole text, so a refused switch must print this line and nothing more.
  EXPECT_EQ(printed, "-------------------No-Switch Resolution-On-Windowed---------------------\n");
  EXPECT_EQ(gfxGetScreenWidth(), 640);
}

// Does without the fixture because the statement runs in a child process, which builds its own
// folder and device and leaves the parent's globals alone. The pattern is matched against standard
// error and accepts any line number, so edits to the adapter code do not break it.
TEST(AdapterDeathTest, a_device_failure_while_examining_ends_the_program_with_status_1) {
  EXPECT_EXIT(
      {
        temp_folder d;
        working_folder w(d.path());
        fake_device dev;
        dev.adapters[0].fail["caps"] = d3d_err_invalidcall;
        gfx_install_renderer(&dev);
        gfxInit();
      },
      ::testing::ExitedWithCode(1), "GFX ERROR: Direct3D failure on line [0-9]+ of file d3d_adapt: Invalid call");
}

TEST(DeviceFormats, bits_and_names) {
  struct row {
    uint32_t format;
    int bits;
    const char* name;
  };
  // R3G3B2 has a name but 0 bits, the same count as an unknown format. 41 is the palette format
  // and has neither.
  const row rows[] = {{20, 24, "D3DFMT_R8G8B8"},   {21, 32, "D3DFMT_A8R8G8B8"}, {23, 16, "D3DFMT_R5G6B5"},
                      {26, 16, "D3DFMT_A4R4G4B4"}, {27, 0, "D3DFMT_R3G3B2"},    {41, 0, "D3DFMT_??????"},
                      {75, 32, "D3DFMT_D24S8"},    {80, 16, "D3DFMT_D16"},      {99, 0, "D3DFMT_??????"}};
  for (const row& r : rows) {
    EXPECT_EQ(d3d_format_bits(r.format), r.bits) << r.format;
    EXPECT_STREQ(d3d_format_name(r.format), r.name);
  }
  // Room for the text of an unknown code, which ends in eight hex digits: 30 characters and the
  // terminator here.
  char buf[64];
  EXPECT_STREQ(d3d_result_text(0x88760868, buf), "Device lost");
  EXPECT_STREQ(d3d_result_text(0x12345678, buf), "UNKNOWN ERROR IN D3D: 12345678");
}

// The desktop's SDL format as the adapter sees it: unknown and palette formats count as too few
// colours.
TEST(GlBackend, desktop_formats_without_enough_colours_read_as_too_low) {
  struct row {
    uint32_t sdl;
    uint32_t device;
  };
  // Palette formats and the unknown one all map to fmt_p8, and RGB332 to fmt_r3g3b2; these are the
  // desktop formats that set desktop_color_too_low in the start-up failure test.
  const row rows[] = {{SDL_PIXELFORMAT_UNKNOWN, fmt_p8},   {SDL_PIXELFORMAT_INDEX8, fmt_p8},
                      {SDL_PIXELFORMAT_INDEX4LSB, fmt_p8}, {SDL_PIXELFORMAT_RGB332, fmt_r3g3b2},
                      {SDL_PIXELFORMAT_RGB565, fmt_r5g6b5}, {SDL_PIXELFORMAT_RGB888, fmt_x8r8g8b8}};
  for (const row& r : rows) EXPECT_EQ(sdl_format_to_device(r.sdl), r.device) << SDL_GetPixelFormatName(r.sdl);
}

}  // namespace
}  // namespace zv
