// What the loopback device hears: the volume rule, attenuation, and real files played sample-exact.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hwl/sound/tests/aud_fixture.h"

namespace zv {
namespace {

using testing_support::aud_fixture;

// Mono output: a mono sound reaches it unfiltered.
class AudPcHeard : public aud_fixture {
protected:
  // The tone lasts one second, while heard takes 4096 frames at 44100 Hz, about 0.09 s, so a
  // measurement does not run into its end.
  AudPcHeard() : aud_fixture(1) {
    write_wave("sfx/tone.wav", 22050, 22050, 1000.0, 0.5);
    define("sfx\\tone\n");
    tone = layer.load_sound("tone");
  }
  // Peak of 4096 frames of one instance played with the volume, on the emitter given.
  float heard(float volume, const vector3d* at = nullptr, float type_volume = 1.0f) {
    // Set on each call, so that the type volume of one row does not carry over to the next.
    layer.set_type_volume(AUD_TYPE_SFX, type_volume);
    const audInstanceId id = layer.new_instance(tone);
    layer.set_sound_param(id, AUD_PARAM_VOLUME, volume);
    if (at != nullptr) layer.play_sound_at(id, *at);
    else layer.play_sound(id);
    // Both the start and the volume are applied here. Rendering before this frame would measure
    // silence.
    layer.frame_advance(0.0f);
    const float p = peak(render(4096));
    // Without the stop, this tone would be mixed into the next measurement.
    layer.stop_sound(id);
    return p;
  }
  audSourceId tone = 0;
};

// Peaks are compared with a full-volume peak, which cancels what resampling from 22050 to 44100 Hz
// does to the height of the sine. Volumes are rounded to hundredths of a decibel on the way: -602
// is a factor of about 0.50003, well within the tolerance.
TEST_F(AudPcHeard, volumes_are_heard_by_the_volume_rule) {
  const float full = heard(1.0f);
  EXPECT_NEAR(full, 0.5f, 0.01f);
  struct row {
    float volume;
    float type_volume;
    float ratio;
  };
  const row rows[] = {{0.5f, 1.0f, 0.5f}, {0.25f, 1.0f, 0.25f}, {0.0f, 1.0f, 0.0f},
                      {1.0f, 0.5f, 0.5f}, {2.0f, 1.0f, 1.0f},  {0.5f, 0.5f, 0.25f}};
  for (const row& r : rows) EXPECT_NEAR(heard(r.volume, nullptr, r.type_volume) / full, r.ratio, 1e-3) << r.volume;
}

// The three points lie below, midway in and past the default range of 10 to 30, so the factors are
// 1, 1 - 10 / 20 = 0.5 and 0.
TEST_F(AudPcHeard, distance_halves_the_amplitude_midway) {
  const float full = heard(1.0f);
  const vector3d near{0, 0, 5}, middle{0, 0, 20}, far{0, 0, 31};
  EXPECT_NEAR(heard(1.0f, &near) / full, 1.0f, 1e-3);
  EXPECT_NEAR(heard(1.0f, &middle) / full, 0.5f, 1e-3);
  EXPECT_NEAR(heard(1.0f, &far) / full, 0.0f, 1e-3);
}

// Pausing and unpausing act at once, with no frame between the call and the next render. The 1024
// frames hold about 23 periods of the 1000 Hz tone, so a playing sound is sure to show its peak of
// about 0.5.
TEST_F(AudPcHeard, a_paused_sound_is_silent_and_resumes_where_it_was) {
  const audInstanceId id = layer.new_instance(tone);
  layer.play_sound(id);
  layer.frame_advance(0.0f);
  EXPECT_GT(peak(render(1024)), 0.4f);
  layer.pause_sound(id);
  EXPECT_LT(peak(render(1024)), 1e-4f);
  layer.unpause_sound(id);
  EXPECT_GT(peak(render(1024)), 0.4f);
}

// play_sound just notes the request, so frames rendered before the next frame_advance stay silent.
TEST_F(AudPcHeard, nothing_is_heard_before_the_frame_after_the_request) {
  const audInstanceId id = layer.new_instance(tone);
  layer.play_sound(id);
  EXPECT_LT(peak(render(1024)), 1e-6f);
  layer.frame_advance(0.0f);
  EXPECT_GT(peak(render(1024)), 0.4f);
}

// Files no one here wrote: Debian's ALSA test sounds (48 kHz mono), heard on a 48 kHz loopback so
// that every sample passes untouched, against sox's own decoding.
class AudPcRealFiles : public aud_fixture {
protected:
  AudPcRealFiles() : aud_fixture(1, 48000) {}
};

// Returns the samples as raw bytes, two for each, low byte first, without a header. If the pipe
// cannot be opened or sox writes nothing, the string is empty, and the caller has to check for
// that.
std::string sox_samples(const std::string& file) {
  const std::string command = "sox '" + file + "' -t raw -e signed-integer -b 16 -L - 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST_F(AudPcRealFiles, debian_alsa_samples_load_and_play_as_sox_decodes_them) {
  const std::string shelf = "/usr/share/sounds/alsa/";
  const char* names[] = {"Front_Center", "Noise", "Rear_Left"};
  std::string definitions;
  for (const char* n : names) {
    // The samples are copied because the layer looks for sounds under its root, which is the
    // scratch folder. Each is defined with its folder but loaded by the bare name after the
    // backslash.
    std::ifstream in(shelf + n + ".wav", std::ios::binary);
    ASSERT_TRUE(in.good()) << "alsa-utils' sample " << n << " is missing";
    folder.write(std::string("data/alsa/") + n + ".wav",
                 std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    definitions += std::string("alsa\\") + n + "\n";
  }
  define(definitions);
  for (const char* n : names) {
    const std::string expected = sox_samples(shelf + n + ".wav");
    ASSERT_FALSE(expected.empty()) << "sox did not decode " << n;
    const audSourceId id = layer.load_sound(n);
    ASSERT_NE(id, 0) << n;
    // The sizes must agree before the bytes are compared, or memcmp could read past the shorter
    // block. Checking the loaded bytes first also tells a loading error from a playback error.
    ASSERT_EQ(layer.source_data_size(id), expected.size()) << n;
    EXPECT_EQ(std::memcmp(layer.source_data(id), expected.data(), expected.size()), 0) << n;

    const audInstanceId in = layer.new_instance(id);
    layer.play_sound(in);
    layer.frame_advance(0.0f);
    const int frames = static_cast<int>(expected.size() / 2);
    const std::vector<float> played = render(frames);
    int mismatches = 0;
    for (int i = 0; i < frames; ++i) {
      // The bytes go through uint8_t because a plain char may be negative, and a low byte of 0xFF
      // would then fill the high bits with ones. The bytes 0x34 and 0x12 give 0x34 | 0x12 << 8 =
      // 0x1234.
      const int16_t want = static_cast<int16_t>(static_cast<uint8_t>(expected[2 * i]) |
                                                static_cast<uint8_t>(expected[2 * i + 1]) << 8);
      // The device gives sample / 32768 as a float. Scaled back, a difference of up to half a step
      // still names the same 16-bit value.
      if (std::abs(played[i] * 32768.0f - want) > 0.5f) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << n;
    // The loop above used up exactly the length of the sound. These extra frames carry the device
    // past its end, so that the next frame_advance sees it finished and frees the instance.
    render(256);
    layer.frame_advance(0.0f);
    EXPECT_EQ(layer.get_sound_status(in), AUD_STATUS_FREE) << n;
  }
}

}  // namespace
}  // namespace zv
