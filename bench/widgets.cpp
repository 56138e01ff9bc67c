// Widget frames.
// - A widget tree: a root with bitmaps (textured and plain, each with a move and a fade queued,
//   queued again when they end) and text widgets of 52 to 54 characters, one for every nine
//   bitmaps, all on the screen; at 200 widgets that is 180 bitmaps and 19 texts of 1008 glyphs.
//   One frame_advance plus render into the recording renderer (CPU only: the quads land in its
//   list), in time per frame,
//   beside Dear ImGui 1.86 building the draw lists of the same quads and text the way its users
//   write it (the positions and alphas animated in the loop, AddImage, AddRectFilled and AddText on
//   the background draw list between NewFrame and Render), in the same run, at 50, 200 and 800
//   widgets.
// - Relayout: a 200-character text block laid out again (set_text) at a width of 0.3 of the
//   screen, beside the font library's own wrap_text of the same text at the same width; the block
//   measures every candidate line, word by word, so the ratio shows that measuring.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/font_stage.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/fon/fon_writer.h"
#include "visual/material.h"

namespace {

using namespace zv;

const char* const sample_text = "The quick brown fox jumps over the lazy dog 0123456789";  // 54 characters

// The font stage with its metrics file.
struct widget_world : bench::font_stage {
  widget_world() : font_stage({"benchfont.fon"}) {}
};

int text_count(int widgets) { return widgets / 10 - 1 > 0 ? widgets / 10 - 1 : 1; }

struct item {
  float x, y;
};

void widget_tree_frame(benchmark::State& state) {
  widget_world w;
  const int widgets = static_cast<int>(state.range(0));
  const int texts = text_count(widgets), bitmaps = widgets - 1 - texts;
  widget root("root", nullptr, 0, 0);
  std::vector<bitmap_widget*> moving;
  for (int i = 0; i < bitmaps; ++i) {
    auto* b = new bitmap_widget("bitmap", &root, static_cast<float>(i % 40) * 16, static_cast<float>(i / 40) * 12);
    if (i % 2 == 0) b->set_texture("icon");
    b->resize(14, 10);
    b->set_layer(i % 12);
    moving.push_back(b);
  }
  int glyphs = 0;
  for (int i = 0; i < texts; ++i) {
    const char* text = sample_text + (i % 3);
    glyphs += static_cast<int>(std::strlen(text));
    new text_widget("text", &root, 20, static_cast<float>((i * 24) % 460 + 10), 1.0f, text, "benchfont", 0.0f);
  }
  root.show();
  int frame = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < moving.size(); ++i) {
      bitmap_widget* b = moving[i];
      if (!b->is_wevents_pending()) {
        const float to = (frame / 60) % 2 == 0 ? 0.5f : 0.0f;
        b->move_to(0.0f, 1.0f, b->get_x() + (to - 0.25f) * 0.1f, b->get_y());
        b->fade_to(0.0f, 1.0f, to + 0.25f);
      }
    }
    w.gfx.quads.clear();
    root.frame_advance(1.0f / 60.0f);
    root.render();
    benchmark::DoNotOptimize(w.gfx.quads.data());
    ++frame;
  }
  state.counters["quads"] = static_cast<double>(w.gfx.quads.size());
  state.counters["glyphs"] = glyphs;
}
BENCHMARK(widget_tree_frame)->Arg(50)->Arg(200)->Arg(800);

int list_vertices() { return ImGui::GetDrawData() != nullptr ? ImGui::GetDrawData()->TotalVtxCount : 0; }

void imgui_draw_lists(benchmark::State& state) {
  const int widgets = static_cast<int>(state.range(0));
  const int texts = text_count(widgets), bitmaps = widgets - 1 - texts;
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(640, 480);
  io.IniFilename = nullptr;
  io.Fonts->AddFontDefault();
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
  const ImTextureID icon = reinterpret_cast<ImTextureID>(2);
  std::vector<item> items;
  for (int i = 0; i < bitmaps; ++i)
    items.push_back({static_cast<float>(i % 40) * 16, static_cast<float>(i / 40) * 12});
  int glyphs = 0;
  for (int i = 0; i < texts; ++i) glyphs += static_cast<int>(std::strlen(sample_text + (i % 3)));
  int frame = 0;
  for (auto _ : state) {
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float t = static_cast<float>(frame % 60) / 60.0f;
    const float dir = (frame / 60) % 2 == 0 ? 1.0f : -1.0f;
    for (size_t i = 0; i < items.size(); ++i) {
      item& it = items[i];
      const float x = it.x + dir * t * 16.0f;
      const ImU32 color = ImGui::GetColorU32(ImVec4(1, 1, 1, 0.5f + 0.5f * t));
      if (i % 2 == 0) list->AddImage(icon, ImVec2(x, it.y), ImVec2(x + 14, it.y + 10), ImVec2(0, 0), ImVec2(1, 1), color);
      else list->AddRectFilled(ImVec2(x, it.y), ImVec2(x + 14, it.y + 10), color);
    }
    for (int i = 0; i < texts; ++i)
      list->AddText(ImVec2(20, static_cast<float>((i * 24) % 460 + 10)), IM_COL32_WHITE, sample_text + (i % 3));
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
    ++frame;
  }
  state.counters["vertices"] = static_cast<double>(list_vertices());
  state.counters["glyphs"] = glyphs;
  ImGui::DestroyContext();
}

BENCHMARK(imgui_draw_lists)->Arg(50)->Arg(200)->Arg(800);

std::string text_of_200() {
  std::string t;
  while (t.size() < 200) t += "words of the subtitle line ";
  t.resize(200);
  return t;
}

void text_block_relayout(benchmark::State& state) {
  widget_world w;
  text_block_params p;
  p.font = "benchfont";
  p.max_width = 0.3f;
  text_block_widget block("block", nullptr, 0, 0, p);
  const std::string text = text_of_200();
  for (auto _ : state) {
    block.set_text(text.c_str());
    benchmark::DoNotOptimize(block.get_lines_used());
  }
  state.counters["lines"] = block.get_lines_used();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(text_block_relayout);

void font_wrap_text(benchmark::State& state) {
  widget_world w;
  font* f = font_manager::instance->load_font(pooled_string("benchfont"));
  const std::string text = text_of_200();
  std::vector<char> work(text.size() + 1);
  int lines = 0;
  for (auto _ : state) {
    std::memcpy(work.data(), text.c_str(), text.size() + 1);
    f->wrap_text(work.data(), 1.0f, 0.3f * 640.0f);
    benchmark::DoNotOptimize(work.data());
  }
  for (char c : work) lines += c == '\n' ? 1 : 0;
  state.counters["lines"] = lines + 1;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  font_manager::instance->release_font(f);
}
BENCHMARK(font_wrap_text);

}  // namespace
