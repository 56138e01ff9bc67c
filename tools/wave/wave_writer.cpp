/*
 * Builds RIFF WAVE files in memory and the sine samples to put in them. sine_wave_bytes passes the
 * output of sine_samples to mono_wave_bytes, which fills a wave_layout for wave_bytes to
 * serialise. Multi-byte numbers go through put16 and put32, low byte first.
 */
#include "tools/wave/wave_writer.h"

#include <cmath>

namespace zv::tools {

namespace {

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

std::string wave_bytes(const wave_layout& w) {
  std::string body = "WAVE";
  body += "fmt ";
  put32(body, w.format_size);
  const uint32_t align = static_cast<uint32_t>(w.channels) * w.bits_per_sample / 8;
  put16(body, w.format_tag);
  put16(body, w.channels);
  put32(body, w.samples_per_second);
  put32(body, align * w.samples_per_second);
  put16(body, align);
  put16(body, w.bits_per_sample);
  for (const auto& [id, bytes] : w.chunks_before_data) {
    body += id.substr(0, 4);
    put32(body, static_cast<uint32_t>(bytes.size()));
    body += bytes;
  }
  body += "data";
  // A data_size of zero or more is written even when it disagrees with data, whose bytes are still
  // appended whole.
  put32(body, static_cast<uint32_t>(w.data_size >= 0 ? w.data_size : static_cast<int64_t>(w.data.size())));
  body += w.data;
  std::string out = "RIFF";
  // Counts what follows this field, so the body is built first: four data bytes in a default
  // layout give 40.
  put32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

std::string sine_samples(double hz, double amplitude, uint32_t rate, uint32_t frames, int channels) {
  std::string out;
  out.reserve(static_cast<size_t>(frames) * 2 * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    // Keep amplitude within 1, as nothing clamps the value before the cast.
    const auto v = static_cast<int16_t>(std::lrint(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) put16(out, static_cast<uint16_t>(v));
  }
  return out;
}

std::string mono_wave_bytes(const std::string& samples, uint32_t rate) {
  wave_layout layout;
  layout.samples_per_second = rate;
  layout.data = samples;
  return wave_bytes(layout);
}

std::string sine_wave_bytes(double hz, double amplitude, double seconds, uint32_t rate) {
  // A partial frame is dropped: 0.35 s at 22050 Hz gives 7717 frames.
  return mono_wave_bytes(sine_samples(hz, amplitude, rate, static_cast<uint32_t>(seconds * rate)), rate);
}

}  // namespace zv::tools
