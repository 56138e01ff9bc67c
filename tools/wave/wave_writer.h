#pragma once
// Writer of RIFF WAVE files as the sound layer reads them (hwl/sound/aud_files.h): "RIFF", size,
// "WAVE", a 16-byte "fmt " chunk, any extra chunks, then "data". Every field can be set by hand,
// so a test can also describe a broken file.

#include <cstdint>
#include <string>
#include <vector>

namespace zv::tools {

struct wave_layout {
  uint16_t format_tag = 1;  // PCM
  uint16_t channels = 1;
  uint32_t samples_per_second = 22050;
  uint16_t bits_per_sample = 16;
  uint32_t format_size = 16;       // what the "fmt " chunk says it holds (16 bytes are written)
  std::vector<std::pair<std::string, std::string>> chunks_before_data;  // id, bytes
  std::string data;
  int64_t data_size = -1;          // the "data" chunk's size field; -1: data.size()
};

// The file's bytes.
std::string wave_bytes(const wave_layout& layout);

// 16-bit little-endian samples of a sine (amplitude of full scale 32767), `channels` copies each.
std::string sine_samples(double hz, double amplitude, uint32_t rate, uint32_t frames, int channels = 1);

// The bytes of a 16-bit mono PCM file of these samples at this rate.
std::string mono_wave_bytes(const std::string& samples, uint32_t rate);
// The same of a sine `seconds` long.
std::string sine_wave_bytes(double hz, double amplitude, double seconds, uint32_t rate);

}  // namespace zv::tools
