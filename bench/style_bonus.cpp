// Style bonus chains.
// - Per award: a chain of n awards (1, 2, 4, 8) made award by award with the style score option on,
//   each award building the chain text ("Punch + Kick + ... (points)") and showing it on the
//   subtitle line, whose block lays the text out again at 0.7 of the screen; time per award.
// - Beside it, in the same run, the same chain's texts built the way a caller would write them
//   (std::string joined with " + " and std::to_string of the same points) and given straight to
//   subtitle_show: the same relayout, so the ratio shows what the style table and its queue cost
//   beyond laying the text out.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/font_stage.h"
#include "frontend/style/style_bonus.h"
#include "frontend/subtitles/subtitles.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/fon/fon_writer.h"
#include "visual/material.h"

namespace {

using namespace zv;

// The chain's moves: varied names of the table, 10 points each.
constexpr int moves[8] = {1, 21, 38, 43, 23, 52, 17, 46};
constexpr int points = 10;

// The renderer's recording double, the subtitle line's font and a scratch folder for its file.
struct subtitle_world : bench::font_stage {
  subtitle_world() : font_stage({"frontendfont.fon"}) {
    subtitles_enable();
    subtitles_init();
    style_bonus_hooks h;
    h.show_style_score = [] { return true; };
    set_style_bonus_hooks(h);
    style_bonus_level_init();
  }
  ~subtitle_world() {
    set_style_bonus_hooks({});
    subtitles_clear();
  }
};

void style_chain_awards(benchmark::State& state) {
  subtitle_world w;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) award_style_bonus(moves[i], points);
    benchmark::DoNotOptimize(style_bonus_chain_text());
    style_bonus_clear_queue();  // the worths go on halving: only the points' digits change
  }
  state.counters["chain_chars"] = static_cast<double>(std::char_traits<char>::length(style_bonus_chain_text()));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(style_chain_awards)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

void string_chain_texts(benchmark::State& state) {
  subtitle_world w;
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  std::vector<float> base;
  for (int i = 0; i < 8; ++i) {
    names.emplace_back(style_bonus_get_name(moves[i]));
    base.push_back(style_bonus_base_worth(moves[i]));
  }
  std::string text;
  for (auto _ : state) {
    std::vector<float> worth = base;
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
      long long v = static_cast<long long>(static_cast<float>(points) * worth[static_cast<size_t>(i)]);
      sum += v < 5 ? 5 : v;
      worth[static_cast<size_t>(i)] *= 0.5f;
      text.clear();
      for (int k = 0; k <= i; ++k) {
        if (k > 0) text += " + ";
        text += names[static_cast<size_t>(k)];
      }
      text += " (" + std::to_string(sum * (i + 1)) + ")";
      subtitle_show(text.c_str(), 1.0f, 1.0f, 1.0f, 1.0f);
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["chain_chars"] = static_cast<double>(text.size());
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(string_chain_texts)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

}  // namespace
