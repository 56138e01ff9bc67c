// Signal raise, the path every entity event takes: an index nobody listens to, a signal with a few
// function callbacks, and one-shot callbacks attached and spent; each frame ends with the manager
// clearing what was raised (its list grows again from empty every frame).
#include <benchmark/benchmark.h>

#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "core/signal/signaller.h"

namespace {

class bench_signaller : public zv::signaller {
public:
  void construct_signal_list() override { make_signal_list(38); }
};

void count_call(zv::signaller*, void* user_data) { ++*static_cast<int*>(user_data); }

constexpr int signals_per_frame = 16;

// Indices without a signal object: a flag test and a mask update each.
void BM_raise_unheard(benchmark::State& state) {
  zv::signal_manager manager;
  bench_signaller owner;
  for (auto _ : state) {
    for (int i = 0; i < signals_per_frame; ++i) owner.raise_signal(i);
    owner.raised_mask_low = 0;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * signals_per_frame);
}
BENCHMARK(BM_raise_unheard);

// 16 signals of 16 signallers with 4 callbacks each, raised once a frame, then the frame's clear.
void BM_raise_with_callbacks(benchmark::State& state) {
  zv::signal_manager manager;
  bench_signaller owners[signals_per_frame];
  int calls = 0;
  for (bench_signaller& o : owners) {
    for (int c = 0; c < 4; ++c) o.get_signal(3)->add_callback(count_call, &calls, false);
  }
  for (auto _ : state) {
    for (bench_signaller& o : owners) o.raise_signal(3);
    manager.clear_raised_signals();
  }
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * signals_per_frame);
}
BENCHMARK(BM_raise_with_callbacks);

// A one-shot callback attached, raised and swept per signal: the callback list grows and shrinks.
void BM_raise_one_shot(benchmark::State& state) {
  zv::signal_manager manager;
  bench_signaller owners[signals_per_frame];
  int calls = 0;
  for (auto _ : state) {
    for (bench_signaller& o : owners) {
      o.get_signal(5)->add_callback(count_call, &calls, true);
      o.raise_signal(5);
    }
    manager.clear_raised_signals();
  }
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * signals_per_frame);
}
BENCHMARK(BM_raise_one_shot);

}  // namespace
