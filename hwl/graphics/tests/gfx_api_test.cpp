/*
 * Checks the gfx calls without a real renderer: they go through one installed table of entries,
 * which the recorder can fill to note what arrives, while the name key, quad, mesh and matrix
 * helpers run directly on local values. The installed table is shared by the whole process, so a
 * test that installs one has to give it back, by hand or by letting its recorder go out of scope.
 * Matrices are mostly judged by what they do to a point, through expect_point.
 */
#include "hwl/graphics/gfx_api.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/testing/report_capture.h"
#include "core/testing/temp_folder.h"
#include "hwl/graphics/gfx_matrix.h"
#include "hwl/graphics/testing/gfx_recorder.h"

namespace zv {
namespace {

TEST(GfxApiDeathTest, a_call_without_an_installed_renderer_is_fatal_naming_the_entry) {
  gfx_install_api(nullptr);
  ZV_EXPECT_FATAL(gfxListInit(), "Renderer entry gfxListInit is not available");
}

TEST(GfxApiDeathTest, an_entry_the_table_leaves_empty_is_fatal_naming_it) {
  // Static storage starts zeroed, so the entries not set below are null; it also keeps the table
  // alive for as long as it is installed.
  static gfx_api partial;
  partial.get_screen_width = [] { return 640; };
  gfx_install_api(&partial);
  EXPECT_EQ(gfxGetScreenWidth(), 640);
  ZV_EXPECT_FATAL(gfxGetScreenHeight(), "Renderer entry gfxGetScreenHeight is not available");
  gfx_install_api(nullptr);
}

TEST(GfxApi, calls_reach_the_installed_table_with_their_arguments) {
  gfx_recorder rec;
  rec.install();
  gfxListInit();
  gfxSetClearColor(1, 0, 0, 1);
  // Printed text goes to rec.printed and not to rec.calls, which is why five calls leave four
  // entries in the list below.
  gfxPrintf("Mode[%02lu] = %lux%lu\n", 3ul, 640ul, 480ul);
  gfxListAddString(10, 20, "%d fps", 60);
  gfxListSend(true);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"gfxListInit", "gfxSetClearColor(1,0,0,1)",
                                                 "gfxListAddString(10,20,60 fps)", "gfxListSend(1)"}));
  EXPECT_EQ(rec.printed, "Mode[03] = 640x480\n");
}

TEST(GfxApi, uninstalling_the_recorder_brings_the_previous_table_back) {
  gfx_recorder outer;
  outer.install();
  {
    // The inner recorder takes the calls only until the end of this block; its destruction
    // reinstalls the outer one, so the second flip lands there.
    gfx_recorder inner;
    inner.install();
    gfxFlip();
    EXPECT_EQ(inner.calls.size(), 1u);
  }
  gfxFlip();
  EXPECT_EQ(outer.calls, std::vector<std::string>{"gfxFlip"});
}

TEST(GfxApi, the_recorder_counts_texture_references_by_name) {
  gfx_recorder rec;
  rec.install();
  gfxTexture* a = gfxLoadTextureStr("Water");
  // The second load differs only in case, so it answers the same record and raises its count to 2.
  // Each release then returns the references left: 1, then 0.
  gfxTexture* b = gfxLoadTextureStr("water");
  EXPECT_EQ(a, b);
  EXPECT_EQ(rec.texture_count("WATER"), 2);
  EXPECT_EQ(gfxReleaseTexture(a), 1);
  EXPECT_EQ(gfxReleaseTexture(b), 0);
  // Names in missing are matched against the lower-cased name, so "nothing" also makes "Nothing"
  // fail to load.
  rec.missing.push_back("nothing");
  EXPECT_EQ(gfxLoadTextureStr("Nothing"), nullptr);
  EXPECT_EQ(gfxReleaseTexture(nullptr), 0);
}

TEST(GfxNameKey, names_are_cut_to_32_characters_lower_cased_and_zero_padded) {
  struct row {
    const char* a;
    const char* b;
    bool equal;
  };
  // In the second row 26 letters and the digits 0 to 5 make 32 characters, so the tail "6789ABCD"
  // is dropped and the keys agree. A null name gives the same key as an empty one.
  const row rows[] = {
      {"Water", "water", true},
      {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", "abcdefghijklmnopqrstuvwxyz012345", true},
      {"water", "water1", false},
      {"", nullptr, true},
  };
  for (const row& r : rows)
    EXPECT_EQ(gfxNameKey::make(r.a) == gfxNameKey::make(r.b), r.equal) << r.a;
  const gfxNameKey k = gfxNameKey::make("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  EXPECT_EQ(k.bytes[31], '5');  // 32 characters: no terminating zero inside the key
  // The key has no room for a terminator at full length, so text() has to supply one before the
  // name can be used as a C string.
  EXPECT_STREQ(k.text().s, "abcdefghijklmnopqrstuvwxyz012345");
  const gfxNameKey s = gfxNameKey::make("ab");
  for (int i = 2; i < 32; ++i) EXPECT_EQ(s.bytes[i], 0);
}

TEST(GfxQuad, init_gives_white_corners_the_unit_texture_square_and_blend_mode_2) {
  gfxQuad q;
  gfxInitQuad(&q);
  // The corners run top left, top right, bottom left, bottom right, the order of a triangle strip;
  // the position tests below rely on the same order.
  const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.corner[i].color, 0xFFFFFFFFu);
    EXPECT_EQ(q.corner[i].u, u[i]);
    EXPECT_EQ(q.corner[i].v, v[i]);
  }
  EXPECT_EQ(q.flags, 0x30000u);
  EXPECT_EQ(q.blend_mode, 2u);
  EXPECT_EQ(q.texture, nullptr);
}

TEST(GfxQuad, position_without_a_texture_is_50_by_50_and_with_one_its_size) {
  gfxQuad q;
  gfxInitQuad(&q);
  gfxSetQuadPos(&q, 10, 20);
  EXPECT_EQ(q.corner[3].x, 60);
  EXPECT_EQ(q.corner[3].y, 70);
  gfxTexture t;
  t.width = 128, t.height = 32;
  gfxSetQuadTex(&q, &t);
  EXPECT_EQ(q.flags & 0x10u, 0x10u);
  // The size comes from the texture the quad holds when it is placed, so the texture is set first
  // and the position after it.
  gfxSetQuadPos(&q, 0, 0);
  EXPECT_EQ(q.corner[1].x, 128);
  EXPECT_EQ(q.corner[2].y, 32);
  gfxSetQuadTex(&q, nullptr);
  EXPECT_EQ(q.flags & 0x10u, 0u);
}

TEST(GfxQuad, rotation_and_scale_move_the_corners_about_the_centre) {
  gfxQuad q;
  gfxInitQuad(&q);
  gfxSetQuadRect(&q, 0, 0, 2, 2);
  gfxRotateQuad(&q, 1, 1, static_cast<float>(M_PI / 2));
  EXPECT_NEAR(q.corner[0].x, 2, 1e-5);  // (0, 0) turns to (2, 0)
  EXPECT_NEAR(q.corner[0].y, 0, 1e-5);
  // Scaling works on the corners as the rotation left them: corner 0 at (2, 0) is (1, -1) from the
  // centre, which becomes (2, -3) and so lands on (3, -2).
  gfxScaleQuad(&q, 1, 1, 2, 3);
  EXPECT_NEAR(q.corner[0].x, 3, 1e-5);
  EXPECT_NEAR(q.corner[0].y, -2, 1e-5);
}

// Each 0.02 of layer takes one off 16777215. A float holds every whole number in this range
// exactly, so neighbouring layers stay distinct and the comparison needs no tolerance.
TEST(GfxQuad, layer_depth_counts_down_from_2_to_the_24th_in_whole_numbers) {
  EXPECT_EQ(gfxLayerDepth(0.0f), 16777215.0f);
  EXPECT_EQ(gfxLayerDepth(0.02f), 16777214.0f);
  EXPECT_EQ(gfxLayerDepth(0.04f), 16777213.0f);
}

TEST(GfxMesh, section_lookup_by_material_id) {
  gfxMaterial m[2];
  m[0].material_id = 7, m[1].material_id = 9;
  gfxSection s[3];
  s[0].material = &m[0], s[1].material = &m[1], s[2].material = &m[1];
  gfxMesh mesh;
  mesh.sections = s, mesh.section_count = 3;
  // Sections 1 and 2 share material 9; the first match is the answer.
  EXPECT_EQ(gfxFindSectionByMaterialId(&mesh, 9), 1);
  EXPECT_EQ(gfxFindSectionByMaterialId(&mesh, 8), -1);
  gfxMesh empty;
  EXPECT_EQ(gfxFindSectionByMaterialId(&empty, 7), -1);
}

// Multiplies the point as a row vector, so the translation sits in elements 12 to 14. The result
// is not divided by w, which is compared as well.
void expect_point(const matrix4x4& m, float x, float y, float z, float ex, float ey, float ez, float ew) {
  const float p[4] = {x, y, z, 1};
  float r[4];
  for (int c = 0; c < 4; ++c) r[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + p[3] * m.m[12 + c];
  EXPECT_NEAR(r[0], ex, 1e-4);
  EXPECT_NEAR(r[1], ey, 1e-4);
  EXPECT_NEAR(r[2], ez, 1e-4);
  EXPECT_NEAR(r[3], ew, 1e-4);
}

TEST(GfxMatrix, multiply_applies_the_left_matrix_first) {
  matrix4x4 t, r, out;
  gfxMatrixTranslate(&t, matrix4x4(), vector3d(1, 0, 0));
  r = gfx_rotation_z(static_cast<float>(M_PI / 2));
  gfxMatrixMultiply(&out, t, r);  // translate, then turn
  // The origin moves to (1, 0, 0) and the quarter turn carries it to (0, 1, 0). In the other order
  // the turn leaves the origin alone and only the move shows.
  expect_point(out, 0, 0, 0, 0, 1, 0, 1);
  gfxMatrixMultiply(&out, r, t);  // turn, then translate
  expect_point(out, 0, 0, 0, 1, 0, 0, 1);
}

TEST(GfxMatrix, look_at_puts_the_eye_at_the_origin_looking_down_plus_z) {
  matrix4x4 v;
  gfxMatrixLookAt(&v, vector3d(0, 0, -5), vector3d(0, 0, 0), vector3d(0, 1, 0));
  expect_point(v, 0, 0, 0, 0, 0, 5, 1);
  expect_point(v, 1, 0, -5, 1, 0, 0, 1);  // left-handed: +x stays on the right
}

TEST(GfxMatrix, perspective_maps_near_to_depth_0_and_far_to_1) {
  const matrix4x4 p = gfx_perspective_fov(static_cast<float>(M_PI / 2), 4.0f / 3.0f, 1.0f, 100.0f);
  expect_point(p, 0, 0, 1, 0, 0, 0, 1);
  // Depth is z over w: 100 / 100 gives 1 at the far plane, as 0 / 1 gives 0 at the near one.
  expect_point(p, 0, 0, 100, 0, 0, 100, 100);
  const matrix4x4 o = gfx_ortho_off_center(-1, 1, -1, 1, 0, 10);
  expect_point(o, 1, -1, 10, 1, -1, 1, 1);
}

TEST(GfxMatrix, gauss_jordan_inverse_undoes_the_matrix) {
  matrix4x4 m, inv, prod;
  gfxMatrixRotateZYX(&m, matrix4x4(), 0.3f, -1.1f, 2.0f);
  gfxMatrixTranslate(&m, m, vector3d(3, -4, 5));
  // Stretching one element stops the upper part from being a pure rotation, so a shortcut that
  // transposes it would fail here.
  m.m[0] *= 2.0f;
  gfx_invert_gauss_jordan(&inv, m);
  gfxMatrixMultiply(&prod, m, inv);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5) << i;
}

TEST(GfxMatrix, box_planes_of_the_unit_cube_face_outwards) {
  float planes[6][4];
  gfxBoxPlanes(planes, matrix4x4());
  // Each plane is a normal and an offset, low side before high side for x, y and z. A point inside
  // the cube is negative on all six: the centre gives -0.5 everywhere.
  const float expected[6][4] = {{-1, 0, 0, 0}, {1, 0, 0, -1}, {0, -1, 0, 0},
                                {0, 1, 0, -1}, {0, 0, -1, 0}, {0, 0, 1, -1}};
  for (int f = 0; f < 6; ++f)
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(planes[f][i], expected[f][i], 1e-6) << f << "," << i;
}

}  // namespace
}  // namespace zv
