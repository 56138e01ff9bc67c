// The HUD layout files (".fe", text chunks): blocks of the nine keys, the safe-area pull, the
// queries over what was read. Only the reader's own fatal reports may end a run.
#include "frontend/hud/widget_layout.h"
#include "fuzz/chunk_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("hud_layout");
  const char* name = scratch.write(data, size);
  zv::widget_layout layout;
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read | zv::chunk_file::text_only);
    if (!file.not_open()) layout.read(file, name);
  } catch (const zv::fatal_trap&) {
  }
  for (const zv::widget_layout_entry* e : layout.entries()) {
    (void)layout.get_pos_x(e->name);
    (void)layout.get_scale(e->name);
    (void)layout.get_flags(e->name);
  }
  return 0;
}
