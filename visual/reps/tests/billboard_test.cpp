#include "visual/reps/billboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "visual/testing/visual_reader_test.h"
#include "visual/view/geometry_manager.h"

namespace zv {
namespace {

class Billboard : public testing_support::visual_reader_test {
protected:
  Billboard() {
    // The submitted scratch meshes with their parameters, on top of the recorder.
    table_ = *gfx_installed_api();
    table_.list_add_scratch_mesh = [](int index, const matrix4x4& m, const gfxRenderParams* p) {
      submitted().push_back({index, m, p != nullptr ? *p : gfxRenderParams()});
    };
    gfx_install_api(&table_);
    submitted().clear();
    reset_billboard_batches();
  }
  struct submit {
    int index;
    matrix4x4 matrix;
    gfxRenderParams params;
  };
  static std::vector<submit>& submitted() {
    static std::vector<submit> s;
    return s;
  }
  std::unique_ptr<billboard> read(const std::string& text) {
    chunk_file f;
    open_text(f, text, ".tbb");
    return std::make_unique<billboard>(f, true);
  }
  // A billboard of the frame list "flicker" of `frames` frames.
  std::unique_ptr<billboard> listed(int frames, const std::string& keys = "") {
    gfxTexture* t = gfxLoadTextureStr("flicker");
    t->kind = GFX_TEXTURE_LIST;
    t->frame_count = static_cast<uint32_t>(frames);
    gfxReleaseTexture(t);
    return read("material texture flicker chunkend " + keys + " chunkend");
  }
  static draw_record at_frame(int frame) {
    draw_record r;
    r.animation.offset = frame;  // time 0: the frame is the offset
    r.world.set_position(vector3d(0, 0, 5));
    return r;
  }

  gfx_api table_;
  geometry_manager view;
};

TEST_F(Billboard, keys_set_sizes_flags_and_the_axis) {
  struct row {
    const char* keys;
    float width, height;
    uint32_t flags;
    vector3d axis;
  } rows[] = {
      {"", 1, 1, 0, {0, 1, 0}},
      {"radius 2", 2, 2, 0, {0, 1, 0}},
      {"radius 2 width 3", 3, 2, 0, {0, 1, 0}},
      {"flags \"AXIS_LOCK_HALFPOS\"", 1, 1, 0x11, {0, 1, 0}},
      {"flags \"17\"", 1, 1, 0x11, {0, 1, 0}},
      {"flags \"FORCE_NEAR\" flags \"\"", 1, 1, 0x4, {0, 1, 0}},
      {"flags \"AXIS_LOCK_POS|DISABLE_PERSPECTIVE\"", 1, 1, 0xB, {0, 1, 0}},
      {"axis 0 0 0", 1, 1, 0x1, {0, 0, 0}},
      {"axis 0 0 2", 1, 1, 0x1, {0, 0, 1}},
      {"flags \"FORCE_NEAR\" z_push 0", 1, 1, 0x0, {0, 1, 0}},
      {"z_push 0.5", 1, 1, 0x4, {0, 1, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    auto b = read(std::string(r.keys) + " chunkend");
    EXPECT_EQ(b->width, r.width);
    EXPECT_EQ(b->height, r.height);
    EXPECT_EQ(b->bb_flags, r.flags);
    EXPECT_EQ(b->axis.x, r.axis.x);
    EXPECT_EQ(b->axis.z, r.axis.z);
  }
  auto b = read("width 2 height 3 eof");
  EXPECT_EQ(b->get_radius(0), 5.0f);
  EXPECT_EQ(b->get_xz_radius(po()), 5.0f);
  EXPECT_EQ(b->get_center(0).length(), 0.0f);
  EXPECT_EQ(b->get_kind(), visual_rep::BILLBOARD);
  const std::string report = fatal_of([&] { read("width 2 colour 1 chunkend"); });
  EXPECT_NE(report.find("Unknown chunk type colour in file "), std::string::npos) << report;
}

TEST_F(Billboard, textures_come_from_the_tga_folder_beside_the_files_folder) {
  write("fx/glow.tbb", "material texture glow chunkend chunkend");
  billboard b(pooled_string("fx\\glow.tbb"), 0);
  EXPECT_TRUE(gfx.called("gfxSetTexturePath(tga\\)")) << gfx.calls.front();
  EXPECT_TRUE(b.mat.has_texture());
  EXPECT_EQ(b.get_frame_count(), 1);
  EXPECT_EQ(b.get_render_passes(), PASS_TRANSLUCENT);  // blend mode 2 until a texinfo says otherwise
  auto listed_board = listed(4, "");
  EXPECT_FLOAT_EQ(listed_board->get_anim_length(), 4 * 0.033333335f);
  EXPECT_EQ(listed_board->time_to_frame(2.0f), 60.0f);
}

TEST_F(Billboard, records_are_batched_by_frame_one_scratch_mesh_per_frame_lowest_first) {
  auto b = listed(4);
  draw_record records[4] = {at_frame(3), at_frame(1), at_frame(3), at_frame(1)};
  b->render_batch(0, records, 4, nullptr);
  ASSERT_EQ(submitted().size(), 2u);
  EXPECT_EQ(submitted()[0].params.flags, GFX_RP_TEXTURE_FRAME);
  EXPECT_EQ(submitted()[0].params.texture_frame, 1u);
  EXPECT_EQ(submitted()[1].params.texture_frame, 3u);
  ASSERT_EQ(gfx.scratch_meshes.size(), 2u);
  EXPECT_EQ(gfx.scratch_meshes[0].positions.size(), 8u);
  EXPECT_EQ(gfx.scratch_meshes[0].pairs.size(), 12u);
  EXPECT_TRUE(gfx.scratch_meshes[0].has_material);
  EXPECT_EQ(records[0].frame, 1);
  EXPECT_TRUE(gfx.called("gfxCreateMesh(12)"));
  // A frame table replaces the frames by index; frames beyond the counter table are held in it.
  submitted().clear();
  const int16_t table[4] = {500, -3, 2, 2};
  draw_record more[3] = {at_frame(0), at_frame(1), at_frame(2)};
  b->render_batch(0, more, 3, table);
  ASSERT_EQ(submitted().size(), 3u);
  EXPECT_EQ(submitted()[0].params.texture_frame, 0u);
  EXPECT_EQ(submitted()[1].params.texture_frame, 2u);
  EXPECT_EQ(submitted()[2].params.texture_frame, 191u);
}

TEST_F(Billboard, the_256th_batch_of_a_frame_draws_nothing_and_the_next_frame_draws_again) {
  auto b = read("material texture glow chunkend chunkend");
  draw_record r = at_frame(0);
  for (int i = 0; i < 255; ++i) b->render(0, r);
  EXPECT_EQ(submitted().size(), 255u);
  EXPECT_EQ(billboard_batches_drawn(), 255);
  b->render(0, r);
  EXPECT_EQ(submitted().size(), 255u);
  reset_billboard_batches();
  b->render(0, r);
  EXPECT_EQ(submitted().size(), 256u);
  // Without a texture nothing is drawn, nor counted.
  auto bare = read("chunkend");
  bare->render(0, r);
  EXPECT_EQ(billboard_batches_drawn(), 1);
}

TEST_F(Billboard, an_unlocked_quad_faces_the_camera_at_three_quarters_of_its_size) {
  auto b = read("material texture glow chunkend width 2 height 4 chunkend");
  draw_record r = at_frame(0);
  r.color = color32(10, 20, 30, 40);
  b->render(0, r);
  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  const auto& m = gfx.scratch_meshes[0];
  ASSERT_EQ(m.positions.size(), 4u);
  // hw = 0.5 * 2 * 0.75, hh = 0.5 * 4 * 0.75, at the record's depth in camera space.
  const float want[4][2] = {{-0.75f, 1.5f}, {0.75f, 1.5f}, {-0.75f, -1.5f}, {0.75f, -1.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(m.positions[static_cast<size_t>(i)].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(m.positions[static_cast<size_t>(i)].y, want[i][1]) << i;
    EXPECT_FLOAT_EQ(m.positions[static_cast<size_t>(i)].z, 5.0f);
    EXPECT_EQ(m.attributes[static_cast<size_t>(i)].color, r.color.word);
  }
  EXPECT_EQ(m.attributes[3].uv[0][0], 1.0f);
  EXPECT_EQ(m.attributes[3].uv[0][1], 1.0f);
  const uint16_t order[6] = {0, 0, 1, 2, 3, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.pairs[static_cast<size_t>(i)].position, order[i]);
  EXPECT_FLOAT_EQ(m.centre.z, 5.0f);
  EXPECT_FLOAT_EQ(m.radius, std::sqrt(3.0f) * 0.5f * std::sqrt(20.0f));
}

TEST_F(Billboard, an_axis_locked_screen_quad_skips_a_record_behind_the_eye) {
  auto b = read("material texture glow chunkend axis 0 1 0 chunkend");
  draw_record records[2] = {at_frame(0), at_frame(0)};
  // The recorder's scene matrices are the identity: w is 1 for every point, so a projective one is
  // given by hand.
  table_.get_scene_matrix = [](matrix4x4* out, int which) {
    *out = matrix4x4();
    if (which == 3) out->m[11] = 1.0f, out->m[15] = 0.0f;  // w = z
  };
  gfx_install_api(&table_);
  records[1].world.set_position(vector3d(0, 0, -2));
  b->render_batch(0, records, 2, nullptr);
  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  EXPECT_EQ(gfx.scratch_meshes[0].positions.size(), 4u);
  EXPECT_EQ(gfx.scratch_meshes[0].attributes[0].uv[0][1], 1.0f);
}

TEST_F(Billboard, a_perspective_axis_locked_quad_turns_about_its_axis_toward_the_view) {
  auto b = read("material texture glow chunkend axis 0 1 0 width 2 height 4 flags \"AXIS_LOCK_PERSPECTIVE\" chunkend");
  view.set_view(vector3d(5, 0, 0), vector3d(0, 0, 0), vector3d(0, 1, 0));  // looking down -x
  draw_record r = at_frame(0);
  b->render(0, r);
  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  const auto& p = gfx.scratch_meshes[0].positions;
  // right = axis x view direction = (0, 0, 1): the quad spans z, upright along y, at the record.
  EXPECT_FLOAT_EQ(p[0].z, 5.0f - 1.0f);
  EXPECT_FLOAT_EQ(p[0].y, -2.0f);
  EXPECT_FLOAT_EQ(p[3].z, 5.0f + 1.0f);
  EXPECT_FLOAT_EQ(p[3].y, 2.0f);
  EXPECT_FLOAT_EQ(p[1].x, 0.0f);
}

}  // namespace
}  // namespace zv
