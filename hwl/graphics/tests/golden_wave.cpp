/*
 * Compares float samples with a stored 16-bit PCM WAVE file, or rewrites that file when the update
 * variable is set. The writer and the reader share one fixed 44-byte header layout and the scale
 * 32767, so a change to either must be made in both. Samples of several channels are interleaved
 * in one vector. A failed comparison also saves the heard sound under the temporary folder, so it
 * can be played beside the stored one.
 */
#include "hwl/graphics/tests/golden_wave.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zv::testing_support {
namespace {

// Bytes go out low first, as WAVE requires, whatever the byte order of the host: put32 of
// 0x12345678 appends 78 56 34 12.
void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
// Reads a little-endian number from its highest byte down. The cast to uint8_t stops bytes of 0x80
// and above from being sign-extended into v. The caller must make sure that at + bytes lies within
// s.
uint32_t get(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// Clamping comes first because a louder sample would not fit 16 bits: 1.5 becomes 32767. The scale
// is symmetric, so -1 gives -32767, and 0.5 gives 16383.5, rounded to 16384.
int16_t to_pcm(float f) {
  const float c = std::fmax(-1.0f, std::fmin(1.0f, f));
  return static_cast<int16_t>(std::lround(c * 32767.0f));
}

bool write_wave(const std::string& path, const std::vector<float>& samples, int channels, int rate) {
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  std::string s = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 + data - 8.
  put32(s, 36 + data);
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, 1);
  put16(s, static_cast<uint32_t>(channels));
  put32(s, static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame: stereo at 48000 Hz gives 192000 and 4.
  put32(s, static_cast<uint32_t>(rate * channels * 2));
  put16(s, static_cast<uint32_t>(channels * 2));
  put16(s, 16);
  s += "data";
  put32(s, data);
  for (float f : samples) put16(s, static_cast<uint16_t>(to_pcm(f)));
  std::ofstream out(path, std::ios::binary);
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  return static_cast<bool>(out);
}

// The kept file's samples; false when it is not a 16-bit PCM WAVE of the canonical layout.
bool read_wave(const std::string& path, std::vector<float>& samples, int& channels, int& rate) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string s = bytes.str();
  // The length test must stay first, since the fixed offsets after it rely on 44 bytes being
  // there. A missing file reads as an empty string and fails here too. A file with another chunk
  // before "data" is rejected.
  if (s.size() < 44 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 8, "WAVEfmt ") != 0 || get(s, 20, 2) != 1 ||
      get(s, 34, 2) != 16 || s.compare(36, 4, "data") != 0)
    return false;
  channels = static_cast<int>(get(s, 22, 2));
  rate = static_cast<int>(get(s, 24, 4));
  // Takes the smaller of the size the header claims and the bytes present, so a truncated file
  // yields fewer samples instead of reading past the end; an odd last byte is dropped.
  const size_t count = std::min<size_t>(get(s, 40, 4), s.size() - 44) / 2;
  samples.resize(count);
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<float>(static_cast<int16_t>(get(s, 44 + 2 * i, 2))) / 32767.0f;
  return true;
}

}  // namespace

::testing::AssertionResult matches_golden_wave(const std::string& name, const std::vector<float>& samples, int channels,
                                               int rate, float tolerance) {
  const std::string golden = std::string(ZV_TEST_DATA) + "/golden/" + name;
  if (std::getenv("ZV_UPDATE_GOLDEN") != nullptr) {
    if (!write_wave(golden, samples, channels, rate)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  std::vector<float> kept;
  int kept_channels = 0, kept_rate = 0;
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  // Also taken when the file exists but has another layout.
  if (!read_wave(golden, kept, kept_channels, kept_rate)) {
    result = ::testing::AssertionFailure() << "no golden sound " << golden;
  } else if (kept_channels != channels || kept_rate != rate || kept.size() != samples.size()) {
    result = ::testing::AssertionFailure() << name << ": " << samples.size() << " samples of " << channels << " at "
                                           << rate << " Hz heard, " << kept.size() << " of " << kept_channels
                                           << " at " << kept_rate << " Hz kept";
  } else {
    long bad = 0;
    long first = -1;
    double sum = 0.0;
    for (size_t i = 0; i < kept.size(); ++i) {
      // The file holds full scale at most.
      const float d = std::fabs(kept[i] - std::fmax(-1.0f, std::fmin(1.0f, samples[i])));
      // Sums every sample's squared difference, including those within tolerance, so the rms
      // describes the whole sound.
      sum += static_cast<double>(d) * d;
      if (d > tolerance) {
        if (first < 0) first = static_cast<long>(i);
        ++bad;
      }
    }
    // The index counts single samples, so dividing by channels gives the frame: stereo index 5 is
    // frame 2. The heard value is printed unclamped and may exceed 1 although it was compared as
    // 1.
    if (bad != 0) {
      result = ::testing::AssertionFailure()
               << name << ": " << bad << " samples differ by more than " << tolerance << " (rms difference "
               << std::sqrt(sum / static_cast<double>(kept.size())) << "); first at frame " << first / channels
               << ": heard " << samples[static_cast<size_t>(first)] << ", kept " << kept[static_cast<size_t>(first)];
    }
  }
  if (!result) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/zv-golden";
    ::mkdir(folder.c_str(), 0755);
    write_wave(folder + "/" + name, samples, channels, rate);
  }
  return result;
}

}  // namespace zv::testing_support
