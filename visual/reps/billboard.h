#pragma once
// billboard: the flat kind of visual rep: a textured rectangle that faces the camera or turns only
// about an axis, read from billboard files (".tbb") or inline billboard blocks, drawn a batch of
// draw records at a time: the records are grouped by texture frame and each group becomes one
// scratch mesh of the renderer.
//
// Rules of the room:
// - At most 255 batches are drawn in a frame (reset_billboard_batches starts a frame); batches
//   beyond, and batches of a material without texture, draw nothing. A full scratch-mesh pool drops
//   the rest of the batch. A run of one frame longer than 16384 records (a scratch mesh's 16-bit
//   index pairs reach 65536 records) goes into as many meshes as it needs.
// - Where every record makes a quad, a mesh's quads are reserved at once and each written in place;
//   screen-space quads (a record behind the eye makes none) are handed over a group at a time.
//   Either way the mesh receives the records that one reservation a quad would give it.
// - Texture frames are counted in a table of 192; a frame outside 0..191 is clamped into it.
// - Records are placed by frame with a counting placement that keeps the order within a frame and
//   leaves the caller's array in its order; each record's frame field is written.
// - Batching allocates nothing in a steady frame: the frame counts and the placement are work data
//   of the module (the placement grows to the largest batch once).
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"
#include "visual/material.h"
#include "visual/visual_rep.h"

namespace zv {

class chunk_file;

class billboard : public visual_rep {
public:
  enum : uint32_t {
    AXIS_LOCK = 0x1,
    DISABLE_PERSPECTIVE = 0x2,
    FORCE_NEAR = 0x4,
    AXIS_LOCK_POS = 0x8,
    AXIS_LOCK_HALFPOS = 0x10,
    AXIS_LOCK_LOCAL = 0x20,
    AXIS_LOCK_PERSPECTIVE = 0x40,
  };
  static constexpr int max_batches = 255;
  static constexpr int frame_slots = 192;

  billboard() = default;
  // Reads the billboard file of that full name (binary form first).
  billboard(const pooled_string& file_name, int ignored);
  // Reads an inline billboard at the file's position.
  billboard(chunk_file& file, bool shared);
  // A private copy (the material with its own texture references).
  billboard(const billboard& other);
  billboard& operator=(const billboard&) = delete;
  ~billboard() override = default;

  // The billboard keys up to "eof" or "chunkend"; materials' textures from the parent of the file's
  // folder followed by "tga\".
  void read(chunk_file& file);

  // visual_rep.
  int get_kind() const override { return BILLBOARD; }
  uint32_t get_flags() const override { return shared ? 1u : 0u; }
  float get_radius(float) const override { return width + height; }
  bool has_animated_texture() const override { return false; }
  bool animates() const override { return false; }
  int get_frame_count() const override { return mat.get_frame_count(); }
  float distance_query(const vector3d&) const override { return 0.0f; }
  bool fades_with_distance() const override { return true; }
  void free_build_data() override {}
  int get_face_count() const override { return 1; }
  vector3d get_face_first_vertex(int) const override { return vector3d(0.0f, 0.0f, 0.0f); }
  uint32_t get_face_list_word() const override { return 0; }
  uint32_t get_render_passes() const override { return mat.is_translucent() ? PASS_TRANSLUCENT : PASS_OPAQUE; }
  void render(uint32_t pass_flags, draw_record& record) override { render_batch(pass_flags, &record, 1, nullptr); }
  void render_batch(uint32_t pass_flags, draw_record* first, int count, const int16_t* frame_table) override;
  float get_anim_length() const override { return static_cast<float>(mat.get_frame_count()) * 0.033333335f; }
  float get_xz_radius(const po&) const override { return width + height; }

  material mat;
  vector3d axis{0.0f, 1.0f, 0.0f};
  float width = 1.0f;
  float height = 1.0f;
  float z_push = 1.0f;
  uint32_t bb_flags = 0;
  bool shared = true;
};

// Starts a frame's batch count (the render step of the application, before anything draws).
void reset_billboard_batches();
int billboard_batches_drawn();

}  // namespace zv
