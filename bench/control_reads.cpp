// Control reads: every read walks the control's bindings with one or two virtual calls each, and
// a frame reads a few hundred controls. The script library's three polls of a frame read the
// devices' own changes (below).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "hwl/input/input_manager_impl.h"
#include "hwl/input/testing/scripted_input.h"
#include "scriptlib/signals/script_signallers.h"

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

// --- The script library's signal sources ------------------------------------------------------------
// Each frame the game polls CONTROLLER_1, the keyboard and the mouse: each reads the change of every
// input it watches on its devices and raises a signal where one changed. Beside each poll, a plain
// loop reads the same inputs' changes from the same devices through the input manager, its input
// indices looked up once. A steady frame (nothing pressed) is what almost every frame is.

namespace {

struct signal_rig : zv::input_device_source {
  explicit signal_rig(int pads, int32_t keys) : keyboard(9, keys) {
    for (int n = 1; n <= pads; ++n) pad_devices.push_back(std::make_unique<zv::testing::scripted_input_device>(n, 32));
    manager = std::make_unique<zv::input_manager_impl>(this);
    saved = zv::input_manager::instance;
    zv::input_manager::instance = manager.get();
  }
  ~signal_rig() override { zv::input_manager::instance = saved; }
  void enumerate(zv::input_manager& m) override {
    for (auto& p : pad_devices) m.add_device(p.get());
    m.add_device(&keyboard);
    m.add_device(&mouse);
  }

  std::vector<std::unique_ptr<zv::testing::scripted_input_device>> pad_devices;
  zv::testing::scripted_input_device keyboard;
  zv::testing::scripted_input_device mouse{10, 11};
  std::unique_ptr<zv::input_manager_impl> manager;
  zv::input_manager* saved = nullptr;
};

// The inputs a pad scan reads: twelve buttons and the stick's two axes.
constexpr int32_t pad_codes[] = {20, 21, 10, 11, 13, 14, 16, 18, 17, 19, 6, 9, 2, 3};
constexpr int32_t mouse_codes[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10};

// The plain loop: every input's change, summed, with the indices found before the loop.
template <size_t N>
float plain_changes(zv::input_manager& m, int32_t first, int32_t last, const int32_t (&codes)[N],
                    const std::vector<std::vector<int32_t>>& indices) {
  float sum = 0.0f;
  for (int32_t n = first; n <= last; ++n) {
    zv::input_device* d = m.device(n);
    const std::vector<int32_t>& index = indices[static_cast<size_t>(n - first)];
    for (size_t i = 0; i < N; ++i) sum += d->get_delta(index[i], codes[i]);
  }
  return sum;
}

template <size_t N>
std::vector<std::vector<int32_t>> indices_of(zv::input_manager& m, int32_t first, int32_t last, const int32_t (&codes)[N]) {
  std::vector<std::vector<int32_t>> out;
  for (int32_t n = first; n <= last; ++n) {
    std::vector<int32_t> index;
    for (int32_t c : codes) index.push_back(m.device(n)->find_input(c));
    out.push_back(index);
  }
  return out;
}

// CONTROLLER_1 while a level loads: every pad 1 to N.
void BM_controller_poll_every_pad(benchmark::State& state) {
  const int pads = static_cast<int>(state.range(0));
  signal_rig r(pads, 128);
  zv::script_controller controller;
  controller.construct_signal_list();
  for (auto _ : state) controller.scan(true);
  state.SetItemsProcessed(state.iterations() * pads);
}
BENCHMARK(BM_controller_poll_every_pad)->Arg(1)->Arg(4)->Arg(8);

void BM_plain_pad_changes(benchmark::State& state) {
  const int pads = static_cast<int>(state.range(0));
  signal_rig r(pads, 128);
  const auto indices = indices_of(*r.manager, 1, pads, pad_codes);
  for (auto _ : state) benchmark::DoNotOptimize(plain_changes(*r.manager, 1, pads, pad_codes, indices));
  state.SetItemsProcessed(state.iterations() * pads);
}
BENCHMARK(BM_plain_pad_changes)->Arg(1)->Arg(4)->Arg(8);

// The keyboard over its whole key table, in the front end (presses and releases both looked for).
void BM_keyboard_poll(benchmark::State& state) {
  const auto keys = static_cast<int32_t>(state.range(0));
  signal_rig r(1, keys);
  zv::keyboard_signaller keyboard;
  keyboard.construct_signal_list();
  for (auto _ : state) keyboard.scan(true);
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_keyboard_poll)->Arg(64)->Arg(128)->Arg(256);

void BM_plain_key_changes(benchmark::State& state) {
  const auto keys = static_cast<int32_t>(state.range(0));
  signal_rig r(1, keys);
  zv::input_device* d = r.manager->device(9);
  std::vector<int32_t> index;
  for (int32_t k = 0; k < keys; ++k) index.push_back(d->find_input(k));
  for (auto _ : state) {
    float sum = 0.0f;
    for (int32_t k = 0; k < keys; ++k) sum += d->get_delta(index[static_cast<size_t>(k)], k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_plain_key_changes)->Arg(64)->Arg(128)->Arg(256);

void BM_mouse_poll(benchmark::State& state) {
  signal_rig r(1, 128);
  zv::mouse_signaller mouse;
  mouse.construct_signal_list();
  for (auto _ : state) mouse.scan();
}
BENCHMARK(BM_mouse_poll);

void BM_plain_mouse_changes(benchmark::State& state) {
  signal_rig r(1, 128);
  const auto indices = indices_of(*r.manager, 10, 10, mouse_codes);
  for (auto _ : state) benchmark::DoNotOptimize(plain_changes(*r.manager, 10, 10, mouse_codes, indices));
}
BENCHMARK(BM_plain_mouse_changes);

}  // namespace
