#pragma once
// aud_output: the sound layer's output device, the one place that calls OpenAL.
//
// Rules of the room:
// - One device and one context at 44100 Hz, made current for the whole process; every voice is
//   one OpenAL source over a buffer of its own (a copy of the source's samples), played flat:
//   relative to the listener at the origin, no rolloff, so only its gain changes what is heard.
// - Gains come in hundredths of a decibel (-10000..0) and are applied as 10^(h/2000).
// - A failed call never stops the layer: the caller gets 0 or false and the OpenAL error is kept
//   for the caller's report (last_error).
// - Tests open the loopback device and render exact samples on demand; nothing plays by itself
//   there, so a sound only advances while render() is called.
// - Main thread only, except that the movie library's streams make sources of their own in the
//   same context from their threads (OpenAL is thread-safe).

#include <cstdint>

namespace zv {

struct aud_output_options {
  enum class device_kind { system, loopback, none };
  device_kind kind = device_kind::system;
  int loopback_channels = 2;  // 1 or 2; the loopback device renders 32-bit float samples
  int loopback_frequency = 44100;  // tests may match a file's own rate, for sample-exact output
};

// The PCM layout of a voice's samples.
struct aud_pcm_format {
  int channels = 0;          // 1 or 2
  int bits = 0;              // 8 or 16
  int samples_per_second = 0;
};

class aud_output {
public:
  aud_output() = default;
  ~aud_output() { close(); }
  aud_output(const aud_output&) = delete;
  aud_output& operator=(const aud_output&) = delete;

  // Opens the device and its context; false (nothing open) when either cannot be had.
  bool open(const aud_output_options& options);
  void close();
  bool is_open() const { return device_ != nullptr; }
  void* device() const { return device_; }
  int frequency() const { return frequency_; }
  int channels() const { return channels_; }
  int bits() const { return 16; }

  // A voice holding a copy of the bytes; 0 when the format is not playable or OpenAL fails.
  uint32_t make_voice(const aud_pcm_format& format, const void* data, uint32_t bytes);
  void destroy_voice(uint32_t voice);
  // Starts from the beginning, or resumes a paused voice.
  bool play(uint32_t voice, bool loop);
  bool stop(uint32_t voice);
  bool pause(uint32_t voice);   // keeps the position
  bool resume(uint32_t voice);  // only a paused voice starts again
  bool is_playing(uint32_t voice) const;
  bool set_volume(uint32_t voice, int hundredths_db);
  bool set_frequency(uint32_t voice, int hz, int source_rate);

  // The loopback device's next `frames` sample frames (channels() floats each); nothing otherwise.
  void render(float* out, int frames);

  // The OpenAL error of the last failed call, 0 when none.
  int last_error() const { return last_error_; }

private:
  bool check(const char* what);

  void* device_ = nullptr;
  void* context_ = nullptr;
  bool loopback_ = false;
  int channels_ = 2;
  int frequency_ = 44100;
  int last_error_ = 0;
};

// The gain OpenAL gets for hundredths of a decibel.
float aud_gain_of_hundredths_db(int hundredths_db);

}  // namespace zv
