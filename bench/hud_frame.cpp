// The HUD's frame.
// - A level's HUD of 46 widgets: the hero's status panel at 30 % health (pulsing) with its icons,
//   five enemy bars of the three kinds with faces (also none and twenty, for the growth), the compass (its angles; the dial's entity is not
//   drawn here) and the altimeter with both pointers, the score, the combo texts and a button
//   prompt of two buttons. One frame_advance plus render into the recording renderer (CPU only:
//   the quads land in its list), in time per frame,
//   beside the same quads and glyphs, as one frame of the HUD recorded them, submitted straight
//   through the renderer's quad calls (gfxInitQuad, the corner, texture, depth and colour setters,
//   gfxListAddQuad), in the same run: the ratio is what the widget tree costs beyond the drawing.
// - The button prompt's layout_text of a line of three buttons, against its quads.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/font_stage.h"
#include "frontend/hud/hud_hooks.h"
#include "frontend/hud/hud_widget.h"
#include "frontend/hud/widget_layout.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/fon/fon_writer.h"
#include "visual/material.h"

namespace {

using namespace zv;

// The recording renderer, the HUD's two fonts, its layout and a hero at 30 % health walking
// toward a destination.
struct hud_world : bench::font_stage {
  hud_world() : font_stage({"frontendfont.fon", "interface/font/E_button_icons_PC_36px.fon"}) {
    hud_layouts_create();
    hud_hooks h;
    h.hero_hit_points = [](float& hp, float& max) { return hp = 30.0f, max = 100.0f, true; };
    h.hero_webbing = [](float& v, float& lo, float& hi) { return v = 40.0f, lo = 0.0f, hi = 100.0f, true; };
    h.hero_po = [](po& out) {
      out = po();
      out.set_position(vector3d(1.0f, 2.0f, 3.0f));
      return true;
    };
    h.critter_hit_points = [](entity*, float& hp, float& max) { return hp = 60.0f, max = 100.0f, true; };
    h.show_style_score = [] { return true; };
    set_hud_hooks(h);
  }
  ~hud_world() {
    set_hud_hooks({});
    hud_layouts_destroy();
  }
};

struct level_hud {
  explicit level_hud(int bars) : hud("interface", nullptr, 0, 0) {
    hud.hero_status->set_head_icon("zelvan_head");
    hud.hero_status->set_stealth_icon("zelvan_stealth");
    hud.compass_enabled = hud.altimeter_enabled = true;
    hud.compass->set_dest(vector3d(10.0f, 5.0f, 20.0f));
    hud.altimeter->set_dest(vector3d(10.0f, 5.0f, 20.0f));
    for (int i = 0; i < bars; ++i) {
      enemy_bar_widget* bar = nullptr;
      if (i % 3 == 0) bar = create_enemy_health_widget(nullptr);
      else if (i % 3 == 1) bar = create_enemy_status_widget(nullptr);
      else bar = create_one_bar_enemy_status_widget(nullptr);
      bar->set_head_icon("interface\\tga\\enemy_face");
      bar->move_to(600.0f, 60.0f + 20.0f * static_cast<float>(i % 20));
    }
    hud.score_text->set_text("12345");
    hud.combo_text->set_text("WEB STRIKE");
    hud.combo_text->show();
    hud.show();
    hud.set_button_text("Press ~ ~cross ~ then ~ ~square");
    hud.button_text->show();
  }
  int widgets() const { return count(&hud) + count(hud.button_text); }
  static int count(const widget* w) {
    int n = 1;
    for (const widget* c : w->children()) n += count(c);
    return n;
  }
  hud_widget hud;
};

void hud_widget_frame(benchmark::State& state) {
  hud_world w;
  level_hud level(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.gfx.quads.clear();
    level.hud.frame_advance(1.0f / 60.0f);
    level.hud.render();
    benchmark::DoNotOptimize(w.gfx.quads.data());
  }
  state.counters["widgets"] = level.widgets();
  state.counters["quads"] = static_cast<double>(w.gfx.quads.size());
}
BENCHMARK(hud_widget_frame)->Arg(0)->Arg(5)->Arg(20);

void hud_quads_direct(benchmark::State& state) {
  hud_world w;
  level_hud level(static_cast<int>(state.range(0)));
  level.hud.frame_advance(1.0f / 60.0f);
  level.hud.render();
  const std::vector<gfxQuad> frame = w.gfx.quads;
  for (auto _ : state) {
    w.gfx.quads.clear();
    for (const gfxQuad& f : frame) {
      gfxQuad q;
      gfxInitQuad(&q);
      if (f.texture != nullptr) gfxSetQuadTex(&q, f.texture);
      for (int c = 0; c < 4; ++c) gfxSetQuadVPos(&q, c, f.corner[c].x, f.corner[c].y);
      gfxSetQuadUV(&q, f.corner[0].u, f.corner[0].v, f.corner[3].u, f.corner[3].v);
      gfxSetQuadZ(&q, f.depth);
      gfxSetQuadColor(&q, f.corner[0].color);
      gfxListAddQuad(q);
    }
    benchmark::DoNotOptimize(w.gfx.quads.data());
  }
  state.counters["quads"] = static_cast<double>(frame.size());
}
BENCHMARK(hud_quads_direct)->Arg(0)->Arg(5)->Arg(20);

void button_prompt_layout(benchmark::State& state) {
  hud_world w;
  text_with_buttons_widget line("strbuttonstext", nullptr, 0, 0);
  for (auto _ : state) {
    line.layout_text("Hold ~ ~l1 ~ and ~ press ~ ~cross ~ or ~ ~circle ~ to ~ swing");
    benchmark::DoNotOptimize(line.get_width());
  }
}
BENCHMARK(button_prompt_layout);

}  // namespace
