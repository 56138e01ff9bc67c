// Text files as the text file widget reads them: the first byte picks the reader (even: from disk,
// odd: through the file manager while a level package is set), the second the selector (0: every
// line, n: line n only), the rest is the file. The lines read are checked against the readers'
// limits, then handed out, trimmed and wrapped again.
#include <cstdlib>
#include <memory>

#include "core/files/file_manager.h"
#include "frontend/widgets/text_file_widget.h"
#include "fuzz/fuzz_files.h"
#include "hwl/graphics/testing/gfx_recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = zv::fuzzing::scratch_data_folder("text_file");  // also the data folder
  if (size < 2) return 0;
  if (!zv::fuzzing::write_scratch_file(folder + "tips.txt", data + 2, size - 2)) return 0;
  static zv::gfx_recorder* gfx = [] {
    auto* r = new zv::gfx_recorder;
    r->install();
    return r;
  }();
  (void)gfx;
  auto files = std::make_unique<zv::file_manager>(zv::file_manager_modes{false, false});
  files->set_root_name(zv::pooled_string(folder.c_str()));
  if (data[0] & 1) files->set_level_package(zv::pooled_string("m1\\level"), zv::pooled_string("m1"));
  try {
    zv::text_file_widget w("text file widget", nullptr, 0, 0);
    w.read_line("tips.txt", data[1] == 0 ? -1 : data[1], 0);
    if (w.get_num_lines() > zv::text_file_widget::max_lines) abort();
    for (int i = 0; i < w.get_num_lines(); ++i)
      if (w.line(i).size() > zv::text_file_widget::max_line_length) abort();
    for (int i = 0; i <= w.get_num_lines(); ++i) w.get_line();
    w.peek_next_line();
    w.kill_surrounding_ws();
    if (w.get_num_lines() > 0) {
      const std::string first = w.line(0).c_str();
      w.add_large_line(first.c_str(), data[1] % 40 - 2);
    }
    if (w.get_num_lines() > zv::text_file_widget::max_lines) abort();
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
