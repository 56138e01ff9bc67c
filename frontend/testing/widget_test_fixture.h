#pragma once
// The set-up of the widget tests: the recording renderer, the game's view of a test (state step,
// paused flag, world clock) as plain fields, a font manager with the real material and a working
// folder holding the test font "wfont" (tools/fon): every printable character is a cell of 8 x 12
// pixels, except the space and "w", 32 pixels wide, and "H", 16 pixels high. The game's view, the
// material maker and the font manager go back to what they were afterwards.

#include <gtest/gtest.h>

#include <string>

#include "core/testing/scoped_install.h"
#include "core/testing/temp_folder.h"
#include "frontend/widgets/widget.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/fon/fon_writer.h"
#include "visual/material.h"

namespace zv::testing_support {

inline std::string test_font_text() {
  tools::fon_font f;
  f.title = "widget test font";
  f.width = 256, f.height = 256;
  f.ascent = 10.0f, f.descent = 0.25f;
  for (int c = 32; c < 127; ++c) {
    tools::fon_glyph g;
    g.ascii = c;
    g.xoffset = (c % 16) * 16, g.yoffset = (c / 16) * 16;
    g.cellwidth = c == ' ' || c == 'w' ? 32 : 8;
    g.cellheight = c == 'H' ? 16 : 12;
    g.glyph_width = g.cellwidth, g.glyph_height = g.cellheight;
    f.glyphs.push_back(g);
  }
  return tools::fon_text(f);
}

class widget_test : public ::testing::Test {
protected:
  widget_test() : here_(dir.path()), saved_hooks_(get_widget_game_hooks()), saved_materials_(get_material_hooks()) {
    dir.write("wfont.fon", test_font_text());
    gfx.install();
    set_material_hooks({[]() -> material* { return new material; }});
    current() = this;
    widget_game_hooks h;
    h.state_step = [] { return current()->state_step; };
    h.paused = [] { return current()->paused; };
    h.world_time = [] { return current()->world_time; };
    set_widget_game_hooks(h);
  }
  ~widget_test() override {
    set_widget_game_hooks(saved_hooks_);
    set_material_hooks(saved_materials_);
    current() = nullptr;
  }

  // A texture of that size for the next loads of the name (the recorder's are 64 x 64); the
  // recorder keeps one reference of its own.
  void sized_texture(const char* name, uint32_t w, uint32_t h) {
    gfxTexture* t = gfxLoadTextureStr(name);
    t->width = w;
    t->height = h;
  }

  static widget_test*& current() {
    static widget_test* t = nullptr;
    return t;
  }

  temp_folder dir;
  gfx_recorder gfx;
  int32_t state_step = 1;
  bool paused = false;
  float world_time = 0.0f;
  scoped_instance<font_manager> fonts;

private:
  working_folder here_;
  widget_game_hooks saved_hooks_;
  material_hooks saved_materials_;
};

}  // namespace zv::testing_support
