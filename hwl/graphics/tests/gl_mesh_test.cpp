// Meshes drawn through the real OpenGL device (Mesa through SDL's offscreen driver): a textured
// boneless quad from its vertex buffer and tinted from memory, and two instances of one skinned
// mesh in poses of their own, checked by pixel values and golden pictures; a skinned mesh lit by one
// directional light beside an unlit instance of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/mesh_vertices.h"
#include "hwl/graphics/tests/gl_fixture.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/graphics/tests/mesh_test_support.h"
#include "tools/pcmesh/pcmesh_writer.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

using testing_support::at;
using tools::pcmesh_description;
using tools::pcmesh_mesh;

class GlMeshes : public GlRendererTest {
protected:
  // A 3-D frame looking down +z from the origin over a dark blue background.
  void begin_frame() {
    gfxListInit();
    gfxSetClearColor(0.0f, 0.0f, 0.25f, 1.0f);
    gfxSetPerspectiveMatrix(90, 320, 240, 1, 100, 0, 1);
    gfxSetViewMatrix(matrix4x4());
  }
  // The pixel a world point lands on (through the root scene's camera).
  rgb at_point(float x, float y, float z) {
    gfxVec4 p{x, y, z, 1}, s;
    gfxProjectPoint(&s, &p);
    return pixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }
  static void expect_near(rgb got, rgb want, const std::string& what, int tolerance = 3) {
    GlRendererTest::expect_near(got, want, what, tolerance);
  }
  gfxMesh* load(const std::string& name, const pcmesh_description& d) {
    dir.write(name + ".pcmesh", tools::pcmesh_bytes(d));
    return gfxLoadMesh(name.c_str());
  }
};

TEST_F(GlMeshes, a_textured_quad_mesh_from_its_buffer_and_tinted_from_memory) {
  // A 4x4 checker of red, green, blue and white.
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  std::vector<uint8_t> checker;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) checker.insert(checker.end(), colours[(x + y) % 4], colours[(x + y) % 4] + 4);
  dir.write("checker.tga", tools::tga_image(4, 4, checker, 32, true));
  gfxSetIgnoreTextureLimits(1);
  adapters().current->detail_flags &= ~detail_cpu_vertices;  // static geometry stays in its buffer
  pcmesh_description d;
  d.meshes.push_back(tools::pcmesh_quad("quad", 2, 0xFFFFFFFF));
  d.materials.push_back(tools::pcmesh_texture_material("checker"));
  gfxMesh* plain = load("quad", d);
  d.meshes[0].name = "tinted_quad";
  gfxMesh* tinted = load("tinted_quad", d);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(tinted, nullptr);
  ASSERT_NE(plain->vertex_store->buffer, nullptr);

  gfxRenderParams half;
  half.flags = GFX_RP_TINT;
  half.tint[0] = half.tint[1] = half.tint[2] = 0.5f;
  half.tint[3] = 1.0f;
  begin_frame();
  gfxListAddMesh(plain, at(-1.25f, 0, 4), nullptr);
  gfxListAddMesh(tinted, at(1.25f, 0, 4), &half);
  gfxListSend(true);
  read_pixels();
  EXPECT_EQ(tinted->vertex_store->buffer, nullptr);  // moved into memory by the tint
  // Texel (i, j) of each quad at its centre: u = (i + 0.5) / 4 runs along +x, v down from the top.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const float x = -1.0f + 0.5f * static_cast<float>(i) + 0.25f, y = 1.0f - 0.5f * static_cast<float>(j) - 0.25f;
      const uint8_t* c = colours[(i + j) % 4];
      const std::string texel = std::to_string(i) + "," + std::to_string(j);
      expect_near(at_point(x - 1.25f, y, 4), {c[0], c[1], c[2]}, "plain texel " + texel);
      expect_near(at_point(x + 1.25f, y, 4), {c[0] / 2, c[1] / 2, c[2] / 2}, "tinted texel " + texel);
    }
  expect_near(at_point(0, 0, 4), {0, 0, 64}, "between the quads");
  EXPECT_TRUE(testing_support::matches_golden("mesh_quads.png", pixels, width, height));
  gfxReleaseMesh(plain);
  gfxReleaseMesh(tinted);
}

// A strip of two bones, five rows from y 0 to 2: rows 0 to 2 green in an opaque section, rows 2 to
// 4 red in a translucent one (drawn after every opaque section of the frame).
pcmesh_description two_bone_strip() {
  pcmesh_description d;
  pcmesh_mesh m = tools::pcmesh_two_bone_strip("strip", 0.5f, 2, 4, 0xFF00FF00);
  const size_t rows = 5;
  for (size_t r = 2; r < rows; ++r)
    for (size_t side = 0; side < 2; ++side) {
      tools::pcmesh_attribute red = m.attributes[2 * r + side];
      red.color = 0xFFFF0000;
      m.attributes.push_back(red);
      m.pairs.push_back({static_cast<uint16_t>(2 * r + side), static_cast<uint16_t>(m.attributes.size() - 1)});
    }
  m.pairs.erase(m.pairs.begin() + 6, m.pairs.begin() + 10);  // the first section keeps rows 0 to 2
  m.sections = {{6, 0, std::nullopt, std::nullopt}, {6, 1, std::nullopt, std::nullopt}};
  m.fit_bounds();
  m.radius = 3;
  d.meshes.push_back(m);
  d.materials.push_back(tools::pcmesh_texture_material(""));
  d.materials.push_back(tools::pcmesh_texture_material("", 2));
  return d;
}

// Bone matrices placing the strip's foot at (x, -1, 5), its top bone moved along x by lean.
struct pose {
  matrix4x4 bones[2];
  gfxRenderParams params;
  pose(float x, float lean) {
    bones[0] = at(x, -1, 5);
    bones[1] = at(x + lean, -1, 5);
    params.bones = bones;
    params.bone_count = 2;
  }
};

TEST_F(GlMeshes, two_instances_of_a_skinned_mesh_each_in_its_own_pose) {
  gfxMesh* m = load("strip", two_bone_strip());
  ASSERT_NE(m, nullptr);
  pose straight(-1.5f, 0.0f), bent(1.0f, 1.0f);
  begin_frame();
  gfxListAddMesh(m, matrix4x4(), &straight.params);
  gfxListAddMesh(m, matrix4x4(), &bent.params);
  gfxListSend(true);
  read_pixels();
  // The straight one: green foot, red top, both at x -1.5.
  expect_near(at_point(-1.5f, -0.9f, 5), {0, 255, 0}, "straight foot");
  expect_near(at_point(-1.5f, 0.9f, 5), {255, 0, 0}, "straight top");
  // The bent one leans by the top bone's share: half at mid-height, all of it at the top.
  expect_near(at_point(1.0f, -0.9f, 5), {0, 255, 0}, "bent foot");
  expect_near(at_point(1.45f, -0.1f, 5), {0, 255, 0}, "bent middle");
  expect_near(at_point(1.95f, 0.95f, 5), {255, 0, 0}, "bent top");
  expect_near(at_point(1.0f, 0.9f, 5), {0, 0, 64}, "where the bent top would be unbent");
  EXPECT_TRUE(testing_support::matches_golden("mesh_two_poses.png", pixels, width, height));
  gfxReleaseMesh(m);
}

TEST_F(GlMeshes, a_skinned_mesh_under_one_directional_light_takes_the_lights_shade) {
  pcmesh_description d;
  d.meshes.push_back(tools::pcmesh_two_bone_strip("lit_strip", 0.5f, 2, 4, 0xFF404040));
  d.meshes[0].flags = 0x01000000;  // lit by list 0
  d.meshes[0].radius = 3;
  d.materials.push_back(tools::pcmesh_texture_material(""));
  gfxMesh* m = load("lit_strip", d);
  ASSERT_NE(m, nullptr);
  pose lit(-1.5f, 0.0f), unlit(1.0f, 0.0f);
  unlit.params.flags = GFX_RP_UNLIT;
  begin_frame();
  // Facing the strip's normals (0, 0, -1) head on: 0.25 and 0.125 of full add 64 and 32.
  const float colour[4] = {0.25f, 0.125f, 0.0f, 1.0f};
  gfxListAddDirLight(0x01000000, {0, 0, -1, 0}, colour);
  gfxListAddMesh(m, matrix4x4(), &lit.params);
  gfxListAddMesh(m, matrix4x4(), &unlit.params);
  gfxListSend(true);
  read_pixels();
  expect_near(at_point(-1.5f, 0.0f, 5), {128, 96, 64}, "lit");
  expect_near(at_point(1.0f, 0.0f, 5), {64, 64, 64}, "unlit");
  gfxReleaseMesh(m);
}

}  // namespace
}  // namespace zv
