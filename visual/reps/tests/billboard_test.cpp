/*
 * Drives billboards through a recording renderer and checks the meshes and submissions that come
 * out. The fixture puts its own submission hook over the recorder's function table, so a test can
 * read back which scratch mesh was submitted with which texture frame. Small tests work out a few
 * corners or counts by hand. The last test draws generated records twice, once through a plain
 * reference routine and once through the billboard, and compares the bytes of both results. The
 * submission list and the batch count outlive a test, so both are cleared before each one.
 */
#include "visual/reps/billboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "visual/testing/visual_reader_test.h"
#include "visual/view/geometry_manager.h"

namespace zv {
namespace {

// The batch in its plain form, as it was first written: every record's frame, the records sorted
// by frame (stable, so records of a frame keep their order), then one quad a record, run by run.
// The batch must give exactly what this gives.
void reference_batch(const billboard& b, uint32_t pass_flags, draw_record* first, int count, const int16_t* frame_table) {
  // Pass flag 0x40 picks scene matrix 1 in place of 3, and that choice matters just to the
  // screen-space quads further down. Matrix 2 carries the corners of the other two kinds, and
  // matrix 0 is handed over with the finished mesh. Points are row vectors here: the translation
  // sits in elements 12 to 14.
  matrix4x4 batch_scene, to_camera, to_world;
  gfxGetSceneMatrix(&batch_scene, (pass_flags & 0x40) ? 1 : 3);
  gfxGetSceneMatrix(&to_camera, 2);
  gfxGetSceneMatrix(&to_world, 0);
  const geometry_manager* gm = geometry_manager::instance;
  const vector3d eye = gm->eye, view_direction = gm->view_direction;
  auto times = [](const vector3d& p, const matrix4x4& m) {
    return vector3d(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                    p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
  };
  auto unit = [](const vector3d& v) {
    const float l2 = v.length2();
    return l2 > 1e-10f ? v * (1.0f / std::sqrt(l2)) : v;
  };
  // With fewer than two frames the animation and the table are not consulted and the records stay
  // at frame 0. Otherwise the table is indexed by the animation's frame, so it needs n entries; a
  // frame outside 0..n-1 skips the table and goes straight to the clamp.
  const int n = b.mat.get_frame_count();
  int counts[billboard::frame_slots] = {};
  for (int i = 0; i < count; ++i) {
    int frame = 0;
    if (n >= 2) {
      frame = first[i].animation.get_frame(n);
      if (frame_table != nullptr && frame >= 0 && frame < n) frame = frame_table[frame];
    }
    // The clamp keeps the index into counts valid: 500 becomes 191 and -3 becomes 0. Counting
    // after the clamp matters, because the run lengths below are read by the same clamped number.
    first[i].frame = std::clamp(frame, 0, billboard::frame_slots - 1);
    ++counts[first[i].frame];
  }
  // This sort moves the caller's records, unlike render_batch, so a caller that still needs its
  // order has to pass a copy. Stability keeps the quads of one frame in the order the records came
  // in.
  if (n >= 2) std::stable_sort(first, first + count, [](const draw_record& x, const draw_record& y) { return x.frame < y.frame; });
  const uint32_t flags = b.bb_flags;
  const bool locked = (flags & billboard::AXIS_LOCK) != 0;
  po batch_frame;
  if (locked && (flags & billboard::AXIS_LOCK_LOCAL) == 0) {
    // The cross product is zero when the axis is zero or lies along the view direction. Then there
    // is no right vector to normalise, and batch_frame stays as it was constructed.
    vector3d right = vector3d_cross(b.axis, view_direction);
    if (right.length2() > 0.0f) {
      right = right * (1.0f / right.length());
      batch_frame.from_axes(right, b.axis, vector3d_cross(right, b.axis), vector3d(0.0f, 0.0f, 0.0f));
    }
  }
  const float k = gm->inverse_zoom, s1 = gm->screen_scale_1, s2 = gm->screen_scale_2;
  const matrix4x4 rotation = gm->xforms[geometry_manager::VIEW_PROJECTION];
  // The two tables differ because the corners are made in different orders. Flat quads go left to
  // right along the top edge and then along the bottom; locked quads go up the left side and then
  // up the right. In both, v is 0 at the top.
  static constexpr float flat_uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  static constexpr float locked_uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  for (int start = 0; start < count;) {
    // After the sort the record at start is the first of its frame, so that frame's count is the
    // length of the run. The count is at least 1, which keeps the loop moving.
    const int frame = first[start].frame, run = counts[frame];
    // A quad takes six index pairs, so two records ask for 12. A negative result means no mesh was
    // to be had, and the rest of the batch is dropped. Runs are not split here, so a run has to
    // fit the 16-bit indices of one mesh.
    const int mesh = gfxCreateMesh(6 * run);
    if (mesh < 0) return;
    // The box starts inside out, so the first point grown into it sets both ends.
    vector3d lo(1e32f, 1e32f, 1e32f), hi(-1e32f, -1e32f, -1e32f);
    auto grow = [&](const vector3d& p) {
      lo = vector3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = vector3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    };
    int quads = 0;
    // Appends one quad as a section of four positions and four attributes. When the section is not
    // granted the quad is left out and not counted, while the box may still grow by its corners.
    auto add_quad = [&](const vector3d (&c)[4], const float (&uv)[4][2], uint32_t color) {
      gfxIndexPair* pairs = nullptr;
      gfxPositionRecord* positions = nullptr;
      gfxAttributeRecord* attributes = nullptr;
      gfxMeshAddSection(6, 4, 4, &pairs, &positions, &attributes);
      if (pairs == nullptr || positions == nullptr || attributes == nullptr) return;
      for (int i = 0; i < 4; ++i) {
        positions[i] = {c[i].x, c[i].y, c[i].z, 0.0f, 0.0f, 0.0f};
        attributes[i] = gfxAttributeRecord{color, {{uv[i][0], uv[i][1]}, {0.0f, 0.0f}, {0.0f, 0.0f}}};
      }
      // The pairs arrive holding the section's base index, so the offsets are added and not
      // assigned: the second quad of a mesh ends up with 4, 4, 5, 6, 7, 7. Read as one strip, the
      // doubled first and last corners give zero-area triangles that separate neighbouring quads.
      static constexpr uint16_t offsets[6] = {0, 0, 1, 2, 3, 3};
      for (int i = 0; i < 6; ++i) {
        pairs[i].position = static_cast<uint16_t>(pairs[i].position + offsets[i]);
        pairs[i].attribute = static_cast<uint16_t>(pairs[i].attribute + offsets[i]);
      }
      ++quads;
    };
    for (int i = start; i < start + run; ++i) {
      const draw_record& r = first[i];
      const vector3d pos = r.world.get_position();
      const float ca = std::cos(r.angle), sa = std::sin(r.angle);
      vector3d c[4];
      if (!locked) {
        const vector3d p = times(pos, to_camera);
        // Flat quads are built in camera space at three quarters of their size. With width 2,
        // height 4, scale 1 and angle 0, hw is 0.75 and hh is 1.5, so A is 0.75, B is -1.5 and
        // corner 0 lies at (-0.75, 1.5) from the centre.
        const float hw = r.scale * 0.5f * b.width * 0.75f, hh = r.scale * 0.5f * b.height * 0.75f;
        const float A = hw * ca, C = -hw * sa, B = -hh * ca, D = -hh * sa;
        c[0] = vector3d(p.x - A - D, p.y - C - B, p.z);
        c[1] = vector3d(p.x + A - D, p.y + C - B, p.z);
        c[2] = vector3d(p.x - A + D, p.y - C + B, p.z);
        c[3] = vector3d(p.x + A + D, p.y + C + B, p.z);
        add_quad(c, flat_uv, r.color.word);
        // The box grows by half the diagonal of the full size, without the 0.75. That does not
        // depend on the angle, so a rolled quad stays inside it.
        const float half = r.scale * 0.5f * std::sqrt(b.width * b.width + b.height * b.height);
        grow(p - vector3d(half, half, half));
        grow(p + vector3d(half, half, half));
        continue;
      }
      const float hw = b.width * r.scale * 0.5f, hh = b.height * r.scale * 0.5f;
      vector3d ax = b.axis;
      if (flags & billboard::AXIS_LOCK_LOCAL) ax = unit(r.world.xform_vector(b.axis));
      if (flags & billboard::AXIS_LOCK_PERSPECTIVE) {
        // R and U are the half extents already rolled by the record's angle within the quad's own
        // plane. The frame built below then places that plane in the world.
        const vector3d R = vector3d(ca, -sa, 0.0f) * hw, U = vector3d(sa, ca, 0.0f) * hh;
        vector3d facing = view_direction;
        // HALFPOS is tested first, so it wins when both position flags are set. It mixes half of
        // the direction from eye to record into the view direction, where POS uses the direction
        // to the record alone.
        if (flags & billboard::AXIS_LOCK_HALFPOS) facing = unit(unit(pos - eye) * 0.5f + view_direction);
        else if (flags & billboard::AXIS_LOCK_POS) facing = unit(pos - eye);
        po frame_po;
        // With none of these three flags the facing is the same for the whole batch, so the frame
        // made once above is combined with the record's own matrix. The record's rotation
        // therefore turns the quad too; the other branch takes just its position, plus its
        // rotation through the axis when that is local.
        if ((flags & (billboard::AXIS_LOCK_POS | billboard::AXIS_LOCK_HALFPOS | billboard::AXIS_LOCK_LOCAL)) == 0) {
          const matrix4x4 m = matrix4x4(batch_frame) * matrix4x4(r.world);
          std::memcpy(frame_po.m, m.m, sizeof m.m);
        } else {
          vector3d right = vector3d_cross(ax, facing);
          // An axis exactly along the facing leaves no right vector, and dividing by its length
          // would spoil the corners. The frame then gets the position and keeps its constructed
          // orientation.
          if (right.length2() == 0.0f) {
            frame_po.set_position(pos);
          } else {
            right = right * (1.0f / right.length());
            frame_po.from_axes(right, ax, vector3d_cross(right, ax), pos);
          }
        }
        const vector3d offsets[4] = {-R - U, -R + U, R - U, R + U};
        for (int j = 0; j < 4; ++j) c[j] = times(frame_po.xform_point(offsets[j]), to_camera);
      } else {
        const float x = pos.x * batch_scene.m[0] + pos.y * batch_scene.m[4] + pos.z * batch_scene.m[8] + batch_scene.m[12];
        const float y = pos.x * batch_scene.m[1] + pos.y * batch_scene.m[5] + pos.z * batch_scene.m[9] + batch_scene.m[13];
        const float z = pos.x * batch_scene.m[2] + pos.y * batch_scene.m[6] + pos.z * batch_scene.m[10] + batch_scene.m[14];
        const float w = pos.x * batch_scene.m[3] + pos.y * batch_scene.m[7] + pos.z * batch_scene.m[11] + batch_scene.m[15];
        // Written as a negated comparison so that a w that is not a number is skipped as well. A
        // point at or behind the eye would divide by zero or come out mirrored. The skipped record
        // makes no quad and does not grow the box.
        if (!(w > 1e-5f)) continue;
        const vector3d centre(x / w, y / w, z / w);
        // The axis is turned as a direction, without translation, and its z is dropped, so the
        // four corners share the centre's depth.
        const vector3d screen_axis(ax.x * rotation.m[0] + ax.y * rotation.m[4] + ax.z * rotation.m[8],
                                   ax.x * rotation.m[1] + ax.y * rotation.m[5] + ax.z * rotation.m[9], 0.0f);
        // Dividing by w shrinks the quad with distance. L runs along the axis on screen, with y
        // flipped, and S is L turned a quarter; each is set to its own length with its own screen
        // scale. An axis pointing into the screen leaves both near zero and the quad collapses.
        // The record's angle plays no part here.
        const float kw = k / w;
        vector3d L(screen_axis.x, -screen_axis.y, 0.0f);
        if (L.length2() > 1e-10f) L = L * (hh * kw * s2 / L.length());
        vector3d S(-L.y, L.x, 0.0f);
        if (S.length2() > 1e-10f) S = S * (hw * kw * s1 / S.length());
        c[0] = centre - S - L;
        c[1] = centre - S + L;
        c[2] = centre + S - L;
        c[3] = centre + S + L;
      }
      add_quad(c, locked_uv, r.color.word);
      for (const vector3d& p : c) grow(p);
    }
    // Advanced before the test below, because a run whose records are all behind the eye leaves by
    // continue and would otherwise be visited again without end.
    start += run;
    if (quads == 0) continue;
    gfxMeshSetMaterial(b.mat.record());
    // The sphere is centred on the box and reaches its corner, so it encloses the box.
    const vector3d centre = (lo + hi) * 0.5f;
    gfxMeshSetSphere(gfxVec4{centre.x, centre.y, centre.z, 1.0f}, (lo - centre).length());
    gfxCloseMesh();
    gfxRenderParams params;
    // The texture frame is a parameter of the submission and not of a quad, which is why one mesh
    // can hold just one frame.
    params.flags = GFX_RP_TEXTURE_FRAME;
    params.texture_frame = static_cast<uint32_t>(frame);
    gfxListAddScratchMesh(mesh, to_world, &params);
  }
}

// The bytes of what a batch handed the renderer: each closed scratch mesh's records and sphere,
// and each submission's index and parameters.
template <class Meshes, class Submits>
std::string batch_bytes(const Meshes& meshes, const Submits& submits) {
  // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ here, so even the order
  // of operations that gives a zero its sign has to match. The submission parameters are added
  // field by field, so just the two named ones take part.
  std::string out;
  auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  for (const auto& m : meshes) {
    put(m.pairs.data(), m.pairs.size() * sizeof(gfxIndexPair));
    put(m.positions.data(), m.positions.size() * sizeof(gfxPositionRecord));
    put(m.attributes.data(), m.attributes.size() * sizeof(gfxAttributeRecord));
    put(&m.centre, sizeof m.centre);
    put(&m.radius, sizeof m.radius);
    out += m.has_material ? 'm' : '-';
  }
  for (const auto& s : submits) {
    put(&s.index, sizeof s.index);
    put(s.matrix.m, sizeof s.matrix.m);
    put(&s.params.flags, sizeof s.params.flags);
    put(&s.params.texture_frame, sizeof s.params.texture_frame);
  }
  return out;
}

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
  // A static list behind a function, because the hook above is a plain function pointer and its
  // lambda can capture nothing, not even the fixture.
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
    // The texture is turned into a list before the billboard is read, since the material loads it
    // again by name and takes its frame count from it. The extra keys go between the end of the
    // material block and the end of the billboard.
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

// The rows show keys that act on flags they do not name. Any lock variant or an axis brings
// AXIS_LOCK with it, so AXIS_LOCK_HALFPOS gives 0x10 + 0x1 = 0x11, the same as decimal 17. A
// z_push of 0.5 sets FORCE_NEAR and 0 clears it. Keys apply in order, so a width after a radius
// replaces just the width, and an axis of (0, 0, 2) is stored at unit length.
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
  // Time turns into frames at 30 a second and is not wrapped to the list: 2 seconds give 60
  // although there are 4 frames.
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
  // The records keep their places, each told its frame.
  EXPECT_EQ(records[0].frame, 3);
  EXPECT_EQ(records[1].frame, 1);
  EXPECT_TRUE(gfx.called("gfxCreateMesh(12)"));
  // A frame table replaces the frames by index; frames beyond the counter table are held in it.
  submitted().clear();
  // Frame 0 maps to 500 and is held at 191, frame 1 maps to -3 and is held at 0, frame 2 stays 2.
  // The meshes follow the final frames, so the order is 0, 2, 191 and not that of the records.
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

TEST_F(Billboard, a_run_longer_than_a_mesh_indexes_goes_into_more_meshes) {
  // Index pairs are 16-bit: a mesh holds 16384 quads of four records.
  auto b = read("material texture glow chunkend chunkend");
  std::vector<draw_record> records(20000, at_frame(0));
  for (size_t i = 0; i < records.size(); ++i) records[i].world.set_position(vector3d(0.001f * static_cast<float>(i), 0, 5));
  b->render_batch(0, records.data(), static_cast<int>(records.size()), nullptr);
  // The first mesh takes 16384 records at six pairs each, 98304; the remaining 3616 need 21696.
  EXPECT_TRUE(gfx.called("gfxCreateMesh(98304)"));
  EXPECT_TRUE(gfx.called("gfxCreateMesh(21696)"));
  ASSERT_EQ(gfx.scratch_meshes.size(), 2u);
  ASSERT_EQ(submitted().size(), 2u);
  // The quad counter runs on across both meshes while q restarts at 0 in each. This shows that
  // indices begin afresh in the second mesh and that no record is lost or repeated at the split.
  // Corners 0 and 3 are opposite, so their x values add up to twice the record's x.
  size_t quad = 0;
  for (const auto& m : gfx.scratch_meshes) {
    ASSERT_EQ(m.positions.size() % 4, 0u);
    const size_t quads = m.positions.size() / 4;
    ASSERT_EQ(m.pairs.size(), 6 * quads);
    for (size_t q = 0; q < quads; ++q, ++quad) {
      ASSERT_EQ(m.pairs[6 * q].position, 4 * q) << "quad " << quad;
      ASSERT_EQ(m.pairs[6 * q + 5].attribute, 4 * q + 3) << "quad " << quad;
      // The quad of each record, in order: its corners around the record's position.
      EXPECT_NEAR(m.positions[4 * q].x + m.positions[4 * q + 3].x, 0.002f * static_cast<float>(quad), 1e-3f) << quad;
    }
  }
  EXPECT_EQ(quad, records.size());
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
  // The radius comes from the full size: half the diagonal of 2 by 4 is about 2.236, and the
  // corner of a cube with that half side is sqrt(3) times as far, about 3.873.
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
  // With w equal to z the first record has w = 5 and the second w = -2, so four positions remain
  // of a possible eight. The v of 1 at the first corner tells the locked layout from the flat one,
  // which starts at 0.
  records[1].world.set_position(vector3d(0, 0, -2));
  b->render_batch(0, records, 2, nullptr);
  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  EXPECT_EQ(gfx.scratch_meshes[0].positions.size(), 4u);
  EXPECT_EQ(gfx.scratch_meshes[0].attributes[0].uv[0][1], 1.0f);
}

TEST_F(Billboard, a_perspective_axis_locked_quad_turns_about_its_axis_toward_the_view) {
  // Locked quads use their full size, without the 0.75 of flat ones: the half extents are 1 and 2.
  // Corner 0 is the record's position minus both, which puts it at z 4 and y -2.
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

TEST_F(Billboard, a_batch_gives_exactly_the_plain_sorted_form_on_generated_frames) {
  // Scene matrices that are not the identity, a projective one for the screen-space quads, and a
  // view off the axes.
  table_.get_scene_matrix = [](matrix4x4* out, int which) {
    *out = matrix4x4();
    // Each element is shifted by a fixed amount from -0.04 to 0.06 that depends on the matrix
    // number, so using the wrong matrix or a transposed one changes the bytes.
    for (int i = 0; i < 16; ++i) out->m[i] += 0.01f * static_cast<float>((i * 7 + which * 3) % 11) - 0.04f;
    if (which == 1 || which == 3) out->m[11] = 1.0f, out->m[15] = 0.5f;
  };
  gfx_install_api(&table_);
  view.set_view(vector3d(3, 2, -6), vector3d(0.5f, 0.7f, 1), vector3d(0, 1, 0));
  view.update_projection();
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(20261219);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  std::vector<draw_record> records(700);
  for (draw_record& r : records) {
    // The axes are neither unit length nor at right angles, so a local axis has to be normalised
    // after it is turned by the record's matrix.
    r.world.from_axes(vector3d(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)), vector3d(0, 1, 0),
                      vector3d(uniform(-1, 1), 0, 1), vector3d(uniform(-10, 10), uniform(-3, 3), uniform(-4, 20)));
    r.color = color32(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                      static_cast<uint8_t>(random()));
    const uint32_t roll = random() % 4;  // unrolled records too, at 0 of either sign
    r.angle = roll == 0 ? 0.0f : (roll == 1 ? -0.0f : uniform(-3.2f, 3.2f));
    r.scale = uniform(0.1f, 3.0f);
    r.animation.time = uniform(0, 2);
    r.animation.offset = static_cast<int>(random() % 9) - 2;  // some frames below 0
  }
  const int16_t table[7] = {6, 0, 3, 250, -1, 5, 2};
  struct kind {
    const char* keys;
    int frames;
    const int16_t* table;
    uint32_t pass;
  } kinds[] = {
      {"width 0.6 height 1.2", 1, nullptr, 0},
      {"width 0.6 height 1.2", 4, nullptr, 0},
      {"radius 0.8", 7, table, 0},
      {"axis 0.2 1 0.1 width 0.5 height 2 flags \"AXIS_LOCK_PERSPECTIVE\"", 4, nullptr, 0},
      {"axis 0 1 0 flags \"AXIS_LOCK_PERSPECTIVE|AXIS_LOCK_POS\"", 4, nullptr, 0},
      {"axis 0 1 0 flags \"AXIS_LOCK_PERSPECTIVE|AXIS_LOCK_HALFPOS\"", 1, nullptr, 0},
      {"axis 1 1 0 flags \"AXIS_LOCK_PERSPECTIVE|AXIS_LOCK_LOCAL\"", 7, table, 0},
      {"axis 0 1 0 width 0.4 height 1.5", 4, nullptr, 0},
      {"axis 0 1 0.3 width 0.4 height 1.5", 7, table, 0x40},
      {"axis 0 0 1 flags \"AXIS_LOCK_LOCAL\"", 4, nullptr, 0},
  };
  for (const kind& k : kinds) {
    SCOPED_TRACE(std::string(k.keys) + ", frames " + std::to_string(k.frames));
    auto b = listed(k.frames, k.keys);
    std::vector<std::string> bytes;
    std::vector<int> frames;
    for (bool plain : {true, false}) {
      // Each form gets a fresh copy, since both write the frame field and the reference also
      // reorders its array. The scratch pool, the recorded meshes, the submissions and the batch
      // count are reset as well, because the mesh index is part of the compared bytes.
      std::vector<draw_record> batch = records;
      gfxListResetScratch();
      gfx.scratch_meshes.clear();
      submitted().clear();
      reset_billboard_batches();
      if (plain) reference_batch(*b, k.pass, batch.data(), static_cast<int>(batch.size()), k.table);
      else b->render_batch(k.pass, batch.data(), static_cast<int>(batch.size()), k.table);
      // Keeps the comparison from passing on two empty results.
      EXPECT_GT(gfx.scratch_meshes.size(), 0u);
      bytes.push_back(batch_bytes(gfx.scratch_meshes, submitted()));
      if (!plain) {
        // Each record is told its frame, in the caller's order.
        for (size_t i = 0; i < batch.size(); ++i) frames.push_back(batch[i].frame);
      }
    }
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the raw bytes.
    EXPECT_TRUE(bytes[0] == bytes[1]) << bytes[0].size() << " bytes against " << bytes[1].size();
    std::vector<int> want;
    // Worked out again from the untouched records, because the reference's own array is sorted and
    // cannot show whether the billboard left the caller's order alone.
    for (const draw_record& r : records) {
      int f = k.frames >= 2 ? r.animation.get_frame(k.frames) : 0;
      if (k.table != nullptr && f >= 0 && f < k.frames) f = k.table[f];
      want.push_back(std::clamp(f, 0, billboard::frame_slots - 1));
    }
    EXPECT_EQ(frames, want);
  }
}

}  // namespace
}  // namespace zv
