// Control reads: every read walks the control's bindings with one or two virtual calls each, and
// a frame reads a few hundred controls.
#include <benchmark/benchmark.h>

#include "hwl/input/input_manager_impl.h"
#include "hwl/input/testing/scripted_input.h"

namespace {

struct source : zv::input_device_source {
  zv::testing::scripted_input_device* pads[2];
  void enumerate(zv::input_manager& m) override {
    for (auto* p : pads) m.add_device(p);
  }
};

struct rig {
  zv::testing::scripted_input_device pad{1, 32};
  zv::testing::scripted_input_device keys{9, 128};
  source src;
  std::unique_ptr<zv::input_manager_impl> manager;
  rig() {
    src.pads[0] = &pad;
    src.pads[1] = &keys;
    manager = std::make_unique<zv::input_manager_impl>(&src);
    for (int32_t id = 0; id < 300; ++id) {
      zv::game_control c;
      c.id = id;
      c.analog = id % 4 == 0;
      manager->add_control(c);
      manager->bind_control(id, 1, id % 32);  // the current controller
      manager->bind_control(id, 9, id % 128);
      manager->bind_control(id, 9, (id * 7) % 128);
    }
  }
};

void BM_state_read_three_bindings(benchmark::State& state) {
  rig r;
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.manager->get_control_state(id));
    id = (id + 1) % 300;
  }
}
BENCHMARK(BM_state_read_three_bindings);

void BM_frame_of_300_state_and_delta_reads(benchmark::State& state) {
  rig r;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int32_t id = 0; id < 300; ++id) sum += r.manager->get_control_state(id) + r.manager->get_control_delta(id);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_frame_of_300_state_and_delta_reads);

}  // namespace
