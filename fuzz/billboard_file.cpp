// Billboard files and inline billboard blocks with their material blocks, in either chunk form; a
// batch of records of several frames is drawn with whatever loaded.
#include <memory>
#include <string>

#include "fuzz/chunk_harness.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/material.h"
#include "visual/reps/billboard.h"
#include "visual/reps/visual_reps.h"
#include "visual/view/geometry_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("billboard_file");
  static zv::gfx_recorder* gfx = [] {
    auto* g = new zv::gfx_recorder;
    g->install();
    zv::gfxTexture* list = zv::gfxLoadTextureStr("flicker");
    list->kind = zv::GFX_TEXTURE_LIST;
    list->frame_count = 300;  // more frames than the counter table holds
    return g;
  }();
  static zv::geometry_manager* view = new zv::geometry_manager();
  (void)view;
  gfx->calls.clear();
  gfx->scratch_meshes.clear();
  const char* name = scratch.write(data, size);
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read);
    zv::visual_rep* rep = zv::load_visual_rep_from_chunk(file, zv::pooled_string("input"), 1, 1);
    zv::draw_record records[6];
    for (int i = 0; i < 6; ++i) {
      records[i].animation.offset = i * 77;
      records[i].world.set_position(zv::vector3d(static_cast<float>(i), 0, 5));
      records[i].angle = 0.3f * static_cast<float>(i);
    }
    // One entry per frame of the list, some outside the counter table.
    static int16_t table[300];
    for (int i = 0; i < 300; ++i) table[i] = static_cast<int16_t>((i * 37) % 450 - 50);
    zv::reset_billboard_batches();
    rep->render_batch(0, records, 6, nullptr);
    rep->render_batch(0x40, records, 6, table);
    // A second read of the same keys, as a material block alone.
    file.seek(0, 0);
    zv::material m;
    zv::material::read(file, m, zv::pooled_string("tga\\"), 0);
  } catch (const zv::fatal_trap&) {
  }
  zv::clear_billboard_bank();
  gfx->scratch_meshes.clear();
  return 0;
}
