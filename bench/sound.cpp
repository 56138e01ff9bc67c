// The sound layer's per-frame update with every instance and emitter in use, and the cost of
// mixing voices through the loopback device (one iteration is one second of audio).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "hwl/sound/aud_pc.h"
#include "tools/wave/wave_writer.h"

namespace {

// One looping 1 kHz tone, served from memory.
const std::string& tone_file() {
  static const std::string bytes = [] {
    zv::tools::wave_layout w;
    w.samples_per_second = 22050;
    w.data = zv::tools::sine_samples(1000, 0.1, 22050, 22050);
    return zv::tools::wave_bytes(w);
  }();
  return bytes;
}
const char definitions[] = "sfx\\tone loop\n";

bool read_memory(const char* name, zv::audFileData* record, int) {
  const bool snd = std::strstr(name, ".snd") != nullptr;
  record->data = const_cast<void*>(snd ? static_cast<const void*>(definitions) : tone_file().data());
  record->size = static_cast<uint32_t>(snd ? sizeof definitions - 1 : tone_file().size());
  return true;
}

// A layer on the loopback device with `voices` looping instances, each on an emitter of its own
// at distances from 0 to 40 (some full, some attenuated, some silent), all started.
struct playing_layer {
  explicit playing_layer(int voices) : layer(zv::aud_output_options{zv::aud_output_options::device_kind::loopback}) {
    zv::audFileHooks hooks;
    hooks.read_file = read_memory;
    hooks.release_file = [](zv::audFileData*) {};
    hooks.print = [](const char*) {};
    hooks.platform_print = [](const char*) {};
    layer.set_file_hooks(hooks);
    layer.init();
    layer.load_sound_file("sounds\\bench.snd", 1);
    const zv::audSourceId tone = layer.load_sound("tone");
    for (int i = 0; i < voices; ++i) {
      const zv::audInstanceId id = layer.new_instance(tone);
      layer.play_sound_at(id, zv::vector3d{static_cast<float>(i % 41), 0.0f, 0.0f});
    }
    layer.frame_advance(0.0f);
  }
  zv::aud_pc layer;
};

void BM_audFrameAdvance_255_instances_on_255_emitters(benchmark::State& state) {
  playing_layer p(255);
  float x = 0.0f;
  for (auto _ : state) {
    x = x > 10.0f ? 0.0f : x + 0.01f;  // the listener walks, so every volume is recomputed
    p.layer.set_listener_position(zv::vector3d{x, 0.0f, 0.0f});
    p.layer.frame_advance(1.0f / 60.0f);
  }
}
BENCHMARK(BM_audFrameAdvance_255_instances_on_255_emitters);

void BM_mix_one_second_of_audio(benchmark::State& state) {
  playing_layer p(static_cast<int>(state.range(0)));
  std::vector<float> out(4410 * 2);
  for (auto _ : state) {
    for (int block = 0; block < 10; ++block) p.layer.render(out.data(), 4410);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::to_string(state.range(0)) + " voices, 1 s at 44100 Hz stereo per iteration");
}
BENCHMARK(BM_mix_one_second_of_audio)->Arg(32)->Arg(64)->Arg(255)->Unit(benchmark::kMillisecond);

}  // namespace
