#include "visual/view/geometry_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "core/config/startup_options.h"
#include "hwl/graphics/testing/gfx_recorder.h"

namespace zv {
namespace {

constexpr float pi = 3.14159265358979f;

class GeometryManager : public ::testing::Test {
protected:
  // The members are built before this body runs, so gm exists before the recorder is installed;
  // that works because the manager's constructor makes no graphics call itself.
  GeometryManager() {
    gfx.install();
    geometry_manager::zoom = 1.0f;
    geometry_manager::far_distance = 300.0f;
  }
  ~GeometryManager() override {
    geometry_manager::zoom = 1.0f;
    geometry_manager::far_distance = 300.0f;
  }
  static matrix4x4 numbered() {
    matrix4x4 m;
    // The values run from 0.5 to 8 in steps of one half, exact in float and all different, so a
    // moved or transposed element shows up.
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 1) * 0.5f;
    return m;
  }
  // Compares bits with no tolerance, so even 0 and -0 count as different; it suits values that are
  // stored or multiplied by the identity.
  static bool same(const matrix4x4& a, const matrix4x4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

  gfx_recorder gfx;
  // rebuild_projection reads its flags through startup_options::instance, and the environment map
  // test relies on that being this object.
  startup_options options{startup_options::defaults_only{}};
  geometry_manager gm;
};

TEST_F(GeometryManager, starts_at_the_origin_looking_down_z_with_identity_matrices) {
  EXPECT_EQ(geometry_manager::instance, &gm);
  for (const matrix4x4& m : gm.xforms) EXPECT_TRUE(same(m, matrix4x4()));
  EXPECT_EQ(gm.view_direction.z, 1.0f);
  EXPECT_EQ(gm.up.y, 1.0f);
  EXPECT_TRUE(gm.frustum.planes.empty());
  EXPECT_GE(gm.frustum.planes.capacity(), 6u);
}

TEST_F(GeometryManager, the_world_matrix_is_one_store_and_the_factors_rebuild_their_products) {
  const matrix4x4 m = numbered();
  gm.set_xform(geometry_manager::WORLD, m);
  EXPECT_TRUE(same(gm.xforms[0], m));
  // Stops a world store from leaking into the other slots: all eight must still be the identity.
  for (int i = 1; i < 9; ++i) EXPECT_TRUE(same(gm.xforms[i], matrix4x4())) << i;

  matrix4x4 viewport;
  viewport.m[0] = 320, viewport.m[5] = -240, viewport.m[12] = 320, viewport.m[13] = 240;
  gm.set_xform(geometry_manager::VIEWPORT, viewport);
  // View and projection are still the identity here, so both products that include the viewport
  // equal it, while slot 7 has no viewport factor and stays as it was.
  EXPECT_TRUE(same(gm.xforms[6], viewport));
  EXPECT_TRUE(same(gm.xforms[8], viewport));
  EXPECT_TRUE(same(gm.xforms[7], matrix4x4()));

  matrix4x4 view;
  view.make_translate(vector3d(1, 2, 3));
  gm.set_xform(geometry_manager::VIEW, view);
  EXPECT_TRUE(same(gm.xforms[5], view));
  // The view is a translation by (1, 2, 3), so its inverse holds -1, -2, -3 in the last row.
  EXPECT_FLOAT_EQ(gm.xforms[2].m[12], -1.0f);
  EXPECT_FLOAT_EQ(gm.xforms[2].m[14], -3.0f);
  EXPECT_TRUE(same(gm.xforms[7], view));
  // The operand order matters: with row vectors the view applies first and the viewport last.
  EXPECT_TRUE(same(gm.xforms[8], view * viewport));
  // Slots 2 and 5 to 8 only store.
  gm.set_xform(geometry_manager::WORLD_TO_SCREEN, m);
  EXPECT_TRUE(same(gm.xforms[7], view));
}

TEST_F(GeometryManager, zoom_one_half_gives_45_degrees_and_side_planes_at_22_5_degrees) {
  geometry_manager::zoom = 0.5f;
  gm.update_projection();
  const matrix4x4& p = gm.xforms[geometry_manager::PROJECTION];
  // The half angle is 22.5 degrees, so m[0] is about 2.414 and m[5], divided by 0.75, about 3.219.
  EXPECT_NEAR(p.m[0], 1.0f / std::tan(22.5f * pi / 180.0f), 1e-5f);
  EXPECT_NEAR(p.m[5], p.m[0] / 0.75f, 1e-5f);
  EXPECT_FLOAT_EQ(p.m[10], 300.0f / (300.0f - 0.02f));
  EXPECT_EQ(p.m[11], 1.0f);
  EXPECT_FLOAT_EQ(p.m[14], -0.02f * 300.0f / (300.0f - 0.02f));
  EXPECT_EQ(p.m[15], 0.0f);
  ASSERT_EQ(gm.frustum.planes.size(), 5u);
  // Each side plane holds the direction 22.5 degrees off the view axis.
  const float h = 22.5f * pi / 180.0f;
  EXPECT_NEAR(gm.frustum.planes[0].signed_distance(vector3d(-std::sin(h), 0, std::cos(h))), 0.0f, 1e-6f);
  EXPECT_NEAR(gm.frustum.planes[1].signed_distance(vector3d(std::sin(h), 0, std::cos(h))), 0.0f, 1e-6f);
  // A point on the view axis must be on the positive side of both planes, which pins the normals
  // as pointing inward.
  EXPECT_GT(gm.frustum.planes[0].signed_distance(vector3d(0, 0, 1)), 0.0f);
  EXPECT_GT(gm.frustum.planes[1].signed_distance(vector3d(0, 0, 1)), 0.0f);
  // The plane is built from a normal of (0, cos h, 0.75 sin h), which is not of unit length; the
  // expected y is that normal after scaling, about 0.955.
  EXPECT_NEAR(gm.frustum.planes[3].normal.y, std::cos(h) / std::hypot(std::cos(h), 0.75f * std::sin(h)), 1e-6f);
  EXPECT_TRUE(gfx.called("gfxSetPerspectiveMatrix(45,320,240,0.02,300,0,1)"));
}

TEST_F(GeometryManager, the_far_plane_moves_the_third_plane_and_the_depth_terms) {
  gm.set_far_plane(10000.0f);
  EXPECT_EQ(geometry_manager::far_distance, 10000.0f);
  ASSERT_EQ(gm.frustum.planes.size(), 5u);
  // Neighbouring floats near 10000 are about 0.001 apart, so the tolerance is one such step.
  EXPECT_NEAR(gm.frustum.planes[2].signed_distance(vector3d(0, 0, 10000)), 0.0f, 1e-3f);
  EXPECT_LT(gm.frustum.planes[2].signed_distance(vector3d(0, 0, 10001)), 0.0f);
  EXPECT_FLOAT_EQ(gm.xforms[3].m[10], 10000.0f / (10000.0f - 0.02f));
}

TEST_F(GeometryManager, the_zoom_is_held_where_the_projection_stays_finite) {
  struct row {
    float asked, kept;
  } rows[] = {{0.0f, 0.01f}, {-1.0f, 0.01f}, {2.5f, 1.99f}, {std::nanf(""), 0.01f}, {1.2f, 1.2f}};
  // Zero and negative zooms rise to the lower limit and 2.5 drops to the upper one. NaN fails
  // every comparison, so the negated test in the rebuild sends it to 0.01; 1.2 is in range and
  // passes unchanged.
  for (const row& r : rows) {
    geometry_manager::zoom = r.asked;
    gm.update_projection();
    EXPECT_FLOAT_EQ(geometry_manager::zoom, r.kept) << r.asked;
    // A zoom of 2.5 left alone would give a half angle of 112.5 degrees, whose tangent is
    // negative.
    EXPECT_TRUE(std::isfinite(gm.xforms[3].m[0]) && gm.xforms[3].m[0] > 0.0f) << r.asked;
    EXPECT_FLOAT_EQ(gm.inverse_zoom, 1.0f / r.kept);
  }
}

TEST_F(GeometryManager, the_screen_scales_use_the_field_of_view_of_the_previous_rebuild) {
  gm.update_projection_at_start();  // the renderer held no field of view yet
  // A previous field of view of 0 gives a cosine of 1, so the scale is half of 640.
  EXPECT_FLOAT_EQ(gm.screen_scale_1, 320.0f);
  EXPECT_FLOAT_EQ(gm.screen_scale_2, 320.0f);
  geometry_manager::zoom = 0.5f;
  gm.update_projection();  // with the 90 degrees of the first
  // Half of 90 degrees times the zoom of 0.5 is 22.5 degrees, so the scale is about 295.6.
  const float s1 = 320.0f * std::cos(90.0f * 0.008726646f * 0.5f);
  EXPECT_FLOAT_EQ(gm.screen_scale_1, s1);
  EXPECT_FLOAT_EQ(gm.screen_scale_2, s1 * 4.0f * 640.0f / (3.0f * 480.0f));
  gm.update_projection();  // now 45 degrees, and the zoom enters twice
  // The second rebuild reads back the 45 degrees set by the first at this zoom; half of that times
  // 0.5 is 11.25 degrees, giving about 313.9 although the zoom did not change.
  EXPECT_FLOAT_EQ(gm.screen_scale_1, 320.0f * std::cos(45.0f * 0.008726646f * 0.5f));
}

TEST_F(GeometryManager, the_renderer_gets_the_degrees_and_the_centre_of_the_back_buffer) {
  // Odd sizes show the integer division: 641 / 2 is 320 and 479 / 2 is 239, with no half pixel
  // passed on.
  gfx.screen_width = 641;
  gfx.screen_height = 479;
  geometry_manager::zoom = 1.5f;
  gm.update_projection();
  EXPECT_TRUE(gfx.called("gfxSetPerspectiveMatrix(135,320,239,0.02,300,0,1)")) << gfx.calls.back();
}

TEST_F(GeometryManager, the_environment_map_tool_keeps_a_square_90_degree_projection) {
  options.flags[startup_flag::ENVMAP_TOOL] = true;
  geometry_manager::zoom = 0.5f;
  gm.update_projection();
  EXPECT_NEAR(gm.xforms[3].m[0], 1.0f, 1e-5f);  // 1.570795 is a little short of a quarter turn
  EXPECT_NEAR(gm.xforms[3].m[5], 1.0f, 1e-5f);
  const float h = 22.5f * pi / 180.0f;
  // The planes still follow the zoom, at 22.5 degrees for 0.5, while the projection above ignores
  // it.
  EXPECT_NEAR(gm.frustum.planes[0].signed_distance(vector3d(-std::sin(h), 0, std::cos(h))), 0.0f, 1e-6f);
  // Without the 0.75 factor the normal (0, cos h, sin h) already has unit length.
  EXPECT_NEAR(gm.frustum.planes[3].normal.y, std::cos(h), 1e-6f);
}

TEST_F(GeometryManager, the_viewport_maps_clip_space_to_pixels) {
  gm.set_viewport(320, 240, 0.05f, 1.0f);
  const matrix4x4& v = gm.xforms[geometry_manager::VIEWPORT];
  EXPECT_EQ(v.m[0], 320.0f);
  EXPECT_EQ(v.m[5], -240.0f);
  EXPECT_EQ(v.m[10], 1.0f);
  EXPECT_EQ(v.m[12], 320.0f);
  EXPECT_EQ(v.m[13], 240.0f);
  EXPECT_EQ(v.m[15], 1.0f);
  // The depth range is only recorded, as 1 - 0.05; the matrix passes depth through with m[10] at
  // 1.
  EXPECT_FLOAT_EQ(gm.viewport_depth, 0.95f);
}

TEST_F(GeometryManager, degenerate_views_fall_back_to_z_and_to_a_made_up_up) {
  struct row {
    const char* name;
    vector3d eye, target, up;
    vector3d direction, view_y;  // the view direction and the camera's up in world space
  } rows[] = {
      {"target at the eye", {1, 2, 3}, {1, 2, 3}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
      {"up along the view", {0, 0, 0}, {5, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"a vertical view with y up", {0, 0, 0}, {0, 3, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows reach the fallbacks in turn: no direction gives +z, an up hint along x is replaced
    // by world y, and a vertical view, where world y fails too, takes world z.
    gm.set_view(r.eye, r.target, r.up);
    EXPECT_NEAR(gm.view_direction.x, r.direction.x, 1e-6f);
    EXPECT_NEAR(gm.view_direction.y, r.direction.y, 1e-6f);
    EXPECT_NEAR(gm.view_direction.z, r.direction.z, 1e-6f);
    const matrix4x4& v = gm.xforms[geometry_manager::VIEW];
    // The camera's up is the second column of the view matrix, elements 1, 5 and 9.
    EXPECT_NEAR(v.m[1], r.view_y.x, 1e-6f);
    EXPECT_NEAR(v.m[5], r.view_y.y, 1e-6f);
    EXPECT_NEAR(v.m[9], r.view_y.z, 1e-6f);
    // The eye goes to the camera's origin.
    const vector3d at(r.eye.x * v.m[0] + r.eye.y * v.m[4] + r.eye.z * v.m[8] + v.m[12],
                      r.eye.x * v.m[1] + r.eye.y * v.m[5] + r.eye.z * v.m[9] + v.m[13],
                      r.eye.x * v.m[2] + r.eye.y * v.m[6] + r.eye.z * v.m[10] + v.m[14]);
    EXPECT_NEAR(at.length(), 0.0f, 1e-5f);
  }
}

// An independent check: GLM's left-handed look-at and zero-to-one perspective, whose column-major
// storage is the transpose that row vectors need.
TEST_F(GeometryManager, the_view_and_projection_agree_with_glm_left_handed_zero_to_one) {
  // No row has its up hint parallel to the view, since the fallbacks are the manager's own and GLM
  // has none to compare with.
  struct view_row {
    glm::vec3 eye, target, up;
  } views[] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},     {{1, 2, 3}, {-4, 0.5f, 7}, {0, 1, 0}},
      {{-8, 1.5f, 0}, {-4, 1.5f, 0}, {0, 1, 0}}, {{3, 4, -5}, {0, 0, 0}, {0.2f, 1, 0.1f}},
      {{0, 10, 0}, {1, 0, 1}, {0, 1, 0}},    {{5, 0, 5}, {5, 1, 9}, {1, 1, 0}},
  };
  for (const view_row& r : views) {
    gm.set_view(vector3d(r.eye.x, r.eye.y, r.eye.z), vector3d(r.target.x, r.target.y, r.target.z),
                vector3d(r.up.x, r.up.y, r.up.z));
    const glm::mat4 want = glm::lookAtLH(r.eye, r.target, r.up);
    const float* w = glm::value_ptr(want);
    // Relative to the size of what is compared: the translation row grows with the eye's distance.
    const float scale = std::max(1.0f, glm::length(r.eye));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(gm.xforms[1].m[i], w[i], 1e-6f * scale) << "element " << i;
  }
  // The zooms lie inside the 0.01 to 1.99 limits, so the rebuild keeps them and fovx below matches
  // what it uses.
  for (float z : {0.25f, 0.5f, 1.0f, 1.3f, 1.9f}) {
    for (float far_z : {300.0f, 10000.0f}) {
      geometry_manager::zoom = z;
      geometry_manager::far_distance = far_z;
      gm.update_projection();
      const float fovx = 1.570795f * z;
      // GLM takes the vertical angle and width over height. Its m[0] is 1 / (4/3 * tan(fovy / 2)),
      // and with tan(fovy / 2) = 0.75 * tan(fovx / 2) that comes to 1 / tan(fovx / 2), as in the
      // manager.
      const float fovy = 2.0f * std::atan(0.75f * std::tan(fovx * 0.5f));
      const glm::mat4 want = glm::perspectiveLH_ZO(fovy, 4.0f / 3.0f, 0.02f, far_z);
      const float* w = glm::value_ptr(want);
      for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(gm.xforms[3].m[i], w[i], 1e-6f * std::max(1.0f, std::fabs(w[i]))) << "zoom " << z << " element " << i;
    }
  }
}

}  // namespace
}  // namespace zv
