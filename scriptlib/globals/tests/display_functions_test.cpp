// The display functions on the renderer's recorder: modes and depths, the settings codes passed
// through, the depth-buffer screen's latch, preloading, the black screen and the frame-rate test
// through the world's scripted camera.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "frontend/testing/frontend_double.h"
#include "hwl/platform/testing/platform_double.h"
#include "script/script_strings.h"
#include "scriptlib/testing/library_game.h"
#include "visual/testing/visual_services_double.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

using testing_support::library_world;

// Script arguments are passed as 32-bit words; a vector3d takes three of them, one for each
// coordinate.
uint32_t word(float f) { return library_world::word(f); }
uint32_t text(const char* s) { return result_string(pooled_string(s)).handle(); }
// As a list the three coordinates are compared in one check, and a failure prints them all.
std::vector<float> xyz(const vector3d& v) { return {v.x, v.y, v.z}; }

class DisplayFunctions : public ::testing::Test {
protected:
  std::vector<uint32_t> call(const char* signature, std::vector<uint32_t> words = {}) {
    return testing_support::library_call(lg.w, "_global_slc", signature, std::move(words)).left();
  }
  float num(const char* signature, std::vector<uint32_t> words = {}) {
    return testing_support::library_call(lg.w, "_global_slc", signature, std::move(words)).num();
  }
  // The word left on the stack is a handle, which the call's own thread turns into a text, so the
  // call is kept in a local until the text is copied. EXPECT is used because ASSERT works only in
  // functions that return void.
  std::string str(const char* signature, std::vector<uint32_t> words = {}) {
    testing_support::library_call c(lg.w, "_global_slc", signature, std::move(words));
    const std::vector<uint32_t> out = c.left();
    EXPECT_EQ(out.size(), 1u) << signature;
    return out.size() == 1 ? c.thread->stack.str_of(out[0]).text.c_str() : "";
  }
  // The renderer double keeps its settings by code. Reading a code that nobody has written gives
  // 0, as indexing a std::map creates the entry.
  std::map<int, int>& info() { return lg.gfx.display_info; }

  testing_support::frontend_double front_end;
  testing_support::library_game lg;
};

// Width and height must match one mode as a pair, so 1024x600 falls back to 640x480. The text is
// read like a scanf pattern: leading blanks and trailing text are ignored, but a blank before the
// x or a capital X stops the reading. 0x320 is 800 and 0x258 is 600, which makes that odd row a
// valid mode.
TEST_F(DisplayFunctions, gfx_set_display_mode_keeps_only_the_four_modes) {
  struct mode_case {
    const char* text;
    float depth;
    int width, height, kept_depth;
  } cases[] = {
      {"1024x768", 32, 1024, 768, 32},  {"1024x600", 32, 640, 480, 32},  {"800x600", 16.9f, 800, 600, 16},
      {"1280x1024", 24, 1280, 1024, 24}, {"640x480", 32, 640, 480, 32},  {"widescreen", 32, 640, 480, 32},
      {"", 32, 640, 480, 32},           {"1280", 32, 640, 480, 32},      {" 800x600", 32, 800, 600, 32},
      {"800 x600", 32, 640, 480, 32},   {"800x600x32", 32, 800, 600, 32}, {"0x320x0x258", 32, 800, 600, 32},  // "%i" reads hexadecimal
      {"99999999999x600", 32, 640, 480, 32}, {"800X600", 32, 640, 480, 32}, {"-800x-600", 32, 640, 480, 32},
  };
  for (const mode_case& c : cases) {
    // Without this, a call that stored nothing would pass on the values left by the row before.
    info().clear();
    call("gfx_set_display_mode(str,num)", {text(c.text), word(c.depth)});
    // Codes 1, 2 and 3 hold width, height and depth. The depth is truncated, 16.9 to 16, and a
    // depth of 24 is stored as given.
    EXPECT_EQ(info()[1], c.width) << c.text;
    EXPECT_EQ(info()[2], c.height) << c.text;
    EXPECT_EQ(info()[3], c.kept_depth) << c.text;
  }
  // Choosing a mode above just stores its numbers in the settings; the switch is a separate call,
  // and it passes zeros and not the chosen size.
  lg.gfx.calls.clear();
  call("gfx_switch_resolution()");
  EXPECT_EQ(lg.gfx.calls, std::vector<std::string>{"gfxSwitchResolution(0,0,0)"});
}

TEST_F(DisplayFunctions, modes_are_read_by_index_and_a_24_bit_depth_answers_32) {
  // Modes by index; -1 is the current one.
  static std::map<int, std::vector<int>> modes;
  // The map is static because the lambda that reads it becomes a plain function pointer and cannot
  // capture.
  modes = {{-1, {800, 600, 24}}, {0, {640, 480, 16}}, {1, {1024, 768, 24}}, {2, {1280, 1024, 32}}};
  // A copy of the installed table gets one new entry, so the other renderer calls still reach the
  // recorder.
  gfx_api table = *gfx_installed_api();
  table.get_display_info = [](int code, int index) {
    if (code == 0) return 3;
    // Codes 1 to 3 pick width, height and depth out of a mode's list, so code 2 of mode 1 is 768.
    // An unknown index gives 0, from which the text 0x0 for mode 7 comes.
    auto it = modes.find(index);
    return it != modes.end() && code >= 1 && code <= 3 ? it->second[static_cast<size_t>(code - 1)] : 0;
  };
  const gfx_api* saved = gfx_installed_api();
  gfx_install_api(&table);
  EXPECT_EQ(num("gfx_num_display_modes()"), 3.0f);
  // The index is truncated: 1.5 asks for mode 1.
  EXPECT_EQ(str("gfx_get_display_mode(num)", {word(1.5f)}), "1024x768");
  // Mode 1 holds 24 and answers 32, while the 16 of mode 0 is passed on unchanged.
  EXPECT_EQ(num("gfx_get_display_depth(num)", {word(1)}), 32.0f);
  EXPECT_EQ(num("gfx_get_display_depth(num)", {word(0)}), 16.0f);
  EXPECT_EQ(num("gfx_get_display_depth(num)", {word(2)}), 32.0f);
  EXPECT_EQ(str("gfx_get_display_mode(num)", {word(7)}), "0x0");
  EXPECT_EQ(str("gfx_get_current_display_mode()"), "800x600");
  // The current mode is asked for with index -1, and its depth of 24 becomes 32 just as it does
  // for the listed modes.
  EXPECT_EQ(num("gfx_get_current_display_depth()"), 32.0f);
  // The table is a local of this test, so the saved one must be installed again before the
  // function ends.
  gfx_install_api(saved);
}

TEST_F(DisplayFunctions, the_settings_pass_through_their_codes) {
  struct setting {
    const char* getter;
    const char* setter;
    int code;
  } settings[] = {
      {"gfx_get_lighting_scope()", "gfx_set_lighting_scope(num)", 8}, {"gfx_get_detail_level()", "gfx_set_detail_level(num)", 7},
      {"gfx_get_env_maps()", "gfx_set_env_maps(num)", 10},           {"gfx_get_shadow()", "gfx_set_shadow(num)", 9},
  };
  for (const setting& s : settings) {
    // 2.8 is stored as 2. The renderer's value is then changed to 5 directly, so a getter that
    // answered from a copy of its own would fail.
    call(s.setter, {word(2.8f)});
    EXPECT_EQ(info()[s.code], 2) << s.setter;
    info()[s.code] = 5;
    EXPECT_EQ(num(s.getter), 5.0f) << s.getter;
  }
  // One call fills two codes: the texture size goes to code 4 and the depth to code 5, each with a
  // getter of its own.
  call("gfx_set_texture_settings(num,num)", {word(256), word(16)});
  EXPECT_EQ(info()[4], 256);
  EXPECT_EQ(info()[5], 16);
  EXPECT_EQ(num("gfx_get_max_texture_size()"), 256.0f);
  EXPECT_EQ(num("gfx_get_texture_depth()"), 16.0f);
  // These two are put straight into the double, as the functions tested here just read them.
  info()[6] = 4096;
  info()[11] = 1;
  EXPECT_EQ(num("gfx_hw_max_texture_size()"), 4096.0f);
  EXPECT_EQ(num("gfx_shitty_zbuffer()"), 1.0f);
}

TEST_F(DisplayFunctions, the_depth_buffer_screens_latch_is_set_by_exactly_1_and_never_cleared) {
  // The rows depend on their order, since the first three need the latch still open. Most flags
  // count as true when not 0, but here 0.5 and 1.0001 leave it open; after the exact 1, even a 0
  // answers 1.
  struct latch_step {
    float shown, answer;
  } steps[] = {{0, 0}, {0.5f, 0}, {1.0001f, 0}, {1, 1}, {0, 1}, {0.5f, 1}};
  for (const latch_step& s : steps) EXPECT_EQ(num("gfx_zbuffer_shown(num)", {word(s.shown)}), s.answer) << s.shown;
}

TEST_F(DisplayFunctions, widescreen_and_the_fixed_answers) {
  // A flag is true when it is not 0, so -3 switches widescreen on. The value is kept by the front
  // end and read back from there.
  call("set_widescreen(num)", {word(-3)});
  EXPECT_TRUE(front_end.widescreen);
  EXPECT_EQ(num("get_widescreen()"), 1.0f);
  call("set_widescreen(num)", {word(0)});
  EXPECT_EQ(num("get_widescreen()"), 0.0f);
  for (const char* zero : {"is_PAL_allowed()", "is_PAL_enabled()", "is_refresh_at_50Hz()"}) EXPECT_EQ(num(zero), 0.0f) << zero;
  EXPECT_EQ(num("lock_frame_rate(num)", {word(30)}), 1.0f);
  // The record is emptied first, so the empty list below shows that neither call reaches the
  // renderer.
  lg.gfx.calls.clear();
  call("enable_PAL(num)", {word(1)});
  call("set_fog_table_gamma(num)", {word(2)});
  EXPECT_EQ(lg.gfx.calls, std::vector<std::string>{});
}

TEST_F(DisplayFunctions, preload_texture_sets_the_folder_then_loads_the_name) {
  // A texture that cannot be loaded is still asked for just once, with no second try under another
  // folder or name.
  lg.gfx.missing = {"nothere"};
  // The path is split after its last backslash, which stays with the folder; without one the
  // folder is tga\. The name loses its extension and is put in lower case, so Wall.TGA is loaded
  // as wall.
  struct preload_case {
    const char* path;
    std::vector<std::string> calls;
  } cases[] = {
      {"fx\\spark.tga", {"gfxSetTexturePath(fx\\)", "gfxLoadTexture(spark)"}},
      {"spark", {"gfxSetTexturePath(tga\\)", "gfxLoadTexture(spark)"}},
      {"levels\\m1\\tga\\Wall.TGA", {"gfxSetTexturePath(levels\\m1\\tga\\)", "gfxLoadTexture(wall)"}},
      {"nothere.tga", {"gfxSetTexturePath(tga\\)", "gfxLoadTexture(nothere)"}},
  };
  for (const preload_case& c : cases) {
    lg.gfx.calls.clear();
    call("preload_texture(str)", {text(c.path)});
    EXPECT_EQ(lg.gfx.calls, c.calls) << c.path;
  }
}

TEST_F(DisplayFunctions, clear_screen_sends_two_empty_black_frames) {
  lg.gfx.calls.clear();
  call("clear_screen()");
  // The whole list is compared, so order counts: the clear settings are made once, ahead of the
  // first frame, and serve both. Nothing is drawn between opening a list and sending it.
  EXPECT_EQ(lg.gfx.calls, (std::vector<std::string>{"gfxSetClearFlags(3)", "gfxSetClearColor(0,0,0,1)", "gfxListInit",
                                                     "gfxListSend(1)", "gfxListInit", "gfxListSend(1)"}));
}

// The scripted camera: what the camera operations were asked.
class recording_camera : public entity {
public:
  // The overrides record what they are asked and do not move the camera, so a pose seen in the
  // tests was set by other means than these calls.
  recording_camera() : entity(entity_id("QUILLO_CAM"), entity_flavor::QUILLO_CAMERA, 0u) {}
  void camera_set_target(const vector3d& at) override { targets.push_back(at); }
  void camera_set_roll(float roll) override { rolls.push_back(roll); }
  std::vector<vector3d> targets;
  std::vector<float> rolls;
};

class FpsTest : public DisplayFunctions {
protected:
  // The pose is given a position but no rotation, so its facing stays (0, 0, 1). The tests that
  // expect the pose back rely on these numbers.
  FpsTest() {
    po start;
    start.set_position(vector3d(1, 2, 3));
    camera.set_rel_po(start);
    lg.g().world->quillo_cam = &camera;
    visual.priorities[&camera] = -1000.0f;
  }
  // The camera belongs to this class and is destroyed before the base fixture's world, so the
  // world has to let go of it first.
  ~FpsTest() override { lg.g().world->quillo_cam = nullptr; }

  // wait_fps_test(min_rate, seconds, (10, 0, 0), (0, 0, 1)) run with frames of frame_time seconds
  // of game clock each; the number of repetitions until it finished, and its answer.
  std::pair<int, float> run(float min_rate, float seconds, float frame_time) {
    // Eight words make up the four arguments, as each vector takes three. This first call starts
    // the test and must not finish it.
    testing_support::library_call test(lg.w, "_global_slc", "wait_fps_test(num,num,vector3d,vector3d)",
                                       {word(min_rate), word(seconds), word(10), word(0), word(0), word(0), word(0), word(1)});
    EXPECT_FALSE(test.finished);
    lg.g().frame_time = frame_time;
    for (int n = 1; n <= 1000; ++n) {
      // The game clock runs at 10000 ticks a second, and the 0.5 rounds to the nearest tick: 0.1 s
      // adds 1000 ticks and 1/60 s adds 167.
      platform.game_clock_ticks += static_cast<uint32_t>(frame_time * 10000.0f + 0.5f);
      if (test.again()) return {n, test.num()};  // the answer in place of the arguments
    }
    // A wait that never ends gives up after 1000 frames with values that no test expects, so it
    // fails and does not hang.
    return {-1, -1.0f};
  }

  testing_support::platform_double platform;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  testing_support::visual_services_double visual;
  recording_camera camera;
};

TEST_F(FpsTest, a_slow_frame_rate_answers_0_and_gives_the_camera_back) {
  // One second in frames of 0.1 s ends at the tenth repetition, and 10 frames a second is below
  // the 30 asked for.
  const auto [repetitions, answer] = run(30, 1, 0.1f);  // 10 frames a second
  EXPECT_EQ(repetitions, 10);
  EXPECT_EQ(answer, 0.0f);
  EXPECT_FALSE(lg.g().world->scripted_camera) << "the claim is given up";
  EXPECT_EQ(xyz(camera.rel_po.get_position()), (std::vector<float>{1, 2, 3})) << "the pose it had";
  // The camera is aimed twice, once for the test and once to restore it. The second target is the
  // old position plus the old facing: (1, 2, 3) + (0, 0, 1) = (1, 2, 4).
  ASSERT_EQ(camera.targets.size(), 2u);
  EXPECT_EQ(xyz(camera.targets[0]), (std::vector<float>{10, 0, 1})) << "position + direction";
  EXPECT_EQ(xyz(camera.targets[1]), (std::vector<float>{1, 2, 4})) << "from the saved pose's third row";
  EXPECT_EQ(camera.rolls.back(), 0.0f);
}

TEST_F(FpsTest, a_fast_frame_rate_answers_1_and_the_camera_looks_along_the_direction_meanwhile) {
  // This call is never repeated, so its test stays unfinished and the camera can be looked at
  // while still claimed. The run further down is a second, separate test.
  call("wait_fps_test(num,num,vector3d,vector3d)",
       {word(30), word(0.5f), word(10), word(0), word(0), word(1), word(0), word(0)});
  EXPECT_TRUE(lg.g().world->scripted_camera) << "claimed for the test";
  EXPECT_EQ(xyz(camera.rel_po.get_position()), (std::vector<float>{10, 0, 0}));
  EXPECT_EQ(xyz(camera.rel_po.get_z_facing()), (std::vector<float>{1, 0, 0}));
  const auto [repetitions, answer] = run(30, 0.5f, 1.0f / 60.0f);
  EXPECT_EQ(answer, 1.0f);
  // Half a second is 5000 ticks, and at 167 a frame that takes 30 frames. One frame either way is
  // allowed for rounding.
  EXPECT_GE(repetitions, 29);
  EXPECT_LE(repetitions, 31);
}

TEST_F(FpsTest, a_camera_already_claimed_is_left_claimed) {
  // The claim is made before the test begins, so it belongs to someone else. The test must put
  // back the pose it changed but leave the claim standing.
  lg.g().enable_quillo_camera(true, false, -1000.0f, 0.0f);
  ASSERT_TRUE(lg.g().world->scripted_camera);
  EXPECT_EQ(run(30, 0.2f, 0.1f).second, 0.0f);
  EXPECT_TRUE(lg.g().world->scripted_camera);
  EXPECT_EQ(xyz(camera.rel_po.get_position()), (std::vector<float>{1, 2, 3}));
}

TEST_F(FpsTest, with_show_fps_or_without_a_scripted_camera_it_waits_its_time_and_answers_1) {
  testing_support::scoped_instance<startup_options> options{startup_options::defaults_only{}};
  options->flags[startup_flag::SHOW_FPS] = true;
  // Measured, 10 frames a second would fail the minimum of 30 and answer 0, so the 1 shows that
  // nothing was measured. The wait itself still lasts 0.5 / 0.1 = 5 frames.
  EXPECT_EQ(run(30, 0.5f, 0.1f), (std::pair<int, float>{5, 1.0f}));
  EXPECT_TRUE(camera.targets.empty());
  EXPECT_TRUE(camera.rolls.empty());
  EXPECT_FALSE(lg.g().world->scripted_camera);
  // The option is switched off again so that the missing camera is the one reason left for the
  // same result.
  options->flags[startup_flag::SHOW_FPS] = false;
  lg.g().world->quillo_cam = nullptr;
  EXPECT_EQ(run(30, 0.5f, 0.1f), (std::pair<int, float>{5, 1.0f}));
}

}  // namespace
}  // namespace zv
