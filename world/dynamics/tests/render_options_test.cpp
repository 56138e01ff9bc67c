/*
 * Drives the render options through their text names, as numbers: setting and reading back,
 * restoring the defaults, and refusing unknown names. Distances come back as they were given,
 * while switches come back as 0 or 1. The fixture captures debug output, so the warnings can be
 * checked as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base/context_stack.h"
#include "core/testing/report_capture.h"
#include "world/dynamics/render_options.h"

namespace zv {
namespace {

class RenderOptions : public ::testing::Test {
protected:
  float get(const char* name) {
    // A value none of the cases expects, so a read that leaves v alone cannot pass by chance.
    float v = -7.0f;
    EXPECT_TRUE(options.get_num(packed_name(name), v)) << name;
    return v;
  }
  test_support::report_capture capture;
  context_stack context;
  render_options options;
};

TEST_F(RenderOptions, every_option_is_set_and_read_by_name) {
  struct option_case {
    const char* name;
    float set;
    float read;
  };
  const option_case cases[] = {
      {"PORTAL_VIEW_CULLING", 0.0f, 0.0f},
      {"FORCE_VIEW_CAMERA_LIGHTING", 1.0f, 1.0f},
      {"ANIMATION_CULL_DIST", 40.5f, 40.5f},
      {"DISTANCE_FADING", 1.0f, 1.0f},
      {"FADE_MIN_DIST", 12.0f, 12.0f},
      {"FADE_MAX_DIST", 20.0f, 20.0f},
      // Switches take the number truncated toward zero.
      {"DISTANCE_FADING", 0.9f, 0.0f},
      {"DISTANCE_FADING", -1.0f, 1.0f},
      {"PORTAL_VIEW_CULLING", 2.7f, 1.0f},
      {"PORTAL_VIEW_CULLING", -0.5f, 0.0f},
      // Names are compared without regard to case.
      {"fade_min_dist", 3.0f, 3.0f},
  };
  // The rows act on one options object in order. A switch counts as on when the truncated number
  // is not 0: 2.7 becomes 2 and reads 1, while -0.5 becomes 0.
  for (const option_case& c : cases) {
    EXPECT_TRUE(options.set_num(packed_name(c.name), c.set)) << c.name;
    EXPECT_EQ(get(c.name), c.read) << c.name << " = " << c.set;
  }
}

TEST_F(RenderOptions, the_defaults_come_back_with_init_defaults_and_reset) {
  EXPECT_EQ(get("PORTAL_VIEW_CULLING"), 1.0f);
  EXPECT_EQ(get("FORCE_VIEW_CAMERA_LIGHTING"), 0.0f);
  EXPECT_EQ(get("ANIMATION_CULL_DIST"), 75.0f);
  EXPECT_EQ(get("DISTANCE_FADING"), 0.0f);
  EXPECT_EQ(get("FADE_MIN_DIST"), 1000.0f);
  EXPECT_EQ(get("FADE_MAX_DIST"), 1001.0f);
  options.set_num(packed_name("FADE_MAX_DIST"), 5.0f);
  // Set through the field, to show that the defaults cover it too.
  options.particle_culling = true;
  // INIT_DEFAULTS is a command in the form of an option; its number, 123 here, has no effect.
  EXPECT_TRUE(options.set_num(packed_name("INIT_DEFAULTS"), 123.0f));
  EXPECT_EQ(get("FADE_MAX_DIST"), 1001.0f);
  EXPECT_FALSE(options.particle_culling);
  options.animation_cull_distance = 1.0f;
  options.reset();
  EXPECT_EQ(get("ANIMATION_CULL_DIST"), 75.0f);
}

TEST_F(RenderOptions, names_that_are_no_options_warn_and_answer_nothing) {
  // The captured output is static, so text from earlier tests is dropped first.
  test_support::report_capture::debug_output.clear();
  EXPECT_FALSE(options.set_num(packed_name("FOG_DIST"), 3.0f));
  float v = 4.0f;
  // INIT_DEFAULTS can be set but not read, and a refused read leaves v at 4.
  EXPECT_FALSE(options.get_num(packed_name("INIT_DEFAULTS"), v));
  EXPECT_FALSE(options.get_num(packed_name("PARTICLE_CULL_DIST"), v));
  EXPECT_EQ(v, 4.0f);
  const std::string& out = test_support::report_capture::debug_output;
  EXPECT_NE(out.find("BAD render optimization num (set): FOG_DIST"), std::string::npos) << out;
  EXPECT_NE(out.find("BAD render optimization num (get): INIT_DEFAULTS"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos);
}

}  // namespace
}  // namespace zv
