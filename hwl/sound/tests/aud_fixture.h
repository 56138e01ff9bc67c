/*
 * Gives each test a started sound layer whose output is pulled by hand, with a scratch folder as
 * its sound root. A test writes WAVE files and a definitions file there, lets the layer read the
 * definitions, and can then load sounds by name. Play requests take effect in the layer's
 * frame_advance, after which render fetches the frames that follow. Messages from the layer go to
 * one list shared by the tests of the program and emptied as each fixture is built.
 */
#pragma once
// A sound layer on the loopback device over a scratch data folder, with its messages recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "hwl/sound/aud_pc.h"
#include "tools/wave/wave_writer.h"

namespace zv::testing_support {

class aud_fixture : public ::testing::Test {
protected:
  explicit aud_fixture(int channels = 2, int frequency = 44100)
      : layer(aud_output_options{aud_output_options::device_kind::loopback, channels, frequency}) {
    audFileHooks hooks;
    // These lambdas capture nothing, so they reach the list through a static function. Both hooks
    // feed the same list, and said cannot tell which one spoke.
    hooks.print = [](const char* text) { messages().push_back(text); };
    hooks.platform_print = [](const char* text) { messages().push_back(text); };
    // Clearing the list and setting the hooks must both come before init, whose start-up message
    // is itself tested.
    messages().clear();
    layer.set_file_hooks(hooks);
    layer.init();
    layer.set_sound_root((folder.engine() + "data\\").c_str());
  }

  static std::vector<std::string>& messages() {
    static std::vector<std::string> list;
    return list;
  }
  // Matches a whole message, line break included, not a part of one.
  bool said(const std::string& text) const {
    for (const auto& m : messages())
      if (m == text) return true;
    return false;
  }

  // A 16-bit mono WAVE file under data/.
  void write_wave(const std::string& relative, uint32_t rate = 22050, uint32_t frames = 2205,
                  double hz = 1000.0, double amplitude = 0.5) {
    // The default 2205 frames at 22050 Hz last 0.1 s, short enough for tests that wait for a sound
    // to end.
    tools::wave_layout w;
    w.samples_per_second = rate;
    w.data = tools::sine_samples(hz, amplitude, rate, frames);
    folder.write("data/" + relative, tools::wave_bytes(w));
  }
  void write_definitions(const std::string& relative, const std::string& text) {
    folder.write("data/" + relative, text);
  }
  // Defines the lines of text as "sounds\test.snd" and reads it.
  void define(const std::string& text, int32_t language = AUD_LANGUAGE_ENGLISH) {
    write_definitions("sounds/test.snd", text);
    layer.load_sound_file("sounds\\test.snd", language);
  }

  // The next frames of the loopback device's first channel.
  std::vector<float> render(int frames) {
    // Samples are interleaved: with two channels, frame i of the first channel sits at index 2 *
    // i.
    std::vector<float> out(static_cast<size_t>(frames) * layer.output_channels());
    layer.render(out.data(), frames);
    std::vector<float> first(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) first[i] = out[static_cast<size_t>(i) * layer.output_channels()];
    return first;
  }
  static float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float v : samples) p = std::max(p, v < 0 ? -v : v);
    return p;
  }

  // Declared before the layer, so it is built first and destroyed last, and the layer is gone
  // before the folder it reads from.
  temp_folder folder;
  aud_pc layer;
};

}  // namespace zv::testing_support
