#pragma once
// The stage of the benchmarks that draw text: a scratch working folder, the renderer's recording
// double, plain materials and a font manager, with the 8x12 test font written to each file the
// benchmark names (relative to the folder) before the manager starts.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

#include "bench/bench_renderer.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/fon/fon_writer.h"
#include "visual/material.h"

namespace zv::bench {

class font_stage {
public:
  explicit font_stage(std::initializer_list<const char*> font_files) {
    const std::string text = tools::fon_text(tools::fon_font8x12());
    for (const char* file : font_files) {
      const std::filesystem::path path(file);
      if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    gfx.install();
    set_material_hooks({[]() -> material* { return new material; }});
    fonts = std::make_unique<font_manager>();
    font_manager::instance = fonts.get();
  }
  ~font_stage() {
    font_manager::instance = nullptr;
    fonts.reset();
    set_material_hooks({});
  }
  font_stage(const font_stage&) = delete;
  font_stage& operator=(const font_stage&) = delete;

  scratch_folder folder;
  gfx_recorder gfx;
  std::unique_ptr<font_manager> fonts;
};

}  // namespace zv::bench
