// The script widget family beside the widget library called directly, side by side in one run:
// - a frame of 200 widgets of four kinds (text blocks, bitmaps, fluid bars, shades, made by the
//   script creators under the script widget holder; also 50 and 800), a quarter of them kept
//   moving: whenever one has no event queued it gets a timed move_to(num,num,num,num) and a timed
//   fade_to(num,num,num), all through the script functions (a script loop over a widget_list run
//   on a thread spawned for the frame), then one frame_advance and render of the holder into the
//   recording renderer; beside the same frame with the same calls made directly on the widget
//   objects. Counters: time per frame, heap calls per steady frame (the goal is none; the timed
//   events the library queues are its own, and the spawned thread is one more);
// - add_large_line(str,num) of a 1 MB text of words at a width of 60, through the dispatch (the
//   bound function called with its arguments on a thread's stack; a script text holds at most
//   1022 characters, so the text goes in pieces of 1000, each copied into one script string),
//   beside a plain greedy wrap of the same pieces written here (break at the last blank within the
//   width, a word longer than the width kept whole up to the next blank), in bytes per second.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_renderer.h"
#include "bench/script_bench.h"
#include "core/base/memory.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "frontend/kinds/simple_widgets.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/text_file_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/timer_widget.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/sound/testing/aud_double.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/script_strings.h"
#include "script/vm_thread.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"
#include "tools/fon/fon_writer.h"
#include "visual/material.h"
#include "world/game/game.h"

namespace {

using namespace zv;

constexpr float frame_dt = 1.0f / 60.0f;
constexpr int wrap_width = 60;

// Static words: 0 the widget_list of every widget made, 4 the frame counter.
std::string script_source(int widget_count, int moving_count) {
  std::string s = "object _bench global\nstatic 16\nfunc _bench()\n  RET\n";
  // make(): widget_count widgets, the four kinds in turn, each shown, placed and listed.
  s += R"(func make()
  BSL LFR _global_slc create_widget_list()
  POP SDR _bench 0
  PSH NUM 0
make_top:
  DUP
  MOD NUM 4
  DUP
  EQ NUM 0
  BF WORD not_text
  POP
  PSH STR "benchfont"
  PSH STR "script text"
  BSL LFR _global_slc create_text_block_widget(str,str)
  BRA WORD made
not_text:
  DUP
  EQ NUM 1
  BF WORD not_bitmap
  POP
  PSH STR "icon"
  BSL LFR _global_slc create_bitmap_widget(str)
  BRA WORD made
not_bitmap:
  EQ NUM 2
  BF WORD not_bar
  PSH NUM 1
  BSL LFR _global_slc create_fluid_bar_widget(num)
  BRA WORD made
not_bar:
  BSL LFR _global_slc create_shade_widget()
made:
  PSH SPR -4
  PSH SPR -12
  MOD NUM 40
  MUL NUM 16
  PSH SPR -16
  DIV NUM 40
  MUL NUM 12
  BSL LFR widget move_to(num,num)
  PSH SPR -4
  BSL LFR widget show()
  PSH SDR _bench 0
  PSH SPR -8
  BSL LFR widget_list add(widget)
  POP
  INC
  DUP
  GE NUM )" + std::to_string(widget_count) + R"(
  BF WORD make_top
  POP
  RET
)";
  // frame(): the first moving_count widgets of the list, each given a move and a fade when idle.
  s += R"(func frame()
  PSH NUM 0
frame_top:
  PSH SDR _bench 0
  PSH SPR -8
  BSL LFR widget_list get_index(num)
  PSH SPR -4
  BSL LFR widget is_wevents_pending()
  BF WORD idle
  POP
  BRA WORD next
idle:
  PSH SPR -4
  PSH NUM 0
  PSH NUM 1
  PSH SPR -20
  MUL NUM 3
  PSH NUM 200
  BSL LFR widget move_to(num,num,num,num)
  PSH NUM 0
  PSH NUM 1
  PSH NUM 0.5
  BSL LFR widget fade_to(num,num,num)
next:
  INC
  DUP
  GE NUM )" + std::to_string(moving_count) + R"(
  BF WORD frame_top
  POP
  RET
)";
  return s;
}

// A quarter of the widgets keep moving.
int moving_of(int widgets) { return widgets / 4; }

struct widget_env {
  explicit widget_env(int widgets = 4) {
    {
      std::ofstream fon(folder.path + "/benchfont.fon", std::ios::binary);
      const std::string text = tools::fon_text(tools::fon_font8x12());
      fon.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    gfx.install();
    set_material_hooks({[]() -> material* { return new material; }});
    fonts = std::make_unique<font_manager>();
    font_manager::instance = fonts.get();
    files.set_root_name(pooled_string((folder.path + "\\").c_str()));
    install_script_library();
    get_scriptlib_services().register_script_library();
    table.resolve_parents();
    the_game = std::make_unique<game>();
    holder = new game_timer_widget("script widg holder", nullptr, 0, 0);
    the_game->script_widget_layer = holder;
    write("bench", script_source(widgets, moving_of(widgets)));
    bench::load_bench(exe, object, instance);
  }
  ~widget_env() {
    delete holder;
    the_game->script_widget_layer = nullptr;
    the_game.reset();
    font_manager::instance = nullptr;
    fonts.reset();
    set_material_hooks({});
  }

  void write(const std::string& name, const std::string& source) const { bench::write_script(folder.path, name, source); }
  void run(const char* sig, std::initializer_list<uint32_t> words = {}) {
    vm_thread* t = instance->spawn_thread(bench::script_function(object, sig));
    for (uint32_t w : words) t->stack.push_word(w);
    if (!t->run()) std::abort();
    instance->threads.clear();
  }

  bench::scratch_folder folder;
  gfx_recorder gfx;
  testing_support::aud_double aud;
  testing::scripted_input_manager input;
  testing::scoped_input_manager installed{&input};
  std::unique_ptr<font_manager> fonts;
  file_manager files{file_manager_modes{false, false}};
  script_class_table table;
  signal_manager signals;
  std::unique_ptr<game> the_game;
  game_timer_widget* holder = nullptr;
  script_executable exe;
  script_object* object = nullptr;
  script_object_instance* instance = nullptr;
};

void holder_frame(widget_env& e) {
  e.gfx.quads.clear();
  e.holder->frame_advance(frame_dt);
  e.holder->render();
  benchmark::DoNotOptimize(e.gfx.quads.data());
}

// Warms both frames up, then counts heap calls over a few steady frames.
template <class Frame>
void measure(benchmark::State& state, int widgets, Frame&& frame) {
  for (int i = 0; i < 130; ++i) frame();
  const uint64_t heap_before = mem_heap_calls();
  constexpr int counted = 60;
  for (int i = 0; i < counted; ++i) frame();
  const double heap_per_frame = static_cast<double>(mem_heap_calls() - heap_before) / counted;
  for (auto _ : state) frame();
  state.counters["heap_calls_per_frame"] = heap_per_frame;
  state.counters["widgets"] = widgets;
  state.counters["moving"] = moving_of(widgets);
}

void script_widget_frame(benchmark::State& state) {
  const int widgets = static_cast<int>(state.range(0));
  widget_env e(widgets);
  e.run("make()");
  measure(state, widgets, [&] {
    e.run("frame()");
    holder_frame(e);
  });
  e.holder->delete_children();
}
BENCHMARK(script_widget_frame)->Arg(50)->Arg(200)->Arg(800);

void direct_widget_frame(benchmark::State& state) {
  const int widgets = static_cast<int>(state.range(0)), moving = moving_of(widgets);
  widget_env e(widgets);
  std::vector<widget*> made;
  for (int i = 0; i < widgets; ++i) {
    widget* w = nullptr;
    switch (i % 4) {
      case 0: {
        text_block_params p;
        p.scale = 0.7f;
        p.line_spacing = 20.0f;
        p.max_width = 620.0f;
        p.max_lines = 10;
        p.font = "benchfont";
        p.text = "script text";
        p.separator = "\n";
        w = new text_block_widget("text", e.holder, 0.0f, 0.0f, p);
        break;
      }
      case 1: {
        auto* b = new bitmap_widget("bitmap", e.holder, 0.0f, 0.0f);
        b->set_texture("icon");
        w = b;
        break;
      }
      case 2: w = create_script_fluid_bar_widget(e.holder, 1.0f); break;
      default: w = create_script_shade_widget(e.holder); break;
    }
    w->set_layer(0);
    w->move_to(static_cast<float>(i % 40) * 16.0f, static_cast<float>(i) / 40.0f * 12.0f);
    w->show();
    made.push_back(w);
  }
  measure(state, widgets, [&] {
    for (int i = 0; i < moving; ++i) {
      widget* w = made[static_cast<size_t>(i)];
      if (w->is_wevents_pending()) continue;
      w->move_to(0.0f, 1.0f, static_cast<float>(i) * 3.0f, 200.0f);
      w->fade_to(0.0f, 1.0f, 0.5f);
    }
    holder_frame(e);
  });
  e.holder->delete_children();
}
BENCHMARK(direct_widget_frame)->Arg(50)->Arg(200)->Arg(800);

// About 1 MB of words of 1 to 12 letters between single blanks, with a 90-letter word every 4 KB.
std::string megabyte_text() {
  std::string t;
  t.reserve(1 << 20);
  unsigned seed = 12345;
  while (t.size() < (1u << 20)) {
    seed = seed * 1103515245u + 12345u;
    const size_t n = t.size() % 4096 < 13 ? 90 : 1 + (seed >> 16) % 12;
    t.append(n, static_cast<char>('a' + (seed >> 8) % 26));
    t += ' ';
  }
  return t;
}

// A script text holds at most 1022 characters: the megabyte goes in pieces of 1000.
constexpr size_t piece_size = 1000;

std::vector<std::string> megabyte_pieces() {
  const std::string text = megabyte_text();
  std::vector<std::string> pieces;
  for (size_t at = 0; at < text.size(); at += piece_size) pieces.push_back(text.substr(at, piece_size));
  return pieces;
}

void script_add_large_line(benchmark::State& state) {
  widget_env e;
  const std::vector<std::string> pieces = megabyte_pieces();
  // The string pool holds a few hundred large texts: one script string takes each piece in turn,
  // as a script's own string would.
  script_string text;
  auto* file = new text_file_widget("text file widget", e.holder, 0.0f, 0.0f);
  script_library_function* add = e.table.find_class(pooled_string("text_file_widget"))
                                     ->find_function(pooled_string("add_large_line(str,num)"));
  vm_thread* t = e.instance->spawn_thread(e.object->functions[0].get());
  const float width = wrap_width;
  uint32_t width_word;
  std::memcpy(&width_word, &width, 4);
  int lines = 0;
  size_t bytes = 0;
  for (const std::string& p : pieces) bytes += p.size();
  for (auto _ : state) {
    lines = 0;
    for (const std::string& p : pieces) {
      // The widget holds at most 1024 lines: each piece is wrapped into an empty one.
      file->remove_all_lines();
      text.text = pooled_string(p.c_str());
      t->stack.top = 0;
      t->stack.push_word(file->script_handle());
      t->stack.push_word(text.handle());
      t->stack.push_word(width_word);
      add->execute(t->stack, false);
      lines += file->get_num_lines();
    }
  }
  e.instance->threads.clear();
  state.counters["lines"] = lines;
  state.counters["pieces"] = static_cast<double>(pieces.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(script_add_large_line)->Unit(benchmark::kMillisecond);

// The reference: lines of at most width characters broken at their last blank; a word longer than
// the width runs to the next blank.
void reference_wrap(benchmark::State& state) {
  const std::vector<std::string> pieces = megabyte_pieces();
  std::vector<std::string> lines;
  size_t bytes = 0, count = 0;
  for (const std::string& p : pieces) bytes += p.size();
  for (auto _ : state) {
    count = 0;
    for (const std::string& text : pieces) {
      lines.clear();
      size_t start = 0;
      while (start < text.size()) {
        const size_t end = start + wrap_width;
        if (end >= text.size()) {
          lines.emplace_back(text, start);
          break;
        }
        size_t cut = text.rfind(' ', end);
        if (cut == std::string::npos || cut < start) cut = text.find(' ', end);
        if (cut == std::string::npos) cut = text.size();
        lines.emplace_back(text, start, cut - start);
        start = cut + 1;
      }
      count += lines.size();
      benchmark::DoNotOptimize(lines.data());
    }
  }
  state.counters["lines"] = static_cast<double>(count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(reference_wrap)->Unit(benchmark::kMillisecond);

}  // namespace
