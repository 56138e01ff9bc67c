// Font metrics files (".fon") as the font manager reads them: the first byte picks the reader (even:
// from disk, odd: through the file manager's text reader as while a level is loaded), the rest is
// the file. The glyphs read are then drawn and used for wrapping.
#include <memory>

#include "core/files/file_manager.h"
#include "fuzz/fuzz_files.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = zv::fuzzing::scratch_data_folder("fon");  // also the data folder
  if (size == 0) return 0;
  if (!zv::fuzzing::write_scratch_file(folder + "f.fon", data + 1, size - 1)) return 0;
  static zv::gfx_recorder* gfx = [] {
    auto* r = new zv::gfx_recorder;
    r->install();
    return r;
  }();
  auto files = std::make_unique<zv::file_manager>(zv::file_manager_modes{false, false});
  files->set_root_name(zv::pooled_string(folder.c_str()));
  if (data[0] & 1) files->set_level_package(zv::pooled_string("m1\\level"), zv::pooled_string("m1"));
  try {
    zv::font f(zv::pooled_string("f"));
    gfx->quads.clear();
    const char text[] = "The quick brown fox \x01\xFF jumps";
    f.draw_text(text, 0xFFFFFFFF, 10, 10, 1, 1, 1);
    char wrapped[sizeof text];
    std::memcpy(wrapped, text, sizeof text);
    f.wrap_text(wrapped, 1.0f, 50.0f);
    f.max_glyph_height(text, sizeof text - 1);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
