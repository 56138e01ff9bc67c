// Subtitle texts as scripts hand them to the subtitle line: the input is the text (cut at its first
// zero byte), shown, laid out into lines at the subtitle's width in the 8x12 font, drawn and timed
// out; a "$" text is looked up in a small localised table. A text of 1024 characters or more is the
// intended fatal report.
#include <cstdlib>
#include <memory>
#include <string>

#include "core/config/localizer.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/widgets/text_widgets.h"
#include "fuzz/fuzz_files.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/fon/fon_writer.h"
#include "visual/material.h"

namespace {

float g_world_time = 0.0f;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = zv::fuzzing::scratch_working_folder("subtitle");
  static zv::gfx_recorder* gfx = nullptr;
  static bool ready = [] {
    const std::string fon = zv::tools::fon_text(zv::tools::fon_font8x12());
    zv::fuzzing::write_scratch_file(folder + "frontendfont.fon", reinterpret_cast<const uint8_t*>(fon.data()), fon.size());
    gfx = new zv::gfx_recorder;
    gfx->install();
    zv::set_material_hooks({[]() -> zv::material* { return new zv::material; }});
    static zv::font_manager fonts;
    zv::font_manager::instance = &fonts;
    fonts.load_font(zv::pooled_string("frontendfont"));  // kept loaded between inputs
    auto* texts = new zv::localizer();
    const char table[] = "greeting = \"Hello there, subtitle reader\"\nempty = \"\"\n";
    texts->load_text(table, sizeof table - 1);
    zv::widget_game_hooks hooks;
    hooks.world_time = [] { return g_world_time; };
    zv::set_widget_game_hooks(hooks);
    return true;
  }();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  zv::subtitles_enable();
  zv::subtitles_init();
  try {
    zv::subtitle_show(text.c_str(), 1.0f, 1.0f, 1.0f, 1.0f);
    zv::text_block_widget* w = zv::subtitle_widget();
    // Only a lone piece (a word, or the block's first piece with its spaces) stands wider than the line.
    for (int i = 0; i < w->get_lines_used(); ++i) {
      const std::string line = w->line(i)->get_raw_text().c_str();
      if (w->line(i)->get_width() <= 0.7f || line[0] == '$') continue;
      const size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos && line.find(' ', first) != std::string::npos) abort();
    }
    zv::subtitles_render();
    g_world_time += 100.0f;
    zv::subtitles_frame_advance();
    if (w->is_shown()) abort();
  } catch (const zv::fatal_trap&) {
  }
  zv::subtitles_clear();
  gfx->quads.clear();
  gfx->calls.clear();
  return 0;
}
