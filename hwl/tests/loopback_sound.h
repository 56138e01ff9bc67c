#pragma once
// The sound layer of the sample level's tests: the real one on the loopback device with the game's
// definitions read, made before the level (whose entities load their sound groups' sources) and
// kept until after it; and the level of a tone in rendered samples, for telling apart clips that
// are pure tones of their own pitch.

#include <cmath>
#include <string>
#include <vector>

#include "hwl/sound/aud_api.h"
#include "hwl/sound/aud_pc.h"

namespace zv::testing_support {

struct loopback_sound {
  loopback_sound() {
    set_aud_layer(&layer);
    layer.init();
    layer.set_sound_root((std::string(ZV_GAME_DIR) + "/data\\").c_str());
    audLoadSoundFile("sounds\\global.snd", AUD_LANGUAGE_ENGLISH);
  }
  ~loopback_sound() { set_aud_layer(nullptr); }
  static constexpr int heard_rate = 44100;
  aud_pc layer{aud_output_options{aud_output_options::device_kind::loopback, 1, heard_rate}};
};

// The amplitude of the tone of hz in the samples (a single-bin Fourier sum).
inline float tone_level(const std::vector<float>& samples, double hz, int rate) {
  double re = 0.0, im = 0.0;
  const double w = 2.0 * 3.14159265358979 * hz / rate;
  for (size_t i = 0; i < samples.size(); ++i) {
    re += samples[i] * std::cos(w * static_cast<double>(i));
    im += samples[i] * std::sin(w * static_cast<double>(i));
  }
  return static_cast<float>(2.0 * std::sqrt(re * re + im * im) / static_cast<double>(samples.size()));
}

}  // namespace zv::testing_support
